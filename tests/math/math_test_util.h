/*
 * Gives the mathematics tests tolerance checks that return a gtest result, so a failing
 * EXPECT_TRUE prints the values that differ, along with builders for the matrices and quaternions
 * they compare.
 */
#pragma once
// Comparison helpers shared by the mathematics tests.

#include "lib/system/vmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace math_test {

inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kPi = 3.1415927f;

inline ::testing::AssertionResult Near(const CVector3& a, const CVector3& b, float tol = 1e-5f) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// The negated test makes a NaN element fail, since every comparison with NaN is false; writing it
// as > tol would let NaN pass.
inline ::testing::AssertionResult Near(const CMatrix& a, const CMatrix& b, float tol = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

// Equal as rotations: q or -q.
inline ::testing::AssertionResult SameRotation(const CQuaternion& a, const CQuaternion& b,
                                               float tol = 1e-5f) {
    // Holds for unit quaternions only. The dot product is the cosine of half the angle between the
    // rotations, so the default tolerance of 1e-5 still accepts about 0.009 radians.
    const float d = std::fabs(a.Dot(b));
    if (std::fabs(d - 1.0f) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "|a.b| = " << d << " for (" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") vs ("
           << b.w << ", " << b.x << ", " << b.y << ", " << b.z << ")";
}

inline CMatrix Identity() {
    CMatrix m;
    m.GetSlot(0);
    return m;
}

// Rotation by `angle` about a unit axis as a quaternion (w first).
inline CQuaternion AxisAngle(const CVector3& axis, float angle) {
    // Half the angle goes in: a quarter turn about z gives w = z = 0.7071.
    const float s = std::sin(angle / 2), c = std::cos(angle / 2);
    return CQuaternion{c, axis.x * s, axis.y * s, axis.z * s};
}

} // namespace math_test
