#pragma once
// Key decoders of the raw pose channel: each reads one bone's stored values from a frame of
// big-endian floats and writes them into the bone's record of a pose. The channel's decoder tables
// name one per stored group; `cursor` points at the group's first float and is advanced past what
// is read, so a bone's decoders run one after another over its frame.
//
// `out` points at the bone's rotation slot (pose floats 12b + 4 onward): the rotation decoders
// write out[0..3] (x, y, z, w), the translation decoders out[4..6] (pose floats 12b + 8 to 12b + 10).
// Scale is never written.
//
//   QuatF4  four floats, the quaternion as stored.
//   EulF3   three angles in degrees, the rotation about x, then y, then z (quaternion.h).
//   TranF3  three floats, the translation.
//
// The `Interp` forms read the same group from two frames (cursorA for the frame at or before the
// time, cursorB for the one after), advance both cursors and write the blend at `t` in [0, 1]:
// rotations by the shorter way round (when a·b <= 0 toward -b) and normalised, translations
// linearly. Nothing is kept between calls: any thread may call them at once. The caller
// guarantees the floats lie inside its accepted map.

#include "platform/bytes.h"

namespace PrismAnim {

// A cursor over a frame's floats as stored in the bank.
using KeyCursor = const BigEndian<f32>*;

// The decoder tables' two kinds of entries.
using KeyDecoder = void (*)(KeyCursor& cursor, float* out);
using KeyInterpDecoder = void (*)(float t, KeyCursor& cursorA, KeyCursor& cursorB, float* out);

void QuatF4(KeyCursor& cursor, float* out);
void EulF3(KeyCursor& cursor, float* out);
void TranF3(KeyCursor& cursor, float* out);

void QuatF4Interp(float t, KeyCursor& cursorA, KeyCursor& cursorB, float* out);
void EulF3Interp(float t, KeyCursor& cursorA, KeyCursor& cursorB, float* out);
void TranF3Interp(float t, KeyCursor& cursorA, KeyCursor& cursorB, float* out);

// The decoders of a stored code (0 quaternion, 1 Euler angles in degrees, 2 translation), with
// the number of floats each consumes; null and 0 for any other code.
KeyDecoder GetKeyDecoder(u32 code);
KeyInterpDecoder GetKeyInterpDecoder(u32 code);
u32 GetKeyDecoderFloats(u32 code);

} // namespace PrismAnim
