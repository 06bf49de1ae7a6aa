// Prism::Transform: builders, products in both orders, inverse, points and quaternion extraction.

#include "lib/prism/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Prism::Transform;

::testing::AssertionResult Near(const MATRIX4& a, const MATRIX4& b, float tol = 1e-5f) {
    // The test is written as "not within tolerance" so that a NaN difference fails, since every
    // ordered comparison with NaN is false. With a tolerance of 0 the entries must compare equal.
    // The first mismatch ends the search and is reported by row and column.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tol))
                return ::testing::AssertionFailure()
                       << "[" << r << "][" << c << "] " << a.m[r][c] << " vs " << b.m[r][c];
    return ::testing::AssertionSuccess();
}

Transform IdentityTransform() {
    Transform t;
    t.BuildIdentity();
    return t;
}

// The order is x, y, z, w with the cosine last. The axis must be of unit length, or the quaternion
// will not be.
COORD4 AxisAngle(float ax, float ay, float az, float angle) {
    const float s = std::sin(angle / 2);
    return COORD4{ax * s, ay * s, az * s, std::cos(angle / 2)};
}

// The local copy serves as both input and output, so this helper relies on TransformPoint working
// in place, which a later test checks.
COORD3 Apply(const Transform& t, COORD3 p) {
    t.TransformPoint(p, p);
    return p;
}

} // namespace

// The quaternion and pointer form copies the translation's w into the corner, here 0, while the
// forms taking separate numbers set it to 1.
TEST(Transform, QuaternionBuildersAndTheFourthColumn) {
    const COORD4 q = AxisAngle(0, 0, 1, 1.5707964f);
    const COORD4 t{1, 2, 3, 0};
    Transform a;
    a.BuildQuatTrans(&q, &t);
    EXPECT_EQ(a.m[3][3], 0.0f); // row 3 is t, w included
    EXPECT_EQ(a.m[3][0], 1.0f);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(a.m[r][3], 0.0f);

    Transform b, c;
    b.BuildQT(q.x, q.y, q.z, q.w, 1, 2, 3);
    c.BuildSQT(2, 3, 4, q.x, q.y, q.z, q.w, 1, 2, 3);
    EXPECT_EQ(b.m[3][3], 1.0f);
    EXPECT_EQ(c.m[3][3], 1.0f);
    // A positive quarter turn about z takes x to y; the scale multiplies each axis row.
    const COORD3 p = Apply(b, COORD3{1, 0, 0});
    // (1, 0, 0) turns to (0, 1, 0), and adding (1, 2, 3) gives (1, 3, 3).
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 3.0f, 1e-6f);
    const COORD3 s = Apply(c, COORD3{0, 1, 0});
    // Scale acts first, then rotation, then translation: (0, 1, 0) becomes (0, 3, 0), then (-3, 0,
    // 0), then (-2, 2, 3).
    EXPECT_NEAR(s.x, 1.0f - 3.0f, 1e-6f);
    EXPECT_NEAR(s.y, 2.0f, 1e-6f);
}

TEST(Transform, ProductOrders) {
    Transform trans = IdentityTransform(), rot;
    trans.m[3][0] = 1;
    // The quaternion takes half the angle, so pi/4 here makes a quarter turn about z.
    rot.BuildQT(0, 0, std::sin(0.78539819f), std::cos(0.78539819f), 0, 0, 0);
    const COORD3 origin{0, 0, 0};

    Transform post = trans, pre = trans, append = trans, prepend = trans, translated = rot;
    post.PostMult(rot); // translate, then rotate
    pre.PreMult(rot);   // rotate, then translate
    append.AppendMatrix(&rot);
    prepend.PrependMatrix(&rot);
    translated.AppendTranslate(1, 0, 0);
    // The origin separates the two orders: shifted first, it is carried round to (0, 1, 0),
    // whereas turned first it stays put and ends at (1, 0, 0).
    EXPECT_NEAR(Apply(post, origin).y, 1.0f, 1e-6f);
    EXPECT_NEAR(Apply(pre, origin).x, 1.0f, 1e-6f);
    // The pointer forms must give the same floats as the member products, hence no tolerance.
    EXPECT_TRUE(Near(append, post, 0.0f));
    EXPECT_TRUE(Near(prepend, pre, 0.0f));
    EXPECT_TRUE(Near(translated, pre, 0.0f));

    const COORD4 q = AxisAngle(0, 0, 1, 1.5707964f), t{0, 0, 0, 1};
    Transform pq = trans;
    pq.PrependQuatTrans(&q, &t);
    EXPECT_TRUE(Near(pq, pre, 1e-6f));

    // MultMatrix may write over one of its operands.
    Transform alias = trans;
    // The left operand is also the destination, so its entries must be read before they are
    // overwritten.
    MultMatrix(&alias, &rot, &alias);
    EXPECT_TRUE(Near(alias, post, 0.0f));
}

TEST(Transform, OrthoInverseOfRigidTransforms) {
    const COORD4 quats[] = {AxisAngle(0, 0, 1, 0.3f), AxisAngle(0.6f, 0.8f, 0, 2.5f),
                            AxisAngle(1, 0, 0, -3.0f)};
    for (const COORD4& q : quats) {
        Transform m;
        m.BuildQT(q.x, q.y, q.z, q.w, 5, -6, 7);
        Transform inv = m;
        // With unit quaternions and no scale, the inverse rotation is the transpose. These inputs
        // keep to that precondition.
        inv.OrthoInverse();
        Transform product = m;
        product.PostMult(inv);
        EXPECT_TRUE(Near(product, IdentityTransform()));
    }
}

TEST(Transform, InPlaceOperationsMatchSeparateOnes) {
    Transform m;
    m.BuildSQT(1, 2, 3, 0.1f, 0.2f, 0.3f, 0.927f, 4, 5, 6);
    // Nonzero entries in the fourth column make w depend on the point and let the transposition
    // show up in row 3.
    m.m[0][3] = 0.5f;
    m.m[2][3] = -0.25f;

    const COORD3 in3{1.5f, -2, 3};
    COORD3 out3, same3 = in3;
    m.TransformPoint(in3, out3);
    // Each output coordinate needs all the input ones, so storing x before y is computed would
    // change y.
    m.TransformPoint(same3, same3);
    EXPECT_EQ(out3.x, same3.x);
    EXPECT_EQ(out3.y, same3.y);
    EXPECT_EQ(out3.z, same3.z);

    const COORD4 in4{1.5f, -2, 3, 0.5f};
    COORD4 out4, same4 = in4;
    m.TransformPoint(in4, out4);
    m.TransformPoint(same4, same4);
    EXPECT_EQ(out4.x, same4.x);
    EXPECT_EQ(out4.w, same4.w);
    // The sum is 0.75 - 0.75 + 0.5 = 0.5. The y term is missing because that row's fourth entry is
    // 0.
    EXPECT_EQ(out4.w, 1.5f * 0.5f + 3 * -0.25f + 0.5f);

    Transform separate, self = m, inPlace = m;
    Transform::Transpose(m, separate);
    Transform::Transpose(self, self);
    inPlace.Transpose();
    EXPECT_TRUE(Near(separate, self, 0.0f));
    EXPECT_TRUE(Near(separate, inPlace, 0.0f));
    // This is the 0.5 set at [0][3]. The x translation of 4 stood here before.
    EXPECT_EQ(separate.m[3][0], 0.5f);
}

TEST(Transform, ExtractQuatTrans) {
    COORD4 q, t;
    const Transform id = IdentityTransform();
    id.ExtractQuatTrans(&q, &t);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(t.w, 1.0f);

    // A half turn about y takes the y case.
    Transform half = IdentityTransform();
    // The rotation's diagonal becomes -1, 1, -1. Its trace is negative and its largest entry
    // belongs to y.
    half.m[0][0] = -1;
    half.m[2][2] = -1;
    half.ExtractQuatTrans(&q, &t);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 1.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 0.0f);

    // Round trip on every branch: the trace case and half turns about each axis.
    const COORD4 quats[] = {AxisAngle(0, 0, 1, 0.4f), AxisAngle(1, 0, 0, 3.1f), AxisAngle(0, 1, 0, 3.0f),
                            AxisAngle(0, 0, 1, 3.14f), AxisAngle(0.48f, 0.6f, 0.64f, 2.9f)};
    for (const COORD4& in : quats) {
        Transform m;
        m.BuildQT(in.x, in.y, in.z, in.w, 1, 2, 3);
        m.ExtractQuatTrans(&q, &t);
        // A quaternion and its negative describe the same rotation, so the dot product may be 1 or
        // -1.
        const float dot = q.x * in.x + q.y * in.y + q.z * in.z + q.w * in.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
        EXPECT_EQ(t.x, 1.0f);
        EXPECT_EQ(t.w, 1.0f);
    }
}
