// The save and load slot screens, the profile save screen and the password keyboard.
#include "source/shell/saveslotscreens.h"

#include "source/shell/coopscreens.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felocalizer.h"
#include "source/GameCube/discchecks.h"
#include "source/UserInterface/pausemenu.h"
#include "source/system/program.h"
#include "source/UserInterface/popupmessages.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace save_slot_screens {

// The chosen slot is the sum of these two values: row 2 with offset 5 is slot 7. They are shared
// by the slot handlers below, so a change made on one page is seen by the next.
unsigned g_uSlotSelected = 0; // row 0-3 of the visible rows
unsigned g_uSlotOffset = 0;   // first visible slot, 0-16

constexpr int kNumSlots = PROFILE_SAVE_SLOTS;
constexpr int kCampaignMission = 1;
constexpr int kCoopMission = 5;

// Prompt texts.
constexpr int kSavePrompt = 1081;
constexpr int kUnknownMonth = 1115;
constexpr int kEmptySlot = 1117;
constexpr int kDateFormat = 1118;
constexpr int kBeforeNoon = 1119;
constexpr int kAfterNoon = 1120;
// First of twelve consecutive month texts: ToString adds month - 1, so December is 1121 + 11 =
// 1132. The numbers must stay in calendar order without gaps.
constexpr int kJanuary = 1121;
constexpr int kNoDevice = 1137;

// The level and save-point texts of a level: its name and, per save point 1-7, a text (0: none).
struct LevelTexts {
    // The level is a search key, not an index: the table skips level 6.
    int level;
    int name;
    int savePoints[8];
};
// The inner list is indexed by the save point itself, so entry 0 is a placeholder. Level 4 at save
// point 4 gives text 1096, while its save point 2 holds 0 and shows no text. Trailing entries left
// out are zero.
constexpr LevelTexts kLevelTexts[] = {
    {1, 1082, {0, 1083}},
    {2, 1084, {0, 1085, 1086}},
    {3, 1087, {0, 0, 1088, 1089, 1090, 1091, 1092, 1093}},
    {4, 1094, {0, 1095, 0, 0, 1096, 0, 1097}},
    {5, 1098, {0, 1099, 1100, 1101}},
    {7, 1102, {0, 1103, 1104, 1105, 1106}},
    {8, 1107, {0, 1108, 0, 1109, 1110}},
    {9, 1111, {0, 1112, 1113, 1114}},
};

// A level without a row gives null, and Refresh then draws the slot with the empty-slot text.
const LevelTexts* level_texts(int level) {
    for (const LevelTexts& t : kLevelTexts)
        if (t.level == level) return &t;
    return nullptr;
}

// A prompt text; "" when the table or the text is missing.
const char* text(int number) {
    // Both the handler pointer and the lookup may yield null. Turning either into "" lets callers
    // walk the result as a string without a check of their own.
    const char* s = g_pPopUpMessageHandler ? g_pPopUpMessageHandler->m_userMessageTable.GetString(number) : nullptr;
    return s ? s : "";
}

// The position of the pad's bit among the joined pads; -1 when it has not joined.
int joined_position(const ShellManager& shell, u32 mask) {
    // Anding a value with its unsigned negation keeps its lowest set bit: mask 0b0110 gives pad
    // 0b0010. An empty mask gives 0, which the next test rejects.
    const u32 pad = mask & 0xFu & (0u - (mask & 0xFu)); // the lowest pad bit
    if (!pad || !(shell.m_joinedMask & pad)) return -1;
    // Counts the joined pads below this one. With joined pads 0b1011 and pad 0b1000 the masked
    // value is 0b0011, so the position is 2.
    return std::popcount(static_cast<u32>(shell.m_joinedMask & 0xFu & (pad - 1)));
}

// A text with one "%s" (or "%d") of the prompt table filled in, safely: the format comes from disc.
void format_with(char* out, size_t size, const char* format, const char* value) {
    // The loops stop while one byte is still free, which the terminator after them takes. The size
    // must therefore be at least 1. Text that does not fit is cut.
    size_t n = 0;
    bool used = false;
    for (const char* p = format; *p && n + 1 < size; ++p) {
        // Only the first "%s" takes the value; a later one is copied as its two characters. The
        // format never reaches a printf function, so an unexpected directive cannot read a missing
        // argument.
        if (p[0] == '%' && p[1] == 's' && !used) {
            for (const char* v = value; *v && n + 1 < size; ++v)
                out[n++] = *v;
            used = true;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            // A doubled percent sign becomes one, and the second character is skipped so that it
            // cannot start a directive.
            out[n++] = '%';
            ++p;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = 0;
}

// The device's 16-bit name as a string object's text.
void set_wide(FEPackage* package, const char* name, const s16* value) {
    // Stands in for a null or empty name, so the object receives a single space. Static storage
    // keeps the text valid after the function returns.
    static const s16 space[2] = {' ', 0};
    PackageHandler::SetObjectString(package, name, value && value[0] ? value : space);
}

} // namespace save_slot_screens

// --- the date ----------------------------------------------------------------------------------------

namespace save_slot_screens {

constexpr size_t kDateSize = 256;

// Appends a number ("%02d" padded, "%d" otherwise); false when it did not fit.
void EmitNumber(char* out, size_t& n, int value, bool pad) {
    // Sixteen characters hold any 32-bit number with its sign. Digits that no longer fit in the
    // output are dropped, so a number at the very end can be cut in the middle.
    char digits[16];
    std::snprintf(digits, sizeof digits, pad ? "%02d" : "%d", value);
    for (const char* d = digits; *d && n + 1 < kDateSize; ++d)
        out[n++] = *d;
}

// Appends at n and advances it, like EmitNumber. A null value adds nothing, and text past the
// limit is cut, with one byte left for the terminator.
void EmitText(char* out, size_t& n, const char* value) {
    for (const char* v = value; v && *v && n + 1 < kDateSize; ++v)
        out[n++] = *v;
}

} // namespace save_slot_screens

// Walks the date format one character at a time: plain characters are copied, and a percent sign
// makes the next letter choose a field. The format is interpreted by hand because it comes from
// the prompt table. With a missing format the result is "".
const char* ToString(const Timestamp& time) {
    using namespace save_slot_screens;
    static char buffer[kDateSize];
    const char* format = text(kDateFormat);
    const int hour = time.Hour();
    size_t n = 0;
    for (const char* p = format; *p && n + 1 < kDateSize; ++p) {
        if (*p != '%') {
            buffer[n++] = *p;
            continue;
        }
        ++p;
        bool pad = false;
        // One "0" before the letter asks for padding: on day 5, "%0d" gives "05" and "%d" gives
        // "5".
        if (*p == '0') {
            pad = true;
            ++p;
        }
        // A percent sign at the end of the format leaves p on the terminator. Without this exit
        // the loop's own ++p would step past the end of the string.
        if (!*p) break;
        switch (*p) {
        case 'H': EmitNumber(buffer, n, hour, pad); break;
        // Twelve-hour clock that shows 12 instead of 0: hour 0 gives 12, 12 gives 12, 13 gives 1
        // and 23 gives 11.
        case 'K': EmitNumber(buffer, n, hour > 12 ? hour - 12 : (hour == 0 ? 12 : hour), pad); break;
        // Counts from 1 within each half of the day: hour 0 gives 1, 11 gives 12, 12 gives 1 and
        // 23 gives 12.
        case 'h': EmitNumber(buffer, n, hour > 11 ? hour - 11 : hour + 1, pad); break;
        // Counts the hours of the day from 1, so hours 0 to 23 become 1 to 24.
        case 'k': EmitNumber(buffer, n, hour + 1, pad); break;
        case 'd': EmitNumber(buffer, n, time.Day(), pad); break;
        case 'm': EmitNumber(buffer, n, time.Minute(), pad); break;
        case 's': EmitNumber(buffer, n, time.Second(), pad); break;
        case 'y': EmitNumber(buffer, n, time.Year(), pad); break;
        case 'M': {
            const int month = time.Month();
            // The range is checked before the text number is formed, because a month of 0 or 13
            // would otherwise pick a neighbouring prompt text.
            EmitText(buffer, n, text(month >= 1 && month <= 12 ? kJanuary + month - 1 : kUnknownMonth));
            break;
        }
        case 'a': EmitText(buffer, n, text(hour < 12 ? kBeforeNoon : kAfterNoon)); break;
        // No extra bounds test is needed here: the loop condition has already reserved room for
        // one character and the terminator.
        default: buffer[n++] = *p; break; // "%%" and any other letter: the letter alone
        }
    }
    buffer[n] = 0;
    return buffer;
}

// --- the slot list -----------------------------------------------------------------------------------

HandlerSaveSlotBase::HandlerSaveSlotBase() {
    char name[16];
    // The bound is inclusive, so "Slot0" to "Slot4" and their markers fill the five entries of
    // both arrays. The row loops below use the first four.
    for (int i = 0; i <= NUM_ROWS; ++i) {
        std::snprintf(name, sizeof name, "Slot%d", i);
        // The names are hashed once here, so HandleEvent can compare a message with a row directly
        // and Refresh can address the row's group.
        m_slots[i] = FEHashUpper(name);
        std::snprintf(name, sizeof name, "DMSlot%d", i);
        m_markers[i] = FEHashUpper(name);
    }
}

void HandlerSaveSlotBase::SetSelection(int row, int offset) {
    // Values outside the list are clamped, not rejected: row 7 becomes 3 and row -1 becomes 0. The
    // offset is held to 0-16 in the same way, which keeps GetSelection within 0-19.
    save_slot_screens::g_uSlotSelected = static_cast<unsigned>(row < 0 ? 0 : (row >= NUM_ROWS ? NUM_ROWS - 1 : row));
    save_slot_screens::g_uSlotOffset = static_cast<unsigned>(offset < 0 ? 0 : (offset > MAX_OFFSET ? MAX_OFFSET : offset));
}

int HandlerSaveSlotBase::SelectedRow() {
    return static_cast<int>(save_slot_screens::g_uSlotSelected);
}

int HandlerSaveSlotBase::Offset() {
    return static_cast<int>(save_slot_screens::g_uSlotOffset);
}

int HandlerSaveSlotBase::GetSelection() {
    // The limits give 16 + 3 = 19, the last of the twenty slots.
    return Offset() + SelectedRow();
}

void HandlerSaveSlotBase::Push(const char* name) {
    if (m_pShell) m_pShell->Push(name);
}

void HandlerSaveSlotBase::Swap(const char* name, FEPackage* package) {
    if (m_pShell) m_pShell->Swap(name, package);
}

void HandlerSaveSlotBase::Pop() {
    static const u32 pop = FEHashUpper("Pop");
    QueueMessage(pop);
}

int HandlerSaveSlotBase::SlotPlayer() const {
    // Either co-op flag selects the shell's current player. Otherwise slot 0's profile is listed,
    // even in split-screen mode, where SavingPlayer can name a different player.
    if (m_pShell && (g_bCoopMultiplayer || m_pShell->m_coopMode)) return m_pShell->m_currentPlayer;
    return 0;
}

int HandlerSaveSlotBase::SavingPlayer() const {
    if (!m_pShell) return 0;
    const ShellManager& shell = *m_pShell;
    const u32 mask = m_pPackage ? m_pPackage->controlMask : 0;
    // In co-op mode the pads of the package's control mask decide: the player on top is 0, the
    // other is 1. This test comes before the split-screen one, so co-op wins if both modes are
    // set.
    if (shell.m_coopMode) return shell.IsCoopOnTop(static_cast<unsigned char>(mask & 0xFF)) ? 0 : 1;
    if (shell.m_splitScreenMode) return save_slot_screens::joined_position(shell, mask);
    return 0;
}

bool HandlerSaveSlotBase::SlotInUse(int slot) const {
    const SSaveData* save = g_GameSettings.GetSaveData(slot, SlotPlayer());
    // A slot counts as used when both its mission and its level are nonzero. A missing save record
    // counts as free.
    return save && save->Mission() != 0 && save->Level() != 0;
}

bool HandlerSaveSlotBase::IsValidLoadGameType(int mission) const {
    bool coop = g_bCoopMultiplayer != 0;
    // In the shell the selected mode in ShellManager replaces the global co-op flag. With no shell
    // manager there, the load is treated as single player.
    if (g_GameSettings.GetCurrentMission() == SHELL_MISSION && g_GameSettings.GetCurrentLevel() == SHELL_LEVEL)
        coop = m_pShell && m_pShell->m_coopMode;
    return coop ? mission == save_slot_screens::kCoopMission : mission == save_slot_screens::kCampaignMission;
}

// Redraws the four visible rows, the markers and the arrows from the shared selection and the slot
// player's profile. It keeps no copy of what it drew, so it has to run again after a scroll or a
// save changes that state.
void HandlerSaveSlotBase::Refresh() {
    using namespace save_slot_screens;
    static const u32 id = FEHashUpper("ID");
    static const u32 level = FEHashUpper("Level");
    static const u32 savepoint = FEHashUpper("Savepoint");
    static const u32 date = FEHashUpper("Date");
    static const u32 empty = FEHashUpper("Empty");
    static const u32 notEmpty = FEHashUpper("Not Empty");
    const int player = SlotPlayer();
    char number[16];
    for (int row = 0; row < NUM_ROWS; ++row) {
        const int slot = Offset() + row;
        // Slots are numbered from 1 on screen and padded to two characters: slot 0 shows " 1" and
        // slot 19 shows "20".
        std::snprintf(number, sizeof number, "%2d", slot + 1);
        SetGroupString(m_slots[row], id, number);
        const SSaveData* save = g_GameSettings.GetSaveData(slot, player);
        const LevelTexts* texts = save ? level_texts(save->Level()) : nullptr;
        if (texts) {
            const int point = save->SavePoint();
            // The save point comes from saved data, so it is checked before it indexes the eight
            // entries. A point out of range or without a text shows "".
            const int pointText = point >= 0 && point < 8 ? texts->savePoints[point] : 0;
            SetGroupString(m_slots[row], level, text(texts->name));
            SetGroupString(m_slots[row], savepoint, pointText ? text(pointText) : "");
            SetGroupString(m_slots[row], date, ToString(Timestamp{{save->timeStamp[0], save->timeStamp[1]}}));
        } else {
            SetGroupString(m_slots[row], level, "");
            SetGroupString(m_slots[row], date, "");
            SetGroupString(m_slots[row], savepoint, text(kEmptySlot));
        }
        const char* marker = "Hidden";
        // The marker shows for co-op saves and stays hidden for others. In the selected row it is
        // highlighted.
        if (save && save->Mission() == kCoopMission) marker = row == SelectedRow() ? "Highlighted" : "Init";
        SetScript(m_pPackage, m_markers[row], marker);
    }
    // The arrows tell whether the list can still scroll: at offset 0 the upper one is hidden, at
    // offset 16 the lower one.
    SetScript(m_pPackage, "arrow_up", Offset() > 0 ? "Init" : "Hidden");
    SetScript(m_pPackage, "arrow_down", Offset() >= MAX_OFFSET ? "Hidden" : "Init");
    bool any = false;
    // Scans the whole profile, not just the visible rows, so a used slot scrolled out of view
    // still makes the result "Not Empty".
    for (int slot = 0; slot < kNumSlots; ++slot)
        any = any || SlotInUse(slot);
    QueueMessage(any ? notEmpty : empty);
}

// Turns package messages into selection changes, page switches and calls to the virtual On...
// methods, which the derived screens fill in. It returns 0 for a message it knows and -1 for one
// it does not.
int HandlerSaveSlotBase::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace save_slot_screens;
    static const u32 setup = FEHashUpper("Save Game Setup");
    static const u32 setupOverwrite = FEHashUpper("Setup Overwrite");
    static const u32 padAccept = FEHashUpper("Pad_Accept");
    static const u32 accept = FEHashUpper("Accept");
    static const u32 popping = FEHashUpper("Popping");
    static const u32 cancel = FEHashUpper("Cancel");
    static const u32 onPush = FEHashUpper("OnPush");
    static const u32 padUp = FEHashUpper("Pad_Up");
    static const u32 padDown = FEHashUpper("Pad_Down");
    static const u32 invalidText = FEHashUpper("Set InvalidLoad Text");
    static const u32 confirmLoad = FEHashUpper("ConfirmLoad");
    static const u32 pop = FEHashUpper("Pop");
    if (message == setup) {
        Refresh();
        return 0;
    }
    for (int row = 0; row < NUM_ROWS; ++row)
        if (message == m_slots[row]) {
            // The row hashes work both ways: here a row's message stores that row, and "OnPush"
            // queues the hash of the stored row. The offset is left as it is.
            g_uSlotSelected = static_cast<unsigned>(row);
            return 0;
        }
    ShellManager* shell = m_pShell;
    if (message == padUp || message == padDown) {
        bool moved = false;
        if (message == padUp) {
            // The cursor moves within the visible rows first, and the list scrolls once the cursor
            // is at the edge. From row 3 and offset 0, one step down gives row 3 and offset 1, so
            // slot 3 becomes slot 4. At either end nothing moves and no sound plays.
            if (g_uSlotSelected > 0) {
                --g_uSlotSelected;
                moved = true;
            } else if (g_uSlotOffset > 0) {
                --g_uSlotOffset;
                moved = true;
            }
        } else {
            if (g_uSlotSelected < NUM_ROWS - 1) {
                ++g_uSlotSelected;
                moved = true;
            } else if (g_uSlotOffset < MAX_OFFSET) {
                ++g_uSlotOffset;
                moved = true;
            }
        }
        if (moved && shell) shell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
        Refresh();
    } else if (message == onPush) {
        QueueMessage(m_slots[SelectedRow()]);
        OnPush();
    } else if (message == setupOverwrite) {
        // The plain "%d" remains when the shell, the localizer or the label is missing, so the
        // page then shows just the slot number.
        char format[128] = "%d";
        if (const FEWideString* label =
                shell && shell->m_pLocalizer ? shell->m_pLocalizer->GetString("SAVEGAME_OVERWRITE_SLOT", GetCurrentLanguage())
                                             : nullptr)
            label->ConvertFromSpecial(format, sizeof format);
        char number[16];
        std::snprintf(number, sizeof number, "%d", GetSelection() + 1);
        // The format comes from disc: only its first number directive is filled in.
        char out[160];
        size_t n = 0;
        // A later "%d" is copied literally once the number has been placed. As in format_with, the
        // limit leaves room for the terminator.
        bool used = false;
        for (const char* p = format; *p && n + 1 < sizeof out; ++p) {
            if (p[0] == '%' && p[1] == 'd' && !used) {
                for (const char* d = number; *d && n + 1 < sizeof out; ++d)
                    out[n++] = *d;
                used = true;
                ++p;
            } else {
                out[n++] = *p;
            }
        }
        out[n] = 0;
        SetObjectString(m_pPackage, "Overwrite Text", out);
    } else if (message == padAccept) {
        if (shell) shell->PlayShellSound(SHELL_SOUND_DRUM_SELECT);
        // A used slot is not written here: the confirmation page takes over with the same
        // selection. A free slot is accepted at once and the list is redrawn.
        if (SlotInUse(GetSelection())) {
            if (m_pEngine && m_pPackage && m_pPackage->fileName) m_pEngine->RecordPackageMarker(m_pPackage->fileName);
            Swap("ConfirmOverwriteSlot.fng", m_pPackage);
        } else {
            OnAccept();
            Refresh();
        }
    } else if (message == accept) {
        // The slot is tested before OnAccept, because accepting on a save screen can fill it. This
        // branch calls OnAccept without asking about overwriting, unlike "Pad_Accept".
        if (SlotInUse(GetSelection()) && shell) shell->PlayShellSound(SHELL_SOUND_DRUM_SELECT);
        OnAccept();
        Refresh();
    } else if (message == popping) {
        OnPop();
    } else if (message == cancel) {
        OnCancel();
        QueueMessage(pop);
    } else if (message == invalidText) {
        const bool coop = shell && shell->m_coopMode;
        const FEWideString* label = shell && shell->m_pLocalizer
                                        ? shell->m_pLocalizer->GetString(coop ? "INVALID_LOAD_MSG_COOP" : "INVALID_LOAD_MSG_SINGLE",
                                                                         GetCurrentLanguage())
                                        : nullptr;
        SetObjectString(m_pPackage, "Invalid Load Text", label);
    } else if (message == confirmLoad) {
        const SSaveData* save = g_GameSettings.GetSaveData(GetSelection(), SlotPlayer());
        // An empty slot does nothing. For a used one, the mission decides between the confirmation
        // and the refusal page.
        if (save && SlotInUse(GetSelection()) && m_pEngine && m_pPackage) {
            m_pEngine->QueuePackagePush(IsValidLoadGameType(save->Mission()) ? "ConfirmLoad.fng" : "InvalidLoad.fng",
                                        m_pPackage, 255);
            m_pEngine->QueuePackageUserTransfer(m_pPackage, true, 255);
            // This page closes itself after the next page and the transfer to it have been queued.
            QueueMessage(pop);
        }
    } else {
        return -1;
    }
    return 0;
}

void HandlerSaveSlotBase::HandleSoundEvent(unsigned int message, FEObject*) {
    static const u32 drumBack = FEHashUpper("DrumBack");
    static const u32 padBack = FEHashUpper("Pad_Back");
    static const u32 highlight = FEHashUpper("Button_Highlight");
    if (!m_pShell) return;
    if (message == drumBack || message == padBack) {
        m_pShell->PlayShellSound(SHELL_SOUND_DRUM_BACK);
    } else if (strcasecmp(m_name, "ConfirmOverwriteSlot.fng") == 0) {
        // This page sounds for highlight messages alone, whereas the two load pages below sound
        // for whatever message gets past the back test.
        if (message == highlight) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
    } else if (strcasecmp(m_name, "InvalidLoad.fng") == 0 || strcasecmp(m_name, "ConfirmLoad.fng") == 0) {
        m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
    }
}

// --- saving into a slot ------------------------------------------------------------------------------

void HandlerSaveSlotSelect::Push() {
    // A static method has no handler and so no m_pShell, which is why the global shell is used.
    g_Shell.Push("SaveSlotSelect.fng");
}

void HandlerSaveSlotSelect::OnAccept() {
    int player = SavingPlayer();
    // `shooter_coop` saves the pausing player's profile unless a shell mode chooses it.
    if (IsCoopProgram() && player >= 0 && m_pShell && !m_pShell->m_coopMode && !m_pShell->m_splitScreenMode)
        player = g_PauseScreen.m_pausingPlayer;
    if (player < 0) {
        DebugMsg("%s: a save from a pad that has not joined\n", m_name);
        if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_CODE_REJECT);
        return;
    }
    // The save must be in the slot before the switch, since the next screen writes the profile
    // that holds it. An existing save in the slot is replaced.
    g_GameSettings.StoreSaveData(GetSelection(), player);
    Swap("SaveProfile.fng", m_pPackage);
}

void HandlerSaveSlotSelect::OnPop() {
    // HandlerSaveProfile reads this flag each tick and in its destructor, where a set flag puts
    // the remembered card devices back.
    g_PauseScreen.m_bSaving = 0;
}

// --- resuming from a slot ----------------------------------------------------------------------------

namespace save_slot_screens {

// Whether resuming the save needs the level loaded: in the shell, or another mission or level.
bool needs_reload(const SSaveData& save) {
    // Callers must ask this before they set the next mission and level, because it compares the
    // save with the current ones.
    return g_GameSettings.CurrentLevelIsShell() || save.Mission() != g_GameSettings.GetCurrentMission() ||
           save.Level() != g_GameSettings.GetCurrentLevel();
}

} // namespace save_slot_screens

void HandlerLoadSlotSelect::OnAccept() {
    const int slot = GetSelection();
    const SSaveData* save = g_GameSettings.GetSaveData(slot, SlotPlayer());
    if (!save || !SlotInUse(slot)) return;
    // The mission, level and save point are still needed after the restore call, so they are read
    // from a copy and not through the pointer.
    const SSaveData chosen = *save;
    const bool reload = save_slot_screens::needs_reload(chosen);
    g_GameSettings.RestoreSaveData(slot, SlotPlayer());
    // Both ways out need this: the restart in place and the exit to another level continue from
    // the stored mission, level and save point.
    g_GameSettings.SetNextMissionAndLevel(static_cast<unsigned>(chosen.Mission()), static_cast<unsigned>(chosen.Level()),
                                          chosen.SavePoint());
    g_PauseScreen.UnpauseGame();
    // Another level is left as a level launch leaves it; the same level restarts in place from the
    // restored data.
    if (reload)
        g_GameFlow.m_bExitLevel = 1;
    else
        g_GameFlow.m_bReloadLevel = 1;
}

int HandlerLoadGame::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    static const u32 initName = FEHashUpper("Init Profile Name");
    if (message == initName) {
        SetProfileNameOnScreen(m_pShell ? m_pShell->m_currentPlayer : 0);
        // Forgets a co-op slot left by an earlier visit. OnAccept sets it again when a co-op save
        // is chosen in the shell.
        HandlerCoopGameOptions::mSaveSlot = -1;
        return 0;
    }
    return HandlerSaveSlotBase::HandleEvent(message, object, controlMask);
}

void HandlerLoadGame::OnAccept() {
    using namespace save_slot_screens;
    static const u32 invalid = FEHashUpper("Invalid Load Game");
    const int slot = GetSelection();
    const SSaveData* save = g_GameSettings.GetSaveData(slot, SlotPlayer());
    if (!save || !SlotInUse(slot)) return;
    // The kind is checked before anything is changed, so a refused load leaves the settings as
    // they were.
    if (!IsValidLoadGameType(save->Mission())) {
        QueueMessage(invalid);
        return;
    }
    const SSaveData chosen = *save;
    const bool reload = needs_reload(chosen);
    // The disc question is settled with the save's own mission and level, before the settings and
    // the game-flow flags change.
    if (!LevelExistsOnCurrentDisc(chosen.Mission(), chosen.Level())) SwapDiscs(1);
    // For a co-op save chosen in the shell the restore is put off: the slot number is left for the
    // co-op options page, which opens next. Other saves are restored at once.
    const bool coopInShell = chosen.Mission() == kCoopMission && g_GameSettings.CurrentLevelIsShell();
    if (coopInShell)
        HandlerCoopGameOptions::mSaveSlot = slot;
    else
        g_GameSettings.RestoreSaveData(slot, SlotPlayer());
    g_GameSettings.SetNextMissionAndLevel(static_cast<unsigned>(chosen.Mission()), static_cast<unsigned>(chosen.Level()),
                                          chosen.SavePoint());
    g_PauseScreen.UnpauseGame();
    // Co-op from the shell stops here without setting an exit or reload flag, since the options
    // page comes first.
    if (coopInShell) {
        if (m_pEngine) m_pEngine->RecordPackageMarker("LoadGameOverlay.fng");
        Swap("CoopGameOptions.fng", m_pPackage);
        return;
    }
    // The shell counts as needing a reload, so this branch is reached from a level whose mission
    // and level match the save.
    if (!reload) {
        g_GameFlow.m_bReloadLevel = 1;
        return;
    }
    g_GameFlow.m_bExitLevel = 1;
    if (chosen.Mission() == kCampaignMission && m_pShell) {
        // The pad that pressed accept becomes the pause controller for a campaign game. A negative
        // port means no such pad is known, and the stored controller stays.
        const int port = m_pShell->GetIndexPadLastPressedAccept();
        if (port >= 0 && g_GameSettings.Data()) g_GameSettings.Data()->pauseController = static_cast<u8>(port);
    }
}

// --- saving the profile ------------------------------------------------------------------------------

HandlerSaveProfile::HandlerSaveProfile() {
    // Remembers the devices as the screen opens, so that declining, or closing while a save is in
    // progress, can undo changes made here.
    g_GameSettings.RememberProfileDevices();
    if (CMemoryCard* card = g_hMemoryCard.Get()) card->SetQuiet(true);
}

HandlerSaveProfile::~HandlerSaveProfile() {
    // The devices are put back if the saving flag is still set. Quiet mode is ended in either
    // case, matching the constructor.
    if (g_PauseScreen.m_bSaving) g_GameSettings.RestoreProfileDevices();
    if (CMemoryCard* card = g_hMemoryCard.Get()) card->SetQuiet(false);
}

int HandlerSaveProfile::Player() const {
    if (!m_pShell) return 0;
    const ShellManager& shell = *m_pShell;
    const u32 mask = m_pPackage ? m_pPackage->controlMask : 0;
    // The order matters: the shell's modes are tested first, then the global co-op flag, which
    // falls back to the current player. That last case is what sets this apart from SavingPlayer.
    if (shell.m_coopMode) return shell.IsCoopOnTop(static_cast<unsigned char>(mask & 0xFF)) ? 0 : 1;
    if (shell.m_splitScreenMode) return save_slot_screens::joined_position(shell, mask);
    if (g_bCoopMultiplayer) return shell.m_currentPlayer;
    return 0;
}

SPlayerProfile* HandlerSaveProfile::Profile() const {
    const int player = Player();
    // The -1 has to be caught before the cast, which would turn it into a huge unsigned index.
    return player < 0 ? nullptr : g_GameSettings.GetProfile(static_cast<unsigned>(player));
}

namespace save_slot_screens {

// The first available device, or NO_DEVICE.
s32 first_available() {
    CMemoryCard* card = g_hMemoryCard.Get();
    // A missing card manager ends the loop at once, so the result is NO_DEVICE, the same as when
    // no device is available.
    for (unsigned i = 0; card && i < card->GetDeviceCount(); ++i)
        if (CMemoryCard::Device* device = card->GetDevice(i); device && device->IsAvailable()) return static_cast<s32>(i);
    return HandlerSaveProfile::NO_DEVICE;
}

CMemoryCard::Device* device_of(s32 index) {
    CMemoryCard* card = g_hMemoryCard.Get();
    // NO_DEVICE is 0xBAD, or 2989, a positive number. The test for negative indices does not catch
    // it, so it needs its own.
    return card && index >= 0 && index != HandlerSaveProfile::NO_DEVICE ? card->GetDevice(static_cast<unsigned>(index))
                                                                         : nullptr;
}

bool available(s32 index) {
    CMemoryCard::Device* device = device_of(index);
    return device && device->IsAvailable();
}

// "Message": the save prompt with the player's name.
void show_prompt(FEPackage* package, const SPlayerProfile& profile) {
    char out[256];
    // The extra zero byte ends the name even when it fills the whole profile field.
    char name[PROFILE_NAME_SIZE + 1] = {};
    std::memcpy(name, profile.name, PROFILE_NAME_SIZE);
    format_with(out, sizeof out, text(kSavePrompt), name);
    PackageHandler::SetObjectString(package, "Message", out);
}

} // namespace save_slot_screens

void HandlerSaveProfile::SetDeviceText(s32 device) {
    using namespace save_slot_screens;
    CMemoryCard::Device* shown = device_of(device);
    // Without a device the name line says so and the free-space line is cleared, so no details of
    // an earlier device remain.
    if (!shown) {
        SetObjectString(m_pPackage, "DeviceName", text(kNoDevice));
        SetObjectString(m_pPackage, "FreeSpace", "");
    } else {
        set_wide(m_pPackage, "DeviceName", shown->GetName());
        set_wide(m_pPackage, "FreeSpace", shown->GetStatusText());
    }
    // The arrows depend on whether some device is available, not on the one passed in.
    const bool any = first_available() != NO_DEVICE;
    SetScript(m_pPackage, "UpArrow", any ? "Init" : "Hide");
    SetScript(m_pPackage, "DownArrow", any ? "Init" : "Hide");
}

// Keeps the chosen device valid while the screen is open: it updates the device list, replaces a
// device that has gone, follows a newly inserted one, and starts the save event when there is none
// at all.
void HandlerSaveProfile::HandleTick() {
    using namespace save_slot_screens;
    static const u32 saveProfile = FEHashUpper("Game Save Current Profile");
    CMemoryCard::Device::Update(m_bRefreshDevices != 0);
    // A refresh request lasts for one tick. The flag starts at 1, so the first tick makes one.
    m_bRefreshDevices = 0;
    SPlayerProfile* profile = Profile();
    // Without a profile the first-tick flag stays set, so the prompt is still shown once a profile
    // can be found.
    if (!profile) return;
    // Kept because the fallback below can overwrite the choice with NO_DEVICE, and the no-device
    // case at the end needs the earlier one.
    const s32 before = profile->cardDevice;
    if (m_bFirstTick) {
        m_bFirstTick = 0;
        show_prompt(m_pPackage, *profile);
        if (!available(profile->cardDevice)) profile->cardDevice = first_available();
    }
    // Checked every tick, so removing the chosen card moves the choice to the first available
    // device, or to NO_DEVICE.
    if (!available(profile->cardDevice)) profile->cardDevice = first_available();
    SetDeviceText(profile->cardDevice);
    CMemoryCard* card = g_hMemoryCard.Get();
    for (unsigned i = 0; card && i < card->GetDeviceCount(); ++i)
        if (CMemoryCard::Device* device = card->GetDevice(i); device && device->WasJustInserted()) {
            // A new card takes over the choice without a key press. The loop goes on, so of two
            // inserted in the same tick the higher index wins.
            profile->cardDevice = static_cast<s32>(i);
            SetDeviceText(profile->cardDevice);
        }
    if ((g_GameSettings.CurrentLevelIsShell() || g_PauseScreen.m_bSaving) && first_available() == NO_DEVICE) {
        // The save event needs a real device index: the previous choice is put back, or index 0
        // when there was none.
        profile->cardDevice = before == NO_DEVICE ? 0 : before;
        HandleSaveGameEvent(saveProfile, nullptr);
        // Asks for a fresh look at the devices on the next tick, when the choice is evaluated
        // again.
        m_bRefreshDevices = 1;
    }
}

int HandlerSaveProfile::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    using namespace save_slot_screens;
    static const u32 padBack = FEHashUpper("Pad_Back");
    static const u32 setProfile = FEHashUpper("Set Profile");
    static const u32 keyboardDone = FEHashUpper("Keyboard Done");
    static const u32 previous = FEHashUpper("Previous Save Device");
    static const u32 next = FEHashUpper("Next Save Device");
    static const u32 decline = FEHashUpper("Decline Save Profile");
    static const u32 saveProfile = FEHashUpper("Game Save Current Profile");
    static const u32 backMP = FEHashUpper("Go Back MP");
    static const u32 backSP = FEHashUpper("Go Back SP");
    static const u32 pushKeyboard = FEHashUpper("Push Virtual Keyboard");
    static const u32 invalid = FEHashUpper("Profile Invalid");
    if (!m_pShell) return 0;
    ShellManager& shell = *m_pShell;
    SPlayerProfile* profile = Profile();
    // Going back and declining remain possible without a profile. The other branches use the
    // profile pointer unchecked and rely on this exit.
    if (!profile && message != padBack && message != decline) {
        // A split-screen pad that has not joined touches no profile.
        DebugMsg("%s: a message from a pad that has not joined\n", m_name);
        shell.PlayShellSound(SHELL_SOUND_CODE_REJECT);
        return 0;
    }
    if (message == padBack) {
        QueueMessage(shell.m_splitScreenMode || shell.m_coopMode ? backMP : backSP);
    } else if (message == setProfile) {
        if (!g_GameSettings.GetProfile(0)->HasOption(OPTION_PROFILE_NAMED)) QueueMessage(pushKeyboard);
    } else if (message == keyboardDone) {
        // Closing the keyboard without a name reports the profile as invalid. With a name, the
        // prompt is drawn again to show it.
        if (!profile->HasOption(OPTION_PROFILE_NAMED)) {
            if (m_pEngine && m_pPackage)
                m_pEngine->QueueMessage(invalid, nullptr, m_pPackage, FEMessageTarget(FE_TARGET_PACKAGE), 0);
        } else {
            show_prompt(m_pPackage, *profile);
        }
    } else if (message == previous || message == next) {
        CMemoryCard* card = g_hMemoryCard.Get();
        const int count = card ? static_cast<int>(card->GetDeviceCount()) : 0;
        const s32 current = profile->cardDevice;
        s32 found = NO_DEVICE;
        if (count > 0) {
            // NO_DEVICE also lands here, since 2989 lies above the device count. The search then
            // starts at the first device for "next" and at the last for "previous".
            const bool none = current < 0 || current >= count;
            const int step = message == next ? 1 : -1;
            const int start = none ? (message == next ? 0 : count - 1) : current + step;
            for (int k = 0; k < count; ++k) {
                // In C++ the remainder of a negative number is negative, so count is added and the
                // remainder taken again. With three devices, "previous" from device 0 tries 2,
                // then 1, then 0, so the current device is the last resort.
                const int at = ((start + step * k) % count + count) % count;
                if (available(at)) {
                    found = at;
                    break;
                }
            }
        }
        // With no device available this stores NO_DEVICE, and the sound below stays silent.
        profile->cardDevice = found;
        SetDeviceText(found);
        if (first_available() != NO_DEVICE) shell.PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
    } else if (message == decline) {
        // The value is taken before the two restore calls, so it describes the profiles as they
        // stood up to then.
        shell.m_profilesCRC = static_cast<int>(g_GameSettings.GetProfilesCRCValue());
        g_GameSettings.RestoreSlotBackup();
        g_GameSettings.RestoreProfileDevices();
        // The level's outro: a co-op game (the shell's co-op mode is clear in every level) has its
        // own end-of-level menu.
        if (g_PauseScreen.m_bInGameloop)
            shell.Swap(g_bCoopMultiplayer || shell.m_coopMode ? "OutroSaveMenuCoop.fng" : "OutroSaveMenu.fng",
                       m_pPackage);
        else
            shell.Swap("SaveSlotSelect.fng", m_pPackage);
        // Declining returns here, so HandleSaveGameEvent does not see this message. The other
        // branches fall through to it.
        return 0;
    } else if (message == saveProfile) {
        // Saving may change what the device reports, so the next tick refreshes the list.
        m_bRefreshDevices = 1;
    }
    CMemoryCard* card = g_hMemoryCard.Get();
    // Quiet mode is lifted just for the save handling and set again afterwards. An early return
    // between the two would leave the card without it.
    if (card) card->SetQuiet(false);
    HandleSaveGameEvent(message, object);
    if (card) card->SetQuiet(true);
    return 0;
}

// --- passwords ---------------------------------------------------------------------------------------

int HandlerPasswordEntry::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    static const u32 setup = FEHashUpper("Text Entry Setup");
    static const u32 done = FEHashUpper("Text Entry Done");
    if (message == setup) {
        std::memset(m_text, 0, sizeof m_text);
        // Setup starts from an empty entry, so nothing typed in an earlier visit is left over.
        m_bFirstKey = true;
    } else if (message == done) {
        // One byte longer than the entry, so the copy is terminated even when the entry uses its
        // full length.
        char word[TEXT_SIZE + 1] = {};
        std::memcpy(word, m_text, TEXT_SIZE);
        const bool matched = m_pShell && m_pShell->CheckIfValidPassword(word);
        if (m_pShell) m_pShell->PlayShellSound(matched ? SHELL_SOUND_CODE_ACCEPT : SHELL_SOUND_CODE_REJECT);
        // The entry is wiped after the check, whether or not it matched, and before the keyboard
        // handles the same message.
        std::memset(m_text, 0, sizeof m_text);
    }
    // Setup and done are passed on as well, so the keyboard still does its own work for them.
    return HandlerVirtualKeyboard::HandleEvent(message, object, controlMask);
}
