// MathFun: the angle function, wrapping, pan and tilt, clamping and the random generator.

#include "lib/system/mathfun.h"
#include "tests/math/math_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace math_test;

// The expected angles are those of std::atan2(y, x) with the sign turned round: (1, 1) gives
// -pi/4, not pi/4. The origin is a case of its own and gives +pi/2.
TEST(MathFun, Atan2F) {
    struct Case {
        float y, x, expected;
    } cases[] = {
        {1, 0, -1.5707965f},
        {0, 0, 1.5707965f},
        {-1, 0, 1.5707965f},
        {0, -1, -3.141593f},
        {1, 1, -0.78539819f},
        {-1, 1, 0.78539819f},
        {1, -1, -3.141593f + 0.78539819f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MathFunAtan2F(c.y, c.x), c.expected) << c.y << ", " << c.x;
    // Just below y = 0 on the negative x side the angle jumps from -pi to almost +pi. The
    // tolerance leaves room for the 0.0001 radians by which it falls short.
    EXPECT_NEAR(MathFunAtan2F(-0.0001f, -1), 3.141593f, 1e-3f);
    EXPECT_GT(MathFunAtan2F(-0.0001f, -1), 3.1f);
}

// The 20.0 case needs three whole turns taken off to reach 1.15, so a single correction by 2 pi is
// not enough.
TEST(MathFun, NormalizeAngle) {
    struct Case {
        float in, out;
    } cases[] = {
        {7.0f, 7.0f - 6.2831855f},
        {-7.0f, -7.0f + 6.2831855f},
        {3.2f, 3.2f - 6.2831855f},
        {-3.2f, -3.2f + 6.2831855f},
        {1.0f, 1.0f},
        {20.0f, 20.0f - 3 * 6.2831855f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MathFunNormalizeAngleNegativePiToPi(c.in), c.out, 2e-6f) << c.in;
    EXPECT_TRUE(std::isnan(MathFunNormalizeAngleNegativePiToPi(NAN)));
}

TEST(MathFun, ClampAndCloseToZero) {
    EXPECT_EQ(MathFunClamp(5, 0, 3), 3);
    EXPECT_EQ(MathFunClamp(-1, 0, 3), 0);
    EXPECT_EQ(MathFunClamp(2, 0, 3), 2);
    // NaN comes out as the upper bound, so the order of the comparisons inside the clamp matters.
    EXPECT_EQ(MathFunClamp(NAN, 0.0f, 1.0f), 1.0f);
    EXPECT_TRUE(MathFunCloseToZero(-0.5f, 0.5f));
    // The limit itself still counts as close.
    EXPECT_TRUE(MathFunCloseToZero(0.5f, 0.5f));
    EXPECT_FALSE(MathFunCloseToZero(0.6f, 0.5f));
}

// Both turns are right-handed: a positive quarter turn carries +x to -z about Y, and +x to +y
// about Z.
TEST(MathFun, RotatePairs) {
    float x = 1, z = 0;
    MathFunRotateAboutY(&x, &z, kHalfPi);
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    EXPECT_NEAR(z, -1.0f, 1e-6f);
    float a = 1, b = 0;
    MathFunRotateAboutZ(&a, &b, kHalfPi);
    EXPECT_NEAR(a, 0.0f, 1e-6f);
    EXPECT_NEAR(b, 1.0f, 1e-6f);
}

TEST(MathFun, PanAngleToTarget) {
    const float q = 0.78539819f;
    struct Case {
        CVector3 target; // relative to from = (10, 10, 5)
        CVector3 axis;
        float expected;
    } cases[] = {
        {CVector3(0, 1, 0), CVector3(1, 0, 0), 0.0f}, // straight ahead
        {CVector3(1, 1, 3), CVector3(1, 0, 0), -q},   // ahead right: turning right is negative; z ignored
        {CVector3(-1, 1, 0), CVector3(1, 0, 0), q},
        {CVector3(0, -1, 0), CVector3(1, 0, 0), 3.141593f}, // behind
        // With the right axis along -y the front is +x: a target at +y lies a quarter turn left.
        {CVector3(0, 1, 0), CVector3(0, -1, 0), kHalfPi},
        {CVector3(0, -1, 0), CVector3(0, -1, 0), -kHalfPi},
    };
    for (const Case& c : cases) {
        // The call writes to the target, so the vectors are built anew for each case.
        CVector3 from(10, 10, 5), axis = c.axis;
        CVector3 target = from + c.target;
        const float pan = MathFunGetPanAngleDiffNoRoll(&from, &target, &axis);
        EXPECT_NEAR(std::fabs(pan), std::fabs(c.expected), 1e-5f) << c.target.x << " " << c.target.y;
        // Half a turn may come out as +pi or -pi, both the same direction, so the sign is checked
        // only for smaller angles.
        if (std::fabs(c.expected) < 3.0f) {
            EXPECT_NEAR(pan, c.expected, 1e-5f);
        }
        EXPECT_TRUE(Near(target, c.target, 1e-5f)); // overwritten with the offset
    }
}

// The result is the target's elevation minus the aim's. In the second case the horizontal distance
// is sqrt(2), equal to the height, so the elevation is still 45 degrees.
TEST(MathFun, TiltAngleIgnoresPan) {
    const float q = 0.78539819f;
    struct Case {
        CVector3 target, aim;
        float expected;
    } cases[] = {
        {CVector3(0, 1, 1), CVector3(0, 1, 0), q},          // up 45 degrees
        {CVector3(1, 1, 1.4142135f), CVector3(0, 1, 0), q}, // the same, seen off to the side
        {CVector3(0, 1, 0), CVector3(0, 1, 1), -q},         // aiming up at a level target
        {CVector3(0, 1, -1), CVector3(0, 1, 0), -q},
    };
    for (const Case& c : cases) {
        CVector3 from(1, 2, 3), axis(1, 0, 0), aim = c.aim;
        CVector3 target = from + c.target;
        EXPECT_NEAR(MathFunGetTiltAngleDiffNoRoll(&from, &target, &axis, &aim), c.expected, 1e-5f);
    }
}

namespace {

// The state that makes the next draw equal `draw` (the multiplier is odd, so it has an inverse
// modulo 2^32).
uint32_t StateBeforeDraw(uint32_t draw) {
    // An odd number is its own inverse modulo 8, so the start is right in 3 bits. Each pass
    // doubles that (6, 12, 24, 48), which covers all 32 bits within the five passes; unsigned
    // wrapping does the modulo.
    uint32_t inverse = 1103515245u; // Newton's iteration for the inverse of an odd number
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 1103515245u * inverse;
    return (draw - 12345u) * inverse;
}

// Fixes only the one draw that follows, so tests call it again before each check. The value must
// be below 2^31, because draws have 31 bits.
void NextDraw(uint32_t draw) {
    MathFunSRandom(StateBeforeDraw(draw));
}

} // namespace

TEST(Random, SequenceFromSeedOne) {
    MathFunSRandom(1);
    EXPECT_EQ(MathFunRandomUI32Raw(), 1103527590);
    // The full state here is 2524885223; the draw is its low 31 bits, that is 2^31 less.
    EXPECT_EQ(MathFunRandomUI32Raw(), 377401575);
    EXPECT_EQ(MathFunRandomUI32Raw(), 662824084);
    EXPECT_EQ(MathFunRandomUI32Raw(), 1147902781);
    NextDraw(0x12345678u);
    EXPECT_EQ(MathFunRandomUI32Raw(), 0x12345678);
}

// The integer ranges follow min + (draw * count >> 31). For -5 to 5 the count is 11: a draw of
// 2^30 gives 5, hence 0, and the largest draw gives 10, hence 5. The draws on either side of 2^30
// pin down where the halves meet, such as percent 49 and 50.
TEST(Random, DrawsMappedToRanges) {
    struct Case {
        uint32_t draw;
        long long zeroOrOne, percent, minusFiveToFive;
        int sign, signOrZero;
        float real;
    } cases[] = {
        {0, 0, 0, -5, -1, -1, 2.0f},
        {(1u << 30) - 1, 0, 49, 0, 1, 0, 3.0f},
        {1u << 30, 1, 50, 0, -1, 0, 3.0f},
        {0x7FFFFFFFu, 1, 99, 5, 1, 1, 4.0f},
    };
    for (const Case& c : cases) {
        NextDraw(c.draw);
        EXPECT_EQ(MathFunRandomI64(0, 1), c.zeroOrOne) << c.draw;
        NextDraw(c.draw);
        EXPECT_EQ(MathFunGetRandomPercent(), c.percent) << c.draw;
        NextDraw(c.draw);
        EXPECT_EQ(MathFunRandomI64(-5, 5), c.minusFiveToFive) << c.draw;
        NextDraw(c.draw);
        EXPECT_EQ(MathFunRandomI64(3, 3), 3);
        NextDraw(c.draw);
        EXPECT_EQ(MathFunRandomSign(), c.sign) << c.draw;
        NextDraw(c.draw);
        EXPECT_EQ(MathFunRandomSignOrZero(), c.signOrZero) << c.draw;
        NextDraw(c.draw);
        EXPECT_FLOAT_EQ(MathFunRandomReal(2.0f, 4.0f), c.real) << c.draw;
    }
    // Products wrap in 64 bits (no undefined overflow): the full range counts 2^64, which wraps to 0.
    NextDraw(0x7FFFFFFFu);
    // With a count of 0 the product is 0 whatever the draw, which leaves the lower bound.
    EXPECT_EQ(MathFunRandomI64(INT64_MIN, INT64_MAX), INT64_MIN);
}

TEST(Random, SignedRealDrawsValueThenSignAndEqualBoundsDrawNothing) {
    MathFunSRandom(77);
    EXPECT_EQ(MathFunRandomReal(2.0f, 2.0f), 2.0f); // draws once
    const int afterOne = MathFunRandomUI32Raw();
    MathFunSRandom(77);
    EXPECT_EQ(MathFunRandomRealSigned(2.0f, 2.0f), 2.0f); // no draw
    // Steps past the first number of the sequence, so that the next one lines up with afterOne,
    // which was the second after the same seed.
    MathFunRandomUI32Raw();
    EXPECT_EQ(MathFunRandomUI32Raw(), afterOne);

    NextDraw(1u << 30);
    const int signDraw = MathFunRandomUI32Raw();
    NextDraw(1u << 30);
    const float v = MathFunRandomRealSigned(0.0f, 8.0f);
    // Masking with 2 leaves 2 or 0, so subtracting 1 gives a sign of +1 or -1. A draw of 2^30 is
    // halfway through the range, hence 4.0, and has that bit clear, so -4.0 is expected.
    EXPECT_EQ(v, 4.0f * ((signDraw & 2) - 1));
}

// Runs through each value a percent draw can take, 0 to 99: a chance of 0 must fail even for 0,
// and a chance of 100 must pass even for 99.
TEST(Random, TestPercentBounds) {
    for (long long p = 0; p < 100; ++p) {
        EXPECT_FALSE(MathFunTestPercent(p, 0));
        EXPECT_TRUE(MathFunTestPercent(p, 100));
    }
}
