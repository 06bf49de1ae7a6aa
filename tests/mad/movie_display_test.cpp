// The movie display: the colour conversion against the palettes' formula (grey, the red of full V,
// the eight corners), the tiled texture decoded back by the graphics processor's own texture
// decoder, the quad's corners and texture coordinates in the journal, and the frames it holds.

#include "tests/mad/movie_fixture.h"

#include "lib/prism/viewport.h"
#include "platform/gx/journal.h"
#include "platform/gx/texture/texture.h"
#include "source/shell/rcmp/gchw_vd.h"

#include <cmath>
#include <random>

namespace {

using namespace mad_test;

class MovieDisplayTest : public MovieTest {};

// The conversion written out from the palettes' formula, in double precision.
void formula(int y, int u, int v, int rgb[3]) {
    auto t = [](double x) { return static_cast<int>(std::trunc(x)); };
    const int va = t(0.701 * (v - 128) + 128), vi = t(-0.35705 * (v - 128) + 85.333336);
    const int ua = t(-0.17205 * (u - 128) + 42.666668), ui = t(0.886 * (u - 128) + 128);
    auto clamp = [](int x) { return x < 0 ? 0 : x > 255 ? 255 : x; };
    rgb[0] = clamp(y + 2 * (va - 128));
    rgb[1] = clamp(y + 2 * (ua + vi - 128));
    rgb[2] = clamp(y + 2 * (ui - 128));
}

TEST_F(MovieDisplayTest, ColoursFollowThePalettesTruncations) {
    u8 rgb[3];
    for (int y : {0, 1, 100, 254, 255}) {
        RCMP::YUVToRGB(y, 128, 128, rgb);
        EXPECT_EQ(rgb[0], y) << "grey: red = Y";
        EXPECT_EQ(rgb[2], y) << "grey: blue = Y";
        EXPECT_EQ(rgb[1], std::max(y - 2, 0)) << "grey: green = Y - 2 (42 + 85 - 128)";
    }
    RCMP::YUVToRGB(0, 128, 255, rgb);
    EXPECT_EQ(rgb[0], 178);
    for (int corner = 0; corner < 8; corner++) {
        const int y = corner & 1 ? 255 : 0, u = corner & 2 ? 255 : 0, v = corner & 4 ? 255 : 0;
        int expected[3];
        formula(y, u, v, expected);
        RCMP::YUVToRGB(y, u, v, rgb);
        EXPECT_EQ(rgb[0], expected[0]) << y << " " << u << " " << v;
        EXPECT_EQ(rgb[1], expected[1]) << y << " " << u << " " << v;
        EXPECT_EQ(rgb[2], expected[2]) << y << " " << u << " " << v;
    }
    // Every (U, V) pair of the tables against the formula, at a middle Y.
    for (int u = 0; u < 256; u++)
        for (int v = 0; v < 256; v++) {
            int expected[3];
            formula(128, u, v, expected);
            RCMP::YUVToRGB(128, u, v, rgb);
            ASSERT_EQ(rgb[0] * 65536 + rgb[1] * 256 + rgb[2], expected[0] * 65536 + expected[1] * 256 + expected[2])
                << u << " " << v;
        }
}

// The texture, decoded by the graphics processor's texture decoder, holds each pixel's conversion
// with the chrominance of its 2 x 2 block.
TEST_F(MovieDisplayTest, TheTiledTextureHoldsEveryPixelConverted) {
    const int w = 40, h = 24; // tiles across and down that are not powers of two
    std::mt19937 random(7);
    std::vector<u8> y(w * h), u(w * h / 4), v(w * h / 4);
    for (auto* plane : {&y, &u, &v})
        for (u8& b : *plane)
            b = static_cast<u8>(random());
    std::vector<u8> texels(RCMP::RGBA8TiledBytes(w, h));
    RCMP::ConvertYUVToRGBA8Tiled(y.data(), u.data(), v.data(), w, h, texels.data());
    std::vector<gx::tex::Texel> decoded(w * h);
    ASSERT_TRUE(gx::tex::decode_level(texels.data(), texels.size(), GX_TF_RGBA8, w, h, decoded.data()));
    for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++) {
            u8 rgb[3];
            RCMP::YUVToRGB(y[py * w + px], u[(py / 2) * (w / 2) + px / 2], v[(py / 2) * (w / 2) + px / 2], rgb);
            const gx::tex::Texel t = decoded[py * w + px];
            ASSERT_EQ(t, gx::tex::pack_rgba(rgb[0], rgb[1], rgb[2], 255)) << px << ", " << py;
        }
}

TEST_F(MovieDisplayTest, TheQuadCoversThePlacedPicture) {
    Screen();
    tools::mad::MovieFeed feed(tools::mad::write_movie(testMovie(32, 16, 2, 25.0, "kk").chunks));
    RCMP::FRAME* frame = feed.decoder()->GetFrame(0);
    ASSERT_NE(frame, nullptr);
    Prism::RenderContext* context = g_screen.GetRenderContext();
    RCMP::VIDEO_DRIVER* display = RCMP::Prism_VD_create(feed.decoder(), frame, Prism::Device::Get(), context);
    ASSERT_NE(display, nullptr);
    auto* vd = static_cast<RCMP::GCHW_VD*>(display);
    // First centred on the frame buffer, then placed.
    EXPECT_EQ(vd->m_fX0, (640.0f - 32.0f) / 2);
    EXPECT_EQ(vd->m_fX1, vd->m_fX0 + 32.0f);
    display->SetPosition(10.0f, 20.0f, 0.0f);
    display->SetScale(2.0f, 3.0f);

    Prism::ViewPort* viewport = context->NewViewPort();
    viewport->SetShape(0.0f, 0.0f, 640.0f, 448.0f, 0.0f, 1.0f);
    viewport->SetOrthographicScreenSpace(0.0f, 200.0f);
    viewport->BeginView();
    journal.clear();
    display->Draw(frame);
    GXFlush();
    viewport->EndView();
    const std::vector<const GxJournalEntry*> draws = journal.select(GXJ_DRAW);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0]->vertices.size(), 4u);
    const float corners[4][4] = {{10, 20, 0, 0}, {74, 20, 1, 0}, {74, 68, 1, 1}, {10, 68, 0, 1}};
    for (int i = 0; i < 4; i++) {
        const DecodedVertex& vx = draws[0]->vertices[i];
        EXPECT_EQ(vx.pos[0], corners[i][0]) << i;
        EXPECT_EQ(vx.pos[1], corners[i][1]) << i;
        EXPECT_EQ(vx.tex[0][0], corners[i][2]) << i;
        EXPECT_EQ(vx.tex[0][1], corners[i][3]) << i;
        EXPECT_EQ(vx.clr[0].r & vx.clr[0].g & vx.clr[0].b & vx.clr[0].a, 255) << "white";
    }
    EXPECT_EQ(journal.select(GXJ_TEX_LOAD).size(), 1u);
    context->DeleteViewPort(viewport);
    delete display;
}

// A picture wider than the frame buffer is first centred to its left (the centring is signed).
TEST_F(MovieDisplayTest, AWidePictureIsCentredLeftOfTheScreen) {
    Screen();
    tools::mad::MovieFeed feed(tools::mad::write_movie(testMovie(704, 16, 1, 25.0, "k").chunks));
    RCMP::FRAME* frame = feed.decoder()->GetFrame(0);
    ASSERT_NE(frame, nullptr);
    RCMP::VIDEO_DRIVER* display =
        RCMP::Prism_VD_create(feed.decoder(), frame, Prism::Device::Get(), g_screen.GetRenderContext());
    auto* vd = static_cast<RCMP::GCHW_VD*>(display);
    EXPECT_EQ(vd->m_fX0, -32.0f);
    EXPECT_EQ(vd->m_fX1, 672.0f);
    feed.decoder()->ReleaseFrame(frame);
    delete display;
}

// The display holds a frame until a different one comes; a caller that hands it the frame of the
// moment on every pass keeps the pool full with every pattern of chunk kinds.
TEST_F(MovieDisplayTest, FramesAreHeldUntilADifferentOneComes) {
    Screen();
    Prism::RenderContext* context = g_screen.GetRenderContext();
    for (const char* pattern : {"kkkk", "kmmm", "keee", "kmem", "keem", "kemee"}) {
        SCOPED_TRACE(pattern);
        tools::mad::Movie m = testMovie(32, 32, 12, 25.0, pattern);
        tools::mad::MovieFeed feed(tools::mad::write_movie(m.chunks), 1);
        RCMP::FRAME* frame = feed.decoder()->GetFrame(0);
        ASSERT_NE(frame, nullptr);
        RCMP::VIDEO_DRIVER* display = RCMP::Prism_VD_create(feed.decoder(), frame, Prism::Device::Get(), context);
        for (unsigned n = 1; frame != nullptr; n++) {
            for (int pass = 0; pass < 3; pass++)
                display->Draw(frame);
            EXPECT_EQ(static_cast<RCMP::MAD_FRAME*>(frame)->m_iRefCount, 1) << "held once, however often drawn";
            frame = feed.decoder()->GetFrame(n);
            if (n < m.chunks.size()) {
                ASSERT_NE(frame, nullptr) << n;
                EXPECT_EQ(pictureOf(frame), m.shown[n]) << n;
            }
        }
        delete display;
        EXPECT_TRUE(Aborts().empty()) << Aborts();
        auto* codec = static_cast<RCMP::MAD_CODEC_INTERNAL*>(feed.decoder()->m_pCodec);
        EXPECT_EQ(codec->m_UsedFrames.Count(), 0) << "the last frame went back with the display";
    }
}

} // namespace
