#pragma once
// Quaternions of the animation library: four floats x, y, z, w (the order of a pose's rotation
// slot), combined with the Hamilton product, built from Euler angles as the rotation about x, then
// y, then z. Plain inline functions in single precision; any thread.

#include "lib/prism/prism_types.h"

#include <cmath>

namespace PrismAnim {

// The graphics library's four floats: one type for both libraries.
using ::COORD4;

constexpr COORD4 kQuatIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// p ⊗ q: the rotation q followed by the rotation p.
inline COORD4 QuatMul(const COORD4& p, const COORD4& q) {
    return {p.w * q.x + q.w * p.x + p.y * q.z - p.z * q.y, p.w * q.y + q.w * p.y + p.z * q.x - p.x * q.z,
            p.w * q.z + q.w * p.z + p.x * q.y - p.y * q.x, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

// The rotation about x by ex, then about y by ey, then about z by ez (radians).
inline COORD4 QuatEuler(float ex, float ey, float ez) {
    const float cx = std::cos(ex * 0.5f), sx = std::sin(ex * 0.5f);
    const float cy = std::cos(ey * 0.5f), sy = std::sin(ey * 0.5f);
    const float cz = std::cos(ez * 0.5f), sz = std::sin(ez * 0.5f);
    return {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

// All four components times 1 / |q|.
inline void QuatNormalise(COORD4& q) {
    const float k = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q.x *= k;
    q.y *= k;
    q.z *= k;
    q.w *= k;
}

// a + frac × (b − a), component by component.
inline COORD4 QuatLerp(const COORD4& a, const COORD4& b, float frac) {
    return {a.x + frac * (b.x - a.x), a.y + frac * (b.y - a.y), a.z + frac * (b.z - a.z), a.w + frac * (b.w - a.w)};
}

// a toward b by t the shorter way round: when a·b <= 0, toward -b (a - t × (b + a)); normalised.
inline COORD4 QuatBlendShorter(const COORD4& a, const COORD4& b, float t) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    COORD4 q = dot <= 0.0f ? COORD4{a.x - t * (b.x + a.x), a.y - t * (b.y + a.y), a.z - t * (b.z + a.z),
                                    a.w - t * (b.w + a.w)}
                           : QuatLerp(a, b, t);
    QuatNormalise(q);
    return q;
}

} // namespace PrismAnim
