// The bank's own animations: stateless rotation and vector channels, and pose animations.

#include "lib/prismanim/stateless.h"
#include "tests/anim/channel_fixture.h"

#include <cmath>
#include <cstring>

namespace anim_test {
namespace {

using namespace tools::anim;

// The low eight bits act as a fraction: 0x7F00 is 1.0 and 0x7FFF is 1 + 255/256 = 1.99609375. The
// listed values are exactly representable, so packing must give back the same word.
TEST(StatelessWords, PackedComponentsUnpackToTheirFloats) {
    struct Case {
        u16 word;
        float value;
    };
    for (const Case& c : {Case{0x7F00, 1.0f}, Case{0xFF00, -1.0f}, Case{0x7E00, 0.5f}, Case{0x0000, 0.0f},
                          Case{0x7FFF, 1.99609375f}}) {
        EXPECT_EQ(UnpackQuatWord(c.word), c.value) << std::hex << c.word;
        EXPECT_EQ(PackQuatWord(c.value), c.word) << c.value;
    }
}

// Packed quaternion words of (x, y, z, w).
std::vector<u16> Quat(float x, float y, float z, float w) {
    return {PackQuatWord(x), PackQuatWord(y), PackQuatWord(z), PackQuatWord(w)};
}

void Append(std::vector<u16>& to, const std::vector<u16>& words) {
    to.insert(to.end(), words.begin(), words.end());
}

// Component c of a bone's rotation, 0 to 3 for x, y, z, w, which follows the three scales and the
// factor.
float Rotation(const float* pose, int bone, int c) {
    return pose[SQT_FLOATS * bone + 4 + c];
}

class StatelessTest : public ChannelTest {
protected:
    // Keys at frames 0, 10, 20 of bone 2 (x = 0, 0.5, 1) and a constant bone 5; with a translation
    // channel of bone 2 (x = 0, 10, 20 by a scale of 0.5) and a constant vector on bone 6.
    void WriteKeyed(bool translation) {
        // The translation channel is written first because the rotation record refers to it by its
        // position. Only the rotation is passed to Add, so it is animation 0 of the bank.
        std::optional<size_t> f3;
        if (translation)
            f3 = WriteStatelessF3(w, {std::nullopt, {10, 20}, 3, {2 * SQT_FLOATS + 8, 6 * SQT_FLOATS + 8}, 1,
                                      {{{0.5f, 1, 1}}}, {0, 0, 0, 20, 1, 1, 40, 2, 2}, {7, 8, 9}});
        // The animated bone's three keys come first and the constant bone's single value last,
        // matching the bone list {2, 5} with one animated entry. The frame list names only 10 and
        // 20; the first key is at frame 0.
        std::vector<u16> words;
        Append(words, Quat(0, 0, 0, 1));
        Append(words, Quat(0.5f, 0, 0, 1));
        Append(words, Quat(1, 0, 0, 1));
        Append(words, Quat(0, 0, 0.5f, 0.5f));
        q = Add(WriteStatelessQ(w, {std::nullopt, {10, 20}, 3, {2, 5}, 1, f3, words}));
        if (f3) this->f3 = *f3;
    }
    size_t q = 0;
    size_t f3 = 0;
};

TEST_F(StatelessTest, KeysAreFoundFromTheHintWithTheirFractions) {
    WriteKeyed(true);
    ASSERT_NE(Load(), nullptr);
    auto* rot = static_cast<FnStatelessQ*>(loaded->bank()->NewFnAnim(0));
    ASSERT_NE(rot, nullptr);
    struct Case {
        float t;
        u32 key;
        float frac;
        bool interpolate;
    };
    // The times jump forwards and back, so each search starts from a hint left by a different key.
    // Frame 15 lies between keys 1 and 2, giving (15 - 10) / 10 = 0.5; frame 25 is past the last
    // key and holds it.
    for (const Case& c : {Case{5, 0, 0.5f, true}, Case{10, 1, 0, false}, Case{25, 2, 0, false}, Case{15, 1, 0.5f, true},
                          Case{0, 0, 0, false}, Case{12, 1, 0.2f, true}}) {
        const FnStatelessBase::Key key = rot->FindKey(c.t);
        EXPECT_EQ(key.key, c.key) << c.t;
        EXPECT_EQ(key.interpolate, c.interpolate) << c.t;
        // Without interpolation the fraction is not compared, so its value carries no promise.
        if (c.interpolate) {
            EXPECT_FLOAT_EQ(key.frac, c.frac) << c.t;
        }
        EXPECT_EQ(rot->GetKeyHint(), c.key);
    }
    float length = 0;
    EXPECT_TRUE(rot->GetLength(length));
    // One more than the last key's frame, 20.
    EXPECT_EQ(length, 21.0f);

    // Rotation and translation share the key timing; interpolation is not renormalised.
    float pose[POSE_FLOATS] = {};
    EXPECT_TRUE(rot->EvalSQT(5, pose, nullptr));
    // Halfway between x = 0 and 0.5 while w stays 1, so the result is longer than a unit
    // quaternion and is expected to be left that way.
    EXPECT_EQ(Rotation(pose, 2, 0), 0.25f);
    EXPECT_EQ(Rotation(pose, 2, 3), 1.0f);
    EXPECT_EQ(Rotation(pose, 5, 2), 0.5f);
    EXPECT_EQ(pose[2 * SQT_FLOATS + 8], 5.0f); // 0.5 x (0 + 0.5 x 20)
    EXPECT_EQ(pose[2 * SQT_FLOATS + 9], 0.5f);
    EXPECT_EQ(pose[6 * SQT_FLOATS + 8], 7.0f);
    EXPECT_EQ(pose[6 * SQT_FLOATS + 10], 9.0f);
    ASSERT_NE(rot->GetTranslation(), nullptr);
    EXPECT_EQ(rot->GetTranslation(), loaded->bank()->GetBankObject(MapAt(f3)));

    BoneMask bones;
    int count = 0, lowest = 0, highest = 0;
    EXPECT_TRUE(rot->GetAnimatedBones(&bones, count, lowest, highest));
    EXPECT_EQ(count, 1); // bone 2, from both channels; constants are not reported
    EXPECT_TRUE(bones.Test(2));
}

TEST_F(StatelessTest, OneKeyPerFrameAndSecondsAtTheFrameRate) {
    const size_t rate = w.add_attributes({{1, 0x1E000000u}});
    std::vector<u16> words;
    // Key k has x = k / 16 and there is no frame list, so the expected x is simply the frame
    // divided by 16.
    for (int k = 0; k < 20; ++k)
        Append(words, Quat(float(k) / 16.0f, 0, 0, 1));
    Add(WriteStatelessQ(w, {rate, {}, 20, {0}, 1, std::nullopt, words}));
    ASSERT_NE(Load(), nullptr);
    FnAnim* rot = loaded->bank()->NewFnAnim(0);
    float pose[SQT_FLOATS] = {};
    EXPECT_TRUE(rot->EvalSQT(3.25f, pose, nullptr));
    EXPECT_FLOAT_EQ(Rotation(pose, 0, 0), (3.0f + 0.25f) / 16.0f);
    rot->UseFPS(true);
    // The time is now in seconds, and half a second lands on frame 15.
    EXPECT_TRUE(rot->EvalSQT(0.5f, pose, nullptr));
    EXPECT_FLOAT_EQ(Rotation(pose, 0, 0), 15.0f / 16.0f);
    float length = 0;
    EXPECT_TRUE(rot->GetLength(length));
    // The length is still 20 frames although times are being given in seconds.
    EXPECT_EQ(length, 20.0f);
    rot->UseFPS(false);
    EXPECT_TRUE(rot->EvalSQT(-3.0f, pose, nullptr)); // before the first key: extrapolated from key 0
    // A time far past the end must settle on the last key, 19, instead of running on beyond the
    // stored words.
    EXPECT_TRUE(rot->EvalSQT(1.0e9f, pose, nullptr));
    EXPECT_FLOAT_EQ(Rotation(pose, 0, 0), 19.0f / 16.0f);
}

TEST_F(StatelessTest, AMaskLeavesTheBonesOutsideItUntouched) {
    WriteKeyed(true);
    ASSERT_NE(Load(), nullptr);
    FnAnim* rot = loaded->bank()->NewFnAnim(0);
    // Holds just the two constant bones, one from each channel, so the mask is tested on constants
    // apart from animated values; the second mask does the reverse.
    BoneMask onlyConstant;
    onlyConstant.SetBone(5, true);
    onlyConstant.SetBone(6, true);
    float pose[POSE_FLOATS];
    std::fill(std::begin(pose), std::end(pose), -7.0f);
    EXPECT_TRUE(rot->EvalSQT(10, pose, &onlyConstant));
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(pose[2 * SQT_FLOATS + c], -7.0f) << c;
    EXPECT_EQ(Rotation(pose, 5, 3), 0.5f);
    EXPECT_EQ(pose[6 * SQT_FLOATS + 9], 8.0f);
    BoneMask onlyAnimated;
    onlyAnimated.SetBone(2, true);
    std::fill(std::begin(pose), std::end(pose), -7.0f);
    EXPECT_TRUE(rot->EvalSQT(10, pose, &onlyAnimated));
    EXPECT_EQ(Rotation(pose, 2, 0), 0.5f);
    // Key 1 stores 20 and the channel's x scale is 0.5.
    EXPECT_EQ(pose[2 * SQT_FLOATS + 8], 10.0f);
    EXPECT_EQ(Rotation(pose, 5, 3), -7.0f);
    EXPECT_EQ(pose[6 * SQT_FLOATS + 9], -7.0f);
}

using PoseAnimTest = ChannelTest;

TEST_F(PoseAnimTest, PosesCrossFadeWithTheEaseAlongTheShorterArc) {
    Add(WritePoseAnim(w, {1, {0, 1, 2}, {0, 4, 8}}));
    ASSERT_NE(Load(), nullptr);
    FnAnim* anim = loaded->bank()->NewFnAnim(0);
    ASSERT_NE(anim, nullptr);
    PaletteBankBuilder palettes;
    // Takes index 0, so that the animation's palette number 1 has to be looked up and not merely
    // be the first.
    palettes.add_palette(0, 1, {0});
    const u32 p = palettes.add_palette(1, 1, {SQT_FLOATS + 4, SQT_FLOATS + 8});
    palettes.add_pose(p, {0, 0, 0, 1, 0, 0, 0, 0});
    palettes.add_pose(p, {0, 0, 1, 0, 100, 200, 300, 0});
    palettes.add_pose(p, {0, 0, -1, 0, 0, 0, 0, 0}); // the same rotation as pose 1, negated
    const PosePaletteBank& bank = palettes.bank();

    float out[2 * SQT_FLOATS] = {};
    EXPECT_TRUE(anim->EvalPose(1.0f, &bank, out));
    // The ease at a quarter of the way from frame 0 to 4: 3 x 0.25^2 - 2 x 0.25^3 = 0.1875 -
    // 0.03125. A linear fade would give 0.25.
    const float s = 0.15625f;
    EXPECT_FLOAT_EQ(out[SQT_FLOATS + 8], 100 * s);
    EXPECT_FLOAT_EQ(out[SQT_FLOATS + 10], 300 * s);
    // The blend of two perpendicular unit quaternions has this length, about 0.858, and the result
    // is divided by it. The vector part is not normalised.
    const float n = std::sqrt(s * s + (1 - s) * (1 - s));
    EXPECT_FLOAT_EQ(out[SQT_FLOATS + 6], -s / n); // a dot product of 0 takes the negated pose
    EXPECT_FLOAT_EQ(out[SQT_FLOATS + 7], (1 - s) / n);
    // From pose 1 to its negation: the shorter arc stays on pose 1.
    EXPECT_TRUE(anim->EvalPose(6.0f, &bank, out));
    EXPECT_FLOAT_EQ(out[SQT_FLOATS + 6], 1.0f);
    // Past the last frame the final pose is used as stored, so its negative sign returns; there is
    // no neighbour to align it with.
    EXPECT_TRUE(anim->EvalPose(99.0f, &bank, out));
    EXPECT_FLOAT_EQ(out[SQT_FLOATS + 6], -1.0f);
    // Starts at -1 so that the 0 below must have been written by the call.
    float length = -1;
    EXPECT_TRUE(anim->GetLength(length));
    EXPECT_EQ(length, 0.0f);
}

TEST_F(PoseAnimTest, PalettesAndPosesTheCallerLacksAreRefused) {
    Add(WritePoseAnim(w, {1, {0, 3}, {0, 4}}));
    Add(WritePoseAnim(w, {7, {0}, {0}}));
    ASSERT_NE(Load(), nullptr);
    PaletteBankBuilder palettes;
    palettes.add_palette(0, 1, {0});
    // Puts the quaternion in the last four floats of the pose, so a valid evaluation has to reach
    // the final one.
    const u32 p = palettes.add_palette(1, 0, {POSE_FLOATS - 4});
    for (int i = 0; i < 3; ++i)
        palettes.add_pose(p, {0, 0, 0, 1});
    const PosePaletteBank& bank = palettes.bank();
    float out[POSE_FLOATS];
    std::fill(std::begin(out), std::end(out), -7.0f);
    FnAnim* fourPoses = loaded->bank()->NewFnAnim(0);
    // At frame 0 only pose 0 is needed, so the missing pose 3 does not matter until a later time
    // blends towards it.
    EXPECT_TRUE(fourPoses->EvalPose(0.0f, &bank, out));
    EXPECT_EQ(out[POSE_FLOATS - 1], 1.0f);
    std::fill(std::begin(out), std::end(out), -7.0f);
    EXPECT_FALSE(fourPoses->EvalPose(2.0f, &bank, out)); // pose 3 of 3
    EXPECT_FALSE(fourPoses->EvalPose(0.0f, nullptr, out));
    EXPECT_FALSE(loaded->bank()->NewFnAnim(1)->EvalPose(0.0f, &bank, out)); // palette 7 of 2
    // The buffer was refilled after the one successful call, so this proves that none of the three
    // refusals wrote part of a pose.
    for (float f : out)
        ASSERT_EQ(f, -7.0f);
}

} // namespace
} // namespace anim_test
