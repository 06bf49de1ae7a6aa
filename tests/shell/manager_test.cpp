// The shell manager with tools/fng packages and a recording handler: handlers by package, message
// routing, the package stack, the shell step after a film, localisation, the pad set-up of each
// kind of level, passwords, shell sounds, films and the keyboard string.
#include "tests/shell/shell_fixture.h"

#include "platform/pad/milestones.h"
#include "source/FEEngine/felocalizer.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/input/inputmanager.h"
#include "source/sound/soundevent.h"
#include "source/sound/soundsystem.h"
#include "source/system/crc.h"
#include "source/system/tlt.h"
#include "tests/support/text_count.h"

#include <cstring>

namespace shell_test {
namespace {

using ShellManagerTest = ShellTest;

// A package whose "Init" script (100 ticks) sends "Hello" to the game at tick 10 and "Button_Pressed"
// to the sound handler at tick 20.
std::vector<u8> ShellTestTalkingPackage(const char* name) {
    using namespace tools::fng;
    Package p;
    p.name = p.fileName = name;
    Object o = Placed(FE_SimpleImage, "Talker", 1, {0, 0, 1}, {10, 10, 1}, FEColor(255, 255, 255, 255));
    o.scripts[0].length = 100;
    // An event row is message hash, target and tick. The tests find target -1 in the handler's
    // events and target -5 in its sounds, so the two rows check the two routes apart.
    o.scripts[0].events = {{FEHashUpper("Hello"), -1, 10}, {FEHashUpper("Button_Pressed"), -5, 20}};
    p.objects = {o};
    return write(p);
}

// Both events of this package go to the game. The second borrows a name that sounds like a
// command, to show that the manager gives it no meaning of its own.
std::vector<u8> ShellTestStartLevelPackage() {
    using namespace tools::fng;
    Package p;
    p.name = p.fileName = "Plain.fng";
    Object o = Placed(FE_SimpleImage, "Plain", 1, {0, 0, 1}, {10, 10, 1}, FEColor(255, 255, 255, 255));
    o.scripts[0].length = 100;
    o.scripts[0].events = {{FEHashUpper("Hello"), -1, 10}, {FEHashUpper("Start_Level"), -1, 20}};
    p.objects = {o};
    return write(p);
}

// Puts three packages on the disc: "Menu.fng" and "Other.fng" have a recording handler to be made
// for them, while "Plain.fng" has none. The first two share one script, so a message that reached
// the wrong handler would show up as a count of two.
class ShellMessages : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Archive({{"Menu.fng", ShellTestTalkingPackage("Menu.fng")},
                 {"Other.fng", ShellTestTalkingPackage("Other.fng")},
                 {"Plain.fng", ShellTestStartLevelPackage()}});
    }
};

TEST_F(ShellMessages, EachPackageHasItsOwnHandlerAndItsMessages) {
    Start("Menu.fng");
    g_Shell.Push("Other.fng");
    // A null name pushes nothing: the counts below stay at two packages and two handlers.
    g_Shell.Push(nullptr);
    Step(3); // pushed in the first step; the events of ticks 10 and 20 in the next two
    FEPackage* menu = Active("Menu.fng");
    FEPackage* other = Active("Other.fng");
    ASSERT_TRUE(menu && other) << Reports();
    // The sizes are asserted before the loop because an empty list would let the loop pass without
    // checking anything.
    ASSERT_EQ(RecordingHandler::Live().size(), 2u);
    ASSERT_EQ(g_Shell.m_handlers.size(), 2u);
    // The order of the live handlers is left open. Each one is matched to its package through its
    // own pointer, and the expected name follows from that.
    for (RecordingHandler* handler : RecordingHandler::Live()) {
        EXPECT_EQ(handler->m_pShell, &g_Shell);
        EXPECT_EQ(handler->m_pEngine, g_Shell.GetEngine());
        // The map is keyed by the package pointer and not by the name, so at() throws if a handler
        // was filed under another package.
        EXPECT_EQ(g_Shell.m_handlers.at(handler->m_pPackage), handler);
        EXPECT_STREQ(handler->m_name, handler->m_pPackage == menu ? "Menu.fng" : "Other.fng");
        ASSERT_EQ(handler->events.size(), 1u) << handler->m_name;
        EXPECT_EQ(handler->events[0].message, FEHashUpper("Hello"));
        EXPECT_EQ(handler->events[0].object, handler->m_pPackage->FindObjectByName("Talker"));
        ASSERT_EQ(handler->sounds.size(), 1u) << handler->m_name;
        EXPECT_EQ(handler->sounds[0].message, FEHashUpper("Button_Pressed"));
    }
    EXPECT_NE(Reports().find("shell: pushed Menu.fng\n"), std::string::npos);
    EXPECT_NE(Reports().find("shell: pushed Other.fng\n"), std::string::npos);

    // Handlers tick here and not in the shell step: after three steps and two of these calls the
    // count is exactly 2.
    g_Shell.PerformPostDrawUpdates();
    g_Shell.PerformPostDrawUpdates();
    for (RecordingHandler* handler : RecordingHandler::Live())
        EXPECT_EQ(handler->ticks, 2);

    // Shutdown takes the packages, the handlers and the engine together. The pointers in menu and
    // other must not be used after this line.
    g_Shell.Shutdown();
    EXPECT_TRUE(RecordingHandler::Live().empty()) << "every handler destroyed";
    EXPECT_TRUE(g_Shell.m_handlers.empty());
    EXPECT_EQ(g_Shell.GetEngine(), nullptr);
}

TEST_F(ShellMessages, APackageWithoutAHandlerDropsItsMessages) {
    Start("Plain.fng");
    Step(3);
    ASSERT_NE(Active("Plain.fng"), nullptr);
    // A missing handler is reported and the package still becomes active. The map gets no entry
    // for it, so code that looks up a handler by package has to allow for its absence.
    EXPECT_TRUE(g_Shell.m_handlers.empty());
    EXPECT_NE(Reports().find("**SHELLFACTORY: Coudln't find handler for package Plain.fng."),
              std::string::npos);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 0) << "\"Start_Level\" is a message like any other";
}

TEST_F(ShellMessages, APackagePushedAgainGetsAFreshHandler) {
    Start("Menu.fng");
    Step();
    ASSERT_EQ(RecordingHandler::Live().size(), 1u);
    // Reset pops the package, which destroys its handler, and then asks for the same package
    // again. State kept in a handler is therefore lost even when the name doesn't change.
    g_Shell.Reset("Menu.fng");
    Step();
    ASSERT_NE(Active("Menu.fng"), nullptr);
    // Two were made in total and one is alive, so the first was destroyed and not reused. The
    // serial number tells the two apart where a pointer could not, since memory may be handed out
    // again at the same address.
    EXPECT_EQ(RecordingHandler::s_made, 2);
    ASSERT_EQ(RecordingHandler::Live().size(), 1u);
    EXPECT_EQ(RecordingHandler::Live()[0]->serial, 2) << "the second one made";
    EXPECT_EQ(g_Shell.m_handlers.size(), 1u);
}

TEST_F(ShellMessages, ResetPopsEverythingAndStepsOnlyWhenThereWasSomethingToPop) {
    Start("Menu.fng");
    g_Shell.Push("Other.fng");
    Step();
    FEEngine* engine = g_Shell.GetEngine();
    // Switched off by hand, so that the check after the reset proves that Reset turns inputs back
    // on.
    engine->inputsEnabled = 0;
    // With a null name Reset just empties the stack. The checks follow with no step in between, so
    // the pops must have been carried out before Reset returns.
    g_Shell.Reset(nullptr);
    EXPECT_EQ(engine->GetFirstActivePackage(), nullptr);
    EXPECT_TRUE(RecordingHandler::Live().empty());
    EXPECT_EQ(engine->inputsEnabled, 1);
    Step();
    EXPECT_EQ(engine->GetFirstActivePackage(), nullptr) << "nothing pushed";

    // Nothing to pop: no step (a step would take the film's flag).
    g_Shell.m_movieJustPlayed = 1;
    // The film flag serves as a probe: a shell step clears it, so finding it still set means that
    // Reset did no step. The push itself waits for the steps that follow.
    g_Shell.Reset("Menu.fng");
    EXPECT_EQ(g_Shell.m_movieJustPlayed, 1);
    Step(2);
    EXPECT_NE(Active("Menu.fng"), nullptr);
}

TEST_F(ShellMessages, TheFirstStepAfterAFilmIsOneTick) {
    Start("Menu.fng");
    Step();
    FEObject* talker = Active("Menu.fng")->FindObjectByName("Talker");
    ASSERT_NE(talker, nullptr);
    // Taken after the first step, because the script's clock may already have moved. The checks
    // below compare differences from this value.
    const s32 before = talker->currentScript->currentTime;
    g_Shell.m_movieJustPlayed = 1;
    // The flag makes this step count 1 tick in place of 20 and is used up by it. The next step
    // counts in full: before + 1 + 20 = before + 21.
    g_Shell.Process(20);
    EXPECT_EQ(talker->currentScript->currentTime, before + 1);
    EXPECT_EQ(g_Shell.m_movieJustPlayed, 0);
    g_Shell.Process(20);
    EXPECT_EQ(talker->currentScript->currentTime, before + 21);
}

TEST_F(ShellMessages, ScreensAreFoundByFileNameIgnoringCase) {
    Start("Menu.fng");
    Step();
    EXPECT_TRUE(g_Shell.HasScreen("MENU.FNG"));
    EXPECT_TRUE(g_Shell.HasScreen("menu.fng"));
    EXPECT_FALSE(g_Shell.HasScreen("Other.fng"));
    // A null name is answered with false and doesn't match a screen by accident.
    EXPECT_FALSE(g_Shell.HasScreen(nullptr));
    // An active package alone is not a pause screen.
    EXPECT_EQ(g_Shell.GetPauseScreen(), nullptr);
}

TEST_F(ShellManagerTest, WithoutAnEngineNothingHappens) {
    // Start was not called, so there is no engine yet. These calls must return their neutral
    // answers: 0xFFFF for the active mask, -1 for the pad that last pressed accept, and 0 from
    // Shutdown.
    g_Shell.SetNumberJoyPads(2);
    EXPECT_EQ(g_Shell.GetCombinedJoyPadActiveMask(), 0xFFFFu);
    EXPECT_EQ(g_Shell.GetIndexPadLastPressedAccept(), -1);
    g_Shell.LocalizeObjects(nullptr);
    EXPECT_NE(Reports().find("ShellManager::LocalizePackage: No FE Engine passed"), std::string::npos);
    g_Shell.Push("Menu.fng");
    g_Shell.Reset("Menu.fng");
    g_Shell.Process(20);
    g_Shell.Draw();
    EXPECT_FALSE(g_Shell.HasScreen("Menu.fng"));
    EXPECT_EQ(g_Shell.Shutdown(), 0);
}

TEST_F(ShellManagerTest, LabelledStringsTakeTheirLocalisedText) {
    using namespace tools::fng;
    Package p;
    p.name = p.fileName = "Words.fng";
    Object unlabelled = Placed(FE_String, "Free", 5, {0, 0, 1}, {1, 1, 1}, FEColor(255, 255, 255, 255));
    unlabelled.kindTags = {tags::string_text(u"as authored")};
    Object group = Object::Make(FE_Group, "Box", 6);
    Object inner = LabelledString("Inner", 7, "TITLE", u"inner");
    // The parent is given by the id of the group, 6, so "Box" must keep that number. This places
    // the string one level down and checks that localisation goes into groups.
    inner.parent = 6;
    // Six objects for the different outcomes: a label in the table, one that is absent, a
    // one-letter label, a string without a label, and a group with a labelled string inside. The
    // original texts differ from the localised one, so a text left alone can be told from a
    // replaced one.
    p.objects = {LabelledString("Title", 1, "TITLE", u"Title"),
                 LabelledString("Missing", 2, "NO_SUCH", u"Kept"),
                 LabelledString("Short", 3, "X", u"short"),
                 unlabelled,
                 group,
                 inner};
    Archive({{"Words.fng", write(p)}});
    Start("Words.fng");
    Step();
    FEPackage* words = Active("Words.fng");
    ASSERT_NE(words, nullptr) << Reports();
    const auto text = [&](const char* name) {
        char out[64];
        FEObject* o = words->FindObjectByName(name);
        // "?" stands for an object that wasn't found or isn't a string, which keeps a broken
        // package from looking like an empty text.
        return o && o->AsString() ? std::string(o->AsString()->text.Convert(out, sizeof out))
                                  : std::string("?");
    };
    EXPECT_EQ(text("Title"), "Localised title");
    EXPECT_EQ(text("Inner"), "Localised title") << "inside a group";
    EXPECT_EQ(text("Missing"), "Kept");
    EXPECT_EQ(text("Short"), "short");
    EXPECT_EQ(text("Free"), "as authored");
    // Exactly one warning: "NO_SUCH" is looked up and missed, while the one-letter label "X" keeps
    // its text without a report.
    EXPECT_EQ(console_test::CountOf(Reports(), "WARNING: No entry in localize.txt"), 1u);
    EXPECT_NE(
        Reports().find(
            "####### WARNING: No entry in localize.txt for >NO_SUCH<.\n####### Original Text was >Kept<\n"),
        std::string::npos)
        << Reports();

    // The table is read once per start; a missing one leaves every text as authored.
    EXPECT_EQ(g_Shell.InitLocalizer("shell.loc", "ENGLISH"), -1);
    EXPECT_EQ(g_Shell.InitLocalizer(nullptr, "ENGLISH"), -1);
    g_Shell.Shutdown();
    // A new start builds the localizer again and reads the table, which holds one label.
    g_Shell.Startup(nullptr);
    EXPECT_EQ(g_Shell.m_pLocalizer->GetNumLabels(), 1);
    // Releasing the table is what allows another read. The failed French attempt doesn't count as
    // a read, so the English one after it still succeeds.
    g_Shell.m_pLocalizer->ReleaseAll();
    EXPECT_EQ(g_Shell.InitLocalizer("shell.loc", "FRENCH"), -1) << "no French table on the disc";
    EXPECT_EQ(g_Shell.InitLocalizer("shell.loc", "ENGLISH"), 0);
}

TEST_F(ShellManagerTest, EveryPasswordGivesItsEffectWhateverTheCase) {
    struct Row {
        std::string word;
        int cheat; // -1: a named effect
    };
    std::vector<Row> rows;
    for (int n = 0; n <= 31; ++n) {
        // 11 and 30 have no password of this form, which leaves 32 - 2 = 30 rows. Both words are
        // tried again further down and must be refused.
        if (n == 11 || n == 30) continue;
        char word[16];
        // Odd numbers are written in small letters and even ones in capitals, so both cases are
        // covered. The number has two digits: 5 gives "cheat05", while "CHEAT5" is refused below.
        std::snprintf(word, sizeof word, n % 2 ? "cheat%02d" : "CHEAT%02d", n);
        rows.push_back({word, n});
    }
    ASSERT_EQ(rows.size(), 30u);
    for (const Row& row : rows) {
        // Cleared before each word, so the mask can be compared for equality. A word must set its
        // own bit and no other: "cheat05" gives 1 << 5 = 0x20.
        m_record->TotalReset();
        EXPECT_EQ(g_Shell.CheckIfValidPassword(row.word.c_str()), 1) << row.word;
        EXPECT_EQ(m_record->profiles[0].cheatsEarned, 1u << row.cheat) << row.word;
    }

    m_record->TotalReset();
    g_cheats.Reset();
    EXPECT_EQ(g_Shell.CheckIfValidPassword("HugeArms"), 1);
    EXPECT_TRUE(g_cheats.IsOn(CHEAT_HUGE_ARMS));
    g_cheats.Reset();
    // Checked before the password as well, since otherwise an item that was already open would
    // make the next check meaningless.
    EXPECT_FALSE(g_GameSettings.HasBeenUnlocked(11));
    EXPECT_EQ(g_Shell.CheckIfValidPassword("UNLOCK"), 1);
    EXPECT_TRUE(g_GameSettings.HasBeenUnlocked(11));
    // The level is compared with its old value, so the test depends on the level changing and not
    // on a particular number.
    const u8 level = m_record->profiles[0].lastCampaignLevel;
    EXPECT_EQ(g_Shell.CheckIfValidPassword("beatlevel"), 1);
    EXPECT_NE(m_record->profiles[0].lastCampaignLevel, level);
    EXPECT_EQ(g_Shell.CheckIfValidPassword("Everything"), 1);
    // Cheat 30 can be earned this way although "CHEAT30" is no password.
    EXPECT_TRUE(g_GameSettings.HasCheat(30));
    EXPECT_TRUE(g_GameSettings.HasCitation(1));

    m_record->TotalReset();
    // The comparison ignores case but nothing else: a missing digit, a trailing space, a space
    // between words and an empty string all fail, and they leave the earned cheats at 0.
    for (const char* word : {"CHEAT11", "CHEAT30", "CHEAT5", "", "UNLOCK ", "HUGE ARMS"}) {
        EXPECT_EQ(g_Shell.CheckIfValidPassword(word), 0) << word;
        EXPECT_EQ(m_record->profiles[0].cheatsEarned, 0u) << word;
    }
    EXPECT_EQ(g_Shell.CheckIfValidPassword(nullptr), 0);
}

TEST_F(ShellManagerTest, ShellSoundsPlayTheirAliasOfTheShellOrOfALevel) {
    // Static, so the observer can reach it without a capture. It outlives the test, which is why
    // it is cleared before use.
    static std::vector<u32> heard;
    heard.clear();
    SetSoundEventObserver([](const SoundEventTrace& trace) { heard.push_back(trace.crc); });
    g_Shell.PlayShellSound(SHELL_SOUND_DRUM_BACK);
    g_Shell.PlayShellSound(SHELL_SOUND_CHECKBOX); // none
    g_Shell.PlayShellSound(static_cast<EShellSoundType>(17));
    g_Shell.PlayShellSound(static_cast<EShellSoundType>(-1));
    // Leaves the shell for a level. From here the same sound type picks another alias: "DrumBack"
    // becomes "Pause".
    m_record->currentSave.SetMissionAndLevel(1, 1);
    g_Shell.PlayShellSound(SHELL_SOUND_DRUM_BACK);
    g_Shell.PlayShellSound(SHELL_SOUND_TYPE_KEY_BACK);
    // Removed before the test ends, so that sounds of later tests don't go on filling this list.
    SetSoundEventObserver(nullptr);
    // Three of the six calls are heard. The checkbox has no alias, and the values 17 and -1 stay
    // silent too.
    EXPECT_EQ(heard, (std::vector<u32>{GetStringCRC("DrumBack"), GetStringCRC("Pause"),
                                       GetStringCRC("MenuSelect")}));
}

TEST_F(ShellManagerTest, FilmsPlayTheirMadFileInTheShellOnly) {
    _ShellMoviePaths paths{};
    std::strcpy(paths.movie, "data\\movies\\plain");
    EXPECT_EQ(g_Shell.PlayMovie(&paths, true), 1) << "a name without an extension is looked up as it is";
    EXPECT_EQ(g_Shell.m_movieJustPlayed, 1);
    EXPECT_FALSE(SOUND_IsPaused());

    // Cleared by hand, because playing a film sets the flag and a shell step, which doesn't happen
    // here, would be needed to take it.
    g_Shell.m_movieJustPlayed = 0;
    std::strcpy(paths.movie, "data\\movies\\clip.bik");
    EXPECT_EQ(g_Shell.PlayMovie(&paths, false), 1);
    // The caller's path must come back unchanged, so any work on the extension has to be done on a
    // copy.
    EXPECT_STREQ(paths.movie, "data\\movies\\clip.bik") << "the table keeps its name";

    g_Shell.m_movieJustPlayed = 0;
    std::strcpy(paths.movie, "data\\movies\\gone.bik");
    EXPECT_EQ(g_Shell.PlayMovie(&paths, true), 0);
    EXPECT_EQ(g_Shell.m_movieJustPlayed, 0) << "nothing played";
    // The sound must be running again on the failing path as well as after a film that played.
    EXPECT_FALSE(SOUND_IsPaused());
    // A name that fills its field, a film of a level outside the table, and no film at all.
    std::memset(paths.movie, 'a', sizeof paths.movie);
    // The field is filled to its last byte and has no terminating zero. The name has to be refused
    // within the size of the field and not measured as an ordinary string.
    EXPECT_EQ(g_Shell.PlayMovie(&paths, true), 0);
    EXPECT_EQ(g_Shell.PlayMovie(MOVIE_LETTER, 12, true), 0);
    EXPECT_EQ(g_Shell.PlayMovie(MOVIE_LETTER, 1, true), 0);
    EXPECT_EQ(g_Shell.PlayMovie(nullptr, true), 0);

    std::strcpy(paths.movie, "data\\movies\\plain");
    m_record->currentSave.SetMissionAndLevel(1, 1);
    // This is the name that played at the top of the test. The current level is what differs, so
    // the refusal comes from the level and not from the file.
    EXPECT_EQ(g_Shell.PlayMovie(&paths, true), 0) << "outside the shell";
}

TEST_F(ShellManagerTest, TheKeyboardStringKeepsSeventeenBytes) {
    g_Shell.SetKeyboardString("ABCDEFGHIJKLMNOPQRSTU");
    // The 21 letters are cut after the seventeenth, Q, and no zero follows them. The field must be
    // read with its size, as here, and not as a C string.
    EXPECT_EQ(std::string(g_Shell.m_keyboardString, sizeof g_Shell.m_keyboardString), "ABCDEFGHIJKLMNOPQ");
    g_Shell.SetKeyboardString("HI");
    // The rest of the field is cleared, 2 letters + 15 zeros = 17 bytes, so nothing of the longer
    // string before it remains.
    EXPECT_EQ(std::string(g_Shell.m_keyboardString, sizeof g_Shell.m_keyboardString),
              std::string("HI") + std::string(15, '\0'));
}

// Each kind of level hands out the pads its way when the shell starts.
TEST_F(ShellManagerTest, StartupSetsThePadsUpForTheLevel) {
    // A multiplayer match: its players' pads.
    m_record->numPlayers = 3;
    // Each part of this test changes the record or a mode flag and starts again. The flags are put
    // back to 0 after use, because they are globals and would steer the next start.
    g_bInMultiplayerMode = 1;
    Start();
    EXPECT_EQ(g_Shell.GetEngine()->numJoyPads, 3u);
    g_bInMultiplayerMode = 0;
    // A co-op level: two.
    g_bCoopMultiplayer = 1;
    Start();
    // Co-op gives two pads although the record still says three players.
    EXPECT_EQ(g_Shell.GetEngine()->numJoyPads, 2u);
    g_bCoopMultiplayer = 0;
    EXPECT_EQ(g_Shell.m_playersLocked, 0);

    // A campaign level with the locked port known: single player on that port.
    m_record->currentSave.SetMissionAndLevel(1, 1);
    m_record->pauseController = 2;
    Start();
    EXPECT_EQ(g_inputMgr.GetPortNum(0), 2);
    // -1 means that no port belongs to the second player, so a single-player level listens to the
    // locked port alone.
    EXPECT_EQ(g_inputMgr.GetPortNum(1), -1);

    // The shell after a split-screen game: the same pads stay with their players.
    m_record->currentSave.SetMissionAndLevel(1, 16);
    m_record->lastGameSinglePlayer = 0;
    m_record->modeFlags |= MODE_MULTIPLAYER;
    m_record->numPlayers = 2;
    m_record->humanPlayers[0].port = 3;
    m_record->humanPlayers[1].port = 1;
    Start("Menu.fng");
    EXPECT_EQ(g_Shell.m_playersLocked, 1);
    EXPECT_FALSE(g_inputMgr.GetAutoAssign());
    EXPECT_EQ(g_inputMgr.GetPortNum(0), 3);
    EXPECT_EQ(g_inputMgr.GetPortNum(1), 1);
    // One bit per joined player: players 0 and 1 give 0x1 | 0x2 = 0x3.
    EXPECT_EQ(m_record->joinedPlayers, 0x3);
    EXPECT_EQ(g_Shell.GetEngine()->numJoyPads, 2u);

    // ... and after a co-op game: the pads of the two players' records, also in the join records.
    m_record->modeFlags = MODE_COOP;
    // The two players are crossed on purpose. Player 0 uses record 1 with port 1, and player 1
    // uses record 0 with port 3, so the ports come out as 1 and 3 where the split-screen case gave
    // 3 and 1.
    m_record->profileOfPlayer[0] = 1;
    m_record->profileOfPlayer[1] = 0;
    Start();
    EXPECT_EQ(g_inputMgr.GetPortNum(0), 1);
    EXPECT_EQ(g_inputMgr.GetPortNum(1), 3);
    EXPECT_EQ(g_Shell.m_coopJoin[0].port, 1);
    EXPECT_EQ(g_Shell.m_coopJoin[1].port, 3);
    // Just the port is carried over: a join record has no package at this point.
    EXPECT_EQ(g_Shell.m_coopJoin[0].package, nullptr);
}

} // namespace
} // namespace shell_test
