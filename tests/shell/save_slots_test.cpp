// The save-slot screens over the sample disc's packages: the slot rows and the window's edges, the
// save time as text, saving into an empty or a used slot, loads of the wrong kind, resuming in place
// or by reloading, the co-op resume slot; and the profile save screen's devices and its decline.
#include "tests/shell/profile_fixture.h"

#include "source/UserInterface/pausemenu.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/init.h"
#include "source/SaveGame/memorycard_console.h"
#include "source/shell/coopscreens.h"
#include "source/shell/saveslotscreens.h"
#include "tests/support/coop_program.h"
#include "tests/support/fe_queues.h"
#include "tools/card/card_writer.h"
#include "tools/usermsg/sample_messages.h"

#include <cstring>

namespace shell_test {
namespace {

constexpr const char* kSaveList = "SaveSlotSelect.fng";

// Adds two helpers: one fills profile 0's save slots from a plan, the other reads which package
// commands are waiting.
class SaveSlots : public ProfileFixture {
protected:
    // Slots of profile 0.
    void Slots(const std::vector<tools::card::SaveSlotPlan>& slots) {
        // A plan gives slot, mission, level and save point, then optionally year, month, day, hour
        // and minute. In these tests mission 5 is a co-op save and mission 1 a campaign save.
        tools::card::make_save_slots(&m_record->profiles[0], slots);
    }
    // The package commands queued now, by name ("push X", "switch X", "pop").
    std::string Commands() const {
        // Reads the queue without running it. Only names are listed, each followed by a space,
        // with "-" for a command without one, so a lone switch to X gives "X ".
        std::string out;
        for (const fe_test::QueuedCommand& c : fe_test::QueuedCommands(*g_Shell.m_pEngine))
            out += (c.hasName ? c.name : std::string("-")) + " ";
        return out;
    }
};

TEST_F(SaveSlots, TheDateFollowsItsFormat) {
    const struct {
        const char* format;
        Timestamp time;
        const char* text;
    } cases[] = {
        {"%K:%0m %a", Timestamp::Make(2004, 6, 6, 0, 5, 0), "12:05 AM"},
        {"%K %H %h %k", Timestamp::Make(2004, 6, 6, 13, 0, 0), "1 13 2 14"},
        {"%K %h %a", Timestamp::Make(2004, 6, 6, 12, 0, 0), "12 1 PM"},
        {"%d %0d %y %0s %s", Timestamp::Make(2004, 6, 3, 1, 1, 7), "3 03 2004 07 7"},
        {"%M / %M", Timestamp::Make(2004, 13, 3, 1, 1, 7), "??? / ???"},
        {"%M", Timestamp::Make(2004, 12, 3, 1, 1, 7), "DECEMBER"},
        {"100%% %q%", Timestamp::Make(2004, 1, 1, 1, 1, 1), "100% q"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that only the date format differs from the standard texts.
        std::vector<tools::usermsg::Row> rows = tools::usermsg::save_texts();
        for (tools::usermsg::Row& r : rows)
            if (r.number == tools::usermsg::kDateFormatText) r.text = c.format;
        shooter_test::MessageTableFiles files(rows);
        files.LoadInto((*m_popups)->m_userMessageTable, false);
        EXPECT_STREQ(ToString(c.time), c.text) << c.format;
    }
    // A format longer than the buffer is cut at 255 characters.
    std::vector<tools::usermsg::Row> rows = tools::usermsg::save_texts();
    // 200 letters and eight times "SEPTEMBER" make 272 characters, 17 more than fit.
    for (tools::usermsg::Row& r : rows)
        if (r.number == tools::usermsg::kDateFormatText) r.text = std::string(200, 'x') + "%M%M%M%M%M%M%M%M";
    shooter_test::MessageTableFiles files(rows);
    files.LoadInto((*m_popups)->m_userMessageTable, false);
    EXPECT_EQ(std::strlen(ToString(Timestamp::Make(2004, 9, 1, 1, 1, 1))), 255u);
    // Puts the fixture's own prompts back in the table, in place of the overlong format, before
    // the local files go out of scope.
    m_prompts->LoadInto((*m_popups)->m_userMessageTable, false);
}

TEST_F(SaveSlots, TheRowsShowTheirSlotsAndTheWindowStopsAtItsEdges) {
    // Slot 0 is a dated campaign save, slot 2 a co-op save and slot 5 a save of level 6, which has
    // no texts. The slots between stay empty.
    Slots({{0, 1, 3, 4, 2004, 6, 6, 0, 5}, {2, 5, 1, 1}, {5, 1, 6, 1}});
    HandlerSaveSlotSelect& h = Screen<HandlerSaveSlotSelect>(kSaveList);
    EXPECT_EQ(Text(kSaveList, "Slot0", "ID"), " 1");
    EXPECT_EQ(Text(kSaveList, "Slot0", "Level"), "LEVEL 3");
    EXPECT_EQ(Text(kSaveList, "Slot0", "Savepoint"), "SAVE POINT 4");
    EXPECT_EQ(Text(kSaveList, "Slot0", "Date"), "JUNE 6 2004 12:05 AM");
    EXPECT_EQ(Text(kSaveList, "Slot1", "Savepoint"), "EMPTY");
    EXPECT_EQ(Text(kSaveList, "Slot1", "Level"), "");
    EXPECT_EQ(Script(kSaveList, "DMSlot2"), "Init") << "a co-op save is marked";
    EXPECT_EQ(Script(kSaveList, "DMSlot0"), "Hidden");
    EXPECT_EQ(Script(kSaveList, "arrow_up"), "Hidden");
    EXPECT_EQ(Script(kSaveList, "arrow_down"), "Init");
    // Called directly, so that the message it queues can be seen before a step delivers it.
    h.Refresh();
    EXPECT_TRUE(Queued("Not Empty"));

    Sounds();
    Send(h, "Pad_Up");
    EXPECT_EQ(HandlerSaveSlotBase::GetSelection(), 0) << "offset 0, row 0: nothing moves";
    EXPECT_EQ(Sounds(), "");
    // Four rows show 20 slots, so the window's offset ends at 16 and its row at 3, and 16 + 3 is
    // slot 19. From slot 0 that takes 19 moves, and the other six presses do nothing.
    for (int i = 0; i < 25; ++i)
        Send(h, "Pad_Down");
    EXPECT_EQ(HandlerSaveSlotBase::Offset(), 16);
    EXPECT_EQ(HandlerSaveSlotBase::SelectedRow(), 3);
    EXPECT_EQ(HandlerSaveSlotBase::GetSelection(), 19);
    // Nineteen aliases are parted by 18 spaces, hence the + 18.
    EXPECT_EQ(Sounds().size(), std::string("DrumMvmt").size() * 19 + 18) << "19 moves, then none";
    EXPECT_EQ(Text(kSaveList, "Slot3", "ID"), "20");
    EXPECT_EQ(Script(kSaveList, "arrow_down"), "Hidden");
    EXPECT_EQ(Script(kSaveList, "arrow_up"), "Init");
    // A level without texts shows as empty.
    HandlerSaveSlotBase::SetSelection(0, 5);
    // SetSelection takes the row and then the offset, so row 0 now stands for slot 5. The setup
    // message redraws the rows from there.
    Send(h, "Save Game Setup");
    EXPECT_EQ(Text(kSaveList, "Slot0", "Savepoint"), "EMPTY");
}

TEST_F(SaveSlots, AnEmptySlotSavesAtOnceAndAUsedOneAsksFirst) {
    m_record->currentSave.SetMissionAndLevel(1, 1);
    Slots({{2, 1, 2, 1}});
    HandlerSaveSlotSelect& h = Screen<HandlerSaveSlotSelect>(kSaveList);
    // The running level differs from the 2 already in slot 2, so a 4 found in a slot can only come
    // from a save made here.
    m_record->currentSave.SetMissionAndLevel(1, 4);
    // The row's message only moves the selection; the accept after it does the saving.
    Send(h, "Slot1");
    Send(h, "Pad_Accept");
    EXPECT_EQ(m_record->profiles[0].saveSlots[1].Level(), 4) << "saved without a question";
    EXPECT_EQ(Commands(), "SaveProfile.fng ");

    // The first accept queued a change to another package, so the list is shown afresh with a new
    // handler.
    HandlerSaveSlotSelect& again = Again<HandlerSaveSlotSelect>(kSaveList);
    Send(again, "Slot2");
    Send(again, "Pad_Accept");
    EXPECT_EQ(m_record->profiles[0].saveSlots[2].Level(), 2) << "not yet";
    EXPECT_EQ(Commands(), "ConfirmOverwriteSlot.fng ");
    // The command was only queued until now. Stepping brings up the question's package, which
    // shows slot index 2 as 3.
    Step(2);
    EXPECT_EQ(Text("ConfirmOverwriteSlot.fng", "Overwrite Text"), "Overwrite slot 3?");
    // The question has its own handler object of the same class. It still knows which slot was
    // meant, because the selection is static and shared by the save-slot handlers.
    HandlerSaveSlotSelect& confirm =
        *dynamic_cast<HandlerSaveSlotSelect*>(g_Shell.m_handlers.at(Active("ConfirmOverwriteSlot.fng")));
    Send(confirm, "Accept");
    EXPECT_EQ(m_record->profiles[0].saveSlots[2].Level(), 4);
}

TEST_F(SaveSlots, TheCoopBuildSavesThePausingPlayersProfile) {
    // Holds for this test's scope, which makes the handler choose the profile by the pausing
    // player.
    shooter_test::ScopedCoopProgram program(true);
    m_record->currentSave.SetMissionAndLevel(5, 2);
    HandlerSaveSlotSelect& h = Screen<HandlerSaveSlotSelect>(kSaveList);
    g_PauseScreen.m_pausingPlayer = 1;
    Send(h, "Pad_Accept");
    // The pause screen is a global, so the player is put back as soon as the message has been
    // handled.
    g_PauseScreen.m_pausingPlayer = 0;
    EXPECT_EQ(m_record->profiles[1].saveSlots[0].Level(), 2);
    EXPECT_EQ(m_record->profiles[0].saveSlots[0].Level(), 0);
}

TEST_F(SaveSlots, ASplitScreenPadThatHasNotJoinedSavesNothing) {
    HandlerSaveSlotSelect& h = Screen<HandlerSaveSlotSelect>(kSaveList);
    g_Shell.m_splitScreenMode = 1;
    g_Shell.m_joinedMask = 0b0001;
    // Mask 2 is pad 1, while the joined mask 0b0001 holds pad 0 only.
    h.m_pPackage->controlMask = 2;
    Sounds();
    Send(h, "Pad_Accept", nullptr, 2);
    // The accept sound comes first and the refusal after it: the press is heard before the pad is
    // found to have no profile.
    EXPECT_EQ(Sounds(), "DrumSelect CodeReject");
    for (const SPlayerProfile& p : m_record->profiles)
        EXPECT_EQ(p.saveSlots[0].Level(), 0);
}

TEST_F(SaveSlots, LoadsOfTheWrongKindAreRefused) {
    m_record->currentSave.SetMissionAndLevel(5, 1);
    g_bCoopMultiplayer = 1;
    // The running game is co-op, so slot 0, a campaign save, must be refused, and slot 1, a co-op
    // save, may go on to the question.
    Slots({{0, 1, 2, 1}, {1, 5, 3, 2}});
    HandlerLoadSlotSelect& h = Screen<HandlerLoadSlotSelect>("LoadSlotSelect.fng");
    Send(h, "Slot0");
    Send(h, "ConfirmLoad");
    // rfind from position 0 tests for a prefix: the named package must come first, and further
    // commands may follow it.
    EXPECT_EQ(Commands().rfind("InvalidLoad.fng", 0), 0u) << Commands();
    EXPECT_TRUE(Queued("Pop"));
    HandlerLoadSlotSelect& again = Again<HandlerLoadSlotSelect>("LoadSlotSelect.fng");
    Send(again, "Slot1");
    Send(again, "ConfirmLoad");
    EXPECT_EQ(Commands().rfind("ConfirmLoad.fng", 0), 0u) << Commands();
}

// A save of another level leaves the running level the way a level launch does, so the next start
// plays the saved level; a save of the running level restarts it in place.
TEST_F(SaveSlots, ResumingLeavesForAnotherLevelAndRestartsTheSameInPlace) {
    // The running level is set to 2 for each case, so slot 0 holds the same level and slot 1
    // another, level 11.
    Slots({{0, 1, 2, 1}, {1, 1, 11, 2}});
    const struct {
        int slot;
        int exitLevel;
        int reload;
        ELevelEnd end;
    } cases[] = {{0, 0, 1, LEVEL_END_RESTART_IN_PLACE}, {1, 1, 0, LEVEL_END_NEXT_LEVEL}};
    HandlerLoadSlotSelect& h = Screen<HandlerLoadSlotSelect>("LoadSlotSelect.fng");
    for (const auto& c : cases) {
        m_record->currentSave.SetMissionAndLevel(1, 2);
        // Fresh flags for each case, since an exit or reload left from the one before would hide a
        // missing or a wrong one.
        g_GameFlow = SGameFlow{};
        HandlerSaveSlotBase::SetSelection(c.slot, 0);
        h.OnAccept();
        EXPECT_EQ(g_GameFlow.m_bExitLevel, c.exitLevel) << c.slot;
        EXPECT_EQ(g_GameFlow.m_bEndLevel, 0) << c.slot;
        EXPECT_EQ(g_GameFlow.m_bReloadLevel, c.reload) << c.slot;
        EXPECT_EQ(g_GameSettings.GetNextLevel(), static_cast<unsigned>(c.slot == 0 ? 2 : 11));
        // Passes the flags on to the function that decides how a level ends, so the test covers
        // the outcome as well as the flags.
        EXPECT_EQ(
            Main_LevelEnd(m_record->currentSave.LevelCompleted(), g_GameFlow.m_bExitLevel != 0, false, false),
            c.end)
            << c.slot;
    }
    // The shell's load of a campaign save leaves the shell for the saved level.
    m_record->currentSave.SetMissionAndLevel(1, 16);
    g_GameFlow = SGameFlow{};
    HandlerLoadGame& load = Screen<HandlerLoadGame>("LoadGameOverlay.fng");
    // Row 1 with offset 0 is slot 1, the save of level 11. The shell runs level 16, so this load
    // has to leave.
    HandlerSaveSlotBase::SetSelection(1, 0);
    load.OnAccept();
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    EXPECT_EQ(g_GameFlow.m_bEndLevel, 0);
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 11u);
    g_GameFlow = SGameFlow{};
}

TEST_F(SaveSlots, AShellLoadOfACoopSlotBecomesTheResumeSlot) {
    Slots({{4, 5, 3, 2}, {5, 1, 1, 1}});
    HandlerLoadGame& h = Screen<HandlerLoadGame>("LoadGameOverlay.fng");
    EXPECT_EQ(HandlerCoopGameOptions::mSaveSlot, -1) << "set up by \"Init Profile Name\"";
    g_Shell.m_coopMode = 1;
    // Row 0 with offset 4 is slot 4, the co-op save. The resume slot checked below is this sum,
    // not the row.
    HandlerSaveSlotBase::SetSelection(0, 4);
    h.OnAccept();
    EXPECT_EQ(HandlerCoopGameOptions::mSaveSlot, 4);
    EXPECT_EQ(g_GameFlow.m_bEndLevel, 0) << "the co-op options start it";
    // The save holds level 3, so a level still at 16 shows that choosing the slot only remembers
    // it for the options screen.
    EXPECT_EQ(m_record->currentSave.Level(), 16) << "nothing restored yet";
    EXPECT_EQ(Commands(), "CoopGameOptions.fng ");
    // A campaign slot is no co-op load.
    HandlerSaveSlotBase::SetSelection(1, 4);
    // Row 1 with offset 4 is slot 5, a campaign save, which is refused while the shell is in co-op
    // mode.
    h.OnAccept();
    EXPECT_TRUE(Queued("Invalid Load Game"));
}

// --- the profile save screen -----------------------------------------------------------------------

constexpr const char* kSaveProfile = "SaveNewProfile.fng";

TEST_F(SaveSlots, TheSaveScreenStepsThroughTheAvailableDevices) {
    // Both slots get a card without any profile on it, so there are two devices to step through.
    PutCards(3, {});
    m_record->profiles[0].SetName("AB");
    // With no device chosen yet, the screen has to pick one itself, and the tick below is enough
    // for that.
    m_record->profiles[0].cardDevice = PROFILE_NO_CARD_DEVICE;
    HandlerSaveProfile& h = Screen<HandlerSaveProfile>(kSaveProfile);
    h.HandleTick();
    EXPECT_EQ(Text(kSaveProfile, "Message"), "Save the profile AB?");
    EXPECT_EQ(m_record->profiles[0].cardDevice, 0) << "the first available device";
    EXPECT_EQ(Text(kSaveProfile, "DeviceName"), "Slot A");
    EXPECT_EQ(Script(kSaveProfile, "UpArrow"), "Init");
    EXPECT_FALSE(CMemoryCardGC::IsVerbose()) << "the card's own prompts are silenced";
    Sounds();
    // With two devices the steps wrap both ways: next goes from 0 to 1 and back to 0, and previous
    // goes from 0 to 1.
    Send(h, "Next Save Device");
    EXPECT_EQ(m_record->profiles[0].cardDevice, 1);
    EXPECT_EQ(Text(kSaveProfile, "DeviceName"), "Slot B");
    Send(h, "Next Save Device");
    EXPECT_EQ(m_record->profiles[0].cardDevice, 0) << "round again";
    Send(h, "Previous Save Device");
    EXPECT_EQ(m_record->profiles[0].cardDevice, 1);
    EXPECT_EQ(Sounds(), "DrumMvmt DrumMvmt DrumMvmt");
    // A pulled card's slot stays on offer, showing that it is empty.
    m_cards->Remove(1);
    // The screen learns of the pulled card on its tick, and the free-space text changes while the
    // chosen device stays 1.
    h.HandleTick();
    EXPECT_EQ(Text(kSaveProfile, "FreeSpace"), "No memory card");
    Send(h, "Previous Save Device");
    EXPECT_EQ(m_record->profiles[0].cardDevice, 0);
    EXPECT_NE(Text(kSaveProfile, "FreeSpace"), "No memory card");
    Send(h, "Next Save Device");
    EXPECT_EQ(m_record->profiles[0].cardDevice, 1);
    Send(h, "Next Save Device");
    EXPECT_EQ(m_record->profiles[0].cardDevice, 0) << "round again";
}

// Empty slots stay on offer: the screen shows slot A without a card and saves nothing by itself;
// a save asked for then fails.
TEST_F(SaveSlots, WithoutACardTheSlotShowsItAndTheSaveFails) {
    m_record->profiles[0].SetName("AB");
    m_record->profiles[0].cardDevice = PROFILE_NO_CARD_DEVICE;
    HandlerSaveProfile& h = Screen<HandlerSaveProfile>(kSaveProfile);
    h.HandleTick();
    EXPECT_EQ(Text(kSaveProfile, "DeviceName"), "Slot A");
    EXPECT_EQ(Text(kSaveProfile, "FreeSpace"), "No memory card");
    EXPECT_EQ(Script(kSaveProfile, "UpArrow"), "Init");
    // Checked before the save is asked for, so that the same message further down can only come
    // from the failed save.
    EXPECT_FALSE(Queued("GimmeMyTriButtonBack"));
    Send(h, "Game Save Current Profile");
    EXPECT_TRUE(Queued("GimmeMyTriButtonBack")) << "the save flow reports the failure";
    EXPECT_FALSE(Queued("Game Save Successful"));
    // After the failure the screen is marked to look at its devices again.
    EXPECT_EQ(h.m_bRefreshDevices, 1);
}

TEST_F(SaveSlots, DecliningGoesBackWhereTheSaveCameFrom) {
    const struct {
        int inGameloop;
        int coop;
        const char* target;
    } cases[] = {{0, 0, "SaveSlotSelect.fng"}, {1, 0, "OutroSaveMenu.fng"}, {1, 1, "OutroSaveMenuCoop.fng"}};
    Screen<HandlerSaveProfile>(kSaveProfile);
    for (const auto& c : cases) {
        HandlerSaveProfile& h = Again<HandlerSaveProfile>(kSaveProfile);
        // The flags are set once the screen is up, since the target is chosen when the save is
        // declined. Outside the game loop it is the slot list, and inside it the co-op flag picks
        // between the two outro menus.
        g_PauseScreen.m_bInGameloop = c.inGameloop;
        g_bCoopMultiplayer = c.coop; // a co-op level: the shell's co-op mode stays clear
        // Zeroed first, so that the check below passes only if declining stores the checksum
        // itself.
        g_Shell.m_profilesCRC = 0;
        const int crc = static_cast<int>(g_GameSettings.GetProfilesCRCValue());
        Send(h, "Decline Save Profile");
        // Compares the whole queue, so declining must give exactly one command.
        EXPECT_EQ(Commands(), std::string(c.target) + " ");
        EXPECT_EQ(g_Shell.m_profilesCRC, crc) << "the profiles as the player leaves them";
        g_bCoopMultiplayer = 0;
    }
}

} // namespace
} // namespace shell_test
