#pragma once
// Helpers shared by the API shim, the decoder and the journal of the graphics processor: big-endian
// access, vertex and texture sizes, copy line counts. Private to platform/gx.

#include "platform/gx/gx_state.h"

#include <cstring>

namespace gx {

inline u16 be16(const u8* p) {
    return static_cast<u16>((p[0] << 8) | p[1]);
}
inline u32 be24(const u8* p) {
    return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
}
inline u32 be32(const u8* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}
inline f32 bits_f32(u32 v) {
    f32 f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline u32 f32_bits(f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return v;
}
inline void put_be16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
inline void put_be32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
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

// Texture tiles: width and height in texels and bytes per tile; false for a format with no layout.
bool tex_tile(u32 format, u32& tileW, u32& tileH, u32& tileBytes);
// Bytes of `levels` levels of a tiled texture (0 for an invalid format).
u32 tex_size(u32 width, u32 height, u32 format, u32 levels);
// Levels a mip-mapped texture has down to 1x1.
u32 tex_full_levels(u32 width, u32 height);

// External-frame-buffer lines written by a display copy of `efbHeight` lines at 256/yScale.
u32 xfb_lines(u32 efbHeight, u32 yScale);

} // namespace gx
