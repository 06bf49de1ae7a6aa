// The heads-up display on the graphics processor's journal: whole displays against golden draw lists
// (one player, a match of two and of four with the radar, the target's name, the time and the bars
// between the viewports, and co-op), and the rules behind them: the first frame, the letterbox, the
// hit markers, the target's name, the health meter's octants, the low-health pulse and rumble, the
// dial's lag, the radar, and the ammunition read-out. The display's pictures are tools/hud's, its
// font one of tools/font; the player is a bare player object with a recorder script (its health is
// the script's word 0) and a rifle built in place.
#include "lib/prism/rendercontext.h"
#include "platform/gx/gx_enums.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/levelstamps.h"
#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/tutorialmenu.h"
#include "source/UserInterface/uicolour.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/screen.h"
#include "source/weapons/weapon.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/script/contents_scope.h"
#include "tests/support/test_paths.h"
#include "tools/font/font_writer.h"
#include "tools/hud/hud_pictures.h"
#include "tools/level/level_writer.h"
#include "tools/usermsg/sample_messages.h"
#include "tools/usermsg/usermsg_writer.h"
#include "tools/script/script_host.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <tuple>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace gfx_test {
namespace {

constexpr float kPi = 3.14159265f;

// The draws of one frame by the picture they use (the journal's texture loads name it).
struct PictureDraws {
    std::map<std::string, std::vector<std::vector<DecodedVertex>>> draws;
    size_t Count(const std::string& picture) const {
        auto it = draws.find(picture);
        return it == draws.end() ? 0 : it->second.size();
    }
};

// One player of the display tests: a player object, its recorder script and its rifle.
struct TestPlayer {
    CPlayerObject* player = nullptr;
    BSObject* script = nullptr;
    CWeapon weapon;
    WeaponProperties_struct record{};
    CPlayerWeaponObject view;
    std::unique_ptr<CSprite> crosshair, scope;
};

class HudDraw : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        m_multiplayer = g_bInMultiplayerMode;
        m_coop = g_bCoopMultiplayer;
        m_players = g_NumPlayers;
        m_teams = g_bTeamDM;
        m_viewport = g_viewport;
        m_handlerBefore = g_pPopUpMessageHandler;
        m_data = g_GameSettings.Data();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        g_GameSettings.SetData(m_settings.get());
        g_GameSettings.SetCurrentMissionAndLevel(1, 1);
        for (CPlayerObject*& p : m_playersBefore)
            p = nullptr;
        for (int i = 0; i < MAX_LOOP_PLAYERS; ++i)
            std::swap(m_playersBefore[i], g_pPlayers[i]);
        g_inputMgr = CInputManager();

        // Named so that the golden lists read "compassDial+0x..".
        for (auto& [name, bytes] : tools::hud::display_pictures()) {
            m_pictures.push_back(std::make_unique<PlacedFile>(bytes));
            journal.name_region(m_pictures.back()->data(), m_pictures.back()->size(), name.substr(0, name.find('.')));
        }
        m_crosshair = std::make_unique<PlacedFile>(tools::hud::radar_dot());
        journal.name_region(m_crosshair->data(), m_crosshair->size(), "crosshair");
        m_scope = std::make_unique<PlacedFile>(tools::hud::compass_edge());
        journal.name_region(m_scope->data(), m_scope->size(), "scope");
        journal.name_region(m_font.data(), m_font.size(), "font");
        auto file = [&](int i) { return reinterpret_cast<ShapeFile*>(m_pictures[size_t(i)]->data()); };
        m_shapes.health = file(0);
        m_shapes.compass = file(1);
        m_shapes.compassEdge = file(2);
        m_shapes.hitMeter = file(3);
        m_shapes.black = file(4);
        m_shapes.dot = file(5);
        m_shapes.allied = file(6);
        m_shapes.japanese = file(7);
        m_handler = std::make_unique<PopUpMessageHandler>(nullptr, nullptr, nullptr);
        m_handler->UseFont(reinterpret_cast<char*>(m_font.data()), m_font.size());
        g_pPopUpMessageHandler = m_handler.get();
        Mode(0, 0, 1);
    }
    void TearDown() override {
        Release();
        g_pPopUpMessageHandler = m_handlerBefore;
        m_handler.reset();
        for (int i = 0; i < MAX_LOOP_PLAYERS; ++i)
            g_pPlayers[i] = m_playersBefore[i];
        CHeadsUpDisplay::Shutdown();
        delete CHeadsUpDisplay::bulletText;
        CHeadsUpDisplay::bulletText = nullptr;
        CHeadsUpDisplay::firstframe = 1;
        g_inputMgr = CInputManager();
        g_bInMultiplayerMode = m_multiplayer;
        g_bCoopMultiplayer = m_coop;
        g_NumPlayers = m_players;
        g_bTeamDM = m_teams;
        g_viewport = m_viewport;
        g_GameSettings.SetData(m_data);
        GfxTest::TearDown();
    }

    // The mode and `players` players (index i on team i % 2, at (3i, 0, 0) facing +y), each with a
    // rifle of 30 rounds loaded and 90 carried, at full health.
    void Release() {
        for (auto& t : m_team) {
            t->view.m_pCrosshair = nullptr;
            t->view.m_pAimOverlay = nullptr;
            t->player->m_pCurrentWeapon = nullptr;
            delete t->player;
            m_host.destroy(t->script);
        }
        m_team.clear();
    }
    void Mode(int multiplayer, int coop, int players) {
        Release();
        for (CPlayerObject*& p : g_pPlayers)
            p = nullptr;
        g_bInMultiplayerMode = multiplayer;
        g_bCoopMultiplayer = coop;
        g_NumPlayers = players;
        g_bTeamDM = multiplayer;
        for (int i = 0; i < players; ++i) {
            auto t = std::make_unique<TestPlayer>();
            t->player = new CPlayerObject();
            t->player->m_playerIndex = i;
            t->player->m_team = multiplayer ? i % 2 : 0;
            CMatrix m;
            m.GetSlot(0);
            m.SetPos(CVector3(3.0f * static_cast<float>(i), 0.0f, 0.0f));
            t->player->SetTMLocalToWorld(m);
            if (!m_classLoaded) m_host.load_simple_recorder("HudPlayer", {40});
            m_classLoaded = true;
            t->script = m_host.start("HudPlayer");
            t->player->SetScript(t->script);
            t->record.crc = 0x1234;
            t->record.weaponKind = 1;
            t->weapon.m_pProperties = &t->record;
            t->weapon.m_crc = t->record.crc;
            t->weapon.m_weaponKind = 1;
            t->weapon.m_loaded = 30;
            t->weapon.m_carried = 90;
            t->view.m_pWeapon = &t->weapon;
            t->view.SetWeaponName("RIFLE");
            t->crosshair = std::make_unique<CSprite>(reinterpret_cast<ShapeFile*>(m_crosshair->data()));
            t->scope = std::make_unique<CSprite>(reinterpret_cast<ShapeFile*>(m_scope->data()));
            t->view.m_pCrosshair = t->crosshair.get();
            t->player->m_pCurrentWeapon = &t->view;
            g_pPlayers[i] = t->player;
            m_team.push_back(std::move(t));
            Health(i, 100.0f);
        }
        // A display deleted outside a match releases the shared pictures, and the last one the font:
        // put the test's back.
        CHeadsUpDisplay::UsePictures(m_shapes);
        CHeadsUpDisplay::UseFont(reinterpret_cast<char*>(m_font.data()), m_font.size());
        for (int i = 0; i < players; ++i)
            Hud(i).Init();
    }
    CHeadsUpDisplay& Hud(int i) { return m_team[size_t(i)]->player->m_hud; }
    CPlayerObject& Player(int i) { return *m_team[size_t(i)]->player; }
    void Health(int i, float h) { Player(i).m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, h); }
    // Player i's viewport in a match of `g_NumPlayers`: halves one above the other, or quadrants.
    void ViewOf(int i) {
        const float w = static_cast<float>(CScreen::m_sWidth), h = static_cast<float>(CScreen::m_sHeight);
        if (g_NumPlayers <= 1)
            g_viewport = CViewport(0.0f, 0.0f, w, h, 0);
        else if (g_NumPlayers == 2)
            g_viewport = CViewport(0.0f, i * h / 2, w, (i + 1) * h / 2, i);
        else
            g_viewport = CViewport((i & 1) * w / 2, (i >> 1) * h / 2, ((i & 1) + 1) * w / 2, ((i >> 1) + 1) * h / 2, i);
    }
    // Draws player i's display (after the run's first frame) and returns the journal's text of its
    // texture loads and draws.
    std::string DrawText(int i, float ticks = 1.0f) {
        CHeadsUpDisplay::firstframe = 0;
        ViewOf(i);
        Draws();
        journal.clear();
        // A frame of its own: the draw buffer starts empty, as at the start of a game frame.
        if (Prism::GCBuffer* buffer = Prism::RenderContextExtension::GetCurrentVolatileBuffer()) buffer->Rewind();
        Hud(i).Draw(ticks);
        GXDrawDone();
        return journal.text(GXJ_TEX_LOAD | GXJ_DRAW);
    }
    PictureDraws DrawPictures(int i, float ticks = 1.0f) {
        DrawText(i, ticks);
        PictureDraws out;
        std::string current;
        for (const GxJournalEntry& e : journal.entries()) {
            if (e.kind == GXJ_TEX_LOAD) {
                const std::string a = journal.address(e.b);
                current = a.substr(0, a.find('+'));
            } else if (e.kind == GXJ_DRAW && !e.vertices.empty()) {
                out.draws[current].push_back(e.vertices);
            }
        }
        return out;
    }

    static ::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& text) {
        const std::string path = std::string(shooter_test::SourceDir()) + "/tests/data/hud/" + name + ".txt";
        const char* update = std::getenv("SHOOTER_UPDATE_GOLDENS");
        if (update && std::string(update) == "1") {
            std::ofstream out(path, std::ios::binary);
            out << text;
            return out ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "cannot write " << path;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) return ::testing::AssertionFailure() << "no golden " << path << " (SHOOTER_UPDATE_GOLDENS=1 writes it)";
        std::stringstream expected;
        expected << in.rdbuf();
        if (expected.str() == text) return ::testing::AssertionSuccess();
        std::istringstream a(expected.str()), b(text);
        std::string la, lb;
        for (int line = 1;; ++line) {
            const bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
            if (!ga && !gb) break;
            if (!ga || !gb || la != lb)
                return ::testing::AssertionFailure() << name << ": line " << line << " differs:\n  golden: "
                                                     << (ga ? la : "<end>") << "\n  drawn:  " << (gb ? lb : "<end>");
        }
        return ::testing::AssertionFailure() << name << " differs";
    }

    tools::script::ScriptHost m_host;
    bool m_classLoaded = false;
    std::vector<std::unique_ptr<TestPlayer>> m_team;
    PlacedFile m_font{tools::font::write(tools::font::sample("0123456789:EFILPRaelry"))};
    std::vector<std::unique_ptr<PlacedFile>> m_pictures;
    CHeadsUpDisplay::Pictures m_shapes;
    std::unique_ptr<PlacedFile> m_crosshair, m_scope;
    std::unique_ptr<PopUpMessageHandler> m_handler;

private:
    int m_multiplayer = 0, m_coop = 0, m_players = 1, m_teams = 0;
    CViewport m_viewport;
    PopUpMessageHandler* m_handlerBefore = nullptr;
    CPlayerObject* m_playersBefore[MAX_LOOP_PLAYERS] = {};
    SCoreGameSettings* m_data = nullptr;
    std::unique_ptr<SCoreGameSettings> m_settings;
};


// --- whole displays ---------------------------------------------------------------------------

TEST_F(HudDraw, OnePlayersDisplayMatchesItsDrawList) {
    const std::string text = DrawText(0);
    EXPECT_TRUE(MatchesGolden("single_player", text));
    // The order: the read-out, the compass (dial, rim, meter), then the name and the cross-hair.
    const PictureDraws d = DrawPictures(0);
    EXPECT_EQ(d.Count("compassDial"), 1u);
    EXPECT_EQ(d.Count("compassEdge"), 1u);
    EXPECT_EQ(d.Count("healthMeter"), 1u);
    EXPECT_EQ(d.Count("crosshair"), 1u);
    EXPECT_EQ(d.Count("hitMeter"), 0u) << "no hit yet";
}

TEST_F(HudDraw, MatchesOfTwoAndFourAndCoopMatchTheirDrawLists) {
    // Two players: the upper one's display has a team-mate? No: 0 and 1 are on different teams.
    Mode(1, 0, 2);
    Hud(0).SetTarget("Player");
    Hud(0).m_fTimeRemaining = 2.5f;
    EXPECT_TRUE(MatchesGolden("two_players_0", DrawText(0)));
    EXPECT_TRUE(MatchesGolden("two_players_1", DrawText(1)));

    // Four players: 0 and 2 are team-mates, so 0's radar shows 2.
    Mode(1, 0, 4);
    Hud(0).m_fTimeRemaining = 2.5f;
    EXPECT_TRUE(MatchesGolden("four_players_0", DrawText(0)));
    EXPECT_EQ(DrawPictures(3).Count("dot"), 1u) << "3's radar shows 1";

    Mode(0, 1, 2);
    EXPECT_TRUE(MatchesGolden("coop_0", DrawText(0)));
    EXPECT_TRUE(MatchesGolden("coop_1", DrawText(1)));
}

// --- the display's rules ---------------------------------------------------------------------

TEST_F(HudDraw, TheFirstFrameTheLetterboxAndTheDividingBars) {
    // The run's first draw only clears the flag.
    CHeadsUpDisplay::firstframe = 1;
    journal.clear();
    Hud(0).Draw(1.0f);
    GXDrawDone();
    EXPECT_EQ(journal.count(GXJ_DRAW), 0u);
    EXPECT_EQ(CHeadsUpDisplay::firstframe, 0);
    EXPECT_GT(DrawPictures(0).Count("compassDial"), 0u) << "the next frame draws";

    // A shrinking letterbox ends with bars of no height, and the display stays hidden.
    Hud(0).LetterboxTransition(0.0f, LETTERBOX_SHRINK);
    EXPECT_FLOAT_EQ(Hud(0).m_fLetterboxRate, -1.0f) << "a duration of 0 counts as 1";
    PictureDraws d = DrawPictures(0, 2.0f);
    ASSERT_EQ(d.draws.size(), 1u) << "only the bars";
    ASSERT_EQ(d.Count("blackSprite"), 2u);
    for (const auto& bar : d.draws["blackSprite"])
        EXPECT_FLOAT_EQ(std::fabs(bar[0].pos[1] - bar[1].pos[1]) + std::fabs(bar[0].pos[1] - bar[3].pos[1]), 0.0f)
            << "a bar of no height";
    EXPECT_EQ(Hud(0).m_bLetterbox, 1);
    Hud(0).m_bLetterbox = 0;

    // With two players only player 0's display draws the bar between the halves.
    Mode(1, 0, 2);
    EXPECT_EQ(DrawPictures(0).Count("blackSprite"), 1u);
    EXPECT_EQ(DrawPictures(1).Count("blackSprite"), 0u);
    Mode(1, 0, 3);
    EXPECT_EQ(DrawPictures(0).Count("blackSprite"), 2u) << "and the upright one with three";
}

TEST_F(HudDraw, LevelSettingsTheSharedLetterboxAndNoPlayer) {
    // The level turns the compass round and starts the display hidden (in a match whatever the
    // profile says).
    Mode(1, 0, 2);
    {
        tools::level::LevelSettings s;
        s.hudCompassReversed = 1;
        s.hudStartsHidden = 1;
        scripttest::ContentsScope contents({tools::level::settings_record(s)});
        Hud(0).Init();
    }
    EXPECT_EQ(Hud(0).m_bCompassReversed, 1);
    EXPECT_EQ(Hud(0).m_bAlwaysShow, 0);
    EXPECT_FLOAT_EQ(Hud(0).m_fCompassTimer, 0.0f);
    EXPECT_FLOAT_EQ(Hud(0).m_fAmmoTimer, 0.0f);
    EXPECT_EQ(Hud(1).m_bCompassReversed, 0) << "read by each display's Init";
    EXPECT_NE(timestampFont, nullptr) << "the stamp font, made by the first Init";

    // A width change moves both bars' inner edges, for every display, until changed back.
    float top = 0.0f, bottom = 0.0f, top2 = 0.0f, bottom2 = 0.0f;
    CHeadsUpDisplay::GetLetterboxBarEdges(top, bottom);
    ChangeLetterboxWidth(10.0f);
    CHeadsUpDisplay::GetLetterboxBarEdges(top2, bottom2);
    ChangeLetterboxWidth(-10.0f);
    EXPECT_FLOAT_EQ(top2, top - 10.0f);
    EXPECT_FLOAT_EQ(bottom2, bottom + 10.0f);

    // A display that belongs to no player draws nothing.
    CHeadsUpDisplay lone;
    CHeadsUpDisplay::firstframe = 0;
    ViewOf(0);
    Draws();
    journal.clear();
    lone.Draw(1.0f);
    GXDrawDone();
    EXPECT_EQ(journal.count(GXJ_DRAW), 0u);

    // The game loop's shutdown deletes the stamp font with the sprites; a later Init makes it anew.
    CHeadsUpDisplay::Shutdown();
    EXPECT_EQ(timestampFont, nullptr);
}

TEST_F(HudDraw, HitSidesAndTargetNames) {
    const struct {
        unsigned side;
        bool lit;
    } sides[] = {{0, false}, {1, true}, {4, true}, {5, false}};
    for (const auto& c : sides) {
        for (float& t : Hud(0).m_fHitTimer)
            t = 0.0f;
        Hud(0).AddHitDirection(c.side);
        EXPECT_EQ(DrawPictures(0).Count("hitMeter"), c.lit ? 1u : 0u) << c.side;
        if (c.lit) {
            EXPECT_NEAR(Hud(0).m_fHitTimer[c.side - 1], 3.0f - 1.0f / 59.94f, 1e-4f);
        }
    }
    // A marker fades over its last second and is gone after three.
    Hud(0).AddHitDirection(2);
    for (int i = 0; i < 180; ++i)
        Hud(0).Update(1.0f);
    EXPECT_EQ(DrawPictures(0).Count("hitMeter"), 0u);

    // Names: the first ten characters for a second; null clears the name and shows nothing.
    Hud(0).SetTarget("Lieutenant Smith");
    EXPECT_STREQ(Hud(0).m_szTargetName, "Lieutenant");
    EXPECT_FLOAT_EQ(Hud(0).m_fTargetNameTimer, 1.0f);
    Hud(0).m_fTargetNameTimer = 0.0f;
    Hud(0).SetTarget(nullptr);
    EXPECT_STREQ(Hud(0).m_szTargetName, "");
    EXPECT_FLOAT_EQ(Hud(0).m_fTargetNameTimer, 0.0f);
}

// The meter after DrawCompass: the last polygon drawn is the meter's, left in the scratch array.
TEST_F(HudDraw, TheMeterEmptiesClockwiseFromTwelveOClock) {
    const struct {
        float health;
        int hidden;    // octants 0.. with alpha 0
        float cut;     // how far octant `hidden`'s first outer vertex moved (units)
        bool drawn;
    } cases[] = {{100.0f, 0, 0.0f, true}, {99.0f, 0, 0.08f * 64.0f, true}, {50.0f, 3, 64.0f, true},
                 {12.4f, 7, (1.0f - 0.992f) * 64.0f, true}, {0.0f, 0, 0.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health);
        Health(0, c.health);
        ViewOf(0);
        journal.clear();
        std::memset(CHeadsUpDisplay::TempVerts, 0, sizeof CHeadsUpDisplay::TempVerts);
        Hud(0).DrawCompass();
        GXDrawDone();
        const _spritepolyvert* v = CHeadsUpDisplay::TempVerts;
        if (!c.drawn) {
            EXPECT_EQ(DrawPictures(0).Count("healthMeter"), 0u) << "no meter drawn";
            continue;
        }
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(v[3 * k].a == 0, k < c.hidden) << "octant " << k;
        if (c.health < 100.0f) {
            // The cut octant's first outer vertex moved along the edge, clockwise.
            static const float first[8][2] = {{72, 320}, {136, 320}, {136, 384}, {136, 448},
                                              {72, 448}, {8, 448},   {8, 384},   {8, 320}};
            const int k = c.hidden;
            EXPECT_NEAR(std::hypot(v[3 * k + 1].x - first[k][0], v[3 * k + 1].y - first[k][1]), c.cut, 0.01f);
        }
    }
    // Above 67 green, above 33 yellow, else red (authored 160 and 144 are full intensity).
    for (const auto& [health, r, g] : {std::tuple{80.0f, 0, 255}, {50.0f, 255, 255}, {20.0f, 255, 0}}) {
        Health(0, health);
        Hud(0).DrawCompass();
        EXPECT_EQ(CHeadsUpDisplay::TempVerts[0].r, r) << health;
        EXPECT_EQ(CHeadsUpDisplay::TempVerts[0].g, g) << health;
    }
}

TEST_F(HudDraw, LowHealthPulsesAndRumblesEverySecondUntilItRises) {
    Hud(0).m_bAlwaysShow = 0;
    Health(0, 20.0f);
    Hud(0).DrawCompass();
    EXPECT_EQ(Hud(0).m_eCompassState, INTERFACE_ALERT);
    EXPECT_FLOAT_EQ(Hud(0).m_fCompassTimer, 5.0f);
    int rumbles = 0;
    float lowest = 1.0f, highest = 0.0f;
    for (int tick = 0; tick < 310; ++tick) {
        g_inputMgr = CInputManager();
        Hud(0).Update(1.0f);
        const CInputManager::SFeedbackRequest& asked = g_inputMgr.GetLastFeedback();
        if (asked.device == 0 && tick < 290) {
            ++rumbles;
            EXPECT_EQ(asked.type, 9);
            EXPECT_FLOAT_EQ(asked.level, 0.0125f);
            EXPECT_FLOAT_EQ(asked.duration, 0.25f);
        }
        if (tick < 290) {
            lowest = std::min(lowest, Hud(0).m_fCompassAlpha);
            highest = std::max(highest, Hud(0).m_fCompassAlpha);
        }
    }
    EXPECT_EQ(rumbles, 5) << "once a second for five seconds";
    EXPECT_LT(lowest, 0.05f) << "the compass pulses";
    EXPECT_GT(highest, 0.95f);
    EXPECT_FLOAT_EQ(Hud(0).m_fCompassAlpha, 1.0f) << "after five seconds it holds";
    // At 25 or more the alert ends, and the rumbles with it.
    Health(0, 25.0f);
    Hud(0).DrawCompass();
    EXPECT_EQ(Hud(0).m_eCompassState, INTERFACE_NORMAL);
    g_inputMgr = CInputManager();
    for (int tick = 0; tick < 120; ++tick)
        Hud(0).Update(1.0f);
    EXPECT_EQ(g_inputMgr.GetLastFeedback().device, -1);
}

TEST_F(HudDraw, TheDialSwingsAfterATurnAndSettles) {
    // Facing +y is north: the dial rests at 0. A quarter turn to the east (+x) turns the heading to
    // +pi/2; the dial follows a few frames late.
    for (int i = 0; i < 10; ++i)
        Hud(0).Update(2.0f);
    EXPECT_NEAR(Hud(0).m_fCompassAngle, 0.0f, 1e-6f);
    CMatrix east;
    east.GetSlot(0);
    east.SetFront(CVector3(1, 0, 0));
    east.SetRight(CVector3(0, -1, 0));
    Player(0).SetTMLocalToWorld(east);
    Hud(0).Update(2.0f);
    const float first = Hud(0).m_fCompassAngle;
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, kPi / 4) << "a visible lag";
    for (int i = 0; i < 300; ++i)
        Hud(0).Update(2.0f);
    EXPECT_NEAR(Hud(0).m_fCompassAngle, kPi / 2, 0.01f) << "settled on the heading";

    // A reversed compass adds half a turn; a match's dial has no lag.
    Mode(1, 0, 2);
    Player(0).SetTMLocalToWorld(east);
    Hud(0).Update(1.0f);
    EXPECT_NEAR(Hud(0).m_fCompassAngle, kPi / 2, 1e-5f);
    Hud(0).m_bCompassReversed = 1;
    Hud(0).Update(1.0f);
    EXPECT_NEAR(Hud(0).m_fCompassAngle, 1.5f * kPi, 1e-5f) << "a match's dial takes the heading as it is";
    // A direction a whisker longer than north does not stop the dial.
    CMatrix north;
    north.GetSlot(0);
    north.SetFront(CVector3(0, 1.0000001f, 0));
    Player(0).SetTMLocalToWorld(north);
    Hud(0).m_bCompassReversed = 0;
    Hud(0).Update(1.0f);
    EXPECT_TRUE(std::isfinite(Hud(0).m_fCompassAngle));
}

TEST_F(HudDraw, TheRadarShowsTeamMatesAroundTheCompass) {
    Mode(1, 0, 4);
    float cx = 0.0f, cy = 0.0f;
    ViewOf(0);
    CHeadsUpDisplay::GetCompassPosition(cx, cy, Hud(0).m_fCompassScale);
    const float reach = Hud(0).m_fCompassScale * 96.0f * 0.5f * 0.7f;
    const struct {
        const char* where;
        CVector3 at; // team-mate 2, the player at the origin facing +y
        float dx, dy; // the dot's offset from the compass centre, in reaches
    } cases[] = {{"ahead", {0, 25, 0}, 0.0f, -0.5f},
                 {"right", {25, 0, 0}, 0.5f, 0.0f},
                 {"far behind: the rim", {0, -80, 0}, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(c.at);
        Player(2).SetTMLocalToWorld(m);
        CMatrix origin;
        origin.GetSlot(0);
        Player(0).SetTMLocalToWorld(origin);
        const PictureDraws d = DrawPictures(0);
        ASSERT_EQ(d.Count("dot"), 1u) << c.where;
        const auto& dot = d.draws.at("dot")[0];
        float x = 0.0f, y = 0.0f;
        for (const DecodedVertex& v : dot) {
            x += v.pos[0] / 4.0f;
            y += v.pos[1] / 4.0f;
        }
        EXPECT_NEAR(x - cx, c.dx * reach, 0.6f) << c.where;
        EXPECT_NEAR(y - cy, c.dy * reach, 0.6f) << c.where;
    }
    // Without the radar option, or outside team matches, no dots.
    g_GameSettings.Data()->humanPlayers[0].optionBits = 0;
    EXPECT_EQ(DrawPictures(0).Count("dot"), 0u);
}

TEST_F(HudDraw, TheAmmunitionReadOutAndTheTimeLeft) {
    // Single player: the clip right-aligned to 506, the reserve from 554, on y 400.
    auto glyphRows = [&](int i) {
        const PictureDraws d = DrawPictures(i);
        std::vector<float> xs;
        if (d.draws.count("font"))
            for (const auto& draw : d.draws.at("font"))
                for (size_t k = 0; k + 3 < draw.size(); k += 4)
                    xs.push_back(draw[k].pos[0]);
        return xs;
    };
    EXPECT_FALSE(glyphRows(0).empty());
    // The weapon without a read-out shows nothing; kind 20 shows its icons only.
    m_team[0]->view.m_bShowName = false;
    m_team[0]->weapon.m_crc = static_cast<s32>(CHeadsUpDisplay::kNoReadoutWeaponCrc);
    EXPECT_TRUE(glyphRows(0).empty());
    m_team[0]->weapon.m_crc = 0x1234;
    m_team[0]->weapon.m_weaponKind = CHeadsUpDisplay::kIconOnlyWeaponKind;
    EXPECT_TRUE(glyphRows(0).empty());

    // The grenade count starts right of its icon (360-408), as the reserve does right of its own.
    m_team[0]->view.m_bShowName = true;
    m_team[0]->weapon.m_weaponKind = 0;
    WeaponProperties_struct grenadeRecord{};
    grenadeRecord.maxRounds = 9;
    CWeapon grenades;
    grenades.m_pProperties = &grenadeRecord;
    grenades.SetAmmo(0, 3);
    m_team[0]->player->m_pGrenade = &grenades;
    const std::vector<float> withGrenades = glyphRows(0);
    m_team[0]->player->m_pGrenade = nullptr;
    const std::vector<float> without = glyphRows(0);
    ASSERT_EQ(withGrenades.size(), without.size() + 1) << "one glyph: \"3\"";
    std::vector<float> added;
    for (float x : withGrenades)
        if (std::find(without.begin(), without.end(), x) == without.end()) added.push_back(x);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_GE(added[0], 408.0f * CScreen::m_sWidthScale - 1.0f)
        << "the glyph's box starts half a pixel early";
    EXPECT_LT(added[0], 506.0f * CScreen::m_sWidthScale - 20.0f) << "and well left of the clip count";

    // 2.5 minutes left reads "02:30".
    Mode(1, 0, 2);
    Hud(0).m_fTimeRemaining = 2.5f;
    m_team[0]->view.m_bShowName = false;
    m_team[0]->weapon.m_weaponKind = CHeadsUpDisplay::kIconOnlyWeaponKind;
    const size_t glyphs = glyphRows(0).size();
    EXPECT_EQ(glyphs, 5u) << "02:30";
}

// --- co-op ------------------------------------------------------------------------------------

// Two co-op players with the co-op pictures (tools/hud's), one above the other unless a test sets
// the side-by-side bit. Draws are read in order; untextured ones carry the picture loaded before.
class CoopHudDraw : public HudDraw {
protected:
    void SetUp() override {
        HudDraw::SetUp();
        for (auto& [name, bytes] : tools::hud::coop_display_pictures()) {
            m_coopFiles.push_back(std::make_unique<PlacedFile>(bytes));
            journal.name_region(m_coopFiles.back()->data(), m_coopFiles.back()->size(), name.substr(0, name.find('.')));
        }
        Mode(0, 1, 2);
        auto file = [&](int i) { return reinterpret_cast<ShapeFile*>(m_coopFiles[size_t(i)]->data()); };
        CHeadsUpDisplay::CoopPictures p;
        p.mechanic = file(0);
        p.tutorialIcon = file(1);
        p.warpWarning = file(2);
        p.white = file(3);
        p.teammate = file(4);
        CHeadsUpDisplay::UseCoopPictures(p);
    }
    void SideBySide(bool on) {
        u32& flags = g_GameSettings.Data()->modeFlags;
        flags = on ? (flags | MODE_COOP_VERTICAL_SPLIT) : (flags & ~MODE_COOP_VERTICAL_SPLIT);
    }
    // The warp warning's draws in player 0's next frame (at most one).
    std::vector<std::vector<DecodedVertex>> Warning() { return DrawPictures(0).draws["radiomast"]; }
    std::vector<std::unique_ptr<PlacedFile>> m_coopFiles;
};

TEST_F(CoopHudDraw, TheWarpWarningTurnsFromAmberToFlashingRed) {
    CHeadsUpDisplay& hud = Hud(0);
    // At the amber distance nothing shows and the alpha rests at 0.
    EXPECT_TRUE(Warning().empty());
    EXPECT_EQ(hud.warpIconAlpha, 0);
    EXPECT_TRUE(hud.IsRadarGreen());

    // 300: amber-red (green 128 - trunc(200 x 0.32) = 64), fading in by 32 a frame to 128.
    hud.warpTargetDist = hud.warpDisplayedDist = 300.0f;
    const int alphas[] = {32, 64, 96, 128, 128};
    for (int a : alphas) {
        auto w = Warning();
        ASSERT_EQ(w.size(), 1u);
        ASSERT_EQ(w[0].size(), 4u);
        EXPECT_EQ(w[0][0].clr[0].r, 255);
        EXPECT_EQ(w[0][0].clr[0].g, UIChannel(64));
        EXPECT_EQ(w[0][0].clr[0].b, 0);
        EXPECT_EQ(w[0][0].clr[0].a, UIChannel(static_cast<u8>(a)));
    }
    EXPECT_FALSE(hud.IsRadarGreen());
    // A 96 x 96 square on the co-op compass point (72, 384 x 224 / 448 - 16 = 176).
    auto w = Warning();
    EXPECT_FLOAT_EQ(w[0][0].pos[0], 72.0f - 48.0f);
    EXPECT_FLOAT_EQ(w[0][0].pos[1], 176.0f - 48.0f);
    EXPECT_FLOAT_EQ(w[0][3].pos[0], 72.0f + 48.0f);
    EXPECT_FLOAT_EQ(w[0][3].pos[1], 176.0f + 48.0f);
    EXPECT_FLOAT_EQ(hud.m_fCompassTimer, 4.5f) << "the compass stays up";

    // 100: red.
    hud.warpTargetDist = hud.warpDisplayedDist = 100.0f;
    EXPECT_EQ(Warning()[0][0].clr[0].g, 0);

    // 79: shown two frames, hidden two; 40: every other frame.
    struct Case {
        float d;
        std::vector<int> shown;
    } cases[] = {{79.0f, {1, 0, 0, 1, 1, 0, 0, 1}}, {40.0f, {0, 1, 0, 1, 0, 1}}};
    for (const Case& c : cases) {
        hud.warpTargetDist = hud.warpDisplayedDist = c.d;
        hud.warpFlashCountdown = RADIOMAST_FLASH_SPEED;
        hud.warpFlashVisible = 1;
        std::vector<int> seen;
        for (size_t i = 0; i < c.shown.size(); ++i)
            seen.push_back(Warning().empty() ? 0 : 1);
        EXPECT_EQ(seen, c.shown) << "at " << c.d;
    }
}

TEST_F(CoopHudDraw, TheShownDistanceEasesAndWidensTheViewAndTheEdgesGlow) {
    CHeadsUpDisplay& hud = Hud(0);
    CPlayerObject& player = Player(0);
    hud.warpTargetDist = 0.0f;
    std::vector<float> shown;
    for (int i = 0; i < 5; ++i) {
        DrawPictures(0);
        shown.push_back(hud.warpDisplayedDist);
    }
    EXPECT_EQ(shown, (std::vector<float>{1200.0f, 900.0f, 600.0f, 300.0f, 0.0f}));

    // The view: no widening beyond 30, half at 15, all at 0; untouched while a warp effect runs.
    struct Fov {
        float d, t;
    } fovs[] = {{40.0f, 0.0f}, {15.0f, 0.5f}, {0.0f, 1.0f}};
    for (const Fov& f : fovs) {
        hud.warpTargetDist = hud.warpDisplayedDist = f.d;
        DrawPictures(0);
        EXPECT_FLOAT_EQ(player.GetWarpFOV(), COOP_FOV + 5.0f * f.t) << "at " << f.d;
    }
    player.m_warpEffect = 1;
    hud.warpTargetDist = hud.warpDisplayedDist = 40.0f;
    DrawPictures(0);
    EXPECT_FLOAT_EQ(player.GetWarpFOV(), COOP_FOV + 5.0f) << "kept during the effect";
    player.m_warpEffect = 0;

    // At 0 the two glow strips: corners at alpha 24, the centre clear, over the upper half.
    hud.warpTargetDist = hud.warpDisplayedDist = 0.0f;
    DrawText(0);
    int glows = 0;
    for (const GxJournalEntry& e : journal.entries()) {
        if (e.kind != GXJ_DRAW || e.vertices.size() != 4 || e.vertices[2].pos[0] != 320.0f ||
            e.vertices[2].pos[1] != 112.0f)
            continue;
        ++glows;
        EXPECT_EQ(e.vertices[0].clr[0].a, UIChannel(24));
        EXPECT_EQ(e.vertices[2].clr[0].a, 0);
    }
    EXPECT_EQ(glows, 2);
}

TEST_F(CoopHudDraw, IconsAlternateInTheOrderTheyWereRequested) {
    CHeadsUpDisplay& hud = Hud(0);
    // The icon a frame shows: 'm' mechanic, 't' tutorial, '-' none.
    auto icon = [&](float ticks) {
        const PictureDraws d = DrawPictures(0, ticks);
        return d.Count("coopmech") ? 'm' : d.Count("cooptutorialicon") ? 't' : '-';
    };
    EXPECT_EQ(icon(1.0f), '-');

    // Both at once: mechanic first, the tutorial icon after 32 ticks, the mechanic again after 64.
    hud.mechIconOn = hud.tutorialIconOn = 1;
    hud.mechIconTimer = hud.tutorialIconTimer = 0.0f;
    std::string seen;
    for (int i = 0; i < 4; ++i)
        seen += icon(20.0f); // timers 20, 40, 60, 80 (kept as 16)
    EXPECT_EQ(seen, "mttm");
    EXPECT_FLOAT_EQ(hud.mechIconTimer, 16.0f) << "wrapped at 64";

    // The tutorial icon requested earlier leads.
    hud.mechIconTimer = 0.0f;
    hud.tutorialIconTimer = 10.0f;
    hud.iconOrderSwapped = 0;
    seen.clear();
    for (int i = 0; i < 3; ++i)
        seen += icon(20.0f); // 30, 50, 70
    EXPECT_EQ(seen, "tmt");

    // Alone, the mechanic icon is clear for the first 16 ticks of each period, then shows at 254.
    hud.tutorialIconOn = 0;
    hud.mechIconTimer = 0.0f;
    auto mechanicAlpha = [&](float ticks) { return DrawPictures(0, ticks).draws["coopmech"].at(0).at(0).clr[0].a; };
    EXPECT_EQ(mechanicAlpha(8.0f), 0);     // 255 - 64 = 191 -> 128 -> 256 -> 0
    EXPECT_EQ(mechanicAlpha(10.0f), 255);  // 18 ticks: 255 - 144 = 111 -> 222, beyond full: opaque
    // Alone, the tutorial icon is full for 16 ticks and a 48 x 48 square on the compass point.
    hud.mechIconOn = 0;
    hud.tutorialIconOn = 1;
    hud.tutorialIconTimer = 0.0f;
    const auto quad = DrawPictures(0, 4.0f).draws["cooptutorialicon"].at(0);
    EXPECT_EQ(quad[0].clr[0].a, 255);
    EXPECT_FLOAT_EQ(quad[0].pos[0], 72.0f - 24.0f);
    EXPECT_FLOAT_EQ(quad[3].pos[1], 176.0f + 24.0f);
    EXPECT_EQ(hud.mechIconTimer, 0.0f);
}

TEST_F(CoopHudDraw, TheTimedTaskBarFillsAndEnds) {
    CHeadsUpDisplay& hud = Hud(0);
    // The bar's fill: the green column's top edge.
    auto fillTop = [&](float ticks) -> float {
        DrawText(0, ticks);
        float top = -1.0f;
        for (const GxJournalEntry& e : journal.entries())
            if (e.kind == GXJ_DRAW && e.vertices.size() == 4 && e.vertices[0].clr[0].g == UIChannel(90))
                top = e.vertices[0].pos[1];
        return top;
    };
    // Argument 3: 60 ticks. Drawn at 30 half full, at 60 full, gone on the next draw.
    hud.timedTaskActive = 1;
    hud.timedTaskElapsed = 0;
    hud.timedTaskDuration = 20 * 3;
    EXPECT_FLOAT_EQ(fillTop(30.0f), 145.0f + 65.0f - 32.5f);
    EXPECT_FLOAT_EQ(fillTop(0.5f), 145.0f + 65.0f - 32.5f) << "half a tick does not count";
    EXPECT_FLOAT_EQ(fillTop(30.0f), 145.0f);
    EXPECT_EQ(hud.timedTaskActive, 1);
    EXPECT_FLOAT_EQ(fillTop(1.0f), -1.0f);
    EXPECT_EQ(hud.timedTaskActive, 0);

    // A task of no length ends on its first draw.
    hud.timedTaskActive = 1;
    hud.timedTaskElapsed = 0;
    hud.timedTaskDuration = 0;
    EXPECT_FLOAT_EQ(fillTop(0.0f), -1.0f);
    EXPECT_EQ(hud.timedTaskActive, 0);
}

TEST_F(CoopHudDraw, TheWhiteFlashIsOneFrame) {
    auto flashes = [&] {
        DrawText(0);
        int n = 0;
        for (const GxJournalEntry& e : journal.entries())
            if (e.kind == GXJ_DRAW && e.vertices.size() == 4 && e.vertices[0].clr[0].a == UIChannel(48) &&
                e.vertices[0].pos[0] == 640.0f && e.vertices[3].pos[1] == 224.0f)
                ++n;
        return n;
    };
    Hud(0).whiteFlashRequested = 1;
    EXPECT_EQ(flashes(), 1);
    EXPECT_EQ(flashes(), 0);
}

TEST_F(CoopHudDraw, AWaitingPlayerSeesOnlyTheCountdown) {
    // 5 just after the death sequence, down to 1 near 299.7 ticks, the held-back text once no
    // time is left.
    char buffer[16];
    struct Case {
        float timer;
        const char* text;
    } cases[] = {{1.0f, "5"}, {59.0f, "5"}, {90.0f, "4"}, {299.0f, "1"}, {360.0f, "HELD"}, {599.4f, "HELD"}};
    for (const Case& c : cases) {
        Player(0).m_respawnTimer = c.timer;
        EXPECT_STREQ(CHeadsUpDisplay::CoopRespawnLine(Player(0).GetTimeToRespawn(), "HELD", buffer, sizeof buffer),
                     c.text)
            << c.timer;
    }
    // The display draws only the two lines: no compass, no divider.
    Player(0).m_respawnTimer = 60.0f;
    const PictureDraws d = DrawPictures(0);
    EXPECT_EQ(d.Count("compassDial"), 0u);
    EXPECT_EQ(d.Count("blackSprite"), 0u);
    EXPECT_GT(d.Count("font"), 0u);
    Player(0).m_respawnTimer = 0.0f;
}

TEST_F(CoopHudDraw, TheDividerAndThePartnerMarker) {
    // One above the other: a 2-pixel bar across the middle, drawn by both displays.
    for (int i = 0; i < 2; ++i) {
        const auto bars = DrawPictures(i).draws["blackSprite"];
        ASSERT_EQ(bars.size(), 1u) << i;
        EXPECT_FLOAT_EQ(bars[0][0].pos[1], 223.0f);
        EXPECT_FLOAT_EQ(bars[0][3].pos[1], 225.0f);
        EXPECT_FLOAT_EQ(bars[0][3].pos[0], 640.0f);
    }
    // Side by side: upright, down the middle.
    SideBySide(true);
    const auto bars = DrawPictures(0).draws["blackSprite"];
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_FLOAT_EQ(bars[0][0].pos[0], 319.0f);
    EXPECT_FLOAT_EQ(bars[0][3].pos[0], 321.0f);
    EXPECT_FLOAT_EQ(bars[0][3].pos[1], 448.0f);
    SideBySide(false);

    // The marker's tip (the first triangle's outer point, twelve o'clock unturned) points at the
    // partner: the players face +y; player 1 stands at +x (to the right), player 0 at -x.
    auto tipX = [&](int i) {
        const auto marker = DrawPictures(i).draws["teammateLoc"];
        EXPECT_EQ(marker.size(), 1u);
        if (marker.empty()) return 0.0f;
        EXPECT_EQ(marker[0].size(), 24u);
        return marker[0][1].pos[0] - marker[0][0].pos[0];
    };
    EXPECT_GT(tipX(0), 20.0f) << "player 0's partner is to its right";
    EXPECT_LT(tipX(1), -20.0f) << "player 1's partner is to its left";
}

// --- the tutorial box ------------------------------------------------------------------------

TEST(TutorialText, LinesBreakByWidthIntoTheRing) {
    char ring[TUTORIAL_LINES][TUTORIAL_LINE_BYTES];
    auto lines = [&](const std::string& text) {
        std::vector<std::string> out;
        const int n = BreakTutorialText(text.c_str(), TUTORIAL_LINE_LIMIT, ring);
        for (int i = 0; i < std::min(n, TUTORIAL_LINES); ++i) out.push_back(ring[i]);
        return out;
    };
    const std::string plain(60, 'x');
    EXPECT_EQ(lines(plain), (std::vector<std::string>{std::string(26, 'x'), std::string(26, 'x'), std::string(8, 'x')}));
    std::string wide;
    for (int i = 0; i < 14; ++i) wide += "\xC3\xA9";
    const auto w = lines(wide);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].size(), 26u) << "13 two-byte characters";
    EXPECT_EQ(lines("ABCDEFGHIJKLMNOPQRSTUVWXYZ    NEXT"), (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "NEXT"}))
        << "the spaces that would start a line are skipped";
    EXPECT_EQ(lines("AB\xE3\x81"), (std::vector<std::string>{"AB"})) << "a character cut short ends the text";
    // 21 lines: the last reuses the first buffer.
    std::string many;
    for (int i = 0; i < 21; ++i) many += std::string(25, char('a' + i)) + " ";
    EXPECT_EQ(BreakTutorialText(many.c_str(), TUTORIAL_LINE_LIMIT, ring), 21);
    EXPECT_EQ(std::string(ring[0]), std::string(25, 'u') + " ");
    EXPECT_EQ(BreakTutorialText(nullptr, TUTORIAL_LINE_LIMIT, ring), 0);
}

// The sample's co-op tutorial text is written for the box: every line ends between words (the next
// line starts a word, not a letter or a full stop of one), and none is cut inside a word.
TEST(TutorialText, TheSampleTextsLinesEndBetweenWords) {
    char ring[TUTORIAL_LINES][TUTORIAL_LINE_BYTES];
    const std::string text = tools::usermsg::kCoopTutorial;
    const int n = BreakTutorialText(text.c_str(), TUTORIAL_LINE_LIMIT, ring);
    ASSERT_GT(n, 1);
    ASSERT_LE(n, 7) << "the box holds seven lines above its action line";
    std::string words;
    for (int i = 0; i < n; ++i) {
        std::string line = ring[i];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        ASSERT_FALSE(line.empty()) << i;
        EXPECT_NE(line[0], ' ') << i;
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(line[0]))) << "line " << i << " starts with " << line[0];
        words += (i ? " " : "") + line;
    }
    // Joined at the breaks with one space, the lines are the text's words, none split.
    std::string single;
    for (char c : text)
        if (c != ' ' || (!single.empty() && single.back() != ' ')) single += c;
    EXPECT_EQ(words, single);
}

class TutorialBoxDraw : public CoopHudDraw {
protected:
    void SetUp() override {
        CoopHudDraw::SetUp();
        const tools::usermsg::Files files =
            tools::usermsg::write({{5, "", std::string(60, 'E')}, {CTutorialMenu::kActionMessage, "", "PRESS A"}});
        m_strings = files.strings;
        m_offsets = files.offsets;
        m_handler->m_userMessageTable.LoadFiles(reinterpret_cast<const char*>(m_strings.data()), u32(m_strings.size()),
                                                reinterpret_cast<const char*>(m_offsets.data()), u32(m_offsets.size()),
                                                nullptr, 0, "test");
        m_box = std::make_unique<PlacedFile>(tools::hud::tutorial_box());
        journal.name_region(m_box->data(), m_box->size(), "box");
        m_menu.Init();
        m_menu.UseBoxPicture(reinterpret_cast<ShapeFile*>(m_box->data()));
        m_menu.m_pPlayer = &Player(1);
        m_menu.m_message = 5;
    }
    void TearDown() override {
        m_menu.Shutdown();
        m_handler->m_userMessageTable.Unload();
        CoopHudDraw::TearDown();
    }
    // One frame of the box in player 1's viewport; the box's draws and the glyph draws.
    PictureDraws Frame() {
        ViewOf(1);
        if (SideBySideOn()) g_viewport = CViewport(320.0f, 0.0f, 640.0f, 448.0f, 1);
        Draws();
        journal.clear();
        if (Prism::GCBuffer* buffer = Prism::RenderContextExtension::GetCurrentVolatileBuffer()) buffer->Rewind();
        m_menu.Draw();
        GXDrawDone();
        PictureDraws out;
        std::string current;
        for (const GxJournalEntry& e : journal.entries()) {
            if (e.kind == GXJ_TEX_LOAD) {
                const std::string a = journal.address(e.b);
                current = a.substr(0, a.find('+'));
            } else if (e.kind == GXJ_DRAW && !e.vertices.empty()) {
                out.draws[current].push_back(e.vertices);
            }
        }
        return out;
    }
    static bool SideBySideOn() { return (g_GameSettings.Data()->modeFlags & MODE_COOP_VERTICAL_SPLIT) != 0; }

    CTutorialMenu m_menu;
    std::vector<uint8_t> m_strings, m_offsets;
    std::unique_ptr<PlacedFile> m_box;
};

TEST_F(TutorialBoxDraw, TheBoxFadesInAndOutOverElevenFramesAndHoldsItsPlayer) {
    m_menu.SetCoopTutorialDisplay(true);
    EXPECT_TRUE(Player(1).m_stateFlags2 & CPlayerObject::PF2_TUTORIAL_HOLD);
    std::vector<int> alphas;
    for (int i = 0; i < 12; ++i) {
        Frame();
        alphas.push_back(m_menu.m_alpha);
    }
    EXPECT_EQ(alphas, (std::vector<int>{12, 24, 36, 48, 60, 72, 84, 96, 108, 120, 128, 128}));

    m_menu.SetCoopTutorialDisplay(false);
    EXPECT_FALSE(Player(1).m_stateFlags2 & CPlayerObject::PF2_TUTORIAL_HOLD);
    int frames = 0;
    while (m_menu.m_visible && frames < 20) {
        Frame();
        ++frames;
        if (frames == 3) m_menu.SetCoopTutorialDisplay(true); // a display request does not stop the fade
    }
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(m_menu.m_alpha, 0);
    EXPECT_EQ(m_menu.m_closing, 0);
}

TEST_F(TutorialBoxDraw, TheLayoutFollowsTheSplitAndTheFontsScaleComesBack) {
    CFont& font = *m_handler->m_pSubtitleFont;
    font.SetScale(1.25f, 1.5f);
    m_menu.SetCoopTutorialDisplay(true);
    struct Case {
        bool sideBySide;
        float boxX, boxY, firstLineY;
    } cases[] = {{false, 160.0f, 224.0f, 224.0f + 40.0f}, {true, 320.0f, 112.0f, 150.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sideBySide);
        SideBySide(c.sideBySide);
        const PictureDraws d = Frame();
        ASSERT_EQ(d.Count("box"), 1u);
        EXPECT_FLOAT_EQ(d.draws.at("box")[0][0].pos[0], c.boxX);
        EXPECT_FLOAT_EQ(d.draws.at("box")[0][0].pos[1], c.boxY);
        // 26 + 26 + 8 glyphs of the text and 6 of the action line ("PRESS A" less its space).
        size_t glyphs = 0;
        float top = 1e9f;
        for (const auto& draw : d.draws.at("font")) {
            glyphs += draw.size() / 4;
            for (const DecodedVertex& v : draw) top = std::min(top, v.pos[1]);
        }
        EXPECT_GE(glyphs, 60u);
        EXPECT_GE(top, c.firstLineY - 1.0f);
        float x = 0.0f, y = 0.0f;
        font.GetScale(x, y);
        EXPECT_FLOAT_EQ(x, 1.25f) << "the scale is put back, not compounded";
        EXPECT_FLOAT_EQ(y, 1.5f);
    }
    SideBySide(false);
}

} // namespace
} // namespace gfx_test
