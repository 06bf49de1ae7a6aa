// CQuaternion: conversions to and from matrices and Euler angles, blending and products.

#include "lib/system/vmath.h"

#include <cmath>

// Converts rotations between quaternions, matrices and Euler angles, and blends and chains them.
// GetMatrix and Rotate expect unit length, which SetFromMatrix restores by ending in Normalize;
// Multiply and Slerp do not renormalise their results. Rotate goes through GetMatrix and the
// row-vector product of CMatrix, so the matrix layout fixes the direction of every turn.
void CQuaternion::Normalize() {
    const float len = std::sqrt(w * w + x * x + y * y + z * z);
    if (len == 0.0f) return; // no direction to keep: leave it as it is rather than divide by zero
    w /= len;
    x /= len;
    y /= len;
    z /= len;
}

// For the same axis and angle this is the transpose of CMatrix::BuildRot, so a positive angle
// turns row vectors the opposite way. SetFromMatrix reads the same layout back.
void CQuaternion::GetMatrix(CMatrix& out) const {
    float* m = out.m;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y - w * z);
    m[2] = 2.0f * (x * z + w * y);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y + w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z - w * x);
    m[7] = 0.0f;
    m[8] = 2.0f * (x * z - w * y);
    m[9] = 2.0f * (y * z + w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void CQuaternion::SetFromMatrix(const CMatrix& M) {
    const float* m = M.m;
    const float trace = m[0] + m[5] + m[10];
    if (trace > 0.0f) {
        // For a rotation matrix trace + 1 is 4w², so s is 2w and f is 1 / (4w); the differences of
        // mirrored elements are 4wx, 4wy and 4wz.
        const float s = std::sqrt(trace + 1.0f);
        w = s / 2.0f;
        const float f = 0.5f / s;
        x = (m[9] - m[6]) * f;
        y = (m[2] - m[8]) * f;
        z = (m[4] - m[1]) * f;
    } else {
        const float diag[3] = {m[0], m[5], m[10]};
        // With w small, the largest diagonal element picks the largest of x, y and z, which keeps
        // s at 1 or more for a rotation and the division well conditioned. A half turn about z has
        // the diagonal (-1, -1, 1): i = 2, s = 2, giving z = 1 and w = 0.
        int i = m[0] < m[5] ? 1 : 0;
        if (diag[i] < m[10]) i = 2;
        static const int next[3] = {1, 2, 0};
        const int j = next[i], k = next[j];
        auto at = [m](int r, int c) { return m[4 * r + c]; };
        const float s = std::sqrt(diag[i] - diag[j] - diag[k] + 1.0f);
        float q[3];
        q[i] = s / 2.0f;
        const float f = 0.5f / s;
        q[j] = (at(j, i) + at(i, j)) * f;
        q[k] = (at(k, i) + at(i, k)) * f;
        w = (at(k, j) - at(j, k)) * f;
        x = q[0];
        y = q[1];
        z = q[2];
    }
    Normalize();
}

// p turns about z, q about x and r about y. The result equals the z quaternion multiplied by the y
// one and then the x one, so Rotate applies them in that order.
void CQuaternion::SetFromEuler(float p, float q, float r) {
    const float sp = std::sin(p * 0.5f), cp = std::cos(p * 0.5f);
    const float sq = std::sin(q * 0.5f), cq = std::cos(q * 0.5f);
    const float sr = std::sin(r * 0.5f), cr = std::cos(r * 0.5f);
    x = cr * sq * cp - sr * cq * sp;
    y = cr * sq * sp + sr * cq * cp;
    z = cr * cq * sp - sr * sq * cp;
    w = cr * cq * cp + sr * sq * sp;
}

// The weights run from b to a: t = 0 gives b and t = 1 gives a, possibly negated.
void CQuaternion::Slerp(CQuaternion a, CQuaternion b, float t) {
    float d = a.Dot(b);
    if (d < 0.0f) {
        // Take the short arc: -a is the same rotation as a.
        a.w = -a.w;
        a.x = -a.x;
        a.y = -a.y;
        a.z = -a.z;
        d = -d;
    }
    float kb, ka;
    // Near-equal inputs are blended linearly, because sinTheta would approach zero as a divisor.
    if (1.0f - d <= 0.0005f) {
        kb = 1.0f - t;
        ka = t;
    } else {
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        kb = std::sin((1.0f - t) * theta) / sinTheta;
        ka = std::sin(t * theta) / sinTheta;
    }
    w = kb * b.w + ka * a.w;
    x = kb * b.x + ka * a.x;
    y = kb * b.y + ka * a.y;
    z = kb * b.z + ka * a.z;
}

// Hamilton product with q on the right; under Rotate, this rotation acts first and q second. The
// old components are saved because each line needs all of them.
void CQuaternion::Multiply(CQuaternion q) {
    const float w1 = w, x1 = x, y1 = y, z1 = z;
    const float w2 = q.w, x2 = q.x, y2 = q.y, z2 = q.z;
    w = w1 * w2 - (x1 * x2 + y1 * y2 + z1 * z2);
    x = (y1 * z2 - z1 * y2) + x1 * w2 + x2 * w1;
    y = (z1 * x2 - x1 * z2) + y1 * w2 + y2 * w1;
    z = (x1 * y2 - y1 * x2) + z1 * w2 + z2 * w1;
}

void CQuaternion::Rotate(CVector3& out, const CVector3& v) const {
    CMatrix m;
    GetMatrix(m);
    out = m.TransformVector(v);
}
