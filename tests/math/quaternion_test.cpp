// CQuaternion: matrices, Euler angles, products, blending and the zero quaternion.

#include "lib/system/vmath.h"
#include "tests/math/math_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace math_test;

namespace {

std::vector<CQuaternion> SampleRotations() {
    CVector3 skew(1, -2, 0.5f);
    skew.Normalize();
    // Small angles take the trace branch; half turns about each axis take the x, y and z branches.
    return {AxisAngle(CVector3(0, 0, 1), 0.5f), AxisAngle(skew, 2.0f),
            AxisAngle(CVector3(1, 0, 0), kPi),  AxisAngle(CVector3(0, 1, 0), kPi),
            AxisAngle(CVector3(0, 0, 1), kPi),  AxisAngle(skew, 3.1f),
            AxisAngle(CVector3(0, 1, 0), -3.0f)};
}

} // namespace

TEST(Quaternion, RotateTurnsOppositeToBuildRot) {
    // (cos 45, 0, 0, sin 45) turns (1, 0, 0) to (0, -1, 0).
    const CQuaternion q{std::cos(kPi / 4), 0, 0, std::sin(kPi / 4)};
    CVector3 out;
    q.Rotate(out, CVector3(1, 0, 0));
    EXPECT_TRUE(Near(out, CVector3(0, -1, 0), 1e-6f));

    CVector3 skew(3, 1, -2);
    skew.Normalize();
    for (float angle : {0.4f, -1.3f, 2.8f}) {
        CMatrix fromQuat, fromRot;
        AxisAngle(skew, angle).GetMatrix(fromQuat);
        fromRot.BuildRot(skew, -angle);
        EXPECT_TRUE(Near(fromQuat, fromRot, 1e-5f)) << angle;
    }
}

TEST(Quaternion, SetFromMatrixInvertsGetMatrixOnEveryBranch) {
    for (const CQuaternion& q : SampleRotations()) {
        CMatrix m;
        q.GetMatrix(m);
        CQuaternion back;
        back.SetFromMatrix(m);
        EXPECT_TRUE(SameRotation(back, q));
    }
}

TEST(Quaternion, MultiplyComposesLikeMatrices) {
    const std::vector<CQuaternion> qs = SampleRotations();
    for (size_t i = 0; i + 1 < qs.size(); ++i) {
        CQuaternion p = qs[i];
        p.Multiply(qs[i + 1]);
        CMatrix a, b, ab, product;
        qs[i].GetMatrix(a);
        qs[i + 1].GetMatrix(b);
        ab.Multiply(a, b);
        p.GetMatrix(product);
        EXPECT_TRUE(Near(product, ab, 1e-5f)) << i;
    }
}

TEST(Quaternion, SetFromEulerIsZThenYThenX) {
    // p turns about z, r about y and q about x: the result is Qz(p) (x) Qy(r) (x) Qx(q).
    const float p = 0.3f, q = -1.1f, r = 2.2f;
    CQuaternion e;
    e.SetFromEuler(p, q, r);
    CQuaternion product = AxisAngle(CVector3(0, 0, 1), p);
    product.Multiply(AxisAngle(CVector3(0, 1, 0), r));
    product.Multiply(AxisAngle(CVector3(1, 0, 0), q));
    EXPECT_NEAR(e.w, product.w, 1e-6f);
    EXPECT_NEAR(e.x, product.x, 1e-6f);
    EXPECT_NEAR(e.y, product.y, 1e-6f);
    EXPECT_NEAR(e.z, product.z, 1e-6f);
}

TEST(Quaternion, SlerpTakesTheShortArc) {
    const CQuaternion b = AxisAngle(CVector3(0, 0, 1), 0.2f);
    // a is a rotation by 1.0 about z written with the opposite sign: a . b < 0.
    CQuaternion a = AxisAngle(CVector3(0, 0, 1), 1.0f);
    a = CQuaternion{-a.w, -a.x, -a.y, -a.z};

    struct Case {
        float t;
        float angle; // of the result about z
    } cases[] = {{0.0f, 0.2f}, {1.0f, 1.0f}, {0.5f, 0.6f}, {0.25f, 0.4f}};
    for (const Case& c : cases) {
        CQuaternion s;
        s.Slerp(a, b, c.t);
        EXPECT_TRUE(SameRotation(s, AxisAngle(CVector3(0, 0, 1), c.angle))) << c.t;
        EXPECT_GT(s.Dot(b), 0.0f) << c.t; // on b's side
        EXPECT_NEAR(s.Dot(s), 1.0f, 1e-5f);
    }
    // t = 0 is b exactly; nearly equal quaternions blend linearly.
    CQuaternion s;
    s.Slerp(a, b, 0.0f);
    EXPECT_EQ(s.w, b.w);
    EXPECT_EQ(s.z, b.z);
    const CQuaternion close = AxisAngle(CVector3(0, 0, 1), 0.201f);
    s.Slerp(close, b, 0.5f);
    EXPECT_NEAR(s.z, 0.5f * (close.z + b.z), 1e-7f);
}

TEST(Quaternion, NormalizeOfZeroLeavesItUnchanged) {
    CQuaternion q{0, 0, 0, 0};
    q.Normalize();
    EXPECT_EQ(q.w, 0.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);

    CQuaternion r{0, 3, 0, 4};
    r.Normalize();
    EXPECT_FLOAT_EQ(r.x, 0.6f);
    EXPECT_FLOAT_EQ(r.z, 0.8f);
}
