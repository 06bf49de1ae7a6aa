// Fog set by scripts reaches the screen's render context as the level load's does: the colour with
// every channel halved, then the start and the end; and g_fog keeps the full bytes.
#include "lib/prism/rendercontext.h"
#include "source/ai_script/bifuncs.h"
#include "source/display/fog.h"
#include "source/screen.h"
#include "tests/gameloop/gameloop_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(FogRows, TheRenderContextTakesTheHalvedColourStartAndEnd) {
    const CFog saved = g_fog;
    {
        gameloop_test::ScreenScope screen;
        Prism::RenderContext* context = g_screen.GetRenderContext();
        ASSERT_NE(context, nullptr);
        SetFog(CColor(200, 40, 40, 255), 20.0f, 60.0f);
        EXPECT_EQ(g_fog.m_colour.r, 200);
        EXPECT_EQ(g_fog.m_start, 20.0f);
        EXPECT_EQ(g_fog.m_end, 60.0f);
        EXPECT_EQ(context->mFogColour, 0x6414147Fu);
        EXPECT_EQ(context->mFogStart, 20.0f);
        EXPECT_EQ(context->mFogEnd, 60.0f);
    }
    g_fog = saved;
}

} // namespace
