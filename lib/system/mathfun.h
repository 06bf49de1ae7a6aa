#pragma once
// MathFun: free helpers used across the game code (objects, weapons, AI, scripts, effects, bots):
// the engine's own angle function, angle wrapping, pan and tilt differences towards a target,
// rotation of coordinate pairs, tolerance tests, clamping and the random numbers.
//
// Random numbers come from the game's one generator (a 32-bit linear congruential generator: each
// draw sets state = state x 1103515245 + 12345 and yields state & 0x7FFFFFFF). Wherever the game
// draws "rand()", it calls MathFunRandomUI32Raw: one shared sequence, seeded once at start-up by
// MathFunSRandom(OSGetTick()). The state is not locked: draw only from console threads (one runs
// at a time), so that a run replays exactly.

#include "lib/system/vmath.h"

#include <cmath>
#include <cstdint>

// The angle of (x, y) with the opposite sign of the usual two-argument arctangent, in [-pi, pi];
// (0, y > 0) gives -pi/2 and (0, y <= 0) gives +pi/2.
float MathFunAtan2F(float y, float x);
// a wrapped into [-pi, pi].
float MathFunNormalizeAngleNegativePiToPi(float a);
// x' = x c + z s, z' = z c - x s.
void MathFunRotateAboutY(float* x, float* z, float angle);
// x' = x c - y s, y' = x s + y c.
void MathFunRotateAboutZ(float* x, float* y, float angle);
// Pan (about z) from the heading `axis` towards `target` seen from `from`. Overwrites target with
// target - from.
float MathFunGetPanAngleDiffNoRoll(CVector3* from, CVector3* target, CVector3* axis);
// Tilt from the aim direction `aim` towards `target`, both seen without the pan. Overwrites target
// and aim.
float MathFunGetTiltAngleDiffNoRoll(CVector3* from, CVector3* target, CVector3* axis, CVector3* aim);
// The game's one float-to-int conversion, truncating towards zero as the console's conversion
// instruction does: values beyond the int range saturate, NaN gives INT32_MIN.
inline int32_t MathFunTruncToInt(float f) {
    if (std::isnan(f)) return INT32_MIN;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// -tolerance <= a <= tolerance.
bool MathFunCloseToZero(float a, float tolerance);

// low when value < low; value when value <= high; otherwise high (so a float NaN gives high).
template <typename T> T MathFunClamp(T value, T low, T high) {
    if (value < low) return low;
    if (value <= high) return value;
    return high;
}

void MathFunSRandom(unsigned seed);
// One draw, in [0, 2^31).
int MathFunRandomUI32Raw();
// -1 or +1.
int MathFunRandomSign();
// -1, 0 or +1.
int MathFunRandomSignOrZero();
// An integer from low to high inclusive.
long long MathFunRandomI64(long long low, long long high);
// low + (high - low) x draw / 2^31, in single precision.
float MathFunRandomReal(float low, float high);
// low when low equals high (no draw); otherwise MathFunRandomReal(low, high) with a random sign
// (the value's draw first, then the sign's).
float MathFunRandomRealSigned(float low, float high);
// An integer from 0 to 99.
long long MathFunGetRandomPercent();
// a < b: with a MathFunGetRandomPercent draw first, true with a chance of b percent.
bool MathFunTestPercent(long long a, long long b);
