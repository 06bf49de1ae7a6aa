// Golden pictures through the rasteriser (tests/data/raster/gfx_*.png, reviewed by eye): sprites,
// text and the fader drawn on the program's screen through its orthographic draw context, the
// top-left 160 x 112 pixels of the frame compared.
#include "tests/gfx/gfx_fixture.h"

#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "source/display/drawcontext.h"
#include "source/gfx/fader.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "tests/raster/raster_fixture.h"
#include "tools/font/font_writer.h"
#include "tools/shape/shape_writer.h"

#include <cmath>

namespace gfx_test {
namespace {

constexpr u32 kGfxPictureW = 160, kGfxPictureH = 112;

class GfxPictures : public GfxTest {
protected:
    void SetUp() override {
        platform::gx_set_executor(&executor);
        GfxTest::SetUp();
        context = g_screen.GetOrthographicDrawContext();
        ASSERT_NE(context, nullptr);
        context->BeginDraw(true);
    }
    void TearDown() override {
        GfxTest::TearDown();
        platform::gx_set_executor(nullptr);
    }
    std::vector<u8> Picture() {
        context->EndDraw();
        GXDrawDone();
        return raster_test::capture(executor.efb(), kGfxPictureW, kGfxPictureH);
    }
    // Four corner colours over the picture's area.
    static void Background(CSprite& sprite) {
        COORD4 corners[4] = {{0, 0, 1, 1}, {160, 0, 1, 1}, {160, 112, 1, 1}, {0, 112, 1, 1}};
        Prism::Colour colours[4] = {0xC03030FFu, 0x30C030FFu, 0x3030C0FFu, 0xC0C0C0FFu};
        sprite.DrawQuadNoTex(corners, colours);
    }

    gx::raster::RasterExecutor executor;
    CDrawContext* context = nullptr;
};

TEST_F(GfxPictures, SpritesAndText) {
    tools::shape::Entry e;
    e.name = "pict";
    e.image = tools::shape::image(tools::shape::RGBA8, 32, 16);
    PlacedFile picture(tools::shape::write({e}));
    PlacedFile fontFile(tools::font::write(tools::font::sample("ABC")));
    CSprite sprite(reinterpret_cast<ShapeFile*>(picture.data()));
    ASSERT_TRUE(sprite.HasTexture());
    Background(sprite);

    // The picture on a skewed quad.
    COORD4 corners[4] = {{10, 8, 1, 1}, {72, 14, 1, 1}, {66, 46, 1, 1}, {12, 40, 1, 1}};
    Prism::Colour white[4] = {~0u, ~0u, ~0u, ~0u};
    COORD2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    sprite.DrawQuad(corners, white, uvs);

    // A textured pentagon and an untextured hexagon with a colour per vertex, both sent as fans.
    _spritepolyvert pentagon[5], hexagon[6];
    for (int i = 0; i < 5; ++i) {
        const float a = 6.2831853f * float(i) / 5.0f - 1.5707963f;
        const float c = std::cos(a), s = std::sin(a);
        pentagon[i] = {0.5f + 0.5f * c, 0.5f + 0.5f * s, 118.0f + 24.0f * c, 30.0f + 24.0f * s, 1.0f, 255, 255, 255, 255};
    }
    for (int i = 0; i < 6; ++i) {
        const float a = 6.2831853f * float(i) / 6.0f;
        hexagon[i] = {0, 0, 50.0f + 18.0f * std::cos(a), 82.0f + 18.0f * std::sin(a), 1.0f, u8(i & 1 ? 255 : 40),
                      u8(i & 2 ? 255 : 40), u8(i & 4 ? 255 : 40), 200};
    }
    sprite.DrawPoly(pentagon, 5, CSprite::POLY_TRIFAN);
    sprite.DrawPolyNoTex(hexagon, 6, CSprite::POLY_TRIFAN);

    // The whole picture at its size, half transparent.
    sprite.Draw(96.0f, 62.0f, CColor(255, 255, 255, 128));

    // Text centred on (120, 96), twice its size.
    CFont font(reinterpret_cast<char*>(fontFile.data()), fontFile.size());
    font.SetColor(CColor(255, 240, 64, 255));
    font.SetScale(2.0f, 2.0f);
    font.SetJustification(2 | 8);
    font.DrawText(120.0f, 96.0f, "ABC");

    EXPECT_TRUE(raster_test::matches_golden("gfx_sprites_and_text", kGfxPictureW, kGfxPictureH, Picture(), 4));
}

TEST_F(GfxPictures, AQuarterWayFadeOutToBlack) {
    CSprite sprite(static_cast<ShapeFile*>(nullptr));
    Background(sprite);
    CFader::Init();
    CFader::FadeOut(CFader::BLACK, 60.0f);
    for (int i = 0; i < 15; ++i) CFader::Update(1.0f); // drawn at 0 .. 14
    context->EndDraw();
    context->BeginDraw(true);
    Background(sprite);
    CFader::Update(1.0f); // at 15: black at alpha 127
    CFader::FadeIn(CFader::BLACK, 0.0f);
    EXPECT_TRUE(raster_test::matches_golden("gfx_fade_out_quarter", kGfxPictureW, kGfxPictureH, Picture(), 4));
}

} // namespace
} // namespace gfx_test
