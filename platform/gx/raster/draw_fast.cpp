// The fast path: fixed-point edge functions walked over the triangle's bounding box, attribute planes
// stepped per pixel with one reciprocal for perspective, integer texture filtering on packed texels,
// and a texture environment driven by bank indices compiled once per draw.

#include "platform/gx/raster/pixel_fast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gx::raster {

namespace detail {

namespace {

inline s32 wrap_coord(s32 x, s32 n, GXTexWrapMode m) {
    switch (m) {
    case GX_REPEAT:
        if ((n & (n - 1)) == 0) return x & (n - 1);
        x %= n;
        return x < 0 ? x + n : x;
    case GX_MIRROR: {
        const s32 p = 2 * n;
        s32 r = x % p;
        if (r < 0) r += p;
        return r < n ? r : p - 1 - r;
    }
    default:
        return x < 0 ? 0 : (x >= n ? n - 1 : x);
    }
}

// Lerp of packed RGBA8 texels with an 8-bit weight, two components per multiply.
inline u32 lerp_texel(u32 a, u32 b, u32 f) {
    const u32 g = 256 - f;
    const u32 rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
    const u32 ga = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
    return rb | ga;
}

// log2 with a small error (about 0.005), from the float's exponent and a quadratic on its mantissa.
inline f32 fast_log2(f32 x) {
    if (!(x > 0)) return -128.0f;
    u32 bits;
    std::memcpy(&bits, &x, 4);
    const f32 e = static_cast<f32>(static_cast<s32>((bits >> 23) & 0xFF) - 127);
    bits = (bits & 0x007FFFFF) | 0x3F800000;
    f32 m;
    std::memcpy(&m, &bits, 4);
    m -= 1.0f;
    return e + m * (1.3465552f - 0.3465552f * m);
}

void compile_combiner(FastCombiner& fc, const TevCombiner& tc, bool alpha) {
    static const u8 colourIdx[16][3] = {
        {0, 1, 2},    {3, 3, 3},    {4, 5, 6},    {7, 7, 7},    {8, 9, 10},   {11, 11, 11},
        {12, 13, 14}, {15, 15, 15}, {16, 17, 18}, {19, 19, 19}, {20, 21, 22}, {23, 23, 23},
        {28, 28, 28}, {29, 29, 29}, {24, 25, 26}, {30, 30, 30},
    };
    static const u8 alphaIdx[8] = {3, 7, 11, 15, 19, 23, 27, 30};
    const u8 args[4] = {tc.a, tc.b, tc.c, tc.d};
    u8* outs[4] = {fc.a, fc.b, fc.c, fc.d};
    for (u32 k = 0; k < 4; ++k)
        for (u32 i = 0; i < 3; ++i)
            outs[k][i] = alpha ? alphaIdx[args[k] & 7] : colourIdx[args[k] & 15][i];
    fc.op = tc.op;
    fc.sub = tc.op == GX_TEV_SUB;
    fc.bias = tc.bias == GX_TB_ADDHALF ? 128 : tc.bias == GX_TB_SUBHALF ? -128 : 0;
    fc.divide = tc.scale == GX_CS_DIVIDE_2;
    fc.shift = tc.scale == GX_CS_SCALE_2 ? 1 : tc.scale == GX_CS_SCALE_4 ? 2 : 0;
    fc.clamp = tc.clamp;
    fc.dest = static_cast<u8>((tc.dest & 3) * 4);
}

inline s32 clamp8(s32 v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Value of up to three 8-bit inputs read as one number, first component lowest (R8, GR16, BGR24).
inline u32 packed_input(const s32* bank, const u8* idx, u32 n) {
    u32 v = 0;
    for (u32 i = n; i-- > 0;)
        v = (v << 8) | static_cast<u32>(clamp8(bank[idx[i]]));
    return v;
}

// Condition of a comparison op on the colour inputs a and b (component `k` for the per-component ops).
inline bool colour_condition(u8 op, const s32* bank, const FastCombiner& cc, u32 k) {
    switch (op) {
    case GX_TEV_COMP_R8_GT:
        return packed_input(bank, cc.a, 1) > packed_input(bank, cc.b, 1);
    case GX_TEV_COMP_R8_EQ:
        return packed_input(bank, cc.a, 1) == packed_input(bank, cc.b, 1);
    case GX_TEV_COMP_GR16_GT:
        return packed_input(bank, cc.a, 2) > packed_input(bank, cc.b, 2);
    case GX_TEV_COMP_GR16_EQ:
        return packed_input(bank, cc.a, 2) == packed_input(bank, cc.b, 2);
    case GX_TEV_COMP_BGR24_GT:
        return packed_input(bank, cc.a, 3) > packed_input(bank, cc.b, 3);
    case GX_TEV_COMP_BGR24_EQ:
        return packed_input(bank, cc.a, 3) == packed_input(bank, cc.b, 3);
    case GX_TEV_COMP_RGB8_GT:
        return clamp8(bank[cc.a[k]]) > clamp8(bank[cc.b[k]]);
    default:
        return clamp8(bank[cc.a[k]]) == clamp8(bank[cc.b[k]]);
    }
}

inline s32 compare_result(const FastCombiner& fc, const s32* bank, u32 k, bool cond) {
    const s32 v = bank[fc.d[k]] + (cond ? clamp8(bank[fc.c[k]]) : 0);
    return fc.clamp ? clamp_s32(v, 0, 255) : clamp_s32(v, -1024, 1023);
}

inline void run_colour(const FastCombiner& fc, const s32* bank, s32* out) {
    if (fc.op >= 8) {
        for (u32 k = 0; k < 3; ++k)
            out[k] = compare_result(fc, bank, k, colour_condition(fc.op, bank, fc, k));
        return;
    }
    for (u32 k = 0; k < 3; ++k)
        out[k] = tev_combine(clamp8(bank[fc.a[k]]), clamp8(bank[fc.b[k]]), clamp8(bank[fc.c[k]]),
                             bank[fc.d[k]], fc.sub, fc.bias, fc.shift, fc.divide, fc.clamp);
}

// The alpha combiner's comparisons: R8, GR16 and BGR24 compare the colour inputs of the stage, A8 the
// alpha inputs.
inline s32 run_alpha(const FastCombiner& fa, const FastCombiner& fc, const s32* bank) {
    if (fa.op >= 8) {
        const bool cond =
            fa.op >= GX_TEV_COMP_RGB8_GT
                ? (fa.op == GX_TEV_COMP_RGB8_GT ? clamp8(bank[fa.a[0]]) > clamp8(bank[fa.b[0]])
                                                : clamp8(bank[fa.a[0]]) == clamp8(bank[fa.b[0]]))
                : colour_condition(fa.op, bank, fc, 0);
        return compare_result(fa, bank, 0, cond);
    }
    return tev_combine(clamp8(bank[fa.a[0]]), clamp8(bank[fa.b[0]]), clamp8(bank[fa.c[0]]), bank[fa.d[0]],
                       fa.sub, fa.bias, fa.shift, fa.divide, fa.clamp);
}

inline u32 blend_factor(u8 code, bool source, const s32* src, const s32* dst, u32 ch) {
    switch (code & 7) {
    case GX_BL_ZERO:
        return 0;
    case GX_BL_ONE:
        return 256;
    case GX_BL_SRCCLR: {
        const s32 v = source ? dst[ch] : src[ch];
        return static_cast<u32>(v + (v >> 7));
    }
    case GX_BL_INVSRCCLR: {
        const s32 v = 255 - (source ? dst[ch] : src[ch]);
        return static_cast<u32>(v + (v >> 7));
    }
    case GX_BL_SRCALPHA:
        return static_cast<u32>(src[3] + (src[3] >> 7));
    case GX_BL_INVSRCALPHA:
        return static_cast<u32>((255 - src[3]) + ((255 - src[3]) >> 7));
    case GX_BL_DSTALPHA:
        return static_cast<u32>(dst[3] + (dst[3] >> 7));
    default:
        return static_cast<u32>((255 - dst[3]) + ((255 - dst[3]) >> 7));
    }
}

} // namespace

void FastSampler::init(const TexMap& map) {
    const Texture* t = map.texture;
    valid = t && t->levels > 0 && t->width > 0 && t->height > 0 && !t->texels.empty();
    if (!valid) return;
    levels = static_cast<s32>(std::min<u32>(t->levels, tex::MAX_LEVELS));
    for (s32 i = 0; i < levels; ++i) {
        level[i] = t->level(static_cast<u32>(i));
        w[i] = static_cast<s32>(tex::level_side(t->width, static_cast<u32>(i)));
        h[i] = static_cast<s32>(tex::level_side(t->height, static_cast<u32>(i)));
    }
    const Sampler& sm = map.sampler;
    wrapS = sm.wrapS;
    wrapT = sm.wrapT;
    minFilter = sm.minFilter;
    magFilter = sm.magFilter;
    bias = sm.lodBias;
    minLod = std::max(0.0f, sm.minLod);
    maxLod = std::min(static_cast<f32>(levels - 1), sm.maxLod);
    if (!(maxLod >= minLod)) maxLod = minLod = std::min(minLod, static_cast<f32>(levels - 1));
    width = static_cast<f32>(w[0]);
    height = static_cast<f32>(h[0]);
    const bool mip = minFilter >= GX_NEAR_MIP_NEAR && levels > 1 && maxLod > 0;
    const bool baseMin =
        minFilter == GX_LINEAR || minFilter == GX_LIN_MIP_NEAR || minFilter == GX_LIN_MIP_LIN;
    const bool baseMag = magFilter != GX_NEAR;
    needLod = mip || baseMin != baseMag;
}

bool FastSampler::select(f32 lod, s32& lv0, s32& lv1, u32& lf, bool& linear) const {
    GXTexFilter f;
    lv0 = lv1 = 0;
    lf = 0;
    if (lod <= 0.0f && minLod <= 0.0f) {
        f = magFilter;
    } else {
        lod = std::min(maxLod, std::max(minLod, lod));
        f = minFilter;
        switch (minFilter) {
        case GX_NEAR_MIP_NEAR:
        case GX_LIN_MIP_NEAR:
            lv0 = lv1 = clamp_s32(floor_s32(lod + 0.5f), 0, levels - 1);
            break;
        case GX_NEAR_MIP_LIN:
        case GX_LIN_MIP_LIN:
            lv0 = clamp_s32(floor_s32(lod), 0, levels - 1);
            lv1 = std::min(lv0 + 1, levels - 1);
            lf = static_cast<u32>(clamp_s32(sat_s32((lod - static_cast<f32>(lv0)) * 256.0f), 0, 256));
            if (lv1 == lv0) lf = 0;
            break;
        default:
            break;
        }
    }
    linear = f == GX_LINEAR || f == GX_LIN_MIP_NEAR || f == GX_LIN_MIP_LIN;
    return lf == 0;
}

Texel FastSampler::fetch(s32 lv, bool linear, f32 s, f32 t) const {
    const s32 W = w[lv], H = h[lv];
    const Texel* img = level[lv];
    if (!linear) {
        const s32 x = wrap_coord(floor_s32(s * static_cast<f32>(W)), W, wrapS);
        const s32 y = wrap_coord(floor_s32(t * static_cast<f32>(H)), H, wrapT);
        return img[y * W + x];
    }
    const s32 u = floor_s32(s * static_cast<f32>(W) * 256.0f - 128.0f);
    const s32 v = floor_s32(t * static_cast<f32>(H) * 256.0f - 128.0f);
    const u32 fu = static_cast<u32>(u & 255), fv = static_cast<u32>(v & 255);
    const s32 x0 = wrap_coord(u >> 8, W, wrapS), x1 = wrap_coord((u >> 8) + 1, W, wrapS);
    const s32 y0 = wrap_coord(v >> 8, H, wrapT), y1 = wrap_coord((v >> 8) + 1, H, wrapT);
    const Texel* r0 = img + y0 * W;
    const Texel* r1 = img + y1 * W;
    return lerp_texel(lerp_texel(r0[x0], r0[x1], fu), lerp_texel(r1[x0], r1[x1], fu), fv);
}

Texel FastSampler::sample(f32 s, f32 t, f32 lod) const {
    if (!valid) return 0;
    s32 lv0, lv1;
    u32 lf;
    bool linear;
    select(lod, lv0, lv1, lf, linear);
    const Texel a = fetch(lv0, linear, s, t);
    if (lf == 0) return a;
    return lerp_texel(a, fetch(lv1, linear, s, t), lf);
}

bool FastSampler::pot_repeat(s32 lv) const {
    return wrapS == GX_REPEAT && wrapT == GX_REPEAT && (w[lv] & (w[lv] - 1)) == 0 &&
           (h[lv] & (h[lv] - 1)) == 0;
}

void FastSampler::bilinear_repeat_span(s32 lv, const f32* s, const f32* t, const u8* live, u32 n,
                                       Texel* out) const {
    const s32 W = w[lv], H = h[lv];
    const s32 mw = W - 1, mh = H - 1;
    const f32 sw = static_cast<f32>(W) * 256.0f, sh = static_cast<f32>(H) * 256.0f;
    const Texel* img = level[lv];
#if defined(__SSE2__)
    // Texel coordinates in 24.8 fixed point for the whole span first (floor of values clamped to
    // +-2^30, as floor_s32 does), then one pixel at a time.
    alignas(16) s32 us[64], vs[64];
    const u32 n4 = (n + 3) & ~3u;
    const __m128 lim = _mm_set1_ps(1073741824.0f), nlim = _mm_set1_ps(-1073741824.0f);
    const __m128 ms = _mm_set1_ps(sw), mt = _mm_set1_ps(sh), c128 = _mm_set1_ps(128.0f);
    for (u32 i = 0; i < n4 && i < 64; i += 4) {
        const __m128 fu =
            _mm_min_ps(_mm_max_ps(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(s + i), ms), c128), nlim), lim);
        const __m128 fv =
            _mm_min_ps(_mm_max_ps(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(t + i), mt), c128), nlim), lim);
        const __m128i iu = _mm_cvttps_epi32(fu), iv = _mm_cvttps_epi32(fv);
        // Truncation rounds negative values up: subtract one where the result exceeds the value.
        const __m128i cu = _mm_castps_si128(_mm_cmplt_ps(fu, _mm_cvtepi32_ps(iu)));
        const __m128i cv = _mm_castps_si128(_mm_cmplt_ps(fv, _mm_cvtepi32_ps(iv)));
        _mm_store_si128(reinterpret_cast<__m128i*>(us + i), _mm_add_epi32(iu, cu));
        _mm_store_si128(reinterpret_cast<__m128i*>(vs + i), _mm_add_epi32(iv, cv));
    }
    const __m128i zero = _mm_setzero_si128(), c256 = _mm_set1_epi16(256);
    for (u32 i = 0; i < n && i < 64; ++i) {
        if (!live[i]) continue;
        const s32 u = us[i], v = vs[i];
        const s32 x0 = (u >> 8) & mw, x1 = ((u >> 8) + 1) & mw;
        const s32 y0 = (v >> 8) & mh, y1 = ((v >> 8) + 1) & mh;
        const Texel* r0 = img + y0 * W;
        const Texel* r1 = img + y1 * W;
        // Lanes 0-3 the top row, 4-7 the bottom row; the same truncating steps as lerp_texel.
        const __m128i left =
            _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r0[x0])),
                                                 _mm_cvtsi32_si128(static_cast<int>(r1[x0]))),
                              zero);
        const __m128i right =
            _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(r0[x1])),
                                                 _mm_cvtsi32_si128(static_cast<int>(r1[x1]))),
                              zero);
        const __m128i wu = _mm_set1_epi16(static_cast<s16>(u & 255));
        const __m128i rows = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(c256, wu)), _mm_mullo_epi16(right, wu)), 8);
        const __m128i fv = _mm_set1_epi16(static_cast<s16>(v & 255));
        const __m128i wv = _mm_unpacklo_epi64(_mm_sub_epi16(c256, fv), fv);
        const __m128i prod = _mm_mullo_epi16(rows, wv);
        const __m128i res = _mm_srli_epi16(_mm_add_epi16(prod, _mm_srli_si128(prod, 8)), 8);
        out[i] = static_cast<Texel>(_mm_cvtsi128_si32(_mm_packus_epi16(res, res)));
    }
#else
    for (u32 i = 0; i < n; ++i) {
        if (!live[i]) continue;
        const s32 u = floor_s32(s[i] * sw - 128.0f);
        const s32 v = floor_s32(t[i] * sh - 128.0f);
        const u32 fu = static_cast<u32>(u & 255), fv = static_cast<u32>(v & 255);
        const s32 x0 = (u >> 8) & mw, x1 = ((u >> 8) + 1) & mw;
        const s32 y0 = (v >> 8) & mh, y1 = ((v >> 8) + 1) & mh;
        const Texel* r0 = img + y0 * W;
        const Texel* r1 = img + y1 * W;
        out[i] = lerp_texel(lerp_texel(r0[x0], r0[x1], fu), lerp_texel(r1[x0], r1[x1], fu), fv);
    }
#endif
}

void CompiledDraw::compile(const DrawState& state, const Efb& efb) {
    s = &state;
    layout = make_layout(state);
    clipL = std::max<s32>(0, state.scissor.left);
    clipT = std::max<s32>(0, state.scissor.top);
    clipR = std::min<s32>(EFB_WIDTH, state.scissor.right);
    clipB = std::min<s32>(EFB_HEIGHT, state.scissor.bottom);

    zTest = state.zEnable;
    zWrite = state.zEnable && state.zUpdate;
    zFunc = state.zFunc;

    alphaAlways = true;
    for (u32 a = 0; a < 256; ++a) {
        const bool p0 = compare(state.alphaComp0, a, state.alphaRef0);
        const bool p1 = compare(state.alphaComp1, a, state.alphaRef1);
        bool p;
        switch (state.alphaOp) {
        case GX_AOP_AND:
            p = p0 && p1;
            break;
        case GX_AOP_OR:
            p = p0 || p1;
            break;
        case GX_AOP_XOR:
            p = p0 != p1;
            break;
        default:
            p = p0 == p1;
            break;
        }
        alphaPass[a] = p;
        if (!p) alphaAlways = false;
    }
    // Testing depth before texturing gives the same picture whenever no pixel can be discarded later.
    zEarly = state.zCompBeforeTex || alphaAlways;

    // Texture samples: one slot per coordinate a stage reads a texture with.
    numSamples = 0;
    numStages = std::min<u32>(std::max<u32>(state.numTevStages, 1), 16);
    regsRead = 0;
    u32 written = 0; // bank rows written by the stages so far
    for (u32 i = 0; i < 16; ++i)
        regs[i] = static_cast<s16>(clamp_s32(state.tevRegs[i / 4][i % 4], -1024, 1023));
    for (u32 i = 0; i < numStages; ++i) {
        const TevStage& ts = state.tev[i];
        FastStage& fs = stages[i];
        compile_combiner(fs.color, ts.color, false);
        compile_combiner(fs.alpha, ts.alpha, true);
        fs.readsTex = fs.readsRas = fs.readsKonst = false;
        fs.texRowsRead = 0;
        for (const FastCombiner* fc : {&fs.color, &fs.alpha})
            for (const u8* idx : {fc->a, fc->b, fc->c, fc->d})
                for (u32 k = 0; k < 3; ++k) {
                    const u8 r = idx[k];
                    if (r < BK_TEX) {
                        if (!(written & (1u << r))) regsRead |= 1u << r; // read before any write
                    } else if (r < BK_RAS)
                        fs.readsTex = true,
                        fs.texRowsRead = static_cast<u8>(fs.texRowsRead | 1u << (r - BK_TEX));
                    else if (r < BK_KONST)
                        fs.readsRas = true;
                    else if (r < BK_ONE)
                        fs.readsKonst = true;
                }
        written |= 7u << fs.color.dest;
        written |= 8u << fs.alpha.dest;
        fs.sample = -1;
        if (ts.texMap < 8 && ts.texCoord < 8 && layout.tex[ts.texCoord] >= 0) {
            s32 slot = -1;
            for (u32 k = 0; k < numSamples; ++k)
                if (samples[k].coord == ts.texCoord && samples[k].map == ts.texMap)
                    slot = static_cast<s32>(k);
            if (slot < 0) {
                slot = static_cast<s32>(numSamples++);
                samples[slot].coord = ts.texCoord;
                samples[slot].map = ts.texMap;
                samples[slot].smp = FastSampler();
                samples[slot].smp.init(state.texMaps[ts.texMap]);
            }
            fs.sample = static_cast<s8>(slot);
        }
        fs.ras = -1;
        if (ts.channel == GX_COLOR0A0 && layout.colour[0] >= 0) fs.ras = 0;
        if (ts.channel == GX_COLOR1A1 && layout.colour[1] >= 0) fs.ras = 1;
        for (u32 k = 0; k < 4; ++k) {
            fs.rasSwap[k] = state.swapTable[ts.rasSwap & 3][k] & 3;
            fs.texSwap[k] = state.swapTable[ts.texSwap & 3][k] & 3;
            fs.konst[k] =
                k < 3 ? konst_select(state.konst, ts.kcsel, k) : konst_select(state.konst, ts.kasel, 3);
        }
    }
    lastDest = stages[numStages - 1].color.dest;

    const Fog& fg = state.fog;
    fog = fg.type != GX_FOG_NONE && fog_factor(fg.type, 1.0f) != fog_factor(fg.type, 0.0f);
    fogOrtho = static_cast<u8>(fg.type) >= static_cast<u8>(GX_FOG_ORTHO_LIN);
    fogStart = fg.start;
    fogScale = fg.end != fg.start ? 1.0f / (fg.end - fg.start) : 1e30f;
    fogNear = fg.nearZ;
    fogFar = fg.farZ;
    for (u32 k = 0; k < 3; ++k)
        fogColour[k] = fg.colour[k];

    colourWrite = state.colourUpdate;
    alphaWrite = state.alphaUpdate && efb.has_alpha();
    if (state.blendMode == GX_BM_LOGIC && state.logicOp == GX_LO_NOOP) colourWrite = alphaWrite = false;
    simpleMerge = state.blendMode == GX_BM_NONE && !fog && !(zTest && !zEarly) && !state.dstAlphaEnable;
}

// Rasterises triangles with the compiled state. Covered pixels are gathered into batches of up to
// BATCH pixels (from as many rows as it takes), and each step of the pipeline runs over a whole batch
// (structure of arrays): per-draw decisions are taken once per batch, small triangles cost one batch
// each, and the arithmetic loops vectorise.
constexpr u32 BATCH = 64;

class FastTriangles final : public TriangleSink {
public:
    FastTriangles();
    // Prepares for the triangles of one draw.
    void begin(const CompiledDraw& c, Efb& efb, DrawStats& stats);
    void triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d) override;

private:
    void shade_batch();
    void depth_test(u32 n);
    void sample_slot(u32 slot, u32 n);
    void run_stages(u32 n);
    u32 merge(u32 n);
    u32 merge_simple(u32 n);
    void plane_span(u32 slot, u32 n, f32* out) const;
    f32 plane(u32 slot, u32 i) const { return m_start[slot] + m_dx[slot] * m_fx[i] + m_dy[slot] * m_fy[i]; }

    const CompiledDraw* m_c = nullptr;
    const DrawState* m_s = nullptr;
    Efb* m_efb = nullptr;
    DrawStats* m_stats = nullptr;
    u32* m_colour = nullptr; // frame buffer, row stride EFB_WIDTH
    u32* m_zbuf = nullptr;
    bool m_z16 = false, m_dstAlpha = false;

    // Per triangle: attribute planes (slot 0 is 1/w, slots 1.. the attributes / w) relative to the
    // top-left pixel centre of the bounding box, depth plane, and the level of detail of each sample
    // slot when it is constant over the triangle.
    f32 m_start[MAX_ATTR + 1], m_dx[MAX_ATTR + 1], m_dy[MAX_ATTR + 1];
    f64 m_zStart = 0, m_zDx = 0, m_zDy = 0;
    bool m_lodConstant[8];
    f32 m_lod[8];

    // Per batch.
    u32 m_count = 0;
    alignas(32) f32 m_fx[BATCH], m_fy[BATCH]; // offset from the plane origin
    alignas(32) u32 m_index[BATCH];           // y * EFB_WIDTH + x
    alignas(32) s32 m_x[BATCH];
    alignas(32) u32 m_depth[BATCH];
    alignas(32) u8 m_live[BATCH];
    alignas(32) f32 m_w[BATCH];
    alignas(32) f32 m_sc[BATCH], m_tc[BATCH], m_lodPx[BATCH];
    alignas(32) Texel m_texel[8][BATCH];
    // The texture environment works on 16-bit lanes: its values stay within -1024..1023 between
    // stages and its products within 16 bits unsigned.
    alignas(32) s16 m_ras[2][4][BATCH];
    alignas(32) s16 m_bank[BK_SIZE][BATCH];
    alignas(32) s16 m_out[4][BATCH];
    alignas(32) s16 m_konst[16][4][BATCH]; // each stage's konst colour and alpha, constant rows
    u64 m_written = 0;
};

FastTriangles::FastTriangles() {
    // Every lane starts defined: whole vectors may run past the end of a batch.
    std::memset(m_ras, 0, sizeof m_ras);
    std::memset(m_bank, 0, sizeof m_bank);
    std::memset(m_out, 0, sizeof m_out);
    std::memset(m_texel, 0, sizeof m_texel);
    std::memset(m_fx, 0, sizeof m_fx);
    std::memset(m_fy, 0, sizeof m_fy);
    std::memset(m_w, 0, sizeof m_w);
    // Constant rows of the bank.
    for (u32 i = 0; i < BATCH; ++i) {
        m_bank[BK_ONE][i] = 255;
        m_bank[BK_HALF][i] = 128;
        m_bank[BK_ZERO][i] = 0;
        m_bank[31][i] = 0;
    }
}

void FastTriangles::begin(const CompiledDraw& c, Efb& efb, DrawStats& stats) {
    m_c = &c;
    m_s = c.s;
    m_efb = &efb;
    m_stats = &stats;
    m_colour = efb.colour_row(0);
    m_zbuf = efb.depth_row(0);
    m_z16 = efb.format() == GX_PF_RGB565_Z16;
    m_dstAlpha = efb.has_alpha();
    for (u32 si = 0; si < c.numStages; ++si)
        for (u32 k = 0; k < 4; ++k)
            std::fill(m_konst[si][k], m_konst[si][k] + BATCH, static_cast<s16>(c.stages[si].konst[k]));
}

void FastTriangles::triangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2) {
    const CompiledDraw& c = *m_c;
    // Bounding box of the pixels whose centres may be covered.
    const s32 minX = std::min({v0.X, v1.X, v2.X}), maxX = std::max({v0.X, v1.X, v2.X});
    const s32 minY = std::min({v0.Y, v1.Y, v2.Y}), maxY = std::max({v0.Y, v1.Y, v2.Y});
    const s32 half = SUBPIXEL / 2;
    const s32 x0 = std::max(c.clipL, (minX - half + SUBPIXEL - 1) >> SUBPIXEL_BITS);
    const s32 x1 = std::min(c.clipR - 1, (maxX - half) >> SUBPIXEL_BITS);
    const s32 y0 = std::max(c.clipT, (minY - half + SUBPIXEL - 1) >> SUBPIXEL_BITS);
    const s32 y1 = std::min(c.clipB - 1, (maxY - half) >> SUBPIXEL_BITS);
    if (x0 > x1 || y0 > y1) return;

    // Edge functions e = (Xb - Xa)(Py - Ya) - (Yb - Ya)(Px - Xa), >= 0 inside; edges that are neither
    // top nor left lose their zero values.
    const ScreenVertex* vs[3] = {&v0, &v1, &v2};
    s64 e0[3], dx[3], dy[3];
    const s64 px = static_cast<s64>(x0) * SUBPIXEL + half, py = static_cast<s64>(y0) * SUBPIXEL + half;
    for (u32 i = 0; i < 3; ++i) {
        const ScreenVertex& a = *vs[i];
        const ScreenVertex& b = *vs[(i + 1) % 3];
        const s64 ex = b.X - a.X, ey = b.Y - a.Y;
        const bool topLeft = ey < 0 || (ey == 0 && ex > 0);
        e0[i] = ex * (py - a.Y) - ey * (px - a.X) - (topLeft ? 0 : 1);
        dx[i] = -ey * SUBPIXEL;
        dy[i] = ex * SUBPIXEL;
    }

    // Attribute planes, origin at the centre of pixel (x0, y0).
    const f32 ax = v1.fx - v0.fx, ay = v1.fy - v0.fy, bx = v2.fx - v0.fx, by = v2.fy - v0.fy;
    const f32 det = ax * by - bx * ay;
    if (det == 0.0f) return;
    const f32 inv = 1.0f / det;
    const f32 cx = static_cast<f32>(x0) + 0.5f - v0.fx, cy = static_cast<f32>(y0) + 0.5f - v0.fy;
    const u32 n = c.layout.count;
    auto plane_of = [&](u32 slot, f32 a0, f32 a1, f32 a2) {
        const f32 da = a1 - a0, db = a2 - a0;
        m_dx[slot] = (da * by - db * ay) * inv;
        m_dy[slot] = (db * ax - da * bx) * inv;
        m_start[slot] = a0 + m_dx[slot] * cx + m_dy[slot] * cy;
    };
    plane_of(0, v0.invW, v1.invW, v2.invW);
    for (u32 i = 0; i < n; ++i)
        plane_of(i + 1, v0.attr[i], v1.attr[i], v2.attr[i]);
    const f64 dd = static_cast<f64>(ax) * by - static_cast<f64>(bx) * ay;
    const f64 zda = v1.depth - v0.depth, zdb = v2.depth - v0.depth;
    m_zDx = (zda * by - zdb * ay) / dd;
    m_zDy = (zdb * ax - zda * bx) / dd;
    m_zStart = v0.depth + m_zDx * cx + m_zDy * cy;

    // The level of detail is constant over a triangle whose coordinates are affine in screen space
    // (the divisor q/w, or 1/w, does not vary): compute it once.
    for (u32 k = 0; k < c.numSamples; ++k) {
        const CompiledDraw::Slot& sl = c.samples[k];
        const u32 off = 1 + static_cast<u32>(c.layout.tex[sl.coord]);
        const u32 qs = c.layout.projective[sl.coord] ? off + 2 : 0;
        m_lodConstant[k] = !sl.smp.needLod || (m_dx[qs] == 0.0f && m_dy[qs] == 0.0f);
        m_lod[k] = 0.0f;
        if (sl.smp.needLod && m_lodConstant[k]) {
            const f32 iq = 1.0f / m_start[qs];
            const f32 dsdx = m_dx[off] * iq * sl.smp.width, dtdx = m_dx[off + 1] * iq * sl.smp.height;
            const f32 dsdy = m_dy[off] * iq * sl.smp.width, dtdy = m_dy[off + 1] * iq * sl.smp.height;
            m_lod[k] = 0.5f * fast_log2(std::max(dsdx * dsdx + dtdx * dtdx, dsdy * dsdy + dtdy * dtdy)) +
                       sl.smp.bias;
        }
    }

    m_count = 0;
    m_written = 0;
    u64 tested = 0;
    for (s32 y = y0; y <= y1; ++y) {
        const s64 ry = y - y0;
        s64 e[3] = {e0[0] + dy[0] * ry, e0[1] + dy[1] * ry, e0[2] + dy[2] * ry};
        bool entered = false;
        for (s32 x = x0; x <= x1; ++x) {
            if ((e[0] | e[1] | e[2]) >= 0) {
                entered = true;
                m_fx[m_count] = static_cast<f32>(x - x0);
                m_fy[m_count] = static_cast<f32>(ry);
                m_x[m_count] = x;
                m_index[m_count] = static_cast<u32>(y) * EFB_WIDTH + static_cast<u32>(x);
                if (++m_count == BATCH) {
                    shade_batch();
                    tested += m_count;
                    m_count = 0;
                }
            } else if (entered) {
                break; // convex: the row's span has ended
            }
            e[0] += dx[0], e[1] += dx[1], e[2] += dx[2];
        }
    }
    if (m_count) {
        shade_batch();
        tested += m_count;
        m_count = 0;
    }
    m_stats->pixelsTested += tested;
    m_stats->pixelsWritten += m_written;
}

void FastTriangles::depth_test(u32 n) {
    const u32* d = m_depth;
    u8* live = m_live;
    const u32* zb = m_zbuf;
    const u32* idx = m_index;
    switch (m_c->zFunc) {
    case GX_NEVER:
        std::fill(live, live + n, u8(0));
        break;
    case GX_LESS:
        for (u32 i = 0; i < n; ++i)
            live[i] &= d[i] < zb[idx[i]];
        break;
    case GX_EQUAL:
        for (u32 i = 0; i < n; ++i)
            live[i] &= d[i] == zb[idx[i]];
        break;
    case GX_LEQUAL:
        for (u32 i = 0; i < n; ++i)
            live[i] &= d[i] <= zb[idx[i]];
        break;
    case GX_GREATER:
        for (u32 i = 0; i < n; ++i)
            live[i] &= d[i] > zb[idx[i]];
        break;
    case GX_NEQUAL:
        for (u32 i = 0; i < n; ++i)
            live[i] &= d[i] != zb[idx[i]];
        break;
    case GX_GEQUAL:
        for (u32 i = 0; i < n; ++i)
            live[i] &= d[i] >= zb[idx[i]];
        break;
    default:
        break;
    }
    if (m_c->zWrite)
        for (u32 i = 0; i < n; ++i)
            if (live[i]) m_zbuf[idx[i]] = d[i];
}

void FastTriangles::sample_slot(u32 k, u32 n) {
    const CompiledDraw& c = *m_c;
    const CompiledDraw::Slot& sl = c.samples[k];
    const FastSampler& smp = sl.smp;
    const u32 off = 1 + static_cast<u32>(c.layout.tex[sl.coord]);
    const bool proj = c.layout.projective[sl.coord];
    const u32 qs = proj ? off + 2 : 0;
    // Coordinates S/Q, T/Q with Q = q/w, or 1/w whose reciprocal is already in m_w.
    if (!proj) {
        const u32 n4 = (n + 3) & ~3u;
        plane_span(off, n4, m_sc);
        plane_span(off + 1, n4, m_tc);
        for (u32 i = 0; i < n4; ++i) {
            m_sc[i] *= m_w[i];
            m_tc[i] *= m_w[i];
        }
    } else {
        for (u32 i = 0; i < n; ++i) {
            const f32 iq = 1.0f / plane(qs, i);
            m_sc[i] = plane(off, i) * iq;
            m_tc[i] = plane(off + 1, i) * iq;
        }
    }
    Texel* out = m_texel[k];
    if (!smp.valid) {
        std::fill(out, out + n, Texel(0));
        return;
    }
    if (m_lodConstant[k]) {
        // One level and filter for the whole batch: the common case has its own loop.
        const f32 lod = m_lod[k];
        s32 level, other;
        u32 blend;
        bool linear;
        if (smp.select(lod, level, other, blend, linear) && linear && smp.pot_repeat(level)) {
            smp.bilinear_repeat_span(level, m_sc, m_tc, m_live, n, out);
            return;
        }
        for (u32 i = 0; i < n; ++i)
            if (m_live[i]) out[i] = smp.sample(m_sc[i], m_tc[i], lod);
        return;
    }
    // Per-pixel level of detail: d(S/Q)/dx = (dS/dx - s dQ/dx) / Q, in texels of level 0.
    const f32 dS = m_dx[off], dT = m_dx[off + 1], dQ = m_dx[qs];
    const f32 dSy = m_dy[off], dTy = m_dy[off + 1], dQy = m_dy[qs];
    for (u32 i = 0; i < n; ++i) {
        const f32 iq = 1.0f / plane(qs, i);
        const f32 dsdx = (dS - m_sc[i] * dQ) * iq * smp.width, dtdx = (dT - m_tc[i] * dQ) * iq * smp.height;
        const f32 dsdy = (dSy - m_sc[i] * dQy) * iq * smp.width,
                  dtdy = (dTy - m_tc[i] * dQy) * iq * smp.height;
        m_lodPx[i] =
            0.5f * fast_log2(std::max(dsdx * dsdx + dtdx * dtdx, dsdy * dsdy + dtdy * dtdy)) + smp.bias;
    }
    for (u32 i = 0; i < n; ++i)
        if (m_live[i]) out[i] = smp.sample(m_sc[i], m_tc[i], m_lodPx[i]);
}

// The combiner's arithmetic over a batch, eight lanes at a time (n is rounded up to whole vectors;
// the rows are BATCH long). a, b, c are clamped to 0..255; a*(256-c') + b*c' fits 16 bits unsigned.
inline void combine_span(const FastCombiner& fc, const s16* a, const s16* b, const s16* cc, const s16* d,
                         s16* out, u32 n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), v255 = _mm_set1_epi16(255), v256 = _mm_set1_epi16(256);
    const __m128i round = _mm_set1_epi16(128), bias = _mm_set1_epi16(static_cast<s16>(fc.bias));
    const __m128i lo = _mm_set1_epi16(fc.clamp ? 0 : -1024), hi = _mm_set1_epi16(fc.clamp ? 255 : 1023);
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(fc.shift)),
                  down = _mm_cvtsi32_si128(fc.divide ? 1 : 0);
    for (u32 i = 0; i < n; i += 8) {
        const __m128i av =
            _mm_min_epi16(_mm_max_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(a + i)), zero), v255);
        const __m128i bv =
            _mm_min_epi16(_mm_max_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(b + i)), zero), v255);
        __m128i cv = _mm_min_epi16(
            _mm_max_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(cc + i)), zero), v255);
        cv = _mm_add_epi16(cv, _mm_srli_epi16(cv, 7));
        const __m128i sum = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(av, _mm_sub_epi16(v256, cv)), _mm_mullo_epi16(bv, cv)), round);
        const __m128i lerp = _mm_srli_epi16(sum, 8);
        const __m128i dv = _mm_load_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i v = fc.sub ? _mm_sub_epi16(dv, lerp) : _mm_add_epi16(dv, lerp);
        v = _mm_sra_epi16(_mm_sll_epi16(_mm_add_epi16(v, bias), up), down);
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), _mm_min_epi16(_mm_max_epi16(v, lo), hi));
    }
#else
    for (u32 i = 0; i < n; ++i)
        out[i] = static_cast<s16>(tev_combine(clamp8(a[i]), clamp8(b[i]), clamp8(cc[i]), d[i], fc.sub,
                                              fc.bias, fc.shift, fc.divide, fc.clamp));
#endif
}

// Component `shift / 8` of packed texels into a row of 16-bit lanes.
inline void texel_component(const Texel* t, u32 shift, s16* row, u32 n) {
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i sh = _mm_cvtsi32_si128(static_cast<int>(shift));
    for (u32 i = 0; i < n; i += 8) {
        const __m128i lo =
            _mm_and_si128(_mm_srl_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(t + i)), sh), mask);
        const __m128i hi = _mm_and_si128(
            _mm_srl_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(t + i + 4)), sh), mask);
        _mm_store_si128(reinterpret_cast<__m128i*>(row + i), _mm_packs_epi32(lo, hi));
    }
#else
    for (u32 i = 0; i < n; ++i)
        row[i] = static_cast<s16>((t[i] >> shift) & 0xFF);
#endif
}

void FastTriangles::run_stages(u32 count) {
    const CompiledDraw& c = *m_c;
    const u32 n = (count + 7) & ~7u; // whole vectors
    for (u32 r = 0; r < 16; ++r)
        if (c.regsRead & (1u << r)) std::fill(m_bank[r], m_bank[r] + n, c.regs[r]);
    // The combiners read their inputs through row pointers: registers and constants from the bank,
    // rasterised colours and konst values from their own rows, with no copying.
    const s16* rows[BK_SIZE];
    for (u32 r = 0; r < BK_SIZE; ++r)
        rows[r] = m_bank[r];
    for (u32 si = 0; si < c.numStages; ++si) {
        const FastStage& st = c.stages[si];
        for (u32 k = 0; k < 4; ++k) {
            if (st.texRowsRead & (1u << k)) {
                if (st.sample >= 0)
                    texel_component(m_texel[st.sample], 8u * st.texSwap[k], m_bank[BK_TEX + k], n);
                else
                    rows[BK_TEX + k] = m_bank[BK_ZERO];
            }
            rows[BK_RAS + k] = st.ras >= 0 ? m_ras[st.ras][st.rasSwap[k]] : m_bank[BK_ZERO];
            rows[BK_KONST + k] = m_konst[si][k];
        }
        const FastCombiner& cc = st.color;
        const FastCombiner& ac = st.alpha;
        if (cc.op < 8 && ac.op < 8) {
            // Component k of the colour combiner reads row k of a register or an alpha row, so each
            // result can go straight to its destination row; the alpha combiner reads alpha rows only.
            for (u32 k = 0; k < 3; ++k)
                combine_span(cc, rows[cc.a[k]], rows[cc.b[k]], rows[cc.c[k]], rows[cc.d[k]],
                             m_bank[cc.dest + k], n);
            combine_span(ac, rows[ac.a[0]], rows[ac.b[0]], rows[ac.c[0]], rows[ac.d[0]], m_bank[ac.dest + 3],
                         n);
            continue;
        }
        // Comparison modes: per pixel through a gathered bank column.
        for (u32 i = 0; i < count; ++i) {
            s32 col[BK_SIZE];
            for (u32 r = 0; r < BK_SIZE; ++r)
                col[r] = rows[r][i];
            s32 rgb[3];
            run_colour(cc, col, rgb);
            for (u32 k = 0; k < 3; ++k)
                m_out[k][i] = static_cast<s16>(rgb[k]);
            m_out[3][i] = static_cast<s16>(run_alpha(ac, cc, col));
        }
        for (u32 k = 0; k < 3; ++k)
            std::copy(m_out[k], m_out[k] + n, m_bank[cc.dest + k]);
        std::copy(m_out[3], m_out[3] + n, m_bank[ac.dest + 3]);
    }
}

void FastTriangles::shade_batch() {
    const CompiledDraw& c = *m_c;
    const u32 n = m_count;
    const u32 n4 = (n + 3) & ~3u, n8 = (n + 7) & ~7u; // whole vectors (lanes past n are scratch)
#if defined(__SSE2__)
    {
        const __m128d zs = _mm_set1_pd(m_zStart), zx = _mm_set1_pd(m_zDx), zy = _mm_set1_pd(m_zDy);
        const __m128d lo = _mm_setzero_pd(), hi = _mm_set1_pd(DEPTH_MAX);
        for (u32 i = 0; i < n4; i += 4) {
            const __m128 fx = _mm_load_ps(m_fx + i), fy = _mm_load_ps(m_fy + i);
            const __m128d z0 = _mm_add_pd(
                zs, _mm_add_pd(_mm_mul_pd(zx, _mm_cvtps_pd(fx)), _mm_mul_pd(zy, _mm_cvtps_pd(fy))));
            const __m128d z1 =
                _mm_add_pd(zs, _mm_add_pd(_mm_mul_pd(zx, _mm_cvtps_pd(_mm_movehl_ps(fx, fx))),
                                          _mm_mul_pd(zy, _mm_cvtps_pd(_mm_movehl_ps(fy, fy)))));
            const __m128i d0 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(z0, lo), hi));
            const __m128i d1 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(z1, lo), hi));
            _mm_store_si128(reinterpret_cast<__m128i*>(m_depth + i), _mm_unpacklo_epi64(d0, d1));
        }
    }
#else
    for (u32 i = 0; i < n; ++i) {
        const f64 zi = m_zStart + m_zDx * static_cast<f64>(m_fx[i]) + m_zDy * static_cast<f64>(m_fy[i]);
        m_depth[i] = static_cast<u32>(zi > 0.0 ? (zi < DEPTH_MAX ? zi : DEPTH_MAX) : 0.0);
    }
#endif
    if (m_z16)
        for (u32 i = 0; i < n; ++i)
            m_depth[i] = m_efb->quantise_depth(m_depth[i]);
    std::fill(m_live, m_live + n, u8(1));
    if (c.zTest && c.zEarly) {
        depth_test(n);
        u32 any = 0;
        for (u32 i = 0; i < n; ++i)
            any |= m_live[i];
        if (!any) return;
    }
    plane_span(0, n4, m_w);
    for (u32 i = 0; i < n4; ++i)
        m_w[i] = 1.0f / m_w[i];
    for (u32 p = 0; p < 2; ++p) {
        if (c.layout.colour[p] < 0) continue;
        const u32 off = 1 + static_cast<u32>(c.layout.colour[p]);
        for (u32 k = 0; k < 4; ++k) {
            s16* out = m_ras[p][k];
#if defined(__SSE2__)
            const __m128 st = _mm_set1_ps(m_start[off + k]), dx = _mm_set1_ps(m_dx[off + k]),
                         dy = _mm_set1_ps(m_dy[off + k]);
            const __m128 half = _mm_set1_ps(0.5f), lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
            for (u32 i = 0; i < n8; i += 8) {
                __m128 a = _mm_add_ps(st, _mm_add_ps(_mm_mul_ps(dx, _mm_load_ps(m_fx + i)),
                                                     _mm_mul_ps(dy, _mm_load_ps(m_fy + i))));
                __m128 b = _mm_add_ps(st, _mm_add_ps(_mm_mul_ps(dx, _mm_load_ps(m_fx + i + 4)),
                                                     _mm_mul_ps(dy, _mm_load_ps(m_fy + i + 4))));
                // max then min with the constant second: a NaN becomes 0 / 255, never an undefined lane.
                a = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(a, _mm_load_ps(m_w + i)), half), lo), hi);
                b = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(b, _mm_load_ps(m_w + i + 4)), half), lo), hi);
                _mm_store_si128(reinterpret_cast<__m128i*>(out + i),
                                _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
            }
#else
            for (u32 i = 0; i < n; ++i) {
                f32 v = plane(off + k, i) * m_w[i] + 0.5f;
                v = v < 255.0f ? v : 255.0f;
                v = v > 0.0f ? v : 0.0f;
                out[i] = static_cast<s16>(v);
            }
#endif
        }
    }
    for (u32 k = 0; k < c.numSamples; ++k)
        sample_slot(k, n);
    run_stages(n);
    m_written += c.simpleMerge ? merge_simple(n) : merge(n);
}

// Values of an attribute plane at the batch's pixels (n a multiple of 4).
void FastTriangles::plane_span(u32 slot, u32 n, f32* out) const {
#if defined(__SSE2__)
    const __m128 st = _mm_set1_ps(m_start[slot]), dx = _mm_set1_ps(m_dx[slot]), dy = _mm_set1_ps(m_dy[slot]);
    for (u32 i = 0; i < n; i += 4)
        _mm_store_ps(out + i, _mm_add_ps(st, _mm_add_ps(_mm_mul_ps(dx, _mm_load_ps(m_fx + i)),
                                                        _mm_mul_ps(dy, _mm_load_ps(m_fy + i)))));
#else
    for (u32 i = 0; i < n; ++i)
        out[i] = plane(slot, i);
#endif
}

// Writing without blending, fog or a late depth test: the common opaque case.
u32 FastTriangles::merge_simple(u32 n) {
    const CompiledDraw& c = *m_c;
    const FastStage& last = c.stages[c.numStages - 1];
    const s16* R = m_bank[last.color.dest];
    const s16* G = m_bank[last.color.dest + 1];
    const s16* B = m_bank[last.color.dest + 2];
    const s16* A = m_bank[last.alpha.dest + 3];
    const u32 keep = (c.colourWrite ? 0u : 0x00FFFFFFu) | (c.alphaWrite ? 0u : 0xFF000000u);
    const bool plain = m_efb->format() == GX_PF_RGB8_Z24;
    alignas(16) u32 packed[BATCH];
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (u32 i = 0; i < n; i += 8) {
        // Saturating packs clamp to 0..255; interleaving gives R, G, B, A bytes per pixel.
        const __m128i r = _mm_packus_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(R + i)), zero);
        const __m128i g = _mm_packus_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(G + i)), zero);
        const __m128i b = _mm_packus_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(B + i)), zero);
        const __m128i a = _mm_packus_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(A + i)), zero);
        const __m128i rg = _mm_unpacklo_epi8(r, g), ba = _mm_unpacklo_epi8(b, a);
        _mm_store_si128(reinterpret_cast<__m128i*>(packed + i), _mm_unpacklo_epi16(rg, ba));
        _mm_store_si128(reinterpret_cast<__m128i*>(packed + i + 4), _mm_unpackhi_epi16(rg, ba));
    }
#else
    for (u32 i = 0; i < n; ++i)
        packed[i] = static_cast<u32>(clamp8(R[i])) | (static_cast<u32>(clamp8(G[i])) << 8) |
                    (static_cast<u32>(clamp8(B[i])) << 16) | (static_cast<u32>(clamp8(A[i])) << 24);
#endif
    u32 written = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 value = packed[i];
        if (!m_live[i] || !c.alphaPass[value >> 24]) continue;
        u32& dst = m_colour[m_index[i]];
        const u32 merged = (dst & keep) | (value & ~keep);
        dst = plain ? merged | 0xFF000000u : m_efb->quantise_colour(merged);
        ++written;
    }
    return written;
}

u32 FastTriangles::merge(u32 n) {
    const CompiledDraw& c = *m_c;
    const DrawState& s = *m_s;
    const FastStage& last = c.stages[c.numStages - 1];
    const s16* R = m_bank[last.color.dest];
    const s16* G = m_bank[last.color.dest + 1];
    const s16* B = m_bank[last.color.dest + 2];
    const s16* A = m_bank[last.alpha.dest + 3];
    u32 written = 0;
    for (u32 i = 0; i < n; ++i) {
        if (!m_live[i]) continue;
        s32 src[4] = {clamp8(R[i]), clamp8(G[i]), clamp8(B[i]), clamp8(A[i])};
        if (!c.alphaPass[src[3]]) continue;
        const u32 at = m_index[i];
        const u32 depth = m_depth[i];
        if (c.zTest && !c.zEarly) {
            if (!compare(c.zFunc, depth, m_zbuf[at])) continue;
            if (c.zWrite) m_zbuf[at] = depth;
        }
        if (c.fog) {
            f32 ze = c.fogOrtho ? c.fogNear + (static_cast<f32>(depth) / DEPTH_MAX) * (c.fogFar - c.fogNear)
                                : m_w[i];
            if (s.fog.rangeAdjust) {
                const u32 idx = std::min<u32>(9, static_cast<u32>(std::abs(m_x[i] - s.fog.rangeCentre)) >> 5);
                ze *= static_cast<f32>(s.fog.rangeTable[idx]) * (1.0f / 256.0f);
            }
            const f32 ff = fog_factor(s.fog.type, (ze - c.fogStart) * c.fogScale);
            const s32 f8 = clamp_s32(sat_s32(ff * 256.0f + 0.5f), 0, 256);
            for (u32 k = 0; k < 3; ++k)
                src[k] = (src[k] * (256 - f8) + c.fogColour[k] * f8 + 128) >> 8;
        }
        const Texel old = m_colour[at];
        u32 value;
        if (s.blendMode == GX_BM_NONE) {
            value = static_cast<u32>(src[0]) | (static_cast<u32>(src[1]) << 8) |
                    (static_cast<u32>(src[2]) << 16) |
                    (static_cast<u32>(s.dstAlphaEnable ? s.dstAlpha : src[3]) << 24);
        } else {
            const s32 dst[4] = {static_cast<s32>(old & 0xFF), static_cast<s32>((old >> 8) & 0xFF),
                                static_cast<s32>((old >> 16) & 0xFF),
                                m_dstAlpha ? static_cast<s32>(old >> 24) : 255};
            s32 out[4];
            switch (s.blendMode) {
            case GX_BM_BLEND:
                for (u32 k = 0; k < 4; ++k) {
                    const u32 sf = blend_factor(s.blendSrc, true, src, dst, k);
                    const u32 df = blend_factor(s.blendDst, false, src, dst, k);
                    out[k] = std::min<s32>(
                        255, static_cast<s32>(
                                 (static_cast<u32>(src[k]) * sf + static_cast<u32>(dst[k]) * df + 128) >> 8));
                }
                break;
            case GX_BM_LOGIC:
                for (u32 k = 0; k < 4; ++k)
                    out[k] = static_cast<s32>(
                        logic_op(s.logicOp, static_cast<u32>(src[k]), static_cast<u32>(dst[k])));
                break;
            default: // subtract
                for (u32 k = 0; k < 4; ++k)
                    out[k] = std::max(0, dst[k] - src[k]);
                break;
            }
            if (s.dstAlphaEnable) out[3] = s.dstAlpha;
            value = static_cast<u32>(out[0]) | (static_cast<u32>(out[1]) << 8) |
                    (static_cast<u32>(out[2]) << 16) | (static_cast<u32>(out[3]) << 24);
        }
        const u32 keep = (c.colourWrite ? 0u : 0x00FFFFFFu) | (c.alphaWrite ? 0u : 0xFF000000u);
        m_colour[at] = m_efb->quantise_colour((old & keep) | (value & ~keep));
        ++written;
    }
    return written;
}

void draw_fast(Efb& efb, DrawStats& stats, const DrawState& state, GXPrimitive prim, const Vertex* v,
               u32 count) {
    CompiledDraw c;
    c.compile(state, efb);
    // The per-batch arrays are large: one set per thread (made on its first draw), prepared per draw.
    thread_local std::unique_ptr<FastTriangles> sink;
    if (!sink) sink = std::make_unique<FastTriangles>();
    sink->begin(c, efb, stats);
    stats.triangles += assemble(state, c.layout, prim, v, count, *sink);
}

} // namespace detail

} // namespace gx::raster
