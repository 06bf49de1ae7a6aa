// CMatrix and CVector3: builders, products, inverses, orthonormalisation, Euler angles.

#include "lib/system/vmath.h"
#include "tests/math/math_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using namespace math_test;

namespace {

// Exercises the matrix and vector arithmetic by building small transforms with known results and
// comparing them entry by entry. Points are row vectors, so in a product the left factor acts
// first, and most expectations below depend on that order. Trans, Rot and Product wrap the
// in-place builders so a transform can be written as one expression. A tolerance of 0 is passed
// where the result has to be exact, for instance when an operation writes over its own input or
// must leave its destination alone. The rigid samples feed the inverse checks, where a fast and a
// general method must agree.
CMatrix Trans(float x, float y, float z) {
    CMatrix m;
    m.BuildTrans(CVector3(x, y, z));
    return m;
}

CMatrix Rot(const CVector3& axis, float angle) {
    CMatrix m;
    m.BuildRot(axis, angle);
    return m;
}

CMatrix Product(const CMatrix& a, const CMatrix& b) {
    CMatrix r;
    r.Multiply(a, b);
    return r;
}

// A few rigid transforms: rotations about assorted unit axes, then translations.
std::vector<CMatrix> RigidMatrices() {
    // In each sample the three axis rows stay unit length and perpendicular, as no scale or shear
    // is mixed in. The two inverses can be expected to agree on such input.
    std::vector<CMatrix> out;
    CVector3 skew(1, 2, 3);
    skew.Normalize();
    out.push_back(Identity());
    out.push_back(Product(Rot(CVector3(0, 0, 1), 0.7f), Trans(1, -2, 3)));
    out.push_back(Product(Rot(CVector3(1, 0, 0), -2.5f), Trans(-10, 0.5f, 7)));
    out.push_back(Product(Rot(skew, 1.9f), Trans(100, 200, -300)));
    // The inner product chains two rotations about different axes before the translation, so this
    // sample's axis is neither of the two given.
    out.push_back(Product(Product(Rot(skew, 0.3f), Rot(CVector3(0, 1, 0), 3.0f)), Trans(0, 0, 5)));
    return out;
}

} // namespace

TEST(Matrix, ClassInitialisedBeforeMain) {
    EXPECT_TRUE(CMatrix::s_ClassInit);
    EXPECT_TRUE(Near(CMatrix::_Mat_Unit, Identity(), 0.0f));
}

// A quarter turn is 1 << 22 units, so a full turn is 1 << 24 and one unit is about 3.7e-7 radians.
// 1e-7 is about 0.27 of a unit and becomes 0. The negative twin tells truncation from flooring,
// which would give -1. Converting an out-of-range float or a NaN to int is undefined in C++, so
// those inputs need the fixed results listed here.
TEST(Matrix, AngleQuantisationTruncatesTowardsZeroAndSaturates) {
    struct Case {
        float radians;
        int units;
    } cases[] = {
        {kHalfPi, 1 << 22}, {-kHalfPi, -(1 << 22)}, {1e-7f, 0},     {-1e-7f, 0},
        {1e30f, INT_MAX},   {-1e30f, INT_MIN},      {NAN, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MathAngleToUnits(c.radians), c.units) << c.radians;

    // An angle below one unit builds the identity exactly.
    CMatrix m;
    // Zero units means sine 0 and cosine 1 with no rounding, which is why the comparison allows no
    // tolerance.
    m.BuildRotZ(1e-7f);
    EXPECT_TRUE(Near(m, Identity(), 0.0f));
}

TEST(Matrix, AxisBuildersMatchBuildRotAndTurnRightHanded) {
    // BuildRotZ(pi/2) turns the row vector (1, 0, 0) into (0, 1, 0); likewise x: y -> z, y: z -> x.
    struct Case {
        CVector3 axis;
        // A member pointer lets one loop run the three single-axis builders against the general
        // one.
        void (CMatrix::*build)(float);
        CVector3 from, to;
    } cases[] = {
        {CVector3(1, 0, 0), &CMatrix::BuildRotX, CVector3(0, 1, 0), CVector3(0, 0, 1)},
        {CVector3(0, 1, 0), &CMatrix::BuildRotY, CVector3(0, 0, 1), CVector3(1, 0, 0)},
        {CVector3(0, 0, 1), &CMatrix::BuildRotZ, CVector3(1, 0, 0), CVector3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        for (float angle : {kHalfPi, -0.4f, 2.9f, 6.0f}) {
            CMatrix axisBuilt;
            (axisBuilt.*c.build)(angle);
            EXPECT_TRUE(Near(axisBuilt, Rot(c.axis, angle), 1e-6f)) << angle;
        }
        // Agreement between the two builders would also hold if both turned the wrong way, so a
        // quarter turn with a known image fixes the direction.
        CMatrix quarter;
        (quarter.*c.build)(kHalfPi);
        EXPECT_TRUE(Near(quarter.TransformVector(c.from), c.to, 1e-6f));
    }
}

TEST(Matrix, MultiplyAppliesLeftOperandFirst) {
    const CMatrix a = Trans(1, 0, 0);
    const CMatrix b = Rot(CVector3(0, 0, 1), kHalfPi);
    // The origin moves to (1, 0, 0) first and the quarter turn then carries it to (0, 1, 0). In
    // the swapped product the turn leaves the origin in place and the shift alone shows, giving
    // (1, 0, 0).
    EXPECT_TRUE(Near(Product(a, b).TransformPoint(CVector3()), CVector3(0, 1, 0)));
    EXPECT_TRUE(Near(Product(b, a).TransformPoint(CVector3()), CVector3(1, 0, 0)));

    // The destination may be one of the operands.
    CMatrix aliased = a;
    // Each result entry needs a whole row and a whole column, so entries written too early would
    // spoil later ones. The exact comparison catches that.
    aliased.Multiply(aliased, b);
    EXPECT_TRUE(Near(aliased, Product(a, b), 0.0f));
}

TEST(Matrix, TranslateRotateAndPreTranslate) {
    CMatrix m = Rot(CVector3(0, 0, 1), kHalfPi);
    // The offset passes through the rotation before it is added: (1, 0, 0) becomes (0, 1, 0).
    m.PreTranslate(CVector3(1, 0, 0)); // along the matrix's own right axis, now world y
    EXPECT_TRUE(Near(m.GetPos(), CVector3(0, 1, 0)));
    // This offset is added to the position as it stands: (0, 1, 0) + (1, 0, 0) = (1, 1, 0).
    m.Translate(CVector3(1, 0, 0)); // along world x
    EXPECT_TRUE(Near(m.GetPos(), CVector3(1, 1, 0)));

    // Rotate turns about the world origin: the position turns too.
    CMatrix t = Trans(1, 0, 0);
    t.Rotate(CVector3(0, 0, 1), kHalfPi);
    EXPECT_TRUE(Near(t.GetPos(), CVector3(0, 1, 0)));
    EXPECT_TRUE(Near(t.GetRight(), CVector3(0, 1, 0)));
}

// Despite its name, the call has a side effect: slot 0 overwrites the matrix with the identity,
// while slot 1 leaves the translation as it was.
TEST(Matrix, GetSlotOnlyResetsSlotZero) {
    CMatrix m = Trans(4, 5, 6);
    m.GetSlot(1);
    EXPECT_TRUE(Near(m.GetPos(), CVector3(4, 5, 6), 0.0f));
    m.GetSlot(0);
    EXPECT_TRUE(Near(m, Identity(), 0.0f));
}

TEST(Matrix, FastInverseAndInverseAgreeOnRigidMatrices) {
    for (const CMatrix& m : RigidMatrices()) {
        CMatrix fast, general;
        fast.FastInverse(m);
        general.Inverse(m);
        // The samples hold translations up to 300, where neighbouring floats are about 3e-5 apart,
        // so the tolerance has to be wider than for pure rotations.
        EXPECT_TRUE(Near(fast, general, 1e-4f));
        EXPECT_TRUE(Near(Product(m, fast), Identity(), 1e-4f));
        // In place as well.
        CMatrix self = m;
        // Source and destination are the same object. The same input must give the same floats, so
        // no tolerance is allowed.
        self.Inverse(self);
        EXPECT_TRUE(Near(self, general, 0.0f));
    }
}

TEST(Matrix, InverseOfScaledMatrixAndSingularLeavesDestination) {
    CMatrix scaled;
    scaled.BuildScale(CVector3(2, 4, 0.5f));
    scaled.SetPos(CVector3(3, -1, 2));
    CMatrix inv;
    inv.Inverse(scaled);
    // The inverse has scale (0.5, 0.25, 2) and position (-1.5, 0.25, -4), that is, the negated
    // position divided by the scale on each axis.
    EXPECT_TRUE(Near(Product(scaled, inv), Identity()));

    CMatrix zeroRow = Trans(1, 2, 3);
    // A zero axis row makes the determinant exactly 0.
    zeroRow.SetFront(CVector3(0, 0, 0));
    CMatrix tiny;
    // The product of the three scales is 1e-60, far below the smallest positive float of about
    // 1.4e-45.
    tiny.BuildScale(1e-20f); // determinant underflows to 0
    for (const CMatrix& singular : {zeroRow, tiny}) {
        // The destination starts as a recognisable translation, so even a partial write before the
        // singular matrix is noticed would show.
        CMatrix dest = Trans(7, 8, 9);
        dest.Inverse(singular);
        EXPECT_TRUE(Near(dest, Trans(7, 8, 9), 0.0f));
    }
}

// Rows are handled in the order right, front, up, each losing its part along the earlier ones. In
// the first case (2, 0, 0) becomes (1, 0, 0), (1, 3, 0) becomes (0, 1, 0) and (1, 1, 5) becomes
// (0, 0, 1). A row with nothing left stays zero.
TEST(Matrix, OrthonormalizeKeepsZeroRowsAndPosition) {
    struct Case {
        CVector3 r0, r1, r2;
        bool zero0, zero2;
    } cases[] = {
        {CVector3(2, 0, 0), CVector3(1, 3, 0), CVector3(1, 1, 5), false, false}, // skewed
        {CVector3(0, 0, 0), CVector3(0, 2, 0), CVector3(0, 1, 3), true, false},  // zero right axis
        {CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(4, 0, 0), false, true},  // up along right: vanishes
    };
    for (const Case& c : cases) {
        CMatrix m = Trans(5, 6, 7);
        m.SetRight(c.r0);
        m.SetFront(c.r1);
        m.SetUp(c.r2);
        m.Orthonormalize();
        const CVector3 r0 = m.GetRight(), r1 = m.GetFront(), r2 = m.GetUp();
        EXPECT_TRUE(Near(m.GetPos(), CVector3(5, 6, 7), 0.0f));
        // A NaN in any entry carries through the sum, so one check covers all nine. Dividing a
        // zero row by its length would produce one.
        EXPECT_FALSE(std::isnan(r0.x + r1.x + r2.x + r0.y + r1.y + r2.y + r0.z + r1.z + r2.z));
        if (c.zero0) {
            EXPECT_TRUE(Near(r0, CVector3(), 0.0f));
        } else {
            EXPECT_NEAR(r0.Length(), 1.0f, 1e-6f);
            EXPECT_NEAR(r0.Cross(c.r0).Length(), 0.0f, 1e-6f); // direction kept
        }
        // No case lets the front row vanish, so its unit length is checked unconditionally.
        EXPECT_NEAR(r1.Length(), 1.0f, 1e-6f);
        EXPECT_NEAR(r0.Dot(r1), 0.0f, 1e-6f);
        if (c.zero2) {
            EXPECT_TRUE(Near(r2, CVector3(), 0.0f));
        } else {
            EXPECT_NEAR(r2.Length(), 1.0f, 1e-6f);
            EXPECT_NEAR(r2.Dot(r0), 0.0f, 1e-6f);
            EXPECT_NEAR(r2.Dot(r1), 0.0f, 1e-6f);
        }
    }
}

// A turn about x comes back negated in the first angle, whereas turns about y and z keep their
// sign.
TEST(Matrix, ToEulerXYZ) {
    const float t = 0.6f;
    struct Case {
        CMatrix m;
        float a, b, c;
    } cases[] = {
        {Rot(CVector3(1, 0, 0), t), -t, 0, 0},
        {Rot(CVector3(0, 1, 0), t), 0, t, 0},
        {Rot(CVector3(0, 0, 1), t), 0, 0, t},
    };
    for (const Case& c : cases) {
        float a, b, cc;
        c.m.ToEulerXYZ(a, b, cc);
        EXPECT_NEAR(a, c.a, 1e-5f);
        EXPECT_NEAR(b, c.b, 1e-5f);
        EXPECT_NEAR(cc, c.c, 1e-5f);
    }

    // Gimbal lock: m2 at +-1 gives a = +-pi/2 and c = 0.
    for (float sign : {1.0f, -1.0f}) {
        CMatrix m = Identity();
        m.m[0] = 0;
        m.m[2] = sign;
        // Equal entries have the ratio 1, whose arctangent is pi/4. The expected second angle is
        // that value with the sign of m2.
        m.m[4] = 0.5f;
        m.m[5] = 0.5f;
        float a, b, c;
        m.ToEulerXYZ(a, b, c);
        EXPECT_EQ(a, sign * 1.5707964f);
        EXPECT_NEAR(b, sign * 0.78539819f, 1e-6f);
        EXPECT_EQ(c, 0.0f);
    }
}

TEST(Matrix, PerspectiveMapsNearAndFarToMinusOneAndOne) {
    const float sx = 0.75f, sy = 0.5f, n = 2.0f, f = 50.0f;
    CMatrix p;
    p.Perspective(sx, sy, n, f);
    for (float z : {n, f}) {
        // (sx z, sy z, z) is on the corner of the view: it projects to (1, 1).
        const float x = sx * z, y = sy * z;
        // The sixteen entries are stored row by row, so column c of the result takes entries c, c
        // + 4, c + 8 and c + 12. The last is added unscaled because the point's w is 1.
        const float cx = x * p.m[0] + y * p.m[4] + z * p.m[8] + p.m[12];
        const float cy = x * p.m[1] + y * p.m[5] + z * p.m[9] + p.m[13];
        const float cz = x * p.m[2] + y * p.m[6] + z * p.m[10] + p.m[14];
        const float cw = x * p.m[3] + y * p.m[7] + z * p.m[11] + p.m[15];
        EXPECT_NEAR(cx / cw, 1.0f, 1e-5f);
        EXPECT_NEAR(cy / cw, 1.0f, 1e-5f);
        // The exact comparison of z is sound because z is a plain copy of n or f from the list.
        EXPECT_NEAR(cz / cw, z == n ? -1.0f : 1.0f, 1e-5f);
    }
    CMatrix o;
    o.Orthographic(4, 3, 1, 9);
    EXPECT_EQ(o.m[15], 0.0f);
    // The values compared from here on are exact in binary: 1/4, 2 / (9 - 1) = 0.25 and (9 + 1) /
    // (9 - 1) = 1.25.
    EXPECT_EQ(o.m[0], 0.25f);
    EXPECT_EQ(o.m[10], 0.25f);
    EXPECT_EQ(o.m[14], 1.25f);
}

// Up was chosen as the negative of right, so the new right and the new front are expected to be
// equal. Negating one row and swapping two others each flip the determinant's sign, so handedness
// is kept.
TEST(Matrix, WexToKVTFLNegatesRightAndSwapsFrontAndUp) {
    CMatrix m = Trans(7, 8, 9);
    m.SetRight(CVector3(1, 2, 3));
    m.SetFront(CVector3(4, 5, 6));
    m.SetUp(CVector3(-1, -2, -3));
    m.m[3] = 0.25f; // the fourth column is left alone
    m.WexToKVTFL();
    EXPECT_TRUE(Near(m.GetRight(), CVector3(-1, -2, -3), 0.0f));
    EXPECT_TRUE(Near(m.GetFront(), CVector3(-1, -2, -3), 0.0f));
    EXPECT_TRUE(Near(m.GetUp(), CVector3(4, 5, 6), 0.0f));
    EXPECT_TRUE(Near(m.GetPos(), CVector3(7, 8, 9), 0.0f));
    EXPECT_EQ(m.m[3], 0.25f);
}

// Assignment keeps the target's w, here 7, while copy construction starts w at 1 rather than
// taking the source's 5.
TEST(Vector, ConstructionSetsWAndCopiesTouchOnlyXYZ) {
    CVector3 a(1, 2, 3);
    EXPECT_EQ(a.w, 1.0f);
    a.w = 5.0f;
    CVector3 b;
    b.w = 7.0f;
    b = a;
    EXPECT_EQ(b.w, 7.0f);
    EXPECT_EQ(b.z, 3.0f);
    CVector3 c(a);
    EXPECT_EQ(c.w, 1.0f);
}

// The differences are 3, 4 and -12, giving 9 + 16 + 144 = 169 and 13, or 25 and 5 without z. Such
// small whole numbers are exact in float.
TEST(Vector, DistancesAndExactRotations) {
    const CVector3 a(1, 2, 3), b(4, 6, -9);
    EXPECT_EQ(a.DistanceSquared(b), 169.0f);
    EXPECT_EQ(a.Distance(b), 13.0f);
    EXPECT_EQ(a.DistanceSquaredXY(b), 25.0f);
    EXPECT_EQ(a.DistanceXY(b), 5.0f);

    // No quantisation here: an angle far below one builder unit still turns the vector.
    CVector3 v(1, 0, 0);
    v.RotateAboutZ(1e-8f);
    EXPECT_EQ(v.y, std::sin(1e-8f));
    CVector3 u(0, 1, 0);
    u.RotateAboutX(kHalfPi);
    EXPECT_TRUE(Near(u, CVector3(0, 0, 1), 1e-6f));
}

TEST(Vector, ConstrainKeepsDirectionInsideTheCone) {
    const float cosLimit = std::cos(0.5f);
    struct Case {
        float angle;    // from the reference, about z
        float expected; // angle from the reference afterwards
        bool moved;
    } cases[] = {{0.3f, 0.3f, false}, {1.2f, 0.5f, true}, {-2.0f, -0.5f, true}};
    for (const Case& c : cases) {
        // Constrain may rescale the reference, so each case needs a fresh one.
        CVector3 reference(1, 0, 0);
        CVector3 dir(std::cos(c.angle), std::sin(c.angle), 0);
        const CVector3 before = dir;
        dir.Constrain(reference, cosLimit);
        EXPECT_TRUE(Near(dir, CVector3(std::cos(c.expected), std::sin(c.expected), 0), 1e-5f)) << c.angle;
        EXPECT_NEAR(dir.Length(), 1.0f, 1e-5f);
        if (c.moved) {
            // Reference left scaled by sin(beta - alpha) / sin(beta).
            const float beta = std::fabs(c.angle), alpha = 0.5f;
            // For 1.2 radians this is sin(0.7) / sin(1.2), about 0.69. For -2.0 it is sin(1.5) /
            // sin(2.0), about 1.10, so the reference can grow as well as shrink.
            EXPECT_NEAR(reference.x, std::sin(beta - alpha) / std::sin(beta), 1e-5f);
        } else {
            EXPECT_TRUE(Near(dir, before, 0.0f));
            EXPECT_EQ(reference.x, 1.0f);
        }
    }
    // Opposite directions: the result is the reference itself.
    CVector3 reference(0, 1, 0);
    CVector3 dir(0, -1, 0);
    // Here the angle is pi and its sine 0, so the ratio used above is undefined. The case needs
    // its own result, free of NaN.
    dir.Constrain(reference, cosLimit);
    EXPECT_TRUE(Near(dir, CVector3(0, 1, 0), 0.0f));
}
