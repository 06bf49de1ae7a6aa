// The online screens over writer-built packages: the favourites' buttons and list, the keyboard's
// empty text, the characters' locks and the alternate moved to the other side.
#include "tests/shell/profile_fixture.h"

#include "source/game_logic/cheats.h"
#include "source/shell/onlinescreens.h"

#include <cstring>

namespace shell_test {
namespace {

// Each name is used for the archive entry, for the package's own name and for finding the active
// package, so the three must agree.
constexpr const char* kOnlineFavourites = "FavoritesScreen.fng";
constexpr const char* kOnlineOverlay = "Online_overlay.fng";
constexpr const char* kOnlineKeyboard = "OnlineVirtualKeyboard.fng";

// Gives text a width that depends on its length alone, ten units a character, so "NAME3" measures
// 50. This archive holds no font to measure with.
float OnlineTenPerCharacter(FEString*, const char* text) {
    return 10.0f * static_cast<float>(std::strlen(text));
}

// A button with the states the screens give.
tools::fng::Object Button(const char* name, u32 guid) {
    tools::fng::Object o = Placed(FE_String, name, guid, {0, 0, 1}, {1, 1, 1}, FEColor(255, 255, 255, 255));
    o.flags = FE_OBJ_BUTTON;
    // The scripts are empty and have only names. That is enough for a screen to switch states and
    // for a test to read back which one was set.
    for (const char* s : {"Idle", "Disabled", "Highlight", "Hide", "Show"}) {
        tools::fng::Script script;
        script.name = s;
        o.scripts.push_back(script);
    }
    return o;
}

// Builds four visible rows, fewer than the sixteen favourites a profile can hold, so the list box
// has to scroll.
std::vector<u8> FavouritesPackage() {
    tools::fng::Package p;
    p.name = p.fileName = kOnlineFavourites;
    p.objects = {Button("FAV_BUTTON_ADD", 1), Button("FAV_BUTTON_REM_S", 2), Button("FAV_BUTTON_EDIT_S", 3)};
    char name[32];
    for (int r = 0; r < 4; ++r) {
        std::snprintf(name, sizeof name, "LISTBOX_ROW_%d", r);
        // Rows take even ids from 10 and their fields the odd ones after them: row 3 is 16 and its
        // field 17, clear of the buttons' 1 to 3.
        p.objects.push_back(Button(name, 10 + 2 * r));
        std::snprintf(name, sizeof name, "LISTBOX_FIELD_%d_0", r);
        p.objects.push_back(LabelledString(name, 11 + 2 * r, "NONE", u"WWWWWWWWWWWWWWWW"));
    }
    return tools::fng::write(p);
}

// Builds the two mug shot groups, each with fifteen American and fifteen Japanese pictures. The
// picture names are the same in both groups; the id and the parent tell them apart.
std::vector<u8> OnlinePackage() {
    tools::fng::Package p;
    p.name = p.fileName = kOnlineOverlay;
    p.objects = {Button("Primary button group", 1), Button("Secondary button group", 2),
                 LabelledString("Online Name String", 3, "NONE", u"")};
    char name[24];
    for (int g = 0; g < 2; ++g) {
        std::snprintf(name, sizeof name, "Mug Shots Group %d", g);
        tools::fng::Object group = Placed(FE_Group, name, 10 + g, {0, 0, 0}, {1, 1, 1}, FEColor(255, 255, 255, 255));
        p.objects.push_back(group);
        for (const char* side : {"American", "Japanese"})
            for (int i = 1; i <= 15; ++i) {
                std::snprintf(name, sizeof name, "%sA%d", side, i);
                // The ids do not overlap: group 0 ends at 100 + 20 + 15 = 135, and group 1 starts
                // at 100 + 40 + 1 = 141.
                tools::fng::Object mug = Button(name, 100 + 40 * g + (side[0] == 'J' ? 20 : 0) + i);
                // Button set the button flag; the pictures keep its scripts but must not be
                // selectable.
                mug.flags = 0;
                // The parent is named by id, the 10 + g given to the group above.
                mug.parent = 10 + g;
                p.objects.push_back(mug);
            }
    }
    return tools::fng::write(p);
}

std::vector<u8> KeyboardPackage() {
    tools::fng::Package p;
    p.name = p.fileName = kOnlineKeyboard;
    p.objects = {Button("A", 1)};
    return tools::fng::write(p);
}

class Online : public ProfileFixture {
protected:
    void SetUp() override {
        ProfileFixture::SetUp();
        Archive({{kOnlineFavourites, FavouritesPackage()}, {kOnlineOverlay, OnlinePackage()}, {kOnlineKeyboard, KeyboardPackage()}});
        // The measuring function is static, so TearDown has to put the font's own back or later
        // fixtures would go on using this one.
        ListBox::s_measure = &OnlineTenPerCharacter;
        g_cheats.Reset();
    }
    void TearDown() override {
        ListBox::s_measure = &ListBox::MeasureWithShellFont;
        ProfileFixture::TearDown();
    }
    FEPackage* Package(const char* name) { return Active(name); }
    // The check for a current button matters: without it, a package with no current button and a
    // misspelt name would compare null with null and pass.
    bool IsCurrent(const char* package, const char* button) {
        FEPackage* p = Active(package);
        return p && p->currentButton && p->currentButton == p->FindObjectByName(button);
    }
    // Takes the place of the keyboard screen: the text is left in the shell's string, where "Apply
    // String" picks it up.
    void Typed(const char* text) { g_Shell.SetKeyboardString(text); }
};

TEST_F(Online, TheSixteenthFavouriteTurnsAddOffAndRemovingTurnsItOn) {
    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    // Fifteen names leave one of the sixteen places free, so Add must still be enabled when the
    // list opens.
    for (int i = 0; i < 15; ++i)
        std::snprintf(profile->favoriteNames[i], sizeof profile->favoriteNames[i], "NAME%d", i);
    auto& h = Screen<HandlerOnlineFavorites>(kOnlineFavourites);
    Send(h, "InitListBoxes");
    EXPECT_TRUE(Enabled(kOnlineFavourites, "FAV_BUTTON_ADD"));
    EXPECT_TRUE(IsCurrent(kOnlineFavourites, "FAV_BUTTON_ADD"));
    EXPECT_EQ(h.m_listBox->m_selected, 0);

    Send(h, "Add Fav");
    EXPECT_EQ(g_Shell.m_keyboardAllowsEmpty, 1);
    Typed("NAME3");
    Send(h, "Apply String");
    EXPECT_EQ(h.m_listBox->GetNumRows(), 15) << "a name the list holds is refused";
    EXPECT_EQ(h.m_listBox->m_selected, -1);
    // The refused name did not end the adding: the new text is applied without a second "Add Fav".
    // It fills the sixteenth place, which turns Add off.
    Typed("SIXTEENTH");
    Send(h, "Apply String");
    EXPECT_EQ(h.m_listBox->GetNumRows(), 16);
    EXPECT_FALSE(Enabled(kOnlineFavourites, "FAV_BUTTON_ADD"));
    EXPECT_EQ(Script(kOnlineFavourites, "FAV_BUTTON_ADD"), "Disabled");

    // Adding may have scrolled the list, so the top row and the selection are both set: row 1 from
    // the top is then NAME1.
    h.m_listBox->m_topRow = 0;
    h.m_listBox->m_selected = 1;
    Send(h, "Remove Fav");
    EXPECT_EQ(h.m_listBox->GetNumRows(), 15);
    EXPECT_TRUE(Enabled(kOnlineFavourites, "FAV_BUTTON_ADD"));

    // Leaving the screen writes the list back to the profile. The later names move up by one, so
    // NAME2 is at 1, SIXTEENTH at 14, and place 15 is emptied.
    Send(h, "Exit Fav Screen");
    EXPECT_STREQ(profile->favoriteNames[0], "NAME0");
    EXPECT_STREQ(profile->favoriteNames[1], "NAME2") << "NAME1 was removed";
    EXPECT_STREQ(profile->favoriteNames[14], "SIXTEENTH");
    EXPECT_STREQ(profile->favoriteNames[15], "");
}

TEST_F(Online, AnEditToAnothersTextLeavesOneAndTheLastRemovalLeavesAddCurrent) {
    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    std::strcpy(profile->favoriteNames[0], "ALPHA");
    // Places 1 and 2 stay empty. The list skips such gaps, so BRAVO is its row 1 although it is
    // stored at 3.
    std::strcpy(profile->favoriteNames[3], "BRAVO");
    auto& h = Screen<HandlerOnlineFavorites>(kOnlineFavourites);
    Send(h, "InitListBoxes");
    h.m_listBox->m_selected = 1;
    Send(h, "Edit Fav");
    EXPECT_STREQ(g_Shell.m_keyboardString, "BRAVO");
    // The edited row would now repeat row 0, so the two become one and the editing state ends.
    Typed("ALPHA");
    Send(h, "Apply String");
    EXPECT_EQ(h.m_listBox->GetNumRows(), 1);
    EXPECT_EQ(h.m_editing, 0);

    h.m_listBox->m_selected = 0;
    // With no rows left there is nothing to edit or remove; both buttons go off and the selection
    // has to move to Add, which still works.
    Send(h, "Remove Fav");
    EXPECT_EQ(h.m_listBox->GetNumRows(), 0);
    EXPECT_FALSE(Enabled(kOnlineFavourites, "FAV_BUTTON_EDIT_S"));
    EXPECT_FALSE(Enabled(kOnlineFavourites, "FAV_BUTTON_REM_S"));
    EXPECT_TRUE(IsCurrent(kOnlineFavourites, "FAV_BUTTON_ADD"));
}

TEST_F(Online, TheKeyboardRefusesAnEmptyTextUnlessAddingOrEditing) {
    auto& h = Screen<HandlerOnlineKeyboard>(kOnlineKeyboard);
    for (int allowsEmpty : {0, 1}) {
        g_Shell.SetKeyboardString("");
        g_Shell.m_keyboardAllowsEmpty = allowsEmpty;
        Send(h, "Text Entry Setup");
        // Drops the sounds of the set-up, so that just the accept or reject sound is compared.
        Sounds();
        Send(h, "Text Entry Done");
        EXPECT_EQ(Sounds(), allowsEmpty ? "CodeAccept" : "CodeReject");
        EXPECT_EQ(Queued("Text Validated"), allowsEmpty == 1);
        // Lets the queued message be handled before the next round looks at the queue.
        Step(1);
    }
    // A full 17-byte shell string (not terminated) is read bounded.
    std::memset(g_Shell.m_keyboardString, 'X', sizeof g_Shell.m_keyboardString);
    Send(h, "Text Entry Setup");
    // Sixteen characters and a terminator: the copy is cut to leave room for the zero that the
    // shell string lacks.
    EXPECT_EQ(std::strlen(h.m_text), 16u);
}

// Skins 0 to 14 are American and 15 to 29 Japanese, while the picture names count from 1: skin 17
// is 17 - 15 + 1, "JapaneseA3". The locked skins are listed here by hand and compared for each of
// the thirty.
TEST_F(Online, LockedSkinsAreSkippedAndTheAlternateMovesToTheOtherSide) {
    const int locked[] = {2, 3, 5, 8, 9, 12, 14, 16, 21};
    for (int skin = 0; skin < 30; ++skin)
        EXPECT_EQ(HandlerOnlineOptions::IsSkinUnlocked(skin), std::find(std::begin(locked), std::end(locked), skin) == std::end(locked))
            << skin;
    // From 1 going up, 2 and 3 are locked, so 4 is next. From 0 going down the search wraps to 29.
    // In the last call no other skin can be taken, so the start comes back and the search ends.
    EXPECT_EQ(HandlerOnlineOptions::FindNextUnlockedSkin(1, 1, 0, 30), 4);
    EXPECT_EQ(HandlerOnlineOptions::FindNextUnlockedSkin(0, -1, 0, 30), 29);
    EXPECT_EQ(HandlerOnlineOptions::FindNextUnlockedSkin(15, 1, 15, 16), 15) << "one pass, nothing else free";

    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    profile->onlineOptionA = 0;
    profile->onlineOptionB = 19; // Japanese 4
    profile->onlineName[0] = 0;
    profile->SetName("ALPHA");
    auto& h = Screen<HandlerOnlineOptions>(kOnlineOverlay);
    Send(h, "Setup Menu");
    EXPECT_EQ(Text(kOnlineOverlay, "Online Name String"), "ALPHA") << "an empty online name falls back";
    h.m_primary = 17; // a Japanese primary
    // m_primary was written directly, so a message is sent to make the handler bring the alternate
    // and the pictures into line. Both were Japanese; 19 - 15 = 4 gives the alternate's skin on
    // the American side.
    Send(h, "UpdateNothing");
    EXPECT_EQ(h.m_alternate, 4) << "Japanese 4 moves to American 4";
    EXPECT_EQ(Script(kOnlineOverlay, "JapaneseA3"), "Show");
    Send(h, "Confirm Options");
    EXPECT_EQ(profile->onlineOptionA, 17);
    EXPECT_EQ(profile->onlineOptionB, 4);

    // A skin byte out of range from a card is taken as the default.
    profile->onlineOptionA = 200;
    Send(h, "Setup Menu");
    EXPECT_EQ(h.m_primary, 0);
}

} // namespace
} // namespace shell_test
