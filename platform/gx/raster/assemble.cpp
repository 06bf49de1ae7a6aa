// GXPrimitive assembly, clipping against the near and far planes and a guard band, projection to the
// viewport, culling. Lines and points become screen-aligned quads of the state's width and size.

#include "platform/gx/raster/raster_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
    for (u32 i = 0; i < n; ++i)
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
    const f32 iw = 1.0f / v.w;
    const f32 sx = vp.x + vp.width * 0.5f * (1.0f + v.x * iw);
    const f32 sy = vp.y + vp.height * 0.5f * (1.0f - v.y * iw);
    if (!(std::fabs(sx) < 1e6f) || !(std::fabs(sy) < 1e6f)) return false;
    // Nearest 1/16 pixel (|sx|, |sy| < 1e6 here, well inside floor_s32's range).
    out.X = floor_s32(sx * SUBPIXEL + 0.5f);
    out.Y = floor_s32(sy * SUBPIXEL + 0.5f);
    out.fx = static_cast<f32>(out.X) / SUBPIXEL;
    out.fy = static_cast<f32>(out.Y) / SUBPIXEL;
    const f64 zn = static_cast<f64>(v.z) * iw;
    f64 depth = (vp.farZ + zn * (static_cast<f64>(vp.farZ) - vp.nearZ)) * DEPTH_MAX;
    out.depth = std::min<f64>(DEPTH_MAX, std::max<f64>(0.0, depth));
    out.invW = iw;
    for (u32 i = 0; i < c.layout.count; ++i)
        out.attr[i] = v.attr[i] * iw;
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

u64 assemble(const DrawState& s, const AttrLayout& layout, GXPrimitive prim, const Vertex* v, u32 count,
             TriangleSink& sink) {
    if (!s.xf || !v || count == 0) return 0;
    Context c{s, layout, sink, 1.0f, 1.0f};
    const f32 hw = std::max(1.0f, std::fabs(s.viewport.width) * 0.5f);
    const f32 hh = std::max(1.0f, std::fabs(s.viewport.height) * 0.5f);
    c.guardX = std::max(1.0f, GUARD_PIXELS / hw);
    c.guardY = std::max(1.0f, GUARD_PIXELS / hh);

    // Transformed vertices, in a buffer kept per thread so that a draw allocates nothing.
    thread_local std::vector<ClipVertex> buffer;
    if (buffer.size() < count) buffer.resize(count);
    thread_local std::vector<u8> outcodes;
    thread_local std::vector<ScreenVertex> screen;
    if (outcodes.size() < count) outcodes.resize(count), screen.resize(count);
    ClipVertex* cv = buffer.data();
    for (u32 i = 0; i < count; ++i) {
        process_vertex(s, layout, v[i], cv[i]);
        u8 code = 0;
        for (u32 p = 0; p < 7; ++p)
            if (!(plane_distance(c, cv[i], p) >= 0)) code = static_cast<u8>(code | (1u << p));
        if (code == 0 && !to_screen(c, cv[i], screen[i])) code = 0x80;
        outcodes[i] = code;
    }
    c.cv = cv;
    c.outcode = outcodes.data();
    c.sv = screen.data();

    switch (prim) {
    case GX_QUADS:
        for (u32 i = 0; i + 3 < count; i += 4) {
            triangle_at(c, i, i + 1, i + 2);
            triangle_at(c, i, i + 2, i + 3);
        }
        break;
    case GX_TRIANGLES:
        for (u32 i = 0; i + 2 < count; i += 3)
            triangle_at(c, i, i + 1, i + 2);
        break;
    case GX_TRIANGLESTRIP:
        for (u32 i = 0; i + 2 < count; ++i) {
            if (i & 1)
                triangle_at(c, i + 1, i, i + 2);
            else
                triangle_at(c, i, i + 1, i + 2);
        }
        break;
    case GX_TRIANGLEFAN:
        for (u32 i = 1; i + 1 < count; ++i)
            triangle_at(c, 0, i, i + 1);
        break;
    case GX_LINES:
        for (u32 i = 0; i + 1 < count; i += 2)
            line(c, cv[i], cv[i + 1]);
        break;
    case GX_LINESTRIP:
        for (u32 i = 0; i + 1 < count; ++i)
            line(c, cv[i], cv[i + 1]);
        break;
    case GX_POINTS:
        for (u32 i = 0; i < count; ++i)
            point(c, cv[i]);
        break;
    }
    return c.triangles;
}

} // namespace gx::raster::detail
