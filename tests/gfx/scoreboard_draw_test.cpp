// The score board on the graphics processor's journal: the background's opacity (final boards,
// the match end, the background alone), the row font's scale with one player and with more, and
// the order of the team blocks on equal totals. Pictures of tools/hud, a font of tools/font.
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/popupmessages.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "tests/gfx/gfx_fixture.h"
#include "tools/font/font_writer.h"
#include "tools/hud/hud_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace gfx_test {
namespace {

struct Quad {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    float s = 1e9f; // the smallest texture s (a glyph's cell in the font's texture)
    GxColor8 colour{};
};

class ScoreBoardDraw : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        m_data = g_GameSettings.Data();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        g_GameSettings.SetData(m_settings.get());
        m_kept = {g_bInMultiplayerMode, g_bTeamDM, g_bMPEndLevel, g_NumPlayers};
        m_viewport = g_viewport;
        m_handlerBefore = g_pPopUpMessageHandler;
        for (int i = 0; i < MAX_LOOP_PLAYERS; ++i)
            std::swap(m_before[i], g_pPlayers[i]);
        CHeadsUpDisplay::Pictures pictures;
        pictures.black = reinterpret_cast<ShapeFile*>(m_black.data());
        pictures.allied = reinterpret_cast<ShapeFile*>(m_allied.data());
        pictures.japanese = reinterpret_cast<ShapeFile*>(m_japanese.data());
        CHeadsUpDisplay::UsePictures(pictures);
        m_handler = std::make_unique<PopUpMessageHandler>(nullptr, nullptr, nullptr);
        m_handler->UseFont(reinterpret_cast<char*>(m_font.data()), m_font.size());
        g_pPopUpMessageHandler = m_handler.get();
        g_bInMultiplayerMode = 1;
        g_viewport = CViewport(0.0f, 0.0f, float(CScreen::m_sWidth), float(CScreen::m_sHeight), 0);
    }
    void TearDown() override {
        for (int i = 0; i < MAX_LOOP_PLAYERS; ++i) {
            delete g_pPlayers[i];
            g_pPlayers[i] = m_before[i];
        }
        CHeadsUpDisplay::Shutdown();
        g_pPopUpMessageHandler = m_handlerBefore;
        m_handler.reset();
        g_bInMultiplayerMode = m_kept[0];
        g_bTeamDM = m_kept[1];
        g_bMPEndLevel = m_kept[2];
        g_NumPlayers = m_kept[3];
        g_viewport = m_viewport;
        g_GameSettings.SetData(m_data);
        GfxTest::TearDown();
    }
    void Player(int index, const char* name, int team, int score) {
        auto* p = new CPlayerObject();
        p->m_playerIndex = index;
        p->m_team = team;
        std::snprintf(p->m_name, sizeof p->m_name, "%s", name);
        m_settings->dmStats[index].score = score;
        g_pPlayers[index] = p;
    }
    std::vector<Quad> Board(bool final, bool backgroundOnly) {
        Draws();
        g_pPlayers[0]->m_hud.DrawFragCount(final, backgroundOnly);
        std::vector<Quad> out;
        for (const SentDraw& d : Draws())
            for (size_t i = 0; i + 3 < d.vertices.size(); i += 4) {
                Quad q;
                for (size_t j = i; j < i + 4; ++j) {
                    q.left = std::min(q.left, d.vertices[j].pos[0]);
                    q.right = std::max(q.right, d.vertices[j].pos[0]);
                    q.top = std::min(q.top, d.vertices[j].pos[1]);
                    q.bottom = std::max(q.bottom, d.vertices[j].pos[1]);
                    q.s = std::min(q.s, d.vertices[j].tex[0][0]);
                }
                q.colour = d.vertices[i].clr[0];
                out.push_back(q);
            }
        return out;
    }

    PlacedFile m_font{tools::font::write(tools::font::sample("0123ABW"))};
    PlacedFile m_black{tools::hud::black_picture()};
    PlacedFile m_allied{tools::hud::allied_icon()};
    PlacedFile m_japanese{tools::hud::japanese_icon()};
    std::unique_ptr<SCoreGameSettings> m_settings;

private:
    SCoreGameSettings* m_data = nullptr;
    std::vector<int> m_kept;
    CViewport m_viewport;
    PopUpMessageHandler* m_handlerBefore = nullptr;
    std::unique_ptr<PopUpMessageHandler> m_handler;
    CPlayerObject* m_before[MAX_LOOP_PLAYERS] = {};
};

// The first quad darkens the whole viewport: opaque for the background alone and for a final
// board until the match-end flag is set, else alpha 176.
TEST_F(ScoreBoardDraw, BackgroundOpacity) {
    g_NumPlayers = 1;
    Player(0, "A", 0, 3);
    struct Case {
        bool final, backgroundOnly, matchEnd;
        u8 alpha;
        bool rows;
    };
    const Case cases[] = {{false, false, false, 176, true}, {true, false, false, 255, true},
                          {true, false, true, 176, true},   {false, true, false, 255, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.final << c.backgroundOnly << c.matchEnd);
        g_bMPEndLevel = c.matchEnd;
        const std::vector<Quad> quads = Board(c.final, c.backgroundOnly);
        ASSERT_FALSE(quads.empty());
        EXPECT_EQ(quads[0].left, 0.0f);
        EXPECT_EQ(quads[0].right, float(CScreen::m_sWidth));
        EXPECT_EQ(quads[0].bottom, float(CScreen::m_sHeight));
        EXPECT_EQ(quads[0].colour.a, c.alpha);
        EXPECT_EQ(quads.size() > 1, c.rows);
    }
}

// With one player the rows are twice as large as with more (scales 1.5 and 0.75).
TEST_F(ScoreBoardDraw, OnePlayerDoublesTheScale) {
    Player(0, "A", 0, 3);
    auto glyphHeight = [&] {
        for (const Quad& q : Board(false, false))
            if (q.colour.a == 255 && q.bottom - q.top < 100.0f) return q.bottom - q.top;
        return 0.0f;
    };
    g_NumPlayers = 1;
    const float one = glyphHeight();
    g_NumPlayers = 2;
    const float two = glyphHeight();
    ASSERT_GT(two, 0.0f);
    EXPECT_NEAR(one / two, 2.0f, 0.01f);
}

// Equal team totals: team 0's block comes first. The names "A" (team 1) and "B" (team 0) are told
// apart by their glyphs' cells in the font's texture (A the fifth of 8 a row, B the sixth).
TEST_F(ScoreBoardDraw, EqualTeamTotalsListTeamZeroFirst) {
    g_NumPlayers = 2;
    g_bTeamDM = 1;
    Player(0, "A", 1, 4);
    Player(1, "B", 0, 4);
    auto rowOf = [](const std::vector<Quad>& quads, float s) {
        for (const Quad& q : quads)
            if (q.colour.a == 255 && q.colour.b == 255 && std::fabs(q.s - s) < 0.01f) return q.top;
        return -1.0f;
    };
    std::vector<Quad> quads = Board(true, false);
    const float a = rowOf(quads, 4.0f / 8.0f), b = rowOf(quads, 5.0f / 8.0f);
    ASSERT_GE(a, 0.0f);
    ASSERT_GE(b, 0.0f);
    EXPECT_LT(b, a) << "team 0 first on a tie";
    Player(2, "C", 1, 1); // team 1 now leads
    quads = Board(true, false);
    EXPECT_LT(rowOf(quads, 4.0f / 8.0f), rowOf(quads, 5.0f / 8.0f)) << "the larger total first";
}

} // namespace
} // namespace gfx_test
