// The operation graph: the four operations, the operand kinds, the random source and the class
// registrations (in the order the records' classes are known by).
#include "source/Character/operation.h"

#include "lib/system/mathfun.h"
#include "source/Character/jump.h"
#include "source/Character/playback.h"
#include "source/Character/state.h"
#include "source/Character/task.h"

namespace Norv {
namespace Character {

namespace {

// Turns the authored operation records into a linked graph at load, and builds new tasks from that
// graph each time a substate is evaluated. Constructors read the fixed words, among them the
// counts that SizeOf needs; Serialize then checks the rest and restores names, arrays and links.
// In Eval a compound hands its operands to its operator, and an operand's Tree leads on to the
// Eval of its own operation, so evaluation follows the graph downwards. The random source is
// shared by all operations.
Operation::RandomSource g_operationRandomSource = nullptr;

// base + count x stride, or the largest u32 when that does not fit (the serializer then finds the
// record passing the end of the image).
u32 OperationRecordExtent(u32 base, u32 count, u32 stride) {
    // Summed in 64 bits: a base of 12 with 0x40000000 entries of 4 bytes makes 0x10000000C, which
    // 32 bits would wrap to a harmless-looking 12.
    const u64 extent = u64{base} + u64{count} * stride;
    return extent > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(extent);
}

} // namespace

// A terminated name of `length` bytes at `stored` (or a block of `length` bytes when not
// terminated, such as a script text): declared to the stream when seen first, otherwise checked to
// lie inside the image. Null when there is none or the image was refused.
const char* RestoreOperationString(Serialize::Any& s, u32 stored, u32 length, bool terminated, const char* what,
                                   u32 recordOffset) {
    char* text = nullptr;
    const u64 bytes = u64{length} + (terminated ? 1 : 0);
    // Rounded up to 4 bytes: a terminated name of length 5 has 6 bytes and takes 8, while a script
    // text of length 8 takes just 8.
    const u64 storage = (bytes + 3) & ~u64{3};
    if (s.serialize_ptr(text, stored)) {
        if (storage > 0xFFFFFFFFu) {
            s.fail("the %s of the record at offset 0x%X is too long", what, recordOffset);
            return nullptr;
        }
        s.start(text, unsigned(storage), 4);
        s.finish(text);
    } else if (text) {
        // A text met before may be named here with another length, so the bytes this record claims
        // are checked again.
        s.check_block(text, bytes, 1);
    }
    // Null covers both a missing text and a refused image; callers tell them apart by the stream's
    // state.
    if (!s.ok() || !text) return nullptr;
    // The byte at `length` may be read only now that the range is known to lie inside the image.
    if (terminated && text[length] != '\0') {
        s.fail("the %s of the record at offset 0x%X is not terminated", what, recordOffset);
        return nullptr;
    }
    return text;
}

u32 OperationClampBound(u64 bound) {
    // Bounds are added up in 64 bits but kept in 32, so a sum too large sticks at the maximum
    // instead of wrapping to a small one.
    return bound > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(bound);
}

// --- the random source ---------------------------------------------------------------------------

Operation::RandomSource Operation::SetRandom(RandomSource source) {
    // The previous source is handed back so that a caller can restore it; setting null returns to
    // the math library's generator.
    RandomSource previous = g_operationRandomSource;
    g_operationRandomSource = source;
    return previous;
}

int Operation::Random() {
    return g_operationRandomSource ? g_operationRandomSource() : MathFunRandomUI32Raw();
}

bool Operation::IsAuthoredTransition(unsigned int, unsigned int) {
    return false;
}

// --- AnimationOperation --------------------------------------------------------------------------

AnimationOperation::AnimationOperation(const NoInit& init) : Operation(init) {
    const Serialize::Record& r = GetRecord();
    m_minLoops = r.be_u32(4);
    m_maxLoops = r.be_u32(8);
    m_slot = r.be_u32(12);
    m_opcodeCount = r.be_u16(16);
}

unsigned AnimationOperation::SizeOf() const {
    // Room for two opcodes at least.
    return 40u + 12u * (m_opcodeCount >= 2 ? unsigned(m_opcodeCount) - 1u : 1u);
}

void AnimationOperation::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    m_nameLength = r.be_u32(24);
    m_pName = RestoreOperationString(s, r.be_u32(20), m_nameLength, true, "animation name", r.offset());
    if (!m_pName) m_nameLength = 0;
    // Eval relies on this order. With a least of 3 and a most of 2 its range would come out as 0,
    // which there stands for the whole 32-bit range.
    if (m_maxLoops < m_minLoops) {
        s.fail("the animation at offset 0x%X plays at most %u loops, fewer than its least %u", r.offset(),
               m_maxLoops, m_minLoops);
        return;
    }
    if (m_opcodeCount == 0 || !s.ok()) return;
    if (!r.has_array(28, m_opcodeCount, 12)) {
        s.fail("the %u opcodes of the animation at offset 0x%X pass its record", m_opcodeCount, r.offset());
        // Cleared together with the failure, so that the count does not stand without an array
        // behind it.
        m_opcodeCount = 0;
        return;
    }
    m_pOpcodes = s.graph().allocate_array<Opcode>(m_opcodeCount);
    if (!m_pOpcodes) {
        s.fail("no memory for the opcodes of the animation at offset 0x%X", r.offset());
        m_opcodeCount = 0;
        return;
    }
    // Opcodes are copied into native byte order, 12 bytes apart from offset 28, so the second
    // starts at 40. Ten bytes of each are read; the last two are not, and the pad is set to 0.
    for (unsigned i = 0; i < m_opcodeCount; ++i) {
        const u32 at = 28 + 12 * i;
        Opcode& op = m_pOpcodes[i];
        op.frame = r.be_u16(at);
        op.code = r.be_u16(at + 2);
        op.argLow = r.be_u16(at + 4);
        op.argHigh = r.be_u16(at + 6);
        op.arg2 = r.be_u16(at + 8);
        op.pad = 0;
    }
}

Resource::Pointer<Task> AnimationOperation::Eval(Resource::Pointer<State>& state, unsigned int substate,
                                                 Task* parent) {
    const u32 range = m_maxLoops - m_minLoops + 1u; // 0 only for the whole 32-bit range
    // Drawn even when least and most are equal, so an evaluation takes a number from the source
    // either way. The cast to unsigned keeps a negative draw from giving a negative remainder.
    const u32 draw = u32(Random());
    // With 2 to 4 loops the range is 3; a draw of 7 leaves 7 % 3 = 1, which gives 3 loops.
    const u32 loops = m_minLoops + (range != 0 ? draw % range : draw);
    Resource::Pointer<Playback> playback = Playback::Create(state, substate, parent, m_slot, m_pName, 0.0f, loops);
    if (playback) playback->AssignOpcodes(m_opcodeCount, m_pOpcodes);
    return playback;
}

// --- MessageOperation, TransitionOperation -------------------------------------------------------

Resource::Pointer<Task> MessageOperation::Eval(Resource::Pointer<State>& state, unsigned int substate,
                                               Task* parent) {
    return Message::Create(state, substate, parent);
}

TransitionOperation::TransitionOperation(const NoInit& init) : Operation(init) {
    m_target = GetRecord().be_u32(4);
    m_frames = GetRecord().be_u32(8);
}

void TransitionOperation::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    // The jump itself does not use the name, but one that is out of range or not terminated still
    // refuses the image.
    m_pName = RestoreOperationString(s, r.be_u32(12), r.be_u32(16), true, "transition name", r.offset());
}

Resource::Pointer<Task> TransitionOperation::Eval(Resource::Pointer<State>& state, unsigned int substate,
                                                  Task* parent) {
    // With 0 frames the jump is immediate; 15 frames ask for a cross-fade of 15 / 30 = 0.5 s.
    return Jump::Create(state, substate, parent, m_target, m_frames);
}

// --- CompoundOperation ---------------------------------------------------------------------------

CompoundOperation::CompoundOperation(const NoInit& init) : Operation(init) {
    m_count = GetRecord().be_u32(4);
}

unsigned CompoundOperation::SizeOf() const {
    return OperationRecordExtent(12, m_count, 4);
}

void CompoundOperation::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    const u32 count = m_count;
    // Held at 0 until everything below has passed, so a compound refused halfway shows no
    // operands.
    m_count = 0;
    // Comes before the allocation, so the count is limited by what the record can hold before
    // memory is asked for.
    if (!r.has_array(12, count, 4)) {
        s.fail("the %u operands of the compound at offset 0x%X pass its record", count, r.offset());
        return;
    }
    s << Serialize::Link<Operator>(m_pOperator, r.be_u32(8));
    if (!s.ok()) return;
    if (!m_pOperator) {
        s.fail("the compound at offset 0x%X has no operator", r.offset());
        return;
    }
    // A compound without operands gets no array; whether that is acceptable is left to the
    // operator's own check.
    if (count != 0) {
        m_pOperands = s.graph().allocate_array<Operand*>(count);
        if (!m_pOperands) {
            s.fail("no memory for the %u operands of the compound at offset 0x%X", count, r.offset());
            return;
        }
    }
    for (u32 i = 0; i < count && s.ok(); ++i) {
        s << Serialize::Link<Operand>(m_pOperands[i], r.be_u32(12 + 4 * i));
        // Every listed operand must exist, so operators are handed a list without gaps.
        if (s.ok() && !m_pOperands[i]) s.fail("operand %u of the compound at offset 0x%X is missing", i, r.offset());
    }
    if (!s.ok()) return;
    // Runs only once all operands are linked, since an operator may look into them.
    m_pOperator->CheckOperands(s, count, m_pOperands, r.offset());
    if (!s.ok()) return;
    m_count = count;
    // Adds up the bounds of the operands' operations, so it too has to follow the linking.
    m_taskBound = OperationClampBound(m_pOperator->TaskBound(m_count, m_pOperands));
}

Resource::Pointer<Task> CompoundOperation::Eval(Resource::Pointer<State>& state, unsigned int substate,
                                                Task* parent) {
    // Without an operator there is no task; the caller gets an empty pointer.
    if (!m_pOperator) return {};
    return m_pOperator->Eval(state, substate, parent, int(m_count), m_pOperands);
}

bool CompoundOperation::IsAuthoredTransition(unsigned int from, unsigned int to) {
    return m_pOperator && m_pOperator->IsAuthoredTransition(from, to);
}

// --- operator defaults ---------------------------------------------------------------------------

bool Operation::Operator::IsAuthoredTransition(unsigned int, unsigned int) {
    return false;
}

// By default an operator accepts whatever operands it is given.
void Operation::Operator::CheckOperands(Serialize::Any&, u32, Operand**, u32) {}

u64 Operation::Operator::TaskBound(u32 count, Operand** operands) {
    // Starts at 1 even without operands and adds each nested operation's bound: operands with
    // bounds 1 and 3 give 5.
    u64 bound = 1;
    for (u32 i = 0; i < count; ++i)
        if (const Operation* operation = operands[i] ? operands[i]->GetOperation() : nullptr)
            bound += operation->GetTaskBound();
    return bound;
}

// --- operands ------------------------------------------------------------------------------------

void Operation::Operand::Serialize(Serialize::Any& s) {
    // An operand with no operation is accepted here, and Tree then answers empty.
    s << Serialize::Link<Operation>(m_pOperation, GetRecord().be_u32(4));
}

Resource::Pointer<Task> Operation::Operand::Tree(Resource::Pointer<State>& state, unsigned int substate,
                                                 Task* parent) {
    if (!m_pOperation) return {};
    return m_pOperation->Eval(state, substate, parent);
}

WeightedOperand::WeightedOperand(const NoInit& init) : Operand(init) {
    m_weight = GetRecord().be_u32(8);
}

MatrixBlendOperand::MatrixBlendOperand(const NoInit& init) : Operand(init) {
    m_x = GetRecord().be_f32(8);
    m_y = GetRecord().be_f32(12);
}

TurnOperand::TurnOperand(const NoInit& init) : Operand(init) {
    m_turn = GetRecord().be_f32(8);
    // The flag comes from the record, so an operand can arrive with its angle already known, and
    // GetTaskAngle then builds no task.
    m_cached = GetRecord().be_u32(12);
    m_angle = GetRecord().be_f32(16);
}

float TurnOperand::GetTaskAngle(Resource::Pointer<State>& state, unsigned int substate, Task* parent) {
    if (m_cached) return m_angle;
    if (m_pOperation) {
        // A task is built just to be measured and is released on leaving the block. The first
        // angle is kept, even if a later evaluation would draw another loop count.
        Resource::Pointer<Task> task = m_pOperation->Eval(state, substate, parent);
        if (task) m_angle = task->GetTotalRootZAxisRotation();
    }
    // Set even when no task could be built: the record's angle then stands, and the measurement is
    // not tried again.
    m_cached = 1;
    return m_angle;
}

float TurnOperand::GetTaskDuration(Resource::Pointer<State>& state, unsigned int substate, Task* parent) {
    if (!m_pOperation) return 0.0f;
    // Nothing is cached here, unlike the angle: each call builds a task and drops it again.
    Resource::Pointer<Task> task = m_pOperation->Eval(state, substate, parent);
    return task ? task->GetAnimDuration() : 0.0f;
}

// --- registration, before main, in this order ----------------------------------------------------

namespace {

// Static objects of one source file are initialized in the order of their definitions, so the
// order of these lines is the order of registration. Inserting or moving one shifts the place of
// those after it.
RegisterSerializable<AnimationOperation> s_registerAnimationOperation("Norv::Character::AnimationOperation");
RegisterSerializable<MessageOperation> s_registerMessageOperation("Norv::Character::MessageOperation");
RegisterSerializable<TransitionOperation> s_registerTransitionOperation("Norv::Character::TransitionOperation");
RegisterSerializable<CompoundOperation> s_registerCompoundOperation("Norv::Character::CompoundOperation");
RegisterSerializable<SequenceOperator> s_registerSequenceOperator("Norv::Character::SequenceOperator");
RegisterSerializable<RandomOperator> s_registerRandomOperator("Norv::Character::RandomOperator");
RegisterSerializable<SelectionOperator> s_registerSelectionOperator("Norv::Character::SelectionOperator");
RegisterSerializable<MatrixBlendOperator> s_registerMatrixBlendOperator("Norv::Character::MatrixBlendOperator");
RegisterSerializable<LinearBlendOperator> s_registerLinearBlendOperator("Norv::Character::LinearBlendOperator");
RegisterSerializable<TurnOperator> s_registerTurnOperator("Norv::Character::TurnOperator");
RegisterSerializable<ScriptOperator> s_registerScriptOperator("Norv::Character::ScriptOperator");
RegisterSerializable<AuthoredTransitionOperator> s_registerAuthoredTransitionOperator(
    "Norv::Character::AuthoredTransitionOperator");
RegisterSerializable<SimpleOperand> s_registerSimpleOperand("Norv::Character::SimpleOperand");
RegisterSerializable<WeightedOperand> s_registerWeightedOperand("Norv::Character::WeightedOperand");
RegisterSerializable<MatrixBlendOperand> s_registerMatrixBlendOperand("Norv::Character::MatrixBlendOperand");
RegisterSerializable<TurnOperand> s_registerTurnOperand("Norv::Character::TurnOperand");

} // namespace

} // namespace Character
} // namespace Norv
