// The rules of the frame loop and of main that do not need a running level: how a level ends,
// which level a start plays, the multiplayer time limit, slow motion and the attract-mode timer.
#include "source/UserInterface/staticscreen.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/init.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "tests/support/pad_source.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Saves and restores the globals these tests change.
class FrameRules : public ::testing::Test {
protected:
    void SetUp() override {
        m_flow = g_GameFlow;
        m_multiplayer = g_bInMultiplayerMode;
        m_players = g_NumPlayers;
        m_endLevel = g_bMPEndLevel;
        m_timeLimit = g_mpTimeLimit;
        m_data = g_GameSettings.Data();
        m_record = std::make_unique<SCoreGameSettings>();
        g_GameSettings.SetData(m_record.get());
        SlowKVT_Stop();
    }
    void TearDown() override {
        SlowKVT_Stop();
        g_GameSettings.SetData(m_data);
        g_GameFlow = m_flow;
        g_bInMultiplayerMode = m_multiplayer;
        g_NumPlayers = m_players;
        g_bMPEndLevel = m_endLevel;
        g_mpTimeLimit = m_timeLimit;
    }

    SGameFlow m_flow{};
    int m_multiplayer = 0, m_players = 1, m_endLevel = 0;
    float m_timeLimit = 0.0f;
    SCoreGameSettings* m_data = nullptr;
    std::unique_ptr<SCoreGameSettings> m_record;
};

TEST_F(FrameRules, HowALevelEnds) {
    struct Row {
        bool beaten, exitLevel, multiplayer, matchRestart;
        ELevelEnd end;
    } rows[] = {
        // The player died, the pause menu restarted the level, a saved game of this level was loaded.
        {false, false, false, false, LEVEL_END_RESTART_IN_PLACE},
        // A match-restart request alone does not end a level that was neither beaten nor left.
        {false, false, true, true, LEVEL_END_RESTART_IN_PLACE},
        {true, false, false, false, LEVEL_END_NEXT_LEVEL},
        // The level was left: a level launch, a quit to the front end, a saved game of another level.
        {false, true, false, false, LEVEL_END_NEXT_LEVEL},
        {true, false, true, false, LEVEL_END_NEXT_LEVEL},
        {true, false, true, true, LEVEL_END_EPILOGUE_THEN_RESTART},
        {false, true, true, true, LEVEL_END_EPILOGUE_THEN_RESTART},
        // Outside multiplayer the request is not looked at.
        {true, false, false, true, LEVEL_END_NEXT_LEVEL},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Main_LevelEnd(r.beaten, r.exitLevel, r.multiplayer, r.matchRestart), r.end)
            << r.beaten << r.exitLevel << r.multiplayer << r.matchRestart;
}

TEST_F(FrameRules, PowerOnPlaysTheFrontEndWithTheLegalMovieWhateverTheDataHeld) {
    g_GameSettings.SetCurrentMissionAndLevel(3, 2);
    g_pScreen->SetClear(true);
    Main_ChooseStartLevel(false);
    EXPECT_EQ(g_GameSettings.GetCurrentMission(), 1);
    EXPECT_EQ(g_GameSettings.GetCurrentLevel(), 16);
    EXPECT_EQ(g_StaticScreen.m_playIntroMovie, PLAY_INTRO_LEGAL);
    EXPECT_FALSE(g_pScreen->GetClear());
}

TEST_F(FrameRules, ARestartedStartPlaysTheStoredLevelWithItsOwnIntro) {
    g_GameSettings.SetCurrentMissionAndLevel(3, 2);
    g_pScreen->SetClear(true);
    Main_ChooseStartLevel(true);
    EXPECT_EQ(g_GameSettings.GetCurrentMission(), 3);
    EXPECT_EQ(g_GameSettings.GetCurrentLevel(), 2);
    EXPECT_EQ(g_StaticScreen.m_playIntroMovie, PLAY_INTRO_LEVEL);
    EXPECT_TRUE(g_pScreen->GetClear());
}

TEST_F(FrameRules, GameModeFromTheModeWord) {
    struct Row {
        int mission, level;
        u32 mode;
        u8 players;
        int multiplayer, coop, team, numPlayers;
        bool coopBitKept;
    } rows[] = {
        {3, 1, MODE_MULTIPLAYER | MODE_TEAM_DEATHMATCH, 3, 1, 0, 1, 3, false},
        {3, 1, MODE_MULTIPLAYER, 9, 1, 0, 0, 1, false}, // a count outside 1-4 plays one player
        {3, 1, MODE_COOP, 1, 0, 1, 0, 2, true},
        {2, 1, MODE_COOP, 1, 0, 0, 0, 1, false}, // missions 2 and 4 never play co-op
        {4, 3, MODE_COOP, 1, 0, 0, 0, 1, false},
        {5, 1, 0, 4, 0, 0, 0, 1, false},
    };
    for (const Row& r : rows) {
        m_record->modeFlags = r.mode;
        m_record->numPlayers = r.players;
        m_record->weaponSet = 7;
        m_record->lastGameSinglePlayer = 1;
        InitCORE_ApplyGameMode(m_record.get(), r.mission, r.level);
        EXPECT_EQ(g_bInMultiplayerMode, r.multiplayer) << r.mission << " " << r.mode;
        EXPECT_EQ(g_bCoopMultiplayer, r.coop) << r.mission << " " << r.mode;
        EXPECT_EQ(g_bTeamDM, r.team) << r.mission << " " << r.mode;
        EXPECT_EQ(g_NumPlayers, r.numPlayers) << r.mission << " " << r.mode;
        EXPECT_EQ((m_record->modeFlags & MODE_COOP) != 0, r.coopBitKept);
        EXPECT_EQ(m_record->lastGameSinglePlayer, (r.multiplayer || r.coop) ? 0 : 1);
        EXPECT_EQ(g_levelWeaponSetID, 7);
    }
}

TEST_F(FrameRules, TheFrontEndKeepsTheModeGlobals) {
    g_bInMultiplayerMode = 1;
    g_NumPlayers = 3;
    m_record->modeFlags = 0;
    InitCORE_ApplyGameMode(m_record.get(), 1, 16);
    EXPECT_EQ(g_bInMultiplayerMode, 1);
    EXPECT_EQ(g_NumPlayers, 3);
}

TEST_F(FrameRules, MatchTimeLimitInTicks) {
    g_bInMultiplayerMode = 1;
    m_record->timeLimit = 10;
    g_mpTimeLimit = 0.0f;
    Main_StartMatchTimeLimit();
    EXPECT_FLOAT_EQ(g_mpTimeLimit, 10 * 3596.4f);

    m_record->timeLimit = 0; // no limit byte: the value stays
    g_mpTimeLimit = 123.0f;
    Main_StartMatchTimeLimit();
    EXPECT_EQ(g_mpTimeLimit, 123.0f);

    g_bInMultiplayerMode = 0; // only multiplayer has a limit
    m_record->timeLimit = 5;
    Main_StartMatchTimeLimit();
    EXPECT_EQ(g_mpTimeLimit, 123.0f);
}

TEST_F(FrameRules, AnExpiredTimeLimitEndsTheMatchOnce) {
    g_bInMultiplayerMode = 1;
    g_NumPlayers = 1;
    g_bMPEndLevel = 0;
    CPlayerObject* player = new CPlayerObject;
    CPlayerObject* saved = g_pPlayers[0];
    g_pPlayers[0] = player;

    g_mpTimeLimit = 3596.4f + 1.0f;
    Gameloop_UpdateMatchTimeLimit(1.0f);
    EXPECT_FLOAT_EQ(player->m_hud.m_fTimeRemaining, 1.0f);
    EXPECT_EQ(g_bMPEndLevel, 0);

    Gameloop_UpdateMatchTimeLimit(3596.4f);
    EXPECT_EQ(g_bMPEndLevel, 1);
    EXPECT_EQ(g_mpTimeLimit, -1.0f);

    g_bMPEndLevel = 0;
    Gameloop_UpdateMatchTimeLimit(1.0f); // fired once: -1 is no limit
    EXPECT_EQ(g_bMPEndLevel, 0);
    EXPECT_EQ(g_mpTimeLimit, -1.0f);

    g_pPlayers[0] = saved;
    delete player;
}

// The scale in force after each update of `frames` unscaled one-tick frames.
std::vector<float> SlowMotionScales(int frames) {
    std::vector<float> scales;
    for (int i = 0; i < frames; ++i) {
        float t = 1.0f;
        SlowKVT_Update(t);
        scales.push_back(t);
    }
    return scales;
}

TEST_F(FrameRules, SlowMotionRampsDownHoldsAndRampsBack) {
    SlowKVT_Start(10.0f, 450.0f, 10.0f, 0.1f, nullptr);
    std::vector<float> s = SlowMotionScales(480);
    EXPECT_FLOAT_EQ(s[0], 1.0f);  // tick 0: the start of the ramp-in
    EXPECT_FLOAT_EQ(s[5], 0.55f); // half way down
    EXPECT_FLOAT_EQ(s[10], 0.1f); // tick 10 to tick 460: the slow scale
    EXPECT_FLOAT_EQ(s[460], 0.1f);
    EXPECT_FLOAT_EQ(s[465], 0.55f); // half way back
    EXPECT_FLOAT_EQ(s[470], 1.0f);  // over after 470 unscaled ticks
    EXPECT_FLOAT_EQ(s[479], 1.0f);
    EXPECT_EQ(g_slowKvtCrntScalar, 1.0f);
}

TEST_F(FrameRules, SlowMotionWithoutRampInIsSlowAtOnce) {
    SlowKVT_Start(0.0f, 20.0f, 0.0f, 0.25f, nullptr);
    std::vector<float> s = SlowMotionScales(22);
    EXPECT_FLOAT_EQ(s[0], 0.25f);
    EXPECT_FLOAT_EQ(s[19], 0.25f);
    EXPECT_FLOAT_EQ(s[20], 1.0f);
}

TEST_F(FrameRules, SlowMotionClampsItsArguments) {
    SlowKVT_Start(-5.0f, 1e9f, 1000.0f, 0.0f, nullptr);
    EXPECT_EQ(g_slowKvtRampIn, 0.0f);
    EXPECT_EQ(g_slowKvtHold, 90000.0f);
    EXPECT_EQ(g_slowKvtRampOut, 600.0f);
    EXPECT_EQ(g_slowKvtScalar, 0.001f);
    EXPECT_EQ(g_slowKvtTimer, 90600.0f);
}

// Requesters are script objects whose handler of event 115 records it; the event is queued.
class SlowMotionRequesters : public FrameRules {
protected:
    void SetUp() override {
        FrameRules::SetUp();
        ASSERT_TRUE(host.load_simple_recorder("Requester", {115}));
    }
    void TearDown() override {
        SlowKVT_Stop();
        FrameRules::TearDown();
    }
    // The objects that heard event 115 from themselves during one script update.
    std::vector<BSObject*> Told() {
        host.deliveries.clear();
        host.tick();
        std::vector<BSObject*> told;
        for (const auto& d : host.deliveries) {
            EXPECT_EQ(d.event, 115);
            EXPECT_EQ(d.sender, static_cast<u32>(reinterpret_cast<uintptr_t>(d.object))) << "itself as sender";
            told.push_back(d.object);
        }
        return told;
    }
    tools::script::ScriptHost host;
};

TEST_F(SlowMotionRequesters, ReplacingOrEndingSlowMotionTellsTheRequester) {
    BSObject* first = host.start("Requester");
    BSObject* second = host.start("Requester");
    SlowKVT_Start(10.0f, 450.0f, 10.0f, 0.1f, first);
    SlowMotionScales(20);
    SlowKVT_Start(10.0f, 450.0f, 10.0f, 0.1f, second);
    EXPECT_EQ(Told(), std::vector<BSObject*>{first});
    // The new slow motion starts over in its ramp-in.
    float t = 1.0f;
    SlowKVT_Update(t);
    EXPECT_FLOAT_EQ(t, 1.0f);

    SlowKVT_Stop();
    EXPECT_EQ(Told(), std::vector<BSObject*>{second});
    SlowKVT_Stop(); // nobody is told twice
    EXPECT_TRUE(Told().empty());
}

TEST_F(SlowMotionRequesters, SlowMotionRunningOutTellsTheRequester) {
    BSObject* requester = host.start("Requester");
    SlowKVT_Start(0.0f, 2.0f, 0.0f, 0.5f, requester);
    SlowMotionScales(3);
    EXPECT_EQ(Told(), std::vector<BSObject*>{requester});
}

class AttractTimer : public FrameRules {
protected:
    void SetUp() override {
        FrameRules::SetUp();
        g_autoPlayDemoMovie = 0.0f;
        PlayDemoMovie_Reset();
        m_kind = g_StaticScreen.m_playIntroMovie;
        g_inputMgr.Reset();
    }
    void TearDown() override {
        g_StaticScreen.m_playIntroMovie = m_kind;
        // A test's pads are gone: the devices read the host's again, or a button a test held would
        // count as input in the next test.
        for (int frame = 0; frame < console_test::PadSource::kPlugFrames; ++frame) {
            console_test::NextRetrace();
            g_inputMgr.Update(1.0f);
        }
        g_inputMgr.Reset();
        g_autoPlayDemoMovie = 0.0f;
        PlayDemoMovie_Reset();
        FrameRules::TearDown();
    }
    EPlayIntroMovie m_kind = PLAY_INTRO_LEVEL;
};

TEST_F(AttractTimer, AnyInputStartsTheCountOver) {
    g_GameSettings.SetCurrentMissionAndLevel(3, 1);
    PlayDemoMovie_Update(1000.0f, &g_StaticScreen);
    EXPECT_EQ(g_countTickPlayDemoMovie, 1000.0f);
    g_StaticScreen.m_playIntroMovie = PLAY_INTRO_LEGAL_INTRO;
    console_test::PadSource pads; // a button on a pad no device uses
    PADStatus pressed{};
    pressed.button = PAD_BUTTON_B;
    pads.Plug(2, pressed);
    for (int frame = 0; frame < console_test::PadSource::kPlugFrames; ++frame) {
        console_test::NextRetrace();
        g_inputMgr.Update(1.0f);
    }
    PlayDemoMovie_Update(1.0f, &g_StaticScreen);
    EXPECT_EQ(g_countTickPlayDemoMovie, 0.0f);
    EXPECT_EQ(g_StaticScreen.m_playIntroMovie, PLAY_INTRO_LEVEL);
}

TEST_F(AttractTimer, IdleDuringTheLegalIntroLeavesTheLevelAndNextCountStartsAt1800) {
    // Outside the front end: there the count starts over every 1800 ticks and never reaches 5400.
    g_GameSettings.SetCurrentMissionAndLevel(1, 1);
    g_StaticScreen.m_playIntroMovie = PLAY_INTRO_LEGAL_INTRO;
    g_GameFlow.m_bExitLevel = 0;
    PlayDemoMovie_Update(5399.0f, &g_StaticScreen);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 0);
    PlayDemoMovie_Update(1.0f, &g_StaticScreen);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    EXPECT_EQ(g_autoPlayDemoMovie, 1.0f);
    PlayDemoMovie_Reset();
    EXPECT_EQ(g_countTickPlayDemoMovie, 1800.0f);
    EXPECT_EQ(g_autoPlayDemoMovie, 0.0f);
    PlayDemoMovie_Reset();
    EXPECT_EQ(g_countTickPlayDemoMovie, 0.0f);
}

TEST_F(AttractTimer, IdleOnTheFrontEndResetsAt1800) {
    g_GameSettings.SetCurrentMissionAndLevel(1, 16);
    g_StaticScreen.m_playIntroMovie = PLAY_INTRO_LEVEL;
    PlayDemoMovie_Update(1799.0f, &g_StaticScreen);
    EXPECT_EQ(g_countTickPlayDemoMovie, 1799.0f);
    PlayDemoMovie_Update(1.0f, &g_StaticScreen); // no demo screen up: no movie, the count restarts
    EXPECT_EQ(g_countTickPlayDemoMovie, 0.0f);
}

TEST_F(AttractTimer, OutsideTheFrontEndTheCountOnlyGrows) {
    g_GameSettings.SetCurrentMissionAndLevel(2, 1);
    PlayDemoMovie_Update(6000.0f, &g_StaticScreen);
    EXPECT_EQ(g_countTickPlayDemoMovie, 6000.0f);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, m_flow.m_bExitLevel);
}

} // namespace
