// Rules of the pipeline checked on exact pixel values: coverage and the fill rule, culling, clipping
// and hostile coordinates, scissor, depth functions and formats, lighting, texture-coordinate
// generation, texture-environment details and blending.

#include <gtest/gtest.h>

#include "tests/raster/raster_fixture.h"

#include <cmath>
#include <limits>

using namespace raster_test;

namespace {

constexpr u32 kRulesW = 64, kRulesH = 48;

struct Fixture {
    Efb efb;
    Rasteriser r;
    XfMemory xf;
    DrawState s;
    Fixture() {
        r.set_target(&efb);
        s = pixel_state(xf, kRulesW, kRulesH);
        clear(0);
    }
    void clear(Texel c, u32 z = DEPTH_MAX) { efb.fill(0, 0, EFB_WIDTH, EFB_HEIGHT, &c, &z); }
    void tri(const Vertex& a, const Vertex& b, const Vertex& c) {
        const Vertex v[3] = {a, b, c};
        r.draw(s, GX_TRIANGLES, v, 3);
    }
    u32 count(Texel c) const {
        u32 n = 0;
        for (u32 y = 0; y < EFB_HEIGHT; ++y)
            for (u32 x = 0; x < EFB_WIDTH; ++x)
                n += (efb.colour(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
        return n;
    }
    u32 r8(u32 x, u32 y) const { return gx::tex::texel_r(efb.colour(x, y)); }
    u32 g8(u32 x, u32 y) const { return gx::tex::texel_g(efb.colour(x, y)); }
    u32 b8(u32 x, u32 y) const { return gx::tex::texel_b(efb.colour(x, y)); }
};

} // namespace

TEST(RasterCoverage, AxisAlignedQuadCoversExactlyItsPixels) {
    Fixture f;
    const Vertex v[4] = {vtx(2, 3, 0), vtx(10, 3, 0), vtx(10, 7, 0), vtx(2, 7, 0)};
    f.r.draw(f.s, GX_QUADS, v, 4);
    for (u32 y = 0; y < 10; ++y)
        for (u32 x = 0; x < 12; ++x) {
            const bool in = x >= 2 && x < 10 && y >= 3 && y < 7;
            EXPECT_EQ(f.r8(x, y), in ? 255u : 0u) << x << "," << y;
        }
}

TEST(RasterCoverage, SharedEdgesAreDrawnExactlyOnce) {
    // A fan of triangles around an off-grid centre, added with blending ONE + ONE: every pixel of the
    // covered disc gets exactly one contribution (64), never two, and no pixel inside is missed.
    Fixture f;
    f.s.blendMode = GX_BM_BLEND, f.s.blendSrc = GX_BL_ONE, f.s.blendDst = GX_BL_ONE;
    const f32 cx = 31.3f, cy = 23.7f;
    std::vector<Vertex> fan = {vtx(cx, cy, 0, 0x400000FF)};
    for (u32 i = 0; i <= 12; ++i) {
        const f32 a = 6.2831853f * static_cast<f32>(i % 12) / 12.0f;
        fan.push_back(vtx(cx + 20 * std::cos(a), cy + 20 * std::sin(a), 0, 0x400000FF));
    }
    f.r.draw(f.s, GX_TRIANGLEFAN, fan.data(), static_cast<u32>(fan.size()));
    u32 covered = 0;
    for (u32 y = 0; y < kRulesH; ++y)
        for (u32 x = 0; x < kRulesW; ++x) {
            const u32 v = f.r8(x, y);
            ASSERT_TRUE(v == 0 || v == 64) << x << "," << y << " = " << v;
            covered += v == 64;
            const f32 dx = static_cast<f32>(x) + 0.5f - cx, dy = static_cast<f32>(y) + 0.5f - cy;
            if (dx * dx + dy * dy < 18.0f * 18.0f) {
                EXPECT_EQ(v, 64u) << "hole at " << x << "," << y;
            }
        }
    EXPECT_NEAR(static_cast<f64>(covered), 12 * 0.5 * 400 * std::sin(6.2831853 / 12), 30.0);
}

TEST(RasterCoverage, CullModesFollowScreenWinding) {
    // (0,0) (20,0) (0,20) in y-down screen space is clockwise: a front face.
    const Vertex cw[3] = {vtx(0, 0, 0), vtx(20, 0, 0), vtx(0, 20, 0)};
    const Vertex ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case {
        GXCullMode mode;
        bool drawsCw, drawsCcw;
    } cases[] = {{GX_CULL_NONE, true, true},
                 {GX_CULL_FRONT, false, true},
                 {GX_CULL_BACK, true, false},
                 {GX_CULL_ALL, false, false}};
    for (const Case& c : cases) {
        for (int winding = 0; winding < 2; ++winding) {
            Fixture f;
            f.s.cull = c.mode;
            f.r.draw(f.s, GX_TRIANGLES, winding ? ccw : cw, 3);
            EXPECT_EQ(f.r8(3, 3) == 255, winding ? c.drawsCcw : c.drawsCw)
                << "mode " << c.mode << " winding " << winding;
        }
    }
}

TEST(RasterCoverage, StripAlternatesWindingSoAllFacesAgree) {
    Fixture f;
    f.s.cull = GX_CULL_FRONT; // clockwise faces culled: a strip of counter-clockwise faces survives whole
    const Vertex strip[6] = {vtx(0, 0, 0),   vtx(0, 20, 0), vtx(20, 0, 0),
                             vtx(20, 20, 0), vtx(40, 0, 0), vtx(40, 20, 0)};
    f.r.draw(f.s, GX_TRIANGLESTRIP, strip, 6);
    EXPECT_EQ(f.count(gx::tex::pack_rgba(255, 255, 255, 255)), 40u * 20u);
}

TEST(RasterClipping, NearPlaneAndHostileCoordinatesStayInBounds) {
    Fixture f;
    f.s.projectionType = GX_PERSPECTIVE;
    perspective_params(60, static_cast<f32>(kRulesW) / kRulesH, 1.0f, 100.0f, f.s.projection);
    f.s.scissor = {8, 8, 40, 30};
    // Crosses the near plane and reaches behind the eye: clipped, the visible part drawn.
    f.tri(vtx(-2, -0.3f, -5, 0xFF0000FF), vtx(2, -0.3f, -5, 0xFF0000FF), vtx(0, -0.3f, 5, 0xFF0000FF));
    const u32 red = f.count(gx::tex::pack_rgba(255, 0, 0, 255));
    EXPECT_GT(red, 0u);
    // Entirely behind the eye: nothing.
    f.tri(vtx(-2, 0, 5, 0x00FF00FF), vtx(2, 0, 5, 0x00FF00FF), vtx(0, 2, 5, 0x00FF00FF));
    EXPECT_EQ(f.count(gx::tex::pack_rgba(0, 255, 0, 255)), 0u);
    // Enormous, infinite and NaN coordinates: no crash, nothing outside the scissor.
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    f.tri(vtx(-1e30f, -1e30f, -3, 0x0000FFFF), vtx(1e30f, -1e30f, -3, 0x0000FFFF),
          vtx(0, 1e30f, -3, 0x0000FFFF));
    f.tri(vtx(inf, 0, -3, 0x0000FFFF), vtx(0, nan, -3, 0x0000FFFF), vtx(1, 1, -3, 0x0000FFFF));
    f.tri(vtx(nan, nan, nan, 0x0000FFFF), vtx(0, 0, -3, 0x0000FFFF), vtx(1, 1, -3, 0x0000FFFF));
    for (u32 y = 0; y < EFB_HEIGHT; ++y)
        for (u32 x = 0; x < EFB_WIDTH; ++x)
            if (x < 8 || x >= 40 || y < 8 || y >= 30) {
                ASSERT_EQ(f.efb.colour(x, y) & 0xFFFFFF, 0u) << x << "," << y;
            }
}

TEST(RasterDepth, CompareFunctionsAndFormats) {
    struct Case {
        GXCompare func;
        bool less, equal, greater; // writes when the incoming depth is below / equal / above
    } cases[] = {
        {GX_NEVER, false, false, false}, {GX_LESS, true, false, false},    {GX_EQUAL, false, true, false},
        {GX_LEQUAL, true, true, false},  {GX_GREATER, false, false, true}, {GX_NEQUAL, true, false, true},
        {GX_GEQUAL, false, true, true},  {GX_ALWAYS, true, true, true},
    };
    for (GXPixelFmt fmt : {GX_PF_RGB8_Z24, GX_PF_RGB565_Z16}) {
        for (const Case& c : cases) {
            const f32 zs[3] = {0.25f, 0.5f, 0.75f};
            const bool expect[3] = {c.less, c.equal, c.greater};
            for (u32 i = 0; i < 3; ++i) {
                Fixture f;
                f.efb.set_format(fmt);
                // The buffer holds the depth a draw at z 0.5 produces.
                f.s.zEnable = true, f.s.zFunc = GX_ALWAYS, f.s.zUpdate = true, f.s.colourUpdate = false;
                f.tri(vtx(0, 0, 0.5f), vtx(30, 0, 0.5f), vtx(0, 30, 0.5f));
                f.s.zFunc = c.func, f.s.colourUpdate = true;
                f.tri(vtx(0, 0, zs[i]), vtx(30, 0, zs[i]), vtx(0, 30, zs[i]));
                EXPECT_EQ(f.r8(5, 5) == 255, expect[i])
                    << "format " << fmt << " func " << c.func << " z " << zs[i];
            }
        }
    }
    // Depth before texturing writes depth even where alpha compare later rejects the pixel; after
    // texturing it does not.
    for (bool early : {true, false}) {
        Fixture f;
        f.s.zEnable = true, f.s.zFunc = GX_ALWAYS, f.s.zUpdate = true, f.s.zCompBeforeTex = early;
        f.s.alphaComp0 = GX_NEVER;
        f.tri(vtx(0, 0, 0.25f), vtx(30, 0, 0.25f), vtx(0, 30, 0.25f));
        EXPECT_EQ(f.efb.depth(5, 5) < DEPTH_MAX, early) << "early " << early;
        EXPECT_EQ(f.r8(5, 5), 0u);
    }
}

TEST(RasterLighting, DiffuseSpotAndAmbient) {
    Fixture f;
    DrawState& s = f.s;
    s.chan[0] = {true, false, false, 0x01, GX_DF_CLAMP, GX_AF_NONE};
    s.chan[1] = {false, false, false, 0, GX_DF_NONE, GX_AF_NONE};
    s.matColour[0][0] = 200, s.matColour[0][1] = 100, s.matColour[0][2] = 50, s.matColour[0][3] = 255;
    s.ambColour[0][0] = s.ambColour[0][1] = s.ambColour[0][2] = 51; // 0.2
    Light& l = s.lights[0];
    l.colour[0] = l.colour[1] = l.colour[2] = 128; // about 0.5
    // A light straight in front of the surface (surface in the z = 0 plane facing +z).
    l.pos[0] = 32, l.pos[1] = 24, l.pos[2] = 100;
    f.tri(vtx(0, 0, 0), vtx(64, 0, 0), vtx(0, 48, 0));
    // Lit per vertex (each corner sees the light at cos 0.933): 0.2 + 0.5 * 0.933 = 0.668 of the
    // material colour 200 100 50.
    EXPECT_NEAR(int(f.r8(20, 10)), 134, 2);
    EXPECT_NEAR(int(f.g8(20, 10)), 67, 2);
    EXPECT_NEAR(int(f.b8(20, 10)), 33, 2);
    // A light behind the surface adds nothing with the clamped diffuse function.
    l.pos[2] = -100;
    f.tri(vtx(0, 0, 0), vtx(64, 0, 0), vtx(0, 48, 0));
    EXPECT_NEAR(int(f.r8(20, 10)), 40, 1);
    // A spot pointing away from the surface (+z; the registers hold the axis negated), cosine
    // attenuation clamped to zero: ambient only.
    l.pos[2] = 100;
    l.dir[0] = 0, l.dir[1] = 0, l.dir[2] = -1;
    l.cosAtt[0] = 0, l.cosAtt[1] = 1, l.cosAtt[2] = 0;
    s.chan[0].attn = GX_AF_SPOT;
    f.tri(vtx(0, 0, 0), vtx(64, 0, 0), vtx(0, 48, 0));
    EXPECT_NEAR(int(f.r8(20, 10)), 40, 1);
    // Pointing at it, with distance attenuation 1 + 0.01 d (d = 107 at the corners): spot 0.933 over
    // 2.07, times the diffuse 0.933, times 0.5, plus 0.2: 0.411 of 200.
    l.dir[2] = 1;
    l.distAtt[0] = 1, l.distAtt[1] = 0.01f, l.distAtt[2] = 0;
    f.tri(vtx(0, 0, 0), vtx(64, 0, 0), vtx(0, 48, 0));
    EXPECT_NEAR(int(f.r8(31, 23)), 82, 2);
}

TEST(RasterTexGen, PositionSourceThroughMatrixAndPostTransform) {
    Fixture f;
    // An 8 x 8 texture whose texel (x, y) has red 32x, green 32y.
    Texture t;
    t.allocate(8, 8, 1);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            t.texels[y * 8 + x] = gx::tex::pack_rgba(32 * x, 32 * y, 0, 255);
    modulate_texture(f.s, &t);
    f.s.texMaps[0].sampler.minFilter = f.s.texMaps[0].sampler.magFilter = GX_NEAR;
    // Coordinate from the position: s = x / 64, t = y / 48 (matrix 30), then the post matrix at id 64
    // swaps s and t.
    TexGen& g = f.s.texGen[0];
    g.source = GX_TG_POS, g.matrix = 30, g.postMatrix = 64;
    f32* m = f.xf.posTex + 30 * 4;
    const f32 tm[8] = {1.0f / 64, 0, 0, 0, 0, 1.0f / 48, 0, 0};
    std::copy(tm, tm + 8, m);
    const f32 post[12] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    std::copy(post, post + 12, f.xf.post);
    f.tri(vtx(0, 0, 0), vtx(64, 0, 0), vtx(0, 48, 0));
    // Pixel (40, 6): s = 40.5/64, t = 6.5/48, swapped: texel (1, 5).
    EXPECT_EQ(f.r8(40, 6), 32u);
    EXPECT_EQ(f.g8(40, 6), 160u);
    // A per-vertex texture matrix index overrides the generator's matrix: matrix 33 is all zero, so
    // every pixel samples texel (0, 0).
    Vertex v[3] = {vtx(0, 0, 0), vtx(64, 0, 0), vtx(0, 48, 0)};
    for (Vertex& x : v)
        x.texMatrix[0] = 33;
    f.r.draw(f.s, GX_TRIANGLES, v, 3);
    EXPECT_EQ(f.r8(40, 6), 0u);
    EXPECT_EQ(f.g8(40, 6), 0u);
}

TEST(RasterTev, OperationsKonstSwapAndRegisters) {
    struct Case {
        const char* what;
        TevCombiner color;
        u8 kcsel;
        u8 swap; // ras swap table
        u32 expectR, expectG, expectB;
    } cases[] = {
        // d - lerp(a, b, c): 200 - 100 = 100 (a = C0 red 100 .. all components from C0).
        {"sub",
         {GX_CC_C0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, true,
          GX_TEVPREV},
         12,
         0,
         100,
         60,
         70},
        // (C0 + half) / 2 with bias subtracted: (100 - 128) clamps to 0; green (20 - 128) -> 0.
        {"bias",
         {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_DIVIDE_2, true,
          GX_TEVPREV},
         12,
         0,
         114,
         74,
         64},
        // Konst 5/8 in every component, scaled by 2: 159 * 2 = 318 -> 255.
        {"konst",
         {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, true,
          GX_TEVPREV},
         3,
         0,
         255,
         255,
         255},
        // Konst K1's green channel broadcast.
        {"konst K1_G",
         {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true,
          GX_TEVPREV},
         0x15,
         0,
         77,
         77,
         77},
        // Rasterised colour (10, 20, 30) through swap table 1 (b, r, g, a).
        {"swap",
         {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true,
          GX_TEVPREV},
         12,
         1,
         30,
         10,
         20},
        // Comparison: C0.r (100) > C1.r (200)? no -> d only (ZERO); RGB8 EQ per component with a = b.
        {"cmp gt",
         {GX_CC_C0, GX_CC_C1, GX_CC_ONE, GX_CC_ZERO, GX_TEV_COMP_R8_GT, GX_TB_ZERO, GX_CS_SCALE_1, true,
          GX_TEVPREV},
         12,
         0,
         0,
         0,
         0},
        {"cmp eq",
         {GX_CC_C0, GX_CC_C0, GX_CC_HALF, GX_CC_C1, GX_TEV_COMP_RGB8_EQ, GX_TB_ZERO, GX_CS_SCALE_1, true,
          GX_TEVPREV},
         12,
         0,
         255,
         208,
         198},
    };
    for (const Case& c : cases) {
        Fixture f;
        DrawState& s = f.s;
        s.tevRegs[1][0] = 100, s.tevRegs[1][1] = 20, s.tevRegs[1][2] = 0;  // C0
        s.tevRegs[2][0] = 200, s.tevRegs[2][1] = 80, s.tevRegs[2][2] = 70; // C1
        s.konst[1][1] = 77;
        s.swapTable[1][0] = 2, s.swapTable[1][1] = 0, s.swapTable[1][2] = 1, s.swapTable[1][3] = 3;
        s.tev[0].color = c.color;
        s.tev[0].kcsel = c.kcsel;
        s.tev[0].rasSwap = c.swap;
        f.tri(vtx(0, 0, 0, 0x0A141EFF), vtx(30, 0, 0, 0x0A141EFF), vtx(0, 30, 0, 0x0A141EFF));
        EXPECT_EQ(f.r8(3, 3), c.expectR) << c.what;
        EXPECT_EQ(f.g8(3, 3), c.expectG) << c.what;
        EXPECT_EQ(f.b8(3, 3), c.expectB) << c.what;
    }
    // The final colour comes from the last stage's output register, even when it is not PREV; an
    // unclamped stage keeps a negative value for the next one.
    Fixture f;
    DrawState& s = f.s;
    s.tevRegs[0][0] = s.tevRegs[0][1] = s.tevRegs[0][2] = 50; // PREV, which must not be the result
    s.numTevStages = 2;
    s.tev[0].color = {GX_CC_ONE,  GX_CC_ZERO,    GX_CC_ZERO, GX_CC_ZERO, GX_TEV_SUB,
                      GX_TB_ZERO, GX_CS_SCALE_1, false,      GX_TEVREG1};
    s.tev[1].color = {GX_CC_ZERO,    GX_CC_ZERO,    GX_CC_ZERO, GX_CC_C1,  GX_TEV_ADD,
                      GX_TB_ADDHALF, GX_CS_SCALE_1, true,       GX_TEVREG2};
    s.tev[1].alpha.dest = GX_TEVREG2;
    f.tri(vtx(0, 0, 0), vtx(30, 0, 0), vtx(0, 30, 0));
    EXPECT_EQ(f.r8(3, 3), 0u); // -255 + 128 clamps to 0, read from REG2
}

TEST(RasterBlend, ModesFactorsAndMasks) {
    struct Case {
        const char* what;
        GXBlendMode mode;
        u8 src, dst, logic;
        GXPixelFmt fmt;
        u32 r, g, b;
    } cases[] = {
        // Source (200, 100, 0, alpha 64) over destination (40, 80, 120).
        {"alpha", GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, 0, GX_PF_RGB8_Z24, 80, 85, 90},
        {"additive", GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, 0, GX_PF_RGB8_Z24, 240, 180, 120},
        {"dst colour", GX_BM_BLEND, GX_BL_SRCCLR, GX_BL_ZERO, 0, GX_PF_RGB8_Z24, 31, 31, 0},
        {"subtract", GX_BM_SUBTRACT, 0, 0, 0, GX_PF_RGB8_Z24, 0, 0, 120},
        {"xor", GX_BM_LOGIC, 0, 0, GX_LO_XOR, GX_PF_RGB8_Z24, 200 ^ 40, 100 ^ 80, 120},
        {"noop", GX_BM_LOGIC, 0, 0, GX_LO_NOOP, GX_PF_RGB8_Z24, 40, 80, 120},
        // Destination alpha exists only in RGBA6: 40 -> 6 bits.
        {"dst alpha rgba6", GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_ZERO, 0, GX_PF_RGBA6_Z24, 28, 12, 0},
        {"dst alpha rgb8", GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_ZERO, 0, GX_PF_RGB8_Z24, 200, 100, 0},
        {"copy 565", GX_BM_NONE, 0, 0, 0, GX_PF_RGB565_Z16, 206, 101, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.efb.set_format(c.fmt);
        f.clear(gx::tex::pack_rgba(40, 80, 120, 36));
        f.s.blendMode = c.mode, f.s.blendSrc = c.src, f.s.blendDst = c.dst, f.s.logicOp = c.logic;
        f.tri(vtx(0, 0, 0, 0xC8640040), vtx(30, 0, 0, 0xC8640040), vtx(0, 30, 0, 0xC8640040));
        EXPECT_NEAR(int(f.r8(3, 3)), int(c.r), 1) << c.what;
        EXPECT_NEAR(int(f.g8(3, 3)), int(c.g), 1) << c.what;
        EXPECT_NEAR(int(f.b8(3, 3)), int(c.b), 1) << c.what;
    }
    // Colour updates off keep the colour; alpha updates write only alpha (RGBA6).
    Fixture f;
    f.efb.set_format(GX_PF_RGBA6_Z24);
    f.clear(gx::tex::pack_rgba(40, 80, 120, 36));
    f.s.colourUpdate = false;
    f.tri(vtx(0, 0, 0, 0xC8640040), vtx(30, 0, 0, 0xC8640040), vtx(0, 30, 0, 0xC8640040));
    EXPECT_EQ(f.r8(3, 3), 40u);
    EXPECT_EQ(gx::tex::texel_a(f.efb.colour(3, 3)), 65u); // 64 in 6 bits
}
