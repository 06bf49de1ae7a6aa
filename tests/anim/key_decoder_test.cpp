// The key decoders of the raw pose channel: what each reads, where it writes, how far it moves the
// cursor, and the rotations' shorter-way blend.

#include "lib/prismanim/keydecoders.h"
#include "lib/prismanim/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace PrismAnim;

namespace {

// Big-endian floats, as a bank stores a frame.
struct Frame {
    std::vector<BigEndian<f32>> floats;
    explicit Frame(std::initializer_list<float> values) {
        for (float v : values) {
            BigEndian<f32> f;
            f.set(v);
            floats.push_back(f);
        }
    }
    KeyCursor begin() const { return floats.data(); }
};

// A bone's record with a sentinel before and after: decoders write out[0..3] or out[4..6] only.
struct Bone {
    float f[12];
    Bone() { std::fill(f, f + 12, 7.0f); }
    float* out() { return f + 4; }
};

TEST(KeyDecoder, EachReadsItsFloatsAndWritesItsSlot) {
    const Frame frame({0.5f, -0.5f, 0.25f, 0.75f, 90.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f});
    KeyCursor cursor = frame.begin();
    Bone quat, euler, tran;
    QuatF4(cursor, quat.out());
    EulF3(cursor, euler.out());
    TranF3(cursor, tran.out());
    EXPECT_EQ(cursor, frame.begin() + 10);

    EXPECT_FLOAT_EQ(quat.f[4], 0.5f);
    EXPECT_FLOAT_EQ(quat.f[5], -0.5f);
    EXPECT_FLOAT_EQ(quat.f[6], 0.25f);
    EXPECT_FLOAT_EQ(quat.f[7], 0.75f);
    EXPECT_EQ(quat.f[3], 7.0f);
    EXPECT_EQ(quat.f[8], 7.0f);

    // Degrees: 90 about x is (sin 45°, 0, 0, cos 45°).
    EXPECT_NEAR(euler.f[4], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(euler.f[5], 0.0f, 1e-6f);
    EXPECT_NEAR(euler.f[6], 0.0f, 1e-6f);
    EXPECT_NEAR(euler.f[7], std::sqrt(0.5f), 1e-6f);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tran.f[i], 7.0f) << i;
    EXPECT_EQ(tran.f[8], 1.0f);
    EXPECT_EQ(tran.f[9], 2.0f);
    EXPECT_EQ(tran.f[10], 3.0f);
    EXPECT_EQ(tran.f[11], 7.0f);
}

TEST(KeyDecoder, EulerDegreesMatchTheRadianRule) {
    const Frame frame({30.0f, -45.0f, 120.0f});
    KeyCursor cursor = frame.begin();
    Bone bone;
    EulF3(cursor, bone.out());
    const float k = 3.14159265358979323846f / 180.0f;
    const COORD4 q = QuatEuler(30.0f * k, -45.0f * k, 120.0f * k);
    EXPECT_FLOAT_EQ(bone.f[4], q.x);
    EXPECT_FLOAT_EQ(bone.f[5], q.y);
    EXPECT_FLOAT_EQ(bone.f[6], q.z);
    EXPECT_FLOAT_EQ(bone.f[7], q.w);
}

TEST(KeyDecoder, QuaternionBlendTakesTheShorterWayAndNormalises) {
    // a = identity, b = -(rotation of 90° about z): a·b < 0, so the blend goes toward -b.
    const float h = std::sqrt(0.5f);
    const Frame a({0.0f, 0.0f, 0.0f, 1.0f});
    const Frame b({0.0f, 0.0f, -h, -h});
    KeyCursor ca = a.begin(), cb = b.begin();
    Bone bone;
    QuatF4Interp(0.5f, ca, cb, bone.out());
    EXPECT_EQ(ca, a.begin() + 4);
    EXPECT_EQ(cb, b.begin() + 4);
    // Halfway toward (0, 0, h, h): 45° about z.
    EXPECT_NEAR(bone.f[4], 0.0f, 1e-6f);
    EXPECT_NEAR(bone.f[6], std::sin(3.14159265f / 8.0f), 1e-6f);
    EXPECT_NEAR(bone.f[7], std::cos(3.14159265f / 8.0f), 1e-6f);

    // Positive dot: the plain blend, normalised.
    const Frame c({0.0f, 0.0f, h, h});
    ca = a.begin();
    cb = c.begin();
    Bone same;
    QuatF4Interp(0.5f, ca, cb, same.out());
    for (int i = 4; i < 8; ++i)
        EXPECT_NEAR(same.f[i], bone.f[i], 1e-6f) << i;
}

TEST(KeyDecoder, EulerAndTranslationBlends) {
    const Frame a({0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f});
    const Frame b({0.0f, 0.0f, 90.0f, 3.0f, 2.0f, -1.0f});
    KeyCursor ca = a.begin(), cb = b.begin();
    Bone bone;
    EulF3Interp(0.5f, ca, cb, bone.out());
    TranF3Interp(0.25f, ca, cb, bone.out());
    EXPECT_EQ(ca, a.begin() + 6);
    EXPECT_EQ(cb, b.begin() + 6);
    EXPECT_NEAR(bone.f[6], std::sin(3.14159265f / 8.0f), 1e-6f);
    EXPECT_NEAR(bone.f[7], std::cos(3.14159265f / 8.0f), 1e-6f);
    EXPECT_FLOAT_EQ(bone.f[8], 1.5f);
    EXPECT_FLOAT_EQ(bone.f[9], 2.0f);
    EXPECT_FLOAT_EQ(bone.f[10], 2.0f);
    EXPECT_EQ(bone.f[11], 7.0f);
}

TEST(KeyDecoder, CodesName) {
    EXPECT_EQ(GetKeyDecoder(0), &QuatF4);
    EXPECT_EQ(GetKeyDecoder(1), &EulF3);
    EXPECT_EQ(GetKeyDecoder(2), &TranF3);
    EXPECT_EQ(GetKeyDecoder(3), nullptr);
    EXPECT_EQ(GetKeyInterpDecoder(0), &QuatF4Interp);
    EXPECT_EQ(GetKeyInterpDecoder(1), &EulF3Interp);
    EXPECT_EQ(GetKeyInterpDecoder(2), &TranF3Interp);
    EXPECT_EQ(GetKeyInterpDecoder(7), nullptr);
    EXPECT_EQ(GetKeyDecoderFloats(0), 4u);
    EXPECT_EQ(GetKeyDecoderFloats(1), 3u);
    EXPECT_EQ(GetKeyDecoderFloats(2), 3u);
    EXPECT_EQ(GetKeyDecoderFloats(3), 0u);
}

} // namespace
