// Sequences, sentinels, transitions and turns, and the pools every kind comes from.

#include "tests/character/task_fixture.h"

#include "source/Character/blend.h"
#include "source/Character/playback.h"
#include "source/Character/sequence.h"
#include "source/Character/taskpool.h"
#include "source/Character/transition.h"

#include <cmath>
#include <functional>

namespace {

using character_test::PoseTask;
using character_test::StatePtr;
using character_test::TaskPtr;
using character_test::TaskTest;
using Norv::Character::Task;
using Norv::Character::Playback;
using Norv::Character::PoseBuffer;
using Norv::Character::Sentinel;
using Norv::Character::Sequence;
using Norv::Character::Transition;
using Norv::Character::Turn;
using PosePtr = Norv::Resource::Pointer<PoseTask>;

// Composite tasks (sequence, sentinel, transition and turn) are stepped by hand over PoseTask
// children, whose busy state, promotion and notifications the tests set directly. Children report
// to the composite, and what it passes on ends in the records of root, handler or client. Stepping
// a sequence means calling Busy and then Evaluate, because Busy is what removes a finished child.
// The test's own handles keep children alive, so a reference count of 1 shows that the composite
// has let go. The last test fills the pool of each kind up to its limit and one beyond.
PosePtr MakePose(Task* parent, float x = 0.0f, const std::vector<float>& rotation = {}) {
    return PosePtr(new PoseTask(parent, x, rotation.empty() ? nullptr : rotation.data()));
}

// --- sequences and sentinels ---------------------------------------------------------------------

class Sequences : public TaskTest {};

TEST_F(Sequences, TheNextChildStartsInTheFrameTheFirstIsPoppedAndTheLastIsPromoted) {
    const float origin[3] = {0, 0, 0};
    StatePtr state = TrackState({tools::anim::LinearTrack(16, origin, origin, 0.0f)}); // 0.5 s
    StatePtr none;
    Norv::Resource::Pointer<Sequence> sequence = Sequence::Create(none, 0, root.Get());
    // The children are created with the sequence as parent and then added; both steps are needed
    // for reports to climb and for the sequence to hold them.
    auto first = Playback::Create(state, 0, sequence.Get(), 0, "first", 0.0f, 1);
    auto second = Playback::Create(state, 0, sequence.Get(), 0, "second", 0.0f, 1);
    sequence->AddTask(first);
    sequence->AddTask(second);
    Task* firstTask = first.Get();
    Task* secondTask = second.Get();
    // From here on the sequence alone holds the first child. The raw pointer is kept to compare
    // identities and must not be followed once the child is popped.
    first.Reset();

    // Frame 1 and 2: the first plays (0.25, then 0.5: finished).
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_TRUE(sequence->Busy());
        Evaluate(*sequence, 0.25f);
    }
    EXPECT_EQ(second->GetTime(), 0.0f);
    // The finished child stays in place after its last evaluation; removal waits for the next Busy
    // call.
    EXPECT_EQ(sequence->GetTask(0), firstTask);
    // Frame 3: Busy pops the first; the second starts in this frame's evaluation.
    EXPECT_TRUE(sequence->Busy());
    EXPECT_EQ(sequence->GetCount(), 1u);
    EXPECT_EQ(sequence->GetTask(0), secondTask);
    EXPECT_TRUE(root->promoted.empty()) << "the last child is promoted only when it finishes";
    Evaluate(*sequence, 0.25f);
    EXPECT_FLOAT_EQ(second->GetTime(), 0.25f);
    Evaluate(*sequence, 0.25f);
    // The last child finished: promoted to the parent first, then popped.
    EXPECT_FALSE(sequence->Busy());
    // Promotion hands the child itself to the root and makes the root its parent.
    EXPECT_EQ(root->promoted, std::vector<Task*>{secondTask});
    EXPECT_EQ(second->GetParent(), root.Get());
    EXPECT_EQ(sequence->GetCount(), 0u);
    // The list is empty, but the sequence keeps a hold on the child it gave away, so a further
    // evaluation still has something to pose.
    EXPECT_EQ(sequence->GetHeld(), secondTask);
    Evaluate(*sequence, 0.25f);
    EXPECT_FLOAT_EQ(second->GetTime(), 0.5f) << "the held child still evaluates (clamped)";

    StatePtr unused;
    auto empty = Sequence::Create(unused, 0, root.Get());
    EXPECT_FALSE(empty->Busy());
    float* pose = PoseBuffer::Output();
    // A marker in the root's translation: an empty sequence must leave the pose exactly as it was.
    pose[9] = 42.0f;
    empty->Evaluate(0.1f, pose);
    EXPECT_EQ(pose[9], 42.0f);
}

TEST_F(Sequences, APromotionFromTheOnlyChildPassesStraightThrough) {
    StatePtr none;
    auto sequence = Sequence::Create(none, 0, root.Get());
    PosePtr only = MakePose(sequence.Get());
    PosePtr replacement = MakePose(nullptr, 3.0f);
    sequence->AddTask(only);
    // The child hands this task up during its next evaluation. As it is the only child, the
    // sequence does not put the replacement in its own list but offers it to the root.
    only->promote = replacement;
    Evaluate(*sequence, 0.1f);
    EXPECT_EQ(root->promoted, std::vector<Task*>{replacement.Get()});
    EXPECT_EQ(replacement->GetParent(), root.Get());

    // Under a parent that does not ask, the first child goes on being evaluated.
    auto patient = Sequence::Create(none, 0, root.Get());
    PosePtr a = MakePose(patient.Get()), b = MakePose(patient.Get());
    patient->AddTask(a);
    patient->AddTask(b);
    // The child is finished, but nobody calls Busy here, so it is never popped: it is evaluated
    // three times and its successor not once.
    a->busy = false;
    for (int i = 0; i < 3; ++i)
        Evaluate(*patient, 0.1f);
    EXPECT_EQ(a->withPose, 3);
    EXPECT_EQ(b->withPose, 0);
}

TEST_F(Sequences, ASeventeenthTaskIsRefused) {
    StatePtr none;
    auto sequence = Sequence::Create(none, 0, root.Get());
    std::vector<PosePtr> tasks;
    // The list takes 16 tasks, at indices 0 to 15; the last round tries one more.
    for (int i = 0; i < 17; ++i) {
        tasks.push_back(MakePose(sequence.Get(), float(i)));
        sequence->AddTask(tasks.back());
    }
    EXPECT_EQ(sequence->GetCount(), 16u);
    EXPECT_EQ(Said("more than 16 tasks"), 1u);
    EXPECT_EQ(sequence->GetTask(15), tasks[15].Get());
    // The one reference is the test's own vector, so the refused task was not kept.
    EXPECT_EQ(tasks[16]->GetRefCount(), 1) << "not held";
    TakeMessages();
    sequence->Dump(0);
    const std::string dump = TakeMessages();
    // Only the start is compared: 13 characters for the sequence's line, 17 for the first child's
    // indented line and 4 for the next prefix make 34.
    EXPECT_EQ(dump.substr(0, 34), "<!> Sequence\n<!>     PoseTask\n<!> ");
}

TEST_F(Sequences, ASentinelHoldsTheStillPoseUnderTheMask) {
    StatePtr none;
    auto sentinel = Sentinel::Create(none, 0, root.Get());
    EXPECT_TRUE(sentinel->Busy());
    // A null pose is a valid call and must do nothing harmful.
    sentinel->Evaluate(0.1f, nullptr);
    float* pose = PoseBuffer::Output();
    // Marks all three bones, 12 floats each, so that bones the mask leaves alone can be told
    // apart.
    for (int i = 0; i < 36; ++i)
        pose[i] = 9.0f;
    Norv::Character::Skeleton::Partition upper;
    upper.Initialize(&skeleton, 1, false);
    upper += "JO_b";
    Norv::Character::Skeleton::Partition::SetCurrent(&upper);
    sentinel->Evaluate(0.1f, pose);
    // The mask is global and refers to a local partition, so it is cleared as soon as the
    // evaluation is done.
    Norv::Character::Skeleton::Partition::SetCurrent(nullptr);
    EXPECT_EQ(pose[0], 9.0f) << "the root is outside the mask";
    EXPECT_EQ(pose[12 + 10], 9.0f);
    EXPECT_EQ(pose[24 + 10], 1.0f) << "JO_b is 1 above its parent";
    // The last component of the rotation is 1, as in the identity quaternion.
    EXPECT_EQ(pose[24 + 7], 1.0f);
    TakeMessages();
    sentinel->Dump(0);
    EXPECT_EQ(TakeMessages(), "<!> Sentinel\n");
}

// --- transitions ---------------------------------------------------------------------------------

class Transitions : public TaskTest {};

TEST_F(Transitions, ThePreviousWeightFallsThenTheNextIsPromoted) {
    PosePtr previous = MakePose(nullptr, 1.0f), next = MakePose(nullptr, 0.0f);
    auto transition = Transition::Create(root.Get(), previous, next, 0.5f);
    EXPECT_EQ(previous->GetParent(), transition.Get());
    EXPECT_EQ(next->GetParent(), transition.Get());
    // The weight is taken at the middle of each step: with a fade of 0.5 s the first step of 0.1 s
    // gives 1 - 0.05 / 0.5 = 0.9, the second 1 - 0.15 / 0.5 = 0.7. The previous tree stands at x =
    // 1 and the next at 0, so the blended x is the weight itself.
    const float weights[] = {0.9f, 0.7f, 0.5f, 0.3f};
    for (float w : weights) {
        EXPECT_TRUE(transition->Busy());
        const float* pose = Evaluate(*transition, 0.1f);
        for (int bone = 0; bone < 3; ++bone)
            EXPECT_NEAR(pose[12 * bone + 8], w, 1e-5f) << "translation N + w (P - N)";
    }
    EXPECT_TRUE(root->promoted.empty());
    // The fifth step completes the 0.5 s. It does not blend at a last weight of 0.1 but takes the
    // next tree unmixed.
    const float* pose = Evaluate(*transition, 0.1f);
    EXPECT_EQ(pose[8], 0.0f) << "the next tree alone";
    EXPECT_FALSE(transition->Busy());
    EXPECT_EQ(transition->GetPrevious(), nullptr) << "the previous tree is dropped";
    EXPECT_EQ(previous->GetRefCount(), 1);
    EXPECT_EQ(root->promoted, std::vector<Task*>{next.Get()});
    // The previous tree took part in the four blended steps only, the next tree in all five.
    EXPECT_EQ(previous->withPose, 4);
    EXPECT_EQ(next->withPose, 5);

    // A fade of no time is over at once.
    auto instant = Transition::Create(root.Get(), MakePose(nullptr, 1.0f), MakePose(nullptr, 2.0f), 0.0f);
    // It is idle before any evaluation, and the first pose is already the next tree's.
    EXPECT_FALSE(instant->Busy());
    EXPECT_EQ(Evaluate(*instant, 0.1f)[8], 2.0f);
}

TEST_F(Transitions, RotationsBlendTheShorterWayAndScalesStayThePrevious) {
    // The next rotation stored negated: the dot product is negative.
    std::vector<float> next = character_test::RotationZ(-0.2f);
    // A quaternion and its negative stand for the same rotation, so this changes the blend's path
    // but not the angle. Without a sign correction the mix would take the long way round.
    for (float& v : next)
        v = -v;
    PosePtr p = MakePose(nullptr, 0.0f, character_test::RotationZ(0.2f)), n = MakePose(nullptr, 0.0f, next);
    p->sqt[0] = 2.0f;
    n->sqt[0] = 5.0f;
    auto transition = Transition::Create(root.Get(), p, n, 0.5f);
    const float* pose = Evaluate(*transition, 0.1f); // w = 0.9
    const float length = std::sqrt(pose[4] * pose[4] + pose[5] * pose[5] + pose[6] * pose[6] + pose[7] * pose[7]);
    EXPECT_NEAR(length, 1.0f, 1e-6f);
    // Roughly 0.9 * 0.2 + 0.1 * -0.2 = 0.16; the tolerance allows for the curve of the normalised
    // blend.
    EXPECT_NEAR(character_test::AngleZ(pose + 4), 0.16f, 2e-3f) << "between -0.2 and 0.2, near the previous";
    // A blended scale would be 0.9 * 2 + 0.1 * 5 = 2.3, so 2 shows that the previous tree's scale
    // is kept.
    EXPECT_EQ(pose[0], 2.0f);
}

TEST_F(Transitions, OnlyTheNextTreesNotificationsPassAndOpcodesOfBoth) {
    PosePtr previous = MakePose(nullptr), next = MakePose(nullptr);
    // The previous tree raises both kinds of notice during its evaluation; neither the root nor
    // the transition's own pose may change.
    previous->raiseMessage = true;
    previous->raisePose = 5;
    auto transition = Transition::Create(root.Get(), previous, next, 0.5f);
    Evaluate(*transition, 0.1f);
    EXPECT_TRUE(root->log.empty());
    EXPECT_EQ(transition->GetCorePose(), Task::kNoCorePose);
    next->raiseMessage = true;
    next->raisePose = 6;
    Evaluate(*transition, 0.1f);
    EXPECT_EQ(root->log, (std::vector<std::string>{"message", "pose 6"}));
    EXPECT_EQ(transition->GetCorePose(), 6u);
    next->HandleCycleEnd(); // outside the transition's evaluation of it: dropped
    EXPECT_EQ(root->cycleEnds, 0);

    Norv::Character::Opcode op{};
    op.code = 77;
    // Opcodes follow another rule than notices: they go through from either tree, even between
    // evaluations.
    previous->HandleOpcode(op);
    next->HandleOpcode(op);
    EXPECT_EQ(handler.Codes(), (std::vector<unsigned>{77, 77}));
}

TEST_F(Transitions, APromotionReplacesTheTreeBeingEvaluated) {
    PosePtr previous = MakePose(nullptr, 1.0f), next = MakePose(nullptr, 0.0f), replacement = MakePose(nullptr, 4.0f);
    auto transition = Transition::Create(root.Get(), previous, next, 0.5f);
    next->promote = replacement;
    Evaluate(*transition, 0.1f);
    // The replacement takes the place of the child that offered it, and the fade goes on with the
    // same previous tree. Nothing is promoted to the root in this case.
    EXPECT_EQ(transition->GetNext(), replacement.Get());
    EXPECT_EQ(transition->GetPrevious(), previous.Get());
    EXPECT_EQ(replacement->GetParent(), transition.Get());
    TakeMessages();
    transition->Dump(0);
    char head[64];
    // The dump prints the address as eight hex digits, so the expected line is built from the low
    // 32 bits of the pointer.
    std::snprintf(head, sizeof head, "<!> Transition (0x%08x)\n", unsigned(reinterpret_cast<uintptr_t>(transition.Get())));
    EXPECT_EQ(TakeMessages(), std::string(head) + "<!> PREV:\n<!>     PoseTask\n<!> NEXT:\n<!>     PoseTask\n");
}

TEST_F(Transitions, WithoutAScratchPoseOnlyThePreviousTreeIsWritten) {
    PosePtr previous = MakePose(nullptr, 1.0f), next = MakePose(nullptr, 0.0f);
    auto transition = Transition::Create(root.Get(), previous, next, 0.5f);
    float* pose;
    {
        // These three objects occupy the scratch poses until the block ends, so the transition
        // finds none for its second tree.
        PoseBuffer a, b, c;
        pose = Evaluate(*transition, 0.1f);
        EXPECT_EQ(Said("scratch poses are in use"), 1u);
    }
    // The value is the full 1.0 and not the 0.9 of a first blended step: without room for a second
    // pose there is no mixing, and the next tree is not even evaluated.
    EXPECT_EQ(pose[8], 1.0f);
    EXPECT_EQ(next->withPose, 0);
}

// --- turns ---------------------------------------------------------------------------------------

class Turns : public TaskTest {};

TEST_F(Turns, TheCorrectionIsWrappedAndSpreadOverTheDuration) {
    StatePtr none;
    // The rate is desired minus animation, wrapped to half a turn either way, divided by the
    // duration. For -3 and 3 over 2 s that is (-6 + 6.2832) / 2 = 0.1416. For 40 six whole turns
    // come off, leaving about 2.3009. An infinite angle cannot be wrapped and gives a rate of 0.
    const struct {
        float desired, animation, duration, rate;
    } cases[] = {
        {3.0f, -3.0f, 1.0f, -0.2832f}, // 6.0 - 2 pi
        {-3.0f, 3.0f, 2.0f, 0.1416f},
        {1.0f, 0.5f, 0.0005f, 0.5f}, // no duration: all of it per second
        {40.0f, 0.0f, 1.0f, 40.0f - 6.0f * 6.2831855f},
        {INFINITY, 0.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desired);
        auto turn = Turn::Create(none, 0, root.Get());
        TaskPtr child = MakePose(nullptr);
        turn->Assign(child, c.desired, c.animation, c.duration);
        EXPECT_NEAR(turn->GetRate(), c.rate, 1e-4f);
    }
    // Of all the cases only the infinite one is reported.
    EXPECT_EQ(Said("no angle"), 1u);
}

TEST_F(Turns, ANullPoseKeepsItBusyAndSilentThenItReportsTheHeading) {
    StatePtr none;
    auto turn = Turn::Create(none, 0, root.Get());
    EXPECT_FALSE(turn->Busy()) << "no child";
    PosePtr child = MakePose(turn.Get());
    TaskPtr held = child;
    turn->Assign(held, 3.0f, -3.0f, 1.0f);
    // The child is already finished, so whatever keeps the turn busy below is its own rule: it has
    // to be evaluated with a pose at least once.
    child->busy = false;
    turn->Evaluate(0.5f, nullptr);
    EXPECT_TRUE(turn->Busy()) << "not evaluated with a pose yet";
    EXPECT_TRUE(root->rotations.empty());
    // The heading is set after the silent evaluation, and the report starts from this value, so it
    // is read when the turn is evaluated.
    client.rotation = 1.0f;
    Evaluate(*turn, 0.5f);
    ASSERT_EQ(root->rotations.size(), 1u);
    // The rate of -0.2832 over half a second gives 1 - 0.1416 = 0.8584.
    EXPECT_NEAR(root->rotations[0], 1.0f - 0.2832f * 0.5f, 1e-4f);
    EXPECT_EQ(client.rotations, root->rotations) << "on to the character";
    EXPECT_FALSE(turn->Busy()) << "now as busy as its child";
    EXPECT_EQ(child->withPose, 1);
    TakeMessages();
    turn->Dump(2);
    EXPECT_EQ(TakeMessages(), "<!>         Turn\n");
}

} // namespace

// --- the pools of the kinds ----------------------------------------------------------------------

namespace {

class KindPools : public TaskTest {};

TEST_F(KindPools, EachKindComesFromItsPoolWhichHoldsTheConsolesCount) {
    const float origin[3] = {0, 0, 0};
    // Two frames make a track, which is enough for a playback that is created but never stepped.
    StatePtr state = TrackState({tools::anim::LinearTrack(2, origin, origin, 0.0f)});
    StatePtr none;
    using Make = std::function<TaskPtr()>;
    // The makers capture the local handles by reference, so state and none must outlive the table.
    const struct {
        Norv::Character::PoolAllocator& pool;
        unsigned count;
        Make make;
    } kinds[] = {
        {Norv::Character::g_PlaybackPool, 160, [&] { return TaskPtr(Playback::Create(state, 0, root.Get(), 0, "p", 0, 1)); }},
        {Norv::Character::g_SequencePool, 112, [&] { return TaskPtr(Sequence::Create(none, 0, root.Get())); }},
        {Norv::Character::g_SentinelPool, 16, [&] { return TaskPtr(Sentinel::Create(none, 0, root.Get())); }},
        {Norv::Character::g_TransitionPool, 128, [&] { return TaskPtr(Transition::Create(root.Get(), {}, {}, 1.0f)); }},
        {Norv::Character::g_TurnPool, 76, [&] { return TaskPtr(Turn::Create(none, 0, root.Get())); }},
        {Norv::Character::g_LinearBlendPool, 32,
         [&] { return TaskPtr(Norv::Character::LinearBlend::Create(none, 0, root.Get(), "v", 0, nullptr)); }},
        {Norv::Character::g_MatrixBlendPool, 16,
         [&] { return TaskPtr(Norv::Character::MatrixBlend::Create(none, 0, root.Get(), "x", "y", nullptr, 0, nullptr)); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.pool.GetName());
        // Keeping each handle keeps its block in use; otherwise one block could be handed out over
        // and over and the pool would never fill.
        std::vector<TaskPtr> made;
        for (unsigned i = 0; i < kind.count; ++i) {
            made.push_back(kind.make());
            // This holds for the full count only if the pool was empty at the start, so a task
            // leaked by earlier work would show up here.
            ASSERT_TRUE(kind.pool.Contains(made.back().Get())) << i;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(made.back().Get()) % 8, 0u);
        }
        // Clears older messages, so that the single report counted below comes from the one task
        // too many.
        TakeMessages();
        made.push_back(kind.make()); // one more: from the heap, with the pool's report
        ASSERT_TRUE(made.back());
        EXPECT_FALSE(kind.pool.Contains(made.back().Get()));
        EXPECT_EQ(Said("ALLOCATION FAILURE"), 1u);
        made.clear();
        // Releasing the handles returns the blocks. The extra task from the heap must not disturb
        // the pool's count when it is freed.
        EXPECT_EQ(kind.pool.GetUsed(), 0u) << "every block came back";
    }
}

} // namespace
