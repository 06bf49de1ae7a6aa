// The sample bank of every channel kind: it loads, evaluates into a pose and reports its events
// step by step.

#include "lib/prismanim/containers.h"
#include "lib/prismanim/stateless.h"
#include "tests/anim/channel_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace anim_test {
namespace {

using namespace tools::anim;
using ::testing::ElementsAre;

using SampleBankTest = AnimTest;

TEST_F(SampleBankTest, LoadsEvaluatesIntoAPoseAndReportsItsEvents) {
    LoadedBank loaded(WriteChannelSampleBank().image, "sample");
    AnimBank* bank = loaded.bank();
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->GetCount(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NE(bank->GetMap(i), nullptr) << i << Printed();
    EXPECT_EQ(Printed(), "");

    FnAnim* anim = bank->NewFnAnim(0);
    ASSERT_NE(anim, nullptr);
    anim->UseFPS(true);
    float length = 0;
    EXPECT_TRUE(anim->GetLength(length));
    EXPECT_EQ(length, 1.0f);

    // Half a second is frame 15: the stateless rotation is on its key 1 (x = 0.5), its translation
    // channel on key 1 too; the linear channel writes pose float 0.
    float pose[POSE_FLOATS] = {};
    EXPECT_TRUE(anim->EvalSQT(0.5f, pose, nullptr));
    EXPECT_EQ(pose[3 * SQT_FLOATS + 4], 0.5f);
    EXPECT_FLOAT_EQ(pose[3 * SQT_FLOATS + 8], 1.0f);
    EXPECT_EQ(pose[4 * SQT_FLOATS + 5], 1.0f);
    EXPECT_EQ(pose[5 * SQT_FLOATS + 10], 6.0f);
    // Eval hands one output to every child, so the channels of a mixed compound are run alone: the
    // linear channel (child 1) writes pose float 0.
    static_cast<FnCompoundChannel*>(anim)->GetChild(1)->Eval(0.0f, 15.0f, pose);
    EXPECT_FLOAT_EQ(pose[0], 1.5f);
    // The raw pose channel (child 0): bone 0's rotation (0, 0, 0.5, 1) and translation (1, 2, 1.5).
    EXPECT_EQ(pose[4 + 2], 0.5f);
    EXPECT_EQ(pose[8 + 2], 1.5f);
    EXPECT_GT(pose[SQT_FLOATS + 5], 0.0f); // bone 1 turned about y

    PaletteBankBuilder palettes;
    AddSamplePalettes(palettes);
    EXPECT_TRUE(anim->EvalPose(0.5f, &palettes.bank(), pose));
    EXPECT_FLOAT_EQ(pose[2 * SQT_FLOATS + 9], 3.0f); // 15 is halfway between the keys at 10 and 20

    RecordingHandler raw;
    RecordingHandler csis(true);
    HandlerTable table;
    table.entries[0] = &raw;
    table.entries[1] = &raw;
    table.entries[2] = &csis;
    EXPECT_TRUE(anim->EvalEvent(0.0f, 0.2f, table.get(), nullptr));
    EXPECT_THAT(raw.Times(), ElementsAre(5.0f));
    EXPECT_TRUE(anim->EvalEvent(0.2f, 0.4f, table.get(), nullptr));
    ASSERT_EQ(csis.events.size(), 1u);
    EXPECT_EQ(csis.events[0].eventId, 0x51);
    EXPECT_THAT(csis.events[0].parameters, ElementsAre(3 - 8, 0xFED + 1000));
    EXPECT_TRUE(anim->EvalEvent(0.4f, 0.6f, table.get(), nullptr));
    EXPECT_THAT(raw.Times(), ElementsAre(5.0f, 15.0f));
    EXPECT_EQ(raw.events[1].raw[0], 'b');

    State state{};
    EXPECT_TRUE(anim->EvalState(0.5f, &state));
    EXPECT_EQ(state.bytes[0], 2);
    RecordingStateTest third(0, 3);
    float found = 0;
    EXPECT_TRUE(anim->FindTime(third, 0.0f, found));
    EXPECT_FLOAT_EQ(found, 24.0f / 30.0f);
    EXPECT_NE(anim->GetPhaseChan(), nullptr);

    BoneMask bones;
    int count = 0, lowest = 0, highest = 0;
    EXPECT_TRUE(anim->GetAnimatedBones(&bones, count, lowest, highest));
    EXPECT_TRUE(bones.Test(3));
    EXPECT_EQ(highest, 23); // the last value-stream channel's bone
    MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
}

// Each compressed child is made by the compound from its map and, run alone, writes at each of its
// frames or keys exactly the values its writer quantised, and nothing else.
TEST_F(SampleBankTest, CompressedChildrenWriteWhatTheirWritersQuantised) {
    std::vector<SampleChildValues> compressed;
    LoadedBank loaded(WriteChannelSampleBank(&compressed).image, "sample");
    ASSERT_NE(loaded.bank(), nullptr);
    EXPECT_EQ(Printed(), "");
    std::vector<u16> kinds;
    for (const SampleChildValues& v : compressed)
        kinds.push_back(v.kind);
    EXPECT_THAT(kinds, ElementsAre(17, 18, 19, 20, 21, 10, 11, 12, 13));

    auto* compound = static_cast<FnCompoundChannel*>(loaded.bank()->NewFnAnim(0));
    ASSERT_NE(compound, nullptr);
    for (const SampleChildValues& v : compressed) {
        FnAnim* child = compound->GetChild(v.child);
        ASSERT_NE(child, nullptr) << v.kind;
        EXPECT_EQ(child->GetType(), v.kind);
        for (size_t i = 0; i < v.times.size(); ++i) {
            const float untouched = 7.0f;
            float pose[POSE_FLOATS];
            std::fill(std::begin(pose), std::end(pose), untouched);
            child->Eval(0.0f, v.times[i], pose);
            std::vector<bool> written(POSE_FLOATS, false);
            for (const auto& [index, value] : v.writes[i]) {
                EXPECT_NEAR(pose[index], value, 1e-6f) << "kind " << v.kind << " time " << v.times[i] << " float " << index;
                written[index] = true;
            }
            for (u32 f = 0; f < POSE_FLOATS; ++f)
                if (!written[f]) {
                    EXPECT_EQ(pose[f], untouched) << "kind " << v.kind << " float " << f;
                }
        }
    }
    MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(compound);
}

} // namespace
} // namespace anim_test
