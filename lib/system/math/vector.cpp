// CVector3 operations and the angle units of the rotation builders.

#include "lib/system/vmath.h"
#include "lib/system/mathfun.h"

#include <cmath>

namespace {
// 2^24 / (2 pi) and 2 pi / 2^24 in single precision.
constexpr float kUnitsPerRadian = 2670176.75f;
// A full turn is 2^24 units, so a quarter turn is 4194304.
constexpr float kRadiansPerUnit = 3.7450704e-07f;
} // namespace

int MathAngleToUnits(float radians) {
    // Truncation moves the angle towards zero by less than one unit. Angles beyond about 128 turns
    // saturate at the int limits.
    return MathFunTruncToInt(radians * kUnitsPerRadian);
}

void MathSinCos(int units, float* sine, float* cosine) {
    // Units are not wrapped to one turn; beyond 2^24 in magnitude the conversion to float may
    // round them.
    const float a = static_cast<float>(units) * kRadiansPerUnit;
    *sine = std::sin(a);
    *cosine = std::cos(a);
}

void MathLLAngleInit() {}

float CVector3::Length() const {
    return std::sqrt(LengthSquared());
}

// Returns the length from before the division. A zero vector is left unchanged and returns 0, so
// the caller can detect it.
float CVector3::Normalize() {
    const float len = Length();
    if (len != 0.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
    return len;
}

float CVector3::DistanceSquared(const CVector3& o) const {
    const float dx = x - o.x, dy = y - o.y, dz = z - o.z;
    return dx * dx + dy * dy + dz * dz;
}

float CVector3::Distance(const CVector3& o) const {
    return std::sqrt(DistanceSquared(o));
}

float CVector3::DistanceSquaredXY(const CVector3& o) const {
    const float dx = x - o.x, dy = y - o.y;
    return dx * dx + dy * dy;
}

float CVector3::DistanceXY(const CVector3& o) const {
    return std::sqrt(DistanceSquaredXY(o));
}

void CVector3::RotateAboutX(float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    // ny and nz both need the old y and z, so the members are stored afterwards.
    const float ny = y * c - z * s;
    const float nz = y * s + z * c;
    y = ny;
    z = nz;
}

void CVector3::RotateAboutZ(float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    const float nx = x * c - y * s;
    const float ny = x * s + y * c;
    x = nx;
    y = ny;
}

// Limits the angle between this vector and reference to acos(cosLimit); both must have unit length
// for the dot product to be a cosine. Within the limit nothing changes.
void CVector3::Constrain(CVector3& reference, float cosLimit) {
    const float d = Dot(reference);
    if (d + 1.0f < 0.0001f) {
        // Nearly opposite: no unique great circle to move along, take the reference itself.
        *this = reference;
        return;
    }
    if (d < cosLimit) {
        const float alpha = std::acos(cosLimit);
        const float beta = std::acos(d);
        const float sinBeta = std::sin(beta);
        // Spherical blend along the arc, landing exactly alpha away from reference. With beta at
        // 90 degrees and a limit of 30, kThis is 0.5 and kRef is 0.866.
        const float kThis = std::sin(alpha) / sinBeta;
        const float kRef = std::sin(beta - alpha) / sinBeta;
        // Scales the caller's vector in place, so reference no longer has unit length after a
        // clamp.
        reference *= kRef;
        x = x * kThis + reference.x;
        y = y * kThis + reference.y;
        z = z * kThis + reference.z;
    }
}
