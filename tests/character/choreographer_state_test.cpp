// The choreographer playing authored states: root motion, partitions in order, fades and their
// blend, state names, messages, pose modifiers.

#include "tests/character/state_fixture.h"

#include "lib/prismanim/skeleton.h"
#include "source/Character/stateiterator.h"
#include "tools/anim/sample_character.h"

#include <cmath>

namespace {

using character_test::RecordingClient;
using character_test::StatePtr;
using character_test::StateTest;
using Norv::Character::Choreographer;
using Norv::Character::PoseBuffer;
using Norv::Character::Skeleton;
using tools::anim::AsoWriter;

// Animations run at thirty frames a second, so one step of this length covers half an animation
// frame.
constexpr float kStateFrame = 1.0f / 60.0f;

// Stands in for the object a state reports to, and counts how often it is called.
class MessageCounter : public Norv::Task {
public:
    void OnMessage() override { ++count; }
    int count = 0;
};

class Choreographies : public StateTest {
protected:
    // The current partition is shared by all skeletons and may still point at one on a test's
    // stack, so it is cleared before the rest is taken down.
    void TearDown() override {
        Skeleton::Partition::SetCurrent(nullptr);
        StateTest::TearDown();
    }
    // The sample character: its skeleton on `client`, the level bank with animation 0x100 and the
    // state "sample.aso".
    void SampleCharacter() {
        // The loaders are given pointers to these bytes, so they are kept in members and not in
        // locals that would end with this function.
        m_sampleObject = tools::anim::SampleSkeletonObject();
        m_levelBank = tools::anim::SampleBankObject();
        ASSERT_TRUE(Norv::Character::Animation::LoadLevelBank(m_levelBank.data(), int(m_levelBank.size())));
        sample.Bind(Norv::Character::SkeletonData::FromLoader(
            "sample",
            Norv::PrismLoader::LoadFromMemory(m_sampleObject.data(), unsigned(m_sampleObject.size()), nullptr)));
        Serve(tools::anim::kSampleStateFile, tools::anim::SampleStateFile());
        client.skeleton = &sample;
    }
    // A state of one substate per track bank entry ("t0", "t1" ...), each played once.
    void TrackStates(const char* name, const std::vector<tools::anim::Track>& tracks) {
        // Substate i plays entry i of the track bank that is written into the same state file. A
        // test can therefore pick a track with "name:t1", and the bare name starts at t0.
        AsoWriter w(u32(tracks.size()));
        for (u32 i = 0; i < tracks.size(); ++i)
            w.Substate(i, w.Animation(i), "t" + std::to_string(i));
        w.Bank(TrackBankObject(tracks));
        Serve(std::string(name) + ".aso", w.Take());
    }
    float Weight(const Skeleton::Partition* partition) const {
        // A partition without a context reports -1, which keeps it apart from one that has faded
        // out to 0.
        const Choreographer::Context* context = choreographer->GetContext(partition);
        return context ? context->weight : -1.0f;
    }
    unsigned PlayedSubstate(const Skeleton::Partition* partition) const {
        // The context is used unchecked, so call this only after a state has been set on the
        // partition.
        return choreographer->GetContext(partition)->task->GetSubstate();
    }
    // Bone `bone`'s bend about x in the stored pose.
    static float BendOf(const float* pose, int bone) {
        // For a turn about x alone, float 4 is the sine and float 7 the cosine of half the angle;
        // hence the doubling. Other rotations would give a meaningless number.
        return 2.0f * std::atan2(pose[12 * bone + 4], pose[12 * bone + 7]);
    }

    Skeleton sample;

private:
    std::vector<u8> m_sampleObject, m_levelBank;
};

TEST_F(Choreographies, ALoopingStateHandsItsTravelToTheCharacterAndKeepsTheRootInPlace) {
    SampleCharacter();
    choreographer->SetState("sample:walk", nullptr, 0.0f, nullptr);
    for (int second = 1; second <= 2; ++second) {
        for (int frame = 0; frame < 60; ++frame) {
            // Sixty steps make one second, which is one full loop with a travel of 1. The total of
            // 2 after the second loop shows that the wrap back to the start is not handed on as a
            // jump backwards.
            choreographer->EvalPose(kStateFrame);
            const float* root = PoseBuffer::Output();
            ASSERT_EQ(root[8] + root[9] + root[10], 0.0f) << "frame " << frame;
            ASSERT_EQ(sample.GetJointTransforms()[0].m[3][1], 0.0f);
        }
        EXPECT_NEAR(client.travelled.y, float(second), 2e-3f) << "after " << second << " s";
        EXPECT_NEAR(client.travelled.x, 0.0f, 1e-5f);
    }
    EXPECT_EQ(client.updates.size(), 120u);
    // The arm is raised half way through the loop and down again at its end.
    for (int frame = 0; frame < 30; ++frame)
        choreographer->EvalPose(kStateFrame);
    // Thirty more steps are half a second, which is animation frame 15.
    EXPECT_NEAR(BendOf(PoseBuffer::Output(), 2), tools::anim::SampleArmAngle(15.0f), 2e-3f);
}

TEST_F(Choreographies, ARootTurnedAboutZGoesToTheCharacterAndLeavesTheIdentity) {
    const float origin[3] = {0, 0, 0};
    // Start and end are both the origin, so the root only turns, by 1 radian over one second.
    TrackStates("turning", {tools::anim::LinearTrack(31, origin, origin, 1.0f)});
    choreographer->SetState("turning", nullptr, 0.0f, nullptr);
    for (int frame = 0; frame < 60; ++frame) {
        choreographer->EvalPose(kStateFrame);
        const float* root = PoseBuffer::Output();
        // A quaternion and its negative are the same rotation, so the sign of w does not matter
        // here.
        ASSERT_NEAR(std::fabs(root[7]), 1.0f, 1e-6f) << frame;
        ASSERT_NEAR(root[6], 0.0f, 1e-6f);
    }
    EXPECT_NEAR(client.turned, 1.0f, 1e-4f);
    // Each step hands over its own share of the turn, a sixtieth of a radian, and the shares add
    // up to 1.
    EXPECT_NEAR(client.moves[10].heading, 1.0f / 60.0f, 1e-4f);
}

TEST_F(Choreographies, PartitionsFadeInOverAnEighthOfASecondAndFadeOutUntilDisabledTwice) {
    // The two tracks bend the same bones in opposite directions, 1 radian per second each. The
    // sign of the result tells which one is on top.
    TrackStates("bends", {StillTrack(31, 1.0f), StillTrack(31, -1.0f)});
    Skeleton::Partition upper;
    upper.Initialize(&skeleton, 1, true);
    upper += "JO_a";
    choreographer->SetState("bends:t0", nullptr, 0.0f, nullptr);
    choreographer->SetState("bends:t1", nullptr, 0.5f, &upper);
    EXPECT_EQ(Weight(&upper), 0.0f) << "a partition that fades in starts at 0";
    EXPECT_EQ(Weight(nullptr), 1.0f);
    // Each step adds 8 / 60 to the weight. After seven steps it is 56 / 60, still below 1; the
    // eighth would make 64 / 60 and is held at 1.
    for (int frame = 1; frame <= 8; ++frame) {
        choreographer->EvalPose(kStateFrame);
        if (frame < 8)
            EXPECT_LT(Weight(&upper), 1.0f) << frame;
        else
            EXPECT_EQ(Weight(&upper), 1.0f);
    }
    EXPECT_NEAR(BendOf(PoseBuffer::Output(), 1), -8.0f / 60.0f, 1e-3f) << "the partition's own bend";
    // While fading, the partition's bones lie between the pose under it (+t) and its own (-t).
    choreographer->Disable(&upper);
    choreographer->EvalPose(kStateFrame);
    EXPECT_NEAR(Weight(&upper), 1.0f - 8.0f / 60.0f, 1e-6f);
    // Nine steps have been played, so the two poses bend by +t and -t with t = 9 / 60. At a weight
    // of 52 / 60 a straight mix gives about -0.73 t, which lies between the two bounds.
    const float bend = BendOf(PoseBuffer::Output(), 1), t = 9.0f / 60.0f;
    EXPECT_GT(bend, -t);
    EXPECT_LT(bend, -0.5f * t);
    // The remaining 52 / 60 are used up in the seventh step; the eighth shows that the weight
    // stops at 0.
    for (int frame = 0; frame < 8; ++frame)
        choreographer->EvalPose(kStateFrame);
    EXPECT_EQ(Weight(&upper), 0.0f);
    // A state set on a faded-out context keeps it faded out; enabling fades it back.
    MessageCounter messages;
    // Setting a state neither enables the context nor hands it the counter passed here. Its
    // message object stays the null it was created with.
    choreographer->SetState("bends:t0", &messages, 0.0f, &upper);
    EXPECT_EQ(Weight(&upper), 0.0f);
    EXPECT_EQ(choreographer->GetContext(&upper)->messageTask, nullptr) << "the context keeps its message object";
    EXPECT_EQ(choreographer->GetContext(&upper)->enabled, 0);
    choreographer->Enable(&upper);
    choreographer->EvalPose(kStateFrame);
    EXPECT_NEAR(Weight(&upper), 8.0f / 60.0f, 1e-6f);
    Skeleton::Partition unknown;
    choreographer->Enable(&unknown); // no context: nothing
    EXPECT_EQ(choreographer->GetContext(&unknown), nullptr);
}

TEST_F(Choreographies, AFadingPartitionBlendsEveryMaskedBoneOfAnEightyFiveBonePose) {
    // An 85-bone chain; a state whose message holds the still pose.
    tools::anim::SkeletonObjectPlan plan;
    // Each bone hangs from the one before it, and bone 0 gets the parent -1, which makes it the
    // root. At twelve floats a bone the pose is 1020 floats long.
    for (int i = 0; i < 85; ++i) {
        tools::anim::BonePlan b;
        b.parent = i - 1;
        b.translation[2] = 1.0f;
        b.mirror = i;
        plan.skeleton.bones.push_back(b);
        plan.joints.push_back("J" + std::to_string(i));
    }
    const std::vector<u8> object = tools::anim::WriteSkeletonObject(plan);
    Skeleton wide;
    wide.Bind(Norv::Character::SkeletonData::FromLoader(
        "wide", Norv::PrismLoader::LoadFromMemory(const_cast<u8*>(object.data()), unsigned(object.size()), nullptr)));
    ASSERT_EQ(wide.GetJointCount(), 85u);
    client.skeleton = &wide;
    AsoWriter w(1);
    // This substate has a message and no animation, so evaluating it gives the still pose.
    w.Substate(0, w.Message());
    Serve("still.aso", w.Take());
    Skeleton::Partition all;
    all.Initialize(&wide, 0, true);
    for (int i = 0; i < 85; ++i)
        all += ("J" + std::to_string(i)).c_str();
    // No whole-body state is set, so what lies under the partition is whatever the output buffer
    // holds. That lets the test write the lower pose by hand.
    choreographer->SetState("still", nullptr, 0.0f, &all);

    // Under the partition: every bone moved by 3 along x. The still pose has x = 0.
    float* pose = PoseBuffer::Output();
    wide.GetStillPose(pose);
    for (int bone = 0; bone < 85; ++bone)
        pose[12 * bone + 8] = 3.0f;
    choreographer->EvalPose(kStateFrame);
    // One step brings the weight from 0 to 8 / 60. The still pose pulls x from 3 towards 0 by that
    // share, so each bone should end at 2.6, down to the last one, 84.
    const float w1 = 8.0f / 60.0f;
    for (int bone : {1, 69, 70, 84})
        EXPECT_NEAR(PoseBuffer::Output()[12 * bone + 8], 3.0f * (1.0f - w1), 1e-5f) << "bone " << bone;
}

TEST_F(Choreographies, PartitionsOfEqualPriorityPlayInTheOrderTheyWereMade) {
    TrackStates("bends", {StillTrack(31, 1.0f), StillTrack(31, -1.0f)});
    // Made first on the stack, then on the heap (at a lower address).
    Skeleton::Partition first;
    auto second = std::make_unique<Skeleton::Partition>();
    // Initialised in this order with the same priority and no fade. The states are set in the
    // opposite order below, so neither that order nor the addresses can produce the expected
    // result.
    for (Skeleton::Partition* p : {&first, second.get()}) {
        p->Initialize(&skeleton, 2, false);
        *p += "JO_a";
    }
    choreographer->SetState("bends:t1", nullptr, 0.0f, second.get());
    choreographer->SetState("bends:t0", nullptr, 0.0f, &first);
    choreographer->SetState("bends:t0", nullptr, 0.0f, nullptr);
    EXPECT_EQ(choreographer->GetPartitions(),
              (std::vector<const Skeleton::Partition*>{nullptr, &first, second.get()}));
    for (int frame = 0; frame < 30; ++frame)
        choreographer->EvalPose(kStateFrame);
    // After half a second the two partitions bend by +0.5 and -0.5. The negative value belongs to
    // `second`, which plays last and at full weight covers the other.
    EXPECT_NEAR(BendOf(PoseBuffer::Output(), 1), -0.5f, 1e-3f) << "the partition made last is laid over the other";
}

TEST_F(Choreographies, StateNamesSplitAtTheColon) {
    SampleCharacter();
    Skeleton::Partition arm;
    arm.Initialize(&sample, 1, false);
    arm += "JO_arm_R";
    // The part before the colon names the file, whatever its case and with or without the
    // extension; the part after it names the substate. One colon or two make no difference, and a
    // missing or empty substate means the first, 0.
    const struct {
        const char* name;
        unsigned substate;
    } cases[] = {{"sample::stop", 1}, {"sample:stop", 1}, {"sample", 0}, {"sample:", 0}, {"SAMPLE.aso:walk", 0}};
    for (const auto& c : cases) {
        choreographer->SetState(c.name, nullptr, 0.0f, &arm);
        EXPECT_EQ(PlayedSubstate(&arm), c.substate) << c.name;
    }
    TakeMessages();
    choreographer->SetState("nobody:walk", nullptr, 0.0f, &arm);
    // The message holds only the part before the colon.
    EXPECT_EQ(TakeMessages(), "Choreographer could not find the following state:\n\tnobody\n");
    const std::string longName = std::string(300, 's') + ":walk";
    choreographer->SetState(longName.c_str(), nullptr, 0.0f, nullptr);
    const std::string said = TakeMessages();
    EXPECT_EQ(said.find("Choreographer could not find the following state:\n\t"), 0u) << said;
    // The two requests are "sample" and "nobody". The five spellings of the first name led to a
    // single request between them.
    EXPECT_EQ(requested.size(), 2u) << "the long name is never looked up";
    choreographer->EvalPose(kStateFrame); // an empty state plays the still pose
    EXPECT_EQ(client.updates.size(), 1u);
}

TEST_F(Choreographies, AMessageReachesTheObjectGivenWithTheState) {
    SampleCharacter();
    MessageCounter messages;
    choreographer->SetState("sample:stop", &messages, 0.0f, nullptr);
    // Fifty-nine steps end just short of one second, and the message has not been sent yet. The
    // thirty steps after them pass that point, and the count of 1 shows that it is sent once and
    // not on each later step.
    for (int frame = 0; frame < 59; ++frame)
        choreographer->EvalPose(kStateFrame);
    EXPECT_EQ(messages.count, 0);
    for (int frame = 0; frame < 30; ++frame)
        choreographer->EvalPose(kStateFrame);
    EXPECT_EQ(messages.count, 1);
    // The held pose moves the character no more.
    const float travelled = client.travelled.y;
    choreographer->EvalPose(kStateFrame);
    EXPECT_EQ(client.travelled.y, travelled);
}

class RecordingModifier : public Choreographer::PoseModifier {
public:
    // The list is shared by reference, so several modifiers write into one order. The pose is left
    // untouched.
    RecordingModifier(std::vector<char>& order, char name) : m_order(order), m_name(name) {}
    void ModifyPose(float, float*) override { m_order.push_back(m_name); }

private:
    std::vector<char>& m_order;
    char m_name;
};

TEST_F(Choreographies, ModifiersRunNewestFirstAndOnlyWhenAPoseWasProduced) {
    TrackStates("bends", {StillTrack(31, 1.0f)});
    std::vector<char> order;
    RecordingModifier a(order, 'A'), b(order, 'B');
    choreographer->AddPoseModifier(&a);
    choreographer->AddPoseModifier(&b);
    // With no context there is nothing to evaluate, so the modifiers are skipped, though the
    // client is still told; this call is the first of the eleven updates counted at the end.
    choreographer->EvalPose(kStateFrame);
    EXPECT_TRUE(order.empty()) << "no context: no pose";
    Skeleton::Partition part;
    part.Initialize(&skeleton, 0, false);
    part += "JO_a";
    choreographer->SetState("bends", nullptr, 0.0f, &part);
    choreographer->EvalPose(kStateFrame);
    EXPECT_EQ(order, (std::vector<char>{'B', 'A'}));
    // This partition starts at full weight but still fades out when disabled, so eight steps are
    // needed to bring it to 0.
    choreographer->Disable(&part);
    for (int frame = 0; frame < 8; ++frame)
        choreographer->EvalPose(kStateFrame);
    // The modifiers also ran during the fade. Emptying the list makes the next evaluation, the
    // first to start at weight 0, stand alone.
    order.clear();
    const size_t moves = client.moves.size();
    choreographer->EvalPose(kStateFrame);
    EXPECT_TRUE(order.empty()) << "weight 0 evaluates nothing";
    EXPECT_EQ(client.moves.size(), moves);
    // One evaluation without a context, one at full weight, eight while fading and one at weight 0
    // make eleven.
    EXPECT_EQ(client.updates.size(), 11u) << "the client hears of every evaluation";
}

} // namespace
