// The screen fader's timelines as the graphics processor receives them: the strength of the
// full-screen quad drawn at each step (doubled, clamped, truncated), when nothing is drawn, and
// what IsFading reports.
#include "tests/gfx/gfx_fixture.h"

#include "platform/gx/gx_enums.h"
#include "source/gfx/fader.h"
#include "source/display/camera.h"
#include "source/display/viewport.h"
#include "source/game_logic/gamesettings.h"
#include "source/screen.h"
#include "tests/support/coop_program.h"
#include "tests/support/null_draw_context.h"

#include <functional>
#include <map>

namespace gfx_test {
namespace {

// The tests start fades through CFader's static calls, advance them by Update or Draw, and decode
// the quads that come out. Step is the common path for the whole screen: one update, then the
// colour of the single quad it drew, or a negative number. FaderQuadsTest builds on the same
// fixture for the per-view quads, which have timelines of their own and are advanced by Draw with
// a quad index. The fader and the player settings are global, so every test begins and ends with a
// finished fade, and the settings go back to one player without co-op.
class FaderTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        // Init has to come before the first request, since requests made without a fader are
        // ignored.
        CFader::Init();
        CFader::FadeIn(CFader::BLACK, 0.0f); // finished: nothing drawn
    }
    void TearDown() override {
        CFader::FadeIn(CFader::BLACK, 0.0f);
        GfxTest::TearDown();
    }
    // One update: the quad's colour (red in the top byte), or -1 when nothing was drawn.
    long long Step(float time) {
        CFader::Update(time);
        const std::vector<SentDraw> draws = Draws();
        if (draws.empty()) return -1;
        EXPECT_EQ(draws.size(), 1u);
        const std::vector<DecodedVertex>& v = draws[0].vertices;
        EXPECT_EQ(draws[0].primitive, u32(GX_TRIANGLESTRIP));
        EXPECT_EQ(v.size(), 4u);
        // The expectation above does not stop the function, so this return keeps the loop from
        // reading past a short vertex list. The value -2 cannot be mistaken for a colour or for
        // nothing drawn.
        if (v.size() != 4) return -2;
        const float w = float(CScreen::m_sWidth), h = float(CScreen::m_sHeight);
        // Strip order: top left, top right, bottom left, bottom right. The two triangles share the
        // middle pair.
        const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].pos[0], corners[k][0]);
            EXPECT_EQ(v[k].pos[1], corners[k][1]);
            EXPECT_EQ(v[k].pos[2], 1.0f);
        }
        const GxColor8 c = v[0].clr[0];
        // Red is widened before the shift so that opaque white stays 4294967295. In 32 bits it
        // would be -1, the value that means nothing was drawn.
        return (static_cast<long long>(c.r) << 24) | (c.g << 16) | (c.b << 8) | c.a;
    }
};

TEST_F(FaderTest, TimelinesDoubleTheStrengthAndStopDrawingWhenFinished) {
    // Strength is the share of the fade times 255, doubled, clamped at 255 and truncated. Fading
    // out over 60, time 15 gives 63.75, doubled 127.5, drawn as 0x7F; time 29 gives 246.5, drawn
    // as 0xF6. From time 30 on, the quad is at full strength.
    struct Point {
        float time;          // the fade's time before the update
        long long colour;    // drawn, or -1 for nothing
        bool fading;         // IsFading before the update
    };
    // Colour channels are doubled and clamped separately from alpha. At a quarter of the grey
    // flash a channel of 128 becomes 64 with alpha 127, at half it is 128 with alpha 255, and at
    // the peak 256 is clamped to 255, so the grey turns white. A finished fade-out is still drawn
    // although IsFading is false, while a finished fade-in or flash draws nothing.
    struct Row {
        const char* name;
        std::function<void()> start;
        float step;
        int updates;
        std::vector<Point> points;
    } rows[] = {
        {"out to black over 60", [] { CFader::FadeOut(CFader::BLACK, 60.0f); }, 1.0f, 100,
         {{0, -1, true}, {15, 0x0000007F, true}, {29, 0x000000F6, true}, {30, 0x000000FF, true},
          {59, 0x000000FF, true}, {60, 0x000000FF, false}}},
        {"in from white over 10", [] { CFader::FadeIn(CFader::WHITE, 10.0f); }, 1.0f, 14,
         {{0, 0xFFFFFFFF, true}, {5, 0xFFFFFFFF, true}, {6, 0xCCCCCCCC, true}, {9, 0x33333333, true},
          {10, -1, false}}},
        {"a flash of 0 and 0", [] { CFader::Flash(CFader::WHITE, 0.0f, 0.0f); }, 1.0f, 3, {{0, -1, false}}},
        {"a grey flash of 4 and 4", [] { CFader::Flash(CFader::GREY, 4.0f, 4.0f); }, 1.0f, 10,
         {{0, -1, true}, {1, 0x4040407F, true}, {2, 0x808080FF, true}, {4, 0xFFFFFFFF, true},
          {7, 0x4040407F, true}, {8, -1, false}}},
        {"out at once", [] { CFader::FadeOut(CFader::BLACK, 0.0f); }, 2.0f, 3, {{0, 0x000000FF, false}}},
        {"in at once", [] { CFader::FadeIn(CFader::BLACK, 0.0f); }, 2.0f, 3, {{0, -1, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.start();
        // Keyed by the time before the update. The steps are whole numbers, so the float keys
        // match exactly. Once a fade stops advancing, later updates overwrite the same key, and
        // the last reading is the one checked.
        std::map<float, Point> seen;
        for (int i = 0; i < row.updates; ++i) {
            // Time and fading state are read before Step, because Step advances the fade.
            const float time = g_pFader->m_pBlock->m_time;
            const bool fading = CFader::IsFading();
            seen[time] = Point{time, Step(row.step), fading};
        }
        for (const Point& p : row.points) {
            // Without this stop, the lookups below would insert an empty point for a missing time
            // and compare against that.
            ASSERT_TRUE(seen.count(p.time)) << "time " << p.time << " was never reached";
            EXPECT_EQ(seen[p.time].colour, p.colour) << "at " << p.time;
            EXPECT_EQ(seen[p.time].fading, p.fading) << "at " << p.time;
        }
    }
    // A held fade-out no longer advances its time.
    CFader::FadeOut(CFader::BLACK, 2.0f);
    // Five steps of 1 would reach 5; the time stops at the fade's length of 2.
    for (int i = 0; i < 5; ++i) Step(1.0f);
    EXPECT_EQ(g_pFader->m_pBlock->m_time, 2.0f);
}

TEST_F(FaderTest, FlashesAddToTheFrameFadesBlendOverIt) {
    CFader::Flash(CFader::WHITE, 1.0f, 1.0f);
    EXPECT_EQ(g_pFader->m_pBlock->m_draw.GetState().mAlphaBlendMode.get(), Prism::ABM_ADD);
    CFader::FadeIn(CFader::WHITE, 1.0f);
    EXPECT_EQ(g_pFader->m_pBlock->m_draw.GetState().mAlphaBlendMode.get(), Prism::ABM_BLEND);
    // A second flash puts the additive mode back, so the fade-out is also seen to replace it and
    // does not just inherit the blend mode from the fade-in.
    CFader::Flash(CFader::WHITE, 1.0f, 1.0f);
    CFader::FadeOut(CFader::WHITE, 1.0f);
    EXPECT_EQ(g_pFader->m_pBlock->m_draw.GetState().mAlphaBlendMode.get(), Prism::ABM_BLEND);
}

TEST_F(FaderTest, WithoutAFaderEveryCallIsIgnored) {
    CFader* const kept = g_pFader;
    // The checks up to the restore are non-fatal on purpose of order: a fatal one would return
    // early and leave the global null for the tests that follow.
    g_pFader = nullptr;
    CFader::FadeOut(CFader::BLACK, 10.0f);
    CFader::Flash(CFader::WHITE, 1.0f, 1.0f);
    EXPECT_FALSE(CFader::IsFading());
    CFader::Update(1.0f);
    EXPECT_TRUE(Draws().empty());
    g_pFader = kept;
    EXPECT_FALSE(CFader::IsFading()) << "the fader itself was not touched";
}


// The per-view quads: which quads a request sets, each quad's own timeline drawn over the rectangle
// of the context's view port, and the whole-screen update that the co-op program's two-player games
// leave to the views.
class FaderQuadsTest : public FaderTest {
protected:
    void TearDown() override {
        g_NumPlayers = 1;
        g_bCoopMultiplayer = 0;
        FaderTest::TearDown();
    }
    // Whether each quad holds a fade (a colour of alpha 255 that is not finished).
    static std::vector<bool> Started() {
        std::vector<bool> out;
        for (int i = 0; i < CFader::NUM_QUADS; ++i) {
            const CFader::FadeBlock* b = CFader::Quad(i);
            // The alpha test leaves out quads set to the clear colour, and the time test leaves
            // out fades that are over. A missing quad counts as not started.
            out.push_back(b && b->m_colour[3] == 255.0f && b->m_time < b->m_upTime + b->m_downTime);
        }
        return out;
    }
};

TEST_F(FaderQuadsTest, RequestsSetTheQuadsTheyName) {
    // With the flag for all set, the player number is ignored and the quads of the current players
    // are set: two players give quads 0 and 1. Without it, just the named quad is set, and a
    // number outside 0 to 3 sets none. The two-argument form reaches all four quads even with one
    // player.
    struct Row {
        const char* name;
        int players;
        std::function<void()> request;
        std::vector<bool> started;
    } rows[] = {
        {"out, player 1 only", 2, [] { CFader::FadeOut(CFader::BLACK, 30.0f, false, 1); }, {false, true, false, false}},
        {"in, all of two players", 2, [] { CFader::FadeIn(CFader::BLACK, 30.0f, true, 0); }, {true, true, false, false}},
        {"flash, all ignores the player", 1, [] { CFader::Flash(CFader::WHITE, 2.0f, 2.0f, true, 3); }, {true, false, false, false}},
        {"the two-argument form: every quad", 1, [] { CFader::FadeOut(CFader::BLACK, 30.0f); }, {true, true, true, true}},
        {"a player outside 0-3", 2, [] { CFader::FadeOut(CFader::BLACK, 30.0f, false, 4); }, {false, false, false, false}},
        {"a negative player", 2, [] { CFader::FadeOut(CFader::BLACK, 30.0f, false, -1); }, {false, false, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Uses the form that reaches every quad, so nothing started by one row is still running in
        // the next.
        CFader::FadeIn(CFader::CLEAR, 0.0f); // every quad finished and clear
        // The player count must be in place before the request, which reads it to decide how far
        // "all" goes.
        g_NumPlayers = row.players;
        row.request();
        EXPECT_EQ(Started(), row.started);
    }
}

TEST_F(FaderQuadsTest, EachViewDrawsItsOwnQuadOverItsRectangle) {
    g_NumPlayers = 2;
    CFader::FadeIn(CFader::BLACK, 0.0f);
    // The line above finished every quad; this one starts quad 1 alone.
    CFader::FadeOut(CFader::BLACK, 4.0f, false, 1);
    const CViewport lower(0.0f, 224.0f, 640.0f, 448.0f, 1), upper(0.0f, 0.0f, 640.0f, 224.0f, 0);
    CCamera camera;
    shooter_test::NullDrawContext lowerContext(camera, lower, g_screen), upperContext(camera, upper, g_screen);
    // Player 0's quad is finished: nothing. Player 1's rises over four ticks, doubled.
    CFader::Draw(upperContext, 0, 1.0f);
    EXPECT_TRUE(Draws().empty());
    // Each draw shows the time before its tick. Times 0 to 4 of 4 give strengths 0, 127.5, 255,
    // 382.5 and 510 after doubling, hence nothing, 0x7F and then the clamped 0xFF, which stays
    // once the fade is complete.
    const long long expected[] = {-1, 0x0000007F, 0x000000FF, 0x000000FF, 0x000000FF};
    for (long long colour : expected) {
        CFader::Draw(lowerContext, 1, 1.0f);
        const std::vector<SentDraw> draws = Draws();
        if (colour < 0) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        ASSERT_EQ(draws.size(), 1u);
        const std::vector<DecodedVertex>& v = draws[0].vertices;
        ASSERT_EQ(v.size(), 4u);
        // The rectangle comes from the context's view port, here the lower half of the screen, and
        // not from the screen size used by the whole-screen update.
        const float corners[4][2] = {{0, 224}, {640, 224}, {0, 448}, {640, 448}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].pos[0], corners[k][0]);
            EXPECT_EQ(v[k].pos[1], corners[k][1]);
        }
        const GxColor8 c = v[0].clr[0];
        EXPECT_EQ((static_cast<long long>(c.r) << 24) | (c.g << 16) | (c.b << 8) | c.a, colour);
    }
    EXPECT_EQ(CFader::Quad(0)->m_time, 0.0f) << "player 1's draws leave player 0's quad alone";
    EXPECT_FALSE(CFader::IsFading()) << "IsFading reports quad 0";
    CFader::Draw(lowerContext, 5, 1.0f); // no such quad
    EXPECT_TRUE(Draws().empty());
}

TEST_F(FaderQuadsTest, TheCoopProgramsTwoPlayerGamesLeaveTheWholeScreenUpdateEmpty) {
    // A fade-out of length 0 is held at full black, so every update would draw. An empty result in
    // the loop can then come only from the co-op rule.
    CFader::FadeOut(CFader::BLACK, 0.0f);
    // Both conditions are needed to silence the update: the co-op program with a single-player
    // game still draws, and so does a co-op game outside that program.
    struct Row {
        bool coopProgram;
        int coop;
        bool draws;
    } rows[] = {{false, 1, true}, {true, 0, true}, {true, 1, false}};
    for (const Row& row : rows) {
        shooter_test::ScopedCoopProgram program(row.coopProgram);
        g_bCoopMultiplayer = row.coop;
        CFader::Update(1.0f);
        EXPECT_EQ(!Draws().empty(), row.draws) << row.coopProgram << row.coop;
    }
}

} // namespace
} // namespace gfx_test
