// Golden frames drawn through the rasteriser's own interface. Each test says what the picture shows;
// SHOOTER_UPDATE_GOLDENS=1 rewrites tests/data/raster/*.png (look at them before committing).

#include <gtest/gtest.h>

#include "tests/raster/raster_fixture.h"

#include "tools/texture/texture_writer.h"

#include <cmath>

using namespace raster_test;

namespace {

constexpr u32 kGoldenW = 128, kGoldenH = 96;

struct Scene {
    Efb efb;
    Rasteriser r;
    XfMemory xf;
    Scene() { r.set_target(&efb); }
    void clear(u32 rgba, u32 z = DEPTH_MAX) {
        const Texel c = gx::tex::pack_rgba(rgba >> 24, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, rgba & 0xFF);
        efb.fill(0, 0, EFB_WIDTH, EFB_HEIGHT, &c, &z);
    }
    void quad(const DrawState& s, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 c0, u32 c1, u32 c2, u32 c3,
              f32 s0 = 0, f32 t0 = 0, f32 s1 = 1, f32 t1 = 1) {
        const Vertex v[4] = {vtx(x0, y0, z, c0, s0, t0), vtx(x1, y0, z, c1, s1, t0),
                             vtx(x1, y1, z, c2, s1, t1), vtx(x0, y1, z, c3, s0, t1)};
        r.draw(s, GX_QUADS, v, 4);
    }
};

// A 16 x 16 test picture: hue across, brightness down, alpha falling towards the bottom right, a dark
// border texel ring so that orientation and edges show.
std::vector<u8> test_picture(u32 w = 16, u32 h = 16) {
    std::vector<u8> img(w * h * 4);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            u8* p = &img[4 * (y * w + x)];
            const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            p[0] = static_cast<u8>(border ? 20 : 255 * x / (w - 1));
            p[1] = static_cast<u8>(border ? 20 : 255 * y / (h - 1));
            p[2] = static_cast<u8>(border ? 20 : 255 - 255 * x / (w - 1));
            p[3] = static_cast<u8>(border ? 255 : 255 - 200 * (x + y) / (w + h - 2));
        }
    return img;
}

} // namespace

// A flat frame of the copy-clear colour (steel blue, 40 90 160).
TEST(RasterGolden, ClearColour) {
    Scene sc;
    sc.clear(0x285AA0FF);
    EXPECT_TRUE(matches_golden("clear_colour", kGoldenW, kGoldenH, capture(sc.efb, kGoldenW, kGoldenH)));
}

// One triangle on dark grey with red at the top, green at the bottom right and blue at the bottom
// left, the colours blending smoothly across it.
TEST(RasterGolden, GouraudTriangle) {
    Scene sc;
    sc.clear(0x202020FF);
    DrawState s = pixel_state(sc.xf, kGoldenW, kGoldenH);
    const Vertex v[3] = {vtx(64, 6, 0, 0xFF0000FF), vtx(120, 90, 0, 0x00FF00FF), vtx(8, 90, 0, 0x0000FFFF)};
    sc.r.draw(s, GX_TRIANGLES, v, 3);
    EXPECT_TRUE(matches_golden("gouraud_triangle", kGoldenW, kGoldenH, capture(sc.efb, kGoldenW, kGoldenH)));
}

// Eleven 28 x 28 quads in a 4 x 3 grid over a grey and white checkerboard, one per texture format in
// the order I4, I8, IA4, IA8 / RGB565, RGB5A3, RGBA8, CMPR / C4, C8, C14X2: the test picture (hue
// across, brightness down, fading alpha) as each format holds it, blended by its alpha. Intensity
// formats show grey ramps; RGB565 and CMPR are opaque; the indexed ones show diagonal palette bands.
TEST(RasterGolden, TexturedQuadPerFormat) {
    Scene sc;
    DrawState s = pixel_state(sc.xf, kGoldenW, kGoldenH);
    // Checkerboard background.
    for (u32 y = 0; y < kGoldenH; y += 8)
        for (u32 x = 0; x < kGoldenW; x += 8) {
            const Texel c = ((x + y) / 8) & 1 ? gx::tex::pack_rgba(200, 200, 200, 255)
                                              : gx::tex::pack_rgba(90, 90, 90, 255);
            sc.efb.fill(x, y, 8, 8, &c, nullptr);
        }
    const auto pic = test_picture();
    const u32 direct[] = {GX_TF_I4,     GX_TF_I8,     GX_TF_IA4,   GX_TF_IA8,
                          GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8, GX_TF_CMPR};
    std::vector<Texture> textures;
    for (u32 f : direct)
        textures.push_back(texture_from_rgba(f, 16, 16, pic));
    // Indexed: a rainbow palette read along the diagonals.
    for (u32 f : {GX_TF_C4, GX_TF_C8, GX_TF_C14X2}) {
        const u32 entries = f == GX_TF_C4 ? 16 : 256;
        std::vector<u8> colours(entries * 4);
        for (u32 i = 0; i < entries; ++i) {
            const f32 a = 6.2831853f * static_cast<f32>(i) / static_cast<f32>(entries);
            colours[4 * i] = static_cast<u8>(127 + 127 * std::cos(a));
            colours[4 * i + 1] = static_cast<u8>(127 + 127 * std::cos(a + 2.094f));
            colours[4 * i + 2] = static_cast<u8>(127 + 127 * std::cos(a + 4.189f));
            colours[4 * i + 3] = static_cast<u8>(i % 4 == 3 ? 96 : 255);
        }
        std::vector<u16> idx(16 * 16);
        for (u32 i = 0; i < idx.size(); ++i)
            idx[i] = static_cast<u16>(((i % 16) + (i / 16)) * entries / 32 % entries);
        const auto tl = tools::texture::encode_tlut(GX_TL_RGB5A3, colours.data(), entries);
        std::vector<Texel> pal(entries);
        ASSERT_TRUE(gx::tex::decode_tlut(tl.data(), tl.size(), GX_TL_RGB5A3, entries, pal.data()));
        const auto bytes = tools::texture::encode_indices(f, 16, 16, idx.data());
        Texture t;
        t.allocate(16, 16, 1);
        ASSERT_TRUE(gx::tex::decode_level(bytes.data(), bytes.size(), f, 16, 16, t.texels.data(), pal.data(),
                                          entries));
        textures.push_back(std::move(t));
    }
    s.blendMode = GX_BM_BLEND;
    s.blendSrc = GX_BL_SRCALPHA;
    s.blendDst = GX_BL_INVSRCALPHA;
    for (u32 i = 0; i < textures.size(); ++i) {
        modulate_texture(s, &textures[i]);
        s.texMaps[0].sampler.minFilter = s.texMaps[0].sampler.magFilter = GX_NEAR;
        // A quarter-pixel offset keeps texel boundaries off pixel centres (no rounding ties).
        const f32 x = 3.25f + 32.0f * static_cast<f32>(i % 4), y = 2.25f + 32.0f * static_cast<f32>(i / 4);
        sc.quad(s, x, y, x + 28, y + 28, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    }
    EXPECT_TRUE(matches_golden("texture_formats", kGoldenW, kGoldenH, capture(sc.efb, kGoldenW, kGoldenH)));
}

// Two stages: stage 0 modulates a bilinear-filtered 8 x 8 checker (orange and dark blue) by the vertex
// colour (white at the left fading to grey at the right); stage 1 blends towards a second texture
// (vertical stripes of green) by that texture's alpha, which rises from top to bottom, then doubles the
// result (the last stage's over-bright scale). Top: checker; bottom: bright green stripes on the checker.
TEST(RasterGolden, TwoStageCombine) {
    Scene sc;
    sc.clear(0x000000FF);
    DrawState s = pixel_state(sc.xf, kGoldenW, kGoldenH);
    std::vector<u8> checker(8 * 8 * 4), stripes(8 * 8 * 4);
    for (u32 i = 0; i < 64; ++i) {
        const bool on = ((i % 8) + (i / 8)) & 1;
        u8* c = &checker[4 * i];
        c[0] = on ? 230 : 20, c[1] = on ? 120 : 40, c[2] = on ? 20 : 110, c[3] = 255;
        u8* p = &stripes[4 * i];
        const bool stripe = (i % 8) < 3;
        p[0] = 10, p[1] = static_cast<u8>(stripe ? 120 : 30), p[2] = 20, p[3] = static_cast<u8>(36 * (i / 8));
    }
    const Texture t0 = texture_from_rgba(GX_TF_RGBA8, 8, 8, checker);
    const Texture t1 = texture_from_rgba(GX_TF_RGBA8, 8, 8, stripes);
    modulate_texture(s, &t0);
    s.numTexGens = 2;
    s.texGen[1] = TexGen();
    s.texMaps[1].texture = &t1;
    s.texMaps[1].sampler.minFilter = s.texMaps[1].sampler.magFilter = GX_NEAR;
    s.numTevStages = 2;
    TevStage& st = s.tev[1];
    st.texCoord = 1;
    st.texMap = 1;
    st.channel = GX_COLOR_NULL;
    st.color = {GX_CC_CPREV, GX_CC_TEXC,    GX_CC_TEXA, GX_CC_ZERO, GX_TEV_ADD,
                GX_TB_ZERO,  GX_CS_SCALE_2, true,       GX_TEVPREV};
    st.alpha = {GX_CA_ZERO, GX_CA_ZERO,    GX_CA_ZERO, GX_CA_APREV, GX_TEV_ADD,
                GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
    sc.quad(s, 8, 8, 120, 88, 0, 0xFFFFFFFF, 0x808080FF, 0x808080FF, 0xFFFFFFFF, 0, 0, 2, 2);
    EXPECT_TRUE(matches_golden("two_stage_combine", kGoldenW, kGoldenH, capture(sc.efb, kGoldenW, kGoldenH)));
}

// Two quads whose vertex alpha rises from 0 at the left to 255 at the right. The top one passes
// alpha > 64 AND alpha < 192: only its middle half is drawn (yellow). The bottom one passes
// alpha < 32 OR alpha > 224: only its two ends are drawn (cyan). Background dark red.
TEST(RasterGolden, AlphaCompare) {
    Scene sc;
    sc.clear(0x401010FF);
    DrawState s = pixel_state(sc.xf, kGoldenW, kGoldenH);
    s.alphaComp0 = GX_GREATER, s.alphaRef0 = 64, s.alphaOp = GX_AOP_AND, s.alphaComp1 = GX_LESS,
    s.alphaRef1 = 192;
    sc.quad(s, 0, 8, 128, 44, 0, 0xFFFF0000, 0xFFFF00FF, 0xFFFF00FF, 0xFFFF0000);
    s.alphaComp0 = GX_LESS, s.alphaRef0 = 32, s.alphaOp = GX_AOP_OR, s.alphaComp1 = GX_GREATER,
    s.alphaRef1 = 224;
    sc.quad(s, 0, 52, 128, 88, 0, 0x00FFFF00, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFF00);
    EXPECT_TRUE(matches_golden("alpha_compare", kGoldenW, kGoldenH, capture(sc.efb, kGoldenW, kGoldenH)));
}

// A white floor seen in perspective from just above it, running from the bottom of the frame to the
// horizon, with linear fog from distance 2 to 12 towards sky blue: white near the bottom, fading to
// the fog colour towards the horizon; the sky above is the clear colour (dark blue).
TEST(RasterGolden, FogRamp) {
    Scene sc;
    sc.clear(0x101040FF);
    DrawState s = pixel_state(sc.xf, kGoldenW, kGoldenH);
    s.projectionType = GX_PERSPECTIVE;
    perspective_params(60.0f, static_cast<f32>(kGoldenW) / kGoldenH, 0.5f, 50.0f, s.projection);
    s.fog.type = GX_FOG_PERSP_LIN;
    s.fog.start = 2.0f, s.fog.end = 12.0f, s.fog.nearZ = 0.5f, s.fog.farZ = 50.0f;
    s.fog.colour[0] = 120, s.fog.colour[1] = 170, s.fog.colour[2] = 230;
    // Floor y = -1, from z = -1 to z = -40 (view space, camera looking down -z).
    const Vertex v[4] = {vtx(-20, -1, -1), vtx(20, -1, -1), vtx(20, -1, -40), vtx(-20, -1, -40)};
    sc.r.draw(s, GX_QUADS, v, 4);
    EXPECT_TRUE(matches_golden("fog_ramp", kGoldenW, kGoldenH, capture(sc.efb, kGoldenW, kGoldenH)));
}

// Two triangles that pass through each other, drawn red first with depth test less-or-equal and depth
// writes: a red one pointing right, far at its left edge and near at its right tip, and a green one
// pointing left, far at its right edge and near at its left tip. Where they overlap each is in front
// near its own tip: the green tip cuts across the red on the left, the red tip across the green on the
// right, with straight seams where the two planes meet.
TEST(RasterGolden, DepthTestOverlap) {
    Scene sc;
    sc.clear(0x000000FF);
    DrawState s = pixel_state(sc.xf, kGoldenW, kGoldenH);
    s.zEnable = true, s.zFunc = GX_LEQUAL, s.zUpdate = true;
    const Vertex red[3] = {vtx(10, 10, 0.8f, 0xE03030FF), vtx(118, 40, 0.2f, 0xE03030FF),
                           vtx(10, 86, 0.8f, 0xE03030FF)};
    const Vertex green[3] = {vtx(118, 12, 0.8f, 0x30C040FF), vtx(118, 88, 0.8f, 0x30C040FF),
                             vtx(10, 56, 0.2f, 0x30C040FF)};
    sc.r.draw(s, GX_TRIANGLES, red, 3);
    sc.r.draw(s, GX_TRIANGLES, green, 3);
    EXPECT_TRUE(matches_golden("depth_overlap", kGoldenW, kGoldenH, capture(sc.efb, kGoldenW, kGoldenH)));
}

// Four views in a 2 x 2 split, each with its own viewport and scissor, background and a perspective
// triangle turned by a different angle (0, 30, 60, 90 degrees about the view axis); the triangle in
// each view is large enough to be cut off by that view's scissor, never spilling into a neighbour.
TEST(RasterGolden, FourViewSplitScreen) {
    Scene sc;
    sc.clear(0x000000FF);
    const u32 backgrounds[4] = {0x402020FF, 0x204020FF, 0x202040FF, 0x404020FF};
    for (u32 view = 0; view < 4; ++view) {
        const f32 vx = static_cast<f32>((view % 2) * (kGoldenW / 2)), vy = static_cast<f32>((view / 2) * (kGoldenH / 2));
        DrawState s = pixel_state(sc.xf, kGoldenW, kGoldenH);
        // Background: a screen-space quad through a full-frame orthographic view, clipped by the scissor.
        s.scissor = {static_cast<s32>(vx), static_cast<s32>(vy), static_cast<s32>(vx + kGoldenW / 2),
                     static_cast<s32>(vy + kGoldenH / 2)};
        const u32 bg = backgrounds[view];
        sc.quad(s, 0, 0, kGoldenW, kGoldenH, 0, bg, bg, bg, bg);
        // The triangle: perspective through the view's own viewport, rotated about z by matrix 3.
        s.viewport = {vx, vy, kGoldenW / 2.0f, kGoldenH / 2.0f, 0, 1};
        s.projectionType = GX_PERSPECTIVE;
        perspective_params(50.0f, static_cast<f32>(kGoldenW) / kGoldenH, 0.1f, 100.0f, s.projection);
        const f32 a = static_cast<f32>(view) * 30.0f * 3.14159265f / 180.0f;
        f32* m = sc.xf.posTex + 3 * 4;
        const f32 rot[12] = {std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1, -3};
        std::copy(rot, rot + 12, m);
        s.posMatrix = 3;
        const Vertex v[3] = {vtx(0, 1.6f, 0, 0xFFFFFFFF), vtx(1.4f, -1.0f, 0, 0xFF8000FF),
                             vtx(-1.4f, -1.0f, 0, 0x0080FFFF)};
        sc.r.draw(s, GX_TRIANGLES, v, 3);
    }
    EXPECT_TRUE(matches_golden("split_screen", kGoldenW, kGoldenH, capture(sc.efb, kGoldenW, kGoldenH)));
}
