// Prism::Transform and MultMatrix.

#include "lib/prism/transform.h"

#include <cmath>

// Builds, multiplies and inverts 4 x 4 matrices for row vectors: a point stands on the left, so in
// a x b the effect of a comes first. The product is formed in a local matrix and copied out last,
// which lets the append and prepend methods pass this as both input and output. The rotation
// builders share SetRotation for rows 0 to 2 and then write row 3, so together they fill the whole
// matrix. ExtractQuatTrans relies on SetRotation's sign layout, so the two must change together.
void MultMatrix(const MATRIX4* a, const MATRIX4* b, MATRIX4* out) {
    MATRIX4 r;
    for (int i = 0; i < 4; ++i) {
        const float* ar = a->m[i];
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = ar[0] * b->m[0][j] + ar[1] * b->m[1][j] + ar[2] * b->m[2][j] + ar[3] * b->m[3][j];
    }
    *out = r;
}

namespace Prism {

namespace {
// Rows 0 to 2 of the rotation of the quaternion (x, y, z, w); column 3 zero. Row 3 is left alone.
void SetRotation(MATRIX4& o, float x, float y, float z, float w) {
    // For a quarter turn about z, (0, 0, 0.7071, 0.7071), row 0 comes out (0, 1, 0) and row 1 (-1,
    // 0, 0), so the x axis turns onto y. The formula expects unit length; a quaternion of all
    // zeros gives the identity.
    o.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    o.m[0][1] = 2.0f * (x * y + w * z);
    o.m[0][2] = 2.0f * (x * z - w * y);
    o.m[0][3] = 0.0f;
    // The w terms here have the opposite sign to those mirrored across the diagonal. Swapping the
    // signs would turn the other way.
    o.m[1][0] = 2.0f * (x * y - w * z);
    o.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    o.m[1][2] = 2.0f * (y * z + w * x);
    o.m[1][3] = 0.0f;
    o.m[2][0] = 2.0f * (x * z + w * y);
    o.m[2][1] = 2.0f * (y * z - w * x);
    o.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    o.m[2][3] = 0.0f;
}

void SetRow(MATRIX4& o, int r, float a, float b, float c, float d) {
    o.m[r][0] = a;
    o.m[r][1] = b;
    o.m[r][2] = c;
    o.m[r][3] = d;
}
} // namespace

void Transform::BuildIdentity() {
    BuildScale(1.0f, 1.0f, 1.0f, 1.0f);
}

void Transform::BuildMatrix(const MATRIX4* src) {
    *static_cast<MATRIX4*>(this) = *src;
}

void Transform::BuildScale(float sx, float sy, float sz, float sw) {
    SetRow(*this, 0, sx, 0.0f, 0.0f, 0.0f);
    SetRow(*this, 1, 0.0f, sy, 0.0f, 0.0f);
    SetRow(*this, 2, 0.0f, 0.0f, sz, 0.0f);
    SetRow(*this, 3, 0.0f, 0.0f, 0.0f, sw);
}

// The w of t goes into the corner unchanged, so an ordinary translation needs t->w = 1.
void Transform::BuildQuatTrans(const COORD4* q, const COORD4* t) {
    SetRotation(*this, q->x, q->y, q->z, q->w);
    SetRow(*this, 3, t->x, t->y, t->z, t->w);
}

void Transform::BuildQT(float qx, float qy, float qz, float qw, float tx, float ty, float tz) {
    SetRotation(*this, qx, qy, qz, qw);
    SetRow(*this, 3, tx, ty, tz, 1.0f);
}

// Scaling the rows means a point is scaled first, then rotated, then moved. With sx = 2 and no
// rotation, (1, 0, 0) lands on (2 + tx, ty, tz). Row 3 is written after the scaling, so the
// translation isn't scaled.
void Transform::BuildSQT(float sx, float sy, float sz, float qx, float qy, float qz, float qw, float tx,
                         float ty, float tz) {
    SetRotation(*this, qx, qy, qz, qw);
    const float scale[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] *= scale[r];
    SetRow(*this, 3, tx, ty, tz, 1.0f);
}

// For a transformed point, t takes effect after this matrix; with PreMult it takes effect before.
void Transform::PostMult(const Transform& t) {
    MultMatrix(this, &t, this);
}
void Transform::PreMult(const Transform& t) {
    MultMatrix(&t, this, this);
}
void Transform::AppendMatrix(const MATRIX4* mat) {
    MultMatrix(this, mat, this);
}
void Transform::PrependMatrix(const MATRIX4* mat) {
    MultMatrix(mat, this, this);
}

// When column 3 is (0, 0, 0, 1), this adds (x, y, z) to row 3 and changes nothing else. The full
// product is used so that a projective column 3 comes out right as well.
void Transform::AppendTranslate(float x, float y, float z) {
    Transform t;
    t.BuildIdentity();
    SetRow(t, 3, x, y, z, 1.0f);
    MultMatrix(this, &t, this);
}

// The new rotation and translation act on a point before the transform already held here.
void Transform::PrependQuatTrans(const COORD4* q, const COORD4* t) {
    Transform qt;
    qt.BuildQuatTrans(q, t);
    MultMatrix(&qt, this, this);
}

void Transform::Transpose() {
    // Visits the six pairs above the diagonal; going over the whole matrix would swap each pair
    // back again.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            const float v = m[r][c];
            m[r][c] = m[c][r];
            m[c][r] = v;
        }
}

void Transform::Transpose(const Transform& src, Transform& dst) {
    // The copying loop below would overwrite elements it has yet to read if both were one object.
    if (&src == &dst) {
        dst.Transpose();
        return;
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            dst.m[r][c] = src.m[c][r];
}

// Needs rows 0 to 2 to be perpendicular and of unit length. A scale of 2 would stay 2 instead of
// becoming 0.5.
void Transform::OrthoInverse() {
    // Both steps read the old rotation, which the loop overwrites.
    const MATRIX4 old = *this;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = old.m[c][r];
    // For a quarter turn about z with translation (5, 0, 0), the old rows are (0, 1, 0), (-1, 0,
    // 0) and (0, 0, 1), so the new translation is (0, 5, 0). That takes the moved origin (5, 0, 0)
    // back to zero.
    const float tx = old.m[3][0], ty = old.m[3][1], tz = old.m[3][2];
    for (int i = 0; i < 3; ++i)
        m[3][i] = -(tx * old.m[i][0] + ty * old.m[i][1] + tz * old.m[i][2]);
}

void Transform::TransformPoint(const COORD3& in, COORD3& out) const {
    // Copied first because out may be the same object and is written one component at a time.
    const float x = in.x, y = in.y, z = in.z;
    out.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    out.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    out.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
}

void Transform::TransformPoint(const COORD4& in, COORD4& out) const {
    // With w = 0 the translation row drops out, so a direction is rotated without being moved.
    const float x = in.x, y = in.y, z = in.z, w = in.w;
    out.x = x * m[0][0] + y * m[1][0] + z * m[2][0] + w * m[3][0];
    out.y = x * m[0][1] + y * m[1][1] + z * m[2][1] + w * m[3][1];
    out.z = x * m[0][2] + y * m[1][2] + z * m[2][2] + w * m[3][2];
    out.w = x * m[0][3] + y * m[1][3] + z * m[2][3] + w * m[3][3];
}

void Transform::ExtractQuatTrans(COORD4* q, COORD4* t) const {
    // For a unit quaternion the trace is 4w² - 1. A positive trace therefore means w is above one
    // half in size, and dividing by the root is well conditioned. The identity has trace 3, root 2
    // and w = 1.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f);
        q->w = s / 2.0f;
        const float r = 0.5f / s;
        // Each difference of mirrored elements is 4w times one component, and r is 1 / (4w). The
        // root is positive, so a quaternion with negative w comes back with its signs flipped,
        // which is the same rotation.
        q->x = (m[1][2] - m[2][1]) * r;
        q->y = (m[2][0] - m[0][2]) * r;
        q->z = (m[0][1] - m[1][0]) * r;
    } else {
        // Largest diagonal element, ties going to the earlier one.
        int i = 0;
        // The largest diagonal element belongs to the largest of x, y and z, which makes the best
        // divisor when w is small.
        if (m[1][1] > m[0][0]) i = 1;
        if (m[2][2] > m[i][i]) i = 2;
        // A zero root would divide by zero; the other three components then come out 0.
        auto half_inverse = [](float s) { return s == 0.0f ? 0.0f : 0.5f / s; };
        if (i == 0) {
            // The root is 2|x|. A half turn about x has diagonal (1, -1, -1), so the root is 2, x
            // is 1 and the other components are 0.
            const float s = std::sqrt(m[0][0] - (m[1][1] + m[2][2]) + 1.0f);
            q->x = s / 2.0f;
            const float r = half_inverse(s);
            q->w = (m[1][2] - m[2][1]) * r;
            // Sums of mirrored elements give products of two axis components, here 4xy, while the
            // difference used for w gives 4wx.
            q->y = (m[0][1] + m[1][0]) * r;
            q->z = (m[0][2] + m[2][0]) * r;
        } else if (i == 1) {
            // The same steps with y as the divisor; the indices move round by one.
            const float s = std::sqrt(m[1][1] - (m[2][2] + m[0][0]) + 1.0f);
            q->y = s / 2.0f;
            const float r = half_inverse(s);
            q->w = (m[2][0] - m[0][2]) * r;
            q->x = (m[1][0] + m[0][1]) * r;
            q->z = (m[1][2] + m[2][1]) * r;
        } else {
            // The same steps with z as the divisor.
            const float s = std::sqrt(m[2][2] - (m[0][0] + m[1][1]) + 1.0f);
            q->z = s / 2.0f;
            const float r = half_inverse(s);
            q->w = (m[0][1] - m[1][0]) * r;
            q->x = (m[2][0] + m[0][2]) * r;
            q->y = (m[2][1] + m[1][2]) * r;
        }
    }
    t->x = m[3][0];
    t->y = m[3][1];
    t->z = m[3][2];
    t->w = m[3][3];
}

} // namespace Prism
