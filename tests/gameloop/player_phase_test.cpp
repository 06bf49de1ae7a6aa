// The Player fix-up phase and the controller set-up without a disc: single player, split-screen
// multiplayer and its view ports.

#include "tests/gameloop/gameloop_fixture.h"

#include "source/ai_script/objectcreation.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "tests/support/flex_trigger.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "tools/script/script_host.h"

#include <cmath>
#include <vector>

namespace {

using gameloop_test::GameloopTest;

// Runs the player fix-up phase and the controller set-up against globals the fixture fills in by
// hand, then reads back players, cameras, view ports and input bindings. A test puts a listening
// script, a trigger table and the multiplayer records in place as it needs them, calls the
// Gameloop function, and checks what it left behind. Listen() has to come before the phase and
// Heard() after it, so that the script is already running when the message goes out. The trigger
// table is borrowed global state, which TearDown() hands back.
class PlayerPhase : public GameloopTest {
protected:
    // A started script listening for message 334; the messages it heard in the next script update.
    void Listen() {
        host.reset(); // one host at a time
        host = std::make_unique<tools::script::ScriptHost>();
        tools::script::RecorderState state;
        state.messages = {{334, 0, 0, 1}};
        // A failed ASSERT here returns from Listen() only; the calling test carries on.
        ASSERT_TRUE(host->load_recorder("Listener", {tools::script::RecorderMachine{0, 0, {state}}}));
        ASSERT_NE(host->start("Listener"), nullptr);
    }
    std::vector<uint16_t> Heard() {
        // Cleared before the tick, so the result holds this one update's messages and none from
        // earlier ones.
        host->deliveries.clear();
        host->tick();
        return host->events();
    }
    // Player starts: player 0's for save points 0 and 4, and two team-deathmatch respawn starts.
    void Starts() {
        const struct {
            int id, savePoint;
            // Each row has its own x, so a player's position tells which start it took.
            float x;
        } rows[] = {{0, 0, 1.0f}, {0, 4, 4.0f}, {0, 0, 7.0f}, {0, 0, 9.0f}};
        // The old wrappers go before new ones are built over the same table entries.
        flex.clear();
        for (int i = 0; i < 4; ++i) {
            flex.push_back(std::make_unique<shooter_test::FlexTrigger>(table[i]));
            flex.back()->SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE));
            flex.back()->SetInt("ID", rows[i].id).SetInt("SavePointID", rows[i].savePoint);
            flex.back()->SetPosition(CVector3(rows[i].x, 0.0f, 0.0f));
        }
        // Saved once only: a test may call Starts() repeatedly, and a second save would record the
        // fixture's own table as the one to restore.
        if (!previousTable) {
            previousTable = g_pTriggerObjects;
            previousCount = g_pNumTriggers;
        }
        g_pTriggerObjects = table;
        g_pNumTriggers = 4;
        ClearPlayerStarts();
    }
    TriggerObject table[4];
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> flex;
    TriggerObject* previousTable = nullptr;
    int previousCount = 0;

    void TearDown() override {
        if (previousTable) {
            // The table is a member of the fixture, so the global must stop pointing at it before
            // the fixture is destroyed.
            g_pTriggerObjects = previousTable;
            g_pNumTriggers = previousCount;
            ClearPlayerStarts();
        }
        host.reset();
        GameloopTest::TearDown();
    }
    std::unique_ptr<tools::script::ScriptHost> host;

    void Multiplayer(const std::vector<int>& ports) {
        g_bInMultiplayerMode = 1;
        g_NumPlayers = static_cast<int>(ports.size());
        int i = 0;
        for (int port : ports) {
            settings->data()->humanPlayers[i].port = static_cast<s8>(port);
            // Teams alternate by player, not by port: three players get teams 0, 1, 0.
            settings->data()->humanPlayers[i].team = static_cast<u8>(i % 2);
            ++i;
        }
    }
};

TEST_F(PlayerPhase, SinglePlayerGetsTheGlobalCamera) {
    Listen();
    Starts();
    // Picks the second row of Starts(), the only one with save point 4, hence x = 4 below.
    settings->save().SetSavePoint(4);
    Gameloop_LoadLevel_Fixup_Phase07();
    CPlayerObject* player = g_pPlayers[0];
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_playerIndex, 0);
    EXPECT_EQ(player->m_viewportIndex, 0);
    EXPECT_EQ(player->m_initCount, 1);
    CVector3 at;
    player->GetPosition(at);
    EXPECT_EQ(at.x, 4.0f) << "player 0 stands at its start for save point 4";
    for (CCamera* camera : {&player->m_camera, &g_camera}) {
        EXPECT_FLOAT_EQ(camera->m_near, 0.4f);
        EXPECT_FLOAT_EQ(camera->m_far, 200.0f);
        EXPECT_FLOAT_EQ(camera->m_horizontalExtent, std::tan(35.0f * 0.017453294f));
        // The 0.75 scales the angle, not the tangent: 35 degrees gives about 0.700 across, and
        // 26.25 degrees about 0.493 down, where scaling the tangent would give 0.525.
        EXPECT_FLOAT_EQ(camera->m_verticalExtent, std::tan(35.0f * 0.75f * 0.017453294f));
        EXPECT_EQ(camera->m_bWorldToClipValid, 0);
    }
    EXPECT_EQ(g_scene.GetCamera(), &g_camera);
    EXPECT_TRUE(Heard().empty()) << "message 334 is the multiplayer players'";
}

TEST_F(PlayerPhase, ThreePlayersLeaveTheFreeQuadrantActive) {
    struct Case {
        std::vector<int> ports;
        int active;
    };
    // The active view port is the quadrant no player holds: 0 + 1 + 2 + 3 less the three ports, so
    // {0, 1, 3} leaves 2. The last case gives player 0 port 3, so quadrants can't be mistaken for
    // player numbers.
    const Case cases[] = {{{0, 1, 2}, 3}, {{0, 1, 3}, 2}, {{0, 2, 3}, 1}, {{3, 1, 2}, 0}};
    for (const Case& c : cases) {
        // Each case starts from fresh globals, so this comes before Multiplayer() sets the mode
        // and player count.
        gameloop_test::ResetLoopGlobals();
        Listen();
        Starts();
        Multiplayer(c.ports);
        Gameloop_LoadLevel_Fixup_Phase07();
        EXPECT_EQ(g_iActiveViewPort, c.active);
        int i = 0;
        for (int port : c.ports) {
            ASSERT_NE(g_pPlayers[i], nullptr);
            EXPECT_EQ(g_pPlayers[i]->m_viewportIndex, port) << "the quadrant of the player's controller";
            // The record goes by player number, unlike the quadrant, which goes by port.
            EXPECT_EQ(g_pPlayers[i]->m_pMPRecord, &settings->data()->humanPlayers[i]);
            EXPECT_EQ(g_scene.GetPlayer(i), g_pPlayers[i]);
            ++i;
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_GE(g_pPlayers[k]->m_lastStart, 0) << "player " << k << " took a start";
        // One message for the whole phase, not one per player.
        EXPECT_EQ(Heard(), std::vector<uint16_t>{334});
        EXPECT_EQ(g_scene.GetCamera(), &g_pPlayers[2]->m_camera) << "the last player's camera is the scene's";
    }
}

TEST_F(PlayerPhase, TwoPlayersTakeTheTopAndBottomHalves) {
    // Ports 3 and 2 match neither expected view port: with two players the half follows the player
    // number.
    Multiplayer({3, 2});
    Gameloop_LoadLevel_Fixup_Phase07();
    EXPECT_EQ(g_pPlayers[0]->m_viewportIndex, 0);
    EXPECT_EQ(g_pPlayers[1]->m_viewportIndex, 1);
    EXPECT_NE(g_scene.GetCamera(), &g_camera) << "multiplayer leaves the global camera out";

    struct Rect {
        float left, top, right, bottom;
        int index;
    };
    // Two halves, four quadrants, then the full screen. The index restarts in each group, so
    // quadrant q is entry 2 + q: entry 3 is quadrant 1, from 320 to 640, 320 wide.
    const Rect expected[NUM_MP_VIEWPORTS] = {
        {0, 0, 640, 224, 0},   {0, 224, 640, 448, 1},   {0, 0, 320, 224, 0}, {320, 0, 640, 224, 1},
        {0, 224, 320, 448, 2}, {320, 224, 640, 448, 3}, {0, 0, 640, 448, 0},
    };
    for (int i = 0; i < NUM_MP_VIEWPORTS; ++i) {
        const CViewport& v = g_mpViewports[i];
        EXPECT_EQ(v.m_left, expected[i].left) << i;
        EXPECT_EQ(v.m_top, expected[i].top) << i;
        EXPECT_EQ(v.m_right, expected[i].right) << i;
        EXPECT_EQ(v.m_bottom, expected[i].bottom) << i;
        EXPECT_EQ(v.m_width, expected[i].right - expected[i].left) << i;
        EXPECT_EQ(v.m_index, expected[i].index) << i;
    }
}

TEST_F(PlayerPhase, ControllersFollowTheMultiplayerRecords) {
    // No port equals its player's number, so a mix-up of the two would show.
    Multiplayer({2, 0, 3});
    Gameloop_SetupControllers();
    EXPECT_EQ(g_inputMgr.GetPortNum(0), 2);
    EXPECT_EQ(g_inputMgr.GetPortNum(1), 0);
    EXPECT_EQ(g_inputMgr.GetPortNum(2), 3);
    EXPECT_EQ(g_inputMgr.GetNumDevices(), 3);
    // Player 1 is on port 0 yet gets keymap 1: keymaps go by player.
    EXPECT_EQ(g_inputMgr.m_pKeymaps[1], &g_config_keymap[1]);

    // Single player binds nothing here.
    gameloop_test::ResetLoopGlobals();
    Gameloop_SetupControllers();
    EXPECT_EQ(g_inputMgr.GetPortNum(0), -1);
    EXPECT_EQ(g_inputMgr.m_pSinglePlayerKeymap, nullptr);
}

} // namespace
