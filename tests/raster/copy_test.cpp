// Copies out of the embedded frame buffer: display copies to YUV 4:2:2 (colours, pairing, vertical
// scale, filter, gamma, refusals) and texture copies (formats read back by the decoders, halving).

#include <gtest/gtest.h>

#include "platform/image/yuv.h"
#include "platform/vi/xfb.h"
#include "tests/raster/raster_fixture.h"
#include "tools/texture/texture_writer.h"

#include <random>
#include <utility>
#include <vector>

using namespace raster_test;

namespace {

void fill(Efb& efb, u32 x, u32 y, u32 w, u32 h, u32 r, u32 g, u32 b, u32 a = 255) {
    const Texel c = gx::tex::pack_rgba(r, g, b, a);
    efb.fill(x, y, w, h, &c, nullptr);
}

} // namespace

TEST(DisplayCopy, ColoursArePairedIntoStudioRangeYuv) {
    Efb efb;
    fill(efb, 0, 0, 2, 1, 255, 255, 255);
    fill(efb, 2, 0, 2, 1, 0, 0, 0);
    fill(efb, 4, 0, 2, 1, 255, 0, 0);
    fill(efb, 6, 0, 1, 1, 255, 255, 255);
    fill(efb, 7, 0, 1, 1, 0, 0, 0);
    DisplayCopy cp;
    cp.srcWidth = 8, cp.srcHeight = 1, cp.dstStride = 8;
    std::vector<u8> xfb(16, 0xAA);
    ASSERT_TRUE(copy_display(efb, cp, xfb.data(), xfb.size()));
    const u8 expected[16] = {235, 128, 235, 128, 16, 128, 16, 128, 82, 90, 82, 240, 235, 128, 16, 128};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(xfb[i], expected[i]) << "byte " << i;
    // And back: the presenter's conversion recovers the colours closely.
    u8 rgb[3];
    platform::rgb_from_yuv(82, 90, 240, rgb);
    EXPECT_NEAR(rgb[0], 255, 2);
    EXPECT_NEAR(rgb[1], 0, 2);
    EXPECT_NEAR(rgb[2], 0, 2);
}

TEST(DisplayCopy, VerticalScaleFilterAndGamma) {
    Efb efb;
    for (u32 y = 0; y < 8; ++y)
        fill(efb, 0, y, 4, 1, y % 2 ? 0 : 255, y % 2 ? 0 : 255, y % 2 ? 0 : 255);
    DisplayCopy cp;
    cp.srcWidth = 4, cp.srcHeight = 8, cp.dstStride = 4;
    std::vector<u8> xfb(4 * 2 * 16, 0);
    // Scale 2: each source row twice, fifteen lines (the last row once).
    cp.yScale = 128;
    EXPECT_EQ(display_copy_lines(8, 128), 15u);
    ASSERT_TRUE(copy_display(efb, cp, xfb.data(), xfb.size()));
    for (u32 line = 0; line < 15; ++line)
        EXPECT_EQ(xfb[line * 8], (line / 2) % 2 ? 16 : 235) << line;
    EXPECT_EQ(xfb[15 * 8], 0) << "nothing past the scaled lines";
    // The vertical filter mixes the neighbours: a white row between black ones becomes mid grey.
    cp.yScale = 256;
    cp.vfilterEnable = true;
    const u8 blur[7] = {8, 8, 10, 12, 10, 8, 8};
    std::copy(blur, blur + 7, cp.vfilter);
    ASSERT_TRUE(copy_display(efb, cp, xfb.data(), xfb.size()));
    u8 rgb[3];
    platform::rgb_from_yuv(xfb[2 * 8], 128, 128, rgb); // line 2 (white) between lines 1 and 3 (black)
    EXPECT_NEAR(rgb[0], 128, 3);
    // Gamma 2.2 lifts mid grey.
    Efb grey;
    fill(grey, 0, 0, 4, 4, 128, 128, 128);
    DisplayCopy gc;
    gc.srcWidth = 4, gc.srcHeight = 4, gc.dstStride = 4, gc.gamma = GX_GM_2_2;
    ASSERT_TRUE(copy_display(grey, gc, xfb.data(), xfb.size()));
    platform::rgb_from_yuv(xfb[0], xfb[1], xfb[3], rgb);
    EXPECT_NEAR(rgb[0], 186, 3);
}

TEST(DisplayCopy, RefusesWhatDoesNotFit) {
    Efb efb;
    std::vector<u8> xfb(640 * 2 * 480, 0x5A);
    DisplayCopy cp;                                                  // 640 x 480
    EXPECT_FALSE(copy_display(efb, cp, xfb.data(), xfb.size() - 1)); // one byte short
    DisplayCopy odd = cp;
    odd.dstStride = 641;
    EXPECT_FALSE(copy_display(efb, odd, xfb.data(), xfb.size() * 2));
    DisplayCopy out = cp;
    out.srcTop = 100; // 100 + 480 rows passes the 528-row buffer
    EXPECT_FALSE(copy_display(efb, out, xfb.data(), xfb.size()));
    DisplayCopy zero = cp;
    zero.yScale = 0;
    EXPECT_FALSE(copy_display(efb, zero, xfb.data(), xfb.size()));
    EXPECT_EQ(xfb[0], 0x5A); // nothing written by a refused copy
    EXPECT_TRUE(copy_display(efb, cp, xfb.data(), xfb.size()));
}

// The vector line kernel against the plain per-channel path, over random pictures: filter weights
// below and at the 16-bit limit and above it (the plain path then), every gamma, odd widths and
// offsets, scaled and clamped rows.
TEST(DisplayCopy, TheFastPathGivesTheReferenceBytes) {
    std::mt19937 rng(45);
    Efb efb;
    for (u32 y = 0; y < EFB_HEIGHT; ++y)
        for (u32 x = 0; x < EFB_WIDTH; ++x)
            efb.raw_colour_row(y)[x] = rng();
    const u8 filters[][7] = {{0, 0, 21, 22, 21, 0, 0}, {8, 8, 10, 12, 10, 8, 8}, {63, 63, 2, 0, 0, 63, 63},
                             {40, 40, 40, 40, 40, 40, 40}, {0, 0, 0, 0, 0, 0, 0}};
    for (int round = 0; round < 60; ++round) {
        DisplayCopy cp;
        cp.srcLeft = rng() % 40;
        cp.srcTop = rng() % 40;
        cp.srcWidth = 1 + rng() % (EFB_WIDTH - cp.srcLeft);
        cp.srcHeight = 1 + rng() % 60;
        cp.dstStride = (cp.srcWidth + 1 + rng() % 8) & ~1u;
        cp.yScale = round % 3 == 0 ? 256 : 100 + rng() % 400;
        cp.gamma = round % 5 == 0 ? GX_GM_1_7 : GX_GM_1_0;
        cp.clampMode = static_cast<u8>(rng() % 4);
        cp.vfilterEnable = round % 2 == 1;
        std::copy(filters[round % 5], filters[round % 5] + 7, cp.vfilter);
        const size_t bytes = size_t(cp.dstStride) * 2 * display_copy_lines(cp.srcHeight, cp.yScale);
        std::vector<u8> fast(bytes, 0x11), plain(bytes, 0x11);
        ASSERT_TRUE(copy_display(efb, cp, fast.data(), bytes));
        ASSERT_TRUE(copy_display_reference(efb, cp, plain.data(), bytes));
        ASSERT_EQ(fast, plain) << "round " << round << ": width " << cp.srcWidth << " left " << cp.srcLeft;
    }
}

// A deferred copy keeps what the frame buffer held when it was made, writes nothing until the video
// presents the buffer, and then writes what the copy would have written; a second copy into the
// same buffer replaces the first.
TEST(DisplayCopy, ADeferredCopyIsWrittenWhenTheBufferIsPresented) {
    Efb efb;
    fill(efb, 0, 0, 64, 16, 200, 30, 90);
    DisplayCopy cp;
    cp.srcWidth = 64, cp.srcHeight = 16, cp.dstStride = 64;
    std::vector<u8> expected(64 * 2 * 16), xfb(64 * 2 * 16, 0x5A);
    ASSERT_TRUE(copy_display(efb, cp, expected.data(), expected.size()));
    DisplayCopy tooBig = cp;
    tooBig.srcHeight = 17;
    EXPECT_FALSE(copy_display_deferred(efb, tooBig, xfb.data(), xfb.size()));

    ASSERT_TRUE(copy_display_deferred(efb, cp, xfb.data(), xfb.size()));
    fill(efb, 0, 0, 64, 16, 0, 0, 0); // drawing after the copy does not reach it
    EXPECT_EQ(xfb[0], 0x5A) << "written before it was presented";
    const u64 before = platform::xfb_realised_count();
    platform::xfb_realise(xfb.data());
    EXPECT_EQ(xfb, expected);
    EXPECT_EQ(platform::xfb_realised_count(), before + 1);
    platform::xfb_realise(xfb.data()); // nothing pending any more
    EXPECT_EQ(platform::xfb_realised_count(), before + 1);

    fill(efb, 0, 0, 64, 16, 10, 250, 10);
    ASSERT_TRUE(copy_display(efb, cp, expected.data(), expected.size()));
    fill(efb, 0, 0, 64, 16, 1, 2, 3);
    ASSERT_TRUE(copy_display_deferred(efb, cp, xfb.data(), xfb.size())); // superseded below
    fill(efb, 0, 0, 64, 16, 10, 250, 10);
    ASSERT_TRUE(copy_display_deferred(efb, cp, xfb.data(), xfb.size()));
    platform::xfb_realise_all();
    EXPECT_EQ(xfb, expected);
    EXPECT_EQ(platform::xfb_realised_count(), before + 2);
}

TEST(TextureCopy, FormatsReadBackThroughTheDecoders) {
    Efb efb;
    efb.set_format(GX_PF_RGBA6_Z24);
    // An 8 x 8 source at (16, 8): four 4x4 blocks of distinct colours.
    fill(efb, 16, 8, 4, 4, 252, 0, 0, 252);
    fill(efb, 20, 8, 4, 4, 0, 252, 0, 128);
    fill(efb, 16, 12, 4, 4, 0, 0, 252, 64);
    fill(efb, 20, 12, 4, 4, 252, 252, 252, 0);
    struct Case {
        u32 format;
        bool mipmap;
        int tol;
    } cases[] = {{GX_TF_RGBA8, false, 0}, {GX_TF_RGB565, false, 8}, {GX_TF_RGB5A3, false, 17},
                 {GX_TF_IA8, false, 1},   {GX_TF_RGBA8, true, 0},   {GX_TF_RGB565, true, 8}};
    for (const Case& c : cases) {
        TextureCopy tc;
        tc.srcLeft = 16, tc.srcTop = 8, tc.srcWidth = 8, tc.srcHeight = 8, tc.format = c.format,
        tc.mipmap = c.mipmap;
        u32 w, h, bytes;
        ASSERT_TRUE(texture_copy_size(tc, w, h, bytes));
        EXPECT_EQ(bytes, gx::tex::level_bytes(c.format, w, h));
        std::vector<u8> dest(bytes);
        ASSERT_TRUE(copy_texture(efb, tc, dest.data(), dest.size()));
        std::vector<Texel> px(w * h);
        ASSERT_TRUE(gx::tex::decode_level(dest.data(), dest.size(), c.format, w, h, px.data()));
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                const u32 n = c.mipmap ? 2 : 1;
                const Texel src = efb.colour(16 + x * n, 8 + y * n); // the blocks are uniform
                const Texel got = px[y * w + x];
                if (c.format == GX_TF_IA8) {
                    const int lum = (77 * int(gx::tex::texel_r(src)) + 150 * int(gx::tex::texel_g(src)) +
                                     29 * int(gx::tex::texel_b(src)) + 128) >>
                                    8;
                    EXPECT_NEAR(int(gx::tex::texel_r(got)), lum, c.tol);
                    EXPECT_EQ(gx::tex::texel_a(got), gx::tex::texel_a(src));
                    continue;
                }
                for (u32 k = 0; k < 3; ++k)
                    EXPECT_NEAR(int((got >> (8 * k)) & 0xFF), int((src >> (8 * k)) & 0xFF), c.tol)
                        << "format " << c.format << " mip " << c.mipmap << " at " << x << "," << y;
            }
    }
    // Halving averages each 2 x 2 square: a checker of black and white becomes grey.
    efb.set_format(GX_PF_RGB8_Z24);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            fill(efb, x, y, 1, 1, (x + y) % 2 ? 252 : 0, 0, 0);
    TextureCopy half;
    half.srcWidth = 4, half.srcHeight = 4, half.format = GX_TF_RGBA8, half.mipmap = true;
    std::vector<u8> dest(64);
    ASSERT_TRUE(copy_texture(efb, half, dest.data(), dest.size()));
    Texel px[4];
    ASSERT_TRUE(gx::tex::decode_level(dest.data(), dest.size(), GX_TF_RGBA8, 2, 2, px));
    EXPECT_EQ(gx::tex::texel_r(px[0]), 126u);
}

TEST(TextureCopy, RefusesFormatsAndShortDestinations) {
    Efb efb;
    TextureCopy tc;
    tc.srcWidth = 8, tc.srcHeight = 8;
    std::vector<u8> dest(256, 0x77);
    for (u32 f : {u32(GX_TF_CMPR), u32(GX_TF_C8), 7u}) {
        tc.format = f;
        EXPECT_FALSE(copy_texture(efb, tc, dest.data(), dest.size())) << f;
    }
    tc.format = GX_TF_RGBA8; // 8 x 8 x 4 = 256 bytes
    EXPECT_FALSE(copy_texture(efb, tc, dest.data(), 255));
    tc.srcLeft = 636;
    EXPECT_FALSE(copy_texture(efb, tc, dest.data(), dest.size()));
    EXPECT_EQ(dest[0], 0x77);
}

// The one tile table serves the decoders' sizes, the texture writers and the texture copy: for every
// format code each of them finds the same tiles, and a format is refused by exactly the users the
// table leaves it out for.
TEST(TileTable, DecodersWritersAndCopiesAgreeOnEveryFormat) {
    for (u32 format = 0; format < 0x40; ++format) {
        SCOPED_TRACE(format);
        const gx::tex::TileLayout* t = gx::tex::tile_layout(format);
        for (const auto& [w, h] : {std::pair<u32, u32>{1, 1}, {9, 5}, {33, 17}}) {
            TextureCopy tc;
            tc.srcWidth = w, tc.srcHeight = h, tc.format = format;
            u32 cw = 0, ch = 0, copyBytes = 0;
            const bool copies = texture_copy_size(tc, cw, ch, copyBytes);
            const u32 levelBytes = gx::tex::level_bytes(format, w, h);
            const u32 written = tools::texture::tiled_level_bytes(format, w, h);
            if (!t) {
                EXPECT_FALSE(copies);
                EXPECT_EQ(levelBytes, 0u);
                EXPECT_EQ(written, 0u);
                continue;
            }
            EXPECT_EQ(t->format, format);
            EXPECT_EQ(t->tileW * t->tileH * t->bits_per_texel(), t->tileBytes * 8);
            const u32 tiles = ((w + t->tileW - 1) / t->tileW) * ((h + t->tileH - 1) / t->tileH);
            EXPECT_EQ(copies, t->copied());
            if (copies) {
                EXPECT_EQ(copyBytes, tiles * t->tileBytes);
            }
            EXPECT_EQ(levelBytes, t->sampled() ? tiles * t->tileBytes : 0u);
            EXPECT_EQ(written, levelBytes);
            if (!t->sampled()) continue;
            std::vector<u8> rgba(static_cast<size_t>(w) * h * 4, 200);
            std::vector<u16> indices(static_cast<size_t>(w) * h, 3);
            const auto bytes = t->indexed() ? tools::texture::encode_indices(format, w, h, indices.data())
                                            : tools::texture::encode_level(format, w, h, rgba.data());
            EXPECT_EQ(bytes.size(), levelBytes);
        }
    }
}
