// The pause menu with scripted pads: who opens and closes it and with which sound, the cheat codes,
// the single-player port lock, the end of saving, the quit and restart requests and the sliders.
#include "source/UserInterface/pausemenu.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/input/inputmanager.h"
#include "source/shell/shellmanager.h"
#include "source/sound/sound.h"
#include "source/sound/soundevent.h"
#include "source/sound/soundsystem.h"
#include "platform/os/host.h"
#include "tests/support/pad_source.h"

#include "tests/support/coop_program.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui_test {
namespace {

constexpr u16 START = PAD_BUTTON_START;
constexpr u16 A = PAD_BUTTON_A; // input event 119: START with it held is not a pause
constexpr u16 B = PAD_BUTTON_B;
constexpr u16 L = PAD_TRIGGER_L;
constexpr u16 R = PAD_TRIGGER_R;

// The report sink is a lambda that captures nothing, so it can't reach the fixture and the text it
// collects needs a place of its own. SetUp empties it, and a test clears it again where a count
// must start from zero.
std::string& Log() {
    static std::string text;
    return text;
}

// The tests drive a menu object of their own, while settings, input manager, shell, cheats and
// game flow are the program's globals. SetUp replaces or resets these and TearDown puts them back
// or to defaults. A press travels from the scripted pad through the input manager to the menu, one
// frame at a time.
class PauseMenu : public ::testing::Test {
protected:
    void SetUp() override {
        m_record = std::make_unique<SCoreGameSettings>();
        m_record->TotalReset();
        for (SPlayerProfile& profile : m_record->profiles)
            profile.TotalReset();
        // The old pointer has to be taken before SetData replaces it. TearDown hands it back while
        // m_record still exists, so the global settings do not point at a freed record afterwards.
        m_previousData = g_GameSettings.Data();
        g_GameSettings.SetData(m_record.get());
        m_flow = g_GameFlow;
        g_GameFlow = SGameFlow{};
        m_players = g_NumPlayers;
        g_NumPlayers = 1;
        g_bInMultiplayerMode = 0;
        g_bCoopMultiplayer = 0;
        g_cheats.Reset();
        Log().clear();
        platform::set_report_sink([](const char* text) { Log() += text; });
        m_logging = platform::logging();
        // Sounds and cheat messages are checked by searching the report text, so logging must be
        // on whatever its state was before.
        platform::set_logging(true);

        // The new manager has to come first: assigning it later would throw away the keymap just
        // given to device 0.
        g_inputMgr = CInputManager();
        InputLoadDefaultKeymaps();
        g_inputMgr.SetKeymap(0, &g_keymap);
        pads = std::make_unique<console_test::PadSource>();
        g_Shell.Startup(nullptr);

        menu.m_bInitialised = 1;
        menu.m_bEnabled = 1;
        menu.m_bCheckControllers = 1;
        menu.m_pPackageName = "Pause.fng";
    }

    void TearDown() override {
        // The shell goes down while the pads still exist, and the report sink is taken off last,
        // so the steps before it can still write to a valid place.
        g_Shell.Shutdown();
        pads.reset();
        g_inputMgr = CInputManager();
        InputLoadDefaultKeymaps();
        g_cheats.Reset();
        g_bInMultiplayerMode = 0;
        g_bCoopMultiplayer = 0;
        g_NumPlayers = m_players;
        g_GameFlow = m_flow;
        g_GameSettings.SetData(m_previousData);
        platform::set_logging(m_logging);
        platform::set_report_sink(nullptr);
    }

    // One game frame: the pads are read, then the menu updates.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // The menu updates after the input manager so that it works on the buttons of the same
            // frame.
            console_test::NextRetrace();
            g_inputMgr.Update(1.0f);
            menu.Update(1.0f);
        }
    }

    // Pads into the ports, device i on the i-th port.
    void Connect(std::initializer_list<int> ports) {
        // Devices are numbered by their place in the list, not by port: a list of 0 and 1 puts
        // device 0 on port 0 and device 1 on port 1. Ports plugged by an earlier call stay
        // plugged.
        unsigned char device = 0;
        for (int port : ports) {
            pads->Plug(port);
            g_inputMgr.SetController(device++, static_cast<signed char>(port));
        }
        // A pad needs this many frames to come in, so a tap sent straight after plugging could be
        // lost.
        Frames(console_test::PadSource::kPlugFrames);
    }

    // The buttons pressed and let go on a port, the menu updating all the while.
    void Tap(int port, u16 buttons) {
        // The release is as important as the press: without it the two L in a code such as L, L,
        // R, R would be one long hold instead of two entries.
        pads->Press(port, buttons);
        Frames(2);
        pads->Press(port, 0);
        Frames(2);
    }

    // Counts every pause sound since the log was last cleared, so the number adds up over an
    // opening and the closing after it.
    static int Sounds() {
        int n = 0;
        for (size_t at = Log().find("sound: PauseButton"); at != std::string::npos;
             at = Log().find("sound: PauseButton", at + 1))
            ++n;
        return n;
    }

    CPauseMenu menu;
    std::unique_ptr<console_test::PadSource> pads;

private:
    std::unique_ptr<SCoreGameSettings> m_record;
    SCoreGameSettings* m_previousData = nullptr;
    SGameFlow m_flow{};
    int m_players = 1;
    bool m_logging = false;
};

TEST_F(PauseMenu, StartOnPadZeroOpensAndClosesWithTheSoundUnlessItMayNot) {
    struct Case {
        const char* what;
        u16 buttons;
        bool enabled;
        bool saving;
        bool opens;
    };
    // Each row but the first changes one condition, and that alone must keep the menu shut. The
    // last one leaves pausing enabled, so it is the saving flag that blocks it.
    const Case cases[] = {
        {"START", START, true, false, true},
        {"START with event 119", START | A, true, false, false},
        {"pausing not enabled", START, false, false, false},
        {"the save screen is open", START, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().clear();
        // A fresh menu loses the flags SetUp gave it, so they are set again here, with the two
        // under test taken from the row.
        menu = CPauseMenu();
        menu.m_bInitialised = 1;
        menu.m_bCheckControllers = 1;
        menu.m_pPackageName = "Pause.fng";
        menu.m_bEnabled = c.enabled ? 1 : 0;
        menu.m_bSaving = c.saving ? 1 : 0;
        Connect({0});
        Tap(0, c.buttons);
        EXPECT_EQ(menu.m_bPaused, c.opens ? 1 : 0);
        EXPECT_EQ(Sounds(), c.opens ? 1 : 0);
        EXPECT_EQ(SOUND_IsPaused(), c.opens) << "every sound stands still while paused";
        if (!c.opens) continue;
        Tap(0, START | A);
        EXPECT_EQ(menu.m_bPaused, 1) << "START with 119 does not close it either";
        Tap(0, START);
        EXPECT_EQ(menu.m_bPaused, 0);
        // The log was not cleared after opening, so this is one sound for opening and one for
        // closing.
        EXPECT_EQ(Sounds(), 2);
        EXPECT_FALSE(SOUND_IsPaused());
    }
}

TEST_F(PauseMenu, InAFourPlayerMatchOnlyThePausingPlayerClosesIt) {
    g_bInMultiplayerMode = 1;
    g_NumPlayers = 4;
    for (unsigned char d = 0; d < 4; ++d)
        g_inputMgr.SetKeymap(d, &g_config_keymap[d]); // every player his own map
    Connect({0, 1, 2, 3});
    Tap(2, START);
    EXPECT_EQ(menu.m_bPaused, 1);
    EXPECT_EQ(menu.m_pausingPlayer, 2);
    EXPECT_EQ(menu.m_pausingPort, 2);
    EXPECT_EQ(Sounds(), 0) << "opening is silent";
    // The other three can neither close the menu nor take the pause over: the pausing player stays
    // 2 after each attempt.
    for (int other : {0, 1, 3}) {
        Tap(other, START);
        EXPECT_EQ(menu.m_bPaused, 1) << "player " << other + 1;
        EXPECT_EQ(menu.m_pausingPlayer, 2);
    }
    EXPECT_EQ(Sounds(), 0);
    Tap(2, START);
    EXPECT_EQ(menu.m_bPaused, 0);
    // Unlike single player, where both directions sound, a match gives its one sound on closing.
    EXPECT_EQ(Sounds(), 1);
}

TEST_F(PauseMenu, CheatCodesToggleTheirSwitchAndCloseTheMenu) {
    Connect({0});
    struct Case {
        const char* what;
        std::vector<u16> presses;
        int flag;           // -1: the replay-items bit of the profile
        const char* logged; // nullptr: no line
    };
    const Case cases[] = {
        {"immortality", {L, R, L, R}, CHEAT_INVINCIBILITY, "PlayerIsInvincible ON"},
        {"replay items", {R, L, R, L}, -1, "PlayerHasAllReplayItems ON"},
        {"bullet shield", {L, L, R, R}, CHEAT_BULLET_SHIELD, "BulletShield ON"},
        {"unlimited ammunition", {R, R, L, L}, CHEAT_UNLIMITED_AMMO, nullptr},
    };
    // The switches live in two places: the replay items are bit 0 of a word in the first profile,
    // the others belong to the cheat object. A negative flag picks the profile.
    auto isOn = [](int flag) {
        return flag < 0 ? (g_GameSettings.GetProfile(0)->replayItems & 1u) != 0 : g_cheats.IsOn(flag);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first pass turns the switch on and the second turns it off again, so each row leaves
        // its cheat off for the next one. The log line is checked for switching on.
        for (bool expected : {true, false}) {
            Log().clear();
            Tap(0, START);
            ASSERT_EQ(menu.m_bPaused, 1);
            for (u16 press : c.presses)
                Tap(0, press);
            EXPECT_EQ(menu.m_bPaused, 0) << "a recognised code closes the menu";
            EXPECT_EQ(isOn(c.flag), expected) << "entered again on the next pause, it toggles back";
            if (c.logged && expected) {
                EXPECT_NE(Log().find(c.logged), std::string::npos);
            }
        }
    }
}

TEST_F(PauseMenu, CoopPausingRemembersThePlayerAndHasNoBulletShield) {
    shooter_test::ScopedCoopProgram program(true);
    g_bCoopMultiplayer = 1;
    g_NumPlayers = 2;
    for (unsigned char d = 0; d < 2; ++d)
        g_inputMgr.SetKeymap(d, &g_config_keymap[d]);
    Connect({0, 1});
    // Starts from 0 so that the 1 expected below can come only from the second player's pause.
    g_Shell.m_currentPlayer = 0;
    Tap(1, START);
    ASSERT_EQ(menu.m_bPaused, 1);
    EXPECT_EQ(g_Shell.m_currentPlayer, 1) << "the second player's profile is the one saved";
    Tap(1, START);
    ASSERT_EQ(menu.m_bPaused, 0);
    // The bullet shield's code does nothing and leaves the menu open.
    Connect({0});
    Tap(0, START);
    // This same sequence switches the shield on in the single-player test.
    for (u16 press : {L, L, R, R})
        Tap(0, press);
    EXPECT_EQ(menu.m_bPaused, 1);
    EXPECT_FALSE(g_cheats.IsOn(CHEAT_BULLET_SHIELD));
    // The shell is global, so the value this test changed goes back to 0.
    g_Shell.m_currentPlayer = 0;
}

TEST_F(PauseMenu, OnlyTheFirstFourCodesOfAnOpeningCount) {
    Connect({0});
    Tap(0, START);
    // The buffer now holds B, L, R, L, R. Its first four, B, L, R, L, are no code, though the last
    // four spell immortality.
    for (u16 press : {B, L, R, L, R})
        Tap(0, press);
    EXPECT_EQ(menu.m_bPaused, 1) << "the last four form a code, the first four do not";
    EXPECT_FALSE(g_cheats.IsOn(CHEAT_INVINCIBILITY));

    // A full buffer takes no more codes; reopening empties it and a code works again.
    for (int i = 0; i < 70; ++i)
        Tap(0, B);
    // With the five codes from before, 75 presses were made. The count stops at the limit and the
    // element after the last code stays 0, so the list keeps its end mark.
    EXPECT_EQ(menu.m_nCheatInput, CPauseMenu::MAX_CHEAT_INPUT);
    EXPECT_EQ(menu.m_cheatInput[CPauseMenu::MAX_CHEAT_INPUT], 0);
    Tap(0, START);
    ASSERT_EQ(menu.m_bPaused, 0);
    Tap(0, START);
    // The START that opened the menu is not itself taken as a code.
    EXPECT_EQ(menu.m_nCheatInput, 0);
    for (u16 press : {L, R, L, R})
        Tap(0, press);
    EXPECT_EQ(menu.m_bPaused, 0);
    EXPECT_TRUE(g_cheats.IsOn(CHEAT_INVINCIBILITY));
}

TEST_F(PauseMenu, TheFirstUsedPortLocksSinglePlayerInputAndIsKept) {
    // SetUp arms the check, so it is disarmed here to let the arrival of a pad arm it. The pad is
    // plugged directly and not through Connect, which would assign the port itself.
    menu.m_bCheckControllers = 0;
    pads->Plug(2);
    Frames(console_test::PadSource::kPlugFrames + 2);
    EXPECT_EQ(menu.m_bCheckControllers, 1) << "a pad came: the check is armed";
    EXPECT_EQ(menu.m_bLockPortPending, 1) << "no port used yet";
    // Any button will do as first use. Port 2 is then stored in the settings and given to device
    // 0, so the START that follows reaches the first player.
    Tap(2, B);
    EXPECT_EQ(menu.m_bLockPortPending, 0);
    EXPECT_EQ(g_GameSettings.Data()->pauseController, 2);
    EXPECT_EQ(g_inputMgr.GetPortNum(0), 2);
    Tap(2, START);
    EXPECT_EQ(menu.m_bPaused, 1);
}

TEST_F(PauseMenu, TheEndOfSavingClosesTheShellsScreen) {
    FEEngine* engine = g_Shell.GetEngine();
    ASSERT_NE(engine, nullptr);
    menu.PushSaveScreen(0);
    EXPECT_EQ(menu.m_bSaving, 1);
    Frames(1);
    // Cleared by hand as a marker: it must stay 0 while saving lasts and return to 1 when the
    // shell is reset.
    engine->inputsEnabled = 0;
    Frames(1);
    EXPECT_EQ(engine->inputsEnabled, 0) << "still saving: nothing is reset";
    menu.m_bSaving = 0; // the save screen's handler ends it
    Frames(1);
    EXPECT_EQ(engine->inputsEnabled, 1) << "saving ended: the shell was reset";
    EXPECT_EQ(engine->joyPadMask & 0xF, 1) << "only the pausing player drives it";
}

TEST_F(PauseMenu, QuitAndRestartRequests) {
    // Begins at mission 1, level 1, so the level 16 expected below must come from quitting.
    g_GameSettings.SetCurrentMissionAndLevel(1, 1);
    menu.m_bPaused = 1;
    menu.QuitToShell(true);
    EXPECT_EQ(menu.m_bPaused, 0);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    EXPECT_EQ(g_GameSettings.Data()->currentSave.levelWord & SAVEWORD_MP_EXIT_TO_MAIN, SAVEWORD_MP_EXIT_TO_MAIN)
        << "where the front end looks for it";
    EXPECT_EQ(g_GameSettings.Data()->modeFlags & 1u, 0u) << "no mode flag is touched";
    EXPECT_EQ(g_GameSettings.GetNextMission(), 1u);
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 16u);
    // The bit is still set from the first call, so this shows that quitting with false clears it,
    // not merely leaves it alone.
    menu.QuitToShell(false);
    EXPECT_EQ(g_GameSettings.Data()->currentSave.levelWord & SAVEWORD_MP_EXIT_TO_MAIN, 0u);

    menu.m_bPaused = 1;
    menu.RestartLevel();
    EXPECT_EQ(menu.m_bPaused, 0);
    EXPECT_EQ(g_GameFlow.m_bReloadLevel, 1);
    EXPECT_EQ(menu.m_bMPRestart, 0);
    menu.MPRestartLevel();
    EXPECT_EQ(menu.m_bMPRestart, 1);
}

// Kept outside the test because the observer lambda captures nothing.
std::vector<u32>& SoundsAsked() {
    static std::vector<u32> crcs;
    return crcs;
}

TEST_F(PauseMenu, VolumeKnobsStopSilentlyAtTheEnds) {
    const bool disabled = IsSoundDisabled();
    SoundDisable(false);
    float effects = 0.0f, music = 0.0f;
    SoundGetVolumes(&effects, &music);
    SoundEventObserver previous = nullptr;
    SoundsAsked().clear();
    SetSoundEventObserver([](const SoundEventTrace& trace) { SoundsAsked().push_back(trace.crc); });

    struct Step {
        const char* what;
        EVolumeKnob knob;
        bool up;
        float music, effects;
        bool sound;
    };
    // Effects come first in this call, but music comes first in the steps below: here effects are
    // 0.5 and music is 0.95.
    SoundSetVolumes(0.5f, 0.95f);
    // Each step starts from the volumes the last one left, so the order matters. Music at 0.95
    // would pass 1.0 with a step of 0.1 and is held there; later effects go from 0.5 to 0.4 and
    // music from 1.0 to 0.9.
    const Step steps[] = {
        {"0.95 up: 1.0, silently", VOLUME_KNOB_MUSIC, true, 1.0f, 0.5f, false},
        {"1.0 up: stays, silently", VOLUME_KNOB_MUSIC, true, 1.0f, 0.5f, false},
        {"effects down", VOLUME_KNOB_EFFECTS, false, 1.0f, 0.4f, true},
        {"music down", VOLUME_KNOB_MUSIC, false, 0.9f, 0.4f, true},
    };
    CVolumeKnobs knobs;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        SoundsAsked().clear();
        if (step.up)
            knobs.Increase(step.knob);
        else
            knobs.Decrease(step.knob);
        float e = 0.0f, m = 0.0f;
        SoundGetVolumes(&e, &m);
        EXPECT_NEAR(m, step.music, 1e-6f);
        EXPECT_NEAR(e, step.effects, 1e-6f);
        // Slider 0 is music and slider 1 is effects; the slider must agree with the volume the
        // sound system reports.
        EXPECT_NEAR(knobs.m_sliders[step.knob == VOLUME_KNOB_MUSIC ? 0 : 1].m_value,
                    step.knob == VOLUME_KNOB_MUSIC ? step.music : step.effects, 1e-6f);
        EXPECT_EQ(SoundsAsked().size(), step.sound ? 1u : 0u) << "the shell's slider sound";
    }
    SetSoundEventObserver(previous);
    SoundSetVolumes(effects, music);
    SoundDisable(disabled);
}

} // namespace
} // namespace ui_test
