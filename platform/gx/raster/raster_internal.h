#pragma once
// Private to the rasteriser: the vertex pipeline's output, primitive assembly and clipping (shared by
// the fast and the reference pixel paths), and small numeric helpers.

#include "platform/gx/raster/raster.h"

#include <cmath>
#include <type_traits>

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

// Attributes are carried padded to a multiple of four (the padding holds zeros), so that whole
// vectors of them can be moved.
inline u32 padded_attrs(u32 count) {
    return (count + 3) & ~3u;
}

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

// What a draw's vertices go through, decided once per draw: the projection, whether normals are
// needed, each colour pair's path and each texture-coordinate generator's source and matrices.
struct VertexPlan {
    // A 3x4 matrix of transform memory as its four columns (the fourth lane zero), so that a vector
    // product is column times component, summed in the order the rows' dot products use.
    struct Columns {
        alignas(16) f32 c[4][4];
        void load(const f32* mem, u32 row, u32 rows);
    };

    const DrawState* s = nullptr;
    const AttrLayout* layout = nullptr;
    bool perspective = false;
    bool needNormal = false;
    Columns pos;                       // the draw's position matrix
    alignas(16) f32 projScale[4] = {}; // clip = projScale * eye + projOffset * (z, z, 1, _) or (1, 1, 1, _)
    alignas(16) f32 projOffset[4] = {};
    struct Pair {
        s32 offset = -1;  // in ClipVertex::attr, -1 when no stage reads it
        bool lit = false; // either channel lit
        bool colourFromVertex = false, alphaFromVertex = false; // unlit material sources
    } pair[2];
    struct Gen {
        u32 coord = 0;  // generated coordinate
        s32 offset = 0; // in ClipVertex::attr
        u8 source = 0;  // GXTexGenSrc
        u8 rows = 0;    // matrix rows applied (2 or 3), 0 for other generator types
        bool normalise = false, postIdentity = false, projective = false;
        u32 postRow = 0; // post-transform matrix row
        Columns matrix;  // the generator's matrix (when `rows`)
    } gen[8];
    u32 numGens = 0;
    // No stage-read colour is lit, and every generator is a matrix product of a texture coordinate
    // without normalising or post-transform: process_vertex_unlit applies.
    bool unlitTexOnly = false;

    VertexPlan(const DrawState& state, const AttrLayout& attrs);
};

// Transforms, lights and generates texture coordinates for one vertex.
void process_vertex(const VertexPlan& plan, const Vertex& in, ClipVertex& out);
// The same for a plan with `unlitTexOnly`; false (nothing done) for a vertex that carries its own
// matrix indices.
bool process_vertex_unlit(const VertexPlan& plan, const Vertex& in, ClipVertex& out);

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

// Calls fn(std::integral_constant<GXCompare, f>{}) for the comparison f, so that loops over many
// values can be instantiated per function.
template <typename Fn> decltype(auto) with_compare(GXCompare f, Fn&& fn) {
    switch (f) {
    case GX_NEVER:
        return fn(std::integral_constant<GXCompare, GX_NEVER>{});
    case GX_LESS:
        return fn(std::integral_constant<GXCompare, GX_LESS>{});
    case GX_EQUAL:
        return fn(std::integral_constant<GXCompare, GX_EQUAL>{});
    case GX_LEQUAL:
        return fn(std::integral_constant<GXCompare, GX_LEQUAL>{});
    case GX_GREATER:
        return fn(std::integral_constant<GXCompare, GX_GREATER>{});
    case GX_NEQUAL:
        return fn(std::integral_constant<GXCompare, GX_NEQUAL>{});
    case GX_GEQUAL:
        return fn(std::integral_constant<GXCompare, GX_GEQUAL>{});
    default:
        return fn(std::integral_constant<GXCompare, GX_ALWAYS>{});
    }
}

// The alpha test: both comparisons against their references, combined by the state's operation.
inline bool alpha_test(const DrawState& s, u32 alpha) {
    const bool p0 = compare(s.alphaComp0, alpha, s.alphaRef0), p1 = compare(s.alphaComp1, alpha, s.alphaRef1);
    switch (s.alphaOp) {
    case GX_AOP_AND:
        return p0 && p1;
    case GX_AOP_OR:
        return p0 || p1;
    case GX_AOP_XOR:
        return p0 != p1;
    default:
        return p0 == p1;
    }
}

// The fast path merges shaded pixels into the frame buffer (alpha test, late depth, fog, blending,
// logic and subtract modes, constant alpha, write masks) a vector at a time; the per-pixel merge it
// follows stays as its reference, and tests compare the two bit for bit. Process-wide, for tests: set
// it while no draw runs.
bool per_pixel_merge();
void set_per_pixel_merge(bool on);

// Large draws are rasterised tile by tile (draw_fast.cpp); off, every triangle is drawn whole in
// turn. Both give the same pictures. Process-wide, for tests and benchmarks: set it while no draw runs.
bool tiling();
void set_tiling(bool on);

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
