// MathFun angle helpers.

#include "lib/system/mathfun.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {
constexpr float kPi = 3.1415927f; // nearest float to pi
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kAtanPi = 3.141593f;      // one step above kPi, as the angle function uses it
constexpr float kAtanHalfPi = 1.5707965f; // one step above the nearest float to pi / 2
static_assert(std::bit_cast<uint32_t>(kPi) == 0x40490FDBu);
static_assert(std::bit_cast<uint32_t>(kAtanPi) == 0x40490FDCu);
static_assert(std::bit_cast<uint32_t>(kAtanHalfPi) == 0x3FC90FDCu);
static_assert(kTwoPi == 2.0f * kPi);
} // namespace

// The result is the negated atan2(y, x). For x < 0 the pi term moves atan's range into the correct
// half-plane: y = 1, x = -1 gives -pi + pi/4 = -3pi/4. A NaN x fails both comparisons and ends in
// the last return.
float MathFunAtan2F(float y, float x) {
    if (x > 0.0f) return std::atan(-y / x);
    if (x < 0.0f) {
        if (y >= 0.0f) return -kAtanPi - std::atan(y / x);
        return kAtanPi - std::atan(y / x);
    }
    return y > 0.0f ? -kAtanHalfPi : kAtanHalfPi;
}

float MathFunNormalizeAngleNegativePiToPi(float a) {
    // Dropping whole turns leaves r within about one turn of zero, so a single correction is
    // enough: a = 10 gives k = 1, r = 3.717, result -2.566. Doubling k in 64 bits keeps a
    // saturated k from overflowing.
    const int32_t k = MathFunTruncToInt(a * kInvTwoPi);
    const float r = a - static_cast<float>(2 * static_cast<int64_t>(k)) * kPi;
    if (r > kPi) return r - kTwoPi;
    if (r < -kPi) return r + kTwoPi;
    return r;
}

void MathFunRotateAboutY(float* x, float* z, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    // Both results are computed before either is stored, since each needs the old x and z.
    const float nx = *x * c + *z * s;
    const float nz = *z * c - *x * s;
    *x = nx;
    *z = nz;
}

void MathFunRotateAboutZ(float* x, float* y, float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    const float nx = *x * c - *y * s;
    const float ny = *x * s + *y * c;
    *x = nx;
    *y = ny;
}

float MathFunGetPanAngleDiffNoRoll(CVector3* from, CVector3* target, CVector3* axis) {
    *target -= *from;
    // Passing x first measures the target's heading from +y, counterclockwise positive, while axis
    // is measured from +x. The difference is therefore 0 when the target lies a quarter turn
    // counterclockwise from axis; with axis (1, 0, 0), a target straight along -x gives +pi/2.
    return MathFunNormalizeAngleNegativePiToPi(MathFunAtan2F(target->x, target->y) -
                                               MathFunAtan2F(-axis->y, axis->x));
}

float MathFunGetTiltAngleDiffNoRoll(CVector3* from, CVector3* target, CVector3* axis, CVector3* aim) {
    const float h = MathFunAtan2F(-axis->y, axis->x);
    MathFunRotateAboutZ(&aim->x, &aim->y, -h);
    *target -= *from;
    const float g = MathFunAtan2F(target->x, target->y);
    // Turning the target by -g puts it in the x = 0 plane with y as its horizontal distance, so
    // the angle of z against y is its elevation.
    MathFunRotateAboutZ(&target->x, &target->y, -g);
    return MathFunNormalizeAngleNegativePiToPi(MathFunAtan2F(-target->z, target->y) -
                                               MathFunAtan2F(-aim->z, aim->y));
}

bool MathFunCloseToZero(float a, float tolerance) {
    // A NaN argument or a negative tolerance gives false.
    return -tolerance <= a && a <= tolerance;
}
