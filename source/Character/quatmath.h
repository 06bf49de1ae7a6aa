#pragma once
// Quaternion arithmetic of the tasks (x, y, z, w; Hamilton products) and the shorter-arc blend of a
// pose's rotations. Plain inline functions; any thread.

#include "lib/prism/transform.h"

#include <cmath>

namespace Norv {
namespace Character {

// p x q: the rotation q followed by p.
inline COORD4 QuatProduct(const COORD4& p, const COORD4& q) {
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
            p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

// (-x, -y, -z, w) / |q|^2; the identity for a zero quaternion.
inline COORD4 QuatInverse(const COORD4& q) {
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f, 1.0f};
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

// v rotated by q, through q's rotation matrix.
inline COORD3 QuatRotate(const COORD4& q, const COORD3& v) {
    Prism::Transform m;
    m.BuildQT(q.x, q.y, q.z, q.w, 0.0f, 0.0f, 0.0f);
    COORD3 out;
    m.TransformPoint(v, out);
    return out;
}

// The rotation at `rotation` (4 floats) moved toward `target` by f the shorter way round (when
// their dot product is at most 0, toward -target), then made unit length.
inline void BlendRotationToward(float* rotation, const float* target, float f) {
    float* p = rotation;
    const float* r = target;
    const float dot = p[0] * r[0] + p[1] * r[1] + p[2] * r[2] + p[3] * r[3];
    for (int k = 0; k < 4; ++k)
        p[k] = dot <= 0.0f ? p[k] - f * (r[k] + p[k]) : p[k] + f * (r[k] - p[k]);
    const float k = 1.0f / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3]);
    for (int i = 0; i < 4; ++i)
        p[i] *= k;
}

} // namespace Character
} // namespace Norv
