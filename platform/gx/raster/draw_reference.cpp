// The reference pixel path: every covered pixel is found by evaluating the three edge functions from
// scratch, its attributes come from barycentric weights, and every stage reads the draw state as it
// is. Slow and plain; the fast path is tested against it.

#include "platform/gx/raster/raster_internal.h"

#include <algorithm>
#include <cmath>

namespace gx::raster::detail {

namespace {

struct Rgba {
    f32 c[4];
};

// Maps any texel index, also a negative one, into 0 to n - 1. Clamping holds the index at the
// nearest border. Repeating takes the remainder by n, and mirroring works on a period of 2n whose
// second half runs backwards. With n = 4, index -1 repeats to 3; mirrored, it becomes 7 and then 8
// - 1 - 7 = 0.
s32 wrap_ref(s32 i, s32 n, GXTexWrapMode m) {
    if (m == GX_CLAMP) return std::min(std::max(i, 0), n - 1);
    // The period is 64 bits wide because doubling n and the remainder below must not overflow.
    const s64 period = m == GX_MIRROR ? 2 * static_cast<s64>(n) : n;
    s64 r = static_cast<s64>(i) % period;
    // The C++ remainder keeps the sign of the dividend, so a negative index has to be moved up by
    // one period before it can be used.
    if (r < 0) r += period;
    if (m == GX_MIRROR && r >= n) r = period - 1 - r;
    return static_cast<s32>(r);
}

Rgba texel_rgba(Texel t) {
    return {{static_cast<f32>(tex::texel_r(t)), static_cast<f32>(tex::texel_g(t)),
             static_cast<f32>(tex::texel_b(t)), static_cast<f32>(tex::texel_a(t))}};
}

// Samples one mipmap level at normalised coordinates and returns unrounded components from 0 to
// 255, so that sample_ref can blend two levels before it rounds once. The level must exist in the
// texture; sample_ref keeps it within range.
Rgba sample_level(const Texture& t, const Sampler& sm, u32 level, bool linear, f32 s, f32 tt) {
    const s32 W = static_cast<s32>(tex::level_side(t.width, level));
    const s32 H = static_cast<s32>(tex::level_side(t.height, level));
    const Texel* img = t.level(level);
    if (!linear) {
        const s32 x = wrap_ref(static_cast<s32>(std::floor(s * W)), W, sm.wrapS);
        const s32 y = wrap_ref(static_cast<s32>(std::floor(tt * H)), H, sm.wrapT);
        return texel_rgba(img[y * W + x]);
    }
    // Texel centres lie at half positions, so half a texel is subtracted before the neighbours are
    // chosen. With s = 0.5 and W = 4, u is 1.5: texels 1 and 2 are read with a weight of one half
    // each.
    const f32 u = s * W - 0.5f, v = tt * H - 0.5f;
    const f32 fu0 = std::floor(u), fv0 = std::floor(v);
    const f32 fu = u - fu0, fv = v - fv0;
    // Both neighbours are wrapped on their own. At the edge of a repeating texture the last column
    // therefore blends with the first, and no index leaves the image.
    const s32 xs[2] = {wrap_ref(static_cast<s32>(fu0), W, sm.wrapS),
                       wrap_ref(static_cast<s32>(fu0) + 1, W, sm.wrapS)};
    const s32 ys[2] = {wrap_ref(static_cast<s32>(fv0), H, sm.wrapT),
                       wrap_ref(static_cast<s32>(fv0) + 1, H, sm.wrapT)};
    Rgba out{};
    for (u32 j = 0; j < 2; ++j)
        for (u32 i = 0; i < 2; ++i) {
            const f32 wgt = (i ? fu : 1 - fu) * (j ? fv : 1 - fv);
            const Rgba c = texel_rgba(img[ys[j] * W + xs[i]]);
            for (u32 k = 0; k < 4; ++k)
                out.c[k] += c.c[k] * wgt;
        }
    return out;
}

// Picks the filter and the mipmap level or levels from the raw level of detail, samples them and
// rounds the result to a packed texel. A missing or empty texture reads as 0 in all four
// components.
Texel sample_ref(const TexMap& map, f32 s, f32 t, f32 lodRaw) {
    const Texture* tx = map.texture;
    if (!tx || tx->levels == 0 || tx->texels.empty()) return 0;
    const Sampler& sm = map.sampler;
    // The last usable level, which bounds the level choices below and so keeps them inside the
    // texture.
    const f32 top = static_cast<f32>(std::min<u32>(tx->levels, tex::MAX_LEVELS) - 1);
    f32 lo = std::max(0.0f, sm.minLod), hi = std::min(top, sm.maxLod);
    // A lower bound above the upper one collapses the range to a single level that still exists.
    // The negated test also catches a NaN bound, for which a plain hi < lo would be false.
    if (!(hi >= lo)) lo = hi = std::min(lo, top);
    // The magnification filter needs a lower bound of zero as well: with minLod 2 and a raw value
    // of -1, the minification filter is used and the level is raised to 2.
    const bool magnify = lodRaw <= 0.0f && lo <= 0.0f;
    const GXTexFilter f = magnify ? sm.magFilter : sm.minFilter;
    const bool linear = f == GX_LINEAR || f == GX_LIN_MIP_NEAR || f == GX_LIN_MIP_LIN;
    Rgba r;
    if (magnify || f == GX_NEAR || f == GX_LINEAR) {
        r = sample_level(*tx, sm, 0, linear, s, t);
    } else {
        // The order of the two clamps keeps lod between lo and hi, and hi is never above the last
        // level.
        const f32 lod = std::min(hi, std::max(lo, lodRaw));
        if (f == GX_NEAR_MIP_NEAR || f == GX_LIN_MIP_NEAR) {
            // Rounds to the nearest level, halves upwards: 1.5 reads level 2 and 1.4 reads level
            // 1. Since lod is at most top, a whole number, rounding cannot pass the last level.
            r = sample_level(*tx, sm, static_cast<u32>(std::floor(lod + 0.5f)), linear, s, t);
        } else {
            const u32 l0 = static_cast<u32>(std::floor(lod));
            // At the last level there is no next one, so both samples come from the same level and
            // the fraction is set to zero. A lod of 1.25 mixes three quarters of level 1 with one
            // quarter of level 2.
            const u32 l1 = std::min<u32>(l0 + 1, static_cast<u32>(top));
            const f32 frac = l1 == l0 ? 0.0f : lod - static_cast<f32>(l0);
            const Rgba a = sample_level(*tx, sm, l0, linear, s, t);
            const Rgba b = sample_level(*tx, sm, l1, linear, s, t);
            for (u32 k = 0; k < 4; ++k)
                r.c[k] = a.c[k] + (b.c[k] - a.c[k]) * frac;
        }
    }
    auto q = [](f32 v) { return static_cast<u32>(std::min(255.0f, std::max(0.0f, std::floor(v + 0.5f)))); };
    return tex::pack_rgba(q(r.c[0]), q(r.c[1]), q(r.c[2]), q(r.c[3]));
}

s32 reference_clamp8(s32 v) {
    return std::min(255, std::max(0, v));
}

// Per-pixel values the texture environment reads.
struct TevInputs {
    s32 regs[4][4]; // PREV, REG0, REG1, REG2
    s32 tex[4];     // swapped texture colour
    s32 ras[4];     // swapped rasterised colour
    s32 konst[4];
};

// Returns component k of the chosen colour input. The alpha selectors return the same alpha value
// for each k, which spreads it over red, green and blue. Register values come back unclamped; the
// caller clamps where an operand must be a byte.
s32 colour_arg(const TevInputs& in, u8 arg, u32 k) {
    switch (arg & 15) {
    case GX_CC_CPREV:
        return in.regs[0][k];
    case GX_CC_APREV:
        return in.regs[0][3];
    case GX_CC_C0:
        return in.regs[1][k];
    case GX_CC_A0:
        return in.regs[1][3];
    case GX_CC_C1:
        return in.regs[2][k];
    case GX_CC_A1:
        return in.regs[2][3];
    case GX_CC_C2:
        return in.regs[3][k];
    case GX_CC_A2:
        return in.regs[3][3];
    case GX_CC_TEXC:
        return in.tex[k];
    case GX_CC_TEXA:
        return in.tex[3];
    case GX_CC_RASC:
        return in.ras[k];
    case GX_CC_RASA:
        return in.ras[3];
    case GX_CC_ONE:
        return 255;
    case GX_CC_HALF:
        return 128;
    case GX_CC_KONST:
        return in.konst[k];
    default:
        return 0;
    }
}

s32 alpha_arg(const TevInputs& in, u8 arg) {
    switch (arg & 7) {
    case GX_CA_APREV:
        return in.regs[0][3];
    case GX_CA_A0:
        return in.regs[1][3];
    case GX_CA_A1:
        return in.regs[2][3];
    case GX_CA_A2:
        return in.regs[3][3];
    case GX_CA_TEXA:
        return in.tex[3];
    case GX_CA_RASA:
        return in.ras[3];
    case GX_CA_KONST:
        return in.konst[3];
    default:
        return 0;
    }
}

// Evaluates a comparison operation on the colour inputs a and b. The R8, GR16 and BGR24 forms
// ignore k and so give one answer for the whole colour, while the RGB8 forms decide for component
// k alone.
bool compare_op(u8 op, const TevInputs& in, const TevCombiner& cc, u32 k) {
    auto packed = [&](u8 arg, u32 n) {
        u32 v = 0;
        // Component 0 lands in the lowest byte, so the highest component taken weighs most. For
        // two components, red 1 and green 2 pack to 0x0201, and green decides before red does.
        for (u32 i = 0; i < n; ++i)
            v |= static_cast<u32>(reference_clamp8(colour_arg(in, arg, i))) << (8 * i);
        return v;
    };
    switch (op) {
    case GX_TEV_COMP_R8_GT:
        return packed(cc.a, 1) > packed(cc.b, 1);
    case GX_TEV_COMP_R8_EQ:
        return packed(cc.a, 1) == packed(cc.b, 1);
    case GX_TEV_COMP_GR16_GT:
        return packed(cc.a, 2) > packed(cc.b, 2);
    case GX_TEV_COMP_GR16_EQ:
        return packed(cc.a, 2) == packed(cc.b, 2);
    case GX_TEV_COMP_BGR24_GT:
        return packed(cc.a, 3) > packed(cc.b, 3);
    case GX_TEV_COMP_BGR24_EQ:
        return packed(cc.a, 3) == packed(cc.b, 3);
    case GX_TEV_COMP_RGB8_GT:
        return reference_clamp8(colour_arg(in, cc.a, k)) > reference_clamp8(colour_arg(in, cc.b, k));
    default:
        return reference_clamp8(colour_arg(in, cc.a, k)) == reference_clamp8(colour_arg(in, cc.b, k));
    }
}

// Without clamping the result keeps a signed range of -1024 to 1023, so a later stage can read
// negative values or values above 255 through input d.
s32 finish(const TevCombiner& cc, s32 v) {
    return cc.clamp ? clamp_s32(v, 0, 255) : clamp_s32(v, -1024, 1023);
}

s32 bias_of(GXTevBias b) {
    return b == GX_TB_ADDHALF ? 128 : b == GX_TB_SUBHALF ? -128 : 0;
}

// Runs one stage: the colour and alpha results are worked out from the same register contents and
// stored at the end. The next stage sees them through in.regs, so stages must run in order.
void run_stage(const DrawState& s, const TevStage& st, TevInputs& in) {
    s32 rgb[3], a;
    const TevCombiner& cc = st.color;
    for (u32 k = 0; k < 3; ++k) {
        // Operation codes from 8 upwards are comparisons: input c is added to d when the
        // comparison holds, otherwise d passes alone. With d = 10 and c = 50 the result is 60 or
        // 10. Bias and scale play no part here.
        if (cc.op >= 8) {
            rgb[k] = finish(cc, colour_arg(in, cc.d, k) +
                                    (compare_op(cc.op, in, cc, k) ? reference_clamp8(colour_arg(in, cc.c, k)) : 0));
        } else {
            // Inputs a, b and c are limited to bytes, whereas d keeps its full signed register
            // range. The scale is passed as 1 for doubling, 2 for quadrupling and 0 otherwise,
            // with halving as a separate flag.
            rgb[k] = tev_combine(reference_clamp8(colour_arg(in, cc.a, k)), reference_clamp8(colour_arg(in, cc.b, k)),
                                 reference_clamp8(colour_arg(in, cc.c, k)), colour_arg(in, cc.d, k),
                                 cc.op == GX_TEV_SUB, bias_of(cc.bias),
                                 cc.scale == GX_CS_SCALE_2   ? 1
                                 : cc.scale == GX_CS_SCALE_4 ? 2
                                                             : 0,
                                 cc.scale == GX_CS_DIVIDE_2, cc.clamp);
        }
    }
    const TevCombiner& ac = st.alpha;
    if (ac.op >= 8) {
        bool cond;
        // In the alpha combiner the RGB8 codes compare the alpha inputs. The wider comparisons
        // below look at the stage's colour inputs instead, which is why they are given cc and not
        // ac.
        if (ac.op == GX_TEV_COMP_RGB8_GT)
            cond = reference_clamp8(alpha_arg(in, ac.a)) > reference_clamp8(alpha_arg(in, ac.b));
        else if (ac.op == GX_TEV_COMP_RGB8_EQ)
            cond = reference_clamp8(alpha_arg(in, ac.a)) == reference_clamp8(alpha_arg(in, ac.b));
        else
            cond = compare_op(ac.op, in, cc, 0);
        a = finish(ac, alpha_arg(in, ac.d) + (cond ? reference_clamp8(alpha_arg(in, ac.c)) : 0));
    } else {
        a = tev_combine(reference_clamp8(alpha_arg(in, ac.a)), reference_clamp8(alpha_arg(in, ac.b)), reference_clamp8(alpha_arg(in, ac.c)),
                        alpha_arg(in, ac.d), ac.op == GX_TEV_SUB, bias_of(ac.bias),
                        ac.scale == GX_CS_SCALE_2   ? 1
                        : ac.scale == GX_CS_SCALE_4 ? 2
                                                    : 0,
                        ac.scale == GX_CS_DIVIDE_2, ac.clamp);
    }
    (void)s;
    // The registers are written only after both results are known. A colour input may read a
    // register's alpha, and an alpha comparison may read its colour, so an earlier write would
    // feed this stage its own output.
    for (u32 k = 0; k < 3; ++k)
        in.regs[cc.dest & 3][k] = rgb[k];
    in.regs[ac.dest & 3][3] = a;
}

// Returns a blend factor between 0 and 1 for component k. The two colour codes mean the colour of
// the opposite side: as a source factor they read the destination colour, as a destination factor
// the source colour.
f32 blend_factor_ref(u8 code, bool source, const f32* src, const f32* dst, u32 k) {
    switch (code & 7) {
    case GX_BL_ZERO:
        return 0.0f;
    case GX_BL_ONE:
        return 1.0f;
    case GX_BL_SRCCLR:
        return (source ? dst[k] : src[k]) / 255.0f;
    case GX_BL_INVSRCCLR:
        return 1.0f - (source ? dst[k] : src[k]) / 255.0f;
    case GX_BL_SRCALPHA:
        return src[3] / 255.0f;
    case GX_BL_INVSRCALPHA:
        return 1.0f - src[3] / 255.0f;
    case GX_BL_DSTALPHA:
        return dst[3] / 255.0f;
    default:
        return 1.0f - dst[3] / 255.0f;
    }
}

// Receives assembled triangles and draws them at once. It holds only references, so the state,
// layout, frame buffer and statistics must outlive it.
class RefTriangles final : public TriangleSink {
public:
    RefTriangles(const DrawState& s, const AttrLayout& l, Efb& efb, DrawStats& st)
        : m_s(s), m_layout(l), m_efb(efb), m_stats(st) {}
    void triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) override;

private:
    void pixel(s32 x, s32 y, const ScreenVertex* v[3], const f64* lambda, const f64* dldx, const f64* dldy);

    const DrawState& m_s;
    const AttrLayout& m_layout;
    Efb& m_efb;
    DrawStats& m_stats;
};

// Twice the signed area of the triangle a, b, p in squared subpixel units. It is zero on the line
// through a and b and positive on the inner side of a triangle with positive winding. Integer
// arithmetic keeps the test on the edge exact.
s64 edge(const ScreenVertex& a, const ScreenVertex& b, s64 px, s64 py) {
    return static_cast<s64>(b.X - a.X) * (py - a.Y) - static_cast<s64>(b.Y - a.Y) * (px - a.X);
}

// Tells which edges own the pixel centres lying exactly on them: those going up the screen and
// horizontal ones going right. Two neighbouring triangles walk their shared edge in opposite
// directions, so just one of them owns such a centre, and no pixel is drawn twice or left out
// along the seam.
bool top_left(const ScreenVertex& a, const ScreenVertex& b) {
    const s32 ex = b.X - a.X, ey = b.Y - a.Y;
    return ey < 0 || (ey == 0 && ex > 0);
}

// Finds the covered pixels by testing the centre of each pixel in the clipped bounding box, then
// hands each one to pixel with its weights and their slopes.
void RefTriangles::triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    const ScreenVertex* v[3] = {&a, &b, &c};
    const f64 area = static_cast<f64>(edge(a, b, c.X, c.Y));
    // Triangles of zero area or negative winding draw nothing, so one meant to be seen must arrive
    // with positive winding. The test also protects the divisions by area below.
    if (area <= 0) return;
    // The weight of vertex i comes from the edge opposite it.
    const ScreenVertex* ea[3] = {&b, &c, &a};
    const ScreenVertex* eb[3] = {&c, &a, &b};
    f64 dldx[3], dldy[3];
    for (u32 i = 0; i < 3; ++i) {
        // The change of a weight over one whole pixel. Edge values are in subpixel units, hence
        // the factor SUBPIXEL. Texture level selection uses these slopes.
        dldx[i] = -static_cast<f64>(eb[i]->Y - ea[i]->Y) * SUBPIXEL / area;
        dldy[i] = static_cast<f64>(eb[i]->X - ea[i]->X) * SUBPIXEL / area;
    }
    // The limits of the frame buffer are applied along with the scissor, because pixel indexes the
    // buffers without a check of its own. Right and bottom are exclusive.
    const s32 left = std::max(0, m_s.scissor.left), top = std::max(0, m_s.scissor.top);
    const s32 right = std::min<s32>(EFB_WIDTH, m_s.scissor.right),
              bottom = std::min<s32>(EFB_HEIGHT, m_s.scissor.bottom);
    // The shift rounds down for negative coordinates too, and the added one makes the upper limit
    // exclusive while keeping the last pixel touched.
    const s32 minX = std::min({a.X, b.X, c.X}) >> SUBPIXEL_BITS,
              maxX = (std::max({a.X, b.X, c.X}) >> SUBPIXEL_BITS) + 1;
    const s32 minY = std::min({a.Y, b.Y, c.Y}) >> SUBPIXEL_BITS,
              maxY = (std::max({a.Y, b.Y, c.Y}) >> SUBPIXEL_BITS) + 1;
    for (s32 y = std::max(top, minY); y < std::min(bottom, maxY); ++y)
        for (s32 x = std::max(left, minX); x < std::min(right, maxX); ++x) {
            // Coverage is decided at the pixel's centre, half a pixel in from its corner.
            const s64 px = static_cast<s64>(x) * SUBPIXEL + SUBPIXEL / 2,
                      py = static_cast<s64>(y) * SUBPIXEL + SUBPIXEL / 2;
            bool inside = true;
            f64 lambda[3];
            for (u32 i = 0; i < 3; ++i) {
                const s64 e = edge(*ea[i], *eb[i], px, py);
                if (e < 0 || (e == 0 && !top_left(*ea[i], *eb[i]))) inside = false;
                // Each edge value over the whole area is the weight of the opposite vertex. The
                // three weights add up to 1, apart from rounding.
                lambda[i] = static_cast<f64>(e) / area;
            }
            if (inside) pixel(x, y, v, lambda, dldx, dldy);
        }
}

// Takes one covered pixel through depth, rasterised colours, texture stages, alpha test, fog and
// blending, and writes the result. The position must lie inside the frame buffer. Any failed test
// returns at once, so what was stored earlier stays stored.
void RefTriangles::pixel(s32 x, s32 y, const ScreenVertex* v[3], const f64* l, const f64* dldx,
                         const f64* dldy) {
    const DrawState& s = m_s;
    ++m_stats.pixelsTested;
    auto interp = [&](auto get) { return l[0] * get(*v[0]) + l[1] * get(*v[1]) + l[2] * get(*v[2]); };
    auto ddx = [&](auto get) { return dldx[0] * get(*v[0]) + dldx[1] * get(*v[1]) + dldx[2] * get(*v[2]); };
    auto ddy = [&](auto get) { return dldy[0] * get(*v[0]) + dldy[1] * get(*v[1]) + dldy[2] * get(*v[2]); };

    // Depth is interpolated directly, without the perspective correction that the attributes get.
    // It is limited and then quantised before the comparison, so that it is compared in the same
    // precision as the stored value.
    const f64 zf = interp([](const ScreenVertex& p) { return p.depth; });
    const u32 depth =
        m_efb.quantise_depth(static_cast<u32>(std::min<f64>(DEPTH_MAX, std::max<f64>(0.0, zf))));
    const f64 invW = interp([](const ScreenVertex& p) { return static_cast<f64>(p.invW); });
    // Multiplying an interpolated attribute by w undoes the perspective weighting. This needs
    // vertex attributes that were already multiplied by invW.
    const f64 w = 1.0 / invW;
    u32& zslot = m_efb.depth_row(static_cast<u32>(y))[x];
    u32& cslot = m_efb.colour_row(static_cast<u32>(y))[x];

    // The early depth test writes depth before the alpha test has run, so a pixel discarded later
    // still leaves its depth behind. The late test further down avoids that; only one of the two
    // runs for a draw.
    if (s.zEnable && s.zCompBeforeTex) {
        if (!compare(s.zFunc, depth, zslot)) return;
        if (s.zUpdate) zslot = depth;
    }

    // Rasterised colours.
    s32 ras[2][4] = {};
    for (u32 p = 0; p < 2; ++p) {
        if (m_layout.colour[p] < 0) continue;
        for (u32 k = 0; k < 4; ++k) {
            const u32 off = static_cast<u32>(m_layout.colour[p]) + k;
            const f64 val = interp([&](const ScreenVertex& q) { return static_cast<f64>(q.attr[off]); }) * w;
            ras[p][k] = static_cast<s32>(std::min(255.0, std::max(0.0, std::floor(val + 0.5))));
        }
    }

    // The registers are reloaded from the draw state for each pixel, since the stages overwrite
    // them and nothing may carry over to the next pixel.
    TevInputs in{};
    for (u32 r = 0; r < 4; ++r)
        for (u32 k = 0; k < 4; ++k)
            in.regs[r][k] = s.tevRegs[r][k];
    // At least one stage always runs, so the index of the last stage used after the loop is valid.
    const u32 stages = std::min<u32>(std::max<u32>(s.numTevStages, 1), 16);
    for (u32 i = 0; i < stages; ++i) {
        const TevStage& st = s.tev[i];
        Texel t = 0;
        if (st.texMap < 8 && st.texCoord < 8 && m_layout.tex[st.texCoord] >= 0) {
            const u32 off = static_cast<u32>(m_layout.tex[st.texCoord]);
            const bool proj = m_layout.projective[st.texCoord];
            auto S = [&](const ScreenVertex& q) { return static_cast<f64>(q.attr[off]); };
            auto T = [&](const ScreenVertex& q) { return static_cast<f64>(q.attr[off + 1]); };
            // The divisor is the third coordinate for a projective texture and invW otherwise.
            // Dividing S and T by it handles projection and perspective in one step.
            auto Q = [&](const ScreenVertex& q) { return static_cast<f64>(proj ? q.attr[off + 2] : q.invW); };
            const f64 qv = interp(Q);
            const f64 sv = interp(S) / qv, tv = interp(T) / qv;
            const TexMap& map = s.texMaps[st.texMap];
            f64 lod = 0;
            if (map.texture) {
                const f64 W = map.texture->width, H = map.texture->height;
                // The quotient rule applied to S / Q: the slope of S less the coordinate times the
                // slope of Q, over Q. The texture size turns the result into texels per pixel.
                const f64 dsdx = (ddx(S) - sv * ddx(Q)) / qv * W, dtdx = (ddx(T) - tv * ddx(Q)) / qv * H;
                const f64 dsdy = (ddy(S) - sv * ddy(Q)) / qv * W, dtdy = (ddy(T) - tv * ddy(Q)) / qv * H;
                // The longer of the horizontal and vertical footprints decides, so a surface seen
                // at a slant takes the smaller mipmap level image. A footprint of 4 texels per
                // pixel gives a level of 2 before the bias.
                const f64 rho = std::sqrt(std::max(dsdx * dsdx + dtdx * dtdx, dsdy * dsdy + dtdy * dtdy));
                // A footprint of zero has no finite logarithm, so a strongly negative level stands
                // in for it.
                lod = (rho > 0 ? std::log2(rho) : -128.0) + map.sampler.lodBias;
            }
            t = sample_ref(map, static_cast<f32>(sv), static_cast<f32>(tv), static_cast<f32>(lod));
        }
        const s32 texc[4] = {static_cast<s32>(tex::texel_r(t)), static_cast<s32>(tex::texel_g(t)),
                             static_cast<s32>(tex::texel_b(t)), static_cast<s32>(tex::texel_a(t))};
        const s32 zero[4] = {0, 0, 0, 0};
        // A stage whose channel is neither of the two colours, or whose colour the layout does not
        // carry, reads zeros.
        const s32* rc = zero;
        if (st.channel == GX_COLOR0A0 && m_layout.colour[0] >= 0) rc = ras[0];
        if (st.channel == GX_COLOR1A1 && m_layout.colour[1] >= 0) rc = ras[1];
        // The swap tables choose the source component for each output component. An entry of 3, 3,
        // 3, 3 spreads alpha over all four.
        for (u32 k = 0; k < 4; ++k) {
            in.tex[k] = texc[s.swapTable[st.texSwap & 3][k] & 3];
            in.ras[k] = rc[s.swapTable[st.rasSwap & 3][k] & 3];
            in.konst[k] = konst_select(s.konst, k < 3 ? st.kcsel : st.kasel, k);
        }
        run_stage(s, st, in);
    }
    // The pixel's colour comes from wherever the last stage wrote, which need not be the first
    // register. Colour and alpha can come from different registers. Both are limited to bytes for
    // the steps that follow.
    const TevStage& last = s.tev[stages - 1];
    f32 src[4] = {static_cast<f32>(reference_clamp8(in.regs[last.color.dest & 3][0])),
                  static_cast<f32>(reference_clamp8(in.regs[last.color.dest & 3][1])),
                  static_cast<f32>(reference_clamp8(in.regs[last.color.dest & 3][2])),
                  static_cast<f32>(reference_clamp8(in.regs[last.alpha.dest & 3][3]))};

    if (!alpha_test(s, static_cast<u32>(src[3]))) return;
    if (s.zEnable && !s.zCompBeforeTex) {
        if (!compare(s.zFunc, depth, zslot)) return;
        if (s.zUpdate) zslot = depth;
    }

    if (s.fog.type != GX_FOG_NONE) {
        const bool ortho = static_cast<u8>(s.fog.type) >= static_cast<u8>(GX_FOG_ORTHO_LIN);
        // Orthographic fog turns stored depth back into a distance between the near and far
        // planes; perspective fog uses w as the distance.
        f64 ze = ortho ? s.fog.nearZ + (static_cast<f64>(depth) / DEPTH_MAX) * (s.fog.farZ - s.fog.nearZ) : w;
        if (s.fog.rangeAdjust) {
            // The distance is scaled by a table with one entry per 32 columns from the centre, the
            // last entry serving everything further out. A pixel 100 columns away uses entry 3,
            // and a table value of 256 leaves the distance unchanged.
            const s32 idx = std::min(9, std::abs(x - s.fog.rangeCentre) / 32);
            ze *= s.fog.rangeTable[idx] / 256.0;
        }
        // When start and end coincide, the division is replaced by a hard step to a very large or
        // very small value on either side of the start.
        const f64 t = s.fog.end != s.fog.start ? (ze - s.fog.start) / (s.fog.end - s.fog.start)
                                               : (ze >= s.fog.start ? 1e30 : -1e30);
        const f32 ff = fog_factor(s.fog.type, static_cast<f32>(t));
        for (u32 k = 0; k < 3; ++k)
            src[k] = std::floor(src[k] + (s.fog.colour[k] - src[k]) * ff + 0.5f);
    }

    const Texel old = cslot;
    // A format without alpha reads as fully opaque, so its destination alpha factor is 1 and the
    // inverse factor is 0.
    const f32 dst[4] = {static_cast<f32>(tex::texel_r(old)), static_cast<f32>(tex::texel_g(old)),
                        static_cast<f32>(tex::texel_b(old)),
                        m_efb.has_alpha() ? static_cast<f32>(tex::texel_a(old)) : 255.0f};
    u32 out[4];
    for (u32 k = 0; k < 4; ++k) {
        f32 r;
        // Alpha goes through the same mode as the colours. Subtraction can go below zero and
        // blending above 255; the rounding after the switch brings both back into a byte.
        switch (s.blendMode) {
        case GX_BM_BLEND:
            r = src[k] * blend_factor_ref(s.blendSrc, true, src, dst, k) +
                dst[k] * blend_factor_ref(s.blendDst, false, src, dst, k);
            break;
        case GX_BM_LOGIC:
            r = static_cast<f32>(logic_op(s.logicOp, static_cast<u32>(src[k]), static_cast<u32>(dst[k])));
            break;
        case GX_BM_SUBTRACT:
            r = dst[k] - src[k];
            break;
        default:
            r = src[k];
            break;
        }
        out[k] = static_cast<u32>(std::min(255.0f, std::max(0.0f, std::floor(r + 0.5f))));
    }
    // The constant alpha replaces the result after blending, so it changes what is stored but not
    // the blend factors.
    if (s.dstAlphaEnable) out[3] = s.dstAlpha;
    const bool logicNoop = s.blendMode == GX_BM_LOGIC && s.logicOp == GX_LO_NOOP;
    Texel value = old;
    // The colour and alpha masks are separate: a masked part keeps the old bits. Red sits in the
    // lowest byte and alpha in the highest.
    if (s.colourUpdate && !logicNoop) value = (value & 0xFF000000u) | out[0] | (out[1] << 8) | (out[2] << 16);
    if (s.alphaUpdate && !logicNoop && m_efb.has_alpha()) value = (value & 0x00FFFFFFu) | (out[3] << 24);
    cslot = m_efb.quantise_colour(value);
    // Counts pixels that passed the tests, even if the masks left the stored colour as it was.
    ++m_stats.pixelsWritten;
}

} // namespace

// The layout is built once for the draw and shared by assemble and the sink, which must agree on
// where each attribute lies.
void draw_ref(Efb& efb, DrawStats& stats, const DrawState& state, GXPrimitive prim, const Vertex* v,
              u32 count) {
    const AttrLayout layout = make_layout(state);
    RefTriangles sink(state, layout, efb, stats);
    stats.triangles += assemble(state, layout, prim, v, count, sink);
}

} // namespace gx::raster::detail
