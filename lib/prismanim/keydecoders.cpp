// Key decoders: quaternions, Euler angles in degrees and translations read from big-endian frames.

#include "lib/prismanim/keydecoders.h"

#include "lib/prismanim/quaternion.h"

#include <cstring>

namespace PrismAnim {

namespace {

// Turns big-endian float keys into native pose values, rotations as a quaternion in out[0] to
// out[3] and translations in out[4] to out[6]. A numeric code selects a plain decoder or one that
// blends two keys by t. Each decoder moves its cursors past the key it read, so successive calls
// walk through a frame.
constexpr float kDegrees = 3.14159265358979323846f / 180.0f;

COORD4 ReadQuat(KeyCursor& cursor) {
    const COORD4 q{cursor[0].get(), cursor[1].get(), cursor[2].get(), cursor[3].get()};
    cursor += 4;
    return q;
}

COORD4 ReadEuler(KeyCursor& cursor) {
    const float ex = cursor[0].get(), ey = cursor[1].get(), ez = cursor[2].get();
    cursor += 3;
    return QuatEuler(ex * kDegrees, ey * kDegrees, ez * kDegrees);
}

void PutQuat(float* out, const COORD4& q) {
    // Relies on COORD4 being exactly four floats in x, y, z, w order.
    std::memcpy(out, &q, sizeof q);
}

} // namespace

void QuatF4(KeyCursor& cursor, float* out) {
    PutQuat(out, ReadQuat(cursor));
}

void EulF3(KeyCursor& cursor, float* out) {
    PutQuat(out, ReadEuler(cursor));
}

void TranF3(KeyCursor& cursor, float* out) {
    for (int c = 0; c < 3; ++c)
        out[4 + c] = cursor[c].get();
    cursor += 3;
}

void QuatF4Interp(float t, KeyCursor& cursorA, KeyCursor& cursorB, float* out) {
    const COORD4 a = ReadQuat(cursorA);
    PutQuat(out, QuatBlendShorter(a, ReadQuat(cursorB), t));
}

void EulF3Interp(float t, KeyCursor& cursorA, KeyCursor& cursorB, float* out) {
    // Both keys become quaternions before the blend; the angles themselves are never interpolated.
    const COORD4 a = ReadEuler(cursorA);
    PutQuat(out, QuatBlendShorter(a, ReadEuler(cursorB), t));
}

void TranF3Interp(float t, KeyCursor& cursorA, KeyCursor& cursorB, float* out) {
    for (int c = 0; c < 3; ++c) {
        const float a = cursorA[c].get(), b = cursorB[c].get();
        // With a = 2, b = 6 and t = 0.25 this gives 3; t is not clamped.
        out[4 + c] = a + t * (b - a);
    }
    cursorA += 3;
    cursorB += 3;
}

// Codes must mean the same here, in GetKeyInterpDecoder and in GetKeyDecoderFloats; an unknown one
// gives null.
KeyDecoder GetKeyDecoder(u32 code) {
    switch (code) {
    case 0: return QuatF4;
    case 1: return EulF3;
    case 2: return TranF3;
    default: return nullptr;
    }
}

KeyInterpDecoder GetKeyInterpDecoder(u32 code) {
    switch (code) {
    case 0: return QuatF4Interp;
    case 1: return EulF3Interp;
    case 2: return TranF3Interp;
    default: return nullptr;
    }
}

u32 GetKeyDecoderFloats(u32 code) {
    // Counts floats read, not written: an Euler key takes 3 though its decoder writes 4. Unknown
    // codes give 0.
    return code == 0 ? 4 : code < 3 ? 3 : 0;
}

} // namespace PrismAnim
