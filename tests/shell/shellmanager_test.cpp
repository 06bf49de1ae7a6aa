// The shell manager as the front-end engine's host: render contexts and object colours, the
// message that leaves the shell, the pads it hands the engine, and a start-up without packages.

#include "source/FEEngine/fegroup.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "tests/support/fe_builders.h"

#include <gtest/gtest.h>

namespace shell_manager_test {

// An object of a kind with a colour (blue, green, red, alpha) and a position.
template <class T> T* Coloured(FEColor colour, FEVector3 position = {}) {
    T* o = fe_test::MakeObject<T>();
    o->SetData(0, colour);
    o->SetData(28, position);
    return o;
}

TEST(ShellRendering, ContextsAccumulateTransformsAndColours) {
    ShellManager shell;
    FEGroup* outer = Coloured<FEGroup>(FEColor(255, 255, 255, 51), {10, 0, 0});
    FEGroup* inner = Coloured<FEGroup>(FEColor(255, 255, 255, 153), {0, 5, 0});
    inner->SetData(56, FEVector3{2, 2, 1});
    shell.GenerateRenderContext(1, outer);
    inner->renderContext = 1;
    shell.GenerateRenderContext(2, inner);
    FEMatrix4 m;
    ASSERT_TRUE(shell.GetContextTransform(2, m));
    FEVector3 p{1, 1, 0};
    FEMultMatrix(&p, &m, &p);
    EXPECT_EQ(p, (FEVector3{12, 7, 0})) << "scaled by the inner group, moved by both";
    EXPECT_FLOAT_EQ(shell.m_renderContexts[2].colour[0], 0.2f * 0.6f);
    EXPECT_FLOAT_EQ(shell.m_renderContexts[2].colour[1], 1.0f);

    // Root context: the channels' low bytes as R, G, B, A; in a context, scaled by its colour.
    FESimpleImage* image = Coloured<FESimpleImage>(FEColor(255, 0, 0, 128));
    EXPECT_EQ(shell.ObjectColour(image), 0x0000FF80u);
    image->SetData(0, FEColor(255, 0, 0, 255));
    image->renderContext = 1;
    EXPECT_EQ(shell.ObjectColour(image), 0x0000FF33u) << "alpha 255 x 0.2";
    shell.GenerateRenderContext(70, outer); // past the table: ignored
    delete image;
    delete inner;
    delete outer;
}

class ShellHostTest : public testing::Test {
protected:
    void SetUp() override {
        flow = g_GameFlow;
        g_GameFlow = SGameFlow{};
    }
    void TearDown() override {
        shell.Shutdown();
        g_GameFlow = flow;
    }
    ShellManager shell;
    SGameFlow flow{};
};

TEST_F(ShellHostTest, StartLevelLeavesTheShellOnce) {
    fe_test::DebugCapture capture;
    shell.NotificationMessage(FEHashUpper("Start_Level"), nullptr, 1, nullptr);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    shell.NotificationMessage(FEHashUpper("Start_Level"), nullptr, 1, nullptr);
    shell.NotificationMessage(FEHashUpper("Something_Else"), nullptr, 1, nullptr);
    EXPECT_EQ(fe_test::DebugCapture::Text(), "shell: Start_Level, next level 1_1\n");
}

TEST_F(ShellHostTest, PadsBeforeAndAfterStartupAndAShellWithoutPackages) {
    shell.SetNumberJoyPads(2); // before the engine exists: remembered
    fe_test::DebugCapture capture;
    shell.Startup("nothing.fng"); // no archive holds it
    ASSERT_NE(shell.GetEngine(), nullptr);
    EXPECT_EQ(shell.GetEngine()->numJoyPads, 2u);
    EXPECT_EQ(shell.GetEngine()->gameInterface, &shell);
    shell.SetNumberJoyPads(0);
    EXPECT_EQ(shell.GetEngine()->joyPadMask, 0);
    shell.Process(20);
    shell.Process(20);
    EXPECT_EQ(shell.GetEngine()->GetFirstActivePackage(), nullptr);
    const std::string& log = fe_test::DebugCapture::Text();
    const std::string line = "shell: no package on screen (\"nothing.fng\" could not be pushed)";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "said once";
    EXPECT_FALSE(shell.IsMovieDemoScreen());
    shell.Shutdown();
    EXPECT_EQ(shell.GetEngine(), nullptr);
}

} // namespace shell_manager_test
