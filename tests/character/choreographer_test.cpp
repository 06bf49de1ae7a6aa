// What the tasks reach of the choreographer: the context stack, the bone mask of the current
// partition, the notifications to the character and its opcode handler, pose modifiers and root
// motion.

#include "tests/character/character_fixture.h"

#include "lib/prismanim/quaternion.h"
#include "source/Character/choreographer.h"
#include "source/Character/posebuffer.h"
#include "tests/support/character_client.h"
#include "tools/anim/sample_character.h"

#include <cmath>

namespace {

using character_test::CharacterTest;
using character_test::RecordingClient;
using character_test::RecordingHandler;
using Norv::Character::ChoreoContext;
using Norv::Character::Choreographer;
using Norv::Character::Opcode;
using Norv::Character::Skeleton;

// Runs choreographers against a recording client and handler, so that what each one passes on can
// be read back. What a choreographer answers also rests on two pieces of static state: the context
// stack, which decides Current(), and the current skeleton partition, which decides GetBoneMask().
// Scopes unwind the stack by themselves, but the partition stays set until someone clears it. Root
// motion passes through a third shared place, the pose output buffer, which the last test fills by
// hand before it applies the motion.
class Choreography : public CharacterTest {
protected:
    // The tests make partitions on their own stack current, and those are gone by now. Left set,
    // the static pointer would dangle into the next test.
    void TearDown() override {
        Skeleton::Partition::SetCurrent(nullptr);
        CharacterTest::TearDown();
    }
};

TEST_F(Choreography, TheContextStackNamesTheCurrentChoreographerAndRefusesA33rd) {
    RecordingClient client;
    Choreographer a(&client), b(&client);
    // Building a choreographer does not make it current; only a scope does.
    EXPECT_EQ(Choreographer::Current(), nullptr);
    {
        ChoreoContext::Scope outer(&a);
        EXPECT_EQ(Choreographer::Current(), &a);
        {
            ChoreoContext::Scope inner(&b);
            EXPECT_EQ(Choreographer::Current(), &b);
        }
        EXPECT_EQ(Choreographer::Current(), &a);
        // Declared after outer, so these scopes are destroyed first and the stack unwinds before
        // outer pops its own entry.
        std::vector<std::unique_ptr<ChoreoContext::Scope>> deep;
        // Starts at 1 because outer already holds an entry: 31 more pushes fill all 32.
        for (int i = 1; i < ChoreoContext::kEntries; ++i)
            deep.push_back(std::make_unique<ChoreoContext::Scope>(&b));
        EXPECT_EQ(ChoreoContext::Depth(), 32);
        // Drops earlier messages, so the count below belongs to the refused push alone.
        TakeMessages();
        {
            // The 33rd push leaves the top entry as it was, so Current() stays b although this
            // scope names a.
            ChoreoContext::Scope refused(&a);
            EXPECT_EQ(Choreographer::Current(), &b);
            EXPECT_EQ(Said("more than 32 choreographers"), 1u);
        }
        EXPECT_EQ(ChoreoContext::Depth(), 32) << "the refused push pops nothing";
    }
    EXPECT_EQ(ChoreoContext::Depth(), 0);
}

TEST_F(Choreography, TheBoneMaskIsNullForNoPartitionOrTheWholeBody) {
    PutFile("sample.skl", tools::anim::SampleSkeletonObject());
    start();
    Skeleton skeleton;
    skeleton.Bind(Norv::Character::SkeletonData::Alloc("sample.skl"));
    RecordingClient client;
    client.skeleton = &skeleton;
    Choreographer choreographer(&client);

    // Null means that no bone is masked out. It must not be read as an empty mask.
    EXPECT_EQ(choreographer.GetBoneMask(), nullptr);
    Skeleton::Partition::SetCurrent(&skeleton.GetWholeBody());
    EXPECT_EQ(choreographer.GetBoneMask(), nullptr);
    Skeleton::Partition arm;
    arm.Initialize(&skeleton, 1, false);
    arm += "JO_arm_R";
    arm += "JO_gun";
    Skeleton::Partition::SetCurrent(&arm);
    // A partition of only some bones hands out its own mask by pointer, not a copy.
    EXPECT_EQ(choreographer.GetBoneMask(), arm.GetMask());
    // Another partition that holds every bone counts as the whole body.
    Skeleton::Partition all;
    // This is a different object from GetWholeBody() with the same bits, so comparing partition
    // addresses would not be enough.
    all.SetMask(skeleton.GetWholeBody().GetMask()[0]);
    Skeleton::Partition::SetCurrent(&all);
    EXPECT_EQ(choreographer.GetBoneMask(), nullptr);
}

TEST_F(Choreography, NotificationsReachTheCharacterAndItsHandler) {
    RecordingClient client;
    Choreographer choreographer(&client);
    Opcode op{};
    op.code = 0x1234;
    op.argLow = 2;
    op.argHigh = 1;
    // Two 16-bit halves make the argument: 1 * 65536 + 2 = 65538.
    EXPECT_EQ(op.GetArgument(), 65538u);
    choreographer.HandleOpcode(op); // no handler: nothing
    RecordingHandler handler;
    choreographer.SetOpcodeHandler(&handler);
    choreographer.HandleOpcode(op);
    // One entry only: the opcode sent before the handler was set is dropped, not kept for later.
    EXPECT_EQ(handler.Codes(), std::vector<unsigned>{0x1234});
    choreographer.HandleRotation(1.5f);
    choreographer.HandleCycleEnd();
    choreographer.HandleAnimDuration(2.0f);
    choreographer.HandleMessage();
    EXPECT_EQ(client.rotations, std::vector<float>{1.5f});
    EXPECT_EQ(client.cycleEnds, 1);
    EXPECT_EQ(client.durations, std::vector<float>{2.0f});
    choreographer.EvalPose(0.25f);
    EXPECT_EQ(client.updates, std::vector<float>{0.25f}) << "the client hears of every evaluation";
    // An evaluation must leave the context stack as it found it, here empty.
    EXPECT_EQ(ChoreoContext::Depth(), 0);
}

class Modifier : public Choreographer::PoseModifier {
public:
    void ModifyPose(float, float*) override {}
};

TEST_F(Choreography, ModifiersRunNewestFirstAndRootMotionGoesToTheCharacter) {
    RecordingClient client;
    Choreographer choreographer(&client);
    Modifier a, b;
    choreographer.AddPoseModifier(&a);
    choreographer.AddPoseModifier(&b);
    EXPECT_EQ(choreographer.GetPoseModifiers(), &b);
    // The list is threaded through the modifiers themselves: b goes in at the head and its m_pNext
    // points to a. With a single link, a modifier cannot sit in two lists at once.
    EXPECT_EQ(b.m_pNext, &a);

    // A root turned 0.5 rad about z, moved (1, 2, 3): the character gets both, the root keeps none.
    float* root = Norv::Character::PoseBuffer::Output();
    const PrismAnim::COORD4 q = PrismAnim::QuatEuler(0.0f, 0.0f, 0.5f);
    // In the root's twelve floats the quaternion lies at 4 to 7 and the translation at 8 to 10;
    // the indices checked below depend on this.
    const float values[] = {1, 1, 1, 1, q.x, q.y, q.z, q.w, 1, 2, 3, 1};
    std::copy(std::begin(values), std::end(values), root);
    // Takes no pose argument: it reads and rewrites the root in the output buffer, which therefore
    // has to be filled first.
    choreographer.ApplyMotion();
    ASSERT_EQ(client.moves.size(), 1u);
    EXPECT_EQ(client.moves[0].translation.y, 2.0f);
    EXPECT_NEAR(client.moves[0].heading, 0.5f, 1e-6f);
    EXPECT_EQ(root[8] + root[9] + root[10], 0.0f);
    EXPECT_NEAR(root[6], 0.0f, 1e-6f);
    // The sign is ignored because q and -q are the same rotation. Before the call z was sin(0.25),
    // about 0.247; no turn means z = 0 and w = 1 or -1.
    EXPECT_NEAR(std::fabs(root[7]), 1.0f, 1e-6f);
}

} // namespace
