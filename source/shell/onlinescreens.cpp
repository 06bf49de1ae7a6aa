// The online screens: options, keyboard, favourites and the network-configuration warning.
#include "source/shell/onlinescreens.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace online_screens {

// Skins form one index space split at 14/15: skin 20 is number 5 on side 1. The `skin > 14` tests
// and the modulo by kPerSide in the methods below depend on both sides having the same size.
constexpr int kSkins = 30;
constexpr int kPerSide = 15;

// The skins that need a cheat: {cheat, skin 0-14, side}.
struct SkinLock {
    int cheat;
    // Counted within its side, so it is compared with the skin modulo 15 and not with the full
    // index.
    int skin;
    int side;
};
// As an example, {16, 6, 1} puts skin 15 + 6 = 21 behind cheat 16. A skin without an entry is
// free, and the search in IsSkinUnlocked stops at the first entry that matches.
constexpr SkinLock skinLock[] = {{12, 14, 0}, {13, 5, 0}, {14, 3, 0}, {15, 12, 0}, {16, 6, 1},
                                 {18, 9, 0},  {19, 8, 0}, {20, 1, 1}, {31, 2, 0}};
constexpr int NumLockSkins = sizeof skinLock / sizeof skinLock[0];

// A skin byte from the profile, the default when it is out of range.
int skin_or(int value, int fallback) {
    // Callers pass the byte as signed, so a stored 0xFF arrives as -1 and takes the fallback just
    // as 30 does.
    return value >= 0 && value < kSkins ? value : fallback;
}

// A bounded copy of a name field into a 17-byte buffer.
void copy_name(char* out, const char* in) {
    // The buffer is cleared first and at most 16 bytes are copied, so the 17th stays zero and the
    // result is terminated even when the source is not. The source must be a different buffer,
    // because clearing the target would wipe it.
    std::memset(out, 0, PROFILE_ONLINE_NAME_SIZE);
    std::memcpy(out, in, strnlen(in, PROFILE_ONLINE_NAME_SIZE - 1));
}

// The shell's keyboard string (17 bytes, not always terminated) as a text of at most 16 characters.
std::string keyboard_text(const ShellManager& shell) {
    // The length is bounded before the string is built, so an unterminated buffer is not read past
    // its end. Seventeen non-zero bytes give a text of 16 characters.
    return std::string(shell.m_keyboardString, strnlen(shell.m_keyboardString, ShellManager::KEYBOARD_STRING_SIZE))
        .substr(0, PROFILE_ONLINE_NAME_SIZE - 1);
}

} // namespace online_screens

// --- options ---------------------------------------------------------------------------------------

HandlerOnlineOptions::HandlerOnlineOptions() {
    // The child names count from 1 and the arrays from 0: m_japanese[0] holds the hash of
    // "JapaneseA1". Hashing them once here spares Refresh from building names.
    char name[24];
    for (int i = 0; i < online_screens::kPerSide; ++i) {
        std::snprintf(name, sizeof name, "AmericanA%d", i + 1);
        m_american[i] = FEHashUpper(name);
        std::snprintf(name, sizeof name, "JapaneseA%d", i + 1);
        m_japanese[i] = FEHashUpper(name);
    }
}

bool HandlerOnlineOptions::IsSkinUnlocked(int skin) {
    using namespace online_screens;
    const int side = skin > 14 ? 1 : 0;
    // The second modulo keeps a negative index inside 0-14, so -1 becomes 14. Skin 21 gives number
    // 6 on side 1, which the table ties to cheat 16.
    const int number = ((skin % kPerSide) + kPerSide) % kPerSide;
    for (int i = 0; i < NumLockSkins; ++i)
        if (skinLock[i].skin == number && skinLock[i].side == side) return g_GameSettings.HasCheat(skinLock[i].cheat);
    return true;
}

int HandlerOnlineOptions::FindNextUnlockedSkin(int start, int step, int low, int high) {
    // An empty range has nothing to land on and a zero step would test the same skin again and
    // again, so both return the start untouched.
    if (high <= low || step == 0) return start;
    int skin = start;
    for (int tries = 0; tries < high - low; ++tries) {
        skin += step;
        // Leaving the range goes to its opposite edge, and `high` itself is excluded. In [15, 29)
        // a step of +1 from 28 lands on 15, and a step of -1 from 15 lands on 28.
        if (skin >= high) skin = low;
        if (skin < low) skin = high - 1;
        // With a step of one the last try comes back to the start, so a start inside the range is
        // tested after the others.
        if (IsSkinUnlocked(skin)) return skin;
    }
    return start;
}

// Draws both portraits and the name from the members, and also enforces the rule that the two
// characters come from different sides. HandleEvent ends with it for each message, so by the time
// a confirm arrives the pair already obeys the rule.
void HandlerOnlineOptions::Refresh() {
    using namespace online_screens;
    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    auto show = [this](const char* group, int skin) {
        FEObject* object = m_pPackage ? m_pPackage->FindObjectByName(group) : nullptr;
        const int number = skin % kPerSide;
        SetGroupShowOnly(object ? object->AsGroup() : nullptr,
                         static_cast<unsigned long>(skin > 14 ? m_japanese[number] : m_american[number]));
    };
    show("Mug Shots Group 0", m_primary);
    // Both on one side: the alternate moves to the other, and on when that one is locked.
    if ((m_primary > 14) == (m_alternate > 14)) {
        // The alternate keeps its number and changes side: with primary 3, an alternate of 6
        // becomes 21. If cheat 16 is not earned, 21 is locked and the search below goes on to 22.
        m_alternate = m_primary > 14 ? m_alternate - kPerSide : m_alternate + kPerSide;
        if (!IsSkinUnlocked(m_alternate)) {
            const bool japanese = m_alternate > 14;
            m_alternate = FindNextUnlockedSkin(m_alternate, 1, japanese ? 15 : 0, japanese ? 29 : 14);
        }
    }
    // Drawn only after the correction above, so the picture matches the value that a confirm would
    // store.
    show("Mug Shots Group 1", m_alternate);
    char name[PROFILE_ONLINE_NAME_SIZE];
    // The profile's name may lack a terminator, so a bounded copy is shown instead of the field
    // itself.
    copy_name(name, profile->onlineName);
    SetObjectString(m_pPackage, "Online Name String", name);
}

// Skin choices stay in m_primary and m_alternate until "Confirm Options" writes them to the
// profile. The online name works differently: set-up and "Keyboard Done" write it straight into
// the profile.
int HandlerOnlineOptions::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace online_screens;
    static const u32 setup = FEHashUpper("Setup Menu");
    static const u32 confirm = FEHashUpper("Confirm Options");
    static const u32 revert = FEHashUpper("Revert Options");
    static const u32 left = FEHashUpper("Pad_Left");
    static const u32 right = FEHashUpper("Pad_Right");
    static const u32 keyboard = FEHashUpper("Setup Keyboard");
    static const u32 done = FEHashUpper("Keyboard Done");
    static const u32 primaryGroup = FEHashUpper("Primary button group");
    static const u32 secondaryGroup = FEHashUpper("Secondary button group");
    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    if (message == setup) {
        m_primary = skin_or(static_cast<s8>(profile->onlineOptionA), 0);
        m_alternate = skin_or(static_cast<s8>(profile->onlineOptionB), 15);
        // An empty online name is filled from the profile's own name here and stored at once,
        // without waiting for a confirm.
        if (!profile->onlineName[0]) copy_name(profile->onlineName, profile->name);
    } else if (message == confirm) {
        profile->onlineOptionA = static_cast<u8>(m_primary);
        profile->onlineOptionB = static_cast<u8>(m_alternate);
    } else if (message == revert) {
    } else if (message == left || message == right) {
        if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_TOGGLE_ON);
        const int step = message == left ? -1 : 1;
        FEObject* current = m_pPackage ? m_pPackage->currentButton : nullptr;
        if (current && current->nameHash == primaryGroup) {
            // The primary runs over all 30 skins and may cross sides. From 13 without cheat 12,
            // Right skips 14 and reaches 15; an alternate of 19 is then on the same side, and
            // Refresh moves it to 4.
            m_primary = FindNextUnlockedSkin(m_primary, step, 0, kSkins);
        } else if (current && current->nameHash == secondaryGroup) {
            // The alternate stays on the other side: 15-28 for an American primary, 0-13 else.
            m_alternate = m_primary > 14 ? FindNextUnlockedSkin(m_alternate, step, 0, 14)
                                         : FindNextUnlockedSkin(m_alternate, step, 15, 29);
        }
    } else if (message == keyboard) {
        if (m_pShell) {
            // The keyboard screen takes its starting text from the shell's string, so the string
            // must be loaded before that screen handles "Text Entry Setup". The zero flag makes
            // its Done handler refuse an empty name.
            m_pShell->SetKeyboardString(profile->onlineName);
            m_pShell->m_keyboardAllowsEmpty = 0;
        }
    } else if (message == done) {
        if (m_pShell) {
            copy_name(profile->onlineName, keyboard_text(*m_pShell).c_str());
        }
    }
    Refresh();
    return 0;
}

// --- keyboard --------------------------------------------------------------------------------------

int HandlerOnlineKeyboard::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    static const u32 setup = FEHashUpper("Text Entry Setup");
    static const u32 done = FEHashUpper("Text Entry Done");
    static const u32 validated = FEHashUpper("Text Validated");
    if (m_pShell && message == setup) {
        // The shell's string holds 17 bytes and need not be terminated.
        online_screens::copy_name(m_text, online_screens::keyboard_text(*m_pShell).c_str());
        m_bFirstKey = true; // typing continues the text
    } else if (m_pShell && message == done) {
        // An empty text passes only if the screen that opened the keyboard allowed it. The string
        // is stored before "Text Validated" is queued, so the receiver of that message finds the
        // new text; a refusal changes neither.
        if (m_text[0] || m_pShell->m_keyboardAllowsEmpty) {
            m_pShell->SetKeyboardString(m_text);
            QueueMessage(validated);
            m_pShell->PlayShellSound(SHELL_SOUND_CODE_ACCEPT);
        } else {
            m_pShell->PlayShellSound(SHELL_SOUND_CODE_REJECT);
        }
        return 0;
    }
    // Set-up also comes here after the text is loaded, while Done has already returned. The call
    // names HandlerVirtualKeyboard directly, so any handling added by HandlerTextKeyboard is
    // bypassed.
    return HandlerVirtualKeyboard::HandleEvent(message, object, controlMask);
}

// --- favourites ------------------------------------------------------------------------------------

namespace online_screens {

constexpr const char* kAdd = "FAV_BUTTON_ADD";
constexpr const char* kRemove = "FAV_BUTTON_REM_S";
constexpr const char* kEdit = "FAV_BUTTON_EDIT_S";


} // namespace online_screens

// The script sets the look and the enable call sets whether the button can be used; changing both
// in one place keeps them in step.
void HandlerOnlineFavorites::ToggleButton(const char* button, bool on) {
    SetScript(m_pPackage, button, on ? "Idle" : "Disabled");
    if (on)
        EnableButton(m_pPackage, button);
    else
        DisableButton(m_pPackage, button);
}

void HandlerOnlineFavorites::SetButton(const char* button) {
    FEObject* object = m_pPackage ? m_pPackage->FindObjectByName(button) : nullptr;
    if (object) m_pPackage->SetCurrentButton(m_pEngine, object, false);
}

void HandlerOnlineFavorites::ToggleAddButton(bool on, bool makeCurrent) {
    using namespace online_screens;
    if (on) {
        SetScript(m_pPackage, kAdd, "Idle");
        EnableButton(m_pPackage, kAdd);
        if (makeCurrent) SetButton(kAdd);
    } else {
        // The cursor moves to Remove before Add is disabled, so it does not rest on a button that
        // is going dead. When switching on, the order is reversed: Add is enabled first and then
        // made current.
        if (makeCurrent) SetButton(kRemove);
        SetScript(m_pPackage, kAdd, "Disabled");
        DisableButton(m_pPackage, kAdd);
    }
}

void HandlerOnlineFavorites::UpdateFavListBox() {
    if (m_listBox) m_listBox->Update();
}

void HandlerOnlineFavorites::SetFavorite(const char* name) {
    if (!name || !name[0]) return;
    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    // The whole list is searched for the name before a free slot is looked for, so a copy that
    // sits behind an empty slot is still found. Names compare on 16 characters, the most a slot
    // stores.
    for (auto& entry : profile->favoriteNames)
        if (strncmp(entry, name, PROFILE_ONLINE_NAME_SIZE - 1) == 0) return;
    // With no empty slot left the loop ends and the name is dropped without a message.
    for (auto& entry : profile->favoriteNames)
        if (!entry[0]) {
            online_screens::copy_name(entry, name);
            return;
        }
}

void HandlerOnlineFavorites::RemoveDuplicates() {
    if (!m_listBox) return;
    for (int i = 0; i < m_listBox->GetNumRows(); ++i) {
        const std::string text = m_listBox->GetRowByIndex(i)->fields.empty() ? "" : m_listBox->GetRowByIndex(i)->fields[0];
        // The index advances only when nothing was removed, since the next row slides into the
        // freed place. For A, B, A, A the row at index 2 is removed twice and A, B remain. The row
        // count is read again on each pass for the same reason.
        for (int j = i + 1; j < m_listBox->GetNumRows();) {
            ListBox::Row* later = m_listBox->GetRowByIndex(j);
            if (!later->fields.empty() && later->fields[0] == text)
                m_listBox->RemoveRow(later); // destroyed as it comes back
            else
                ++j;
        }
    }
}

// The list box is the working copy of the favourites: it is filled at "InitListBoxes", edited by
// the other messages and written back only at "Exit Fav Screen".
int HandlerOnlineFavorites::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace online_screens;
    static const u32 init = FEHashUpper("InitListBoxes");
    static const u32 update = FEHashUpper("UpdateList");
    static const u32 down = FEHashUpper("Scroll Down");
    static const u32 up = FEHashUpper("Scroll Up");
    static const u32 apply = FEHashUpper("Apply String");
    static const u32 add = FEHashUpper("Add Fav");
    static const u32 remove = FEHashUpper("Remove Fav");
    static const u32 edit = FEHashUpper("Edit Fav");
    static const u32 exit = FEHashUpper("Exit Fav Screen");
    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    if (message == init) {
        if (!m_listBox) m_listBox = std::make_unique<ListBox>(m_pEngine);
        m_listBox->Clear();
        for (int i = 0; i < PROFILE_FAVOURITES; ++i) {
            const char* name = profile->favoriteNames[i];
            // Empty slots get no row, so favourites in slots 0 and 3 appear as two adjacent rows.
            if (!name[0]) continue;
            auto* row = new ListBox::Row;
            row->fields = {std::string(name, strnlen(name, PROFILE_ONLINE_NAME_SIZE - 1))};
            row->id = i;
            m_listBox->AddRow(row);
        }
        const int rows = m_listBox->GetNumRows();
        if (rows >= PROFILE_FAVOURITES) {
            ToggleAddButton(false, true);
        } else {
            ToggleAddButton(true, true);
            ToggleButton(kRemove, rows > 0);
            ToggleButton(kEdit, rows > 0);
        }
        m_listBox->m_topRow = 0;
        // -1 means that no row is selected, which an empty list needs.
        m_listBox->m_selected = rows > 0 ? 0 : -1;
        return 0;
    }
    if (!m_listBox) return 0;
    if (message == update) {
        m_listBox->Update();
    } else if (message == down || message == up) {
        message == down ? m_listBox->ScrollDown() : m_listBox->ScrollUp();
        m_listBox->Update();
    } else if (message == add) {
        if (m_pShell) {
            m_pShell->SetKeyboardString("");
            // Allowing an empty text lets the player finish the keyboard without typing; "Apply
            // String" then adds no row.
            m_pShell->m_keyboardAllowsEmpty = 1;
        }
    } else if (message == edit) {
        ListBox::Row* row = m_listBox->GetSelectedRow();
        if (m_pShell && row && !row->fields.empty()) {
            m_pShell->SetKeyboardString(row->fields[0].c_str());
            m_pShell->m_keyboardAllowsEmpty = 1;
            // Tells the next "Apply String" to overwrite the selected row instead of appending
            // one.
            m_editing = 1;
        }
    } else if (message == apply) {
        const std::string text = m_pShell ? keyboard_text(*m_pShell) : std::string();
        if (m_editing) {
            if (ListBox::Row* row = m_listBox->GetSelectedRow(); row && !row->fields.empty()) row->fields[0] = text;
            // The new text may equal another row's; the earlier of the two survives. A row edited
            // to an empty text is not stored on exit, because SetFavorite ignores empty names.
            RemoveDuplicates();
            m_editing = 0;
        } else if (!text.empty() && m_listBox->GetNumRows() < PROFILE_FAVOURITES) {
            auto* row = new ListBox::Row;
            row->fields = {text};
            row->id = m_listBox->GetNumRows() + 1;
            // The id is copied first so that the row is not read after it has been handed to the
            // list box.
            const long id = row->id;
            if (m_listBox->AddRow(row))
                m_listBox->SetSelectedRowById(id);
            else
                m_listBox->m_selected = -1;
        }
        const int rows = m_listBox->GetNumRows();
        ToggleButton(kRemove, rows > 0);
        ToggleButton(kEdit, rows > 0);
        if (rows >= PROFILE_FAVOURITES) ToggleAddButton(false, false);
    } else if (message == remove) {
        if (m_listBox->GetNumRows() > 0) {
            m_listBox->RemoveRow(m_listBox->GetSelectedRow());
            // A removal frees a place, so Add becomes usable again. The cursor is left alone until
            // the last row goes, when Edit and Remove are disabled and Add becomes current.
            ToggleAddButton(true, false);
            if (m_listBox->GetNumRows() == 0) {
                ToggleButton(kEdit, false);
                ToggleButton(kRemove, false);
                SetButton(kAdd);
            }
        }
    } else if (message == exit) {
        // The slots must be emptied first: SetFavorite only fills empty ones, so a deleted name
        // would otherwise survive. Storing the rows in order also closes gaps, so names from slots
        // 0 and 3 end up in 0 and 1.
        for (auto& entry : profile->favoriteNames)
            std::memset(entry, 0, sizeof entry);
        for (int i = 0; i < m_listBox->GetNumRows(); ++i)
            if (!m_listBox->GetRowByIndex(i)->fields.empty()) SetFavorite(m_listBox->GetRowByIndex(i)->fields[0].c_str());
    }
    return 0;
}

// --- network-configuration warning -----------------------------------------------------------------

int HandlerOnlineNetConfWarning::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    static const u32 utility = FEHashUpper("Launch Net Config Utility");
    static const u32 launch = FEHashUpper("Launch Online");
    if (message == utility) {
        LaunchNetConfigUtility();
    } else if (message == launch) {
        // Asks the current level to end and names mission 4, level 1 as the next. Only the
        // multiplayer bit is cleared and the other mode flags keep their values; the player count
        // is set to one to match.
        g_GameFlow.m_bExitLevel = 1;
        g_GameSettings.SetNextMissionAndLevel(4, 1, 0);
        SCoreGameSettings* data = g_GameSettings.Data();
        data->modeFlags &= ~MODE_MULTIPLAYER;
        data->numPlayers = 1;
    }
    return 0;
}
