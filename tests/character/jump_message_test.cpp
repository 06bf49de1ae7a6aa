// Jump and message tasks at the end of authored sequences, played by a state iterator.

#include "tests/character/state_fixture.h"

#include "source/Character/jump.h"
#include "source/Character/playback.h"
#include "source/Character/transition.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using character_test::IteratorPtr;
using character_test::StatePtr;
using character_test::StateTest;
using character_test::TaskPtr;
using Norv::Character::Jump;
using Norv::Character::Message;
using Norv::Character::Playback;
using Norv::Character::StateIterator;
using Norv::Character::Transition;
using tools::anim::AsoWriter;

constexpr float kStep = 0.1f;

class JumpsAndMessages : public StateTest {
protected:
    // Substate 0: slot 0, bending bone 1 to +1 rad over 0.5 s, then the given end; substate 1:
    // slot 1, bending it to -1 rad.
    StatePtr Ending(const char* name, const std::function<u32(AsoWriter&)>& end) {
        AsoWriter w(2);
        const u32 anim = w.Animation(0, 1, 1, "bend");
        w.Substate(0, w.Sequence({anim, end(w)}));
        w.Substate(1, w.Animation(1, 1, 1, "unbend"));
        w.Bank(TrackBankObject({StillTrack(16, 1.0f), StillTrack(16, -1.0f)}));
        return LoadState(name, w.Take());
    }
    // Bone 1's bend about x in the pose.
    static float Bend(const float* pose) { return 2.0f * std::atan2(pose[12 + 4], pose[12 + 7]); }
    int Messages() const { return int(std::count(root->log.begin(), root->log.end(), "message")); }
};

TEST_F(JumpsAndMessages, AMessageRaisesOnceAndHoldsTheLastPose) {
    StatePtr state = Ending("message", [](AsoWriter& w) { return w.Message(); });
    ASSERT_TRUE(state);
    IteratorPtr iterator = StateIterator::Alloc(state, 0, root.Get());
    for (int frame = 0; frame < 5; ++frame)
        Evaluate(*iterator, kStep);
    EXPECT_EQ(Messages(), 0);
    for (int frame = 0; frame < 4; ++frame) {
        const float* pose = Evaluate(*iterator, kStep);
        EXPECT_NEAR(Bend(pose), 1.0f, 1e-5f) << "held, frame " << frame;
    }
    EXPECT_EQ(Messages(), 1);
}

TEST_F(JumpsAndMessages, ABlendedJumpFadesTheOldTreeOutOverItsFrames) {
    StatePtr state = Ending("blended", [](AsoWriter& w) { return w.Transition(1, 6); });
    ASSERT_TRUE(state);
    IteratorPtr iterator = StateIterator::Alloc(state, 0, root.Get());
    for (int frame = 0; frame < 5; ++frame)
        Evaluate(*iterator, kStep);
    // The jump is reached: the iterator starts a 0.2 s transition; the old tree holds its pose.
    const float* pose = Evaluate(*iterator, kStep);
    EXPECT_NEAR(Bend(pose), 1.0f, 1e-5f);
    auto* transition = static_cast<Transition*>(iterator->GetCurrent());
    ASSERT_NE(transition, nullptr);
    EXPECT_FLOAT_EQ(transition->GetRemaining(), 0.2f);
    EXPECT_EQ(iterator->GetSubstate(), 1u);
    // Halfway through the fade the bend lies between the two trees.
    pose = Evaluate(*iterator, kStep);
    EXPECT_GT(Bend(pose), -0.5f);
    EXPECT_LT(Bend(pose), 1.0f);
    Evaluate(*iterator, kStep);
    EXPECT_EQ(static_cast<Playback*>(iterator->GetCurrent())->GetSlot(), 1u) << "the target took over";
}

TEST_F(JumpsAndMessages, AnImmediateJumpPromotesItsTargetInTheSameFrame) {
    StatePtr state = Ending("immediate", [](AsoWriter& w) { return w.Transition(1, 0); });
    ASSERT_TRUE(state);
    IteratorPtr iterator = StateIterator::Alloc(state, 0, root.Get());
    for (int frame = 0; frame < 5; ++frame)
        Evaluate(*iterator, kStep);
    Evaluate(*iterator, kStep);
    auto* target = static_cast<Playback*>(iterator->GetCurrent());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetSlot(), 1u);
    EXPECT_EQ(target->GetParent(), iterator.Get());
    EXPECT_FLOAT_EQ(target->GetTime(), kStep) << "evaluated in the frame of the jump";
}

TEST_F(JumpsAndMessages, JumpsWithoutAnIteratorOrATargetAndMessagesWithoutAPose) {
    StatePtr state = Ending("loose", [](AsoWriter& w) { return w.Message(); });
    ASSERT_TRUE(state);
    // A blended jump under a parent that is no iterator acts at once.
    TaskPtr blended = Jump::Create(state, 0, root.Get(), 1, 6);
    Evaluate(*blended, kStep);
    ASSERT_EQ(root->promoted.size(), 1u);
    EXPECT_EQ(static_cast<Playback*>(root->promoted[0])->GetSlot(), 1u);
    // A target that builds nothing: the keeper goes on and the jump does not fire again.
    auto missing = Jump::Create(state, 0, root.Get(), 7, 0);
    TaskPtr keeper = state->EvalSubstate(1, missing.Get());
    missing->Assign(keeper);
    Evaluate(*missing, kStep);
    Evaluate(*missing, kStep);
    EXPECT_TRUE(missing->HasFired());
    EXPECT_EQ(root->promoted.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<Playback*>(keeper.Get())->GetTime(), 2 * kStep);

    // A message evaluated without a pose raises its message; without a keeper it holds the still pose.
    auto message = Message::Create(state, 0, root.Get());
    message->Evaluate(kStep, nullptr);
    EXPECT_EQ(Messages(), 1);
    float* pose = Norv::Character::PoseBuffer::Output();
    for (int i = 0; i < 36; ++i)
        pose[i] = 9.0f;
    message->Evaluate(kStep, pose);
    EXPECT_EQ(Messages(), 1);
    EXPECT_EQ(pose[12 + 10], 1.0f) << "bone 1 stands 1 above the root";
    EXPECT_EQ(pose[12 + 7], 1.0f);
    TakeMessages();
    message->Dump(0);
    blended->Dump(0);
    missing->Dump(0);
    EXPECT_EQ(TakeMessages(), "<!> Message\n<!> Jump (to 1)\n<!> Jump (to 7)\n<!> KEEPER:\n<!>     Playback\n");
}

} // namespace

namespace {

TEST_F(JumpsAndMessages, ImmediateJumpsThatLeadToImmediateJumpsStopWithinAFrame) {
    // Substate 0 starts with an immediate jump to itself: every tree it builds jumps at once.
    AsoWriter w(1);
    w.Substate(0, w.Sequence({w.Transition(0, 0), w.Animation(0)}));
    w.Bank(TrackBankObject({StillTrack(16, 1.0f)}));
    StatePtr state = LoadState("loop", w.Take());
    ASSERT_TRUE(state);
    IteratorPtr iterator = StateIterator::Alloc(state, 0, root.Get());
    EXPECT_EQ(drawCount, 1);
    Evaluate(*iterator, kStep);
    EXPECT_EQ(drawCount, 12) << "ten targets evaluated in the frame, the eleventh put in place";
    // Each target takes the place of a jump that is not the last of its sequence: the trees nest,
    // until the jumps are too deep to be taken.
    for (int frame = 0; frame < 20; ++frame)
        Evaluate(*iterator, kStep);
    const int taken = drawCount;
    EXPECT_LT(taken, 12 + 20 * 11);
    Evaluate(*iterator, kStep);
    EXPECT_EQ(drawCount, taken);
    EXPECT_GE(Said("it is not taken"), 1u);
}

} // namespace
