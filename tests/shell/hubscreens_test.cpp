// The shell's film table from configuration text, and the hub screens on the sample disc's menus:
// the main menu's return to single player, the level screen's launches and films, the film
// gallery's unlocking, playing and subtitles, and the bonus screen's entries and toggles.
#include "tests/shell/shell_fixture.h"

#include "source/FEEngine/feengine.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/configfile.h"
#include "source/input/device.h"
#include "source/input/inputmanager.h"
#include "source/shell/hubscreens.h"
#include "source/shell/shellfactory.h"
#include "source/sound/soundsystem.h"
#include "tests/support/coop_program.h"
#include "tools/config/gamecfg_writer.h"
#include "tools/feloc/feloc_writer.h"
#include "tools/mad/mad_writer.h"

#include <cstring>
#include <string>

namespace shell_test {
namespace {

// --- the film table ------------------------------------------------------------------------------

CShellMovieSettings LoadTable(const tools::config::GameCfgWriter& w) {
    // The text is parsed straight from the writer's buffer with its length passed explicitly, so
    // `w` has to stay alive while the table loads. What comes back is a default table with the
    // loaded keys laid over it.
    CShellMovieSettings table;
    CConfigFile config(w.text().data(), static_cast<u32>(w.text().size()), "game.cfg");
    table.Load(config);
    return table;
}

// Each value spells out its own level, kind and part, so a key stored in the wrong slot shows up
// by name. For instance "11animtime" may only turn up as the time of the anim film at index 10.
TEST(ShellFilmTable, ReadsEveryKeyOfItsSections) {
    tools::config::GameCfgWriter w;
    w.section("game").key("movie_font", "f.gfn").key("movie_back", "b.gsh");
    w.key("credits_movie", "c.mad").key("credits_text", "c.loc").key("credits_time", "c.sub");
    // Levels 1 and 11 are the two ends of the table. Rows are indexed by level minus one, so they
    // land at indices 0 and 10.
    for (int level : {1, 11}) {
        w.section("1_" + std::to_string(level));
        for (const char* kind : {"historical", "veteran", "anim", "letter"})
            for (const char* part : {"movie", "text", "time"})
                w.key(std::string(kind) + "_" + part, std::to_string(level) + kind + part);
    }
    // The demo film comes from the section of a level beyond the table's eleven. It therefore has
    // a field of its own and no row under `kinds`.
    w.section("1_16").key("demo_movie", "d.mad").key("demo_text", "d.loc").key("demo_time", "d.sub");
    const CShellMovieSettings t = LoadTable(w);
    EXPECT_EQ(t.m_loaded, 1);
    EXPECT_STREQ(t.movie_font, "f.gfn");
    EXPECT_STREQ(t.movie_back, "b.gsh");
    EXPECT_STREQ(t.credits.movie, "c.mad");
    EXPECT_STREQ(t.credits.text, "c.loc");
    EXPECT_STREQ(t.credits.time, "c.sub");
    EXPECT_STREQ(t.demo.movie, "d.mad");
    EXPECT_STREQ(t.demo.time, "d.sub");
    EXPECT_STREQ(t.kinds[MOVIE_HISTORICAL][0].movie, "1historicalmovie");
    EXPECT_STREQ(t.kinds[MOVIE_VETERAN][0].text, "1veterantext");
    EXPECT_STREQ(t.kinds[MOVIE_ANIM][10].time, "11animtime");
    EXPECT_STREQ(t.kinds[MOVIE_LETTER][10].movie, "11lettermovie");
    // Index 4 is level 5, for which no section was written.
    EXPECT_STREQ(t.kinds[MOVIE_LETTER][4].movie, "") << "a level without its section has no films";
}

// Covers the loader's edges and the bounds of the lookup. Level 2 has a section with a single key,
// which must fill index 1 and need none of its neighbours.
TEST(ShellFilmTable, MissingKeysLongValuesAndLevelsOutsideTheTable) {
    tools::config::GameCfgWriter w;
    // 600 characters exceed the field, so 511 of them and the terminator are what remains.
    w.section("game").key("movie_font", std::string(600, 'x'));
    w.section("1_2").key("letter_movie", "l.mad");
    CShellMovieSettings t;
    // Filled before the load, so the later check can tell "left alone" from "cleared to empty".
    std::strcpy(t.credits.movie, "kept");
    CConfigFile config(w.text().data(), static_cast<u32>(w.text().size()), "game.cfg");
    t.Load(config);
    EXPECT_EQ(std::strlen(t.movie_font), 511u) << "cut to its field";
    EXPECT_STREQ(t.credits.movie, "kept") << "a missing key leaves its field";
    EXPECT_STREQ(t.kinds[MOVIE_LETTER][1].movie, "l.mad");
    CShellMovieSettings empty;
    for (int level : {0, 12, -1})
        EXPECT_EQ(empty.GetMoviePathsStruct(MOVIE_HISTORICAL, level), nullptr) << level;
    // The level is valid here, so the null result comes from the kind alone: 4 is refused as a
    // film kind.
    EXPECT_EQ(empty.GetMoviePathsStruct(static_cast<EMovieType>(4), 1), nullptr);
    // The lookup hands out the address of the table's own entry, and level 11, the last one
    // accepted, maps to index 10.
    EXPECT_EQ(empty.GetMoviePathsStruct(MOVIE_LETTER, 11), &empty.kinds[MOVIE_LETTER][10]);
}

// --- the screens ---------------------------------------------------------------------------------

// Films "data/movies/hN.mad" of a few pictures: the player logs each one it opens.
std::vector<u8> TinyFilm() {
    // Encoded once and kept for the whole run, because every test's set-up asks for these bytes
    // ten times.
    static const std::vector<u8> bytes = tools::mad::write_movie(tools::mad::encode_movie(32, 16, 2, "keem").chunks);
    return bytes;
}

// Puts the sample menus, ten numbered films and a profile with nothing finished in place for each
// test, and reads results back through object scripts, selection flags and the report log. Tests
// that need something unlocked change the profile before the screen is set up, since the set-up is
// what reads it.
class HubScreens : public ShellTest {
protected:
    // The extra disc files are listed before the base set-up runs. The record, the game settings
    // and the archive are touched after it.
    void SetUp() override {
        // The levels the launches choose are on this disc.
        for (const char* level : {"data/1/1_1/comp.viv", "data/1/1_11/comp.viv", "data/5/5_3/comp.viv"})
            m_extraDiscFiles.push_back({level, {0}});
        // Each film carries its number in its name, so the log alone tells which one was played
        // and in what order.
        for (int n = 1; n <= 10; ++n)
            m_extraDiscFiles.push_back({"data/movies/h" + std::to_string(n) + ".mad", TinyFilm()});
        ShellTest::SetUp();
        m_record->currentSave.SetMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);
        // The cheat switches are global. They are reset here and again in TearDown so that neither
        // an earlier test nor this one leaks a bonus into another.
        g_cheats.Reset();
        g_GameSettings.InitializeFinishedLevelData(0);
        Archive({{"MainMenu.fng", tools::fng::main_menu_package()},
                 {"Level01.fng", tools::fng::level_menu_package()},
                 {"HistoricalMovies.fng", tools::fng::movie_gallery_package()},
                 {"Bonus_overlay.fng", tools::fng::bonus_package()},
                 {tools::fng::kShellFont, {}}});
        ShellFactory::SetNameTable({});
    }
    // The main menu test raises these globals on purpose. Lowering them here keeps later tests in
    // single player even if that test fails before the menu clears them.
    void TearDown() override {
        g_cheats.Reset();
        g_bCoopMultiplayer = 0;
        g_bInMultiplayerMode = 0;
        g_bTeamDM = 0;
        ShellTest::TearDown();
    }

    // The screen's package shown on its own, set up, and its handler.
    template <typename H> H& Screen(const char* name) {
        // The two steps let the package come up and its set-up reach the handler before anything
        // is inspected.
        Start(name);
        Step(2);
        FEPackage* p = Active(name);
        EXPECT_NE(p, nullptr) << Reports();
        // The cast checks that the shell attached the expected handler class to this package;
        // another class gives null.
        H* h = p ? dynamic_cast<H*>(g_Shell.m_handlers.at(p)) : nullptr;
        EXPECT_NE(h, nullptr);
        return *h;
    }
    // Gives null when the package is not active or has no such object. Script and Enabled both
    // build on that.
    FEObject* Object(const char* package, const char* name) {
        FEPackage* p = Active(package);
        return p ? p->FindObjectByName(name) : nullptr;
    }
    // A missing object, script or name reads as an empty string, so a comparison with "Hide" or
    // "Show" fails with a message instead of crashing.
    std::string Script(const char* package, const char* name) {
        FEObject* o = Object(package, name);
        return o && o->currentScript && o->currentScript->GetName() ? o->currentScript->GetName() : "";
    }
    // Selection is independent of the script: an entry can be hidden and still take the focus
    // unless this flag is set, which is why tests check both. A missing object also reads as not
    // enabled.
    bool Enabled(const char* package, const char* name) {
        FEObject* o = Object(package, name);
        return o && !(o->flags & FE_OBJ_NOT_SELECTABLE);
    }
    // Which of the films h1-h10 the player opened, in order.
    std::string FilmsPlayed() {
        // Scans the log for the opening line of each film and returns the numbers, each followed
        // by a space: h1 then h4 gives "1 4 ".
        std::string out;
        const std::string& r = Reports();
        for (size_t at = r.find("movie data\\movies\\h"); at != std::string::npos;
             at = r.find("movie data\\movies\\h", at + 1)) {
            // The number lies between the prefix and the dot. The prefix is 19 characters long, so
            // for h10 the dot is at `at` + 21 and two digits are taken.
            const size_t dot = r.find('.', at);
            // The line counts only if the ".MAD:" of an opened film follows and "frames a second"
            // comes before the line ends. Other log lines that mention the same path are passed
            // over.
            if (r.compare(dot, 5, ".MAD:") == 0 && r.find("frames a second", dot) < r.find('\n', dot))
                out += r.substr(at + 19, dot - at - 19) + " ";
        }
        // Clearing the log makes each call report just the films since the previous one. `r`
        // refers to that same log, so it must not be read after this.
        Reports().clear();
        return out;
    }
    // Historical films 1-10 of level n are hN (n = 1..10).
    void HistoricalFilms(EMovieType type = MOVIE_HISTORICAL) {
        // Level n goes to index n - 1, and the entry of level 11 is left as it was. The tests call
        // this after starting the shell, so that their paths are the ones in force when a film is
        // asked for.
        for (int n = 1; n <= 10; ++n)
            std::snprintf(g_Shell.m_movieSettings.kinds[type][n - 1].movie, _ShellMoviePaths::NAME_SIZE,
                          "data\\movies\\h%d.mad", n);
    }
};

TEST_F(HubScreens, TheMainMenuReturnsToSinglePlayer) {
    // Leaves the state a three-player session would leave behind, so every value checked below has
    // to be changed by the menu's set-up.
    g_bTeamDM = g_bInMultiplayerMode = g_bCoopMultiplayer = 1;
    g_NumPlayers = 3;
    m_record->numPlayers = 3;
    m_record->modeFlags = MODE_MULTIPLAYER | MODE_COOP | MODE_TEAM_DEATHMATCH | MODE_FRIENDLY_FIRE;
    std::strcpy(m_record->profiles[0].name, "ABLE");
    Screen<HandlerMainMenu>("MainMenu.fng");
    // The sum is zero when all three mode switches are down.
    EXPECT_EQ(g_bTeamDM + g_bInMultiplayerMode + g_bCoopMultiplayer, 0);
    EXPECT_EQ(g_NumPlayers, 1);
    EXPECT_EQ(m_record->numPlayers, 1);
    EXPECT_EQ(m_record->modeFlags, MODE_FRIENDLY_FIRE) << "only the three mode bits are cleared";
    EXPECT_EQ(Script("MainMenu.fng", "Special Features tab"), "Hide");
    EXPECT_FALSE(Enabled("MainMenu.fng", "Special Features tab"));
    EXPECT_EQ(Script("MainMenu.fng", "Credits button"), "Show");
    EXPECT_EQ(Script("MainMenu.fng", "Language Button"), "Hide") << "a one-language build";
    // The menu text is held in the engine's own string type, so it is converted to plain
    // characters before the comparison with the profile's name.
    FEString* name = Object("MainMenu.fng", "Profile Name text")->AsString();
    char text[16] = {};
    name->text.Convert(text, sizeof text);
    EXPECT_STREQ(text, "ABLE");
}

// Each row runs a level screen by hand through set-up and launch, then checks the next level and
// the player layout written to the record.
TEST_F(HubScreens, LaunchesWriteTheNextLevelAndTheirLayout) {
    struct Case {
        const char* what;
        const char* package;
        int coop;
        int accept; // the pad that last pressed Accept, -1 none
        unsigned mission, level;
        // `players` and `joined` are checked for co-op rows only, and `port` for the others only.
        // The 255 in the co-op row is therefore never compared.
        u8 gameKind, players, port, joined;
        u32 modes;
    } cases[] = {
        {"campaign by START", "Level01.fng", 0, -1, 1, 1, 1, 1, 255, 0, 0},
        {"co-op", "CoopLevel03.fng", 1, 0, 5, 3, 5, 2, 255, 0x5, MODE_COOP},
        {"the eleventh level", "level11.FNG", 0, -1, 1, 11, 1, 1, 255, 0, 0},
    };
    Start();
    for (const Case& c : cases) {
        // Every row starts from a reset record with a stale multiplayer bit, so a campaign launch
        // has to clear the modes to 0 and a co-op one has to replace them.
        m_record->TotalReset();
        m_record->currentSave.SetMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);
        m_record->numPlayers = 1;
        m_record->modeFlags = MODE_MULTIPLAYER;
        g_GameFlow.m_bExitLevel = 0;
        g_Shell.m_coopMode = c.coop;
        // Bits 0 and 2 are two ready pads. A co-op launch turns them into two players and a joined
        // mask of 0x5.
        g_Shell.m_readyMask = 0x5;
        // With no pad having pressed Accept, -1 becomes 255 in this byte, the value expected in
        // `pauseController` after a campaign launch.
        g_Shell.GetEngine()->indexPadLastPressedAccept = static_cast<u8>(c.accept);
        HandlerLevelMenu h;
        h.m_pShell = &g_Shell;
        h.m_pEngine = g_Shell.GetEngine();
        // The handler takes its level from the package name, whatever the letter case:
        // "level11.FNG" gives mission 1 level 11, and "CoopLevel03.fng" gives mission 5 level 3.
        h.Init(c.package);
        h.HandleEvent(FEHashUpper("Launch Level"), nullptr, 1);
        EXPECT_EQ(g_GameFlow.m_bExitLevel, 0) << c.what << ": no level before the set-up";
        h.HandleEvent(FEHashUpper("Setup Level Menu"), nullptr, 1);
        h.HandleEvent(FEHashUpper("Launch Level"), nullptr, 1);
        EXPECT_EQ(g_GameFlow.m_bExitLevel, 1) << c.what;
        EXPECT_EQ(g_GameSettings.GetNextMission(), c.mission) << c.what;
        EXPECT_EQ(g_GameSettings.GetNextLevel(), c.level) << c.what;
        EXPECT_EQ(m_record->gameKind, c.gameKind) << c.what;
        EXPECT_EQ(m_record->modeFlags, c.modes) << c.what;
        if (c.coop) {
            EXPECT_EQ(m_record->numPlayers, c.players) << c.what;
            EXPECT_EQ(m_record->joinedPlayers, c.joined) << c.what;
        } else {
            EXPECT_EQ(m_record->pauseController, c.port) << c.what;
        }
    }
    // The shell is global, so the co-op choice of the last rows must not reach the next test.
    g_Shell.m_coopMode = 0;
}

// The co-op program launches co-op only after its set-up screens: a second pad merely plugged into
// port 1 leaves the launch a campaign one.
TEST_F(HubScreens, APadInPortOneIsNoCoopLaunch) {
    shooter_test::ScopedCoopProgram program(true);
    // Starts from a fresh manager and binds one connected pad to each of the ports 0 and 1.
    g_inputMgr = CInputManager();
    for (int port : {0, 1}) {
        g_port_state_cur[port] = PORT_STATE_CONNECTED;
        g_inputMgr.SetController(static_cast<unsigned char>(port), static_cast<signed char>(port));
    }
    // Without an active second pad the campaign result below would prove nothing, so the test
    // stops here.
    ASSERT_TRUE(g_inputMgr.IsActive(1));
    Start();
    m_record->TotalReset();
    m_record->currentSave.SetMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);
    g_GameFlow.m_bExitLevel = 0;
    // This is the state before the co-op set-up screens. The launch goes by this value, not by the
    // number of pads connected.
    g_Shell.m_coopMode = 0;
    HandlerLevelMenu h;
    h.m_pShell = &g_Shell;
    h.m_pEngine = g_Shell.GetEngine();
    h.Init("Level01.fng");
    h.HandleEvent(FEHashUpper("Setup Level Menu"), nullptr, 1);
    h.HandleEvent(FEHashUpper("Launch Level"), nullptr, 1);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    EXPECT_EQ(g_GameSettings.GetNextMission(), 1u);
    EXPECT_EQ(m_record->modeFlags & MODE_COOP, 0u);
    EXPECT_EQ(g_Shell.m_coopMode, 0);
    // Port states and the input manager are global, so both are put back for the tests that
    // follow.
    for (int port : {0, 1})
        g_port_state_cur[port] = PORT_STATE_ABSENT;
    g_inputMgr = CInputManager();
}

TEST_F(HubScreens, LevelElevenPlaysTheFirstLevelsFilms) {
    Start();
    HistoricalFilms(MOVIE_LETTER);
    // Level 11 has a table entry of its own, left without a path here, yet the screen must play
    // film 1. Level 4 shows that other levels use their own number.
    for (const char* name : {"Level11.fng", "Level04.fng"}) {
        HandlerLevelMenu h;
        h.m_pShell = &g_Shell;
        h.Init(name);
        h.HandleEvent(FEHashUpper("Setup Level Menu"), nullptr, 1);
        h.HandleEvent(FEHashUpper("Play Letter"), nullptr, 1);
    }
    EXPECT_EQ(FilmsPlayed(), "1 4 ");
    // Sound must be running again once the films are over.
    EXPECT_FALSE(SOUND_IsPaused());
}

// Level 1's screen offers the next level of the campaign order (11) only once the profile has
// unlocked it, and then makes it current (Accept goes on to it; START still launches level 1).
TEST_F(HubScreens, TheLevelScreenHidesTheNextLevelUntilItIsUnlocked) {
    Screen<HandlerLevelMenu>("Level01.fng");
    const char* l = "Level01.fng";
    EXPECT_EQ(Script(l, "Next Level button"), "Hide");
    EXPECT_FALSE(Enabled(l, "Next Level button"));
    // The focus must not rest on a button the player cannot see.
    EXPECT_NE(Active(l)->currentButton, Object(l, "Next Level button"));
}

TEST_F(HubScreens, TheLevelScreenOffersTheNextLevelOnceUnlocked) {
    // Done before the screen is shown, because its set-up decides whether the button appears.
    g_GameSettings.UnlockLevel(11, false);
    Screen<HandlerLevelMenu>("Level01.fng");
    const char* l = "Level01.fng";
    // The current button runs "Highlight" where a shown but unfocused one would run "Show".
    EXPECT_EQ(Script(l, "Next Level button"), "Highlight") << "shown, and current";
    EXPECT_TRUE(Enabled(l, "Next Level button"));
    EXPECT_EQ(Active(l)->currentButton, Object(l, "Next Level button"));
}

TEST_F(HubScreens, AGalleryWithNothingUnlockedShowsOnlyItsNotice) {
    Screen<HandlerMovieMenu>("HistoricalMovies.fng");
    const char* g = "HistoricalMovies.fng";
    EXPECT_EQ(Script(g, "No Movies text"), "Show");
    // With no film to select, the notice itself takes the focus.
    EXPECT_EQ(Active(g)->currentButton, Object(g, "No Movies text"));
    EXPECT_EQ(Script(g, "Play All button"), "Hide");
    for (const char* b : {"button 01", "button 09", "button 10", "button 11"}) {
        EXPECT_EQ(Script(g, b), "Hide") << b;
        EXPECT_FALSE(Enabled(g, b)) << b;
    }
}

TEST_F(HubScreens, AGalleryPlaysWhatTheProfileUnlocked) {
    // Finishing a level of mission 1 opens the button with the same number. The gaps at 2, 4 and 5
    // show that each button is judged separately.
    for (int level : {1, 3, 6})
        g_GameSettings.SetPlayersFinishedLevelSuccessfully(1, level);
    HandlerMovieMenu& h = Screen<HandlerMovieMenu>("HistoricalMovies.fng");
    HistoricalFilms();
    const char* g = "HistoricalMovies.fng";
    EXPECT_EQ(Script(g, "No Movies text"), "Hide");
    EXPECT_EQ(Script(g, "Play All button"), "Show");
    EXPECT_EQ(Active(g)->currentButton, Object(g, "button 01"));
    for (int n = 1; n <= 11; ++n) {
        char b[24];
        // The precision pads to two digits, matching the object names: 1 gives "button 01" and 10
        // gives "button 10".
        std::snprintf(b, sizeof b, "button %.2d", n);
        const bool open = n == 1 || n == 3 || n == 6;
        EXPECT_EQ(Enabled(g, b), open) << b;
        if (n > 9) {
            EXPECT_EQ(Script(g, b), "Hide") << b;
        }
    }
    Reports().clear();
    h.HandleEvent(FEHashUpper("Play All"), nullptr, 1);
    // Level 2 is locked and is skipped without ending the run, unlike an unlocked film whose path
    // is missing.
    EXPECT_EQ(FilmsPlayed(), "1 3 ") << "the sixth plays only from its button";
    EXPECT_FALSE(SOUND_IsPaused());
    h.HandleEvent(FEHashUpper("Play Movie"), Object(g, "button 06"), 1);
    // Button 10 is hidden on this screen, yet a message sent in its name plays film 10: the
    // handler goes by the sender's number, not its visibility.
    h.HandleEvent(FEHashUpper("Play Movie"), Object(g, "button 10"), 1);
    h.HandleEvent(FEHashUpper("Play Movie"), Object(g, "button 11"), 1);
    h.HandleEvent(FEHashUpper("Play Movie"), nullptr, 1);
    EXPECT_EQ(FilmsPlayed(), "6 10 ") << "buttons 1-10 play; the eleventh and no sender do not";

    // A missing first film stops "Play All" at once.
    g_Shell.m_movieSettings.kinds[MOVIE_HISTORICAL][0].movie[0] = 0;
    // Film 3 is still unlocked and present, so an empty result shows that the run ended at the
    // first entry and did not step over it.
    h.HandleEvent(FEHashUpper("Play All"), nullptr, 1);
    EXPECT_EQ(FilmsPlayed(), "");
}

TEST_F(HubScreens, SpokenFilmsForceSubtitlesInOtherLanguagesAndRestoreTheOption) {
    // A language other than that of the speech, which is what makes the gallery switch subtitles
    // on while a film plays.
    m_record->language = 2;
    for (int level : {1, 2})
        g_GameSettings.SetPlayersFinishedLevelSuccessfully(1, level);
    for (const bool letters : {false, true}) {
        HandlerMovieMenu h;
        h.m_pShell = &g_Shell;
        // The package name given to Init settles the film kind, which `m_type` then holds for the
        // path cleared below.
        h.Init(letters ? "LettersFromHome.fng" : "HistoricalMovies.fng");
        Start();
        h.HandleEvent(FEHashUpper("Setup Menu"), nullptr, 1);
        HistoricalFilms(letters ? MOVIE_LETTER : MOVIE_HISTORICAL);
        // The second film is missing: "Play All" stops there, as when the player cancels a film.
        g_Shell.m_movieSettings.kinds[h.m_type][1].movie[0] = 0;
        // The option starts off, so finding it off after the run means that the forced setting was
        // undone, even though the run ended early.
        g_GameSettings.GetProfile(0)->SetOption(OPTION_SUBTITLES, false);
        Reports().clear();
        h.HandleEvent(FEHashUpper("Play All"), nullptr, 1);
        EXPECT_EQ(FilmsPlayed(), "1 ") << letters;
        EXPECT_FALSE(g_GameSettings.GetProfile(0)->HasOption(OPTION_SUBTITLES)) << letters;
    }
}

// Goes through the bonus screen twice, first with nothing earned and then with two entries, and
// follows one entry as it is switched on and off.
TEST_F(HubScreens, TheBonusScreenShowsEarnedEntriesAndTogglesThem) {
    Screen<HandlerBonusOptions>("Bonus_overlay.fng");
    const char* b = "Bonus_overlay.fng";
    EXPECT_EQ(Script(b, "No Bonuses text"), "Show");
    EXPECT_EQ(Active(b)->currentButton, Object(b, "No Bonuses text"));
    EXPECT_FALSE(Enabled(b, "bonus01 text"));
    // The shell is closed so that the next Screen call sets the package up anew and reads the
    // changed profile.
    g_Shell.Shutdown();

    // Cheat indices count from 0 and the object names from 1: index 2 is "bonus03" and index 10 is
    // "bonus11".
    for (int cheat : {2, 10})
        g_GameSettings.AddCheat(cheat);
    // Switched on before the screen exists, so the mark on "bonus11" has to come from the set-up,
    // not from a press.
    HandlerBonusOptions::SetCheatByIndex(10, true);
    HandlerBonusOptions& h = Screen<HandlerBonusOptions>(b);
    EXPECT_EQ(Script(b, "No Bonuses text"), "Hide");
    EXPECT_EQ(Script(b, "bonus03 group"), "Appear");
    EXPECT_EQ(Script(b, "bonus03 mark"), "Hide");
    EXPECT_EQ(Script(b, "bonus11 mark"), "Show");
    EXPECT_EQ(Script(b, "bonus04 group"), "Hide");
    EXPECT_TRUE(Enabled(b, "bonus03 text"));
    EXPECT_FALSE(Enabled(b, "bonus04 text"));
    EXPECT_EQ(Active(b)->currentButton, Object(b, "bonus03 text")) << "the lowest earned entry";

    // One press must change three things together: the mark on screen, the live cheat flag and the
    // bit in the profile. The second press takes the mark and the profile bit back.
    h.HandleEvent(FE_MSG_BUTTON_PRESSED, Object(b, "bonus03 text"), 1);
    EXPECT_EQ(Script(b, "bonus03 mark"), "Show");
    EXPECT_TRUE(g_cheats.IsOn(CShippingCheats::FlagOfBonus(2)));
    EXPECT_TRUE(g_GameSettings.IsCheatActive(2)) << "recorded in the profile";
    h.HandleEvent(FE_MSG_BUTTON_PRESSED, Object(b, "bonus03 text"), 1);
    EXPECT_EQ(Script(b, "bonus03 mark"), "Hide");
    EXPECT_FALSE(g_GameSettings.IsCheatActive(2));

    // Indices outside the table read as off and change nothing.
    const u32 before = m_record->profiles[0].cheatsOn;
    for (int index : {-1, 12}) {
        EXPECT_FALSE(HandlerBonusOptions::GetCheatByIndex(index));
        HandlerBonusOptions::SetCheatByIndex(index, true);
        EXPECT_FALSE(HandlerBonusOptions::ToggleCheatByIndex(index));
    }
    // The whole word is compared, not one bit, so a stray change to any other cheat would show.
    EXPECT_EQ(m_record->profiles[0].cheatsOn, before);
    EXPECT_NE(Reports().find("Illegal index in GetCheatByIndex: 12"), std::string::npos);
    EXPECT_NE(Reports().find("Illegal index in SetCheatByIndex: -1"), std::string::npos);
}

} // namespace
} // namespace shell_test
