// Pop-up lines on the graphics processor's journal: the colours of the lines by their code and the
// mode, the backdrops' heights per mode, the letterbox, and a new co-op split, with a font from
// tools/font and the sample disc's backdrops.
#include "platform/gx/gx_enums.h"
#include "source/UserInterface/popupmessages.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "tests/gfx/gfx_fixture.h"
#include "tools/font/font_writer.h"
#include "tools/usermsg/sample_messages.h"

#include <cmath>
#include <map>
#include <memory>

namespace gfx_test {
namespace {


// A drawn rectangle (a backdrop) and the glyphs of one line.
struct Band {
    float top = 0, bottom = 0, left = 0, right = 0;
};
struct DrawnLine {
    u8 r = 0, g = 0, b = 0, a = 0;
    int glyphs = 0;
};

class PopUpDraw : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        m_multiplayer = g_bInMultiplayerMode;
        m_coop = g_bCoopMultiplayer;
        m_players = g_NumPlayers;
        m_viewport = g_viewport;
        m_player0 = g_pPlayers[0];
        m_data = g_GameSettings.Data();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        g_GameSettings.SetData(m_settings.get());
        g_pPlayers[0] = nullptr;
        Mode(0, 0, 1);
    }
    void TearDown() override {
        m_handler.reset(); // its sprites before the sprite class goes
        g_bInMultiplayerMode = m_multiplayer;
        g_bCoopMultiplayer = m_coop;
        g_NumPlayers = m_players;
        g_viewport = m_viewport;
        g_pPlayers[0] = m_player0;
        g_GameSettings.SetData(m_data);
        GfxTest::TearDown();
    }
    // Sets the mode and makes a handler for it, viewing the whole screen.
    void Mode(int multiplayer, int coop, int players) {
        g_bInMultiplayerMode = multiplayer;
        g_bCoopMultiplayer = coop;
        g_NumPlayers = players;
        View(0.0f, 0.0f, Width(), Height(), 0);
        m_handler.reset();
        m_handler = std::make_unique<PopUpMessageHandler>(nullptr, nullptr, nullptr);
        m_handler->UseFont(reinterpret_cast<char*>(m_font.data()), m_font.size());
        m_handler->UseBackdrops(reinterpret_cast<ShapeFile*>(m_back.data()),
                                reinterpret_cast<ShapeFile*>(m_subtitleBack.data()));
    }
    static void View(float left, float top, float right, float bottom, int index) {
        g_viewport = CViewport(left, top, right, bottom, index);
    }
    static float Width() { return static_cast<float>(CScreen::m_sWidth); }
    static float Height() { return static_cast<float>(CScreen::m_sHeight); }
    void Prompt(const char* text, u8 r, int viewport = 0, short series = 1) {
        m_handler->AddPopUpMessage(text, POPUP_TOP, 0, 0, 1, 5.0f, 22, r, r, r, 70, viewport, series);
    }
    void Subtitle(const char* text) {
        m_handler->AddPopUpMessage(text, POPUP_SUBTITLE, 0, 0, 1, 5.0f, 22, 255, 255, 255, 255, -1, -1);
    }
    // One draw of the viewport in `g_viewport`: the backdrops drawn, and the glyphs by line (their y).
    void Draw(std::vector<Band>* bands, std::map<float, DrawnLine>* lines) {
        Draws();
        m_handler->PopUpMessageHandler_Loop(0.0f);
        for (const SentDraw& d : Draws()) {
            if (d.primitive == GX_TRIANGLESTRIP && d.vertices.size() == 4) {
                Band band{1e9f, -1e9f, 1e9f, -1e9f};
                for (const DecodedVertex& v : d.vertices) {
                    band.top = std::min(band.top, v.pos[1]);
                    band.bottom = std::max(band.bottom, v.pos[1]);
                    band.left = std::min(band.left, v.pos[0]);
                    band.right = std::max(band.right, v.pos[0]);
                }
                if (bands) bands->push_back(band);
            } else if (d.primitive == GX_QUADS && lines) {
                for (size_t i = 0; i + 3 < d.vertices.size(); i += 4) {
                    DrawnLine& line = (*lines)[std::round(d.vertices[i].pos[1])];
                    const GxColor8 c = d.vertices[i].clr[0];
                    line = DrawnLine{c.r, c.g, c.b, c.a, line.glyphs + 1};
                }
            }
        }
    }

    PlacedFile m_font{tools::font::write(tools::font::sample("ABCDEHILNOTW"))};
    PlacedFile m_back{tools::usermsg::prompt_backdrop()};
    PlacedFile m_subtitleBack{tools::usermsg::subtitle_backdrop()};
    std::unique_ptr<PopUpMessageHandler> m_handler;

private:
    int m_multiplayer = 0, m_coop = 0, m_players = 1;
    CViewport m_viewport;
    CPlayerObject* m_player0 = nullptr;
    SCoreGameSettings* m_data = nullptr;
    std::unique_ptr<SCoreGameSettings> m_settings;
};

// The colour a line is drawn in: its authored colour doubled (128 is full intensity).
TEST_F(PopUpDraw, ColoursFollowTheLinesCodeAndTheMode) {
    struct Expected {
        u8 r, g, b;
    };
    auto colours = [&] {
        std::map<float, DrawnLine> lines;
        Draw(nullptr, &lines);
        std::vector<Expected> out;
        for (const auto& [y, line] : lines) {
            EXPECT_EQ(line.a, 255);
            out.push_back({line.r, line.g, line.b});
        }
        return out;
    };
    auto same = [](const std::vector<Expected>& a, const std::vector<Expected>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
        return true;
    };
    // Hints (115) stand out; the newest prompt (above) is lighter than the older ones.
    Prompt("OLD", 63);
    Prompt("HINT", 115);
    Prompt("NEW", 63);
    EXPECT_TRUE(same(colours(), {{180, 180, 180}, {230, 230, 200}, {160, 160, 160}}));
    // Code 86 is lighter while its series is the viewport's current one (or there is none).
    m_handler->Clear();
    Prompt("ON", 86, 0, 5);
    EXPECT_TRUE(same(colours(), {{172, 172, 172}}));
    m_handler->m_newestPrompt[0] = 6;
    EXPECT_TRUE(same(colours(), {{160, 160, 160}}));
    m_handler->m_newestPrompt[0] = 5;
    EXPECT_TRUE(same(colours(), {{172, 172, 172}}));
    // Subtitles keep their colour, at full alpha.
    Subtitle("THE LINE");
    EXPECT_TRUE(same(colours(), {{172, 172, 172}, {255, 255, 255}}));

    // A match draws every prompt white, in the viewport of its player only.
    Mode(1, 0, 2);
    View(0.0f, Height() / 2, Width(), Height(), 1);
    Prompt("MINE", 63, 1);
    Prompt("HIS", 115, 0);
    EXPECT_TRUE(same(colours(), {{255, 255, 255}}));
}

TEST_F(PopUpDraw, BackdropsFollowTheLinesAndTheMode) {
    const float hs = CScreen::m_sHeightScale;
    auto safe = [](float y) { return std::floor(y * CScreen::m_2dYScale + CScreen::m_2dYDisp + 0.5f); };
    auto bands = [&] {
        std::vector<Band> out;
        Draw(&out, nullptr);
        return out;
    };

    // Single player: nothing without lines; then the prompts' band down from the top of the screen,
    // a line and a half for one line plus one per further line, in the safe area.
    EXPECT_TRUE(bands().empty());
    Prompt("ONE", 63);
    Prompt("TWO", 63);
    float lh = m_handler->LineHeight();
    ASSERT_GT(lh, 0.0f);
    std::vector<Band> b = bands();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].top, 0.0f);
    EXPECT_FLOAT_EQ(b[0].bottom, safe((2 * lh + 0.5f * lh) * hs));
    EXPECT_EQ(b[0].left, 0.0f);
    EXPECT_EQ(b[0].right, Width());
    Subtitle("THE LINE");
    b = bands();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_FLOAT_EQ(b[1].top, safe(322.0f * hs));
    EXPECT_FLOAT_EQ(b[1].bottom, 448.0f * hs);

    // A match of two: the lower half's bands, a line and a half per line, not in the safe area;
    // the upper half shows no subtitle band (the lower one's covers the bottom of the screen).
    Mode(1, 0, 2);
    lh = m_handler->LineHeight();
    const float half = Height() / 2;
    View(0.0f, half, Width(), Height(), 1);
    Prompt("ONE", 63, 1);
    Subtitle("THE LINE");
    b = bands();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_FLOAT_EQ(b[0].top, half);
    EXPECT_FLOAT_EQ(b[0].bottom, half + (lh * 1.5f + 0.25f * lh) * hs);
    EXPECT_FLOAT_EQ(b[1].top, safe(322.0f * hs * 0.5f + half));
    EXPECT_FLOAT_EQ(b[1].bottom, 448.0f * hs * 0.5f + half);
    View(0.0f, 0.0f, Width(), half, 0);
    EXPECT_TRUE(bands().empty()) << "no prompt of its player, no subtitle band at the top";

    // Co-op, the players one above the other: the top half's prompt band is 27 deeper.
    Mode(0, 1, 2);
    lh = m_handler->LineHeight();
    View(0.0f, 0.0f, Width(), half, 0);
    Prompt("ONE", 63, 0);
    b = bands();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_FLOAT_EQ(b[0].bottom, (lh * 1.5f + 0.25f * lh) * hs + 27.0f);

    // Side by side: the split changed, so the lines are gone; new ones draw their bands, the
    // subtitles' band in each half.
    g_GameSettings.Data()->modeFlags |= MODE_COOP_VERTICAL_SPLIT;
    View(0.0f, 0.0f, Width() / 2, Height(), 0);
    EXPECT_TRUE(bands().empty()) << "a new split loses the lines";
    EXPECT_EQ(m_handler->GetNewest(POPUP_TOP), -1);
    Prompt("ONE", 63, 0);
    Subtitle("THE LINE");
    b = bands();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].right, Width() / 2);
    EXPECT_FLOAT_EQ(b[0].bottom, (lh * 1.5f + 0.25f * lh) * hs + 27.0f);
    EXPECT_FLOAT_EQ(b[1].top, 322.0f * hs);
}

TEST_F(PopUpDraw, TheLetterboxHidesThePromptsButNotTheSubtitles) {
    CPlayerObject player;
    player.m_hud.m_bLetterbox = 1;
    g_pPlayers[0] = &player;
    Prompt("HIDDEN", 115);
    Subtitle("THE LINE");
    std::vector<Band> bands;
    std::map<float, DrawnLine> lines;
    Draw(&bands, &lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.begin()->second.r, 255) << "the subtitle";
    EXPECT_EQ(bands.size(), 1u) << "the prompts' band only: the bars cover the bottom";
    g_pPlayers[0] = nullptr;
}

} // namespace
} // namespace gfx_test
