// The operators of the operation graph: what each builds from its operands, and the operand lists
// each refuses at load.
#include "source/Character/operation.h"

#include "lib/system/mathfun.h"
#include "source/Character/choreographer.h"
#include "source/Character/jump.h"
#include "source/Character/sequence.h"
#include "source/Character/state.h"
#include "source/Character/transition.h"

#include <algorithm>
#include <cmath>

namespace Norv {
namespace Character {

namespace {

// Builds the tasks for one operator of the graph from its operand list, and refuses at load the
// lists its evaluation could not handle. Serialize and the constructors take names, counts and
// poses from the record; CheckOperands then judges the operands, and later Eval relies on that,
// calling through operand pointers without testing them for null. The sequence and the two blends
// build their operands' trees together, while the other operators settle on one operand. Named
// values and scripts are answered by the current choreographer's client; without one the value or
// index is 0.
ChoreographerClient* OperatorClient() {
    Choreographer* choreographer = Choreographer::Current();
    return choreographer ? choreographer->GetClient() : nullptr;
}

// The largest bound of the operands: operators that evaluate one of them.
u64 OperatorChoiceBound(u32 count, Operation::Operand** operands) {
    // Starts at 1, so an empty list or operands without an operation still count as one task. The
    // result is 64 bits wide so that a caller can multiply it without wrapping.
    u64 bound = 1;
    for (u32 i = 0; i < count; ++i)
        if (const Operation* operation = operands[i] ? operands[i]->GetOperation() : nullptr)
            bound = std::max<u64>(bound, operation->GetTaskBound());
    return bound;
}

// Refuses an operand list with an operand that is not of the operator's kind.
template <typename Query>
void CheckOperandKinds(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset,
                       const char* kind, const char* operatorName, Query query) {
    // Stops at the first operand of the wrong kind, so the message names that one. The query calls
    // through the pointer, so a missing operand has to be refused before this runs.
    for (u32 i = 0; i < count && s.ok(); ++i)
        if (!query(operands[i]))
            s.fail("operand %u of the compound at offset 0x%X is no %s operand, which its %s needs", i,
                   compoundOffset, kind, operatorName);
}

void CheckSomeOperands(Serialize::Any& s, u32 count, u32 compoundOffset, const char* operatorName) {
    if (count == 0) s.fail("the %s of the compound at offset 0x%X has no operands", operatorName, compoundOffset);
}

} // namespace

// --- SequenceOperator ----------------------------------------------------------------------------

Resource::Pointer<Task> SequenceOperator::Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent,
                                               int count, Operation::Operand** operands) {
    Resource::Pointer<Sequence> sequence = Sequence::Create(state, substate, parent);
    if (!sequence) return {};
    Resource::Pointer<Task> previous;
    for (int i = 0; i < count; ++i) {
        // Operands are built with the sequence as parent, in list order, because a message or jump
        // needs the task built just before it.
        Resource::Pointer<Task> task = operands[i]->Tree(state, substate, sequence.Get());
        sequence->AddTask(task);
        if (task) {
            // A message or jump holds the pose of the task before it.
            if (Message* message = task->AsMessage()) {
                // The message takes over the earlier task, whose parent then becomes the message
                // instead of the sequence. For an animation followed by a message, the animation
                // ends up under the message. As the first operand, a message is assigned an empty
                // pointer and nothing is reparented.
                message->Assign(previous);
                if (previous) previous->Reparent(task.Get());
            } else if (Jump* jump = task->AsJump()) {
                jump->Assign(previous);
                if (previous) previous->Reparent(task.Get());
            }
        }
        // Also set when the operand built nothing, so a message after an empty operand holds
        // nothing rather than reaching back to an older task.
        previous = task;
    }
    // A single operand needs no sequence around it. Its task was built under the sequence, so it
    // must be moved to the caller's parent before it is returned, or it would keep a parent that
    // is not part of the returned tree.
    if (count == 1) {
        Resource::Pointer<Task> only(sequence->GetTask(0));
        if (only) only->Reparent(parent);
        return only;
    }
    return sequence;
}

void SequenceOperator::CheckOperands(Serialize::Any& s, u32 count, Operation::Operand**, u32 compoundOffset) {
    if (count > kMaxOperands)
        s.fail("the sequence of the compound at offset 0x%X has %u operands (at most %u)", compoundOffset, count,
               kMaxOperands);
}

// --- RandomOperator ------------------------------------------------------------------------------

int RandomOperator::Pick(int count, Operation::Operand** operands, int draw) {
    if (count <= 0) return 0;
    u32 sum = 0;
    for (int i = 0; i < count; ++i)
        if (WeightedOperand* weighted = operands[i]->AsWeightedOperand()) sum += weighted->GetWeight();
    // With no weight at all, each operand is equally eligible. The remainder of a negative draw is
    // negative and is moved back into range: draw -4 over 3 operands gives -1, then 2.
    if (sum == 0) {
        const int pick = draw % count;
        return pick < 0 ? pick + count : pick;
    }
    // Walks the weights until the remainder falls inside one. With weights 1, 3, 2 and draw 10, r
    // is 4; it drops to 3, then to 0, and operand 2 is picked. An operand of weight 0 is never
    // picked here, since 0 is not above r.
    u32 r = u32(draw) % sum;
    for (int i = 0; i < count; ++i) {
        WeightedOperand* weighted = operands[i]->AsWeightedOperand();
        const u32 weight = weighted ? weighted->GetWeight() : 0;
        if (weight > r) return i;
        r -= weight;
    }
    return count - 1;
}

Resource::Pointer<Task> RandomOperator::Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent,
                                             int count, Operation::Operand** operands) {
    // Pick answers 0 for an empty list, which would index a missing operand, so the empty list has
    // to be caught here.
    if (count <= 0) return {};
    return operands[Pick(count, operands, Operation::Random())]->Tree(state, substate, parent);
}

void RandomOperator::CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) {
    CheckSomeOperands(s, count, compoundOffset, "random operator");
    CheckOperandKinds(s, count, operands, compoundOffset, "weighted", "random operator",
                      [](Operation::Operand* o) { return o->AsWeightedOperand() != nullptr; });
}

// --- named values: SelectionOperator, TurnOperator -----------------------------------------------

void NamedValueOperator::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    // The record holds the name's offset at 4 and its length at 8. The pointer is null when there
    // is no name or the image was refused.
    m_pName = RestoreOperationString(s, r.be_u32(4), r.be_u32(8), true, "value name", r.offset());
}

Resource::Pointer<Task> SelectionOperator::Eval(Resource::Pointer<State>& state, unsigned int substate,
                                                Task* parent, int count, Operation::Operand** operands) {
    if (count <= 0) return {};
    ChoreographerClient* client = OperatorClient();
    const float value = client ? client->GetValue(m_pName) : 0.0f;
    s32 i = MathFunTruncToInt(value);
    // The unsigned comparison covers both ends: with 3 operands, 5 falls back to operand 0, and -1
    // becomes 0xFFFFFFFF and does too.
    if (u32(i) >= u32(count)) i = 0; // negative values too
    return operands[i]->Tree(state, substate, parent);
}

void SelectionOperator::CheckOperands(Serialize::Any& s, u32 count, Operation::Operand**, u32 compoundOffset) {
    CheckSomeOperands(s, count, compoundOffset, "selection operator");
}

Resource::Pointer<Task> TurnOperator::Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent,
                                           int count, Operation::Operand** operands) {
    if (count < 1) return {};
    constexpr float kTurnTwoPi = 6.2831855f;
    ChoreographerClient* client = OperatorClient();
    const float desired = client ? client->GetValue(m_pName) : 0.0f;
    TurnOperand* chosen = nullptr;
    float nearest = 0.0f;
    for (int i = 0; i < count; ++i) {
        TurnOperand* operand = operands[i]->AsTurnOperand();
        if (!operand) continue;
        float a = operand->GetTurn();
        // Brings turns above half a revolution to their negative equivalent, then compares in
        // radians with the sign flipped. A turn of 0.75 becomes -0.25 and stands for about +1.57;
        // a turn of 0.25 stands for about -1.57. For a desired angle of 1.5 the first is nearer.
        if (a > 0.5f) a -= 1.0f;
        const float distance = std::fabs(-a * kTurnTwoPi - desired);
        // The strict comparison keeps the earlier operand when two are equally near.
        if (!chosen || distance < nearest) {
            chosen = operand;
            nearest = distance;
        }
    }
    // Created before the operand's tree, which takes it as parent. If no operand was a turn
    // operand, the turn is returned without an assigned task.
    Resource::Pointer<Turn> turn = Turn::Create(state, substate, parent);
    if (!turn || !chosen) return turn;
    Resource::Pointer<Task> task = chosen->Tree(state, substate, turn.Get());
    // The angle and duration are asked for only when the operand built something. Their
    // measurements receive the caller's parent, not the turn, so they stay apart from the tree
    // that will play.
    if (task)
        turn->Assign(task, desired, chosen->GetTaskAngle(state, substate, parent),
                     chosen->GetTaskDuration(state, substate, parent));
    return turn;
}

void TurnOperator::CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands, u32 compoundOffset) {
    // Only the kind is checked: an empty list passes the load, and Eval answers it with an empty
    // task.
    CheckOperandKinds(s, count, operands, compoundOffset, "turn", "turn operator",
                      [](Operation::Operand* o) { return o->AsTurnOperand() != nullptr; });
}

u64 TurnOperator::TaskBound(u32 count, Operation::Operand** operands) {
    // One for the turn itself, plus three evaluations of the costliest operand: its tree, its
    // angle and its duration. A largest operand bound of 5 gives 16.
    return 1 + 3 * OperatorChoiceBound(count, operands);
}

// --- ScriptOperator ------------------------------------------------------------------------------

void ScriptOperator::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    m_length = r.be_u32(8);
    m_pText = RestoreOperationString(s, r.be_u32(4), m_length, false, "script text", r.offset());
    // The text has no terminator, so the length is all that limits reading it; it must not stay
    // nonzero beside a null pointer.
    if (!m_pText) m_length = 0;
}

Resource::Pointer<Task> ScriptOperator::Eval(Resource::Pointer<State>& state, unsigned int substate, Task* parent,
                                             int count, Operation::Operand** operands) {
    if (count <= 0) return {};
    ChoreographerClient* client = OperatorClient();
    u32 i = client ? u32(client->EvaluateScript(m_pText, m_length, "(unspecified)")) : 0;
    // A negative answer turned into a large unsigned number above, so it falls back to operand 0
    // like one past the end.
    if (i >= u32(count)) i = 0;
    return operands[i]->Tree(state, substate, parent);
}

void ScriptOperator::CheckOperands(Serialize::Any& s, u32 count, Operation::Operand**, u32 compoundOffset) {
    CheckSomeOperands(s, count, compoundOffset, "script operator");
}

// --- AuthoredTransitionOperator ------------------------------------------------------------------

AuthoredTransitionOperator::AuthoredTransitionOperator(const NoInit& init) : Operator(init) {
    m_from = GetRecord().be_u32(4);
    m_to = GetRecord().be_u32(8);
}

bool AuthoredTransitionOperator::IsAuthoredTransition(unsigned int from, unsigned int to) {
    if (from != m_from) return false;
    // The query has a lasting effect: Eval chooses by this pose, so ask before evaluating. If
    // m_from is 3, asking for 3 to 7 stores 7 and answers true, while asking for 4 to 7 leaves the
    // stored pose alone. The object is shared, so a query for another character replaces the pose
    // as well.
    m_to = to;
    return true;
}

Resource::Pointer<Task> AuthoredTransitionOperator::Eval(Resource::Pointer<State>& state, unsigned int substate,
                                                         Task* parent, int count, Operation::Operand** operands) {
    for (int i = 0; i < count; ++i) {
        WeightedOperand* operand = operands[i]->AsWeightedOperand();
        // Here the weight is no probability but the target pose the operand serves. With m_to at
        // 7, the first operand of weight 7 is used and later ones of the same weight are not
        // reached.
        if (!operand || s32(operand->GetWeight()) != s32(m_to)) continue;
        Resource::Pointer<Task> task = operand->Tree(state, substate, parent);
        // A jump is not returned as such: the substate it targets is evaluated at once under the
        // same parent and its tree takes the jump's place. Without a state the result is empty.
        if (task && task->AsJump())
            task = state ? state->EvalSubstate(task->AsJump()->GetTarget(), parent) : Resource::Pointer<Task>();
        // Returns even when the matching operand built nothing; no other operand is tried.
        return task;
    }
    return {};
}

void AuthoredTransitionOperator::CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands,
                                               u32 compoundOffset) {
    CheckOperandKinds(s, count, operands, compoundOffset, "weighted", "authored-transition operator",
                      [](Operation::Operand* o) { return o->AsWeightedOperand() != nullptr; });
}

// --- MatrixBlendOperator -------------------------------------------------------------------------

MatrixBlendOperator::MatrixBlendOperator(const NoInit& init) : Operator(init) {
    // Read at construction because SizeOf depends on it and must not have to wait for Serialize.
    m_regionCount = GetRecord().be_u32(20);
}

unsigned MatrixBlendOperator::SizeOf() const {
    // 24 bytes of fixed fields and 12 per region, so 4 regions give 72. The count comes unchecked
    // from the file: 0x20000000 regions would wrap in 32 bits to a much smaller size, so the sum
    // is made in 64 bits and capped.
    const u64 extent = 24 + u64{m_regionCount} * 12;
    return extent > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(extent);
}

void MatrixBlendOperator::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    m_pXName = RestoreOperationString(s, r.be_u32(4), r.be_u32(8), true, "x value name", r.offset());
    m_pYName = RestoreOperationString(s, r.be_u32(12), r.be_u32(16), true, "y value name", r.offset());
    if (s.ok() && !r.has_array(24, m_regionCount, 12))
        s.fail("the %u regions of the matrix blend at offset 0x%X pass its record", m_regionCount, r.offset());
    // After a refusal the count is cleared, so GetRegion answers -1 indices instead of reading
    // past the record.
    if (!s.ok()) m_regionCount = 0;
}

MatrixBlendRegions::Region MatrixBlendOperator::GetRegion(unsigned int i) const {
    if (i >= m_regionCount) return {-1, -1, -1};
    const Serialize::Record& r = GetRecord();
    // Regions are decoded from the big-endian record on each call and not copied, so the record
    // must remain in memory as long as the operator is used.
    return {r.be_s32(24 + 12 * i), r.be_s32(28 + 12 * i), r.be_s32(32 + 12 * i)};
}

Resource::Pointer<Task> MatrixBlendOperator::Eval(Resource::Pointer<State>& state, unsigned int substate,
                                                  Task* parent, int count, Operation::Operand** operands) {
    MatrixBlend::SubTaskInfo infos[MatrixBlend::kSlots];
    // Keeps the loop inside the fixed array. The operands' trees are built under the caller's
    // parent, because the blend that receives them is created last.
    if (count > MatrixBlend::kSlots) count = MatrixBlend::kSlots;
    for (int i = 0; i < count; ++i) {
        MatrixBlendOperand* operand = operands[i]->AsMatrixBlendOperand();
        infos[i].x = operand ? operand->GetX() : 0.0f;
        infos[i].y = operand ? operand->GetY() : 0.0f;
        infos[i].task = operands[i]->Tree(state, substate, parent);
    }
    return MatrixBlend::Create(state, substate, parent, m_pXName, m_pYName, this, count, infos);
}

void MatrixBlendOperator::CheckOperands(Serialize::Any& s, u32 count, Operation::Operand** operands,
                                        u32 compoundOffset) {
    if (count > u32(MatrixBlend::kSlots)) {
        s.fail("the matrix blend of the compound at offset 0x%X has %u operands (at most %d)", compoundOffset, count,
               MatrixBlend::kSlots);
        return;
    }
    CheckOperandKinds(s, count, operands, compoundOffset, "matrix-blend", "matrix blend",
                      [](Operation::Operand* o) { return o->AsMatrixBlendOperand() != nullptr; });
    for (u32 i = 0; i < m_regionCount && s.ok(); ++i) {
        const Region region = GetRegion(i);
        // The cast makes a negative index fail too. With 3 operands, region (0, 1, 3) is refused
        // because 3 is past the last index, 2.
        if (u32(region.a) >= count || u32(region.b) >= count || u32(region.c) >= count)
            s.fail("region %u (%d, %d, %d) of the matrix blend at offset 0x%X names an operand past the %u of the "
                   "compound at offset 0x%X",
                   i, region.a, region.b, region.c, GetRecord().offset(), count, compoundOffset);
    }
}

// --- LinearBlendOperator -------------------------------------------------------------------------

LinearBlendOperator::LinearBlendOperator(const NoInit& init) : Operator(init) {
    m_rangeCount = GetRecord().be_u32(12);
}

unsigned LinearBlendOperator::SizeOf() const {
    // 16 bytes of fixed fields and 8 per range, so 3 ranges give 40; widened and capped because
    // the stored count may be any 32-bit value.
    const u64 extent = 16 + u64{m_rangeCount} * 8;
    return extent > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(extent);
}

void LinearBlendOperator::Serialize(Serialize::Any& s) {
    const Serialize::Record& r = GetRecord();
    m_pName = RestoreOperationString(s, r.be_u32(4), r.be_u32(8), true, "value name", r.offset());
    if (s.ok() && !r.has_array(16, m_rangeCount, 8))
        s.fail("the %u ranges of the linear blend at offset 0x%X pass its record", m_rangeCount, r.offset());
    if (!s.ok()) m_rangeCount = 0;
}

Resource::Pointer<Task> LinearBlendOperator::Eval(Resource::Pointer<State>& state, unsigned int substate,
                                                  Task* parent, int count, Operation::Operand** operands) {
    LinearBlend::SubTaskInfo infos[LinearBlend::kSlots];
    if (count > LinearBlend::kSlots) count = LinearBlend::kSlots;
    // Each operand needs its own range, so the count is cut to the ranges present. A negative
    // count is raised to 0 first, or the cast would make it huge.
    if (u32(std::max(count, 0)) > m_rangeCount) count = int(m_rangeCount);
    const Serialize::Record& r = GetRecord();
    for (int i = 0; i < count; ++i) {
        // Range i belongs to operand i, as a low and high pair: operand 1 reads them at 24 and 28.
        infos[i].low = r.be_f32(16 + 8 * i);
        infos[i].high = r.be_f32(20 + 8 * i);
        infos[i].task = operands[i]->Tree(state, substate, parent);
    }
    return LinearBlend::Create(state, substate, parent, m_pName, count, infos);
}

void LinearBlendOperator::CheckOperands(Serialize::Any& s, u32 count, Operation::Operand**, u32 compoundOffset) {
    if (count > u32(LinearBlend::kSlots))
        s.fail("the linear blend of the compound at offset 0x%X has %u operands (at most %d)", compoundOffset, count,
               LinearBlend::kSlots);
    else if (count > m_rangeCount)
        s.fail("the linear blend at offset 0x%X has %u ranges for the %u operands of the compound at offset 0x%X",
               GetRecord().offset(), m_rangeCount, count, compoundOffset);
}

} // namespace Character
} // namespace Norv
