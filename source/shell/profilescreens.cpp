// The profile screens: profile choice, name entry, the co-op profile choice and the co-op campaign
// menu, and the on-screen keyboard they share.
#include "source/shell/profilescreens.h"
#include "source/shell/mpsetupscreens.h"
#include "source/shell/profilelist.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felocalizer.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace profile_screens {

// Profile names are cut to this length, both when read from a card's file name and when the
// keyboard suggests a default.
constexpr int kNameChars = 8;
constexpr u32 kFirstPad = 1;
constexpr u32 kSecondPad = 2;

// The object's name, or "".
const char* name_of(const FEObject* object) {
    return object && object->name ? object->name : "";
}

// A found profile: the first 8 characters of the card's name, terminated.
void fill_entry(SFoundProfile& entry, const char* file, unsigned int device) {
    // Clearing the whole buffer first supplies the terminator, because the copy below brings none.
    // A null file leaves an empty name.
    std::memset(entry.name, 0, sizeof entry.name);
    if (file) std::memcpy(entry.name, file, strnlen(file, kNameChars));
    entry.device = device;
}

// The device's name as 8-bit text for a string object.
void set_device_name(FEGroup* group, const char* child, CMemoryCard::Device* device) {
    if (!group) return;
    FEObject* object = group->FindChild(child);
    FEString* string = object ? object->AsString() : nullptr;
    if (!string) return;
    const s16* name = device ? device->GetName() : nullptr;
    // A device without a name, or no device, still writes a space, so text from an earlier fill
    // does not stay on screen.
    if (name && name[0])
        string->text = name;
    else
        string->text = " ";
    string->flags |= FE_OBJ_CHANGED;
}

void set_child_text(FEGroup* group, const char* child, const char* text) {
    PackageHandler::SetGroupString(group, child, text);
}

// A group, child or string that is not there makes this do nothing, so callers may pass the result
// of a failed lookup.
void set_child_text(FEGroup* group, const char* child, const FEWideString* text) {
    FEObject* object = group ? group->FindChild(child) : nullptr;
    FEString* string = object ? object->AsString() : nullptr;
    if (!string) return;
    if (text && text->GetString())
        string->text = *text;
    else
        string->text = " ";
    string->flags |= FE_OBJ_CHANGED;
}

// The position of the pad's bit among the joined pads; -1 when it has not joined.
int joined_position(const ShellManager& shell, u32 mask) {
    // x & (0 - x) keeps the lowest set bit: for mask 6 this gives 2.
    const u32 pad = mask & 0xFu & (0u - (mask & 0xFu)); // the lowest pad bit
    if (!pad || !(shell.m_joinedMask & pad)) return -1;
    // Counts the joined pads below this one. With pads 1, 2 and 8 joined (mask 11), pad 8 gives 11
    // & 7 = 3, two bits set, so position 2.
    return std::popcount(static_cast<u32>(shell.m_joinedMask & 0xFu & (pad - 1)));
}

// Applies a freshly loaded profile of player 0 to the game.
void apply_loaded_profile(const ShellManager& shell) {
    g_GameSettings.InitControllerFromOptions(0);
    g_GameSettings.InitAudioFromOptions();
    g_GameSettings.InitHUDFromOptions(0);
    g_cheats.Reset();
    // Reset has just run for all modes. Online, co-op and split screen stop there, so the
    // profile's cheat options take effect in the remaining mode alone.
    if (!shell.m_onlineMode && !shell.m_coopMode && !shell.m_splitScreenMode) g_GameSettings.InitCheatsFromOptions();
}

// Run from the handlers' ticks. The change is queued as a message and not acted on here, so the
// lists are rebuilt in HandleEvent.
void poll_devices(PackageHandler& handler) {
    static const u32 deviceChanged = FEHashUpper("Device Changed");
    CMemoryCard::Device::Update(false);
    if (CMemoryCard::Device::ChangeOfState()) handler.QueueMessage(deviceChanged);
}

// The handlers pass themselves as the task, and their Execute adds an entry for a file found. They
// read their count as soon as the scan returns, so the entries must be in by then.
void scan_devices(CMemoryCard::ScanTask& task, bool all) {
    CMemoryCard* card = g_hMemoryCard.Get();
    if (!card) return;
    for (unsigned i = 0; i < card->GetDeviceCount(); ++i) {
        CMemoryCard::Device* device = card->GetDevice(i);
        if (device && (all ? device->IsAvailable() : device->WasJustInserted()))
            card->ScanVisibly(task, static_cast<int>(i));
    }
}

// Compacts the list in place and keeps its order. Removing device 1 from entries on devices 0, 1,
// 0 moves the third entry to index 1, clears index 2 and leaves count at 2.
void remove_device(SFoundProfile* list, int& count, unsigned int device, unsigned int none) {
    int kept = 0;
    // kept never passes i, so an entry is read before its slot can be overwritten.
    for (int i = 0; i < count; ++i)
        if (list[i].device != device) list[kept++] = list[i];
    // This loop needs the old count to reach the freed slots, which is why count is updated after
    // it.
    for (int i = kept; i < count; ++i)
        fill_entry(list[i], "", none);
    count = kept;
}

} // namespace profile_screens

// --- the keyboard ----------------------------------------------------------------------------------

int HandlerVirtualKeyboard::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    static const u32 clearField = FEHashUpper("Clear String Field");
    static const u32 keyPressed = FEHashUpper("Key Pressed");
    static const u32 clearName = FEHashUpper("Clear Profile Name");
    static const u32 backspace = FEHashUpper("BACKSPACE");
    static const u32 send = FEHashUpper("SEND");
    char* text = GetMyString();
    const int capacity = GetStringLength();
    // The buffer and its size come from the derived screen. Without them there is nothing to edit
    // or draw. The size includes the terminator.
    if (!text || capacity <= 0) return 0;
    if (message == clearField) {
        std::memset(text, 0, static_cast<size_t>(capacity));
    } else if (message == clearName) {
        text[0] = 0;
    } else if (message == keyPressed) {
        // While m_bFirstKey is false the text is a suggestion, and the first key replaces it:
        // typing A over a default name leaves just "A". A backspace as first key also wipes it,
        // then finds length 0 and makes no sound.
        if (!m_bFirstKey) {
            text[0] = 0;
            m_bFirstKey = true;
        }
        // The search stops one short of the end, so the terminator written next stays inside the
        // buffer even if the text had none. A capacity of 9 gives a length of at most 8.
        const int length = static_cast<int>(strnlen(text, static_cast<size_t>(capacity - 1)));
        text[length] = 0;
        if (object && object->nameHash == backspace) {
            if (length > 0) {
                text[length - 1] = 0;
                if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_TYPE_KEY_BACK);
            }
        } else if (object && object->nameHash == send) {
            // The packages finish typing with "Text Entry Done"; a send key types nothing.
        } else if (object && profile_screens::name_of(object)[0] && length < capacity - 1) {
            // The key's own name is the data: its first character is what gets typed. The length
            // test above leaves room for this character and a new terminator; on a full field the
            // key is ignored without a sound.
            text[length] = profile_screens::name_of(object)[0];
            text[length + 1] = 0;
            if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_TYPE_KEY);
        }
    }
    // The letters: the text, a space from its end on.
    bool ended = false;
    char name[24];
    for (int i = 0; i < capacity; ++i) {
        // Once set, the flag holds to the end of the field. "Clear Profile Name" zeroes the first
        // byte alone, so old characters can still lie behind the terminator and must show as
        // spaces.
        if (!text[i]) ended = true;
        const char letter[2] = {ended ? ' ' : text[i], 0};
        std::snprintf(name, sizeof name, "Letter%d", i);
        // The redraw runs after every message, known or not. Letters the package does not contain
        // are skipped.
        if (m_pPackage && m_pPackage->FindObjectByName(name)) SetObjectString(m_pPackage, name, letter);
    }
    return 0;
}

// HandleEvent plays the key sounds itself, because it knows whether a press typed, erased or did
// nothing. Passing these events on as well would sound a press twice.
void HandlerVirtualKeyboard::HandleSoundEvent(unsigned int message, FEObject* object) {
    static const u32 drumSelect = FEHashUpper("DrumSelect");
    static const u32 buttonAccept = FEHashUpper("Button_Accept");
    static const u32 buttonPressed = FEHashUpper("Button_Pressed");
    // The keyboard's own table has no back sound either: leaving the keyboard is silent.
    static const u32 back = FEHashUpper("Pad_Back");
    if (message == drumSelect || message == buttonAccept || message == buttonPressed || message == back)
        return;
    PackageHandler::HandleSoundEvent(message, object);
}

// --- name entry ------------------------------------------------------------------------------------

void HandlerNameEntry::Init(const char* name) {
    PackageHandler::Init(name);
    if (!m_pPackage) return;
    // Each single pad bit picks its own list entry, 1 to 4. A mask of several pads, such as 3,
    // leaves the list as it is.
    switch (m_pPackage->controlMask) {
    case 1: SetObjectListIndex("Player", 1); break;
    case 2: SetObjectListIndex("Player", 2); break;
    case 4: SetObjectListIndex("Player", 3); break;
    case 8: SetObjectListIndex("Player", 4); break;
    default: break;
    }
}

// The profile slot of the pad that owns this package. In co-op it is 0 for the top player and
// otherwise 1; outside co-op it can be -1 for a pad that has not joined, so test the result before
// using it as an index. Needs m_pShell, which HandleEvent checks first.
int HandlerNameEntry::PlayerSlot() const {
    const ShellManager& shell = *m_pShell;
    const u32 mask = m_pPackage ? m_pPackage->controlMask : 0;
    if (shell.m_coopMode) return shell.IsCoopOnTop(static_cast<unsigned char>(mask & 0xFF)) ? 0 : 1;
    return profile_screens::joined_position(shell, mask);
}

int HandlerNameEntry::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    using namespace profile_screens;
    static const u32 setup = FEHashUpper("Text Entry Setup");
    static const u32 done = FEHashUpper("Text Entry Done");
    static const u32 mpBack = FEHashUpper("MPKeyboard Back");
    static const u32 saveNew = FEHashUpper("Save New Profile");
    static const u32 mpClose = FEHashUpper("MPKeyboard Close");
    static const u32 splitInit = FEHashUpper("Split Screen Init");
    // Cleared on every message, so that when the player returns from the keyboard to an empty
    // profile list, HandlerProfileSelect's setup does not queue "Game No Profiles" again at once.
    // Its tick sets the flag back to 1.
    g_bAutoJumpToKeyboard = 0;
    HandlerMPProfile::InKeyboard();
    if (m_pShell) {
        ShellManager& shell = *m_pShell;
        const u32 mask = m_pPackage ? m_pPackage->controlMask : 0;
        if (message == setup) {
            int player = 1;
            if (shell.m_splitScreenMode) {
                // Pads 1, 2, 4, 8 read devices 0, 1, 2 and (8 / 2 = 4) 3.
                const u32 device = mask / 2 == 4 ? 3 : mask / 2;
                // A mask of all four pads gives 15 / 2 = 7, which is no device, so port 1 is used
                // and the label becomes that of player 2.
                int port = device < 4 ? g_inputMgr.GetPortNum(static_cast<unsigned char>(device)) : 1;
                if (port < 0 || port > 3) port = 1; // no port: counted as port 1
                player = port + 1;
            } else if (shell.m_coopMode) {
                player = shell.IsCoopOnTop(static_cast<unsigned char>(mask & 0xFF)) ? 1 : 2;
            }
            char label[24];
            std::snprintf(label, sizeof label, "PLAYER%d_CAPS", player);
            // Clearing first means a missing translation leaves the name empty, and "Text Entry
            // Done" then rejects it until something is typed. It also terminates the 8 characters
            // copied below.
            std::memset(m_text, 0, sizeof m_text);
            const FEWideString* text = shell.m_pLocalizer ? shell.m_pLocalizer->GetString(label, GetCurrentLanguage()) : nullptr;
            if (text) {
                char wide[64] = {};
                text->Convert(wide, sizeof wide);
                std::memcpy(m_text, wide, strnlen(wide, kNameChars));
            }
            // Marks the label as a suggestion, so the first key press replaces it.
            m_bFirstKey = false;
        } else if (message == done) {
            if (!m_text[0]) {
                shell.PlayShellSound(SHELL_SOUND_CODE_REJECT);
            } else if ((shell.m_splitScreenMode || shell.m_coopMode) && PlayerSlot() < 0) {
                // Must be refused before the slot is used: -1 cast to unsigned would ask
                // GetProfile for a huge index.
                DebugMsg("%s: Text Entry Done from a pad that has not joined\n", m_name);
                shell.PlayShellSound(SHELL_SOUND_CODE_REJECT);
            } else {
                shell.PlayShellSound(SHELL_SOUND_TYPE_KEY_END);
                SPlayerProfile* profile = nullptr;
                if (shell.m_splitScreenMode || shell.m_coopMode) {
                    const int slot = PlayerSlot();
                    profile = g_GameSettings.GetProfile(static_cast<unsigned>(slot));
                    // The reset comes first, so the name and the finished-level data written after
                    // it are not wiped.
                    profile->TotalReset();
                    g_GameSettings.CopyNameIntoSettings(m_text, slot);
                    g_GameSettings.InitializeFinishedLevelData(slot);
                } else if (strcasecmp(m_name, "SaveProfileKeyboard.fng") != 0) {
                    // The ordinary keyboard starts a new profile 0 under the typed name, and the
                    // online name begins as the same text.
                    g_GameSettings.PerformTotalReset(m_text);
                    profile = g_GameSettings.GetProfile(0);
                    std::snprintf(profile->onlineName, sizeof profile->onlineName, "%s", m_text);
                } else {
                    // Naming a profile in order to save it: there is no reset on this path, so the
                    // progress about to be saved is kept.
                    profile = g_GameSettings.GetProfile(0);
                    std::memcpy(profile->name, m_text, NAME_SIZE);
                    // An online name that differs from the "DEFAULT" placeholder is left alone.
                    if (std::strcmp(profile->onlineName, "DEFAULT") == 0)
                        std::snprintf(profile->onlineName, sizeof profile->onlineName, "%s", m_text);
                }
                // Set on all three paths before the save message is queued, so the profile counts
                // as named by the time it is saved.
                profile->SetOption(OPTION_PROFILE_NAMED, true);
                QueueMessage(saveNew);
            }
        } else if (message == mpBack) {
            QueueMessageToAll(mpClose);
            QueueMessageToAll(splitInit);
        }
    }
    HandleSaveGameEvent(message, object);
    // The base class comes last: it does the typing and clearing, and its redraw then shows the
    // label that the setup branch has just put in m_text.
    return HandlerVirtualKeyboard::HandleEvent(message, object, controlMask);
}

// --- profile select --------------------------------------------------------------------------------

HandlerProfileSelect::HandlerProfileSelect() {
    char name[24];
    for (int i = 0; i < NUM_ROWS; ++i) {
        std::snprintf(name, sizeof name, "Profile Group %d", i);
        m_rows[i] = FEHashUpper(name);
    }
    // Device numbers start at 0, so zeroed entries would look as if they belonged to the first
    // device. Free entries carry NO_DEVICE instead.
    for (SFoundProfile& entry : m_profiles)
        entry.device = NO_DEVICE;
    if (CMemoryCard* card = g_hMemoryCard.Get()) card->OnEnterInteractiveMode();
}

// Called back by a scan with a file and its device. Files beyond MAX_PROFILES are dropped without
// a message.
void HandlerProfileSelect::Execute(const char* file, unsigned int device) {
    if (m_count >= MAX_PROFILES) return;
    profile_screens::fill_entry(m_profiles[m_count++], file, device);
}

void HandlerProfileSelect::HandleTick() {
    // While this screen ticks, a later setup that finds no profile may go straight on to "Game No
    // Profiles".
    g_bAutoJumpToKeyboard = 1;
    profile_screens::poll_devices(*this);
}

void HandlerProfileSelect::Scan(bool all) {
    profile_screens::scan_devices(*this, all);
}

void HandlerProfileSelect::RemoveDevice(unsigned int device) {
    profile_screens::remove_device(m_profiles, m_count, device, NO_DEVICE);
}

// Redraws the rows as a window over the list, from m_cursor and m_count. Call it after either has
// changed.
void HandlerProfileSelect::Refresh() {
    static const u32 highlight = FEHashUpper("Highlight");
    if (!m_pPackage) return;
    const FEWideString* newProfile =
        m_pShell && m_pShell->m_pLocalizer ? m_pShell->m_pLocalizer->GetString("NEW_PROFILE", GetCurrentLanguage()) : nullptr;
    CMemoryCard* card = g_hMemoryCard.Get();
    for (int row = 0; row < NUM_ROWS; ++row) {
        FEObject* object = m_pPackage->FindObjectByHash(m_rows[row]);
        FEGroup* group = object ? object->AsGroup() : nullptr;
        // The window starts five entries before the cursor. At the lowest cursor, 4, row 0 is
        // entry -1, the "new profile" row, and row 1 is entry 0. At cursor 7, row 0 shows entry 2.
        const int entry = m_cursor - 5 + row;
        if (entry < 0) {
            profile_screens::set_child_text(group, "Profile Name", newProfile);
            profile_screens::set_child_text(group, "Memcard Name", " ");
        } else if (entry < m_count) {
            EnableButton(object);
            const SFoundProfile& found = m_profiles[entry];
            if (found.device == NO_DEVICE) {
                profile_screens::set_child_text(group, "Profile Name", " ");
                profile_screens::set_child_text(group, "Memcard Name", " ");
            } else {
                profile_screens::set_child_text(group, "Profile Name", found.name);
                profile_screens::set_device_name(group, "Memcard Name",
                                                 card ? card->GetDevice(found.device) : nullptr);
            }
        } else {
            DisableButton(object);
            const bool wasCurrent = object && m_pPackage->currentButton == object;
            SetScript(m_pPackage, m_rows[row], "Hide");
            // A hidden row must not keep the focus. Row 0 can take it because the cursor stops at
            // 4 or at the last entry, so row 0 holds either "new profile" or an existing entry.
            if (wasCurrent) {
                SetScript(m_pPackage, m_rows[0], "Highlight");
                m_pPackage->SetCurrentButton(m_pEngine, m_pPackage->FindObjectByHash(m_rows[0]), false);
            }
            // Skips the script change below, which would bring the hidden row back.
            continue;
        }
        if (object) {
            EnableButton(object);
            // Restarting the script makes rows visible again that an earlier refresh hid, while
            // the highlighted row keeps its highlight.
            const bool highlighted = object->currentScript && object->currentScript->nameHash == highlight;
            object->SetScript(FEHashUpper(highlighted ? "Highlight" : "Idle"), true);
        }
    }
    // The arrows follow the limits of the scroll messages: up is refused at cursor 4, down at the
    // last entry. With five profiles neither arrow shows.
    SetScript(m_pPackage, "Up arrow", m_cursor >= 5 ? "Show" : "Hide");
    SetScript(m_pPackage, "Down arrow", m_cursor < m_count - 1 ? "Show" : "Hide");
}

// Turns the pressed row back into a list entry with the same sum as Refresh, then loads that entry
// into profile 0. The outcome is reported by a queued message, or by a swap in online mode.
void HandlerProfileSelect::LoadRow(FEObject* sender) {
    static const u32 noProfiles = FEHashUpper("Game No Profiles");
    static const u32 loaded = FEHashUpper("Game Load Successful");
    static const u32 failed = FEHashUpper("Game Load Failed");
    int row = -1;
    for (int i = 0; sender && i < NUM_ROWS; ++i)
        if (m_rows[i] == sender->nameHash) row = i;
    if (row < 0) {
        DebugMsg("%s: Game Load Selected Profile from %s, which is no row\n", m_name, profile_screens::name_of(sender));
        return;
    }
    const int entry = m_cursor - 5 + row;
    // The "new profile" row sends the same message that setup sends when the cards hold no
    // profile.
    if (entry < 0) {
        QueueMessage(noProfiles);
        return;
    }
    if (entry >= m_count || m_profiles[entry].device == NO_DEVICE) {
        DebugMsg("%s: Game Load Selected Profile on row %d, which shows no profile\n", m_name, row);
        return;
    }
    CMemoryCard* card = g_hMemoryCard.Get();
    SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    const SFoundProfile& found = m_profiles[entry];
    if (!card || !card->Load(found.name, found.device, *profile)) {
        QueueMessage(failed);
        return;
    }
    // Records which device the profile came from, and does so after a successful load, since the
    // load fills this same structure.
    profile->cardDevice = static_cast<s32>(found.device);
    if (m_pShell) {
        // Taken right after the load, so the stored value describes the profiles as they came from
        // the card.
        m_pShell->m_profilesCRC = static_cast<int>(g_GameSettings.GetProfilesCRCValue());
        profile_screens::apply_loaded_profile(*m_pShell);
        // Online play goes directly to its launcher. The return keeps "Game Load Successful" from
        // being queued as well.
        if (m_pShell->m_onlineMode) {
            m_pShell->Swap("OnlineLauncher.fng", m_pPackage);
            return;
        }
    }
    QueueMessage(loaded);
}

int HandlerProfileSelect::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    static const u32 setup = FEHashUpper("Setup Menu");
    static const u32 deviceChanged = FEHashUpper("Device Changed");
    static const u32 scrollUp = FEHashUpper("Game Scroll Up");
    static const u32 scrollDown = FEHashUpper("Game Scroll Down");
    static const u32 loadSelected = FEHashUpper("Game Load Selected Profile");
    static const u32 found = FEHashUpper("Profiles Found");
    static const u32 noProfiles = FEHashUpper("Game No Profiles");
    CMemoryCard* card = g_hMemoryCard.Get();
    if (message == setup) {
        CMemoryCard::Device::Update(true);
        // The scan appends, so the list has to be emptied first or a second setup would show each
        // profile twice.
        m_count = 0;
        for (SFoundProfile& entry : m_profiles)
            profile_screens::fill_entry(entry, "", NO_DEVICE);
        Scan(true);
        if (m_count == 0) {
            if (g_bAutoJumpToKeyboard) QueueMessage(noProfiles);
        } else {
            QueueMessage(found);
        }
        // The lowest cursor position, with the "new profile" row at the top.
        m_cursor = 4;
        Refresh();
    } else if (message == deviceChanged) {
        // Removed devices go first. This frees room under MAX_PROFILES, and entries the scan is
        // about to add cannot be taken out again. Devices that did not change keep their entries.
        for (unsigned i = 0; card && i < card->GetDeviceCount(); ++i)
            if (CMemoryCard::Device* device = card->GetDevice(i); device && device->WasJustRemoved()) RemoveDevice(i);
        Scan(false);
        m_cursor = 4;
        Refresh();
    } else if (message == scrollDown) {
        // The cursor stops at the last entry. With seven profiles it runs from 4 to 6; with five
        // or fewer it stays at 4.
        if (m_cursor < m_count - 1) {
            if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
            ++m_cursor;
        }
        Refresh();
    } else if (message == scrollUp) {
        if (m_cursor > 4) {
            if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
            --m_cursor;
        }
        Refresh();
    } else if (message == loadSelected) {
        LoadRow(object);
    } else {
        DebugMsg("Unknown event %x from package '%s'\n", message, m_name);
    }
    return 0;
}

// --- co-op profile select --------------------------------------------------------------------------

SFoundProfile HandlerCoopProfile::m_profiles[HandlerCoopProfile::MAX_PROFILES];
// The list and the choices are static, so both players' instances share them: a scan by one
// rebuilds the list the other is browsing.
int HandlerCoopProfile::m_numProfiles = 0;
// An index into m_profiles; -1 while the player has made no choice.
int HandlerCoopProfile::m_player1_profile_index = -1;
int HandlerCoopProfile::m_player2_profile_index = -1;
int HandlerCoopProfile::m_create_player1 = 0;
int HandlerCoopProfile::m_create_player2 = 0;

void HandlerCoopProfile::Init(const char* name) {
    using namespace profile_screens;
    if (m_pShell) m_pShell->m_coopMode = 1;
    // Before the first entry, so the first "Next Profile" lands on entry 0.
    m_cursor = -1;
    FEObject* quadrant = m_pPackage ? m_pPackage->FindObjectByName("Quadrant Group") : nullptr;
    if (quadrant) {
        const u32 mask = m_pPackage->controlMask;
        if (mask == kFirstPad || mask == kSecondPad) {
            // One layout serves both players: pad 1 moves the group to y = -120 and pad 2 to y =
            // 120. Opening the screen also drops that player's earlier choice.
            const float y = mask == kFirstPad ? -120.0f : 120.0f;
            quadrant->SetData(28, FEVector3{0.0f, y, 100.0f});
            quadrant->flags |= FE_OBJ_CHANGED;
            (mask == kFirstPad ? m_player1_profile_index : m_player2_profile_index) = -1;
        }
        // Holds the pad mask itself. For the two co-op pads it reads as player 1 or 2, which is
        // how HandleEvent tests it.
        m_player = static_cast<int>(mask);
        m_create_player1 = 0;
        m_create_player2 = 0;
    }
    PackageHandler::Init(name);
}

void HandlerCoopProfile::Execute(const char* file, unsigned int device) {
    if (m_numProfiles >= MAX_PROFILES) return;
    profile_screens::fill_entry(m_profiles[m_numProfiles++], file, device);
}

void HandlerCoopProfile::HandleTick() {
    profile_screens::poll_devices(*this);
}

// The cursor as an index that can be used, or -1. The cursor may stand at -1 after Init, or past
// the end when a new scan found fewer profiles.
int HandlerCoopProfile::Entry() const {
    return m_cursor >= 0 && m_cursor < m_numProfiles ? m_cursor : -1;
}

int HandlerCoopProfile::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    static const u32 setup = FEHashUpper("Setup Menu");
    static const u32 deviceChanged = FEHashUpper("Device Changed");
    static const u32 getName = FEHashUpper("Get Profile Name");
    static const u32 next = FEHashUpper("Next Profile");
    static const u32 previous = FEHashUpper("Previous Profile");
    static const u32 loadSelected = FEHashUpper("Game Load Selected Profile");
    static const u32 selected = FEHashUpper("Coop Profile Selected");
    static const u32 create = FEHashUpper("Create Profile Name");
    static const u32 backToMain = FEHashUpper("Back to Main Menu");
    static const u32 noProfiles = FEHashUpper("Game No Profiles");
    static const u32 loaded = FEHashUpper("Game Load Successful");
    static const u32 failed = FEHashUpper("Game Load Failed");
    static const u32 coopPackage = FEHashUpper("CoopSelectProfile.fng");
    const bool secondPlayer = m_player == 2;
    if (message == setup || message == deviceChanged) {
        // Unlike the single-player list, a device change rebuilds everything here, because both
        // messages share this path.
        CMemoryCard::Device::Update(true);
        m_numProfiles = 0;
        if (CMemoryCard* card = g_hMemoryCard.Get())
            for (unsigned i = 0; i < card->GetDeviceCount(); ++i)
                if (CMemoryCard::Device* device = card->GetDevice(i); device && device->IsAvailable())
                    card->ScanVisibly(*this, static_cast<int>(i));
        if (m_numProfiles == 0) {
            // An empty list is reported at setup, not when a card is pulled out while the screen
            // is open.
            if (message == setup) QueueMessage(noProfiles);
        } else {
            const char* own = g_GameSettings.GetProfile(static_cast<unsigned>(secondPlayer ? 1 : 0))->name;
            for (int i = 0; i < m_numProfiles; ++i)
                if (std::strncmp(own, m_profiles[i].name, sizeof m_profiles[i].name) == 0) {
                    DebugMsg("== from settings = %s  from card == %s\n", own, m_profiles[i].name);
                    // One before the match, so the next "Next Profile" lands on the player's own
                    // profile: a match at 3 sets 2, a match at 0 sets -1. Without a match the
                    // cursor stays where it was.
                    m_cursor = i - 1;
                    break;
                }
        }
    } else if (message == next) {
        DebugMsg("<<<<<<<< profile # %i>>>>>>>\n", m_cursor);
        // Wraps from the last entry to the first. On an empty list the cursor becomes 0, which
        // Entry still reports as -1.
        if (++m_cursor >= m_numProfiles) m_cursor = 0;
    } else if (message == previous) {
        // Wraps to the last entry, also from the starting position -1. An empty list gives -1.
        if (--m_cursor < 0) m_cursor = m_numProfiles - 1;
    } else if (message == getName) {
        if (Entry() >= 0) SetObjectString(m_pPackage, "ProfileNameText", m_profiles[m_cursor].name);
    } else if (message == loadSelected) {
        const int entry = Entry();
        if (entry < 0) {
            DebugMsg("%s: Game Load Selected Profile with the cursor on no profile (%d)\n", m_name, m_cursor);
            return 0;
        }
        CMemoryCard* card = g_hMemoryCard.Get();
        SPlayerProfile* profile = g_GameSettings.GetProfile(static_cast<unsigned>(secondPlayer ? 1 : 0));
        // Loads straight into the player's own slot, 0 or 1; a missing card counts as a failed
        // load.
        const bool ok = card && card->Load(m_profiles[entry].name, m_profiles[entry].device, *profile);
        QueueMessage(ok ? loaded : failed);
    } else if (message == selected) {
        DebugMsg("player  is %i \n", m_player);
        if (m_player == 1) {
            m_player1_profile_index = m_cursor;
            if (m_pShell) m_pShell->Swap("CoopWaiting.fng", m_pPackage);
        } else if (m_player == 2) {
            m_player2_profile_index = m_cursor;
            if (m_pShell) m_pShell->Swap("CoopWaiting2.fng", m_pPackage);
        }
    } else if (message == create) {
        (secondPlayer ? m_create_player2 : m_create_player1) = 1;
    } else if (message == backToMain) {
        if (m_pEngine && m_pPackage) {
            FEPackage* other = nullptr;
            FEPackage* previousPackage = nullptr;
            // Walks the active packages to find the one just before this one; it stays null when
            // this package is first.
            for (FEPackage* p = m_pEngine->GetFirstActivePackage(); p && p != m_pPackage; p = FENextPackage(p))
                previousPackage = p;
            // The other player's screen is recognised by its file name when it lies before this
            // one. Otherwise the package after this one is taken.
            if (previousPackage && previousPackage->fileName && FEHashUpper(previousPackage->fileName) == coopPackage)
                other = previousPackage;
            else
                other = FENextPackage(m_pPackage);
            FEPackage* parent = m_pPackage->parent;
            // The parent is popped below, so it is left out here to avoid popping it twice.
            if (other && other != parent) m_pEngine->QueuePackagePop(other);
            if (parent) m_pEngine->QueuePackagePop(parent);
        }
    } else {
        DebugMsg("Unknown event %x from package '%s'\n", message, m_name);
    }
    return 0;
}

// --- the co-op campaign menu -----------------------------------------------------------------------

int Handler_2P_Menu::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    static const u32 setup = FEHashUpper("Setup Two Player Menu");
    static const u32 loadSaved = FEHashUpper("Load Saved Game");
    static const u32 options = FEHashUpper("Goto Options");
    if (!m_pShell) return 0;
    ShellManager& shell = *m_pShell;
    // Set on every message, before the save and query handlers run, so they already see co-op
    // mode.
    shell.m_coopMode = 1;
    HandleSaveGameEvent(message, object);
    HandleFEQueries(message, object);
    if (message == setup) {
        DisableButton(m_pPackage, "Special Features tab");
        SetScript(m_pPackage, "MIssions Tab Continue", "Disappear");
        Set2ProfileNamesOnScreen();
        const bool languages = g_GameSettings.GetSkuType() == SKU_MULTI;
        SetScript(m_pPackage, "Language Button", languages ? "Show" : "Hide");
        if (languages)
            EnableButton(m_pPackage, "Language Button");
        else
            DisableButton(m_pPackage, "Language Button");
        // Back in the shell after a game that was not single-player, the pads that had joined
        // become ready again. The upper four bits are kept: ready 0xA0 with joined pads 3 gives
        // 0xA3.
        if (g_GameSettings.CurrentLevelIsShell() && !g_GameSettings.WasLastGameSinglePlayer() && g_GameSettings.Data())
            shell.m_readyMask = static_cast<u8>((shell.m_readyMask & 0xF0u) | (g_GameSettings.Data()->joinedPlayers & 0x0Fu));
        // Bits 0 to 3: all four pads may use the menu.
        if (m_pPackage) m_pPackage->controlMask = 15;
    } else if (message == loadSaved || message == options) {
        // The pad that pressed decides whose data the next screen works on: slot 0 for the top
        // player, otherwise 1. This is set before the swap to the options.
        shell.m_currentPlayer = shell.IsCoopOnTop(static_cast<unsigned char>(controlMask & 0xFF)) ? 0 : 1;
        // Narrows the menu from all pads to the one that pressed; the next "Setup Two Player Menu"
        // opens it to all again.
        if (m_pPackage) m_pPackage->controlMask = static_cast<u32>(controlMask);
        if (message == options) shell.Swap("Option_overlay.fng", m_pPackage);
    }
    return 0;
}
