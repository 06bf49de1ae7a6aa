// The fast pixel path against the plain reference, on seeded random triangles and random pipeline
// states (textures with every wrap mode and filter, one to three stages of every operation, alpha
// compare, depth, fog, blending, all three pixel formats).

#include <gtest/gtest.h>

#include "platform/gx/raster/pixel_fast.h"
#include "tests/raster/raster_fixture.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace raster_test;

namespace {

constexpr u32 W = 96, H = 72;

// The fast path's vector widths this processor has, narrowest first, and their names.
std::vector<VectorIsa> widths() {
    const VectorIsa isa = vector_isa();
    std::vector<VectorIsa> all;
    for (const VectorIsa width : {VectorIsa::Sse2, VectorIsa::Avx2, VectorIsa::Avx512}) {
        set_vector_isa(width);
        if (vector_isa() == width) all.push_back(width);
    }
    set_vector_isa(isa);
    return all;
}
const char* width_name(VectorIsa width) {
    return width == VectorIsa::Avx512 ? "AVX-512" : width == VectorIsa::Avx2 ? "AVX2" : "SSE2";
}

struct Random {
    std::mt19937 rng;
    explicit Random(u32 seed) : rng(seed) {}
    u32 below(u32 n) { return static_cast<u32>(rng() % n); }
    f32 range(f32 lo, f32 hi) { return lo + (hi - lo) * static_cast<f32>(rng() % 100000) / 100000.0f; }
    bool chance(u32 percent) { return below(100) < percent; }
};

TevCombiner random_combiner(Random& r, bool alpha) {
    TevCombiner c;
    const u32 args = alpha ? 8 : 16;
    c.a = static_cast<u8>(r.below(args));
    c.b = static_cast<u8>(r.below(args));
    c.c = static_cast<u8>(r.below(args));
    c.d = static_cast<u8>(r.below(args));
    const u32 op = r.below(10);
    c.op = static_cast<u8>(op < 6 ? u32(GX_TEV_ADD) : op < 8 ? u32(GX_TEV_SUB) : 8 + r.below(8));
    c.bias = static_cast<GXTevBias>(r.below(3));
    c.scale = static_cast<GXTevScale>(r.chance(70) ? 0 : 1 + r.below(3));
    c.clamp = r.chance(80);
    c.dest = static_cast<u8>(r.below(4));
    return c;
}

void random_texture(Random& r, Texture& t) {
    const u32 w = 4u << r.below(3), h = 4u << r.below(3);
    t.allocate(w, h, 1 + r.below(4));
    for (auto& texel : t.texels)
        texel = r.rng();
}

void random_state(Random& r, DrawState& s, XfMemory& xf, Texture* textures) {
    s = pixel_state(xf, W, H);
    if (r.chance(50)) {
        s.projectionType = GX_PERSPECTIVE;
        perspective_params(r.range(40, 90), static_cast<f32>(W) / H, 0.5f, 20.0f, s.projection);
    }
    s.numChans = static_cast<u8>(1 + r.below(2));
    s.numTexGens = 2;
    for (u32 i = 0; i < 2; ++i) {
        random_texture(r, textures[i]);
        TexMap& m = s.texMaps[i];
        m.texture = &textures[i];
        m.sampler.wrapS = static_cast<GXTexWrapMode>(r.below(3));
        m.sampler.wrapT = static_cast<GXTexWrapMode>(r.below(3));
        m.sampler.minFilter = static_cast<GXTexFilter>(r.below(6));
        m.sampler.magFilter = static_cast<GXTexFilter>(r.below(2));
        m.sampler.maxLod = static_cast<f32>(textures[i].levels - 1);
        m.sampler.lodBias = r.chance(30) ? r.range(-1, 1) : 0.0f;
        s.texGen[i].type = r.chance(30) ? GX_TG_MTX3x4 : GX_TG_MTX2x4;
        s.texGen[i].source = static_cast<u8>(GX_TG_TEX0 + i);
        s.texGen[i].matrix = 30;
    }
    // Texture matrix 30: scale and skew, with a q row that varies a little for the 3x4 generators.
    f32* m = xf.posTex + 30 * 4;
    const f32 tm[12] = {r.range(0.5f, 3),     r.range(-0.5f, 0.5f), 0, 0,
                        r.range(-0.5f, 0.5f), r.range(0.5f, 3),     0, 0,
                        r.range(-0.2f, 0.2f), r.range(-0.2f, 0.2f), 1, 0};
    std::copy(tm, tm + 12, m);
    s.numTevStages = static_cast<u8>(1 + r.below(3));
    for (u32 i = 0; i < s.numTevStages; ++i) {
        TevStage& st = s.tev[i];
        st.color = random_combiner(r, false);
        st.alpha = random_combiner(r, true);
        st.texCoord = static_cast<u8>(r.below(2));
        st.texMap = static_cast<u8>(r.chance(85) ? r.below(2) : 0xFFu);
        st.channel = static_cast<u8>(r.chance(80) ? u32(GX_COLOR0A0) + r.below(2) : u32(GX_COLOR_NULL));
        st.kcsel = static_cast<u8>(r.below(32));
        st.kasel = static_cast<u8>(r.below(32));
        st.rasSwap = static_cast<u8>(r.below(4));
        st.texSwap = static_cast<u8>(r.below(4));
    }
    for (auto& reg : s.tevRegs)
        for (auto& c : reg)
            c = static_cast<s16>(static_cast<s32>(r.below(1400)) - 300);
    for (auto& k : s.konst)
        for (auto& c : k)
            c = static_cast<u8>(r.rng());
    for (auto& t : s.swapTable)
        for (auto& c : t)
            c = static_cast<u8>(r.below(4));
    s.alphaComp0 = static_cast<GXCompare>(r.chance(50) ? u32(GX_ALWAYS) : r.below(8));
    s.alphaComp1 = static_cast<GXCompare>(r.chance(50) ? u32(GX_ALWAYS) : r.below(8));
    s.alphaRef0 = static_cast<u8>(r.rng()), s.alphaRef1 = static_cast<u8>(r.rng());
    s.alphaOp = static_cast<GXAlphaOp>(r.below(4));
    s.zEnable = r.chance(70);
    s.zFunc = static_cast<GXCompare>(r.below(8));
    s.zUpdate = r.chance(70);
    s.zCompBeforeTex = r.chance(30);
    s.blendMode = static_cast<GXBlendMode>(r.below(4));
    s.blendSrc = static_cast<u8>(r.below(8)), s.blendDst = static_cast<u8>(r.below(8));
    s.logicOp = static_cast<u8>(r.below(16));
    s.colourUpdate = r.chance(90), s.alphaUpdate = r.chance(80);
    if (r.chance(40)) {
        s.fog.type = static_cast<GXFogType>(r.chance(50) ? GX_FOG_PERSP_LIN : GX_FOG_PERSP_EXP2);
        s.fog.start = r.range(0, 5), s.fog.end = s.fog.start + r.range(0.5f, 10);
        s.fog.colour[0] = 200, s.fog.colour[1] = 50, s.fog.colour[2] = 120;
        s.fog.rangeAdjust = r.chance(50);
        s.fog.rangeCentre = static_cast<s32>(W / 2);
        for (u32 i = 0; i < 10; ++i)
            s.fog.rangeTable[i] = static_cast<u16>(256 + 20 * i);
    }
    s.cull = static_cast<GXCullMode>(r.below(3));
}

Vertex random_vertex(Random& r, bool perspective) {
    Vertex v;
    if (perspective) {
        v.pos[0] = r.range(-6, 6), v.pos[1] = r.range(-4, 4), v.pos[2] = r.range(-12, -0.2f);
    } else {
        v.pos[0] = r.range(-20, W + 20), v.pos[1] = r.range(-20, H + 20), v.pos[2] = r.range(0, 1);
    }
    for (auto& c : v.colour)
        for (auto& k : c)
            k = static_cast<u8>(r.rng());
    for (auto& t : v.tex)
        t[0] = r.range(-2, 2), t[1] = r.range(-2, 2);
    return v;
}

} // namespace

TEST(RasterFastPath, MatchesReferenceOnRandomDraws) {
    u64 pixels = 0, outliers = 0, worstCase = 0;
    for (u32 seed = 1; seed <= 60; ++seed) {
        Random r(seed);
        XfMemory xf;
        DrawState s;
        Texture textures[2];
        random_state(r, s, xf, textures);
        const GXPixelFmt fmt = static_cast<GXPixelFmt>(r.below(3));
        Efb fast, ref;
        fast.set_format(fmt), ref.set_format(fmt);
        // Same random starting picture and depth in both.
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                const Texel c = fast.quantise_colour(r.rng());
                const u32 z = fast.quantise_depth(r.rng() & DEPTH_MAX);
                fast.fill(x, y, 1, 1, &c, &z);
                ref.fill(x, y, 1, 1, &c, &z);
            }
        std::vector<Vertex> v;
        for (u32 i = 0; i < 30; ++i)
            v.push_back(random_vertex(r, s.projectionType == GX_PERSPECTIVE));
        Rasteriser a, b;
        a.set_target(&fast), b.set_target(&ref);
        a.draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        b.draw_reference(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        EXPECT_EQ(a.stats().triangles, b.stats().triangles) << "seed " << seed;
        EXPECT_EQ(a.stats().pixelsTested, b.stats().pixelsTested) << "seed " << seed; // identical coverage

        u64 caseOutliers = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                const Texel p = fast.colour(x, y), q = ref.colour(x, y);
                int d = 0;
                for (u32 k = 0; k < 4; ++k)
                    d = std::max(d, std::abs(int((p >> (8 * k)) & 0xFF) - int((q >> (8 * k)) & 0xFF)));
                const bool zOff = std::abs(int(fast.depth(x, y)) - int(ref.depth(x, y))) > 512;
                if (d > 8 || zOff) ++caseOutliers;
            }
        pixels += W * H;
        outliers += caseOutliers;
        worstCase = std::max(worstCase, caseOutliers);
        EXPECT_LE(caseOutliers, W * H / 50) << "seed " << seed;
    }
    // Outliers come from pixels on a decision boundary (alpha or depth compare, mip level choice).
    EXPECT_LE(outliers, pixels / 500) << "worst case " << worstCase;
    std::printf("fast vs reference: %llu of %llu pixels outside the tolerance, worst case %llu\n",
                static_cast<unsigned long long>(outliers), static_cast<unsigned long long>(pixels),
                static_cast<unsigned long long>(worstCase));
}

// The AVX2 (and, where the processor has it, AVX-512) and the SSE2 versions of the fast path give the
// same pictures and depths to the bit, on random states with small triangles (a few pixels across, the
// common case in a frame) and large ones. Coverage is also checked against the reference: the small
// triangles take another span walker.
TEST(RasterFastPath, VectorWidthsDrawTheSame) {
    const VectorIsa isa = vector_isa();
    set_vector_isa(VectorIsa::Avx2);
    if (vector_isa() != VectorIsa::Avx2) GTEST_SKIP() << "no AVX2 on this processor";
    for (u32 seed = 1; seed <= 40; ++seed) {
        Random r(1000 + seed);
        XfMemory xf;
        DrawState s;
        Texture textures[2];
        random_state(r, s, xf, textures);
        if (seed % 2) {
            // The common texturing: larger power-of-two textures repeating, filtered bilinearly, so
            // most groups of pixels stay clear of the wrap column.
            for (u32 k = 0; k < 2; ++k) {
                textures[k].allocate(64, 32, 1);
                for (auto& texel : textures[k].texels)
                    texel = r.rng();
                Sampler& sm = s.texMaps[k].sampler;
                sm.wrapS = sm.wrapT = GX_REPEAT;
                sm.minFilter = sm.magFilter = GX_LINEAR;
                sm.maxLod = 0;
            }
        }
        std::vector<Vertex> v;
        for (u32 i = 0; i < 40; ++i) {
            // Small triangles around random centres, some thin, then a few large ones.
            const Vertex centre = random_vertex(r, s.projectionType == GX_PERSPECTIVE);
            const f32 size = s.projectionType == GX_PERSPECTIVE ? r.range(0.05f, 0.6f) : r.range(0.5f, 12.0f);
            for (u32 k = 0; k < 3; ++k) {
                Vertex c = centre;
                c.pos[0] += r.range(-size, size), c.pos[1] += r.range(-size, size);
                c.colour[0][0] = static_cast<u8>(r.rng());
                c.tex[0][0] += r.range(-0.2f, 0.2f), c.tex[1][1] += r.range(-0.2f, 0.2f);
                v.push_back(c);
            }
        }
        for (u32 i = 0; i < 9; ++i)
            v.push_back(random_vertex(r, s.projectionType == GX_PERSPECTIVE));
        Efb efb[3];
        Rasteriser ras[3];
        for (u32 k = 0; k < 3; ++k) {
            efb[k].set_format(static_cast<GXPixelFmt>(seed % 3));
            ras[k].set_target(&efb[k]);
        }
        set_vector_isa(VectorIsa::Sse2);
        ras[0].draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        set_vector_isa(VectorIsa::Avx2);
        ras[1].draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        ras[2].draw_reference(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        EXPECT_EQ(ras[0].stats().pixelsWritten, ras[1].stats().pixelsWritten) << "seed " << seed;
        EXPECT_EQ(ras[0].stats().pixelsTested, ras[2].stats().pixelsTested) << "seed " << seed;
        u32 differ = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x)
                differ +=
                    efb[0].colour(x, y) != efb[1].colour(x, y) || efb[0].depth(x, y) != efb[1].depth(x, y);
        EXPECT_EQ(differ, 0u) << "seed " << seed;
        set_vector_isa(VectorIsa::Avx512);
        if (vector_isa() == VectorIsa::Avx512) {
            Efb wide;
            wide.set_format(static_cast<GXPixelFmt>(seed % 3));
            Rasteriser a;
            a.set_target(&wide);
            a.draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
            EXPECT_EQ(ras[0].stats().pixelsWritten, a.stats().pixelsWritten) << "seed " << seed;
            differ = 0;
            for (u32 y = 0; y < H; ++y)
                for (u32 x = 0; x < W; ++x)
                    differ +=
                        efb[0].colour(x, y) != wide.colour(x, y) || efb[0].depth(x, y) != wide.depth(x, y);
            EXPECT_EQ(differ, 0u) << "seed " << seed << ", AVX-512";
        }
    }
    set_vector_isa(isa);
}

// The vertex path for unlit, texture-coordinate-only draws gives what the general path gives, to the
// bit, and leaves vertices with their own matrix indices to it.
TEST(RasterFastPath, UnlitVertexPathMatchesTheGeneralOne) {
    using namespace gx::raster::detail;
    for (u32 seed = 1; seed <= 30; ++seed) {
        Random r(500 + seed);
        XfMemory xf;
        DrawState s;
        Texture textures[2];
        random_state(r, s, xf, textures);
        for (u32 i = 0; i < 2; ++i) {
            s.texGen[i].postMatrix = 125;
            s.texGen[i].normalise = false;
        }
        s.chan[0].lighting = s.chan[1].lighting = s.chan[2].lighting = s.chan[3].lighting = false;
        s.chan[0].matFromVertex = r.chance(50), s.chan[1].matFromVertex = r.chance(50);
        s.posMatrix = static_cast<u8>(3 * r.below(3));
        for (u32 k = 0; k < 12; ++k)
            xf.posTex[s.posMatrix * 4 + k] = r.range(-2, 2);
        const AttrLayout layout = make_layout(s);
        const VertexPlan plan(s, layout);
        ASSERT_TRUE(plan.unlitTexOnly) << "seed " << seed;
        for (u32 i = 0; i < 20; ++i) {
            Vertex v = random_vertex(r, s.projectionType == GX_PERSPECTIVE);
            if (i == 7) v.texMatrix[1] = 30;
            ClipVertex general{}, unlit{};
            process_vertex(plan, v, general);
            const bool took = process_vertex_unlit(plan, v, unlit);
            EXPECT_EQ(took, i != 7) << "seed " << seed;
            if (!took) continue;
            EXPECT_EQ(std::memcmp(&general, &unlit, offsetof(ClipVertex, attr) + layout.count * sizeof(f32)),
                      0)
                << "seed " << seed << " vertex " << i;
        }
    }
}

// The vector merge (alpha test, late depth, fog, blending, logic and subtract modes, constant alpha,
// write masks) gives what the per-pixel merge gives, to the bit, in every pixel format: each pixel-
// pipeline state of the table on top of a random draw, over a random starting picture and depth.
TEST(RasterFastPath, VectorMergeMatchesThePerPixelMerge) {
    using namespace gx::raster::detail;
    struct Case {
        std::string name;
        std::function<void(DrawState&)> set;
    };
    std::vector<Case> cases;
    for (u32 f = 0; f < 64; ++f)
        cases.push_back(
            {"blend factors " + std::to_string(f % 8) + "," + std::to_string(f / 8), [f](DrawState& s) {
                 s.blendMode = GX_BM_BLEND;
                 s.blendSrc = static_cast<u8>(f % 8), s.blendDst = static_cast<u8>(f / 8);
             }});
    for (u32 op = 0; op < 16; ++op)
        cases.push_back({"logic op " + std::to_string(op), [op](DrawState& s) {
                             s.blendMode = GX_BM_LOGIC;
                             s.logicOp = static_cast<u8>(op);
                         }});
    cases.push_back({"subtract", [](DrawState& s) { s.blendMode = GX_BM_SUBTRACT; }});
    const GXFogType fogs[] = {GX_FOG_PERSP_LIN,     GX_FOG_PERSP_EXP, GX_FOG_PERSP_EXP2, GX_FOG_PERSP_REVEXP,
                              GX_FOG_PERSP_REVEXP2, GX_FOG_ORTHO_LIN, GX_FOG_ORTHO_EXP2, GX_FOG_ORTHO_REVEXP};
    for (const GXFogType type : fogs)
        for (const bool range : {false, true})
            for (const bool blend : {false, true})
                cases.push_back(
                    {"fog " + std::to_string(type) + (range ? " range" : "") + (blend ? " blend" : ""),
                     [=](DrawState& s) {
                         s.fog.type = type;
                         s.fog.start = 0.5f, s.fog.end = 6.0f, s.fog.nearZ = 0.2f, s.fog.farZ = 9;
                         s.fog.colour[0] = 200, s.fog.colour[1] = 50, s.fog.colour[2] = 120;
                         s.fog.rangeAdjust = range;
                         s.fog.rangeCentre = static_cast<s32>(W / 3);
                         for (u32 i = 0; i < 10; ++i)
                             s.fog.rangeTable[i] = static_cast<u16>(256 + 37 * i);
                         s.blendMode = blend ? GX_BM_BLEND : GX_BM_NONE;
                         s.blendSrc = GX_BL_SRCALPHA, s.blendDst = GX_BL_INVSRCALPHA;
                     }});
    for (u32 f = 0; f < 8; ++f)
        cases.push_back({"depth after texturing, compare " + std::to_string(f), [f](DrawState& s) {
                             s.zEnable = true, s.zCompBeforeTex = false, s.zUpdate = f % 2 == 0;
                             s.zFunc = static_cast<GXCompare>(f);
                             s.alphaComp0 = GX_GREATER, s.alphaRef0 = 90, s.alphaOp = GX_AOP_AND;
                             s.alphaComp1 = GX_ALWAYS;
                         }});
    for (const GXBlendMode mode : {GX_BM_NONE, GX_BM_BLEND})
        cases.push_back({"constant alpha, mode " + std::to_string(mode), [mode](DrawState& s) {
                             s.dstAlphaEnable = true, s.dstAlpha = 77;
                             s.blendMode = mode;
                             s.blendSrc = GX_BL_DSTALPHA, s.blendDst = GX_BL_INVSRCCLR;
                         }});
    for (u32 m = 0; m < 4; ++m)
        cases.push_back({"write mask " + std::to_string(m), [m](DrawState& s) {
                             s.colourUpdate = m & 1, s.alphaUpdate = m & 2;
                             s.blendMode = GX_BM_BLEND;
                             s.blendSrc = GX_BL_ONE, s.blendDst = GX_BL_DSTALPHA;
                         }});
    // Transparency (source alpha over its inverse) with each write mask and with constant alpha.
    for (u32 m = 0; m < 5; ++m)
        cases.push_back({"transparency, " + (m < 4 ? "write mask " + std::to_string(m) : std::string("constant alpha")),
                         [m](DrawState& s) {
                             s.blendMode = GX_BM_BLEND;
                             s.blendSrc = GX_BL_SRCALPHA, s.blendDst = GX_BL_INVSRCALPHA;
                             if (m < 4)
                                 s.colourUpdate = m & 1, s.alphaUpdate = m & 2;
                             else
                                 s.dstAlphaEnable = true, s.dstAlpha = 77;
                         }});

    // Two frame buffers for all the draws (each is megabytes to map and fill): every draw starts from
    // the same random picture in the region compared, which is all a pixel's merge reads.
    Efb efb[2];
    u32 seed = 0;
    for (const Case& cs : cases) {
        for (u32 format = 0; format < 3; ++format) {
            Random r(7000 + ++seed);
            XfMemory xf;
            DrawState s;
            Texture textures[2];
            random_state(r, s, xf, textures);
            s.fog.type = GX_FOG_NONE;
            cs.set(s);
            std::vector<Vertex> v;
            for (u32 i = 0; i < 18; ++i)
                v.push_back(random_vertex(r, s.projectionType == GX_PERSPECTIVE));
            Rasteriser ras[2];
            for (u32 k = 0; k < 2; ++k) {
                efb[k].set_format(static_cast<GXPixelFmt>(format));
                ras[k].set_target(&efb[k]);
            }
            // The same random picture in both frame buffers before each draw.
            const auto paint = [&](u32 k) {
                Random picture(seed);
                for (u32 y = 0; y < H; ++y)
                    for (u32 x = 0; x < W; ++x) {
                        efb[k].colour_row(y)[x] = efb[0].quantise_colour(picture.rng());
                        efb[k].depth_row(y)[x] = efb[0].quantise_depth(picture.rng() & DEPTH_MAX);
                    }
            };
            paint(0);
            set_per_pixel_merge(true);
            ras[0].draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
            set_per_pixel_merge(false);
            EXPECT_GT(ras[0].stats().pixelsTested, 0u) << cs.name;
            // The vector merge at every width the processor has.
            const VectorIsa isa = vector_isa();
            for (const VectorIsa width : widths()) {
                paint(1);
                ras[1].reset_stats();
                set_vector_isa(width);
                ras[1].draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
                set_vector_isa(isa);
                const std::string where =
                    cs.name + ", format " + std::to_string(format) + ", " + width_name(width);
                EXPECT_EQ(ras[0].stats().pixelsWritten, ras[1].stats().pixelsWritten) << where;
                u32 differ = 0;
                for (u32 y = 0; y < H; ++y)
                    for (u32 x = 0; x < W; ++x)
                        differ += efb[0].colour(x, y) != efb[1].colour(x, y) ||
                                  efb[0].depth(x, y) != efb[1].depth(x, y);
                EXPECT_EQ(differ, 0u) << where;
            }
        }
    }
}

// Large draws are binned and drawn tile by tile; that gives the pictures, depths and counts that
// drawing each triangle whole in turn gives, to the bit, over the whole frame buffer (tile edges,
// triangles crossing many tiles, draws that start untiled and go on tiled).
TEST(RasterFastPath, TiledDrawingMatchesWholeTriangles) {
    using namespace gx::raster::detail;
    for (u32 seed = 1; seed <= 8; ++seed) {
        Random r(9000 + seed);
        XfMemory xf;
        DrawState s;
        Texture textures[2];
        random_state(r, s, xf, textures);
        // Pixel space over the whole frame buffer: first triangles hundreds of pixels across (the
        // draw goes on tiled after them), then small ones around tile corners, narrow and wide.
        const DrawState whole = pixel_state(xf, EFB_WIDTH, EFB_HEIGHT);
        s.projectionType = whole.projectionType;
        std::copy(whole.projection, whole.projection + 6, s.projection);
        s.viewport = whole.viewport;
        s.scissor = whole.scissor;
        s.cull = GX_CULL_NONE;
        std::vector<Vertex> v;
        auto small = [&](u32 count) {
            for (u32 i = 0; i < count; ++i) {
                const f32 cx = 128.0f * static_cast<f32>(r.below(6)) + r.range(-6, 6);
                const f32 cy = 64.0f * static_cast<f32>(r.below(9)) + r.range(-6, 6);
                const f32 size = r.range(1, 20);
                for (u32 k = 0; k < 3; ++k) {
                    Vertex p = random_vertex(r, false);
                    p.pos[0] = cx + r.range(-size, size), p.pos[1] = cy + r.range(-size, size);
                    v.push_back(p);
                }
            }
        };
        small(10); // drawn at once, before the draw turns to tiles
        // Two triangles over the whole buffer, then random large ones.
        const f32 corners[6][2] = {{0, 0}, {EFB_WIDTH, 0},          {EFB_WIDTH, EFB_HEIGHT},
                                   {0, 0}, {EFB_WIDTH, EFB_HEIGHT}, {0, EFB_HEIGHT}};
        for (const auto& c : corners) {
            Vertex p = random_vertex(r, false);
            p.pos[0] = c[0], p.pos[1] = c[1];
            v.push_back(p);
        }
        for (u32 i = 0; i < 12; ++i) {
            Vertex p = random_vertex(r, false);
            p.pos[0] = r.range(-40, EFB_WIDTH + 40), p.pos[1] = r.range(-40, EFB_HEIGHT + 40);
            v.push_back(p);
        }
        small(60);
        Efb efb[2];
        Rasteriser ras[2];
        for (u32 k = 0; k < 2; ++k) {
            efb[k].set_format(static_cast<GXPixelFmt>(seed % 3));
            ras[k].set_target(&efb[k]);
            set_tiling(k == 1);
            ras[k].draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        }
        set_tiling(true);
        EXPECT_EQ(ras[0].stats().pixelsTested, ras[1].stats().pixelsTested) << "seed " << seed;
        EXPECT_EQ(ras[0].stats().pixelsWritten, ras[1].stats().pixelsWritten) << "seed " << seed;
        EXPECT_GT(ras[0].stats().pixelsTested, 64u * 1024u) << "seed " << seed; // the draw went on tiled
        u32 differ = 0;
        for (u32 y = 0; y < EFB_HEIGHT; ++y)
            differ += std::memcmp(efb[0].colour_row(y), efb[1].colour_row(y), EFB_WIDTH * 4) != 0 ||
                      std::memcmp(efb[0].depth_row(y), efb[1].depth_row(y), EFB_WIDTH * 4) != 0;
        EXPECT_EQ(differ, 0u) << "seed " << seed << ": rows differ";
    }
}

// Rows bounded by a horizontal edge (top or bottom, on a pixel centre, between centres or off the
// grid, either winding) and triangles wider than the narrow walker takes, drawn whole and in tiles at
// both vector widths: each pixel is covered as the reference covers it, exactly once (each triangle
// adds 32 to red, so a pixel drawn twice shows).
TEST(RasterFastPath, HorizontalEdgesCoverTheReferencePixels) {
    using namespace gx::raster::detail;
    const VectorIsa isa = vector_isa();
    XfMemory xf;
    DrawState s = pixel_state(xf, EFB_WIDTH, EFB_HEIGHT);
    s.cull = GX_CULL_NONE;
    s.blendMode = GX_BM_BLEND, s.blendSrc = GX_BL_ONE, s.blendDst = GX_BL_ONE;
    const f32 tri[][6] = {
        {5.5f, 10.5f, 60.5f, 10.5f, 30.25f, 40.7f},          // top on pixel centres
        {70.5f, 40.5f, 130.5f, 40.5f, 100.0f, 10.2f},        // bottom on pixel centres
        {140.0f, 11.0f, 200.0f, 11.0f, 150.3f, 41.0f},       // top and bottom between centres
        {210.3f, 40.0f, 270.7f, 12.5625f, 212.0f, 12.5625f}, // top off the grid, left edge steep
        {280.0f, 20.4f, 340.0f, 20.4f, 310.0f, 20.6f},       // thin: one row
        {350.0f, 20.3f, 410.0f, 20.3f, 380.0f, 20.45f},      // thin: no pixel centre
        {10.5f, 60.5f, 300.5f, 60.5f, 150.0f, 250.5f},       // across tile rows (64 high)
        {320.25f, 100.0f, 630.75f, 192.0f, 330.0f, 192.0f},  // bottom on a tile boundary
        {5.0f, 300.5f, 600.0f, 300.5f, 600.0f, 520.0f},      // right angle, long edges
        {20.0f, 330.0f, 20.0f, 500.0f, 400.0f, 500.5f},      // vertical and horizontal edges
    };
    std::vector<Vertex> v;
    // A first triangle large enough that the rest of the draw is tiled when tiling is on.
    for (const auto& p : {std::array<f32, 2>{0, 420}, {639, 420}, {639, 527}})
        v.push_back(vtx(p[0], p[1], 0, 0x200000FF));
    for (const auto& t : tri)
        for (u32 winding = 0; winding < 2; ++winding)
            for (u32 k = 0; k < 3; ++k) {
                const u32 at = winding ? 2 - k : k;
                v.push_back(vtx(t[2 * at], t[2 * at + 1], 0, 0x200000FF));
            }
    Efb ref;
    Rasteriser b;
    b.set_target(&ref);
    b.draw_reference(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
    for (const VectorIsa width : widths())
        for (const bool tiles : {false, true}) {
            set_vector_isa(width);
            set_tiling(tiles);
            Efb efb;
            Rasteriser a;
            a.set_target(&efb);
            a.draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
            u32 differ = 0;
            for (u32 y = 0; y < EFB_HEIGHT; ++y)
                for (u32 x = 0; x < EFB_WIDTH; ++x)
                    differ += efb.colour(x, y) != ref.colour(x, y);
            EXPECT_EQ(differ, 0u) << width_name(width) << " tiles " << tiles;
        }
    set_tiling(true);
    set_vector_isa(isa);
}

// Triangles parallel to the screen have one depth and one w at every pixel, which fill rows kept from
// batch to batch while the value stays the same: each triangle of a draw mixing such triangles at a
// few depths, in turn and again, with tilted ones gets its own depth and fogged colour (from w), at
// both vector widths.
TEST(RasterFastPath, FlatDepthAndFogDistanceFollowEachTriangle) {
    const VectorIsa isa = vector_isa();
    XfMemory xf;
    DrawState s = pixel_state(xf, W, H);
    s.projectionType = GX_PERSPECTIVE;
    perspective_params(60, static_cast<f32>(W) / H, 0.5f, 20.0f, s.projection);
    s.zEnable = true, s.zFunc = GX_ALWAYS, s.zUpdate = true;
    s.fog.type = GX_FOG_PERSP_LIN;
    s.fog.start = 1, s.fog.end = 10;
    s.fog.colour[0] = s.fog.colour[1] = s.fog.colour[2] = 255;
    s.cull = GX_CULL_NONE;
    std::vector<Vertex> v;
    auto flat = [&](f32 x0, f32 y0, f32 x1, f32 y1, f32 z) { // a rectangle at eye depth -z
        for (const auto& p : {std::array<f32, 2>{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}})
            v.push_back(vtx(p[0] * z, p[1] * z, -z, 0x000000FF));
    };
    auto tilted = [&](f32 x, f32 y) { // depth and w per pixel
        v.push_back(vtx(x - 1, y - 1, -1.5f, 0x000000FF));
        v.push_back(vtx(x + 2, y - 1, -8, 0x000000FF));
        v.push_back(vtx(x - 1, y + 2, -4, 0x000000FF));
    };
    flat(-0.6f, -0.4f, 0.1f, 0.3f, 2); // several batches at one depth
    tilted(0, 0);
    flat(-0.5f, 0.0f, 0.2f, 0.35f, 2);   // the same depth again
    flat(-0.2f, -0.1f, 0.5f, 0.4f, 6);   // another depth over part of them
    flat(0.1f, -0.3f, 0.13f, -0.27f, 6); // a few pixels: one batch
    tilted(1, 0.5f);
    flat(0.2f, -0.4f, 0.6f, 0.0f, 6);
    flat(-0.55f, -0.35f, -0.1f, 0.1f, 3.5f);
    Efb ref;
    Rasteriser b;
    b.set_target(&ref);
    b.draw_reference(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
    for (const VectorIsa width : widths()) {
        set_vector_isa(width);
        Efb efb;
        Rasteriser a;
        a.set_target(&efb);
        a.draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        u32 differ = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                const int d = std::abs(int(efb.depth(x, y)) - int(ref.depth(x, y)));
                const int c = std::abs(int(gx::tex::texel_r(efb.colour(x, y))) -
                                       int(gx::tex::texel_r(ref.colour(x, y))));
                differ += d > 512 || c > 2;
            }
        EXPECT_EQ(differ, 0u) << width_name(width);
    }
    set_vector_isa(isa);
}

// The one-level bilinear and nearest kernels give, at every vector width, the texel the per-pixel
// fetch gives, for each way repeating (on a power-of-two side) or clamped (on any side): along texel
// rows at about one texel a pixel or less (one row or row pair for a whole vector), across rows,
// mirrored, past the edges and at the last texels of the smallest level.
TEST(RasterFastPath, OneLevelRunsMatchThePerPixelFetch) {
    using namespace gx::raster::detail;
    Random r(4242);
    const struct {
        u32 width, height;
        GXTexWrapMode wrapS, wrapT;
    } cases[] = {{64, 32, GX_REPEAT, GX_REPEAT}, {48, 20, GX_CLAMP, GX_CLAMP},
                 {64, 20, GX_REPEAT, GX_CLAMP},  {40, 32, GX_CLAMP, GX_REPEAT}};
    const VectorIsa isa = vector_isa();
    const std::vector<VectorIsa> ws = widths();
    for (const auto& c : cases) {
        Texture tex;
        tex.allocate(c.width, c.height, 4);
        for (auto& texel : tex.texels)
            texel = r.rng();
        TexMap map;
        map.texture = &tex;
        map.sampler.minFilter = map.sampler.magFilter = GX_LINEAR;
        map.sampler.wrapS = c.wrapS, map.sampler.wrapT = c.wrapT;
        map.sampler.maxLod = 3;
        FastSampler smp;
        smp.init(map);
        for (u32 run = 0; run < 400; ++run) {
            const s32 level = static_cast<s32>(run % 4);
            ASSERT_TRUE(smp.vector_wrap(level)) << c.width << "x" << c.height << " level " << level;
            const f32 w = static_cast<f32>(smp.w[level]), h = static_cast<f32>(smp.h[level]);
            // Start anywhere (the last run of each kind ends at the level's last texels), step by up to
            // a texel a pixel along s, forwards or backwards, with t still, or moving. Some runs step a
            // little more, from just before the first column, so that eight pixels reach nine columns
            // with the first pixel clamped.
            const bool last = run % 8 == 7, wide = run % 7 == 6, back = run % 3 == 2;
            const f32 s0 =
                last ? (w - 9.5f) / w : (wide && !back ? r.range(-0.05f, 0.45f) / w : r.range(-2, 2));
            const f32 t0 = last ? (h - 1.25f) / h : r.range(-2, 2);
            const f32 ds = (back ? -1.0f : 1.0f) * (wide ? r.range(1.08f, 1.14f) : r.range(0.05f, 1.0f)) / w;
            const f32 dt = run % 5 == 4 ? r.range(-0.5f, 0.5f) / h : 0.0f;
            alignas(32) f32 s[BATCH_PAD], t[BATCH_PAD];
            alignas(32) Texel out[BATCH_PAD];
            for (u32 i = 0; i < BATCH_PAD; ++i)
                s[i] = s0 + ds * static_cast<f32>(i), t[i] = t0 + dt * static_cast<f32>(i);
            // An odd number of eights: the widest kernels end on a half step.
            const u32 n = run % 2 ? BATCH - 8 : BATCH;
            for (const bool linear : {true, false})
                for (const VectorIsa width : ws) {
                    set_vector_isa(width);
                    if (linear)
                        bilinear_span(smp, level, s, t, n, out);
                    else
                        nearest_span(smp, level, s, t, n, out);
                    set_vector_isa(isa);
                    for (u32 i = 0; i < n; ++i)
                        ASSERT_EQ(out[i], smp.fetch(level, linear, s[i], t[i]))
                            << c.width << "x" << c.height << " run " << run << " pixel " << i << " linear "
                            << linear << " (" << width_name(width) << ")";
                }
        }
    }
}

// Sampling at a level of detail per pixel, eight pixels a vector, gives the texel the per-pixel
// sample gives, to the bit, for every filter pair, level limits, repeating and clamped wrapping (on
// sides that are powers of two or not), at levels of detail below zero (magnified), between levels,
// past the last level and not a number; dead pixels keep what was there.
TEST(RasterFastPath, PerPixelLevelOfDetailMatchesThePerPixelSample) {
    using namespace gx::raster::detail;
    const VectorIsa isa = vector_isa();
    set_vector_isa(VectorIsa::Avx2);
    if (vector_isa() != VectorIsa::Avx2) GTEST_SKIP() << "no AVX2 on this processor";
    Random r(777);
    Texture pot, odd; // power-of-two sides; sides that are not (clamped only)
    pot.allocate(64, 16, 5);
    odd.allocate(48, 20, 4);
    for (Texture* t : {&pot, &odd})
        for (auto& texel : t->texels)
            texel = r.rng();
    for (u32 run = 0; run < 600; ++run) {
        const bool isOdd = run % 5 == 4;
        TexMap map;
        map.texture = isOdd ? &odd : &pot;
        map.sampler.wrapS = isOdd || r.chance(30) ? GX_CLAMP : GX_REPEAT;
        map.sampler.wrapT = isOdd || r.chance(30) ? GX_CLAMP : GX_REPEAT;
        map.sampler.minFilter = static_cast<GXTexFilter>(run % 6);
        map.sampler.magFilter = static_cast<GXTexFilter>((run / 6) % 2);
        map.sampler.minLod = run % 4 == 3 ? r.range(0.2f, 2.0f) : 0.0f;
        map.sampler.maxLod = r.chance(50) ? 4.0f : r.range(0.0f, 4.0f);
        FastSampler smp;
        smp.init(map);
        ASSERT_TRUE(smp.vectorWrap);
        alignas(32) f32 s[BATCH_PAD], t[BATCH_PAD], lod[BATCH_PAD];
        alignas(32) u32 live[BATCH_PAD];
        alignas(32) Texel out[BATCH_PAD];
        for (u32 i = 0; i < BATCH_PAD; ++i) {
            s[i] = r.range(-3, 3), t[i] = r.range(-3, 3);
            const u32 pick = r.below(10);
            lod[i] = pick == 0 ? std::nanf("") : pick == 1 ? r.range(4.0f, 9.0f) : r.range(-2.0f, 5.0f);
            live[i] = i < BATCH && r.chance(85) ? ~0u : 0u;
            out[i] = 0xDEADBEEFu;
        }
        ASSERT_TRUE(sample_lod_span(smp, s, t, lod, live, BATCH, out));
        for (u32 i = 0; i < BATCH; ++i) {
            const Texel want = live[i] ? smp.sample(s[i], t[i], lod[i]) : 0xDEADBEEFu;
            ASSERT_EQ(out[i], want) << "run " << run << " pixel " << i << " lod " << lod[i];
        }
    }
    // Mirrored wrapping, or repeating on a side that is not a power of two, stays with the per-pixel
    // sample.
    for (const auto& [texture, wrapS, wrapT] : {std::tuple{&pot, GX_MIRROR, GX_REPEAT}, std::tuple{&pot, GX_CLAMP, GX_MIRROR},
                                                std::tuple{&odd, GX_REPEAT, GX_CLAMP}}) {
        TexMap map;
        map.texture = texture;
        map.sampler.wrapS = wrapS, map.sampler.wrapT = wrapT;
        FastSampler smp;
        smp.init(map);
        alignas(32) f32 zero[BATCH_PAD] = {};
        alignas(32) u32 live[BATCH_PAD] = {};
        alignas(32) Texel out[BATCH_PAD];
        EXPECT_FALSE(sample_lod_span(smp, zero, zero, zero, live, BATCH, out));
    }
    set_vector_isa(isa);
}

// A product with white vertex colours (a flat colour of 255) passes the other input through: the same
// bits as the multiply by a white konst colour, at every scale, clamped or not, and in a second stage
// whose input (the first stage's unclamped result) may lie outside 0..255.
TEST(RasterFastPath, ProductsWithWhiteMatchTheMultiply) {
    using namespace raster_test;
    constexpr u32 side = 64;
    std::vector<u8> rgba(16 * 16 * 4);
    Random r(77);
    for (u8& b : rgba)
        b = static_cast<u8>(r.rng());
    const Texture tex = texture_from_rgba(GX_TF_RGBA8, 16, 16, rgba);
    Efb efb; // one frame buffer for all the draws (each is megabytes to map)
    Rasteriser ras;
    ras.set_target(&efb);
    for (const GXTevScale scale : {GX_CS_SCALE_1, GX_CS_SCALE_2, GX_CS_SCALE_4, GX_CS_DIVIDE_2})
        for (const bool clamp : {false, true}) {
            std::vector<u8> pictures[2];
            for (u32 konst = 0; konst < 2; ++konst) {
                XfMemory xf;
                DrawState s = pixel_state(xf, side, side);
                modulate_texture(s, &tex);
                for (u32 k = 0; k < 4; ++k)
                    s.konst[0][k] = 255;
                s.numTevStages = 2;
                s.tev[1] = TevStage();
                s.tev[1].channel = GX_COLOR0A0;
                s.tev[1].color = {GX_CC_ZERO, GX_CC_CPREV,   GX_CC_RASC, GX_CC_ZERO, GX_TEV_ADD,
                                  GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
                s.tev[1].alpha = {GX_CA_ZERO, GX_CA_APREV,   GX_CA_RASA, GX_CA_ZERO, GX_TEV_ADD,
                                  GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
                s.tev[0].color.scale = s.tev[0].alpha.scale = scale;
                s.tev[0].color.clamp = s.tev[0].alpha.clamp = clamp;
                for (u32 st = 0; st < 2; ++st) {
                    if (konst) {
                        s.tev[st].color.c = GX_CC_KONST, s.tev[st].alpha.c = GX_CA_KONST;
                        s.konst[st][0] = s.konst[st][1] = s.konst[st][2] = s.konst[st][3] = 255;
                    }
                }
                const Vertex v[4] = {vtx(0, 0, 0.5f, 0xFFFFFFFF, 0, 0), vtx(side, 0, 0.5f, 0xFFFFFFFF, 2.5f, 0),
                                     vtx(side, side, 0.5f, 0xFFFFFFFF, 2.5f, 3),
                                     vtx(0, side, 0.5f, 0xFFFFFFFF, 0, 3)};
                const Texel black = 0;
                const u32 far = DEPTH_MAX;
                efb.fill(0, 0, side, side, &black, &far);
                ras.draw(s, GX_QUADS, v, 4);
                pictures[konst] = capture(efb, side, side);
            }
            EXPECT_EQ(pictures[0], pictures[1]) << "scale " << scale << (clamp ? ", clamped" : "");
        }
}

// The early depth test that computes the depth of each span's pixels as it tests them gives the depth
// values, live masks and depth buffer of the two separate steps, to the bit: for every comparison,
// with and without writing, 24-bit and 16-bit depth, spans of every length starting anywhere in a
// vector. The planes have steps like a third and a seventh from whole starting values, and every fourth
// has opposite steps across and down with spans crossing its diagonal, so that many pixels' exact
// depth is a whole number and the order of the additions decides the truncated value.
TEST(RasterFastPath, FusedDepthTestMatchesTheTwoSteps) {
    using namespace gx::raster::detail;
    const VectorIsa isa = vector_isa();
    set_vector_isa(VectorIsa::Avx2);
    const bool avx2 = vector_isa() == VectorIsa::Avx2;
    set_vector_isa(isa);
    if (!avx2) GTEST_SKIP() << "no AVX2 on this processor";
    Random r(777);
    const size_t pixels = size_t{EFB_WIDTH} * EFB_HEIGHT + 64; // vectors run past a span's last pixel
    std::vector<u32> zbuf[2] = {std::vector<u32>(pixels), std::vector<u32>(pixels)};
    for (u32 run = 0; run < 200; ++run) {
        DepthPlane p;
        const f64 steps[] = {1.0 / 3, -1.0 / 7, 1000.0 / 3, 0.1, -25.0 / 3, 0.0};
        p.start = static_cast<f64>(r.below(DEPTH_MAX));
        p.dx = steps[r.below(6)] * (1 + r.below(3000));
        p.dy = run % 4 == 0 ? -p.dx : steps[r.below(6)] * (1 + r.below(3000));
        const s32 x0 = static_cast<s32>(r.below(300)), y0 = static_cast<s32>(r.below(300));
        // Spans on rows below and right of the plane's origin, filling the batch in order.
        Span spans[BATCH];
        u32 spanCount = 0, count = 0;
        alignas(32) f32 fx[BATCH_PAD] = {}, fy[BATCH_PAD] = {};
        while (count < BATCH) {
            const u32 len = std::min(BATCH - count, 1 + r.below(r.chance(50) ? 9 : 40));
            const s32 x = x0 + static_cast<s32>(r.below(200));
            const s32 y = run % 4 == 0 ? y0 + (x - x0) + static_cast<s32>(r.below(len))
                                       : y0 + static_cast<s32>(r.below(200));
            spans[spanCount++] = Span{count, len, static_cast<u32>(y) * EFB_WIDTH + static_cast<u32>(x)};
            for (u32 i = 0; i < len; ++i)
                fx[count + i] = static_cast<f32>(x - x0 + static_cast<s32>(i)),
                           fy[count + i] = static_cast<f32>(y - y0);
            count += len;
            if (r.chance(10)) break;
        }
        for (u32 k = 0; k < 2; ++k)
            zbuf[k].assign(pixels, 0);
        for (u32 s = 0; s < spanCount; ++s)
            for (u32 i = 0; i < spans[s].count + 8; ++i)
                zbuf[0][spans[s].index + i] = zbuf[1][spans[s].index + i] = r.below(DEPTH_MAX + 1);
        const bool z16 = run % 2, write = run % 3 != 0;
        const GXCompare f = static_cast<GXCompare>(run % 8);
        alignas(32) u32 depth[2][BATCH_PAD] = {}, live[2][BATCH_PAD] = {};
        depth_values_avx2(p, fx, fy, count, z16, depth[0]);
        const bool any0 = depth_test_avx2(spans, spanCount, depth[0], zbuf[0].data(), live[0], f, write);
        const bool any1 = depth_plane_test_avx2(p, x0, y0, z16, spans, spanCount, depth[1], zbuf[1].data(),
                                                live[1], f, write);
        ASSERT_EQ(any0, any1) << "run " << run;
        for (u32 i = 0; i < count; ++i) {
            ASSERT_EQ(depth[0][i], depth[1][i]) << "run " << run << " pixel " << i;
            ASSERT_EQ(live[0][i], live[1][i]) << "run " << run << " pixel " << i;
        }
        ASSERT_TRUE(zbuf[0] == zbuf[1]) << "run " << run;
    }
}

// A draw that writes neither colour nor alpha (nor discards by alpha) is not shaded: its pixels only
// test and write depth, and a pixel of the format without alpha takes the opaque alpha every write
// stores there. The frame buffer starts with alpha 255 everywhere, or with any alpha bytes (a raw
// picture), and the result matches the per-pixel merge's to the bit, depth included, at both vector
// widths.
TEST(RasterFastPath, DrawsWritingNoColourOnlyWriteDepth) {
    using namespace gx::raster::detail;
    const VectorIsa isa = vector_isa();
    u64 written = 0;
    // The opaque pictures first: after a raw write a frame buffer's alpha no longer counts as opaque.
    Efb efb[2];
    for (u32 seed = 1; seed <= 24; ++seed) {
        const bool raw = seed > 12;
        Random r(9100 + seed);
        XfMemory xf;
        DrawState s;
        Texture textures[2];
        random_state(r, s, xf, textures);
        s.colourUpdate = false, s.alphaUpdate = r.chance(50);
        s.alphaComp0 = s.alphaComp1 = GX_ALWAYS;
        s.zEnable = true, s.zUpdate = seed % 3 != 0;
        s.zFunc = static_cast<GXCompare>(seed % 8);
        // Every other seed draws at one depth, and a quarter of them always pass: the depth fills.
        const bool flat = seed % 2 == 0;
        if (flat && seed % 4 == 0) s.zFunc = GX_ALWAYS;
        if (flat) {
            s.projectionType = GX_ORTHOGRAPHIC;
            ortho_params(0, static_cast<f32>(H), 0, static_cast<f32>(W), 0, -1, s.projection);
        }
        std::vector<Vertex> v;
        for (u32 i = 0; i < 18; ++i) {
            v.push_back(random_vertex(r, s.projectionType == GX_PERSPECTIVE));
            if (flat) v.back().pos[2] = 0.5f;
        }
        const auto paint = [&](Efb& e) {
            e.set_format(GX_PF_RGB8_Z24);
            Random picture(seed);
            for (u32 y = 0; y < H; ++y)
                for (u32 x = 0; x < W; ++x) {
                    if (raw)
                        e.raw_colour_row(y)[x] = picture.rng();
                    else
                        e.colour_row(y)[x] = e.quantise_colour(picture.rng());
                    e.depth_row(y)[x] = picture.rng() & DEPTH_MAX;
                }
        };
        paint(efb[0]);
        Rasteriser perPixel;
        perPixel.set_target(&efb[0]);
        set_per_pixel_merge(true);
        perPixel.draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        set_per_pixel_merge(false);
        written += perPixel.stats().pixelsWritten;
        for (const VectorIsa width : widths()) {
            paint(efb[1]);
            Rasteriser fast;
            fast.set_target(&efb[1]);
            set_vector_isa(width);
            fast.draw(s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
            set_vector_isa(isa);
            EXPECT_EQ(perPixel.stats().pixelsWritten, fast.stats().pixelsWritten) << "seed " << seed;
            u32 differ = 0;
            for (u32 y = 0; y < H; ++y)
                for (u32 x = 0; x < W; ++x)
                    differ += efb[0].colour(x, y) != efb[1].colour(x, y) ||
                              efb[0].depth(x, y) != efb[1].depth(x, y);
            EXPECT_EQ(differ, 0u) << "seed " << seed << (raw ? ", raw picture" : "") << ", "
                                  << width_name(width);
        }
    }
    EXPECT_GT(written, 0u);
}
