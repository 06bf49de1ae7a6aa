// The static loading screen on the graphics processor's journal: the picture names, the loading
// bar's width and texture cut, the badges turning like coins (and back after 33 frames), the full
// screen at rest, and a missing picture drawn black. The bar and badge pictures are the sample
// disc's (tools/level/loading_pictures).
#include "platform/gx/gx_enums.h"
#include "source/UserInterface/staticscreen.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/language.h"
#include "source/screen.h"
#include "tests/gfx/gfx_fixture.h"
#include "tools/level/loading_pictures.h"

#include <cmath>
#include <string>
#include <vector>

namespace gfx_test {
namespace {

class StaticScreenTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        m_scaleW = CScreen::m_sWidthScale, m_scaleH = CScreen::m_sHeightScale;
        CScreen::m_sWidthScale = CScreen::m_sHeightScale = 1.0f;
        m_screen.Init(&g_screen);
    }
    void TearDown() override {
        m_screen.StopLoading();
        CScreen::m_sWidthScale = m_scaleW, CScreen::m_sHeightScale = m_scaleH;
        GfxTest::TearDown();
    }
    // The bar, the badge and level 1_1's picture (level 1_2 has none).
    void MountLoadingFiles() {
        MountDisc({{"data/loading/loadbar.gsh", tools::level::load_bar_file()},
                   {"data/loading/citation.gsh", tools::level::citation_file()},
                   {"data/loading/1/load1_1.gsh", tools::level::level_loading_picture_file()}});
    }
    static float Width(const SentDraw& d) { return d.vertices[1].pos[0] - d.vertices[0].pos[0]; }
    static bool Black(const SentDraw& d) {
        const GxColor8 c = d.vertices[0].clr[0];
        return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 255;
    }

    CStaticScreen m_screen;

private:
    float m_scaleW = 1.0f, m_scaleH = 1.0f;
};

TEST(StaticScreenNames, PicturesByLevelLanguageAndShell) {
    struct Case {
        int mission, level, language;
        bool localized, force;
        const char* name;
    };
    const Case cases[] = {
        {3, 2, LANGUAGE_DUTCH, true, false, "data\\loading\\3\\nl\\load3_2.gsh"},
        {1, 16, LANGUAGE_ENGLISH, false, false, "data\\loading\\return.gsh"},
        {1, 16, LANGUAGE_ENGLISH, false, true, "data\\loading\\return.gsh"}, // forcing needs localized pictures
        {1, 16, LANGUAGE_SPANISH, true, false, "data\\loading\\spa\\return.gsh"},
        {1, 16, LANGUAGE_DANISH, true, true, "data\\loading\\1\\dm\\load1_16.gsh"},
        {2, 4, LANGUAGE_GERMAN, true, false, "data\\loading\\2\\load2_4.gsh"}, // no folder of its own
        {1, 1, LANGUAGE_SWEDISH, false, false, "data\\loading\\1\\load1_1.gsh"},
    };
    for (const Case& c : cases) {
        char name[CStaticScreen::kPictureNameBytes];
        CStaticScreen::PictureName(name, c.mission, c.level, c.language, c.localized, c.force);
        EXPECT_STREQ(name, c.name) << c.mission << "_" << c.level << " language " << c.language;
    }
}

// A progress frame: the bar to the fraction (its texture cut at the same fraction), then per badge
// a black square of the full size and the badge narrowed by the cosine of its angle.
TEST_F(StaticScreenTest, ProgressDrawsTheBarAndTurnsTheBadges) {
    MountLoadingFiles();
    m_screen.StartLoading(1, 1, 0, false);
    Draws();
    for (float fraction : {0.5f, 0.0f, 1.0f}) {
        m_screen.DrawLoadingProgress(fraction, "Resources");
        const std::vector<SentDraw> draws = Draws();
        ASSERT_EQ(draws.size(), 5u) << "the bar, then a square and a badge each side";
        const SentDraw& bar = draws[0];
        EXPECT_FLOAT_EQ(bar.vertices[0].pos[0], 0.0f);
        EXPECT_FLOAT_EQ(Width(bar), fraction * 640.0f) << "a zero fraction is a bar of no width";
        EXPECT_FLOAT_EQ(bar.vertices[0].pos[1], 361.0f);
        EXPECT_FLOAT_EQ(bar.vertices[2].pos[1], 366.0f);
        EXPECT_FLOAT_EQ(bar.vertices[1].tex[0][0] - bar.vertices[0].tex[0][0], fraction * 1.0f);
        EXPECT_TRUE(Black(draws[1]) && Black(draws[3]));
        EXPECT_FLOAT_EQ(Width(draws[1]), 32.0f);
        EXPECT_FLOAT_EQ((draws[1].vertices[0].pos[0] + draws[1].vertices[1].pos[0]) / 2, 80.0f);
        EXPECT_FLOAT_EQ((draws[3].vertices[0].pos[0] + draws[3].vertices[1].pos[0]) / 2, 560.0f);
        EXPECT_FLOAT_EQ(draws[1].vertices[0].pos[1], 44.0f);
        EXPECT_FALSE(Black(draws[2]));
    }
    // The third frame drew the angle of count 2; 33 frames on, the same angle comes round again.
    std::vector<float> widths;
    for (int frame = 0; frame < 34; ++frame) {
        m_screen.DrawLoadingProgress(0.5f, "Resources");
        widths.push_back(Width(Draws()[2]));
    }
    EXPECT_NEAR(widths[0], 32.0f * std::cos(3 * CStaticScreen::kCitationStep), 1e-3f);
    EXPECT_NEAR(widths[33], widths[0], 1e-3f) << "33 frames bring the badges round";
    EXPECT_LT(widths[13], 0.0f) << "half way round the badge shows its back (mirrored)";
}

// The picture into both buffers with the clearing off; the full screen adds the whole bar and both
// badges at rest. A missing picture is a black screen with a debug line, not the last frame.
TEST_F(StaticScreenTest, ScreensFullAndAMissingPicture) {
    MountLoadingFiles();
    for (bool withPicture : {true, false}) {
        SCOPED_TRACE(withPicture ? "with the picture" : "without it");
        m_screen.StartLoading(1, withPicture ? 1 : 2, 0, false);
        g_screen.SetClear(true);
        Draws();
        ReportLines("");
        m_screen.DrawScreensFull();
        EXPECT_FALSE(g_screen.GetClear());
        std::vector<SentDraw> draws;
        for (SentDraw& d : Draws())
            if (d.primitive == GX_TRIANGLESTRIP) draws.push_back(std::move(d)); // not the frame's clearing
        ASSERT_EQ(draws.size(), 12u) << "two frames of picture, bar, two squares and two badges";
        for (size_t frame : {0u, 6u}) {
            EXPECT_FLOAT_EQ(Width(draws[frame]), static_cast<float>(CScreen::m_sWidth));
            EXPECT_EQ(Black(draws[frame]), !withPicture);
            EXPECT_FLOAT_EQ(Width(draws[frame + 1]), 640.0f) << "the full bar";
            EXPECT_FLOAT_EQ(Width(draws[frame + 3]), 32.0f) << "a badge at rest";
        }
        EXPECT_EQ(ReportLines("no picture data\\loading\\1\\load1_2.gsh"), withPicture ? 0 : 1);
        m_screen.StopLoading();
    }
}

} // namespace
} // namespace gfx_test
