// The executor's texture cache over decoded texture maps: hostile maps are refused (the map samples
// transparent black), mip levels are limited to the checked memory, and changed texel memory is
// decoded again after an invalidation, not before; display copies of a run without a presenter.

#include <gtest/gtest.h>

#include "platform/gx/gx_state.h"
#include "platform/gx/raster/executor.h"
#include "tools/texture/texture_writer.h"

#include <algorithm>
#include <vector>

using namespace gx::raster;

namespace {

struct Maps {
    GxPipelineState st;
    std::vector<u8> image;
    Maps() { gx_state_reset(st); }
    // An 8 x 8 RGB565 texture of one colour in map 0, with `levels` levels in memory.
    void load(u32 levels, u8 r, u8 g, u8 b, u32 bytesOverride = 0) {
        std::vector<u8> rgba(8 * 8 * 4);
        for (u32 i = 0; i < 64; ++i)
            rgba[4 * i] = r, rgba[4 * i + 1] = g, rgba[4 * i + 2] = b, rgba[4 * i + 3] = 255;
        image = tools::texture::encode_mipmapped(GX_TF_RGB565, 8, 8, rgba.data(), levels);
        GxTexMap& m = st.texMap[0];
        m.loaded = true;
        m.imageAddr = 0x1000;
        m.image = image.data();
        m.imageBytes = bytesOverride ? bytesOverride : static_cast<u32>(image.size());
        m.width = m.height = 8;
        m.format = GX_TF_RGB565;
        m.mipmap = levels > 1;
        m.maxLod = static_cast<f32>(levels - 1);
    }
};

} // namespace

TEST(TextureCache, RefusesHostileMaps) {
    TextureCache cache;
    Maps m;
    m.load(1, 255, 0, 0);
    ASSERT_NE(cache.lookup(m.st, 0), nullptr);
    struct Case {
        const char* what;
        void (*spoil)(GxTexMap&);
    } cases[] = {
        {"not loaded", [](GxTexMap& t) { t.loaded = false; }},
        {"memory unreadable", [](GxTexMap& t) { t.image = nullptr; }},
        {"memory shorter than level 0", [](GxTexMap& t) { t.imageBytes = 127; }},
        {"unknown format", [](GxTexMap& t) { t.format = 7; }},
        {"zero width", [](GxTexMap& t) { t.width = 0; }},
        {"oversized", [](GxTexMap& t) { t.height = 2048; }},
        {"indexed without a palette", [](GxTexMap& t) { t.format = GX_TF_C8, t.tlut = 3; }},
        {"palette slot out of range", [](GxTexMap& t) { t.format = GX_TF_C4, t.tlut = 200; }},
    };
    for (const Case& c : cases) {
        Maps bad;
        bad.load(1, 255, 0, 0);
        c.spoil(bad.st.texMap[0]);
        EXPECT_EQ(cache.lookup(bad.st, 0), nullptr) << c.what;
    }
    EXPECT_EQ(cache.lookup(m.st, 9), nullptr);
}

TEST(TextureCache, LevelsLimitedToCheckedMemoryAndRedecodedAfterChange) {
    TextureCache cache;
    Maps m;
    m.load(4, 0, 255, 0);
    const Texture* t = cache.lookup(m.st, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->levels, 4u);
    // Memory for two levels only: the sampler gets two.
    Maps shortMem;
    shortMem.load(4, 0, 255, 0, static_cast<u32>(gx::tex::image_bytes(GX_TF_RGB565, 8, 8, 2)));
    shortMem.st.texMap[0].imageAddr = 0x2000;
    const Texture* s = cache.lookup(shortMem.st, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->levels, 2u);

    // Rewrite the texels in place: the cache keeps the old picture until invalidated, then notices.
    const u64 decodes = cache.decodes();
    const auto blue = [] {
        std::vector<u8> rgba(8 * 8 * 4);
        for (u32 i = 0; i < 64; ++i)
            rgba[4 * i + 2] = 255, rgba[4 * i + 3] = 255;
        return tools::texture::encode_mipmapped(GX_TF_RGB565, 8, 8, rgba.data(), 4);
    }();
    std::copy(blue.begin(), blue.end(), m.image.begin());
    EXPECT_EQ(gx::tex::texel_g(cache.lookup(m.st, 0)->texels[0]), 255u);
    cache.invalidate();
    const Texture* again = cache.lookup(m.st, 0);
    EXPECT_EQ(gx::tex::texel_b(again->texels[0]), 255u);
    EXPECT_EQ(cache.decodes(), decodes + 1);
    // Unchanged memory after another invalidation is verified, not decoded again.
    cache.invalidate();
    cache.lookup(m.st, 0);
    EXPECT_EQ(cache.decodes(), decodes + 1);
}

TEST(RasterExecutor, OutOfRangeCodesBecomeSafeChoices) {
    RasterExecutor ex;
    GxPipelineState st;
    gx_state_reset(st);
    st.numTevStages = 40;
    st.tev[0].colorOp = 5; // not an operation
    st.tev[0].colorIn[0] = 200;
    st.texGen[0].type = 99;
    st.fog.type = 3;
    st.cullMode = 7;
    DrawState s;
    ex.map_state(st, s);
    EXPECT_EQ(s.numTevStages, 16u);
    EXPECT_EQ(s.tev[0].color.op, GX_TEV_ADD);
    EXPECT_LT(s.tev[0].color.a, 16u);
    EXPECT_EQ(s.texGen[0].type, GX_TG_MTX2x4);
    EXPECT_EQ(s.fog.type, GX_FOG_NONE);
    EXPECT_EQ(s.cull, GX_CULL_ALL);
}

// A run with nothing to present drops its display copies: the external frame buffer keeps its bytes,
// a copy that does not fit is still refused, and the copy's clear still executes.
TEST(RasterExecutor, DroppedDisplayCopiesWriteNothingButStillClear) {
    GxPipelineState st;
    gx_state_reset(st);
    GxCopySettings& c = st.copy;
    c.dispSrcLeft = c.dispSrcTop = 0;
    c.dispSrcWidth = 16, c.dispSrcHeight = 8;
    c.dispDstWidth = 16;
    c.yScale = 256;
    c.xfbLines = 8;
    c.clearColor = GxColor8{10, 20, 30, 255};
    c.clearZ = 0x123456;
    std::vector<u8> xfb(16 * 8 * 2, 0xAB);
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "copied");
        RasterExecutor ex;
        ex.drop_display_copies(drop);
        const Texel red = gx::tex::pack_rgba(255, 0, 0, 255);
        const u32 z = 0;
        ex.efb().fill(0, 0, 16, 8, &red, &z);
        std::fill(xfb.begin(), xfb.end(), u8(0xAB));
        ex.copyDisplay(st, GxCopyRequest{0x1000, xfb.data(), static_cast<u32>(xfb.size()), true});
        const bool untouched = std::all_of(xfb.begin(), xfb.end(), [](u8 b) { return b == 0xAB; });
        EXPECT_EQ(untouched, drop);
        EXPECT_EQ(ex.efb().colour(3, 5), ex.efb().quantise_colour(gx::tex::pack_rgba(10, 20, 30, 255)));
        EXPECT_EQ(ex.efb().depth(3, 5), 0x123456u);
    }
    EXPECT_FALSE(display_copy_accepted(DisplayCopy{}, xfb.data(), xfb.size())); // 640 x 480 does not fit
    EXPECT_FALSE(display_copy_accepted(DisplayCopy{}, nullptr, 1u << 20));
}
