// Texture formats: the tiled layout read from hand-built bytes, sizes and refusals, and round trips
// through the writers of tools/texture.

#include "platform/gx/texture/texture.h"
#include "tools/texture/texture_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace gx::tex;

namespace {

std::vector<Texel> decode(const std::vector<u8>& bytes, u32 format, u32 w, u32 h,
                          const std::vector<Texel>& pal = {}) {
    std::vector<Texel> out(static_cast<size_t>(w) * h, 0xDEADBEEF);
    EXPECT_TRUE(decode_level(bytes.data(), bytes.size(), format, w, h, out.data(), pal.data(),
                             static_cast<u32>(pal.size())));
    return out;
}

} // namespace

// The tile order and the texel order inside tiles, read from bytes laid out by hand.
TEST(TextureLayout, I8TilesRunAcrossThenDown) {
    // 16 x 8: two 8x4 tiles across, two down. Byte k of tile t holds 32t + k.
    std::vector<u8> bytes(128);
    for (u32 i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<u8>(i);
    const auto px = decode(bytes, GX_TF_I8, 16, 8);
    EXPECT_EQ(px[0], pack_rgba(0, 0, 0, 0));
    EXPECT_EQ(texel_r(px[2 * 16 + 9]), 32u + 2 * 8 + 1); // tile 1, row 2, column 1
    EXPECT_EQ(texel_r(px[5 * 16 + 3]), 64u + 1 * 8 + 3); // tile 2, row 1, column 3
    EXPECT_EQ(texel_a(px[7 * 16 + 15]), 127u);           // I8 gives its intensity as alpha too
}

TEST(TextureLayout, I4HighNibbleFirstAndC4Palette) {
    std::vector<u8> bytes(32, 0);
    bytes[0] = 0xF1; // texel 0 = 15, texel 1 = 1
    const auto i4 = decode(bytes, GX_TF_I4, 8, 8);
    EXPECT_EQ(i4[0], pack_rgba(255, 255, 255, 255));
    EXPECT_EQ(i4[1], pack_rgba(17, 17, 17, 17));
    // C4 through a two-entry palette: index 15 lies past it and reads transparent black.
    const std::vector<Texel> pal = {pack_rgba(1, 2, 3, 4), pack_rgba(5, 6, 7, 8)};
    const auto c4 = decode(bytes, GX_TF_C4, 8, 8, pal);
    EXPECT_EQ(c4[0], 0u);
    EXPECT_EQ(c4[1], pal[1]);
    EXPECT_EQ(c4[2], pal[0]);
}

TEST(TextureLayout, RGBA8HoldsARThenGB) {
    std::vector<u8> bytes(64, 0);
    // Texel 5 (row 1, column 1): A R at bytes 10, 11; G B at 42, 43.
    bytes[10] = 0x11, bytes[11] = 0x22, bytes[42] = 0x33, bytes[43] = 0x44;
    const auto px = decode(bytes, GX_TF_RGBA8, 4, 4);
    EXPECT_EQ(px[5], pack_rgba(0x22, 0x33, 0x44, 0x11));
    EXPECT_EQ(px[4], pack_rgba(0, 0, 0, 0));
}

TEST(TextureLayout, SixteenBitColours) {
    struct Case {
        u32 format;
        u16 value;
        Texel expected;
    } cases[] = {
        {GX_TF_RGB565, 0xF800, pack_rgba(255, 0, 0, 255)},
        {GX_TF_RGB565, 0x07E0, pack_rgba(0, 255, 0, 255)},
        {GX_TF_RGB5A3, 0x801F, pack_rgba(0, 0, 255, 255)},      // top bit: RGB555, opaque
        {GX_TF_RGB5A3, 0x4F08, pack_rgba(255, 0, 136, 146)},    // 3-bit alpha 4, RGB444
        {GX_TF_IA8, 0x40C0, pack_rgba(0xC0, 0xC0, 0xC0, 0x40)}, // alpha byte first
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes(32, 0);
        bytes[2] = static_cast<u8>(c.value >> 8), bytes[3] = static_cast<u8>(c.value); // texel 1
        EXPECT_EQ(decode(bytes, c.format, 4, 4)[1], c.expected) << "format " << c.format;
    }
}

TEST(TextureLayout, CmprBlocksAndPaletteModes) {
    std::vector<u8> bytes(32, 0);
    // Block 1 (top right): c0 red > c1 blue, four-colour mode; row 0 indices 0 1 2 3.
    u8* b1 = bytes.data() + 8;
    b1[0] = 0xF8, b1[1] = 0x00, b1[2] = 0x00, b1[3] = 0x1F, b1[4] = 0x1B;
    // Block 2 (bottom left): c0 <= c1, three-colour mode; index 3 is transparent.
    u8* b2 = bytes.data() + 16;
    b2[0] = 0x00, b2[1] = 0x1F, b2[2] = 0xF8, b2[3] = 0x00, b2[4] = 0xE4;
    const auto px = decode(bytes, GX_TF_CMPR, 8, 8);
    EXPECT_EQ(px[4], pack_rgba(255, 0, 0, 255));
    EXPECT_EQ(px[5], pack_rgba(0, 0, 255, 255));
    EXPECT_EQ(px[6], pack_rgba(170, 0, 85, 255));
    EXPECT_EQ(px[7], pack_rgba(85, 0, 170, 255));
    EXPECT_EQ(px[4 * 8 + 0], 0u);                          // index 3: transparent
    EXPECT_EQ(px[4 * 8 + 1], pack_rgba(127, 0, 127, 255)); // index 2: the mean
    EXPECT_EQ(px[4 * 8 + 3], pack_rgba(0, 0, 255, 255));   // index 0
}

TEST(TextureSizes, TiledSizesRoundUpToWholeTiles) {
    struct Case {
        u32 format, w, h, levels;
        u64 bytes;
    } cases[] = {
        {GX_TF_RGBA8, 4, 4, 1, 64},    {GX_TF_RGBA8, 5, 4, 1, 128},
        {GX_TF_RGB565, 5, 3, 1, 64},   {GX_TF_I8, 9, 4, 1, 64},
        {GX_TF_I4, 8, 9, 1, 64},       {GX_TF_CMPR, 16, 16, 1, 128},
        {GX_TF_C14X2, 4, 4, 1, 32},    {GX_TF_RGB565, 8, 8, 4, 128 + 32 + 32 + 32}, // 8, 4, 2, 1
        {GX_TF_I4, 1024, 1024, 11, 0}, // checked separately below
    };
    for (const Case& c : cases) {
        if (c.bytes == 0) continue;
        EXPECT_EQ(image_bytes(c.format, c.w, c.h, c.levels), c.bytes) << c.format << " " << c.w << "x" << c.h;
    }
    EXPECT_EQ(level_offset(GX_TF_RGB565, 8, 8, 2), 160u);
    EXPECT_GT(image_bytes(GX_TF_I4, 1024, 1024, 11), image_bytes(GX_TF_I4, 1024, 1024, 1));
    // Refused: unknown formats, empty or oversized sides, impossible level counts.
    EXPECT_EQ(image_bytes(7, 8, 8, 1), 0u);
    EXPECT_EQ(image_bytes(GX_TF_I8, 0, 8, 1), 0u);
    EXPECT_EQ(image_bytes(GX_TF_I8, 1025, 8, 1), 0u);
    EXPECT_EQ(image_bytes(GX_TF_I8, 8, 8, 0), 0u);
    EXPECT_EQ(image_bytes(GX_TF_I8, 8, 8, 12), 0u);
}

TEST(TextureSizes, ShortOrInvalidInputIsRefusedUntouched) {
    std::vector<u8> bytes(63, 0);
    std::vector<Texel> out(32, 0x12345678);
    EXPECT_FALSE(decode_level(bytes.data(), bytes.size(), GX_TF_RGBA8, 4, 4, out.data()));
    EXPECT_FALSE(decode_level(bytes.data(), bytes.size(), GX_TF_RGB565, 0, 4, out.data()));
    EXPECT_FALSE(decode_level(bytes.data(), bytes.size(), 3 + 4, 4, 4, out.data()));
    EXPECT_FALSE(decode_level(nullptr, 64, GX_TF_RGB565, 4, 4, out.data()));
    EXPECT_EQ(out[0], 0x12345678u);
    // Palettes: too short, too many entries, unknown format.
    Texel pal[4];
    EXPECT_FALSE(decode_tlut(bytes.data(), 7, GX_TL_RGB565, 4, pal));
    EXPECT_FALSE(decode_tlut(bytes.data(), bytes.size(), 3, 4, pal));
    EXPECT_FALSE(decode_tlut(bytes.data(), bytes.size(), GX_TL_IA8, 0, pal));
    // An indexed format without a palette decodes, every texel transparent black.
    std::vector<u8> idx(32, 1);
    EXPECT_TRUE(decode_level(idx.data(), idx.size(), GX_TF_C8, 8, 4, out.data()));
    EXPECT_EQ(out[3], 0u);
}

// Writer -> decoder for every format, on random images, within each format's precision.
TEST(TextureRoundTrip, EveryFormatWithinItsPrecision) {
    std::mt19937 rng(1234);
    const u32 w = 13, h = 11; // not whole tiles in any format
    std::vector<u8> img(w * h * 4);
    for (auto& b : img)
        b = static_cast<u8>(rng());
    for (u32 i = 0; i < w * h; i += 3)
        img[4 * i + 3] = 255; // some opaque texels for RGB5A3
    struct Case {
        u32 format;
        int colourTol, alphaTol;
        bool intensity, opaque;
    } cases[] = {
        {GX_TF_I4, 17, 17, true, false},   {GX_TF_I8, 0, 0, true, false},
        {GX_TF_IA4, 17, 17, true, false},  {GX_TF_IA8, 0, 0, true, false},
        {GX_TF_RGB565, 8, 0, false, true}, {GX_TF_RGB5A3, 17, 36, false, false},
        {GX_TF_RGBA8, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        const auto bytes = tools::texture::encode_level(c.format, w, h, img.data());
        ASSERT_EQ(bytes.size(), image_bytes(c.format, w, h, 1)) << c.format;
        const auto px = decode(bytes, c.format, w, h);
        for (u32 i = 0; i < w * h; ++i) {
            const u8* s = &img[4 * i];
            const int lum = tools::texture::luma(s);
            const int er = c.intensity ? lum : s[0], eg = c.intensity ? lum : s[1],
                      eb = c.intensity ? lum : s[2];
            int ea = c.opaque ? 255 : s[3];
            if (c.format == GX_TF_I4 || c.format == GX_TF_I8) ea = lum;
            ASSERT_NEAR(int(texel_r(px[i])), er, c.colourTol) << "format " << c.format << " texel " << i;
            ASSERT_NEAR(int(texel_g(px[i])), eg, c.colourTol) << "format " << c.format << " texel " << i;
            ASSERT_NEAR(int(texel_b(px[i])), eb, c.colourTol) << "format " << c.format << " texel " << i;
            ASSERT_NEAR(int(texel_a(px[i])), ea, c.alphaTol) << "format " << c.format << " texel " << i;
        }
    }
}

TEST(TextureRoundTrip, IndexedFormatsThroughTheirPalettes) {
    std::mt19937 rng(99);
    const u32 w = 10, h = 9;
    for (u32 format : {GX_TF_C4, GX_TF_C8, GX_TF_C14X2}) {
        const u32 entries = format == GX_TF_C4 ? 16 : format == GX_TF_C8 ? 256 : 1024;
        std::vector<u8> colours(entries * 4);
        for (u32 i = 0; i < entries; ++i) {
            // RGB565-exact colours so that the palette itself is lossless.
            colours[4 * i] = static_cast<u8>(expand5(rng() & 31));
            colours[4 * i + 1] = static_cast<u8>(expand6(rng() & 63));
            colours[4 * i + 2] = static_cast<u8>(expand5(rng() & 31));
            colours[4 * i + 3] = 255;
        }
        std::vector<u16> indices(w * h);
        for (auto& i : indices)
            i = static_cast<u16>(rng() % entries);
        const auto tlutBytes = tools::texture::encode_tlut(GX_TL_RGB565, colours.data(), entries);
        std::vector<Texel> pal(entries);
        ASSERT_TRUE(decode_tlut(tlutBytes.data(), tlutBytes.size(), GX_TL_RGB565, entries, pal.data()));
        const auto bytes = tools::texture::encode_indices(format, w, h, indices.data());
        const auto px = decode(bytes, format, w, h, pal);
        for (u32 i = 0; i < w * h; ++i) {
            const u8* c = &colours[4 * indices[i]];
            ASSERT_EQ(px[i], pack_rgba(c[0], c[1], c[2], c[3])) << "format " << format << " texel " << i;
        }
    }
}

TEST(TextureRoundTrip, CmprIsExactForTwoColourBlocks) {
    // Each 4x4 block holds two RGB565-exact colours (or one colour and transparent texels).
    std::mt19937 rng(7);
    const u32 w = 16, h = 8;
    std::vector<u8> img(w * h * 4);
    for (u32 by = 0; by < h / 4; ++by)
        for (u32 bx = 0; bx < w / 4; ++bx) {
            u8 col[2][4];
            for (auto& c : col) {
                c[0] = static_cast<u8>(expand5(rng() & 31));
                c[1] = static_cast<u8>(expand6(rng() & 63));
                c[2] = static_cast<u8>(expand5(rng() & 31));
                c[3] = 255;
            }
            const bool withHoles = (bx + by) & 1;
            for (u32 i = 0; i < 16; ++i) {
                u8* p = &img[4 * ((by * 4 + i / 4) * w + bx * 4 + i % 4)];
                const u32 pick = (rng() >> 3) & 1;
                for (int k = 0; k < 4; ++k)
                    p[k] = col[pick][k];
                if (withHoles && pick) p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
    const auto bytes = tools::texture::encode_level(GX_TF_CMPR, w, h, img.data());
    const auto px = decode(bytes, GX_TF_CMPR, w, h);
    for (u32 i = 0; i < w * h; ++i) {
        const u8* s = &img[4 * i];
        ASSERT_EQ(px[i], pack_rgba(s[0], s[1], s[2], s[3])) << "texel " << i;
    }
}

TEST(TextureRoundTrip, MipChainLevelsSitWhereTheDecoderLooks) {
    const u32 w = 16, h = 8;
    std::vector<u8> img(w * h * 4);
    for (u32 i = 0; i < w * h; ++i)
        img[4 * i] = img[4 * i + 1] = img[4 * i + 2] = static_cast<u8>((i % w) * 16), img[4 * i + 3] = 255;
    const auto bytes = tools::texture::encode_mipmapped(GX_TF_RGBA8, w, h, img.data(), 5);
    ASSERT_EQ(bytes.size(), image_bytes(GX_TF_RGBA8, w, h, 5));
    // Level 4 is 1 x 1: the mean of the whole image.
    const u64 off = level_offset(GX_TF_RGBA8, w, h, 4);
    std::vector<u8> last(bytes.begin() + static_cast<long>(off), bytes.end());
    const auto px = decode(last, GX_TF_RGBA8, 1, 1);
    EXPECT_NEAR(int(texel_r(px[0])), 120, 1);
    EXPECT_EQ(texel_a(px[0]), 255u);
}
