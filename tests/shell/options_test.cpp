// The option screens and the co-op set-up over the sample disc's packages: whose profile each screen
// edits, what a confirm stores and a revert puts back, the sounds, the custom layout's tables, and
// the co-op options and start.
#include "tests/shell/profile_fixture.h"

#include "source/UserInterface/pausemenu.h"
#include "source/game_logic/language.h"
#include "source/shell/coopscreens.h"
#include "source/shell/optionsscreens.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "tools/fng/fng_multiplayer.h"
#include "tools/fng/fng_options.h"

#include <cstring>

namespace shell_test {
namespace {

// Checks OptionsEditedPlayer, which works from the context alone, so no shell is started. The
// three possible players have different numbers, so each result shows the rule that chose it: 0 is
// the default, 1 the current player and 2 the one who paused. In the row "level, co-op, paused",
// for example, the controller, layout and HUD screens follow the pausing player, the custom layout
// and the name follow the current one, and audio stays with 0.
TEST(OptionsEditedPlayer, FollowsTheModesTheLastGameAndThePauseMenu) {
    // Current player 1, pausing player 2 throughout.
    auto context = [](bool coop, bool mp, bool inShell, bool lastSingle, bool paused) {
        SOptionsContext c;
        c.coop = coop;
        c.multiplayer = mp;
        c.inShell = inShell;
        c.lastSinglePlayer = lastSingle;
        c.pauseOpen = paused;
        c.currentPlayer = 1;
        c.pausingPlayer = 2;
        return c;
    };
    struct Case {
        const char* what;
        SOptionsContext c;
        int audio, controller, layout, custom, hud, name;
        bool controllerMP, hudMP;
    } cases[] = {
        {"shell, single player", context(false, false, true, true, false), 0, 0, 0, 0, 0, 0, false, false},
        {"shell, co-op", context(true, false, true, true, false), 1, 1, 1, 1, 1, 1, false, false},
        {"shell, split screen", context(false, true, true, true, false), 0, 1, 1, 1, 1, 0, true, true},
        {"shell after a match", context(false, false, true, false, false), 1, 1, 1, 1, 1, 1, false, true},
        {"level, paused", context(false, false, false, true, true), 0, 2, 2, 2, 2, 0, false, false},
        {"level, co-op, paused", context(true, false, false, true, true), 0, 2, 2, 1, 2, 1, false, false},
        {"level, not paused", context(false, false, false, true, false), 0, 0, 0, 0, 0, 0, false, false},
    };
    for (const Case& k : cases) {
        // Both flags start as the opposite of what is expected, so a call that leaves its flag
        // unwritten fails the comparison.
        bool controllerMP = !k.controllerMP, hudMP = !k.hudMP;
        EXPECT_EQ(OptionsEditedPlayer(OPTIONS_AUDIO, k.c), k.audio) << k.what;
        EXPECT_EQ(OptionsEditedPlayer(OPTIONS_CONTROLLER, k.c, &controllerMP), k.controller) << k.what;
        EXPECT_EQ(OptionsEditedPlayer(OPTIONS_LAYOUT, k.c), k.layout) << k.what;
        EXPECT_EQ(OptionsEditedPlayer(OPTIONS_CUSTOM, k.c), k.custom) << k.what;
        EXPECT_EQ(OptionsEditedPlayer(OPTIONS_HUD, k.c, &hudMP), k.hud) << k.what;
        EXPECT_EQ(OptionsEditedPlayer(OPTIONS_NAME, k.c), k.name) << k.what;
        EXPECT_EQ(controllerMP, k.controllerMP) << k.what;
        // The HUD flag is compared only for the shell rows; the hudMP values of the level rows are
        // not checked.
        if (k.c.inShell) {
            EXPECT_EQ(hudMP, k.hudMP) << k.what;
        }
    }
}

// Puts the option screens into one archive with the screens they lead to: the save prompt, the
// join screen and the main menu. Tests open a screen, send it messages and compare three places:
// the handler's working copy, the live state and the record in m_record. Sounds are read and
// cleared as they go, so where a test calls Sounds() decides what it compares.
class Options : public ProfileFixture {
protected:
    void SetUp() override {
        // The co-op levels the start goes to are on this disc.
        for (const char* level : {"data/5/5_1/comp.viv", "data/5/5_2/comp.viv"})
            m_extraDiscFiles.push_back({level, {0}});
        ProfileFixture::SetUp();
        std::vector<tools::big::Entry> archive = tools::fng::options_packages();
        archive.push_back({"SaveConfirmProfile.fng", tools::fng::save_profile_package("SaveConfirmProfile.fng")});
        archive.push_back({"MPJoin.fng", tools::fng::join_package()});
        archive.push_back({"MainMenu.fng", tools::fng::main_menu_package()});
        archive.push_back({tools::fng::kShellFont, {}});
        Archive(archive);
        // The sound switch is global, so its old value is kept and TearDown puts it back for the
        // tests that follow.
        m_soundWasDisabled = g_bDisableSound;
        g_bDisableSound = 0;
        // The pause menu has a say in whose profile a screen edits, so each test starts with it
        // closed.
        g_PauseScreen.m_bPaused = 0;
    }
    void TearDown() override {
        g_bDisableSound = m_soundWasDisabled;
        g_PauseScreen.m_bPaused = 0;
        ProfileFixture::TearDown();
    }
    // The pad's direction on the named button of the handler's package.
    void On(PackageHandler& h, const char* button, const char* pad) {
        FEObject* b = h.m_pPackage->FindObjectByName(button);
        ASSERT_NE(b, nullptr) << button;
        // The button is made current before the sounds are cleared, so after On returns the log
        // holds just what the pad's direction played. A failed ASSERT above leaves On but not the
        // calling test.
        h.m_pPackage->SetCurrentButton(g_Shell.GetEngine(), b, false);
        Sounds();
        Send(h, pad);
    }
    std::string Current(PackageHandler& h) {
        FEObject* b = h.m_pPackage ? h.m_pPackage->currentButton : nullptr;
        return b && b->name ? b->name : "<none>";
    }
    // Reads the volume the sound system is using now, which can differ from the handler's saved
    // one and the profile's.
    static float Music() {
        float sfx = 0, music = 0;
        SoundGetVolumes(&sfx, &music);
        return music;
    }
    int m_soundWasDisabled = 0;
};

TEST_F(Options, SoundFormatWrapsBothWaysAndShowsOneMode) {
    auto& h = Screen<HandlerAudioConfig>("Audio.fng");
    Send(h, "Audio Config Setup");
    // The modes run Mono 0, Stereo 1, Dolby 2. Left from 0 wraps to 2 and right from 2 wraps to 0.
    struct Case {
        int from;
        const char* pad;
        int to;
        const char* shown;
    } cases[] = {{0, "Pad_Left", 2, "Dolby"}, {2, "Pad_Right", 0, "Mono"}, {1, "Pad_Right", 2, "Dolby"}};
    for (const Case& c : cases) {
        h.m_mode = c.from;
        On(h, "Sound Format button", c.pad);
        EXPECT_EQ(h.m_mode, c.to) << c.from << " " << c.pad;
        EXPECT_EQ(Sounds(), "ToggleOn");
        // All three labels are checked, since a label left on from the mode before would show two
        // modes together.
        for (const char* mode : {"Mono", "Stereo", "Dolby"})
            EXPECT_EQ(Script("Audio.fng", mode), std::strcmp(mode, c.shown) == 0 ? "Show" : "Hide") << mode;
    }
    On(h, "Subtitles button", "Pad_Right");
    // The expected script and sound are taken from the handler's flag after the press, so the
    // check holds whichever way the setting started.
    EXPECT_EQ(Script("Audio.fng", "Subtitles On"), h.m_subtitles ? "Show" : "Hide");
    EXPECT_EQ(Sounds(), h.m_subtitles ? "ToggleOn" : "ToggleOff");
}

TEST_F(Options, AnUnconfirmedSetUpPutsTheFirstVolumesBackAndAConfirmStoresTheLiveOnes) {
    SPlayerProfile& profile = m_record->profiles[0];
    // The profile's volumes (0.8 and 0.5) and the live ones (0.3 and 0.2) all differ, so each
    // check below shows which source a value came from.
    profile.sfxVolume = 0.8f;
    profile.musicVolume = 0.5f;
    SoundSetVolumes(0.3f, 0.2f);
    // The package sends its set-up as it comes up: a new screen starts confirmed, so the live volumes
    // are saved and the profile's made live.
    auto& h = Screen<HandlerAudioConfig>("Audio.fng");
    // The set-up keeps the live 0.2 for a later revert and only then makes the profile's 0.5 live.
    EXPECT_FLOAT_EQ(h.m_savedMusic, 0.2f);
    EXPECT_FLOAT_EQ(Music(), 0.5f);

    FEObject* knob = h.m_pPackage->FindObjectByName("music volume knob");
    ASSERT_NE(knob, nullptr);
    // A step is taken before the position is read, and again after the press, so that the knob is
    // where its volume puts it both times.
    Step();
    const float before = knob->GetPosition().x;
    On(h, "Music Volume button", "Pad_Left");
    // One press is a step of 0.1, so 0.5 becomes 0.4.
    EXPECT_FLOAT_EQ(Music(), 0.4f);
    EXPECT_EQ(Sounds(), "SliderDown");
    Step();
    EXPECT_LT(knob->GetPosition().x, before) << "the knob moves left";
    // A second set-up with no confirm between goes back to the saved 0.2 and not to the profile's
    // 0.5.
    Send(h, "Audio Config Setup");
    EXPECT_FLOAT_EQ(Music(), 0.2f) << "unconfirmed: the volumes of the first set-up";

    On(h, "Music Volume button", "Pad_Right");
    On(h, "Subtitles button", "Pad_Right");
    // The flag is kept from before the confirm, so the profile is compared with what the player
    // had chosen.
    const bool subtitles = h.m_subtitles != 0;
    Sounds();
    Send(h, "Audio Config Confirm");
    EXPECT_EQ(h.m_confirmed, 1);
    // The music went from the restored 0.2 up one step to 0.3. The effects were never moved, so
    // their live 0.3 replaces the profile's 0.8.
    EXPECT_FLOAT_EQ(profile.musicVolume, 0.3f);
    EXPECT_FLOAT_EQ(profile.sfxVolume, 0.3f);
    EXPECT_EQ(profile.HasOption(OPTION_SUBTITLES), subtitles);
    EXPECT_EQ(Sounds(), "DrumSelect");
}

TEST_F(Options, SensitivityStepsClampSilentlyAndAConfirmWritesTheRecord) {
    auto& h = Screen<HandlerControllerOptions>("ControllerOptions.fng");
    Send(h, "Controller Setup");
    EXPECT_EQ(Text("ControllerOptions.fng", "Vibrate text"), "VIBRATION");
    // A step is 0.1 and the range is 0 to 1. From 0.5 the value moves with a sound; 0.95 + 0.1 is
    // held at 1.0 and 0.05 - 0.1 at 0.0, both without one, although the value did change.
    struct Case {
        float from;
        const char* pad;
        float to;
        const char* sound;
    } cases[] = {{1.0f, "Pad_Right", 1.0f, ""},         {0.95f, "Pad_Right", 1.0f, ""},
                 {0.5f, "Pad_Right", 0.6f, "SliderUp"}, {0.5f, "Pad_Left", 0.4f, "SliderDown"},
                 {0.05f, "Pad_Left", 0.0f, ""}};
    for (const Case& c : cases) {
        h.m_sensitivity = c.from;
        On(h, "Analog Sensitivity button", c.pad);
        // Compared with a tolerance, because steps of 0.1 are not exact in floating point.
        EXPECT_NEAR(h.m_sensitivity, c.to, 1e-6) << c.from << " " << c.pad;
        EXPECT_EQ(Sounds(), c.sound) << c.from << " " << c.pad;
    }
    h.m_turnSpeed = 0.25f;
    On(h, "Crosshairs button", "Pad_Right");
    // On clears the log before its own press, which drops the sound of the crosshairs change; the
    // check below hears the cook button alone.
    On(h, "Grenade Cook button", "Pad_Right");
    EXPECT_EQ(Sounds(), "ToggleOn") << "the cook flag flips with its sound";
    Send(h, "Controller Options Confirm");
    const SControllerOptions& o = m_record->profiles[0].controllerOptions;
    // The last case of the table left the sensitivity at 0.0, and that is what the confirm writes.
    EXPECT_FLOAT_EQ(o.analogSensitivity, 0.0f);
    EXPECT_FLOAT_EQ(o.turnSpeed, 0.25f);
    EXPECT_EQ(o.crosshairs, h.m_crosshairs ? 1 : 0);
    EXPECT_EQ(Script("ControllerOptions.fng", "Crosshairs On"), h.m_crosshairs ? "Show" : "Hide");
}

// The stored setting counts the layouts from 0: "Preset 1" to "Preset 3" are 0 to 2 and "Custom 1"
// is 3. "Preset 4" has a button on the screen, but it is disabled and selects nothing.
TEST_F(Options, LayoutsPreviewConfirmAndRevertAndOnlyLayoutButtonsWrite) {
    SPlayerProfile& profile = m_record->profiles[0];
    profile.controllerSetting = 1;
    auto& h = Screen<HandlerControllerLayout>("ControllerBackground.fng");
    Send(h, "Controller Setup");
    EXPECT_EQ(Current(h), "Preset 2");
    EXPECT_FALSE(Enabled("ControllerBackground.fng", "Preset 4"));

    // The preview goes into the profile at once, so leaving without a confirm needs the revert.
    // That puts back the setting found at set-up, or the one confirmed last.
    Send(h, "Temp Confirm Preset", "Custom 1");
    EXPECT_EQ(profile.controllerSetting, 3) << "previewed";
    Send(h, "Revert Config");
    EXPECT_EQ(profile.controllerSetting, 1);
    EXPECT_EQ(Current(h), "Preset 2");

    Send(h, "Confirm Preset", "Preset 3");
    EXPECT_EQ(profile.controllerSetting, 2);
    Send(h, "Revert Config");
    EXPECT_EQ(profile.controllerSetting, 2) << "a confirmed layout is the one reverted to";

    // Neither sender stands for a layout, so both messages must leave the setting at 2 whether
    // they preview or confirm.
    for (const char* sender : {"Preset 4", "Title"}) {
        Send(h, "Confirm Preset", sender);
        Send(h, "Temp Confirm Preset", sender);
        EXPECT_EQ(profile.controllerSetting, 2) << sender;
    }
    Send(h, "Confirm Preset");
    EXPECT_EQ(profile.controllerSetting, 2) << "no sender";
}

TEST_F(Options, CustomKeysStepWrapAndWriteTheirKindsCodes) {
    SPlayerProfile& profile = m_record->profiles[0];
    // Settings from 3 up are the custom layouts, so 4 is custom layout 4 - 3 = 1, shown to the
    // player as "CUSTOM 2".
    profile.controllerSetting = 4;
    // Codes not set below stay at -1, which means no key.
    short codes[LAYOUT_CODES];
    for (short& c : codes)
        c = -1;
    codes[7] = 10;   // fire: analog key 10, the first row
    codes[8] = 2048; // reload: the first row's button
    codes[0] = 16;   // the right stick moves
    codes[1] = 18;
    codes[2] = 17;
    codes[3] = 15;
    // Stored before the screen is opened, because the set-up reads the layout from the profile and
    // works out each row's choice from its codes.
    g_GameSettings.SetControllerButtons(0, 1, codes, LAYOUT_CODES);
    auto& h = Screen<HandlerCustomController>("CustomController.fng");
    Send(h, "Setup Custom");
    EXPECT_EQ(h.m_layout, 1);
    // Function 9 is the stick scheme. It has no code of its own: the four codes in slots 0 to 3
    // are matched together against the known schemes, and the second one fits.
    EXPECT_EQ(HandlerCustomController::s_choice[9], 1) << "the stick scheme is matched";
    EXPECT_EQ(Text("CustomController.fng", "Analog stick string"), "RIGHT STICK MOVES");
    EXPECT_EQ(Text("CustomController.fng", "Config name text"), "CUSTOM 2");
    EXPECT_EQ(Script("CustomController.fng", "Config Invalid text"), "Hide");
    EXPECT_EQ(Script("CustomController.fng", "Squ_button"), "Show");

    // Fire and Reload step through the same keys but store different kinds of code: Fire keeps an
    // analog code and Reload a button code. Fire leaves the first key to the left and lands on the
    // last.
    On(h, "Fire button", "Pad_Left");
    EXPECT_EQ(h.m_codes[7], 14) << "wraps to the last key, its analog code";
    EXPECT_EQ(Sounds(), "SliderDown");
    On(h, "Reload button", "Pad_Right");
    EXPECT_EQ(h.m_codes[8], 512) << "the next key, its button code";
    On(h, "Analog stick button", "Pad_Right");
    // One press changes the scheme as a whole. Slot 0 goes from 16 to 18, while slot 2 is 17 in
    // both schemes, so both are checked.
    EXPECT_EQ(h.m_codes[0], 18);
    EXPECT_EQ(h.m_codes[2], 17) << "one-handed left";
    EXPECT_EQ(Text("CustomController.fng", "Analog stick string"), "ONE HANDED LEFT");

    Send(h, "Confirm Custom");
    short stored[LAYOUT_CODES];
    // Until the confirm the new codes are in the handler alone; reading the layout back through
    // the settings shows that they reached the profile.
    g_GameSettings.GetControllerButtons(0, 1, stored, LAYOUT_CODES);
    EXPECT_EQ(stored[8], 512);
    EXPECT_TRUE(Queued("Game Custom Configuration Validated"));
}

TEST_F(Options, SharedKeysConflictThroughTheEquivalenceButNeverForNoneOrSticks) {
    auto& h = Screen<HandlerCustomController>("CustomController.fng");
    struct Case {
        // These are rows of controllerFunctionNames. The slot found there gives the place in
        // m_codes, so a function's number is not its index into the codes.
        int a, b;         // functions
        s16 codeA, codeB; // their codes
        bool conflict;
    } cases[] = {
        {2, 3, 512, 512, true},    // two buttons on one key
        {2, 3, 512, 1024, false},  // different keys
        {0, 2, 10, 2048, true},    // fire's analog key 10 is the first row's button
        {0, 2, 10, 512, false},    // not paired
        {0, 1, 8, 8, true},        // two analog keys
        {2, 3, -1, -1, false},     // no key
        {9, 2, 16, 16, false},     // the stick scheme
    };
    for (const Case& c : cases) {
        // Every other slot gets a code that no case uses, so only the two functions under test can
        // meet. Without it, codes left by the screen's set-up could decide the result.
        for (s16& code : h.m_codes)
            code = 99;
        h.m_codes[HandlerCustomController::controllerFunctionNames[c.a].slot] = c.codeA;
        h.m_codes[HandlerCustomController::controllerFunctionNames[c.b].slot] = c.codeB;
        EXPECT_EQ(h.Conflict(c.a, c.b), c.conflict) << c.a << " " << c.b << " " << c.codeA << " " << c.codeB;
        // The order of the two functions must not matter, even where one has an analog code and
        // the other a button code.
        EXPECT_EQ(h.Conflict(c.b, c.a), c.conflict);
    }
}

TEST_F(Options, APresetSelectedLeavesTheCustomLayoutsAlone) {
    SPlayerProfile& profile = m_record->profiles[0];
    profile.controllerSetting = 1;
    // A copy of the whole profile from before the screen opens, so that a write by the set-up
    // would be noticed as well as one by the confirm.
    const SPlayerProfile before = profile;
    auto& h = Screen<HandlerCustomController>("CustomController.fng");
    Send(h, "Setup Custom");
    // Setting 1 is a preset, so there is no custom layout to edit. With -1 the key change and the
    // confirm must both do nothing, down to the message that would report a valid layout.
    EXPECT_EQ(h.m_layout, -1);
    On(h, "Reload button", "Pad_Right");
    Send(h, "Confirm Custom");
    EXPECT_EQ(std::memcmp(profile.customLayout, before.customLayout, sizeof before.customLayout), 0);
    EXPECT_FALSE(Queued("Game Custom Configuration Validated"));
}

TEST_F(Options, TheDisplayBitGoesToThePlayersOwnRecordAndCrosshairsToHisProfile) {
    auto& h = Screen<HandlerHUDPreferences>("HUD.fng");
    g_Shell.m_coopMode = 1;
    g_bCoopMultiplayer = 1; // players map to profiles
    g_Shell.m_currentPlayer = 1;
    // Player 1 is given profile 2, so the two ways of finding a record differ: the HUD bit goes to
    // profiles[1] by the player's own number, and the crosshairs go to profiles[2] through this
    // table.
    m_record->profileOfPlayer[1] = 2;
    m_record->profiles[1].SetOption(OPTION_HUD_ALWAYS_ON, false);
    m_record->profiles[2].SetOption(OPTION_HUD_ALWAYS_ON, false);
    Send(h, "HUD Setup");
    EXPECT_EQ(Script("HUD.fng", "HUD Automatic"), "Show");
    On(h, "HUD button", "Pad_Right");
    // One press plays the sound twice; the log joins the names with a space.
    EXPECT_EQ(Sounds(), "ToggleOn ToggleOn");
    On(h, "Crosshairs button", "Pad_Left");
    Send(h, "HUD Config Confirm");
    EXPECT_TRUE(m_record->profiles[1].HasOption(OPTION_HUD_ALWAYS_ON)) << "the record of slot 1";
    EXPECT_FALSE(m_record->profiles[2].HasOption(OPTION_HUD_ALWAYS_ON));
    EXPECT_EQ(m_record->profiles[2].controllerOptions.crosshairs, h.m_crosshairs ? 1 : 0);
    EXPECT_EQ(Script("HUD.fng", "HUD On"), "Show");

    // Switched off again but not confirmed, so the record still says on and the revert brings back
    // 1.
    On(h, "HUD button", "Pad_Right");
    Send(h, "HUD Config Revert");
    EXPECT_EQ(h.m_hud, 1) << "read back from the record";
    g_Shell.m_coopMode = 0;
}

TEST_F(Options, DifficultyShowsItsButtonDescriptionAndMark) {
    // The difficulty is stored as a number: 3 selects the Hard button and its description, and
    // "Set Difficulty Easy" below stores 1.
    g_GameSettings.Set_currentDifficulty(3);
    auto& h = Screen<HandlerDifficulty>("Difficulty.fng");
    Send(h, "Setup Difficulty");
    EXPECT_EQ(Current(h), "Hard text");
    EXPECT_EQ(Text("Difficulty.fng", "Difficulty text 1"), "THE ENEMY RARELY MISSES");
    EXPECT_EQ(Script("Difficulty.fng", "Hard Mark"), "Show");
    Send(h, "Set Difficulty Easy");
    EXPECT_EQ(g_GameSettings.Get_currentDifficulty(), 1);
    // Both marks are checked, as the old one has to be hidden when the new one is shown.
    EXPECT_EQ(Script("Difficulty.fng", "Easy Mark"), "Show");
    EXPECT_EQ(Script("Difficulty.fng", "Hard Mark"), "Hide");
    // "Title" is an object of the package but no difficulty, so the description has to be cleared
    // and not left at the last one shown.
    h.m_pPackage->SetCurrentButton(g_Shell.GetEngine(), h.m_pPackage->FindObjectByName("Title"), false);
    Send(h, "Difficulty Highlighted");
    EXPECT_EQ(Text("Difficulty.fng", "Difficulty text 2"), "") << "no difficulty highlighted";
}

TEST_F(Options, LanguagesWrapAndApplyAtOnce) {
    // The stored language and its place in the list are different numbers: language 7 is found at
    // position 5.
    m_record->language = 7; // position 5
    auto& h = Screen<HandlerLanguageMenu>("LanguageSelection.fng");
    Send(h, "Setup Menu");
    EXPECT_EQ(h.m_position, 5);
    // Set to a value that is no language before each press, so what is read afterwards can only
    // have been written by that press.
    m_record->language = -1;
    Send(h, "Pad_Right");
    // Positions run from 1 to 5: right from 5 wraps to 1, and left from 1 wraps back to 5.
    EXPECT_EQ(h.GetObjectListIndex("LanguageList"), 1u);
    EXPECT_EQ(m_record->language, LANGUAGE_ENGLISH) << "applied";
    m_record->language = -1;
    Send(h, "Pad_Left");
    EXPECT_EQ(h.GetObjectListIndex("LanguageList"), 5u);
    EXPECT_EQ(m_record->language, LANGUAGE_ENGLISH);
}

TEST_F(Options, LeavingTheHubSavesOnlyChangedProfiles) {
    // The hub tells a change by comparing this kept checksum with a new one, so it is first
    // brought up to date to make the profiles count as unchanged.
    g_Shell.m_profilesCRC = static_cast<int>(g_GameSettings.GetProfilesCRCValue());
    auto& h = Screen<HandlerGameOptions>("Option_overlay.fng");
    Send(h, "Options Exit");
    EXPECT_TRUE(Queued("Options Unchanged"));
    g_Shell.m_coopMode = 1;
    // Unchanged profiles in co-op lead back to the co-op options and not out with the ordinary
    // message.
    Send(h, "Options Exit");
    EXPECT_TRUE(Queued("Goto CoopOptions"));
    g_Shell.m_coopMode = 0;

    // A single changed field is enough to alter the checksum.
    m_record->profiles[0].musicVolume = 0.125f;
    Send(h, "Options Exit");
    // The exit also takes over the new checksum, so the same change is not reported again at the
    // next exit. The save prompt follows some steps later.
    EXPECT_EQ(g_Shell.m_profilesCRC, static_cast<int>(g_GameSettings.GetProfilesCRCValue()));
    Step(3);
    EXPECT_NE(Active("SaveConfirmProfile.fng"), nullptr) << Reports();
}

TEST_F(Options, TheHubHidesWhatCoopDoesNotOffer) {
    g_Shell.m_coopMode = 1;
    auto& h = Screen<HandlerGameOptions>("Option_overlay.fng");
    Send(h, "Setup Menu");
    EXPECT_EQ(Script("Option_overlay.fng", "Option Choreography"), "CoopMode");
    EXPECT_FALSE(Enabled("Option_overlay.fng", "Multiplayer text"));
    // The same open screen is set up again outside co-op, so the set-up has to turn the button
    // back on and not merely leave it alone. The online button stays off here too.
    g_Shell.m_coopMode = 0;
    Send(h, "Setup Menu");
    EXPECT_TRUE(Enabled("Option_overlay.fng", "Multiplayer text"));
    EXPECT_FALSE(Enabled("Option_overlay.fng", "Online Options button"));
}

TEST(CoopSequence, NextEntryWrapsBothWaysAndStartsOverForAStranger) {
    const int two[2] = {1, 0};
    const int three[3] = {4, 7, 9};
    // With no list or a count of 0 the current value comes back unchanged. Past either end the
    // search wraps: in 4, 7, 9 a step back from 4 gives 9. A value not in the list, such as 5,
    // starts at the first entry going forward and at the last going back.
    struct Case {
        const int* values;
        int count, direction, current, next;
    } cases[] = {
        {nullptr, 2, 1, 5, 5}, {two, 0, 1, 5, 5},    {two, 2, 1, 1, 0},   {two, 2, 1, 0, 1},
        {two, 2, -1, 1, 0},    {three, 3, 0, 9, 4},  {three, 3, -1, 4, 9}, {three, 3, 1, 5, 4},
        {three, 3, -1, 5, 9},  {three, 3, -1, 7, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandlerCoopGameOptions::GetNextEntryInSequence(c.values, c.count, c.direction, c.current), c.next)
            << c.count << " " << c.direction << " " << c.current;
}

TEST_F(Options, CoopOptionsOpenHorizontalWithSharingAndToggleTheSplit) {
    // The split flags start on and sharing is left off, the opposite of what the screen should
    // open with, so every expected flag has to be changed by the opening itself. Friendly fire is
    // the one that must come through untouched.
    m_record->modeFlags = MODE_FRIENDLY_FIRE | MODE_COOP_AUTO_SPLIT | MODE_COOP_VERTICAL_SPLIT | (1u << 23);
    auto& h = Screen<HandlerCoopGameOptions>("CoopGameOptions.fng");
    const u32 flags = m_record->modeFlags;
    EXPECT_EQ(flags & (MODE_COOP_AUTO_SPLIT | MODE_COOP_VERTICAL_SPLIT | (1u << 23)), 0u);
    EXPECT_TRUE(flags & MODE_COOP_SHARE_HEALTH);
    EXPECT_TRUE(flags & MODE_COOP_SHARE_AMMO);
    EXPECT_TRUE(flags & MODE_FRIENDLY_FIRE) << "friendly fire keeps its state";
    EXPECT_EQ(Script("CoopGameOptions.fng", "SplitHorizontal"), "Show");
    EXPECT_EQ(Script("CoopGameOptions.fng", "ShareHealthOn"), "Show");
    EXPECT_EQ(Script("CoopGameOptions.fng", "MapNumberText"), "Show");

    // Two presses go to vertical and back to horizontal. The automatic split has a label of its
    // own but is never reached by the button.
    for (const auto& [shown, sound] : {std::pair{"SplitVertical", "ToggleOn"}, {"SplitHorizontal", "ToggleOff"}}) {
        On(h, "SplitButton", "Pad_Right");
        EXPECT_EQ(Script("CoopGameOptions.fng", shown), "Show");
        EXPECT_EQ(Script("CoopGameOptions.fng", "SplitAuto"), "Hide");
        EXPECT_EQ(Sounds(), sound);
    }
    On(h, "ShareAmmoButton", "Pad_Left");
    EXPECT_FALSE(m_record->modeFlags & MODE_COOP_SHARE_AMMO);
    EXPECT_EQ(Script("CoopGameOptions.fng", "ShareAmmoOff"), "Show");
    EXPECT_EQ(Sounds(), "ToggleOff");
    // The map button answers the direction without a sound.
    On(h, "MapSelectionButton", "Pad_Right");
    EXPECT_EQ(Sounds(), "");
}

TEST_F(Options, CoopBackForgetsTheSlotAndStartRestoresIt) {
    auto& h = Screen<HandlerCoopGameOptions>("CoopGameOptions.fng");
    // The slot is static and outlives the screen, so Back has to reset it to -1, no slot;
    // otherwise the next start would resume an old game.
    HandlerCoopGameOptions::mSaveSlot = 3;
    Send(h, "Pad_Back");
    EXPECT_EQ(HandlerCoopGameOptions::mSaveSlot, -1);
    EXPECT_TRUE(Queued("Go Back"));

    // A fresh start: the first co-op level.
    Send(h, "Start Coop Multiplayer");
    // With no slot chosen, the start goes to mission 5, level 1, one of the two levels the fixture
    // put on the disc.
    EXPECT_EQ(g_GameSettings.GetNextMission(), 5u);
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 1u);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    EXPECT_TRUE(m_record->modeFlags & MODE_COOP);
    // Cleared by hand, so that the second start has to set it again for the check below to pass.
    g_GameFlow.m_bExitLevel = 0;

    // Resuming the second player's slot 3 (mission 5, level 2).
    g_Shell.m_coopMode = 1;
    g_Shell.m_currentPlayer = 1;
    // The slot is looked up through the second player: player 1 has profile 1, and slot 3 of that
    // profile holds mission 5, level 2.
    m_record->profileOfPlayer[1] = 1;
    m_record->profiles[1].saveSlots[3].SetMissionAndLevel(5, 2);
    g_GameSettings.SetNextMissionAndLevel(5, 2, 0);
    HandlerCoopGameOptions::mSaveSlot = 3;
    Send(h, "Start Coop Multiplayer");
    // The resumed slot is copied into the current save, which is where its mission and level are
    // read back.
    EXPECT_EQ(m_record->currentSave.Mission(), 5);
    EXPECT_EQ(m_record->currentSave.Level(), 2);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    g_GameFlow.m_bExitLevel = 0;
    g_Shell.m_coopMode = 0;
}

TEST_F(Options, TheCoopJoinScreenOpensBothHalvesAndGoesOnToTheTwoPlayerMenu) {
    auto& h = Screen<HandlerCoop4WaySplit>("Coop4WaySplit.fng");
    // Opening the screen is enough to switch co-op on and fix the count at two, before any pad has
    // joined.
    EXPECT_EQ(g_Shell.m_coopMode, 1);
    EXPECT_EQ(h.m_numPlayers, 2);
    EXPECT_EQ(m_record->numPlayers, 2);
    std::vector<u32> masks;
    for (FEPackage* p = g_Shell.GetEngine()->activePackages.GetFirst(); p; p = FENextPackage(p))
        if (std::string(p->GetFilename()) == "MPJoin.fng") masks.push_back(p->controlMask);
    // The masks are gathered from the active join screens, but only their number is compared: one
    // for each half.
    EXPECT_EQ(masks.size(), 2u) << Reports();
    // Called directly in place of the pads joining; the steps after it let the engine exchange the
    // packages before the new one is looked for.
    h.GotoNextScreen();
    Step(2);
    EXPECT_NE(Active("CoopTwoPlayerCampaign.fng"), nullptr) << Reports();
    g_Shell.m_coopMode = 0;
}

} // namespace
} // namespace shell_test
