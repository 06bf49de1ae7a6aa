#pragma once
// The dummy shape file: a complete 16464-byte shape file built into the library and used wherever a
// named shape cannot be found (a texture reference then shows its one entry). Directory: one entry
// "fail" at offset 48; the entry is a 64 x 64 RGBA8 image in the tiled layout, opaque and mostly red
// (A 255, R 219, G 1, B 2) with a white cross, chained to a 'p' entry at 16448 holding "failed".
// Constant data, 32-byte aligned; any thread.

#include "lib/prism/shape.h"

#include <array>

namespace PrismInternal {

constexpr unsigned kFailedShapeSize = 16464;
alignas(32) extern const std::array<unsigned char, kFailedShapeSize> failed_shape;

// Its one image entry.
inline const SHAPE* FailedShapeEntry() {
    return reinterpret_cast<const SHAPE*>(failed_shape.data() + 48);
}

} // namespace PrismInternal
