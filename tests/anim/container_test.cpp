// The compound channel and the owner-built graft, pose mirror and cycle.

#include "lib/prismanim/containers.h"
#include "lib/prismanim/stateless.h"
#include "tests/anim/channel_fixture.h"
#include "tools/anim/skeleton_writer.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

namespace anim_test {
namespace {

using namespace tools::anim;
using ::testing::ElementsAre;

using CompoundTest = ChannelTest;

// A raw linear channel whose output 0 is the frame number: it shows the time a child was given.
size_t FrameCounter(BankWriter& w, int frames) {
    // Output 0 equals the time at whole frames and, by interpolation, between them, as long as the
    // time lies within 0 to frames - 1. A caller needs more frames than the times it wants to tell
    // apart.
    RawLinearData d{{0}, {}};
    for (int k = 0; k < frames; ++k)
        d.frames.push_back({float(k)});
    return WriteRawLinear(w, d);
}

TEST_F(CompoundTest, SecondsAreScaledByTheFrameRateButTheLengthKeepsItsFrames) {
    const size_t rate = w.add_attributes({{1, 0x1E000000u}, {4, 9}});
    // The counter has 100 frames and the compound a length of 60, so the length checked below can
    // come from nothing but the compound itself.
    const size_t counter = FrameCounter(w, 100);
    const size_t events = WriteRawEvents(w, {{0, 15.0f, {}}, {0, 45.0f, {}}});
    const size_t map = Add(WriteCompound(w, {0x77, rate, 60, {counter, events}}));
    const size_t bare = Add(WriteCompound(w, {0, std::nullopt, 60, {counter}}));
    ASSERT_NE(Load(), nullptr);
    // Taken straight from the bank and not through Make, so the test has to give it back itself
    // further down.
    FnAnim* anim = loaded->bank()->NewFnAnim(0);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->GetType(), AnimTypeId::CompoundChannel);
    EXPECT_EQ(anim->GetTargetCheckSum(), 0x77);
    float length = 0;
    EXPECT_TRUE(anim->GetLength(length));
    EXPECT_EQ(length, 60.0f);
    // From here on the caller's times are seconds. At 30 frames a second the 60 frames last 2
    // seconds, and 0.5 seconds reaches the child as frame 15.
    anim->UseFPS(true);
    EXPECT_TRUE(anim->GetLength(length));
    EXPECT_EQ(length, 2.0f);
    float out[4] = {};
    anim->Eval(0, 0.5f, out);
    EXPECT_EQ(out[0], 15.0f);
    RecordingHandler handler;
    HandlerTable table;
    table.entries[0] = &handler;
    // One second is frame 30, so the event at 15 is reported and the one at 45 is not. The handler
    // also sees the time in frames.
    EXPECT_TRUE(anim->EvalEvent(0.0f, 1.0f, table.get(), nullptr));
    EXPECT_THAT(handler.Times(), ElementsAre(15.0f));
    EXPECT_EQ(handler.events[0].now, 30.0f);
    MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);

    // Without a rate the length stays in frames and every time becomes 0.
    FnAnim* plain = Make(bare);
    plain->UseFPS(true);
    EXPECT_TRUE(plain->GetLength(length));
    EXPECT_EQ(length, 60.0f);
    // Set to something other than 0, so that the 0 checked below must have been written by the
    // child.
    out[0] = -1;
    plain->Eval(0, 7.5f, out);
    EXPECT_EQ(out[0], 0.0f);
    (void)map;
}

TEST_F(CompoundTest, ChildrenAreMadeOnceCalledLastToFirstAndRemadeAfterRebinding) {
    // While this is in scope, raw linear maps are run by a test channel that counts its objects
    // and writes the time it is given to the translation x of its bones. The event children are of
    // another kind and do not enter the counts.
    KindSwap channel(AnimTypeId::RawLinearChannel, TestChannelOps(AnimTypeId::RawLinearChannel));
    const size_t a = WriteTestChannel(w, AnimTypeId::RawLinearChannel, {1});
    const size_t b = WriteTestChannel(w, AnimTypeId::RawLinearChannel, {3});
    const size_t first = WriteRawEvents(w, {{0, 2.0f, {1}}});
    const size_t second = WriteRawEvents(w, {{0, 2.0f, {2}}});
    const size_t map = Add(WriteCompound(w, {0, std::nullopt, 10, {a, b, first, second}}));
    ASSERT_NE(Load(), nullptr);
    auto* compound = MakeAs<FnCompoundChannel>(map);
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(gCounts.constructed, 0); // nothing until needed

    float pose[POSE_FLOATS] = {};
    EXPECT_TRUE(compound->EvalSQT(4.0f, pose, nullptr));
    EXPECT_EQ(pose[SQT_FLOATS * 1 + 8], 4.0f);
    EXPECT_EQ(pose[SQT_FLOATS * 3 + 8], 4.0f);
    // The pointer is kept to show that a second evaluation uses the same child again.
    FnAnim* child = compound->GetChild(0);
    EXPECT_TRUE(compound->EvalSQT(5.0f, pose, nullptr));
    // Two channels, evaluated twice, were built once each.
    EXPECT_EQ(gCounts.constructed, 2);
    EXPECT_EQ(compound->GetChild(0), child);

    RecordingHandler handler;
    HandlerTable table;
    table.entries[0] = &handler;
    EXPECT_TRUE(compound->EvalEvent(0, 3, table.get(), nullptr));
    ASSERT_EQ(handler.events.size(), 2u);
    EXPECT_EQ(handler.events[0].raw[0], 2); // the last child first
    EXPECT_EQ(handler.events[1].raw[0], 1);

    BoneMask bones;
    int count = 0, lowest = 0, highest = 0;
    EXPECT_TRUE(compound->GetAnimatedBones(&bones, count, lowest, highest));
    // The bones are 1 and 3: the count is of bones that are set and cannot be had from lowest and
    // highest, which would give 3.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 3);

    // Binding drops the children even when the map is the same one, and the next evaluation builds
    // both again, which brings the count to 4.
    compound->SetAnimMemoryMap(MapAt(map));
    EXPECT_EQ(gCounts.destroyed, 2);
    EXPECT_TRUE(compound->EvalSQT(6.0f, pose, nullptr));
    EXPECT_EQ(gCounts.constructed, 4);
}

TEST_F(CompoundTest, TheBankHandsOutFreshCompoundsAndItsOneSharedObject) {
    const size_t q = Add(WriteStatelessQ(w, {std::nullopt, {}, 1, {2}, 1, std::nullopt, {0x7F00, 0, 0, 0x7F00}}));
    const size_t f3 = Add(WriteStatelessF3(w, {std::nullopt, {}, 1, {8}, 1, {{{1, 1, 1}}}, {1, 2, 3}, {}}));
    const size_t pose = Add(WritePoseAnim(w, {0, {0}, {0}}));
    Add(WriteCompound(w, {0, std::nullopt, 10, {q}}));
    ASSERT_NE(Load(), nullptr);
    AnimBank* bank = loaded->bank();
    MemoryPoolManager* manager = MemoryPoolManager::gMemoryManager;
    // Maps 0 to 2 are of stateless kinds. For these the bank gives the same object on every call,
    // so a caller must not take it for its own.
    for (u32 i = 0; i < 3; ++i) {
        FnAnim* shared = bank->NewFnAnim(i);
        ASSERT_NE(shared, nullptr) << i;
        manager->DeleteFnAnimAux(shared); // changes nothing
        EXPECT_EQ(bank->NewFnAnim(i), shared) << i;
        EXPECT_EQ(static_cast<FnAnimMemoryMap*>(shared)->GetAnimMemoryMap(), bank->GetMap(i));
    }
    // A compound holds children and settings of its own, so two callers must not share one. Each
    // call gives a new object, which the caller has to give back.
    FnAnim* one = bank->NewFnAnim(3);
    FnAnim* two = bank->NewFnAnim(3);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    // The compound's stateless child is the bank's object.
    EXPECT_EQ(static_cast<FnCompoundChannel*>(one)->GetChild(0), bank->NewFnAnim(0));
    manager->DeleteFnAnimAux(one);
    manager->DeleteFnAnimAux(two);
    (void)f3;
    (void)pose;
}

using OwnedContainerTest = ChannelTest;

TEST_F(OwnedContainerTest, CyclesWrapIntoTheirInterval) {
    KindSwap channel(AnimTypeId::RawLinearChannel, TestChannelOps(AnimTypeId::RawLinearChannel));
    const size_t source = Add(WriteTestChannel(w, AnimTypeId::RawLinearChannel, {0}));
    ASSERT_NE(Load(), nullptr);
    FnAnim* writer = Make(source);
    // A cycle has no map; it is made by its kind alone and is of use once Set has given it an
    // interval and a source. Putting it in made hands it over to the fixture.
    auto* cycle = static_cast<FnCycle*>(MemoryPoolManager::gMemoryManager->NewFnAnimAux(AnimTypeId::Cycle));
    ASSERT_NE(cycle, nullptr);
    made.push_back(cycle);
    cycle->Set(10, 20, 10, writer);
    struct Case {
        float period, t, wrapped;
    };
    // With interval 10 to 20 and period 10, time 25 wraps to 15 and 7 to 17. A period of 0, below
    // 0 or NaN cannot wrap, so the time is clamped to the interval: 25 gives 20 and 3 gives 10.
    for (const Case& c : {Case{10, 25, 15}, Case{10, 7, 17}, Case{10, 12, 12}, Case{0, 25, 20}, Case{-1, 3, 10},
                          Case{std::nanf(""), 25, 20}}) {
        cycle->Set(10, 20, c.period, writer);
        EXPECT_EQ(cycle->Wrap(c.t), c.wrapped) << c.period << " " << c.t;
        float pose[SQT_FLOATS] = {};
        EXPECT_TRUE(cycle->EvalSQT(c.t, pose, nullptr));
        // The source writes the time it was given here, so this shows that evaluation goes through
        // the same wrapping as Wrap.
        EXPECT_EQ(pose[8], c.wrapped);
    }
    // Without a source there is no pose, and the call reports that by returning false.
    cycle->Set(10, 20, 10, nullptr);
    float pose[SQT_FLOATS] = {};
    EXPECT_FALSE(cycle->EvalSQT(5, pose, nullptr));
}

TEST_F(OwnedContainerTest, AGraftRunsEveryAnimationIntoOneOutput) {
    const size_t a = Add(WriteRawLinear(w, {{0}, {{0}, {10}, {20}}}));
    const size_t b = Add(WriteRawLinear(w, {{2}, {{0}, {-10}, {-20}}}));
    ASSERT_NE(Load(), nullptr);
    // The null in the middle must be passed over without ending the run, or the third animation
    // would not write its float.
    FnAnim* anims[] = {Make(a), nullptr, Make(b)};
    auto* graft = static_cast<FnGraft*>(MemoryPoolManager::gMemoryManager->NewFnAnimAux(AnimTypeId::Graft));
    made.push_back(graft);
    graft->SetAnims(anims, 3);
    float out[3] = {};
    // Both animations write to the same array, one to float 0 and the other to float 2. At 1.5
    // they lie halfway between 10 and 20 and between -10 and -20.
    graft->Eval(0, 1.5f, out);
    EXPECT_EQ(out[0], 15.0f);
    EXPECT_EQ(out[2], -15.0f);
}

TEST_F(OwnedContainerTest, AMirrorMirrorsWhatItsSourceGivesAndNothingWhenItFails) {
    KindSwap channel(AnimTypeId::RawLinearChannel, TestChannelOps(AnimTypeId::RawLinearChannel));
    const size_t source = Add(WriteTestChannel(w, AnimTypeId::RawLinearChannel, {1}));
    ASSERT_NE(Load(), nullptr);
    SkeletonPlan plan;
    // Bones 1 and 2 hang from bone 0 and name each other as mirror, so what the source writes to
    // one must come out on the other.
    plan.bones.resize(3);
    plan.bones[1].parent = 0;
    plan.bones[1].mirror = 2;
    plan.bones[2].parent = 0;
    plan.bones[2].mirror = 1;
    PlacedImage image(write_skeleton(plan));
    Skeleton skeleton;
    ASSERT_TRUE(skeleton.Load(image.view(), 0, "mirror"));

    // The caller owns this working pose. It must cover the skeleton's three bones and outlast the
    // mirror's evaluations.
    float buffer[3 * SQT_FLOATS] = {};
    auto* mirror = static_cast<FnPoseMirror*>(MemoryPoolManager::gMemoryManager->NewFnAnimAux(AnimTypeId::PoseMirror));
    made.push_back(mirror);
    mirror->SetSkeleton(&skeleton, buffer);
    mirror->SetKeepRootFacing(true);

    float out[3 * SQT_FLOATS];
    std::memset(out, 0, sizeof out);
    FnAnim* writer = Make(source);
    mirror->SetSource(writer);
    EXPECT_TRUE(mirror->EvalSQT(4.0f, out, nullptr));
    EXPECT_EQ(out[2 * SQT_FLOATS + 8], 4.0f); // bone 1's translation x lands on bone 2
    // Bone 1 receives bone 2's translation, which the source did not write.
    EXPECT_EQ(out[1 * SQT_FLOATS + 8], 0.0f);

    // A source that gives no pose (a cycle with no source): false, out untouched.
    auto* empty = static_cast<FnCycle*>(MemoryPoolManager::gMemoryManager->NewFnAnimAux(AnimTypeId::Cycle));
    made.push_back(empty);
    mirror->SetSource(empty);
    // A pattern over the whole output lets the comparison catch a single changed float, including
    // bones the mirror does not swap.
    std::memset(out, 0x5A, sizeof out);
    float before[3 * SQT_FLOATS];
    std::memcpy(before, out, sizeof out);
    EXPECT_FALSE(mirror->EvalSQT(4.0f, out, nullptr));
    EXPECT_EQ(std::memcmp(before, out, sizeof out), 0);

    // Mirroring off: the source straight into out.
    mirror->SetSource(writer);
    mirror->SetMirroring(false);
    std::memset(out, 0, sizeof out);
    EXPECT_TRUE(mirror->EvalSQT(3.0f, out, nullptr));
    // The value stays on bone 1, where the source put it.
    EXPECT_EQ(out[1 * SQT_FLOATS + 8], 3.0f);
}

} // namespace
} // namespace anim_test
