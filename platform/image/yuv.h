#pragma once
// Conversions between RGB and the external frame buffer's YUV 4:2:2 (BT.601, studio range: Y 16-235,
// U and V 16-240 around 128), in 8.8 fixed point. Pure functions, safe on any thread. This is the one
// conversion of the host: the graphics processor's display copy builds the external frame buffer with
// `rgb_to_yuv422` and the presenter reads it back with `yuv422_to_rgb`, so both agree to the bit.

#include "platform/types.h"

namespace platform {

struct Yuv {
    u8 y, u, v;
};
Yuv yuv_from_rgb(u8 r, u8 g, u8 b);
void rgb_from_yuv(u8 y, u8 u, u8 v, u8 rgb[3]);

// `yuv` holds `height` rows of `strideBytes` each; each row's first `width` pixels (as pairs Y0 U
// Y1 V; an odd last pixel uses its pair's chroma) become `width` RGB triples in `rgb`, rows packed.
// `strideBytes` must be at least ((width + 1) / 2) * 4.
// Eight pixels at a time with vector instructions; the same bits as the plain per-pixel reference.
void yuv422_to_rgb(const u8* yuv, u32 width, u32 height, u32 strideBytes, u8* rgb);
void yuv422_to_rgb_reference(const u8* yuv, u32 width, u32 height, u32 strideBytes, u8* rgb);
// The reverse: each pair's chroma is the mean of its two pixels' chroma (rounded up); an odd last
// pixel pairs with itself.
void rgb_to_yuv422(const u8* rgb, u32 width, u32 height, u8* yuv, u32 strideBytes);

} // namespace platform
