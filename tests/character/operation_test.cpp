// The operation graph: what each operation and operator builds, with scripted random draws and
// named values of the character.

#include "tests/character/state_fixture.h"

#include "source/Character/jump.h"
#include "source/Character/playback.h"
#include "source/Character/sequence.h"
#include "source/Character/transition.h"

#include <cmath>

namespace {

using character_test::StatePtr;
using character_test::StateTest;
using character_test::TaskPtr;
using Norv::Character::CompoundOperation;
using Norv::Character::Playback;
using Norv::Character::Turn;
using Norv::Character::TurnOperand;
using tools::anim::AsoWriter;

// Each test writes a small state file with AsoWriter, loads it through LoadState and evaluates
// substates under the root task, then inspects the task that comes back. The inputs are scripted:
// draws feeds the random numbers, drawCount tells how many were taken, and client supplies named
// values and script results. They have to be set just before EvalSubstate, because the choices are
// made while the tree is built. State that outlives one evaluation, such as a measured turn angle,
// is read from the operation itself.
class Operations : public StateTest {
protected:
    // The slot of the playback a substate builds (-1: no playback).
    int SlotOf(const StatePtr& state, unsigned substate) {
        // The casts in this fixture are unchecked. Jumps and messages are turned away here, and
        // whatever remains is taken for a Playback, so this suits only substates whose result is a
        // single animation.
        TaskPtr task = state->EvalSubstate(substate, root.Get());
        if (!task || task->AsJump() || task->AsMessage()) return -1;
        return int(static_cast<Playback*>(task.Get())->GetSlot());
    }
    CompoundOperation* Compound(const StatePtr& state, unsigned substate) {
        // The substate must have been written as a compound or a sequence; a plain animation would
        // be cast to the wrong type.
        return static_cast<CompoundOperation*>(state->GetSubstate(substate)->operation);
    }
};

TEST_F(Operations, RandomPicksByWeightOrUniformlyWhenAllWeightsAreZero) {
    AsoWriter w(2);
    // The weights 3, 0 and 1 add up to 4, and the draw is taken modulo that sum: 0 to 2 fall to
    // slot 10, while 3 and 7 (7 % 4 = 3) fall to slot 12. Slot 11 has no share at all.
    w.Substate(0, w.Compound(w.RandomOperator(), {w.WeightedOperand(w.Animation(10), 3),
                                                  w.WeightedOperand(w.Animation(11), 0),
                                                  w.WeightedOperand(w.Animation(12), 1)}));
    // With a sum of zero the draw is taken modulo the operand count instead: 5 % 3 = 2 gives slot
    // 22, 3 % 3 = 0 gives 20 and 4 % 3 = 1 gives 21.
    w.Substate(1, w.Compound(w.RandomOperator(), {w.WeightedOperand(w.Animation(20), 0),
                                                  w.WeightedOperand(w.Animation(21), 0),
                                                  w.WeightedOperand(w.Animation(22), 0)}));
    StatePtr state = LoadState("random", w.Take());
    ASSERT_TRUE(state);
    const struct {
        unsigned substate;
        int draw;
        int slot;
    } cases[] = {{0, 0, 10}, {0, 1, 10}, {0, 2, 10}, {0, 3, 12}, {0, 7, 12}, {1, 5, 22}, {1, 3, 20}, {1, 4, 21}};
    for (const auto& c : cases) {
        draws = {c.draw, 0}; // the pick, then the animation's loop count
        EXPECT_EQ(SlotOf(state, c.substate), c.slot) << "substate " << c.substate << " draw " << c.draw;
    }
}

TEST_F(Operations, SelectionAndScriptTruncateAndFallBackToTheFirstOperand) {
    AsoWriter w(2);
    const std::vector<u32> three = {w.SimpleOperand(w.Animation(30)), w.SimpleOperand(w.Animation(31)),
                                    w.SimpleOperand(w.Animation(32))};
    w.Substate(0, w.Compound(w.SelectionOperator("stance"), three));
    w.Substate(1, w.Compound(w.ScriptOperator("choose()"), three));
    StatePtr state = LoadState("select", w.Take());
    ASSERT_TRUE(state);
    // Truncation goes toward zero, so 2.9 selects operand 2 and -0.5 still selects operand 0. The
    // values -1.5 and 3.0 land outside 0 to 2 and fall back to the first. NaN and 1e20 have no int
    // value, so they must reach the fallback without depending on a plain conversion.
    const struct {
        float value;
        int slot;
    } selections[] = {{2.9f, 32}, {1.0f, 31}, {-0.5f, 30}, {-1.5f, 30}, {3.0f, 30}, {NAN, 30}, {1e20f, 30}};
    for (const auto& c : selections) {
        client.values["stance"] = c.value;
        EXPECT_EQ(SlotOf(state, 0), c.slot) << c.value;
    }
    // A script result is already an integer, so only the range matters: 2 is the last valid index,
    // and 3 and -1 fall back to slot 30.
    for (const auto& c : {std::pair<int, int>{2, 32}, {3, 30}, {-1, 30}}) {
        client.scriptResult = c.first;
        EXPECT_EQ(SlotOf(state, 1), c.second) << c.first;
    }
    EXPECT_EQ(client.scripts.back(), "(unspecified)");
}

TEST_F(Operations, LoopCountsAreDrawnBetweenTheLimits) {
    AsoWriter w(2);
    // Equal limits leave one possible count, so each draw must give 2 loops.
    w.Substate(0, w.Animation(1, 2, 2));
    w.Substate(1, w.Animation(1, 1, 3));
    StatePtr state = LoadState("loops", w.Take());
    ASSERT_TRUE(state);
    for (int draw : {0, 1, 2, 3, 1234567}) {
        draws = {draw};
        TaskPtr twice = state->EvalSubstate(0, root.Get());
        // The same draw is supplied again, so that both substates are judged on equal input.
        draws = {draw};
        TaskPtr some = state->EvalSubstate(1, root.Get());
        EXPECT_EQ(static_cast<Playback*>(twice.Get())->GetLoops(), 2u);
        // The limits 1 and 3 span three counts. For example 1234567 % 3 = 1, which gives 2 loops.
        EXPECT_EQ(static_cast<Playback*>(some.Get())->GetLoops(), 1u + unsigned(draw) % 3u) << draw;
    }
}

TEST_F(Operations, TurnPicksTheNearestOperandAndMeasuresItsAngleOnce) {
    // Operand 0 turns a quarter to the right (-pi/2), operand 1 a quarter to the left (+pi/2).
    AsoWriter w(3);
    const u32 right = w.Animation(40), left = w.Animation(41);
    // The heading wanted is 1.5. Operand 0 stores -1.5, which is 3.0 away, and operand 1 stores
    // 1.0, which is 0.5 away, so operand 1 wins.
    w.Substate(0, w.Compound(w.TurnOperator("heading"), {w.TurnOperand(right, 0.25f, true, -1.5f),
                                                         w.TurnOperand(left, 0.75f, true, 1.0f)}));
    w.Substate(1, w.Compound(w.TurnOperator("heading"), {w.TurnOperand(right, 0.25f)}));
    w.Substate(2, w.Compound(w.TurnOperator("heading"), {}));
    StatePtr state = LoadState("turns", w.Take());
    ASSERT_TRUE(state);
    client.values["heading"] = 1.5f;

    // The stored angle is used as it is: desired 1.5 - stored 1.0 over a duration of 0 s.
    TaskPtr turn = state->EvalSubstate(0, root.Get());
    ASSERT_TRUE(turn);
    EXPECT_FLOAT_EQ(static_cast<Turn*>(turn.Get())->GetRate(), 0.5f) << "the second operand";
    EXPECT_EQ(drawCount, 2) << "its tree and its duration, not its angle";

    // A measured angle: the tree, the angle and the duration the first time; then no more angle.
    auto* measured = Compound(state, 1)->GetOperand(0)->AsTurnOperand();
    // The cached angle belongs to the operand in the loaded state, not to the turn task. A later
    // evaluation of the same substate therefore profits from it, although it builds a new turn.
    EXPECT_FALSE(measured->IsAngleCached());
    // The count runs on across evaluations, so it is cleared before each one that is measured.
    drawCount = 0;
    turn = state->EvalSubstate(1, root.Get());
    EXPECT_EQ(drawCount, 3);
    EXPECT_TRUE(measured->IsAngleCached());
    drawCount = 0;
    turn = state->EvalSubstate(1, root.Get());
    EXPECT_EQ(drawCount, 2);

    EXPECT_FALSE(state->EvalSubstate(2, root.Get())) << "no operands: no task";
}

TEST_F(Operations, AuthoredTransitionsMatchTheFromPoseAndPickTheToPosesWeight) {
    AsoWriter w(3);
    // Here the operand weights are no odds: 5, 7 and 9 are the to poses, and the operator's 4 is
    // the from pose.
    w.Substate(0, w.Compound(w.AuthoredTransitionOperator(4, 0),
                             {w.WeightedOperand(w.Animation(50), 5), w.WeightedOperand(w.Animation(51), 7),
                              w.WeightedOperand(w.Transition(2, 0), 9)}));
    w.Substate(1, w.Animation(60));
    w.Substate(2, w.Animation(61));
    StatePtr state = LoadState("authored", w.Take());
    ASSERT_TRUE(state);
    auto* op = static_cast<Norv::Character::AuthoredTransitionOperator*>(Compound(state, 0)->GetOperator());

    // A match is more than a question: it also stores the to pose in the operator, which the next
    // line reads back.
    EXPECT_TRUE(Compound(state, 0)->IsAuthoredTransition(4, 7));
    EXPECT_EQ(op->GetTo(), 7u);
    EXPECT_FALSE(state->GetSubstate(1)->operation->IsAuthoredTransition(4, 7)) << "an animation is none";
    EXPECT_FALSE(Compound(state, 0)->IsAuthoredTransition(5, 9));
    EXPECT_EQ(op->GetTo(), 7u) << "a miss keeps the to pose";

    TaskPtr tree = state->FindAuthoredTransition(root.Get(), 4, 7);
    ASSERT_TRUE(tree);
    EXPECT_EQ(static_cast<Playback*>(tree.Get())->GetSlot(), 51u);
    // A jump operand is replaced by its target's tree.
    tree = state->FindAuthoredTransition(root.Get(), 4, 9);
    ASSERT_TRUE(tree);
    EXPECT_EQ(static_cast<Playback*>(tree.Get())->GetSlot(), 61u);
    // The from pose matches, but no operand carries the wanted to pose, so the handle is empty.
    EXPECT_FALSE(state->FindAuthoredTransition(root.Get(), 4, 8)) << "no weight 8";
    EXPECT_FALSE(state->FindAuthoredTransition(root.Get(), 3, 7)) << "no from pose 3";
}

TEST_F(Operations, SequencesHoldTheirChildrenAndAOneOperandSequenceIsItsTask) {
    AsoWriter w(3);
    // The first opcode sits at frame 0 with the pose-change code, 0xC811 = 51217, and carries pose
    // 2. The second is an ordinary one that shows the fields survive loading.
    const u32 anim = w.Animation(70, 1, 1, "walk", {{0, 0xC811, 2, 0, 0}, {12, 0x77, 1, 0, 9}});
    w.Substate(0, w.Sequence({anim}));
    w.Substate(1, w.Sequence({anim, w.Message()}));
    w.Substate(2, w.Sequence({anim, w.Transition(0, 6)}));
    StatePtr state = LoadState("sequences", w.Take());
    ASSERT_TRUE(state);

    TaskPtr only = state->EvalSubstate(0, root.Get());
    ASSERT_TRUE(only);
    // With a single operand no Sequence task stands between: the playback hangs directly under the
    // root.
    EXPECT_EQ(only->GetParent(), root.Get());
    auto* playback = static_cast<Playback*>(only.Get());
    EXPECT_STREQ(playback->GetName(), "walk");
    EXPECT_EQ(playback->GetCorePose(), 2u) << "the frame-0 pose change";
    const auto* operation =
        static_cast<Norv::Character::AnimationOperation*>(Compound(state, 0)->GetOperand(0)->GetOperation());
    ASSERT_EQ(operation->GetOpcodeCount(), 2u);
    const Norv::Character::Opcode& second = operation->GetOpcodes()[1];
    EXPECT_EQ(second.frame, 12u);
    EXPECT_EQ(second.code, 0x77u);
    EXPECT_EQ(second.arg2, 9u);

    // Both substates start with the animation; the last task is a message in the first and a jump
    // in the second.
    for (unsigned substate : {1u, 2u}) {
        TaskPtr tree = state->EvalSubstate(substate, root.Get());
        auto* sequence = static_cast<Norv::Character::Sequence*>(tree.Get());
        ASSERT_EQ(sequence->GetCount(), 2u);
        Norv::Character::Task* first = sequence->GetTask(0);
        Norv::Character::Task* last = sequence->GetTask(1);
        EXPECT_EQ(first->GetParent(), last) << "the animation answers to the task after it";
        EXPECT_EQ(last->GetParent(), sequence);
        if (auto* message = last->AsMessage()) {
            // The links run both ways: the parent of the first task is the one after it, and the
            // keeper of the last task is the one before it.
            EXPECT_EQ(message->GetKeeper(), first);
        }
        if (auto* jump = last->AsJump()) {
            EXPECT_EQ(jump->GetKeeper(), first);
        }
    }
}

} // namespace
