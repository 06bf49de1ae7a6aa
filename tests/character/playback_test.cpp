// The playback task: time and cycles, busy, opcodes and pose changes, root motion across loops,
// root travel and turn, and animations that are not there.

#include "tests/character/task_fixture.h"

#include "lib/prismanim/skeleton.h"
#include "source/Character/playback.h"

#include <cmath>

namespace {

using character_test::RootTask;
using character_test::StatePtr;
using character_test::TaskTest;
using Norv::Character::Opcode;
using Norv::Character::Playback;
using tools::anim::LinearTrack;
using PlaybackPtr = Norv::Resource::Pointer<Playback>;

// Synthetic linear tracks are played through Playback, and the tests compare its clock, the pose
// it writes and what it reports with values worked out by hand. Play creates a playback under
// root, and Evaluate then advances it by a time step and returns the pose. A pose has 12 floats
// per bone: scale from 0, rotation quaternion from 4, translation from 8, so 12 + 4 is the first
// rotation component of bone 1. The root bone carries the motion since the previous step, not a
// place. Reports gather in root and handler over a whole test, so they are cleared wherever one
// step is judged alone.
const float kOrigin[3] = {0, 0, 0};
const float kForward[3] = {0, 1, 0};

class Playbacks : public TaskTest {
protected:
    // Slot 0: 31 frames (1 s), the root 1 forward and turning 0.5 rad, bone 1 bending 1 rad.
    // Slot 1: the same length, the root still at (0, 2, 0). Slot 2: the root 1 forward, no turn.
    void SetUp() override {
        TaskTest::SetUp();
        const float still[3] = {0, 2, 0};
        // At 30 frames a second, 31 frames span 30 intervals, hence 1 s. The second track passes
        // kOrigin as its travel, which is what keeps its root still.
        state = TrackState({LinearTrack(31, kOrigin, kForward, 0.5f, 1.0f), LinearTrack(31, still, kOrigin, 0.0f),
                            LinearTrack(31, kOrigin, kForward, 0.0f)});
    }
    void TearDown() override {
        // The state is let go before the base fixture takes down what it was made under.
        state.Reset();
        TaskTest::TearDown();
    }
    PlaybackPtr Play(unsigned slot, unsigned loops, float start = 0.0f) {
        return Playback::Create(state, 0, root.Get(), slot, "test", start, loops);
    }
    character_test::StatePtr state;
};

TEST_F(Playbacks, TwoLoopsStepThroughCyclesAndClampAtTheEnd) {
    PlaybackPtr p = Play(0, 2);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->GetDuration(), 1.0f);
    EXPECT_FLOAT_EQ(p->GetAnimDuration(), 2.0f);
    EXPECT_EQ(root->durations, std::vector<float>{2.0f}) << "the parent hears the length at creation";
    // Steps of 0.25 s are exact in binary. Step 3 lands on 1.0, which still belongs to the first
    // cycle, so its end is reported only by step 4. Step 7 ends the second and last cycle, and no
    // second report follows. Step 8 finds the playback idle and stays clamped.
    const float cycles[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    const int cycleEnds[] = {0, 0, 0, 0, 1, 1, 1, 1, 1};
    for (int step = 0; step < 9; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(p->Busy(), step < 8);
        Evaluate(*p, 0.25f);
        EXPECT_FLOAT_EQ(p->GetCycleTime(), cycles[step]);
        EXPECT_EQ(root->cycleEnds, cycleEnds[step]);
        if (step == 7) {
            EXPECT_FLOAT_EQ(p->GetTime(), 2.0f);
            EXPECT_FALSE(p->Busy());
        }
    }
    EXPECT_FLOAT_EQ(p->GetTime(), 2.0f);

    // No step makes the cycle loop long: whole cycles go at once.
    PlaybackPtr endless = Play(0, 4000000000u);
    // The spacing of floats near a million is 0.0625, so the quarter second survives the addition.
    // The result must lie in the range above 0 up to and including 1.
    Evaluate(*endless, 1.0e6f + 0.25f);
    EXPECT_GT(endless->GetCycleTime(), 0.0f);
    EXPECT_LE(endless->GetCycleTime(), 1.0f);

    // Loop count 0 holds the last frame for ever and stays busy.
    PlaybackPtr held = Play(0, 0);
    for (int step = 0; step < 3; ++step) {
        const float* pose = Evaluate(*held, 0.5f);
        EXPECT_TRUE(held->Busy());
        EXPECT_EQ(held->GetTime(), 0.0f);
        // Bone 1 bends by 1 rad over the track, and a quaternion holds the sine of half the angle,
        // hence sin(0.5).
        EXPECT_NEAR(pose[12 + 4], std::sin(0.5f), 1e-5f) << "bone 1 at its last frame";
    }
}

TEST_F(Playbacks, FirstOpcodesDependOnTheFirstStep) {
    Opcode ops[3] = {};
    const u16 frames[3] = {0, 1, 5};
    for (int i = 0; i < 3; ++i) {
        ops[i].frame = frames[i];
        ops[i].code = u16(100 + frames[i]);
    }
    // One frame lasts 1/30 s, so the first two cases step by only half a frame and yet run through
    // the whole list; the second loop adds frame 0 once more. A step of a full frame takes only
    // the opcodes at frames 0 and 1.
    const struct {
        float dt;
        unsigned loops;
        std::vector<unsigned> fired;
    } cases[] = {
        {1.0f / 60.0f, 2, {100, 101, 105, 100}}, // not started: every opcode, then frame 0 again
        {1.0f / 60.0f, 1, {100, 101, 105}},
        {1.0f / 30.0f, 2, {100, 101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dt << " " << c.loops);
        handler.opcodes.clear();
        PlaybackPtr p = Play(0, c.loops);
        p->AssignOpcodes(3, ops);
        Evaluate(*p, c.dt);
        EXPECT_EQ(handler.Codes(), c.fired);
    }
}

TEST_F(Playbacks, OpcodesFireOnceEachLoopAcrossTheBoundary) {
    Opcode ops[3] = {};
    const u16 frames[3] = {0, 10, 25};
    for (int i = 0; i < 3; ++i) {
        ops[i].frame = frames[i];
        ops[i].code = frames[i];
    }
    PlaybackPtr p = Play(0, 2);
    p->AssignOpcodes(3, ops);
    // Each step covers 7.5 frames. Step 3 goes from 22.5 to 30, firing 25 and then the next loop's
    // frame 0, so step 4 must not fire 0 again. Step 7 reaches the end of the last loop and fires
    // 25 alone, and step 8 has nothing left.
    const std::vector<std::vector<unsigned>> perStep = {{0}, {10}, {}, {25, 0}, {}, {10}, {}, {25}, {}};
    for (size_t step = 0; step < perStep.size(); ++step) {
        SCOPED_TRACE(step);
        handler.opcodes.clear();
        Evaluate(*p, 0.25f);
        EXPECT_EQ(handler.Codes(), perStep[step]);
    }
}

TEST_F(Playbacks, APoseChangeOpcodeSetsTheCorePoseUpTheTree) {
    // A task between the playback and the root shows that a pose change climbs through every
    // parent, not just the nearest one.
    auto middle = Norv::Resource::Pointer<character_test::PoseTask>(new character_test::PoseTask(root.Get()));
    Opcode ops[2] = {};
    ops[0].code = Opcode::kPoseChange;
    ops[0].argLow = 3;
    ops[1].frame = 5;
    ops[1].code = Opcode::kPoseChange;
    ops[1].argLow = 4;
    PlaybackPtr p = Playback::Create(state, 0, middle.Get(), 0, "test", 0.0f, 1);
    p->AssignOpcodes(2, ops);
    EXPECT_EQ(p->GetCorePose(), 3u) << "frame-0 pose changes apply at once";
    EXPECT_EQ(middle->GetCorePose(), 3u);
    EXPECT_EQ(root->GetCorePose(), 3u);
    EXPECT_TRUE(handler.opcodes.empty()) << "but fire only when played";
    // 0.2 s is 6 frames, enough to pass the second pose change at frame 5.
    Evaluate(*p, 0.2f);
    EXPECT_EQ(root->GetCorePose(), 4u);
    EXPECT_EQ(middle->GetCorePose(), 4u);
    EXPECT_EQ(handler.Codes(), (std::vector<unsigned>{Opcode::kPoseChange, Opcode::kPoseChange}));
    // Pose 3 appears twice because it is set once on assignment and again when its opcode is
    // played. In play the pose change is heard before its opcode.
    EXPECT_EQ(root->log, (std::vector<std::string>{"pose 3", "pose 3", "opcode 51217", "pose 4", "opcode 51217"}));
}

// The character's path as the choreographer hands root motion on: the root's translation is in the
// character's frame, turned by the heading so far, then the heading grows by the root's turn.
struct Walker {
    float x = 0, y = 0, heading = 0;
    // Takes the start of a pose, where the root bone lies, and must be called once per evaluation,
    // because the root holds that step's motion only.
    void Step(const float* root) {
        const float c = std::cos(heading), s = std::sin(heading);
        x += c * root[8] - s * root[9];
        y += s * root[8] + c * root[9];
        heading += character_test::AngleZ(root + 4);
    }
};

TEST_F(Playbacks, RootMotionOverWholeLoopsIsTheLoopsTravelAndTurn) {
    // 0.1 and 0.07 do not divide a loop exactly as floats, so some steps begin in one loop and end
    // in the next; their motion has to be joined across the jump back to frame 0.
    for (float dt : {0.1f, 0.07f, 0.25f, 1.0f / 60.0f}) {
        SCOPED_TRACE(dt);
        PlaybackPtr straight = Play(2, 3), turning = Play(0, 3);
        Walker line, curve;
        // Three loops last 3 s but the run goes on to about 3.5 s, so steps past the end must add
        // no motion.
        for (int step = 0; step < int(3.5f / dt); ++step) {
            line.Step(Evaluate(*straight, dt));
            curve.Step(Evaluate(*turning, dt));
        }
        EXPECT_FALSE(straight->Busy());
        EXPECT_NEAR(line.x, 0.0f, 1e-5f);
        EXPECT_NEAR(line.y, 3.0f, 1e-4f);
        // Three loops of 0.5 rad each.
        EXPECT_NEAR(curve.heading, 1.5f, 1e-4f);
    }

    PlaybackPtr p = Play(0, 2);
    // These two values describe one pass of the track: with two loops the travel is still 1 and
    // the turn still 0.5.
    const COORD3 travel = p->GetAnimTranslation();
    EXPECT_NEAR(travel.y, 1.0f, 1e-5f);
    EXPECT_NEAR(p->GetTotalRootZAxisRotation(), 0.5f, 1e-5f);
    PlaybackPtr still = Play(1, 2);
    const COORD3 none = still->GetAnimTranslation();
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(still->GetTotalRootZAxisRotation(), 0.0f);
    Walker walker;
    for (int step = 0; step < 10; ++step)
        walker.Step(Evaluate(*still, 0.3f));
    // The root stands at y = 2 throughout, and that offset must not leak into the motion, not even
    // in the steps beyond the end at 2 s.
    EXPECT_EQ(walker.x + walker.y + walker.heading, 0.0f) << "a still root gives no motion";
}

TEST_F(Playbacks, ARightTurnIsNegative) {
    StatePtr right = TrackState({LinearTrack(31, kOrigin, kForward, -0.75f)});
    PlaybackPtr p = Playback::Create(right, 0, root.Get(), 0, "right", 0.0f, 1);
    EXPECT_NEAR(p->GetTotalRootZAxisRotation(), -0.75f, 1e-5f);
}

TEST_F(Playbacks, AMaskWithoutTheRootLeavesTheRootAsEvaluated) {
    Norv::Character::Skeleton::Partition arms;
    arms.Initialize(&skeleton, 1, false);
    arms += "JO_a";
    arms += "JO_b";
    // The current mask is global and points at a local object, so it has to be set back to null
    // before the test returns.
    Norv::Character::Skeleton::Partition::SetCurrent(&arms);
    PlaybackPtr p = Play(0, 1);
    float* pose = Norv::Character::PoseBuffer::Output();
    // Marks the 12 floats of the root bone, so that a write to it would show.
    for (int k = 0; k < 12; ++k)
        pose[k] = 7.0f;
    p->Evaluate(0.5f, pose);
    EXPECT_EQ(pose[9], 7.0f) << "the root is not written under this mask";
    // Halfway through the track the bend is 0.5 rad, and half of that is 0.25.
    EXPECT_NEAR(pose[12 + 4], std::sin(0.25f), 1e-5f);
    Norv::Character::Skeleton::Partition::SetCurrent(nullptr);
    pose = Evaluate(*p, 0.25f);
    // The masked step covered 0.5 and this one 0.25. The root gets both together, so motion under
    // a mask that leaves it out is postponed, not lost.
    EXPECT_NEAR(pose[9], 0.75f, 1e-5f) << "the root's motion since the last root it handled (the start)";
}

TEST_F(Playbacks, AnAnimationThatIsNotThereHoldsTheStillPose) {
    Opcode op = {};
    op.code = 9;
    for (unsigned slot : {7u, 1000u}) { // past the bank
        SCOPED_TRACE(slot);
        // Empties the messages so far, so that the counts below belong to this slot alone.
        TakeMessages();
        PlaybackPtr p = Play(slot, 2);
        EXPECT_EQ(Said("gives no animation"), 1u);
        p->AssignOpcodes(1, &op);
        EXPECT_EQ(p->GetDuration(), 0.0f);
        for (int step = 0; step < 3; ++step) {
            // The duration is zero and two loops were asked for, yet it never finishes: it holds
            // like a pose without an end.
            EXPECT_TRUE(p->Busy());
            const float* pose = Evaluate(*p, 0.5f);
            EXPECT_EQ(pose[8 + 12 * 2], 0.0f);
            EXPECT_EQ(pose[10 + 12 * 2], 1.0f) << "bone 2 at its still place";
            EXPECT_EQ(pose[9], 0.0f);
        }
        // Even the opcode at frame 0 stays silent, because no track is there to be played.
        EXPECT_TRUE(handler.opcodes.empty());
        EXPECT_EQ(Said("gives no animation"), 1u) << "reported once";
    }
    // A state of the level bank with no level bank: the id gives an empty handle.
    StatePtr levelState(new Norv::Character::State(nullptr));
    PlaybackPtr p = Playback::Create(levelState, 0, root.Get(), 0x100, "level", 0.0f, 1);
    EXPECT_EQ(p->GetAnimation(), nullptr);
    Evaluate(*p, 0.1f);
    EXPECT_TRUE(p->Busy());
}

TEST_F(Playbacks, WithoutAChoreographerTheRootTransformsAreTheIdentity) {
    PlaybackPtr made = Play(1, 1);
    // The start transform was taken at creation, so the first step is measured from the root's
    // place.
    EXPECT_EQ(made->GetAnimTranslation().y, 0.0f);
    Walker walker;
    walker.Step(Evaluate(*made, 0.1f));
    EXPECT_EQ(walker.y, 0.0f) << "the root at (0, 2, 0) from the start: no motion";

    current.reset(); // no choreographer while it is made
    PlaybackPtr bare = Play(1, 1);
    // The choreographer is back before the evaluation, so only the creation ran without one.
    current = std::make_unique<Norv::Character::ChoreoContext::Scope>(choreographer.get());
    Walker moved;
    moved.Step(Evaluate(*bare, 0.1f));
    EXPECT_NEAR(moved.y, 2.0f, 1e-6f) << "from the identity to the root's place";
    TakeMessages();
    bare->Dump(1);
    // Dump indents by four blanks for each level.
    EXPECT_EQ(TakeMessages(), "<!>     Playback\n");
}

} // namespace
