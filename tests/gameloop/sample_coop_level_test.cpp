// The co-op sample level 5_1 of the sample disc, loaded as the co-op program loads it: two players,
// each on its own start ("ID" 1 and 2), and a restart in place puts both back there.

#include "tests/gameloop/level_fixture.h"

#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/UserInterface/staticscreen.h"
#include "source/UserInterface/tutorialmenu.h"
#include "tests/support/coop_program.h"
#include "tools/property/property_writer.h"
#include "tools/script/level_script.h"

namespace sample_coop_level_test {

using gameloop_test::LevelTest;

class SampleCoopLevel : public LevelTest {
protected:
    void TearDown() override {
        CSoldierObject::ResetClassPartitions();
        LevelTest::TearDown();
    }
    static CVector3 Where(int i) {
        CVector3 p;
        g_pPlayers[i]->GetPosition(p);
        return p;
    }
};

TEST_F(SampleCoopLevel, BothPlayersStartOnTheirOwnStartsAndARestartPutsThemBack) {
    shooter_test::ScopedCoopProgram program(true);
    gameloop_test::ScreenScope screen;
    const int inits = g_COOPTutorialScreen.m_initCalls, resets = g_COOPTutorialScreen.m_resetCalls;
    ASSERT_TRUE(LoadSampleCoopLevel5_1());
    EXPECT_EQ(g_COOPTutorialScreen.m_initCalls, inits + 1);
    const float starts[2] = {-1.0f, 1.0f};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(g_pPlayers[i], nullptr);
        EXPECT_EQ(g_scene.GetPlayer(i), g_pPlayers[i]);
        const CVector3 p = Where(i);
        EXPECT_FLOAT_EQ(p.x, starts[i]) << i;
        EXPECT_FLOAT_EQ(p.y, -10.0f) << i;
    }
    EXPECT_NE(g_pPlayers[0], g_pPlayers[1]);

    // The players wander off; the restart brings both back to their own starts.
    for (int i = 0; i < 2; ++i) {
        const CVector3 p = Where(i);
        g_pPlayers[i]->SetPosition(CVector3(3.0f, 4.0f, p.z));
        ASSERT_FLOAT_EQ(Where(i).x, 3.0f);
    }
    g_bCoopFullscreen = 1;
    g_GameSettings.StoreSaveData(false);
    Gameloop_Restart();
    EXPECT_EQ(g_bCoopFullscreen, 0);
    EXPECT_EQ(g_COOPTutorialScreen.m_resetCalls, resets + 1);
    for (int i = 0; i < 2; ++i) {
        const CVector3 p = Where(i);
        EXPECT_FLOAT_EQ(p.x, starts[i]) << i;
        EXPECT_FLOAT_EQ(p.y, -10.0f) << i;
        EXPECT_EQ(g_pPlayers[i]->Index(), i);
        EXPECT_EQ(g_pPlayers[i]->m_viewportIndex, i);
    }
}

// The tutorial trigger behind player 1's start: walking in reaches its script, which opens the
// tutorial box for player 1 with the tutorial text. (The level's prop tree must name the trigger by
// its place in the whole trigger table, fixed records included, or the reference lands on another
// trigger and the script never hears of the entry.)
TEST_F(SampleCoopLevel, PlayerOneWalkingIntoTheTutorialTriggerOpensTheBoxForHim) {
    shooter_test::ScopedCoopProgram program(true);
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleCoopLevel5_1());
    auto frames = [](int n) {
        for (int i = 0; i < n; ++i) {
            g_frameDel = 1.0f;
            Gameloop_Update(&g_StaticScreen);
        }
    };
    frames(2);
    EXPECT_EQ(g_COOPTutorialScreen.m_visible, 0);
    const float* at = tools::property::kSampleTutorialTriggerAt;
    CMatrix m;
    g_pPlayers[1]->GetTMLocalToWorld(m);
    m.SetPos(CVector3(at[0], at[1], tools::property::kSampleStartZ));
    g_pPlayers[1]->SetTMLocalToWorld(m);
    frames(2);
    EXPECT_EQ(g_COOPTutorialScreen.m_visible, 1);
    EXPECT_EQ(g_COOPTutorialScreen.m_pPlayer, g_pPlayers[1]);
    EXPECT_EQ(g_COOPTutorialScreen.m_message, tools::script::kSampleTutorialText);
}

} // namespace sample_coop_level_test
