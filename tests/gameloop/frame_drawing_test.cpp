// Frame drawing over the program's screen: the view ports and scissors the processor receives for
// one to four players, the split-screen fields of view, the frag count in the free quadrant, the
// paused match, the front end, and the end of a match by time.

#include "tests/gameloop/gameloop_fixture.h"

#include "lib/prism/tevstage.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "platform/image/yuv.h"
#include "platform/vi/vi.h"
#include "source/UserInterface/levelstamps.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/display/drawcontextprism.h"
#include "source/UserInterface/pausemenu.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/viewport.h"
#include "source/gfx/fader.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "lib/system/padlib.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "lib/prism/viewport.h"
#include "source/screen.h"
#include "source/shell/shellmanager.h"
#include "tests/support/coop_program.h"
#include "tests/support/model_screen.h"
#include "tests/support/pad_source.h"
#include "tools/hud/hud_pictures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using gameloop_test::GameloopTest;

constexpr float kDegreesToRadians = 0.017453294f;

struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}

class FrameDrawing : public GameloopTest {
protected:
    void SetUp() override {
        GameloopTest::SetUp();
        screen = std::make_unique<gameloop_test::ScreenScope>();
        while (platform::gx_held_at_break())
            VIWaitForRetrace();
        // A pad in every port, read by the pad layer: a player's display is drawn only while its
        // pad is there (whatever pads an earlier test left the pad layer with).
        pads = std::make_unique<console_test::PadSource>();
        for (int port = 0; port < PAD_MAX_CONTROLLERS; ++port)
            pads->Plug(port);
        for (int frame = 0; frame < console_test::PadSource::kPlugFrames; ++frame) {
            console_test::NextRetrace();
            PAD_update();
        }
        g_GameFlow.m_bInShell = 0;
        g_GameFlow.m_bEndLevel = 0;
        g_bMPEndLevel = 0;
        g_MPShowScoreTimer = 1.0f;
        g_bBeginMPEndGameFadeOut = 1;
        CFader::Init();
        CFader::FadeIn(CFader::BLACK, 0.0f); // finished: the fader draws nothing
    }
    void TearDown() override {
        platform::gx_set_journal(nullptr);
        GameloopTest::TearDown();
        screen.reset();
        pads.reset();
        g_GameFlow.m_bInShell = 0;
        g_GameFlow.m_bEndLevel = 0;
        g_bMPEndLevel = 0;
        g_bGameLoopDrawNeedsWait = 0;
        g_viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
        CFader::FadeIn(CFader::BLACK, 0.0f);
    }

    // A level's players on controllers 0 to n-1 (multiplayer from two on) and the main context.
    void Players(const std::vector<int>& ports) {
        const int n = static_cast<int>(ports.size());
        g_bInMultiplayerMode = n > 1 ? 1 : 0;
        g_NumPlayers = n;
        for (int i = 0; i < n; ++i) {
            settings->data()->humanPlayers[i].port = static_cast<s8>(ports[i]);
            settings->data()->humanPlayers[i].team = static_cast<u8>(i % 2);
        }
        Gameloop_LoadLevel_Fixup_Phase07();
        Gameloop_SetupControllers();
        if (n == 1) g_inputMgr.SetController(0, static_cast<s8>(ports[0])); // the front end's choice
        g_viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
        g_pDrawContext = g_screen.NewDrawContext(g_camera, g_viewport);
        ASSERT_NE(g_pDrawContext, nullptr);
        for (int i = 0; i < n; ++i)
            ASSERT_NE(g_pPlayers[i], nullptr);
    }

    // Whether player i's display was drawn since the last call: its draw advances its pulse.
    static bool DisplayDrawn(int i) {
        CHeadsUpDisplay& hud = g_pPlayers[i]->m_hud;
        const bool drawn = hud.m_fPulsePhase != 0.0f;
        hud.m_fPulsePhase = 0.0f;
        return drawn;
    }

    // Whether the shell's engine walked its packages since the last call. The shell is started
    // first when it is not (before the players: its start-up hands the pads out).
    static bool ShellDrew() {
        if (!g_Shell.GetEngine()) g_Shell.Startup(nullptr);
        FEEngine* engine = g_Shell.GetEngine();
        const bool drew = engine->renderedSinceUpdate != 0;
        engine->renderedSinceUpdate = 0;
        return drew;
    }

    // One frame drawn; the view ports and scissors the processor received, in order.
    void Draw(float ticks = 1.0f) {
        g_bGameLoopDrawNeedsWait = 0;
        journal.clear();
        platform::gx_set_journal(&journal);
        Gameloop_Draw(ticks);
        GXDrawDone();
        platform::gx_set_journal(nullptr);
        viewports.clear();
        scissors.clear();
        faderColours.clear();
        for (const GxJournalEntry* e : journal.select(GXJ_DRAW)) {
            // The fader's quad: a strip over the whole screen.
            const std::vector<DecodedVertex>& v = e->vertices;
            if (v.size() == 4 && v[0].pos[0] == 0.0f && v[0].pos[1] == 0.0f && v[3].pos[0] == 640.0f &&
                v[3].pos[1] == 448.0f)
                faderColours.push_back(u32(v[0].clr[0].r) << 24 | u32(v[0].clr[0].g) << 16 |
                                       u32(v[0].clr[0].b) << 8 | v[0].clr[0].a);
        }
        for (const GxJournalEntry* e : journal.select(GXJ_XF | GXJ_BP)) {
            const std::string line = journal.format(*e);
            float a, b, c, d, f, g;
            unsigned x0, y0;
            if (std::sscanf(line.c_str(), "xf viewport %f %f %f %f %f %f", &a, &b, &c, &d, &f, &g) == 6)
                viewports.push_back({int(a), int(b), int(c), int(d)});
            else if (std::sscanf(line.c_str(), "bp scissor.tl %u %u", &x0, &y0) == 2)
                scissors.push_back({int(x0), int(y0), 0, 0});
            else if (std::sscanf(line.c_str(), "bp scissor.br %u %u", &x0, &y0) == 2 && !scissors.empty()) {
                scissors.back().width = int(x0) - scissors.back().left;
                scissors.back().height = int(y0) - scissors.back().top;
            }
        }
    }

    std::unique_ptr<gameloop_test::ScreenScope> screen;
    std::unique_ptr<console_test::PadSource> pads;
    GxJournal journal;
    std::vector<Rect> viewports, scissors;
    std::vector<u32> faderColours; // of the fader's full-screen quads, in order
};

const Rect kFull{0, 0, 640, 448};

// The view ports of the 3-D pass, then the full screen for every 2-D pass (per player in
// multiplayer, then the overlays); the main context's last pass keeps the shape it was given last
// (the last player's view port: the overlay pass replaces g_viewport without its setter).
TEST_F(FrameDrawing, EachPlayerIsDrawnInItsViewPortThenTheOverlaysOverTheWholeScreen) {
    const struct {
        std::vector<int> ports;
        std::vector<Rect> views;
    } cases[] = {
        {{0}, {kFull}},
        {{0, 1}, {{0, 0, 640, 224}, {0, 224, 640, 224}}},
        {{0, 1, 3}, {{0, 0, 320, 224}, {320, 0, 320, 224}, {320, 224, 320, 224}}},
        {{0, 1, 2, 3}, {{0, 0, 320, 224}, {320, 0, 320, 224}, {0, 224, 320, 224}, {320, 224, 320, 224}}},
    };
    for (const auto& c : cases) {
        gameloop_test::ResetLoopGlobals();
        ShellDrew();
        Players(c.ports);
        Draw();
        const size_t n = c.ports.size();
        std::vector<Rect> expected = c.views;
        const size_t overlays = (n > 1 ? n : 1) + 1;
        expected.insert(expected.end(), overlays, kFull);
        expected.push_back(c.views.back());
        EXPECT_EQ(viewports, expected) << n << " players";
        EXPECT_EQ(scissors, expected) << n << " players";
        EXPECT_EQ(Prism::TevStages::gPS2StyleOverBrightColours, 0);
        for (size_t i = 0; i < n; ++i)
            EXPECT_TRUE(DisplayDrawn(int(i))) << n << " players, player " << i;
        EXPECT_FALSE(ShellDrew()) << "the pause menu draws nothing while the game runs";
    }
}

// A single player's collected-documents text is drawn while no save point is current, checked
// every frame: reaching one ends it.
TEST_F(FrameDrawing, TheCollectedDocumentsTextIsDrawnWhileNoSavePointIsCurrent) {
    gameloop_test::ResetLoopGlobals();
    Players({0});
    for (int savePoint : {0, 2, 0}) {
        settings->save().SetSavePoint(static_cast<unsigned>(savePoint));
        XFiles = XFilesRecord{};
        XFiles.landmarkStarted = 1; // an empty landmark finishes at its first drawing
        Draw();
        EXPECT_EQ(XFiles.landmarkFinished, savePoint == 0 ? 1 : 0) << "save point " << savePoint;
    }
    XFiles = XFilesRecord{};
}

TEST_F(FrameDrawing, TwoPlayersKeepTheHorizontalFieldAndThreeEighthsOfTheVertical) {
    Players({0, 1});
    for (int i = 0; i < 2; ++i) {
        UpdateCameras(1.0f);
        const CCamera& camera = g_pPlayers[i]->m_camera;
        const float f = g_pPlayers[i]->m_fieldOfView * kDegreesToRadians;
        EXPECT_FLOAT_EQ(camera.m_horizontalExtent, std::tan(f)) << i;
        EXPECT_FLOAT_EQ(camera.m_verticalExtent, std::tan(f * 0.375f)) << i;
    }
    gameloop_test::ResetLoopGlobals();
    Players({0, 1, 2, 3});
    UpdateCameras(1.0f);
    const float f = g_pPlayers[3]->m_fieldOfView * kDegreesToRadians;
    EXPECT_FLOAT_EQ(g_pPlayers[3]->m_camera.m_verticalExtent, std::tan(f * 0.75f)) << "quadrants keep 4:3";
}

TEST_F(FrameDrawing, ThreePlayersDrawPlayerZerosFragCountInTheFreeQuadrant) {
    Players({0, 2, 3}); // quadrant 1, top right, is free
    ASSERT_EQ(g_iActiveViewPort, 1);
    CSprite::InitClass(&g_screen);
    shooter_test::PlacedBytes black(tools::hud::black_picture());
    CHeadsUpDisplay::Pictures pictures;
    pictures.black = reinterpret_cast<ShapeFile*>(black.data());
    CHeadsUpDisplay::UsePictures(pictures);
    Draw();
    // The final board's background darkens exactly the free quadrant, opaque before the match ends.
    int boards = 0;
    for (const GxJournalEntry* e : journal.select(GXJ_DRAW)) {
        const std::vector<DecodedVertex>& v = e->vertices;
        if (v.size() != 4) continue;
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        for (const DecodedVertex& c : v) {
            left = std::min(left, c.pos[0]);
            top = std::min(top, c.pos[1]);
            right = std::max(right, c.pos[0]);
            bottom = std::max(bottom, c.pos[1]);
        }
        if (left == 320.0f && top == 0.0f && right == 640.0f && bottom == 224.0f && v[0].clr[0].a == 255) ++boards;
    }
    EXPECT_EQ(boards, 1);
    CHeadsUpDisplay::Shutdown();
    CSprite::ShutdownClass();
}

TEST_F(FrameDrawing, APausedMatchShowsOnlyThePausingPlayerFullScreenAt4By3) {
    ShellDrew();
    Players({0, 1});
    g_PauseScreen.m_bPaused = 1;
    g_PauseScreen.m_pausingPlayer = 1;
    Draw();
    ASSERT_FALSE(viewports.empty());
    EXPECT_EQ(viewports[0], kFull);
    EXPECT_EQ(viewports.size(), 1u + 2u + 2u) << "one view, a display pass per player, overlays";
    const CCamera& camera = g_pPlayers[1]->m_camera;
    const float f = g_pPlayers[1]->m_fieldOfView * kDegreesToRadians;
    EXPECT_FLOAT_EQ(camera.m_horizontalExtent, std::tan(f));
    EXPECT_FLOAT_EQ(camera.m_verticalExtent, std::tan(f * 0.75f));
    EXPECT_EQ(g_scene.GetCamera(), &camera);
    EXPECT_EQ(g_viewport.m_index, 0) << "the overlays leave the full-screen entry in place";
    EXPECT_FALSE(DisplayDrawn(0) || DisplayDrawn(1)) << "paused: no displays";
    EXPECT_TRUE(ShellDrew()) << "the pause menu draws its package through the shell";
}

// A level run starts with a fade-in from black over 30 ticks: at 2 ticks a frame the quad stays
// opaque for the first half (the doubled strength is clamped), then thins out, and from tick 30
// on it is no longer drawn.
TEST_F(FrameDrawing, ALevelsFadeInFromBlackIsDrawnOverItsFirstThirtyTicks) {
    Players({0});
    CFader::FadeIn(CFader::BLACK, 30.0f);
    std::vector<u32> alphas;
    for (int frame = 0; frame < 20; ++frame) {
        Draw(2.0f);
        ASSERT_LE(faderColours.size(), 1u);
        for (u32 c : faderColours) {
            EXPECT_EQ(c >> 8, 0u) << "black";
            alphas.push_back(c & 0xFF);
        }
        if (faderColours.empty()) alphas.push_back(0);
    }
    const std::vector<u32> expected = {255, 255, 255, 255, 255, 255, 255, 255, 238, 204, 170,
                                       136, 102, 68,  34,  0,   0,   0,   0,   0};
    EXPECT_EQ(alphas, expected);
    EXPECT_FALSE(CFader::IsFading());
}

TEST_F(FrameDrawing, TheFrontEndDrawsTheShellAndOnlyLetterboxedPlayersDisplays) {
    ShellDrew();
    Players({0, 1});
    g_GameFlow.m_bInShell = 1;
    g_pPlayers[1]->m_hud.m_bLetterbox = 1;
    Draw();
    EXPECT_FALSE(DisplayDrawn(0));
    EXPECT_TRUE(DisplayDrawn(1));
    EXPECT_TRUE(ShellDrew());

    // A level that is ending draws the shell too.
    g_GameFlow.m_bInShell = 0;
    g_GameFlow.m_bEndLevel = 1;
    Draw();
    EXPECT_TRUE(ShellDrew());
}

TEST_F(FrameDrawing, AMatchEndedByTimeDrawsOneTickMoreThenFadesToBlackAndEndsAsABeatenLevel) {
    Players({0, 1});
    g_bMPEndLevel = 1;
    Draw(1.0f);
    EXPECT_EQ(g_MPShowScoreTimer, 0.0f);
    EXPECT_FALSE(CFader::IsFading()) << "the scores show for 1.0 tick";
    Draw(1.0f);
    EXPECT_TRUE(CFader::IsFading());
    EXPECT_EQ(g_bBeginMPEndGameFadeOut, 0);
    int frames = 0;
    while (!g_GameFlow.m_bEndLevel && frames < 100) {
        Draw(1.0f);
        ++frames;
    }
    EXPECT_EQ(frames, 60) << "a fade over 60 ticks";
    EXPECT_EQ(faderColours, std::vector<u32>{0x000000FFu}) << "the last frame is covered in black";
    EXPECT_TRUE(settings->save().LevelCompleted());
}

// A picture through the whole path (draw contexts of the screen, view ports, rasteriser, display
// copy at the frame's release): four player views over the quadrants, each clearing to its own
// colour, fill the four quadrants of the external frame buffer.
TEST_F(GameloopTest, FourPlayerViewsClearTheFourQuadrantsOfThePicture) {
    gx::raster::RasterExecutor executor;
    platform::gx_set_executor(&executor);
    {
        gameloop_test::ScreenScope screen;
        Gameloop_SetupMultiplayerViewports(640.0f, 448.0f);
        const u32 colours[4] = {0xE02020FF, 0x20E020FF, 0x2020E0FF, 0xE0E020FF};
        CCamera cameras[4];
        CDrawContext* contexts[4] = {};
        for (int q = 0; q < 4; ++q) {
            contexts[q] = g_screen.NewDrawContext(cameras[q], g_mpViewports[2 + q]);
            ASSERT_NE(contexts[q], nullptr);
            static_cast<CDrawContextPrism*>(contexts[q])->GetViewPort()->SetBackgroundColour(colours[q]);
            contexts[q]->BeginDraw(true);
            contexts[q]->EndDraw();
        }
        g_screen.Flip();
        g_screen.Wait();
        while (!PrismInternal::gEndFrameProcessed)
            VIWaitForRetrace();
        GXDrawDone();

        const Prism::RenderContext& context = *g_screen.GetRenderContext();
        const u32 w = context.mRenderMode.fbWidth, h = context.mRenderMode.xfbHeight;
        ASSERT_EQ(w, 640u);
        ASSERT_EQ(h, 448u);
        std::vector<u8> rgb(size_t(w) * h * 3);
        platform::yuv422_to_rgb(static_cast<const u8*>(context.mpXFB), w, h, ((w + 15) & ~15u) * 2, rgb.data());
        // The display copy's vertical filter blends the two lines where the halves meet.
        int wrong = 0;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                if (y == h / 2 - 1 || y == h / 2) continue;
                const u32 c = colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
                const u8* p = &rgb[(size_t(y) * w + x) * 3];
                for (int k = 0; k < 3; ++k)
                    if (std::abs(int(p[k]) - int((c >> (24 - 8 * k)) & 0xFF)) > 12) {
                        if (++wrong <= 5) ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << k << ": " << int(p[k]);
                        break;
                    }
            }
        EXPECT_EQ(wrong, 0);
        for (CDrawContext* dc : contexts)
            g_screen.DeleteDrawContext(dc);
    }
    platform::gx_set_executor(nullptr);
}

} // namespace

namespace {

// The end-of-level loop draws frames of its own until a screen ends it; a package the shell cannot
// show would leave it waiting for ever, so it ends when nothing is up after its first frame.
TEST_F(FrameDrawing, TheEndOfLevelLoopEndsWhenItsPackageCannotBeShown) {
    ShellDrew();
    Players({0});
    g_PauseScreen.m_pPackageName = "Pause.fng";
    g_PauseScreen.m_bInGameloop = 0;
    g_PauseScreen.DoGameloop("Outro.fng");
    EXPECT_FALSE(ShellDrew()) << "the flag was not set: no frame";

    gameloop_test::Reports().clear();
    g_PauseScreen.m_bPaused = 0;
    g_PauseScreen.m_bInGameloop = 1;
    g_PauseScreen.DoGameloop("Outro.fng"); // the shell has no archive: the package never comes up
    EXPECT_EQ(g_PauseScreen.m_bInGameloop, 0);
    EXPECT_EQ(g_PauseScreen.m_bPaused, 0) << "the paused flag is put back";
    EXPECT_TRUE(ShellDrew()) << "its one frame was drawn";
    EXPECT_NE(gameloop_test::Reports().find("no package is up for 'Outro.fng'"), std::string::npos)
        << gameloop_test::Reports();
}

// A won level's end-of-level menus take a save on to the next level: the level-end-save flag is up
// while they run, and down once they end.
TEST_F(FrameDrawing, TheEndOfLevelMenusOfAWonLevelTakeASaveOnToTheNextLevel) {
    ShellDrew();
    Players({0});
    g_PauseScreen.m_pPackageName = "Pause.fng";
    settings->save().SetLevelCompleted(true);
    g_GameFlow.m_bExitLevel = 0;
    gameloop_test::Reports().clear();
    Gameloop_Level_Epilogue();
    EXPECT_NE(gameloop_test::Reports().find(
                  "the end-of-level loop over 'Outro.fng'; a save goes on to the next level"),
              std::string::npos)
        << gameloop_test::Reports();
    EXPECT_EQ(g_GameFlow.m_bLevelEndSave, 0);
    EXPECT_EQ(g_PauseScreen.m_bInGameloop, 0);
}

} // namespace

namespace {

// The co-op program's two-player game: a view per half with the player's own fog, the displays and
// fades per half, the one full-screen view while paused or by a script's choice.
class CoopFrameDrawing : public FrameDrawing {
protected:
    void SetUp() override {
        FrameDrawing::SetUp();
        program = std::make_unique<shooter_test::ScopedCoopProgram>(true);
    }
    void TearDown() override {
        g_bCoopFullscreen = 0;
        g_PauseScreen.m_bPaused = 0;
        settings->data()->modeFlags &= ~MODE_COOP_VERTICAL_SPLIT;
        program.reset();
        FrameDrawing::TearDown();
    }
    void CoopPlayers(bool sideBySide) {
        g_bCoopMultiplayer = 1;
        g_bInMultiplayerMode = 0;
        g_NumPlayers = 2;
        if (sideBySide) settings->data()->modeFlags |= MODE_COOP_VERTICAL_SPLIT;
        Gameloop_LoadLevel_Fixup_Phase07();
        Gameloop_SetupControllers();
        g_viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
        g_pDrawContext = g_screen.NewDrawContext(g_camera, g_viewport);
        ASSERT_NE(g_pDrawContext, nullptr);
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(g_pPlayers[i], nullptr);
            EXPECT_EQ(g_pPlayers[i]->Index(), i);
            EXPECT_EQ(g_pPlayers[i]->m_viewportIndex, i) << "controller i";
        }
        g_fogCoop[0].m_colour = CColor(200, 0, 0, 255);
        g_fogCoop[1].m_colour = CColor(0, 0, 100, 255);
    }
    // The rectangles of the fader quads drawn since the last frame, with their colours.
    std::vector<std::pair<Rect, u32>> FadeQuads() const {
        std::vector<std::pair<Rect, u32>> out;
        for (const GxJournalEntry* e : journal.select(GXJ_DRAW)) {
            const std::vector<DecodedVertex>& v = e->vertices;
            if (v.size() != 4 || v[0].pos[2] != 1.0f || v[0].clr[0].a == 0) continue;
            const Rect r{int(v[0].pos[0]), int(v[0].pos[1]), int(v[3].pos[0] - v[0].pos[0]),
                         int(v[3].pos[1] - v[0].pos[1])};
            out.push_back({r, u32(v[0].clr[0].r) << 24 | u32(v[0].clr[0].g) << 16 | u32(v[0].clr[0].b) << 8 |
                                  v[0].clr[0].a});
        }
        return out;
    }
    u32 RenderFogColour() const { return g_screen.GetRenderContext()->mFogColour; }

    std::unique_ptr<shooter_test::ScopedCoopProgram> program;
};

const Rect kUpper{0, 0, 640, 224}, kLower{0, 224, 640, 224}, kLeft{0, 0, 320, 448}, kRight{320, 0, 320, 448};

TEST_F(CoopFrameDrawing, EachHalfHasItsViewFogDisplayAndFade) {
    const struct {
        bool sideBySide;
        Rect halves[2];
    } cases[] = {{false, {kUpper, kLower}}, {true, {kLeft, kRight}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sideBySide ? "side by side" : "one above the other");
        gameloop_test::ResetLoopGlobals();
        ShellDrew();
        CoopPlayers(c.sideBySide);
        CFader::FadeIn(CFader::BLACK, 0.0f);
        CFader::FadeOut(CFader::BLACK, 0.0f, false, 1); // player 1's half is black
        Draw();
        // The two views, a display pass per half, the overlays, and the main context's last pass over
        // the whole screen with player 0's camera.
        const std::vector<Rect> expected = {c.halves[0], c.halves[1], kFull, kFull, kFull, kFull};
        EXPECT_EQ(viewports, expected);
        EXPECT_EQ(RenderFogColour(), 0x0000327Fu) << "player 1's view drew last, with its fog halved";
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(DisplayDrawn(i)) << i;
        const std::vector<std::pair<Rect, u32>> quads = FadeQuads();
        ASSERT_EQ(quads.size(), 1u) << "player 0's fade is finished";
        EXPECT_EQ(quads[0].first, c.halves[1]);
        EXPECT_EQ(quads[0].second, 0x000000FFu);
        EXPECT_TRUE(faderColours.empty()) << "no whole-screen fade in a co-op game";
        EXPECT_EQ(g_scene.GetCamera(), &g_pPlayers[0]->m_camera);
        EXPECT_EQ(g_viewport.m_index, 0);
    }
}

TEST_F(CoopFrameDrawing, AVersusMatchFadesEachViewToBlackAndEnds) {
    ShellDrew();
    Players({0, 1}); // a versus match of two, in the co-op program
    g_bMPEndLevel = 1;
    int frames = 0;
    while (!g_GameFlow.m_bEndLevel && frames < 100) {
        Draw(1.0f);
        ++frames;
    }
    EXPECT_EQ(frames, 62) << "the scores for a tick, the fade begun, 60 ticks of fading";
    const std::vector<std::pair<Rect, u32>> quads = FadeQuads();
    EXPECT_EQ(quads, (std::vector<std::pair<Rect, u32>>{{kUpper, 0x000000FFu}, {kLower, 0x000000FFu}}))
        << "each view ends covered in black";
    EXPECT_TRUE(settings->save().LevelCompleted());
}

TEST_F(CoopFrameDrawing, PausedOrFullScreenShowsOneView) {
    ShellDrew();
    CoopPlayers(false);
    CFader::FadeOut(CFader::BLACK, 0.0f, true, 0); // both halves black
    g_PauseScreen.m_bPaused = 1;
    g_PauseScreen.m_pausingPlayer = 1;
    Draw();
    ASSERT_FALSE(viewports.empty());
    EXPECT_EQ(viewports[0], kFull);
    EXPECT_EQ(RenderFogColour(), 0x0000327Fu) << "the pausing player's fog";
    const CCamera& camera = g_pPlayers[1]->m_camera;
    const float f = g_pPlayers[1]->m_fieldOfView * kDegreesToRadians;
    EXPECT_FLOAT_EQ(camera.m_verticalExtent, std::tan(f * 0.75f)) << "the full screen's 4:3";
    EXPECT_FALSE(DisplayDrawn(0) || DisplayDrawn(1)) << "paused: no displays";
    EXPECT_EQ(FadeQuads().size(), 2u) << "each half keeps its fade";

    // The camera's player wins over the one who paused.
    g_pCameraAttachedPlayer = g_pPlayers[0];
    Draw();
    EXPECT_EQ(RenderFogColour(), 0x6400007Fu);
    g_pCameraAttachedPlayer = nullptr;

    // Full screen: player 0's view, display and fade only.
    g_PauseScreen.m_bPaused = 0;
    g_bCoopFullscreen = 1;
    Draw();
    EXPECT_EQ(viewports[0], kFull);
    EXPECT_EQ(RenderFogColour(), 0x6400007Fu);
    EXPECT_TRUE(DisplayDrawn(0));
    EXPECT_FALSE(DisplayDrawn(1));
    const std::vector<std::pair<Rect, u32>> quads = FadeQuads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].first, kFull);
}

} // namespace
