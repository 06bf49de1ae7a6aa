// The profile screens over the sample disc's packages and cards made by the card tools: the profile list's
// rows, scrolling, cards pulled and put back, loading; the name keyboard's typing and its three
// ways of creating a profile; the password keyboard.
#include "tests/shell/profile_fixture.h"

#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/profilescreens.h"
#include "source/shell/saveslotscreens.h"

#include <cstring>

namespace shell_test {
namespace {

// Adds nothing to the fixture. It gives the suite its name, and each test below runs on its own
// freshly set-up instance.
class ProfileScreens : public ProfileFixture {};

constexpr const char* kSelect = "ProfileSelect.fng";
constexpr const char* kKeyboard = "ProfileNameEntry.fng";

// Goes through the first m_count entries only, so whatever lies past the count stays out of the
// text. Each entry ends with a space, so an expected string does too: "ALPHA@0 BRAVO@0 ".
std::string ListNames(const HandlerProfileSelect& h) {
    std::string out;
    for (int i = 0; i < h.m_count; ++i)
        out += std::string(h.m_profiles[i].name) + "@" + std::to_string(h.m_profiles[i].device) + " ";
    return out;
}

// Uses Start instead of Screen, because Screen expects the named package to be the active one and
// here the list has already given way to the keyboard.
TEST_F(ProfileScreens, WithoutProfilesTheKeyboardOpensOnlyWhileTheAutoFlagIsSet) {
    Start(kSelect);
    Step(3);
    EXPECT_EQ(Active(kSelect), nullptr);
    EXPECT_NE(Active(kKeyboard), nullptr) << "no profile: straight to the keyboard";
    // The rest of the test needs this. The flag is global, and only with it at 0 does the same
    // empty list stay up after the Reset below.
    EXPECT_EQ(g_bAutoJumpToKeyboard, 0) << "the keyboard's messages clear the flag";

    // Back from the keyboard the list stays up, empty but for the new-profile row.
    g_Shell.Reset(kSelect);
    Step(3);
    EXPECT_NE(Active(kSelect), nullptr);
    // The new-profile row takes row 0, so in an unscrolled list the first profile stands on row 1.
    EXPECT_EQ(Text(kSelect, "Profile Group 0", "Profile Name"), "NEW PROFILE");
    EXPECT_FALSE(Enabled(kSelect, "Profile Group 1"));
}

TEST_F(ProfileScreens, TwoProfilesFillTheFirstRowsAndScrollWithinTheList) {
    PutCards(1, {CardFile("ALPHA", 0), CardFile("BRAVO", 0)});
    HandlerProfileSelect& h = Screen<HandlerProfileSelect>(kSelect);
    EXPECT_EQ(Text(kSelect, "Profile Group 0", "Profile Name"), "NEW PROFILE");
    EXPECT_EQ(Text(kSelect, "Profile Group 1", "Profile Name"), "ALPHA");
    EXPECT_EQ(Text(kSelect, "Profile Group 1", "Memcard Name"), "Slot A");
    EXPECT_EQ(Text(kSelect, "Profile Group 2", "Profile Name"), "BRAVO");
    for (const char* row : {"Profile Group 3", "Profile Group 4", "Profile Group 5"}) {
        EXPECT_EQ(Script(kSelect, row), "Hide") << row;
        EXPECT_FALSE(Enabled(kSelect, row)) << row;
    }
    EXPECT_TRUE(Enabled(kSelect, "Profile Group 2"));
    EXPECT_EQ(Script(kSelect, "Up arrow"), "Hide");
    EXPECT_EQ(Script(kSelect, "Down arrow"), "Hide");

    // Scrolling moves only within the list, with a sound for each move.
    Sounds();
    Send(h, "Game Scroll Up");
    Send(h, "Game Scroll Down");
    // The cursor is the index of the entry on the bottom row, row 5, so row r shows entry cursor -
    // 5 + r. At 4, row 0 gives -1, the new-profile row, and row 1 gives entry 0, ALPHA.
    EXPECT_EQ(h.m_cursor, 4);
    EXPECT_EQ(Sounds(), "");

    std::vector<CardSave> many;
    for (const char* n : {"A1", "A2", "A3", "A4", "A5", "A6", "A7"})
        many.push_back(CardFile(n, 0));
    PutCards(1, many);
    // The cards were changed behind the open screen, and this message makes it build its list
    // again. Seven profiles and the new-profile row need eight rows where six are shown, so the
    // down arrow appears.
    Send(h, "Setup Menu");
    EXPECT_EQ(Script(kSelect, "Down arrow"), "Show");
    Send(h, "Game Scroll Down");
    Send(h, "Game Scroll Down");
    Send(h, "Game Scroll Down");
    EXPECT_EQ(h.m_cursor, 6) << "stops at the last entry";
    // Three messages but two sounds: the cursor goes from 4 to 5 to 6, and the third message finds
    // it on the last entry. Row 0 then shows entry 1, A2.
    EXPECT_EQ(Sounds(), "DrumMvmt DrumMvmt");
    EXPECT_EQ(Text(kSelect, "Profile Group 0", "Profile Name"), "A2");
    EXPECT_EQ(Text(kSelect, "Profile Group 5", "Profile Name"), "A7");
    EXPECT_EQ(Script(kSelect, "Up arrow"), "Show");
    EXPECT_EQ(Script(kSelect, "Down arrow"), "Hide");
}

TEST_F(ProfileScreens, PullingACardRemovesItsRowsAndPuttingItBackAppendsThem) {
    // The 3 is a mask for both slots. BRAVO is given last but is listed before CHARLIE, because
    // opening the screen lists slot A's profiles before slot B's.
    PutCards(3, {CardFile("ALPHA", 0), CardFile("CHARLIE", 1), CardFile("BRAVO", 0)});
    HandlerProfileSelect& h = Screen<HandlerProfileSelect>(kSelect);
    EXPECT_EQ(ListNames(h), "ALPHA@0 BRAVO@0 CHARLIE@1 ");

    m_cards->Remove(0);
    // Ticked by hand, so the message can be seen waiting in the queue before the Step below
    // delivers it.
    h.HandleTick(); // notices the change: the package hears of it
    EXPECT_TRUE(Queued("Device Changed"));
    Step(1);
    EXPECT_EQ(ListNames(h), "CHARLIE@1 ");
    // With one profile left, index 1 is the first entry past the count, and it must be marked as
    // free instead of keeping its old device.
    EXPECT_EQ(h.m_profiles[1].device, HandlerProfileSelect::NO_DEVICE);
    EXPECT_EQ(Script(kSelect, "Profile Group 2"), "Hide");

    // Put takes a mask of slots, 1 for slot A, while the Remove above takes a slot number, 0 for
    // slot A.
    m_cards->Put(1, {CardFile("ALPHA", 0), CardFile("BRAVO", 0)});
    h.HandleTick();
    EXPECT_TRUE(Queued("Device Changed"));
    Send(h, "Device Changed");
    // The returned profiles come after CHARLIE although their slot is the lower one. A change
    // appends to the list and does not sort it again.
    EXPECT_EQ(ListNames(h), "CHARLIE@1 ALPHA@0 BRAVO@0 ");
}

TEST_F(ProfileScreens, CardNamesAreCutAndTheListHoldsAtMost256) {
    // Needs no package or shell, since Execute is handed the names and devices directly.
    HandlerProfileSelect h;
    h.Execute("ABCDEFGHIJKL", 1);
    EXPECT_STREQ(h.m_profiles[0].name, "ABCDEFGH");
    // Makes 299 more calls after the first, 300 in all. The repeated name is not merged: each call
    // adds an entry until the list is full at 256, and the other 44 are dropped.
    for (int i = 1; i < 300; ++i)
        h.Execute("X", 0);
    EXPECT_EQ(h.m_count, 256);
}

TEST_F(ProfileScreens, LoadingARowAppliesTheProfileAndAFailedLoadKeepsIt) {
    // Mask 2 puts a card in slot B only. The 1u switches on the first bonus cheat in ALPHA's save,
    // which the last cheat check below looks for.
    PutCards(2, {CardFile("ALPHA", 1, 1u), DamagedSave("BROKEN", 1)});
    HandlerProfileSelect& h = Screen<HandlerProfileSelect>(kSelect);
    // Serves as a marker: it has to survive the refused and the failed load, and be gone after the
    // good one.
    g_cheats.Set(CHEAT_HUGE_ARMS, true);

    // A sender that is no row loads nothing.
    Send(h, "Game Load Selected Profile", "Up arrow");
    EXPECT_EQ(Reports().find("card: load of"), std::string::npos);
    EXPECT_EQ(ReportLines("which is no row"), 1);

    // The damaged save is tried before the good one, while the marker cheat is still on and ALPHA
    // has not been loaded, so a partly applied load would show.
    Send(h, "Game Load Selected Profile", "Profile Group 2"); // BROKEN
    EXPECT_TRUE(Queued("Game Load Failed"));
    EXPECT_STRNE(m_record->profiles[0].name, "BROKEN");
    EXPECT_TRUE(g_cheats.IsOn(CHEAT_HUGE_ARMS)) << "nothing applied";

    Send(h, "Game Load Selected Profile", "Profile Group 1"); // ALPHA
    EXPECT_TRUE(Queued("Game Load Successful"));
    EXPECT_STREQ(m_record->profiles[0].name, "ALPHA");
    EXPECT_EQ(m_record->profiles[0].cardDevice, 1);
    // A successful load also brings the shell's stored checksum up to date with the profiles as
    // loaded.
    EXPECT_EQ(g_Shell.m_profilesCRC, static_cast<int>(g_GameSettings.GetProfilesCRCValue()));
    EXPECT_FALSE(g_cheats.IsOn(CHEAT_HUGE_ARMS)) << "active cheats cleared";
    EXPECT_TRUE(g_cheats.IsOn(CShippingCheats::FlagOfBonus(0))) << "the profile's own cheats on";

    Send(h, "Game Load Selected Profile", "Profile Group 0");
    EXPECT_TRUE(Queued("Game No Profiles")) << "the new-profile row";
}

TEST_F(ProfileScreens, TheCoopListWrapsAndLoadsOnlyTheEntryUnderItsCursor) {
    PutCards(1, {CardFile("ALPHA", 0), CardFile("BRAVO", 0), CardFile("CHARLIE", 0)});
    // This handler runs without a package: the shell pointer and player are set by hand, and
    // events go straight to HandleEvent with no sender and pad mask 2.
    HandlerCoopProfile h;
    h.m_pShell = &g_Shell;
    h.m_player = 2;
    h.Init("CoopSelectProfile.fng");
    EXPECT_EQ(g_Shell.m_coopMode, 1);
    // Profile 0 gets another listed name on purpose. Player 2 is mapped to profile 1, CHARLIE, at
    // index 2, so the cursor starts at 1. Starting from profile 0, BRAVO, would have given 0.
    m_record->profiles[0].SetName("BRAVO");
    g_bCoopMultiplayer = 1; // the players' profiles are mapped
    m_record->profileOfPlayer[1] = 1;
    m_record->profiles[1].SetName("CHARLIE");
    h.HandleEvent(FEHashUpper("Setup Menu"), nullptr, 2);
    EXPECT_EQ(HandlerCoopProfile::m_numProfiles, 3);
    EXPECT_EQ(h.m_cursor, 1) << "one before the player's own profile";

    // A cursor on no entry loads nothing.
    h.m_cursor = -1;
    h.HandleEvent(FEHashUpper("Game Load Selected Profile"), nullptr, 2);
    EXPECT_EQ(Reports().find("card: load of"), std::string::npos);
    EXPECT_EQ(ReportLines("cursor on no profile (-1)"), 1);

    // From -1 the step back falls below 0 and wraps to 2, the last of three. The next step goes
    // past the end and wraps to 0, ALPHA, which is then loaded.
    h.HandleEvent(FEHashUpper("Previous Profile"), nullptr, 2);
    EXPECT_EQ(h.m_cursor, 2) << "below the first: the last";
    h.HandleEvent(FEHashUpper("Next Profile"), nullptr, 2);
    EXPECT_EQ(h.m_cursor, 0) << "past the last: the first";
    h.HandleEvent(FEHashUpper("Game Load Selected Profile"), nullptr, 2);
    EXPECT_STREQ(m_record->profiles[1].name, "ALPHA") << "player 2's profile";
    h.HandleEvent(FEHashUpper("Create Profile Name"), nullptr, 2);
    EXPECT_EQ(HandlerCoopProfile::m_create_player2, 1);
    // The flag is a global that outlives the test, so it is cleared for the ones that follow.
    g_bCoopMultiplayer = 0;
}

TEST_F(ProfileScreens, TheCoopCampaignMenuHandsOnToThePlayerWhoPressed) {
    Handler_2P_Menu h;
    h.m_pShell = &g_Shell;
    h.Init("CoopTwoPlayerCampaign.fng");
    g_Shell.m_coopJoin[0].port = 1; // the player on top plays on port 1
    // Cleared after Init, so that the check below can only pass if the message itself sets the
    // mode.
    g_Shell.m_coopMode = 0;
    h.HandleEvent(FEHashUpper("Load Saved Game"), nullptr, 1);
    EXPECT_EQ(g_Shell.m_coopMode, 1) << "every message sets co-op";
    // Mask 1 is bit 0, so the press came from port 0. Join entry 0 holds port 1, so the press is
    // not the top player's and the current player becomes 1.
    EXPECT_EQ(g_Shell.m_currentPlayer, 1) << "pad 1 is port 0: the lower player";
}

// --- keyboards -------------------------------------------------------------------------------------

TEST_F(ProfileScreens, TheFirstKeyReplacesTheDefaultNameAndTheNinthIsRefused) {
    HandlerNameEntry& h = Screen<HandlerNameEntry>(kKeyboard);
    EXPECT_STREQ(h.m_text, "PLAYER 1");
    // The letter objects count from 0: in "PLAYER 1" the space is character 6 and the digit
    // character 7.
    EXPECT_EQ(Text(kKeyboard, "Letter6"), " ");
    EXPECT_EQ(Text(kKeyboard, "Letter7"), "1");
    Sounds();
    // Even a backspace counts as the first key. It removes the whole default text, not one letter,
    // and makes no sound.
    Send(h, "Key Pressed", "BACKSPACE");
    EXPECT_STREQ(h.m_text, "") << "the first key clears the default text";
    EXPECT_EQ(Sounds(), "");
    for (const char* key : {"A", "B", "C", "D", "E", "F", "G", "H"})
        Send(h, "Key Pressed", key);
    EXPECT_EQ(Sounds(), "TypeKey TypeKey TypeKey TypeKey TypeKey TypeKey TypeKey TypeKey");
    // A name holds eight characters, and A to H have filled it, so this key must change nothing.
    Send(h, "Key Pressed", "0");
    EXPECT_STREQ(h.m_text, "ABCDEFGH");
    EXPECT_EQ(Sounds(), "") << "no room, no sound";
    Send(h, "Key Pressed", "BACKSPACE");
    EXPECT_STREQ(h.m_text, "ABCDEFG");
    EXPECT_EQ(Sounds(), "TypeKeyBack");
    EXPECT_EQ(Text(kKeyboard, "Letter6"), "G");
    EXPECT_EQ(Text(kKeyboard, "Letter7"), " ");

    // A key named SEND types nothing.
    Send(h, "Clear Profile Name");
    // The key handling goes by the sender's name hash, so a bare object with that hash set is
    // enough as the sender.
    FEObject send;
    send.nameHash = FEHashUpper("SEND");
    h.HandleEvent(FEHashUpper("Key Pressed"), &send, 1);
    EXPECT_STREQ(h.m_text, "");
}

TEST_F(ProfileScreens, TheKeyboardsSoundTableHasItsOwnSoundsAndNoBackSound) {
    HandlerNameEntry& h = Screen<HandlerNameEntry>(kKeyboard);
    // The message and the alias heard can differ, as Button_Highlight is heard as DrumMvmt. An
    // empty string means that the keyboard stays silent for that message.
    const struct {
        const char* message;
        const char* heard;
    } cases[] = {{"Pad_Back", ""},         {"DrumSelect", ""},
                 {"Button_Accept", ""},    {"TypeKeyBack", "TypeKeyBack"},
                 {"DrumBack", "DrumBack"}, {"Button_Highlight", "DrumMvmt"}};
    for (const auto& c : cases) {
        Sounds();
        h.HandleSoundEvent(FEHashUpper(c.message), nullptr);
        EXPECT_EQ(Sounds(), c.heard) << c.message;
    }
}

TEST_F(ProfileScreens, TextEntryDoneCreatesTheProfileItsOwnWay) {
    HandlerNameEntry& h = Screen<HandlerNameEntry>(kKeyboard);
    // Empty: refused.
    Send(h, "Clear Profile Name");
    Sounds();
    Send(h, "Text Entry Done");
    EXPECT_EQ(Sounds(), "CodeReject");
    EXPECT_FALSE(Queued("Save New Profile"));

    // Single player: every game record starts afresh under the name.
    m_record->profiles[0].saveSlots[3].SetMissionAndLevel(1, 2);
    // Written straight into the buffer, which skips the rule that the first key clears the default
    // text.
    std::strcpy(h.m_text, "AB");
    Send(h, "Text Entry Done");
    EXPECT_EQ(Sounds(), "TypeKeyEnd");
    EXPECT_TRUE(Queued("Save New Profile"));
    EXPECT_STREQ(m_record->profiles[0].name, "AB");
    EXPECT_STREQ(m_record->profiles[0].onlineName, "AB");
    EXPECT_EQ(m_record->profiles[0].saveSlots[3].Level(), 0);
    EXPECT_TRUE(m_record->profiles[0].HasOption(OPTION_PROFILE_NAMED));

    // The save screen's keyboard: only the name changes.
    HandlerNameEntry save;
    // The package name given to Init chooses the way of creating: the same class under this name
    // renames the profile and leaves its slots alone.
    save.Init("SaveProfileKeyboard.fng");
    save.m_pShell = &g_Shell;
    m_record->profiles[0].saveSlots[3].SetMissionAndLevel(1, 2);
    // The option and the online name are set to wrong values first, so the checks below prove that
    // this path writes both.
    m_record->profiles[0].SetOption(OPTION_PROFILE_NAMED, false);
    std::strcpy(m_record->profiles[0].onlineName, "DEFAULT");
    std::strcpy(save.m_text, "CD");
    save.HandleEvent(FEHashUpper("Text Entry Done"), nullptr, 1);
    EXPECT_STREQ(m_record->profiles[0].name, "CD");
    EXPECT_STREQ(m_record->profiles[0].onlineName, "CD");
    EXPECT_EQ(m_record->profiles[0].saveSlots[3].Level(), 2) << "the slots are kept";
    EXPECT_TRUE(m_record->profiles[0].HasOption(OPTION_PROFILE_NAMED));

    // Split screen: the pad's place among the joined pads names the slot; an unjoined pad nothing.
    g_Shell.m_splitScreenMode = 1;
    // Pads 0 and 2 have joined. Mask 4 is pad 2, the second of them, so it is player 1, whose
    // profile is number 2.
    g_Shell.m_joinedMask = 0b0101;
    m_record->profileOfPlayer[1] = 2;
    g_bInMultiplayerMode = 1;
    h.m_pPackage->controlMask = 4;
    std::strcpy(h.m_text, "EF");
    Sounds();
    Send(h, "Text Entry Done", nullptr, 4);
    EXPECT_STREQ(m_record->profiles[2].name, "EF");
    EXPECT_TRUE(m_record->profiles[2].HasOption(OPTION_PROFILE_NAMED));
    // Mask 2 is pad 1, whose bit is not in 0b0101. It has no place among the joined pads, so the
    // entry is refused.
    h.m_pPackage->controlMask = 2;
    std::strcpy(h.m_text, "GH");
    Send(h, "Text Entry Done", nullptr, 2);
    EXPECT_EQ(Sounds(), "TypeKeyEnd CodeReject");
    for (const SPlayerProfile& p : m_record->profiles)
        EXPECT_STRNE(p.name, "GH");
    g_bInMultiplayerMode = 0;
}

TEST_F(ProfileScreens, PasswordsInAnyLetterCase) {
    HandlerPasswordEntry& h = Screen<HandlerPasswordEntry>("VirtualKeyboard.fng");
    // The first two differ only in letter case. The third is one digit short, which shows that
    // case is ignored but length is not.
    const struct {
        const char* typed;
        const char* sound;
    } cases[] = {{"cheat00", "CodeAccept"}, {"Cheat00", "CodeAccept"}, {"CHEAT0", "CodeReject"}};
    for (const auto& c : cases) {
        std::snprintf(h.m_text, sizeof h.m_text, "%s", c.typed);
        Sounds();
        Send(h, "Text Entry Done");
        EXPECT_EQ(Sounds(), c.sound) << c.typed;
        EXPECT_STREQ(h.m_text, "") << "cleared after each try";
    }
    // Seventeen characters fill the buffer without a terminator: read bounded.
    std::memset(h.m_text, 'X', sizeof h.m_text);
    Send(h, "Text Entry Done");
    EXPECT_EQ(Sounds(), "CodeReject");
}

} // namespace
} // namespace shell_test
