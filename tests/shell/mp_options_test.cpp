// The split-screen match options over the sample disc's package: the names the players show, the
// limits' stepping, the first team balance, a lone player's bot, the locked characters.
#include "tests/shell/profile_fixture.h"

#include "source/game_logic/cheats.h"
#include "source/shell/mpoptionsscreens.h"
#include "tools/fng/fng_multiplayer.h"

#include <cstring>

namespace shell_test {
namespace {

constexpr const char* kOptions = "MPGameOptions.fng";

// Each test sets the match data and then opens the options screen, whose handler reads the data
// and the first profile while it is set up. Preparations must therefore come before Fresh.
class MPOptions : public ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        Archive({{kOptions, tools::fng::mp_game_options_package()}, {tools::fng::kShellFont, {}}});
    }
    // The options screen after a single-player game (a fresh set-up) with these pads ready.
    HandlerMPGameOptions& Fresh(u8 ready) {
        // This flag decides that the screen takes the profile's defaults and doesn't keep the
        // settings of the last match.
        g_GameSettings.Data()->lastGameSinglePlayer = 1;
        // One bit per pad: 0x1 is a lone player, 0x3 two players and 0xF four.
        g_Shell.m_readyMask = ready;
        g_Shell.m_splitScreenMode = 1;
        return Screen<HandlerMPGameOptions>(kOptions);
    }
    void On(HandlerMPGameOptions& h, const char* button, const char* pad) {
        FEObject* b = h.m_pPackage->FindObjectByName(button);
        // A fatal assertion in a helper leaves just the helper. The test that called it goes on,
        // without the pad message having been sent.
        ASSERT_NE(b, nullptr) << button;
        // The handler acts on the current button, so this has to come before the pad message.
        h.m_pPackage->SetCurrentButton(g_Shell.GetEngine(), b, false);
        Send(h, pad);
    }
};

TEST(MPNames, DuplicatesAreNumberedAndLongNamesKeepOneDigit) {
    struct Case {
        std::vector<const char*> added;
        std::vector<const char*> shown;
    } cases[] = {
        {{"ALPHA", "BRAVO"}, {"ALPHA", "BRAVO"}},
        {{"SAM", "SAM"}, {"SAM-1", "SAM-2"}},
        {{"SAM", "BO", "SAM", "SAM"}, {"SAM-1", "BO", "SAM-2", "SAM-3"}},
        {{"NINECHARS", "NINECHARS"}, {"NINECHAR-1", "NINECHAR-2"}},
        {{"A", "B", "C", "D", "E"}, {"A", "B", "C", "D"}},
    };
    // The list of names is shared and static. Setting the count to 0 starts it afresh for each
    // case.
    for (const Case& c : cases) {
        mp_options::validProNames = 0;
        for (const char* n : c.added)
            mp_options::AddName(n);
        // The list holds four names and a fifth is dropped: five are added in the last case and
        // four are counted. Numbering also reaches back, so the first "SAM" becomes "SAM-1" once
        // there is a second. "NINECHARS" loses its last letter to make room for the suffix.
        EXPECT_EQ(mp_options::validProNames, static_cast<int>(c.shown.size()));
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_STREQ(mp_options::GetName(static_cast<int>(i)), c.shown[i]) << c.added[0] << " " << i;
    }
    // The last case left four names, so index 4 is the first one past the end.
    EXPECT_EQ(mp_options::GetName(4), nullptr);
    EXPECT_EQ(mp_options::GetName(-1), nullptr);
}

TEST_F(MPOptions, AFreshSetUpTakesTheDefaultsAndGivesALonePlayerABot) {
    SPlayerProfile* p = g_GameSettings.GetProfile(0);
    // One word packs the defaults: the time limit from bit 26, friendly fire at bit 24, the
    // character from bit 16 and the kill limit from bit 8.
    p->mpPreferences = (0u << 26) | (1u << 24) | (3u << 16) | (10u << 8); // no time, friendly fire, skin 3
    p->SetName("ALPHA");
    HandlerMPGameOptions& h = Fresh(0x1);
    const SCoreGameSettings* data = g_GameSettings.Data();
    EXPECT_EQ(data->timeLimit, 15) << "no time limit becomes 15";
    EXPECT_EQ(data->killLimit, 10);
    EXPECT_TRUE(data->modeFlags & MODE_FRIENDLY_FIRE);
    EXPECT_EQ(data->botCount, 1);
    EXPECT_EQ(data->matchSlots[0].human, 1);
    // Slot 1 holds a character but isn't human, which is what makes it a bot. Slot 2 has -1 for no
    // character and stays empty.
    EXPECT_EQ(data->matchSlots[1].human, 0);
    EXPECT_EQ(data->matchSlots[1].character, 25) << "an American meets a Japanese bot";
    EXPECT_EQ(data->matchSlots[2].character, -1);
    EXPECT_STREQ(data->humanPlayers[0].name, "ALPHA");
    EXPECT_EQ(h.m_map, 1);
    EXPECT_EQ(h.m_pPackage->controlMask, 0x1u) << "only the ready pads drive the screen";
    EXPECT_EQ(Script(kOptions, "FFOn"), "Show");
    EXPECT_EQ(Text(kOptions, "KillLimitText"), "10");

    p->mpPreferences = 20u << 16; // a Japanese character
    // The set-up runs again with the new profile, and the bot changes sides with the player: a
    // Japanese character now meets an American bot, 6.
    Again<HandlerMPGameOptions>(kOptions);
    EXPECT_EQ(data->matchSlots[1].character, 6);
    EXPECT_EQ(data->humanPlayers[0].team, 1);
    // Character 20 is stored as team 1 and skin 5, because the Japanese characters start at 15: 20
    // - 15 = 5.
    EXPECT_EQ(data->humanPlayers[0].skin, 5);
}

TEST_F(MPOptions, TimeAndKillLimitsStepAndWrap) {
    HandlerMPGameOptions& h = Fresh(0x3);
    SCoreGameSettings* data = g_GameSettings.Data();
    struct Case {
        const char* button;
        const char* pad;
        u8 before;
        u8 after;
    } cases[] = {
        {"TimeSelectionButton", "Pad_Right", 60, 5},  {"TimeSelectionButton", "Pad_Left", 5, 60},
        {"TimeSelectionButton", "Pad_Right", 15, 20}, {"KillSelectionButton", "Pad_Right", 10, 15},
        {"KillSelectionButton", "Pad_Left", 15, 10},  {"KillSelectionButton", "Pad_Left", 10, 9},
        {"KillSelectionButton", "Pad_Right", 9, 10},  {"KillSelectionButton", "Pad_Left", 0, 255},
        {"KillSelectionButton", "Pad_Right", 255, 0}, {"KillSelectionButton", "Pad_Right", 250, 255},
    };
    for (const Case& c : cases) {
        // A reference to the field itself, so the start value can be written before the press and
        // the result read after it.
        u8& value = std::strcmp(c.button, "TimeSelectionButton") == 0 ? data->timeLimit : data->killLimit;
        value = c.before;
        // Takes whatever was heard before, so that the check after the press sees the sound of
        // this press alone.
        Sounds();
        On(h, c.button, c.pad);
        EXPECT_EQ(value, c.after) << c.button << " " << c.pad << " from " << int(c.before);
        EXPECT_EQ(Sounds(), "ToggleOn");
    }
    // Writing the field doesn't redraw the screen. A press up and one back return to 0 and make
    // the handler show the text for no limit.
    data->killLimit = 0;
    On(h, "KillSelectionButton", "Pad_Right");
    On(h, "KillSelectionButton", "Pad_Left");
    EXPECT_EQ(Script(kOptions, "KillLimitUnlimitedText"), "Show");
    EXPECT_EQ(Script(kOptions, "KillLimitText"), "Hide");
}

TEST_F(MPOptions, TheFirstTeamGameBalancesFourAmericansOnce) {
    SCoreGameSettings* data = g_GameSettings.Data();
    data->numPlayers = 4; // as the set-up leaves it
    HandlerMPGameOptions& h = Fresh(0xF);
    // Everybody starts on team 0, the least balanced line-up, so two players have to be moved.
    for (SMPPlayerData& p : data->humanPlayers) {
        p.team = 0;
        p.skin = 1;
    }
    On(h, "GameTypeButton", "Pad_Right");
    EXPECT_TRUE(data->modeFlags & MODE_TEAM_DEATHMATCH);
    EXPECT_EQ(Script(kOptions, "TeamDeathmatch"), "Show");
    const int teams[4] = {data->humanPlayers[0].team, data->humanPlayers[1].team, data->humanPlayers[2].team,
                          data->humanPlayers[3].team};
    // A team is 0 or 1, so a sum of 2 means two players on each side. Players 0 and 1 are the ones
    // moved, and both get skin 25, a Japanese one, to match.
    EXPECT_EQ(teams[0] + teams[1] + teams[2] + teams[3], 2);
    EXPECT_EQ(data->humanPlayers[0].team, 1) << "moved in player order";
    EXPECT_EQ(data->humanPlayers[0].skin, 25);
    EXPECT_EQ(data->humanPlayers[1].skin, 25);

    // The imbalance is made again by hand. The two presses that follow must leave it alone, so a
    // choice the players make later is not overridden.
    for (SMPPlayerData& p : data->humanPlayers)
        p.team = 0;
    On(h, "GameTypeButton", "Pad_Right");
    On(h, "GameTypeButton", "Pad_Right");
    EXPECT_EQ(data->humanPlayers[0].team, 0) << "balanced once per screen";
}

TEST_F(MPOptions, LockedCharactersNeedTheirCheats) {
    g_cheats.Reset();
    // Skins (0-14 American, 15-29 Japanese) locked without cheats, by list index (skin + 1).
    const std::vector<int> locked = {2, 3, 5, 8, 9, 12, 14, 15 + 1, 15 + 6};
    for (int skin = 0; skin < 30; ++skin) {
        const bool isLocked = std::find(locked.begin(), locked.end(), skin) != locked.end();
        // The second argument picks the list: -1 is the full list of thirty, 0 and 1 are the
        // fifteen of one team. Skin 21 is entry 22 of the full list and entry 21 % 15 + 1 = 7 of
        // team 1, and both must give the same answer.
        EXPECT_EQ(mp_options::IsSkinUnlocked(skin + 1, -1), !isLocked) << skin;
        EXPECT_EQ(mp_options::IsSkinUnlocked(skin % 15 + 1, skin / 15), !isLocked) << skin;
    }
    // Bit 12 opens entry 15 of team 0, which is skin 14 and was locked in the loop above.
    g_GameSettings.GetProfile(0)->cheatsEarned = 1u << 12;
    EXPECT_TRUE(mp_options::IsSkinUnlocked(15, 0));
}

TEST_F(MPOptions, TheProfileDefaultsScreenShowsTheProfileAgainAndSavesItsDefaults) {
    constexpr const char* kGlobal = "MPGameGlobalOptions.fng";
    Archive({{kGlobal, tools::fng::mp_game_global_options_package()}, {tools::fng::kShellFont, {}}});
    SPlayerProfile* p = g_GameSettings.GetProfile(0);
    p->SetName("ALPHA");
    p->mpPreferences = 3u << 16;
    g_GameSettings.Data()->lastGameSinglePlayer = 1;
    auto& h = Screen<HandlerMPGameGlobalOptions>(kGlobal);
    EXPECT_EQ(Text(kGlobal, "ProfileName"), "ALPHA");
    // List entries are one higher than the character number: 3 gives 4 here, and 20 gives 21
    // below.
    EXPECT_EQ(h.GetObjectListIndex("Character"), 4u);

    // Another profile came in while the screen was up: its set-up message shows it.
    p->SetName("BRAVO");
    p->mpPreferences = 20u << 16;
    g_GameSettings.Data()->killLimit = 0;
    // The handler keeps its own copy of what it shows, so a changed profile is picked up when this
    // message arrives.
    Send(h, "Setup Menu");
    EXPECT_EQ(Text(kGlobal, "ProfileName"), "BRAVO");
    EXPECT_EQ(h.m_character, 20);
    EXPECT_EQ(h.GetObjectListIndex("CharPic"), 21u);
    EXPECT_EQ(Script(kGlobal, "KillLimitUnlimitedText"), "Show");

    SCoreGameSettings* data = g_GameSettings.Data();
    // These go into the match data and not into the profile. Saving has to carry them across.
    data->killLimit = 25;
    data->timeLimit = 30;
    data->weaponSet = 3;
    data->modeFlags |= MODE_FRIENDLY_FIRE;
    Send(h, "Save Profile");
    // The whole word is compared, so the character must survive the save: 20 comes from the
    // profile, while 30, 25 and friendly fire come from the match data.
    EXPECT_EQ(p->mpPreferences, (30u << 26) | (1u << 24) | (20u << 16) | (25u << 8));
    EXPECT_EQ(p->weaponSet & 0xF, 3);
    EXPECT_TRUE(Queued("Launch Global Options"));
}

} // namespace
} // namespace shell_test

namespace shell_test {
namespace {

// Two ready pads and eight slots that mix players, bots and gaps. The cheats are reset so that the
// character in slot 2 really is locked when the grid is built.
class MPLineUp : public ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        Archive({{"MPBots.fng", tools::fng::mp_bots_package()},
                 {"MPBotArrows.fng", tools::fng::mp_bot_arrows_package()},
                 {tools::fng::kShellFont, {}}});
        g_cheats.Reset();
        SCoreGameSettings* data = g_GameSettings.Data();
        g_Shell.m_readyMask = 0x3;
        data->humanPlayers[0] = {};
        data->humanPlayers[1] = {};
        // The same number as the character in slot 1, so player and slot agree before the screen
        // opens.
        data->humanPlayers[1].skin = 18; // a Japanese player
        data->humanPlayers[1].team = 1;
        const s8 slots[8] = {0, 18, 16, -1, 4, -1, -1, -1}; // slot 2: locked Japanese skin 1
        for (int k = 0; k < 8; ++k)
            data->matchSlots[k].character = slots[k];
    }
    // The pads' cursors are copies of one package, so the file name can't tell them apart. The
    // control mask does, with 1 for the first pad and 2 for the second. The result is null if no
    // such package is active.
    HandlerMPBotChild* Cursor(u32 mask) {
        for (FEPackage* p = g_Shell.GetEngine()->activePackages.GetFirst(); p; p = FENextPackage(p))
            if (p->controlMask == mask && std::string(p->GetFilename()) == "MPBotArrows.fng")
                return dynamic_cast<HandlerMPBotChild*>(g_Shell.m_handlers.at(p));
        return nullptr;
    }
};

TEST_F(MPLineUp, TheGridRebuildsTheSlotsAndSkipsLockedCharacters) {
    Screen<HandlerMPBots>("MPBots.fng");
    // The cursors are packages of their own, and these steps give them time to be pushed before
    // they are looked up.
    Step(2);
    const SCoreGameSettings* data = g_GameSettings.Data();
    EXPECT_EQ(data->numPlayers, 2);
    EXPECT_EQ(data->humanPlayers[1].team, 1);
    EXPECT_EQ(data->humanPlayers[1].skin, 18);
    EXPECT_EQ(data->matchSlots[2].character, 17) << "locked Japanese skin 1 steps on to 2";
    EXPECT_EQ(data->matchSlots[3].character, -1) << "an empty bot slot is neither bot nor player";
    EXPECT_EQ(data->matchSlots[3].human, 0);
    // The bots are slots 2 and 4. Slots 0 and 1 belong to the players, and a slot with -1 isn't
    // counted.
    EXPECT_EQ(data->botCount, 2);
    EXPECT_EQ(Script("MPBots.fng", "FlagB2"), "Show");
    ASSERT_NE(Cursor(1), nullptr) << Reports();
    ASSERT_NE(Cursor(2), nullptr);
}

TEST_F(MPLineUp, CursorsNeverShareACell) {
    Screen<HandlerMPBots>("MPBots.fng");
    Step(2);
    HandlerMPBotChild* one = Cursor(1);
    HandlerMPBotChild* two = Cursor(2);
    ASSERT_TRUE(one && two) << Reports();
    EXPECT_EQ(PlayerBoxes[0][0].owner, 1);
    EXPECT_EQ(PlayerBoxes[1][0].owner, 2);
    // The arguments are the change of line and the change of column. Column 1 is taken, so the
    // step right from column 0 goes on to column 2, and the cell left behind becomes free.
    EXPECT_TRUE(one->Move(0, 1));
    EXPECT_EQ(one->m_column, 2) << "jumps past the other pad's cell";
    EXPECT_EQ(PlayerBoxes[0][0].owner, 0);
    EXPECT_EQ(PlayerBoxes[2][0].owner, 1);

    // Down twice: line 1, then the ready row spanning all four cells.
    EXPECT_TRUE(two->Move(1, 0));
    // The ready row is one target across the whole width, so a cursor there owns its four cells
    // and keeps the other one out.
    EXPECT_TRUE(two->Move(1, 0));
    EXPECT_EQ(two->m_line, 2);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(PlayerBoxes[c][2].owner, 2) << c;
    EXPECT_FALSE(one->Move(1, 0) && one->m_line == 2) << "the ready row is taken";
    EXPECT_NE(one->m_line, 2);

    // A grid held everywhere by the other pad refuses the move.
    for (auto& column : PlayerBoxes)
        for (SPlayerBox& box : column)
            box.owner = 2;
    // The loop also took the cell under this cursor, which is given back so that the grid is
    // consistent before the moves.
    PlayerBoxes[one->m_column][one->m_line].owner = 1;
    const int line = one->m_line, column = one->m_column;
    // Up, down, left and right. The first pair is spelled out to name the type, which the plain
    // braces after it then take.
    for (auto [dl, dc] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        EXPECT_FALSE(one->Move(dl, dc));
    // A refused move must leave the cursor where it was, and not halfway through its search for a
    // free cell.
    EXPECT_EQ(one->m_line, line);
    EXPECT_EQ(one->m_column, column);
}

} // namespace
} // namespace shell_test
