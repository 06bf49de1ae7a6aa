// The profile-name keyboard's events and its modal run.
#include "source/SaveGame/savegamekeyboardpopup.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felist.h"
#include "source/FEEngine/felocalizer.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/fewidestring.h"
#include "source/UserInterface/pausemenu.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/shell/shellmanager.h"
#include "source/sound/soundevent.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"

#include <cstring>

namespace keyboard_popup {

// Builds a player name from the events of an on-screen keyboard and stores it in the settings of
// slot 0. CreateName pushes the pop-up and loops on Wait, whose engine update lets events reach
// OnUIEvent; that edits m_name and ends the loop through s_eResponse. Events are recognised by
// hashes from a table built once, and after each event the name is copied to the text object on
// the page. The setup event supplies the default name and must precede typing for the first key to
// replace it.
CSaveGameKeyboardPopup* g_pInstance = nullptr;

// Character keys: the event's name and the character it adds.
struct Key {
    u32 hash;
    char c;
};

// The array has exactly one place for each of the 26 letters, 10 digits and 3 signs, so adding a
// key means enlarging it too.
struct Events {
    Key keys[26 + 10 + 3];
    int keyCount = 0;
    u32 backspace, clear, setup, done, aborted, highlight, pressed, reset;
};

// Builds the table on the first call. Letters, digits, "." and "@" are sent under their own
// character as the name, while "_" is sent under the word "Underscore".
const Events& GetEvents() {
    static const Events e = [] {
        Events out{};
        char name[2] = {};
        for (char c = 'A'; c <= 'Z'; ++c) {
            name[0] = c;
            out.keys[out.keyCount++] = {FEHashUpper(name), c};
        }
        for (char c = '0'; c <= '9'; ++c) {
            name[0] = c;
            out.keys[out.keyCount++] = {FEHashUpper(name), c};
        }
        out.keys[out.keyCount++] = {FEHashUpper("."), '.'};
        out.keys[out.keyCount++] = {FEHashUpper("@"), '@'};
        out.keys[out.keyCount++] = {FEHashUpper("Underscore"), '_'};
        out.backspace = FEHashUpper("Backspace");
        out.clear = FEHashUpper("Clear Profile Name");
        out.setup = FEHashUpper("Text Entry Setup");
        out.done = FEHashUpper("Text Entry Done");
        out.aborted = FEHashUpper("Game Name Aborted");
        out.highlight = FEHashUpper("Button_Highlight");
        out.pressed = FEHashUpper("Button_Pressed");
        out.reset = FEHashUpper("Reset");
        return out;
    }();
    return e;
}

// Null when the shell has no localizer, so callers must test the result before using it.
const FEWideString* Localized(const char* key) {
    return g_Shell.m_pLocalizer ? g_Shell.m_pLocalizer->GetString(key, 0) : nullptr;
}

void PlayAlias(const char* alias) {
    SoundAliasEvent event;
    event.m_alias = GetStringCRC(alias);
    event.SendEvent();
}

} // namespace keyboard_popup

int CSaveGameKeyboardPopup::s_eResponse = 0;

// The first call constructs the pop-up, including the load of its package. After Shutdown the next
// call makes a fresh one.
CSaveGameKeyboardPopup* CSaveGameKeyboardPopup::Instance() {
    if (!keyboard_popup::g_pInstance) keyboard_popup::g_pInstance = new CSaveGameKeyboardPopup;
    return keyboard_popup::g_pInstance;
}

void CSaveGameKeyboardPopup::Shutdown() {
    delete keyboard_popup::g_pInstance;
    keyboard_popup::g_pInstance = nullptr;
}

CSaveGameKeyboardPopup::CSaveGameKeyboardPopup() : CSaveGamePopup("ProfileNameEntry.fng") {}

CSaveGameKeyboardPopup::~CSaveGameKeyboardPopup() = default;

// Blocks until OnUIEvent sets s_eResponse. Without a package no event could ever end the loop,
// hence the early return, which comes before the pause screen is marked as saving.
void CSaveGameKeyboardPopup::CreateName() {
    if (!m_pPackage) {
        DebugMsg("CSaveGameKeyboardPopup: no package; the name entry is given up\n");
        return;
    }
    g_PauseScreen.BeginSaving();
    // Wait updates only the front pop-up, so the keyboard has to be pushed before the loop to
    // receive its events.
    Push();
    m_pEngine->QueueMessage(keyboard_popup::GetEvents().reset, nullptr, m_pPackage,
                            FEMessageTarget(FE_TARGET_ALL_PACKAGES), 0);
    // Cleared just before the loop, because the value left by an earlier run would end this one at
    // once.
    s_eResponse = 0;
    while (!s_eResponse)
        Wait();
    // Pop removes whichever pop-up is in front, so anything pushed during the loop must have been
    // popped by now.
    Pop();
    g_PauseScreen.m_bSaving = 0;
}

// The buffer must hold NAME_LENGTH + 1 characters. With "ABC" as the default, K gives "K" and then
// L gives "KL"; once 8 characters are in, further ones are dropped.
void CSaveGameKeyboardPopup::AddToNameString(char* name, char c) {
    if (!m_bTyped) {
        name[0] = 0;
        m_bTyped = true;
    }
    const size_t length = std::strlen(name);
    if (length < NAME_LENGTH) {
        name[length] = c;
        name[length + 1] = 0;
    }
}

// An empty name is left alone, as length - 1 would wrap round. It does not touch m_bTyped, so
// after setup the next key still replaces what remains.
void CSaveGameKeyboardPopup::BackspaceNameString(char* name) {
    const size_t length = std::strlen(name);
    if (length) name[length - 1] = 0;
}

// Changes nothing unless both the string object and the localized text exist, so the page keeps
// its own text when either is missing.
void CSaveGameKeyboardPopup::LocalizeString(const char* object, const char* key) {
    if (!m_pPackage) return;
    FEObject* found = m_pPackage->FindObjectByName(object);
    FEString* string = found ? found->AsString() : nullptr;
    const FEWideString* text = keyboard_popup::Localized(key);
    if (!string || !text) return;
    string->text = text->GetString() ? text->GetString() : reinterpret_cast<const s16*>(u"");
    string->flags |= FE_OBJ_CHANGED;
}

// Handles one event as a key or a command, then refreshes the displayed name in every case, so no
// branch needs to do so itself.
void CSaveGameKeyboardPopup::OnUIEvent(unsigned msg, FEObject*) {
    using namespace keyboard_popup;
    const Events& e = GetEvents();
    bool handled = false;
    for (int i = 0; i < e.keyCount; ++i) {
        if (msg != e.keys[i].hash) continue;
        AddToNameString(m_name, e.keys[i].c);
        handled = true;
        break;
    }
    // A character key has already changed the name above; the empty branch only keeps it away from
    // the commands and the unknown-event message.
    if (handled) {
    } else if (msg == e.backspace) {
        BackspaceNameString(m_name);
    } else if (msg == e.clear) {
        m_name[0] = 0;
    } else if (msg == e.setup) {
        // Marks the name as a default, so that the first key typed starts a new name instead of
        // adding to this one.
        m_bTyped = false;
        // The default name, narrowed: anything outside ASCII becomes '?'.
        m_name[0] = 0;
        const FEWideString* text = Localized("PLAYER1_CAPS");
        const s16* wide = text ? text->GetString() : nullptr;
        int used = 0;
        for (; wide && *wide && used < NAME_LENGTH; ++wide) {
            // The units are signed, so the cast keeps those from 0x8000 up from comparing as
            // negative. A unit such as 0x00C9 becomes '?', as do control characters and 0x7F.
            const u16 c = static_cast<u16>(*wide);
            m_name[used++] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        m_name[used] = 0;
        LocalizeString("DPad text", "CHANGE");
        LocalizeString("X button text", "CONFIRM");
        LocalizeString("Tri button text", "BACK");
        LocalizeString("New Profile Name", "NEW_PROFILE_NAME");
    } else if (msg == e.done) {
        // An empty name cannot be confirmed: s_eResponse stays 0 and the keyboard keeps running.
        if (m_name[0]) {
            g_GameSettings.CopyNameIntoSettings(m_name, 0);
            g_GameSettings.GetProfile(0)->SetOption(OPTION_PROFILE_NAMED, true);
            s_eResponse = 1;
        }
    } else if (msg == e.aborted) {
        // Giving up ends the loop with the same value as confirming but leaves the profile
        // unwritten, so s_eResponse does not tell the two apart.
        s_eResponse = 1;
    } else {
        DebugMsg("Unknown text event\n");
    }
    if (m_pPackage) {
        FEObject* found = m_pPackage->FindObjectByName("Profile Name text");
        if (FEString* string = found ? found->AsString() : nullptr) {
            // An empty text assigned would keep the old one.
            if (m_name[0])
                string->text = m_name;
            else
                string->text = FEWideString();
            // The flag marks the object as changed and goes with each assignment of its text, as
            // in LocalizeString and SetString.
            string->flags |= FE_OBJ_CHANGED;
        }
    }
}

void CSaveGameKeyboardPopup::OnSoundEvent(unsigned msg, FEObject*) {
    const keyboard_popup::Events& e = keyboard_popup::GetEvents();
    if (msg == e.highlight)
        keyboard_popup::PlayAlias("MenuSelect");
    else if (msg == e.pressed)
        keyboard_popup::PlayAlias("Pause");
}
