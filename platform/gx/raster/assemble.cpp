// GXPrimitive assembly, clipping against the near and far planes and a guard band, projection to the
// viewport, culling. Lines and points become screen-aligned quads of the state's width and size.

#include "platform/gx/raster/raster_internal.h"

#include <algorithm>
#include <cmath>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gx::raster::detail {

namespace {

// The guard band keeps fixed-point screen coordinates well inside 64-bit edge arithmetic and keeps
// the interpolation planes well conditioned.
constexpr f32 GUARD_PIXELS = 2048.0f;
constexpr u32 MAX_POLY = 16;

struct Context {
    const DrawState& s;
    const AttrLayout& layout;
    TriangleSink& sink;
    f32 guardX, guardY; // guard band in units of w
    u64 triangles = 0;
    // The viewport's half sizes and depth range, as the projection to the screen uses them.
    f32 halfWidth = 0, halfHeight = 0;
    f64 farZ = 0, depthRange = 0;
    // Per vertex of the draw: transformed vertex, the planes it lies outside (bit per plane; 0x80
    // when it cannot be projected) and, when inside all of them, its screen form.
    const ClipVertex* cv = nullptr;
    const u8* outcode = nullptr;
    const ScreenVertex* sv = nullptr;
};

ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, f32 t, u32 n) {
    ClipVertex r;
    r.x = a.x + (b.x - a.x) * t;
    r.y = a.y + (b.y - a.y) * t;
    r.z = a.z + (b.z - a.z) * t;
    r.w = a.w + (b.w - a.w) * t;
    for (u32 i = 0; i < padded_attrs(n); ++i)
        r.attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
    return r;
}

// Signed distance to each clip plane; inside when >= 0.
f32 plane_distance(const Context& c, const ClipVertex& v, u32 plane) {
    switch (plane) {
    case 0:
        return v.z + v.w; // near: z/w >= -1
    case 1:
        return -v.z; // far: z/w <= 0
    case 2:
        return c.guardX * v.w - v.x;
    case 3:
        return c.guardX * v.w + v.x;
    case 4:
        return c.guardY * v.w - v.y;
    case 5:
        return c.guardY * v.w + v.y;
    default:
        return v.w - 1e-6f; // in front of the eye
    }
}

// The planes a vertex lies outside (bit p for plane_distance's plane p; a NaN counts as outside).
u8 outcode(const Context& c, const ClipVertex& v) {
    const f32 gx = c.guardX * v.w, gy = c.guardY * v.w;
    return static_cast<u8>((!(v.z + v.w >= 0) ? 1 : 0) | (!(-v.z >= 0) ? 2 : 0) | (!(gx - v.x >= 0) ? 4 : 0) |
                           (!(gx + v.x >= 0) ? 8 : 0) | (!(gy - v.y >= 0) ? 16 : 0) |
                           (!(gy + v.y >= 0) ? 32 : 0) | (!(v.w - 1e-6f >= 0) ? 64 : 0));
}

u32 clip_polygon(const Context& c, ClipVertex* poly, u32 n, ClipVertex* tmp) {
    for (u32 plane = 0; plane < 7 && n >= 3; ++plane) {
        bool allIn = true;
        f32 d[MAX_POLY];
        for (u32 i = 0; i < n; ++i) {
            d[i] = plane_distance(c, poly[i], plane);
            if (!(d[i] >= 0)) allIn = false;
        }
        if (allIn) continue;
        u32 m = 0;
        for (u32 i = 0; i < n && m + 2 <= MAX_POLY; ++i) {
            const u32 j = (i + 1) % n;
            const bool inI = d[i] >= 0, inJ = d[j] >= 0;
            if (inI) tmp[m++] = poly[i];
            if (inI != inJ) {
                const f32 t = d[i] / (d[i] - d[j]);
                if (t == t) tmp[m++] = lerp(poly[i], poly[j], t, c.layout.count);
            }
        }
        std::copy(tmp, tmp + m, poly);
        n = m;
    }
    return n >= 3 ? n : 0;
}

bool to_screen(const Context& c, const ClipVertex& v, ScreenVertex& out) {
    if (!(v.w > 0)) return false;
    const Viewport& vp = c.s.viewport;
    const f32 iw = v.w == 1.0f ? 1.0f : 1.0f / v.w; // orthographic views skip the division
    const f32 sx = vp.x + c.halfWidth * (1.0f + v.x * iw);
    const f32 sy = vp.y + c.halfHeight * (1.0f - v.y * iw);
    if (!(std::fabs(sx) < 1e6f) || !(std::fabs(sy) < 1e6f)) return false;
    // Nearest 1/16 pixel (|sx|, |sy| < 1e6 here, well inside floor_s32's range).
    out.X = floor_s32(sx * SUBPIXEL + 0.5f);
    out.Y = floor_s32(sy * SUBPIXEL + 0.5f);
    out.fx = static_cast<f32>(out.X) / SUBPIXEL;
    out.fy = static_cast<f32>(out.Y) / SUBPIXEL;
    const f64 zn = static_cast<f64>(v.z) * iw;
    f64 depth = (c.farZ + zn * c.depthRange) * DEPTH_MAX;
    out.depth = std::min<f64>(DEPTH_MAX, std::max<f64>(0.0, depth));
    out.invW = iw;
    const u32 n = padded_attrs(c.layout.count);
#if defined(__SSE2__)
    const __m128 w4 = _mm_set1_ps(iw);
    for (u32 i = 0; i < n; i += 4)
        _mm_storeu_ps(out.attr + i, _mm_mul_ps(_mm_loadu_ps(v.attr + i), w4));
#else
    for (u32 i = 0; i < n; ++i)
        out.attr[i] = v.attr[i] * iw;
#endif
    return true;
}

s64 area2(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d) {
    return static_cast<s64>(b.X - a.X) * (d.Y - a.Y) - static_cast<s64>(d.X - a.X) * (b.Y - a.Y);
}

// Emits one screen triangle with culling; positive area is clockwise on screen (front facing).
void emit(Context& c, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d, bool cull) {
    const s64 area = area2(a, b, d);
    if (area == 0) return;
    if (cull) {
        const GXCullMode m = c.s.cull;
        if (m == GX_CULL_ALL) return;
        if (m == GX_CULL_FRONT && area > 0) return;
        if (m == GX_CULL_BACK && area < 0) return;
    }
    ++c.triangles;
    if (area > 0)
        c.sink.triangle(a, b, d);
    else
        c.sink.triangle(a, d, b);
}

void triangle(Context& c, const ClipVertex& a, const ClipVertex& b, const ClipVertex& d) {
    ClipVertex poly[MAX_POLY], tmp[MAX_POLY];
    poly[0] = a, poly[1] = b, poly[2] = d;
    const u32 n = clip_polygon(c, poly, 3, tmp);
    if (n < 3) return;
    ScreenVertex sv[MAX_POLY];
    for (u32 i = 0; i < n; ++i)
        if (!to_screen(c, poly[i], sv[i])) return;
    for (u32 i = 1; i + 1 < n; ++i)
        emit(c, sv[0], sv[i], sv[i + 1], true);
}

// A triangle of the draw's vertices: inside every plane it goes straight to the screen, outside one
// plane with all three corners it is dropped, otherwise it is clipped.
void triangle_at(Context& c, u32 a, u32 b, u32 d) {
    const u8 oa = c.outcode[a], ob = c.outcode[b], od = c.outcode[d];
    if ((oa | ob | od) == 0) {
        emit(c, c.sv[a], c.sv[b], c.sv[d], true);
        return;
    }
    if (oa & ob & od) return;
    triangle(c, c.cv[a], c.cv[b], c.cv[d]);
}

// Clips a segment against the near and far planes; false when nothing remains.
bool clip_segment(const Context& c, ClipVertex& a, ClipVertex& b) {
    for (u32 plane = 0; plane < 2; ++plane) {
        const f32 da = plane_distance(c, a, plane), db = plane_distance(c, b, plane);
        if (da < 0 && db < 0) return false;
        if (da < 0)
            a = lerp(a, b, da / (da - db), c.layout.count);
        else if (db < 0)
            b = lerp(b, a, db / (db - da), c.layout.count);
    }
    return a.w > 0 && b.w > 0;
}

// A quad around screen points, half-extents hx, hy in pixels; corners take the given vertices' data.
void screen_quad(Context& c, const ScreenVertex& p0, const ScreenVertex& p1, s32 dx0, s32 dy0) {
    ScreenVertex q[4] = {p0, p1, p1, p0};
    q[0].X += dx0, q[0].Y += dy0;
    q[1].X += dx0, q[1].Y += dy0;
    q[2].X -= dx0, q[2].Y -= dy0;
    q[3].X -= dx0, q[3].Y -= dy0;
    for (auto& v : q)
        v.fx = static_cast<f32>(v.X) / SUBPIXEL, v.fy = static_cast<f32>(v.Y) / SUBPIXEL;
    emit(c, q[0], q[1], q[2], false);
    emit(c, q[0], q[2], q[3], false);
}

void line(Context& c, ClipVertex a, ClipVertex b) {
    if (!clip_segment(c, a, b)) return;
    ScreenVertex sa, sb;
    if (!to_screen(c, a, sa) || !to_screen(c, b, sb)) return;
    const s32 half = std::max<s32>(1, c.s.lineWidth * SUBPIXEL / 12);
    // Widen across the major axis, as the hardware does.
    if (std::abs(sb.X - sa.X) >= std::abs(sb.Y - sa.Y))
        screen_quad(c, sa, sb, 0, -half);
    else
        screen_quad(c, sa, sb, -half, 0);
}

void point(Context& c, const ClipVertex& a) {
    if (plane_distance(c, a, 0) < 0 || plane_distance(c, a, 1) < 0) return;
    ScreenVertex sa;
    if (!to_screen(c, a, sa)) return;
    const s32 half = std::max<s32>(1, c.s.pointSize * SUBPIXEL / 12);
    ScreenVertex l = sa, r = sa;
    l.X -= half, r.X += half;
    screen_quad(c, l, r, 0, -half);
}

} // namespace

// Vertices are transformed a block at a time, so that the transformed and projected forms stay in the
// cache while their primitives are drawn. A block holds whole primitives; strips and fans carry the
// vertices their next primitive shares into the following block.
constexpr u32 BLOCK = 384; // a multiple of 2, 3 and 4

struct alignas(RASTER_PAGE) Blocks { // at the same page offset in every process (raster.h)
    ClipVertex cv[BLOCK + 2];
    u8 outcode[BLOCK + 2];
    ScreenVertex sv[BLOCK + 2];
};

u64 assemble(const DrawState& s, const AttrLayout& layout, GXPrimitive prim, const Vertex* v, u32 count,
             TriangleSink& sink) {
    if (!s.xf || !v || count == 0) return 0;
    Context c{s, layout, sink, 1.0f, 1.0f};
    c.halfWidth = s.viewport.width * 0.5f;
    c.halfHeight = s.viewport.height * 0.5f;
    c.farZ = s.viewport.farZ;
    c.depthRange = static_cast<f64>(s.viewport.farZ) - s.viewport.nearZ;
    const f32 hw = std::max(1.0f, std::fabs(s.viewport.width) * 0.5f);
    const f32 hh = std::max(1.0f, std::fabs(s.viewport.height) * 0.5f);
    c.guardX = std::max(1.0f, GUARD_PIXELS / hw);
    c.guardY = std::max(1.0f, GUARD_PIXELS / hh);

    // The block buffers are large: one set per thread, made on its first draw.
    thread_local std::unique_ptr<Blocks> blocks;
    if (!blocks) blocks = std::make_unique<Blocks>();
    Blocks& b = *blocks;
    c.cv = b.cv;
    c.outcode = b.outcode;
    c.sv = b.sv;
    const VertexPlan plan(s, layout);
    // Transforms vertices [first, first + n) into slots [slot, slot + n).
    auto load = [&](u32 slot, u32 first, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            ClipVertex& cv = b.cv[slot + i];
            if (layout.count & 3) // the padding (the attributes in that vector are written next)
                std::fill(cv.attr + (layout.count & ~3u), cv.attr + padded_attrs(layout.count), 0.0f);
            if (!plan.unlitTexOnly || !process_vertex_unlit(plan, v[first + i], cv))
                process_vertex(plan, v[first + i], cv);
            const u8 code = outcode(c, cv);
            b.outcode[slot + i] = code == 0 && !to_screen(c, cv, b.sv[slot + i]) ? 0x80 : code;
        }
    };
    auto keep = [&](u32 to, u32 from) {
        b.cv[to] = b.cv[from];
        b.outcode[to] = b.outcode[from];
        b.sv[to] = b.sv[from];
    };

    switch (prim) {
    case GX_QUADS:
    case GX_TRIANGLES:
    case GX_LINES:
    case GX_POINTS: {
        const u32 size = prim == GX_QUADS ? 4 : prim == GX_TRIANGLES ? 3 : prim == GX_LINES ? 2 : 1;
        const u32 whole = count - count % size;
        for (u32 base = 0; base < whole; base += BLOCK) {
            const u32 n = std::min(BLOCK, whole - base);
            load(0, base, n);
            for (u32 i = 0; i < n; i += size) {
                switch (prim) {
                case GX_QUADS:
                    triangle_at(c, i, i + 1, i + 2);
                    triangle_at(c, i, i + 2, i + 3);
                    break;
                case GX_TRIANGLES:
                    triangle_at(c, i, i + 1, i + 2);
                    break;
                case GX_LINES:
                    line(c, b.cv[i], b.cv[i + 1]);
                    break;
                default:
                    point(c, b.cv[i]);
                    break;
                }
            }
        }
        break;
    }
    case GX_TRIANGLESTRIP:
    case GX_LINESTRIP: {
        // Slots 0 .. shared-1 hold the last vertices of the previous block.
        const u32 shared = prim == GX_TRIANGLESTRIP ? 2 : 1;
        if (count <= shared) break;
        u32 held = 0;  // vertices in slots already
        u32 next = 0;  // the next vertex to load
        u32 first = 0; // global index of slot 0
        while (next < count) {
            const u32 n = std::min(BLOCK + shared - held, count - next);
            load(held, next, n);
            next += n;
            const u32 slots = held + n;
            for (u32 i = 0; i + shared < slots; ++i) {
                if (prim == GX_LINESTRIP)
                    line(c, b.cv[i], b.cv[i + 1]);
                else if ((first + i) & 1)
                    triangle_at(c, i + 1, i, i + 2);
                else
                    triangle_at(c, i, i + 1, i + 2);
            }
            for (u32 k = 0; k < shared; ++k)
                keep(k, slots - shared + k);
            first += slots - shared;
            held = shared;
        }
        break;
    }
    case GX_TRIANGLEFAN: {
        // Slot 0 holds the centre; slot 1 the last vertex of the previous block.
        if (count < 3) break;
        load(0, 0, 1);
        u32 held = 1, next = 1;
        while (next < count) {
            const u32 n = std::min(BLOCK + 1 - held, count - next);
            load(held, next, n);
            next += n;
            const u32 slots = held + n;
            for (u32 i = 1; i + 1 < slots; ++i)
                triangle_at(c, 0, i, i + 1);
            keep(1, slots - 1);
            held = 2;
        }
        break;
    }
    default:
        break;
    }
    return c.triangles;
}

} // namespace gx::raster::detail
