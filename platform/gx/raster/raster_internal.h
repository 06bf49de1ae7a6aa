#pragma once
// Private to the rasteriser: the vertex pipeline's output, primitive assembly and clipping (shared by
// the fast and the reference pixel paths), and small numeric helpers.

#include "platform/gx/raster/raster.h"

#include <cmath>

namespace gx::raster::detail {

// Attributes carried from vertices to pixels: up to two colour pairs (r, g, b, a) and eight texture
// coordinates (s, t, q).
constexpr u32 MAX_ATTR = 2 * 4 + 8 * 3;

struct AttrLayout {
    u32 count = 0;
    s32 colour[2] = {-1, -1}; // offset of channel pair 0 / 1, -1 when no stage reads it
    s32 tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool projective[8] = {};   // q varies (3x4 generator)
    bool postIdentity[8] = {}; // the post-transform matrix is the identity: skipped
};
// Decides which attributes the draw's stages read.
AttrLayout make_layout(const DrawState& s);

// A vertex after transform, lighting and texture-coordinate generation.
struct ClipVertex {
    f32 x, y, z, w; // clip space
    f32 attr[MAX_ATTR];
};

// A vertex in screen space, ready for rasterisation.
struct ScreenVertex {
    s32 X, Y;           // 28.4 fixed point
    f32 fx, fy;         // X / 16, Y / 16
    f64 depth;          // 0 .. DEPTH_MAX
    f32 invW;           // 1 / w
    f32 attr[MAX_ATTR]; // attribute / w
};

constexpr s32 SUBPIXEL_BITS = 4;
constexpr s32 SUBPIXEL = 1 << SUBPIXEL_BITS;

// Transforms, lights and generates texture coordinates for one vertex.
void process_vertex(const DrawState& s, const AttrLayout& layout, const Vertex& in, ClipVertex& out);

// Receives the screen triangles of a draw (after clipping and culling), already wound so that the
// edge functions are non-negative inside.
struct TriangleSink {
    virtual void triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) = 0;
    virtual ~TriangleSink() = default;
};

// Assembles, clips, culls and projects the primitives of a draw, handing triangles to `sink`
// (lines and points become screen-aligned quads). Returns the number of triangles handed on.
u64 assemble(const DrawState& s, const AttrLayout& layout, GXPrimitive prim, const Vertex* v, u32 count,
             TriangleSink& sink);

// Saturating float-to-int: NaN gives 0, values beyond the range clamp.
inline s32 sat_s32(f32 f) {
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return 0x7FFFFF80;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<s32>(f);
}
// Floor to an integer for values within +-2^30 (others clamp there; NaN gives the lower bound).
inline s32 floor_s32(f32 f) {
    f = f > -1073741824.0f ? (f < 1073741824.0f ? f : 1073741824.0f) : -1073741824.0f;
    const s32 i = static_cast<s32>(f);
    return i - (f < static_cast<f32>(i));
}
inline s32 clamp_s32(s32 v, s32 lo, s32 hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// GXCompare function on two integers.
inline bool compare(GXCompare f, u32 a, u32 b) {
    switch (f) {
    case GX_NEVER:
        return false;
    case GX_LESS:
        return a < b;
    case GX_EQUAL:
        return a == b;
    case GX_LEQUAL:
        return a <= b;
    case GX_GREATER:
        return a > b;
    case GX_NEQUAL:
        return a != b;
    case GX_GEQUAL:
        return a >= b;
    default:
        return true;
    }
}

// Fog density factor in [0, 1] for a normalised distance t (0 at start, 1 at end) of the given type.
f32 fog_factor(GXFogType type, f32 t);

// Logic operation on 8-bit values.
inline u32 logic_op(u32 op, u32 s, u32 d) {
    switch (op & 15) {
    case GX_LO_CLEAR:
        return 0;
    case GX_LO_AND:
        return s & d;
    case GX_LO_REVAND:
        return s & ~d & 0xFF;
    case GX_LO_COPY:
        return s;
    case GX_LO_INVAND:
        return ~s & d & 0xFF;
    case GX_LO_NOOP:
        return d;
    case GX_LO_XOR:
        return s ^ d;
    case GX_LO_OR:
        return s | d;
    case GX_LO_NOR:
        return ~(s | d) & 0xFF;
    case GX_LO_EQUIV:
        return ~(s ^ d) & 0xFF;
    case GX_LO_INV:
        return ~d & 0xFF;
    case GX_LO_REVOR:
        return (s | ~d) & 0xFF;
    case GX_LO_INVCOPY:
        return ~s & 0xFF;
    case GX_LO_INVOR:
        return (~s | d) & 0xFF;
    case GX_LO_NAND:
        return ~(s & d) & 0xFF;
    default:
        return 0xFF;
    }
}

// The combiner's arithmetic on one component: d op lerp(a, b, c), bias, scale and clamp. `a`, `b`,
// `c` are clamped to 0..255 by the callers.
inline s32 tev_combine(s32 a, s32 b, s32 c, s32 d, bool sub, s32 bias, u32 scaleShift, bool divide,
                       bool clamp) {
    const s32 c1 = c + (c >> 7); // 255 counts as a whole
    const s32 lerp = (a * (256 - c1) + b * c1 + 128) >> 8;
    s32 v = d + (sub ? -lerp : lerp) + bias;
    v = divide ? (v >> 1) : (v << scaleShift);
    return clamp ? clamp_s32(v, 0, 255) : clamp_s32(v, -1024, 1023);
}

// Konst colour selector: component `comp` (0 r, 1 g, 2 b, 3 a) of the value it selects.
inline s32 konst_select(const u8 (*konst)[4], u32 sel, u32 comp) {
    static const u8 fractions[8] = {255, 223, 191, 159, 128, 96, 64, 32};
    if (sel < 8) return fractions[sel];
    if (sel >= 12 && sel < 16) return konst[sel - 12][comp];
    if (sel >= 16 && sel < 32) return konst[sel & 3][(sel - 16) >> 2];
    return 0;
}

} // namespace gx::raster::detail
