// A tiled screenshot in the frame update: while a capture runs the simulation stands still.
#include "source/GameCube/screenshot.h"
#include "source/UserInterface/staticscreen.h"
#include "tests/gameloop/gameloop_fixture.h"

namespace {

using gameloop_test::GameloopTest;

class ScreenshotFrame : public GameloopTest {
protected:
    void TearDown() override {
        g_shotsToSend = 0;
        g_curShot = 0;
        GameloopTest::TearDown();
    }
};

TEST_F(ScreenshotFrame, ACaptureRunsFramesOfNoTicks) {
    gameloop_test::ScreenScope screen;
    g_shotsToSend = 4;
    g_curShot = 1;
    g_frameDel = 1.0f;
    Gameloop_Update(&g_StaticScreen);
    EXPECT_EQ(g_numTicks, 0.0f);
    EXPECT_EQ(g_StopSimulation, 1);

    g_curShot = 4; // the capture is done
    g_frameDel = 1.0f;
    Gameloop_Update(&g_StaticScreen);
    EXPECT_EQ(g_numTicks, 1.0f);
    EXPECT_EQ(g_StopSimulation, 0);
}

} // namespace
