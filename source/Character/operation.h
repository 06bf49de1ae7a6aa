#pragma once
// The operation graph of authored states. Each substate of a state (state.h) is the root of a small
// graph of serializable records: an animation, a message, a jump to another substate, or an
// operator applied to a list of operands (play them in sequence; pick one at random, by a named
// value of the character or by a script; blend them along one or two named values; turn toward a
// named angle; choose an authored transition between two core poses). `Eval` of the root builds a
// tree of pooled tasks under a parent task; the state iterator plays it.
//
// Records. The ".aso" image is big-endian; word 0 of every record is `HashClassName` of the class's
// full name ("Norv::Character::AnimationOperation" ...), pointer fields are offsets from the file's
// start (0 = none). `State::Load` restores the image with the serializer (source/system/
// serialize.h): every record gets a native object of its class beside it, which reads its fields
// from the record and follows its pointers through `Serialize::Link` of the family the field must
// hold, so a record of the wrong kind refuses the image. The image itself is never written: the
// two fields that change at run time (an authored-transition operator's target pose and a turn
// operand's measured angle) live in the native objects and are shared by every character that
// plays the loaded state.
//
// What a restore refuses (beyond the serializer's own checks): names that are not terminated inside
// the file; an animation whose maximum loop count is below its minimum or whose opcodes pass its
// record; a compound without an operator or with a missing operand; more than 16 sequence, 4
// linear-blend or 7 matrix-blend operands; a random, selection or script operator without operands;
// operands of the wrong kind for their operator (random and authored-transition operators take
// weighted operands, matrix blends matrix-blend operands, turns turn operands); a linear blend with
// fewer ranges than operands; a matrix-blend region naming an operand past the list; and a graph
// whose shared records would make one evaluation build more than `kMaxTreeTasks` tasks.
//
// Random choices draw from the game's generator (`MathFunRandomUI32Raw`), through `SetRandom` so
// that tests can script the draws. Restored objects belong to their state's graph and are never
// destroyed one by one. Main thread.

#include "platform/types.h"
#include "source/Character/blend.h"
#include "source/Character/choreographer.h"
#include "source/Character/resource.h"
#include "source/system/serialize.h"

namespace Norv {
namespace Character {

class State;
class Task;

class Operation : public Serializable {
public:
    class Operator;
    class Operand;

    // The most tasks one evaluation of a substate's graph may build; a graph whose shared records
    // would make more is refused at load.
    static constexpr u32 kMaxTreeTasks = 4096;

    using RandomSource = int (*)();
    // The source of `rand()` (null: the game's generator). Answers the previous one.
    static RandomSource SetRandom(RandomSource source);
    static int Random();

    Operation() = default;
    explicit Operation(const NoInit& init) : Serializable(init) {}

    virtual Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent) = 0;
    virtual unsigned int GetDefaultPose() { return 0; }
    virtual bool IsAuthoredTransition(unsigned int from, unsigned int to);

    // The most tasks one evaluation builds (counted when the record was restored).
    u32 GetTaskBound() const { return m_taskBound; }

protected:
    u32 m_taskBound = 1;
};

class Operation::Operand : public Serializable {
public:
    Operand() = default;
    explicit Operand(const NoInit& init) : Serializable(init) {}

    void Serialize(Serialize::Any& s) override;
    virtual class SimpleOperand* AsSimpleOperand() { return nullptr; }
    virtual class WeightedOperand* AsWeightedOperand() { return nullptr; }
    virtual class MatrixBlendOperand* AsMatrixBlendOperand() { return nullptr; }
    virtual class TurnOperand* AsTurnOperand() { return nullptr; }

    Operation* GetOperation() const { return m_pOperation; }
    // The operation's tree (empty without an operation).
    Resource::Pointer<Task> Tree(Resource::Pointer<State>& state, unsigned int substate, Task* parent);

protected:
    Operation* m_pOperation = nullptr;
};

class Operation::Operator : public Serializable {
public:
    Operator() = default;
    explicit Operator(const NoInit& init) : Serializable(init) {}

    virtual Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent,
                                         int count, Operand** operands) = 0;
    virtual bool IsAuthoredTransition(unsigned int from, unsigned int to);
    // Refuses (s.fail) operand lists this operator cannot evaluate; called once the operands are in.
    virtual void CheckOperands(Serialize::Any& s, u32 count, Operand** operands, u32 compoundOffset);
    // The most tasks one evaluation builds over operands whose own bounds are given.
    virtual u64 TaskBound(u32 count, Operand** operands);
};

// --- operations ----------------------------------------------------------------------------------

class AnimationOperation : public Operation {
public:
    explicit AnimationOperation(const NoInit& init);
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override;
    const char* ClassName() const override { return "Norv::Character::AnimationOperation"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent) override;

    u32 GetMinLoops() const { return m_minLoops; }
    u32 GetMaxLoops() const { return m_maxLoops; }
    u32 GetSlot() const { return m_slot; }
    const char* GetName() const { return m_pName; }
    unsigned int GetOpcodeCount() const { return m_opcodeCount; }
    const Opcode* GetOpcodes() const { return m_pOpcodes; }

private:
    u32 m_minLoops = 0;
    u32 m_maxLoops = 0;
    u32 m_slot = 0;
    u16 m_opcodeCount = 0;
    const char* m_pName = nullptr;
    u32 m_nameLength = 0;
    Opcode* m_pOpcodes = nullptr; // native copies, in the state's graph
};

class MessageOperation : public Operation {
public:
    explicit MessageOperation(const NoInit& init) : Operation(init) {}
    void Serialize(Serialize::Any&) override {}
    unsigned SizeOf() const override { return 4; }
    const char* ClassName() const override { return "Norv::Character::MessageOperation"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent) override;
};

class TransitionOperation : public Operation {
public:
    explicit TransitionOperation(const NoInit& init);
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override { return 20; }
    const char* ClassName() const override { return "Norv::Character::TransitionOperation"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent) override;

    u32 GetTarget() const { return m_target; }
    u32 GetFrames() const { return m_frames; }

private:
    u32 m_target = 0;
    u32 m_frames = 0;
    const char* m_pName = nullptr;
};

class CompoundOperation : public Operation {
public:
    explicit CompoundOperation(const NoInit& init);
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override;
    const char* ClassName() const override { return "Norv::Character::CompoundOperation"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent) override;
    bool IsAuthoredTransition(unsigned int from, unsigned int to) override;

    Operator* GetOperator() const { return m_pOperator; }
    u32 GetCount() const { return m_count; }
    Operand* GetOperand(u32 i) const { return i < m_count ? m_pOperands[i] : nullptr; }

private:
    u32 m_count = 0;
    Operator* m_pOperator = nullptr;
    Operand** m_pOperands = nullptr;
};

// --- operators -----------------------------------------------------------------------------------

class SequenceOperator : public Operation::Operator {
public:
    static constexpr u32 kMaxOperands = 16;
    explicit SequenceOperator(const NoInit& init) : Operator(init) {}
    void Serialize(Serialize::Any&) override {}
    unsigned SizeOf() const override { return 4; }
    const char* ClassName() const override { return "Norv::Character::SequenceOperator"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent, int count,
                                 Operation::Operand** operands) override;
    void CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) override;
};

class RandomOperator : public Operation::Operator {
public:
    explicit RandomOperator(const NoInit& init) : Operator(init) {}
    void Serialize(Serialize::Any&) override {}
    unsigned SizeOf() const override { return 4; }
    const char* ClassName() const override { return "Norv::Character::RandomOperator"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent, int count,
                                 Operation::Operand** operands) override;
    void CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) override;
    // The operand a draw picks (weights summed in 32 bits; all 0: uniform).
    static int Pick(int count, Operation::Operand** operands, int draw);
};

// A named value's operator: the selection and turn operators read one (`GetValue`).
class NamedValueOperator : public Operation::Operator {
public:
    explicit NamedValueOperator(const NoInit& init) : Operator(init) {}
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override { return 12; }
    const char* GetValueName() const { return m_pName; }

protected:
    const char* m_pName = nullptr;
};

class SelectionOperator : public NamedValueOperator {
public:
    explicit SelectionOperator(const NoInit& init) : NamedValueOperator(init) {}
    const char* ClassName() const override { return "Norv::Character::SelectionOperator"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent, int count,
                                 Operation::Operand** operands) override;
    void CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) override;
};

class TurnOperator : public NamedValueOperator {
public:
    explicit TurnOperator(const NoInit& init) : NamedValueOperator(init) {}
    const char* ClassName() const override { return "Norv::Character::TurnOperator"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent, int count,
                                 Operation::Operand** operands) override;
    void CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) override;
    // The chosen operand also measures its angle and duration (two more evaluations).
    u64 TaskBound(u32 count, Operation::Operand** operands) override;
};

class ScriptOperator : public Operation::Operator {
public:
    explicit ScriptOperator(const NoInit& init) : Operator(init) {}
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override { return 12; }
    const char* ClassName() const override { return "Norv::Character::ScriptOperator"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent, int count,
                                 Operation::Operand** operands) override;
    void CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) override;

private:
    const char* m_pText = nullptr; // not terminated: m_length bytes
    u32 m_length = 0;
};

class AuthoredTransitionOperator : public Operation::Operator {
public:
    explicit AuthoredTransitionOperator(const NoInit& init);
    void Serialize(Serialize::Any&) override {}
    unsigned SizeOf() const override { return 12; }
    const char* ClassName() const override { return "Norv::Character::AuthoredTransitionOperator"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent, int count,
                                 Operation::Operand** operands) override;
    // True when `from` is this operator's from pose; `to` is then kept as its to pose.
    bool IsAuthoredTransition(unsigned int from, unsigned int to) override;
    void CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) override;

    u32 GetFrom() const { return m_from; }
    u32 GetTo() const { return m_to; }

private:
    u32 m_from = 0;
    u32 m_to = 0; // changes at run time; starts as stored
};

class MatrixBlendOperator : public Operation::Operator, public MatrixBlendRegions {
public:
    explicit MatrixBlendOperator(const NoInit& init);
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override;
    const char* ClassName() const override { return "Norv::Character::MatrixBlendOperator"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent, int count,
                                 Operation::Operand** operands) override;
    void CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) override;

    unsigned int GetRegionCount() const override { return m_regionCount; }
    Region GetRegion(unsigned int i) const override;

private:
    const char* m_pXName = nullptr;
    const char* m_pYName = nullptr;
    u32 m_regionCount = 0;
};

class LinearBlendOperator : public Operation::Operator {
public:
    explicit LinearBlendOperator(const NoInit& init);
    void Serialize(Serialize::Any& s) override;
    unsigned SizeOf() const override;
    const char* ClassName() const override { return "Norv::Character::LinearBlendOperator"; }
    Resource::Pointer<Task> Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent, int count,
                                 Operation::Operand** operands) override;
    void CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) override;

private:
    const char* m_pName = nullptr;
    u32 m_rangeCount = 0;
};

// --- operands ------------------------------------------------------------------------------------

class SimpleOperand : public Operation::Operand {
public:
    explicit SimpleOperand(const NoInit& init) : Operand(init) {}
    unsigned SizeOf() const override { return 8; }
    const char* ClassName() const override { return "Norv::Character::SimpleOperand"; }
    SimpleOperand* AsSimpleOperand() override { return this; }
};

class WeightedOperand : public Operation::Operand {
public:
    explicit WeightedOperand(const NoInit& init);
    unsigned SizeOf() const override { return 12; }
    const char* ClassName() const override { return "Norv::Character::WeightedOperand"; }
    WeightedOperand* AsWeightedOperand() override { return this; }
    u32 GetWeight() const { return m_weight; }

private:
    u32 m_weight = 0;
};

class MatrixBlendOperand : public Operation::Operand {
public:
    explicit MatrixBlendOperand(const NoInit& init);
    unsigned SizeOf() const override { return 16; }
    const char* ClassName() const override { return "Norv::Character::MatrixBlendOperand"; }
    MatrixBlendOperand* AsMatrixBlendOperand() override { return this; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }

private:
    float m_x = 0.0f;
    float m_y = 0.0f;
};

class TurnOperand : public Operation::Operand {
public:
    explicit TurnOperand(const NoInit& init);
    unsigned SizeOf() const override { return 20; }
    const char* ClassName() const override { return "Norv::Character::TurnOperand"; }
    TurnOperand* AsTurnOperand() override { return this; }

    // Revolutions.
    float GetTurn() const { return m_turn; }
    // The stored angle when the stored flag is set; otherwise the animation's own turn about z,
    // measured once (for every character that plays this loaded state).
    float GetTaskAngle(Resource::Pointer<State>& state, unsigned int substate, Task* parent);
    // The animation's duration in seconds (measured each time).
    float GetTaskDuration(Resource::Pointer<State>& state, unsigned int substate, Task* parent);
    bool IsAngleCached() const { return m_cached != 0; }

private:
    float m_turn = 0.0f;
    u32 m_cached = 0;
    float m_angle = 0.0f;
};

// Helpers of the record classes' restore: a string of `length` bytes at `stored` (terminated, or a
// block of `length` bytes such as a script text) declared to the stream when seen first and
// otherwise checked to lie inside the image; null when there is none or the image was refused.
const char* RestoreOperationString(Serialize::Any& s, u32 stored, u32 length, bool terminated, const char* what,
                                   u32 recordOffset);
u32 OperationClampBound(u64 bound);

} // namespace Character
} // namespace Norv
