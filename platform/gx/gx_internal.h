#pragma once
// Helpers shared by the API shim, the decoder and the journal of the graphics processor: float bits,
// vertex and texture sizes, copy line counts. Private to platform/gx. Big-endian access is
// platform/bytes.h.

#include "platform/bytes.h"
#include "platform/gx/gx_state.h"

#include <bit>

namespace gx {

inline f32 bits_f32(u32 v) {
    return std::bit_cast<f32>(v);
}
inline u32 f32_bits(f32 f) {
    return std::bit_cast<u32>(f);
}

// Bytes of one component of a position, normal or texture coordinate (0 for an invalid type).
inline u32 comp_size(u32 type) {
    switch (type) {
    case GX_U8:
    case GX_S8:
        return 1;
    case GX_U16:
    case GX_S16:
        return 2;
    case GX_F32:
        return 4;
    default:
        return 0;
    }
}

// Bytes of one colour (0 for an invalid type).
inline u32 color_size(u32 type) {
    switch (type) {
    case GX_RGB565:
        return 2;
    case GX_RGB8:
        return 3;
    case GX_RGBX8:
        return 4;
    case GX_RGBA4:
        return 2;
    case GX_RGBA6:
        return 3;
    case GX_RGBA8:
        return 4;
    default:
        return 0;
    }
}

// Bytes of one vertex in the stream for a descriptor (GXAttrType per attribute 0..20; the normal's
// entry covers GX_VA_NBT) and an attribute format.
u32 vertex_size(const u8 vcd[GX_VA_MAX_ATTR], const GxVtxFmt& fmt);

// Bytes of `levels` levels of a tiled texture or copy (0 for a format with no tile layout,
// platform/gx/texture/texture.h).
u32 tex_size(u32 width, u32 height, u32 format, u32 levels);
// Levels a mip-mapped texture has down to 1x1.
u32 tex_full_levels(u32 width, u32 height);

// External-frame-buffer lines written by a display copy of `efbHeight` lines at 256/yScale.
u32 xfb_lines(u32 efbHeight, u32 yScale);

} // namespace gx
