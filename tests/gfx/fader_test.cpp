// The screen fader's timelines as the graphics processor receives them: the strength of the
// full-screen quad drawn at each step (doubled, clamped, truncated), when nothing is drawn, and
// what IsFading reports.
#include "tests/gfx/gfx_fixture.h"

#include "platform/gx/gx_enums.h"
#include "source/gfx/fader.h"
#include "source/screen.h"

#include <functional>
#include <map>

namespace gfx_test {
namespace {

class FaderTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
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
        if (v.size() != 4) return -2;
        const float w = float(CScreen::m_sWidth), h = float(CScreen::m_sHeight);
        const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].pos[0], corners[k][0]);
            EXPECT_EQ(v[k].pos[1], corners[k][1]);
            EXPECT_EQ(v[k].pos[2], 1.0f);
        }
        const GxColor8 c = v[0].clr[0];
        return (static_cast<long long>(c.r) << 24) | (c.g << 16) | (c.b << 8) | c.a;
    }
};

TEST_F(FaderTest, TimelinesDoubleTheStrengthAndStopDrawingWhenFinished) {
    struct Point {
        float time;          // the fade's time before the update
        long long colour;    // drawn, or -1 for nothing
        bool fading;         // IsFading before the update
    };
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
        std::map<float, Point> seen;
        for (int i = 0; i < row.updates; ++i) {
            const float time = g_pFader->m_pBlock->m_time;
            const bool fading = CFader::IsFading();
            seen[time] = Point{time, Step(row.step), fading};
        }
        for (const Point& p : row.points) {
            ASSERT_TRUE(seen.count(p.time)) << "time " << p.time << " was never reached";
            EXPECT_EQ(seen[p.time].colour, p.colour) << "at " << p.time;
            EXPECT_EQ(seen[p.time].fading, p.fading) << "at " << p.time;
        }
    }
    // A held fade-out no longer advances its time.
    CFader::FadeOut(CFader::BLACK, 2.0f);
    for (int i = 0; i < 5; ++i) Step(1.0f);
    EXPECT_EQ(g_pFader->m_pBlock->m_time, 2.0f);
}

TEST_F(FaderTest, FlashesAddToTheFrameFadesBlendOverIt) {
    CFader::Flash(CFader::WHITE, 1.0f, 1.0f);
    EXPECT_EQ(g_pFader->m_pBlock->m_draw.GetState().mAlphaBlendMode.get(), Prism::ABM_ADD);
    CFader::FadeIn(CFader::WHITE, 1.0f);
    EXPECT_EQ(g_pFader->m_pBlock->m_draw.GetState().mAlphaBlendMode.get(), Prism::ABM_BLEND);
    CFader::Flash(CFader::WHITE, 1.0f, 1.0f);
    CFader::FadeOut(CFader::WHITE, 1.0f);
    EXPECT_EQ(g_pFader->m_pBlock->m_draw.GetState().mAlphaBlendMode.get(), Prism::ABM_BLEND);
}

TEST_F(FaderTest, WithoutAFaderEveryCallIsIgnored) {
    CFader* const kept = g_pFader;
    g_pFader = nullptr;
    CFader::FadeOut(CFader::BLACK, 10.0f);
    CFader::Flash(CFader::WHITE, 1.0f, 1.0f);
    EXPECT_FALSE(CFader::IsFading());
    CFader::Update(1.0f);
    EXPECT_TRUE(Draws().empty());
    g_pFader = kept;
    EXPECT_FALSE(CFader::IsFading()) << "the fader itself was not touched";
}

} // namespace
} // namespace gfx_test
