// The task kinds' test set-up.
#include "tests/character/task_fixture.h"

#include "lib/prismanim/skeleton.h"
#include "source/system/debugmsg.h"

#include <cmath>

namespace character_test {

// Drives one task against a real choreographer and skeleton, so that a test can read back the
// floats the task leaves in the output pose. SetUp builds the skeleton before the choreographer
// that uses it and creates the root task last; TearDown goes the other way and expects no scratch
// pose to be left in use. Between them, TrackState makes states over banks the fixture keeps, and
// Evaluate lays down the still pose before the task runs, so bones it leaves alone hold still
// values.
void PoseTask::Dump(unsigned int depth) {
    DumpPrefix(depth);
    DebugMsg("PoseTask\n");
}

void PoseTask::EvalPose(float dt, float* pose) {
    time += dt;
    if (raiseMessage) HandleMessage();
    if (raisePose >= 0) HandlePose(unsigned(raisePose));
    if (promote) {
        // The member is emptied before the parent is called, so a promotion happens once; the
        // local holds the task meanwhile.
        TaskPtr next = promote;
        promote.Reset();
        if (Task* parent = GetParent()) parent->Promote(next);
    }
    // Time and notifications are already handled here, so an evaluation without a pose still has
    // those effects.
    if (!pose) {
        ++withoutPose;
        return;
    }
    ++withPose;
    const PrismAnim::BoneMask* mask = CurrentMask();
    for (int bone = 0; bone < CurrentBoneCount(); ++bone)
        if (PrismAnim::InMask(mask, bone))
            for (int k = 0; k < 12; ++k)
                pose[12 * bone + k] = sqt[k];
}

void TaskTest::SetUp() {
    CharacterTest::SetUp();
    m_skeletonObject = tools::anim::WriteSkeletonObject(tools::anim::ThreeBoneSkeletonPlan());
    Norv::PrismLoader::Ptr loader =
        Norv::PrismLoader::LoadFromMemory(m_skeletonObject.data(), unsigned(m_skeletonObject.size()), nullptr);
    skeleton.Bind(Norv::Character::SkeletonData::FromLoader("three bones", loader));
    ASSERT_EQ(skeleton.GetJointCount(), 3u);
    client.skeleton = &skeleton;
    choreographer = std::make_unique<Norv::Character::Choreographer>(&client);
    choreographer->SetOpcodeHandler(&handler);
    current = std::make_unique<Norv::Character::ChoreoContext::Scope>(choreographer.get());
    root = new RootTask;
}

void TaskTest::TearDown() {
    root.Reset();
    current.reset();
    choreographer.reset();
    skeleton.Bind({});
    EXPECT_EQ(Norv::Character::PoseBuffer::InUse(), 0);
    // The banks were constructed over bytes that m_banks owns, so they are destroyed before those
    // images are released.
    for (PrismAnim::AnimBank* bank : m_constructed)
        PrismAnim::AnimBank::Destroy(bank);
    m_banks.clear();
    CharacterTest::TearDown();
}

StatePtr TaskTest::TrackState(const std::vector<tools::anim::Track>& tracks) {
    tools::anim::BankImage bank = tools::anim::WriteTrackBank(tracks);
    m_banks.push_back(std::make_unique<tools::anim::PlacedImage>(bank.image));
    tools::anim::PlacedImage& placed = *m_banks.back();
    PrismAnim::AnimBank* constructed = PrismAnim::AnimBank::Construct(placed.data(), placed.view(), "tracks");
    EXPECT_NE(constructed, nullptr);
    m_constructed.push_back(constructed);
    return StatePtr(new Norv::Character::State(constructed));
}

float* TaskTest::Evaluate(Task& task, float dt) {
    float* pose = Norv::Character::PoseBuffer::Output();
    skeleton.GetStillPose(pose);
    task.Evaluate(dt, pose);
    return pose;
}

std::vector<float> RotationZ(float angle) {
    return {0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)};
}

float AngleZ(const float* q) {
    // q and -q are the same rotation, so a negative w flips both terms. For z = w = -0.7071 this
    // gives 2 * atan2(0.7071, 0.7071), a quarter turn, instead of an angle a full turn away.
    const float sign = q[3] < 0.0f ? -1.0f : 1.0f;
    return 2.0f * std::atan2(sign * q[2], sign * q[3]);
}

} // namespace character_test
