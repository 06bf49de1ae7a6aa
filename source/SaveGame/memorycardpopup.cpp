// The memory-card pop-up: message, options and the answer.
#include "source/SaveGame/memorycardpopup.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felist.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/fepackage.h"
#include "source/SaveGame/jptext.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "source/sound/soundevent.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"

#include <cstdio>

namespace memorycard_popup {

// Shows a card message with up to four options and turns the pad event for one of them into an
// option index. A caller pushes the pop-up, calls Display and then RequestReply, and runs the base
// class's Wait until IsReplyReady; GetReply then returns the index and ends the exchange. Options
// and input are switched by queueing hashed messages through the engine, and the package's events
// come back through OnUIEvent. Display records which options exist and RequestReply enables just
// those, so Display has to come first.
constexpr int kUnits = CSaveGamePopup::TEXT_UNITS;

// The pop-up's formatting buffers: the substituted message and options, the widened options.
USTR_CHAR g_message[kUnits];
// One buffer per option, because Display keeps pointers to all four substituted texts while it
// works through them.
USTR_CHAR g_options[CMemoryCardPopup::NUM_OPTIONS][kUnits];
// Scratch for one option at a time: g_utf8 takes its UTF-8 bytes, g_wide the same bytes with one
// unit each.
USTR_CHAR g_wide[kUnits];
char g_utf8[kUnits];

// Message ids by option index, so the position of a match in padButton is itself the reply.
struct Hashes {
    u32 padButton[CMemoryCardPopup::NUM_OPTIONS];
    u32 enableOption[CMemoryCardPopup::NUM_OPTIONS];
    u32 enableAll, disableAll, label0, highlight, pressed;
};
// The hashes are computed on the first call and kept in a function-local static, so later calls
// cost no hashing.
const Hashes& GetHashes() {
    static const Hashes h = [] {
        Hashes out{};
        char name[32];
        for (int i = 0; i < CMemoryCardPopup::NUM_OPTIONS; ++i) {
            std::snprintf(name, sizeof name, "Pad_Button%d", i);
            out.padButton[i] = FEHashUpper(name);
            std::snprintf(name, sizeof name, "Enable Option %d", i);
            out.enableOption[i] = FEHashUpper(name);
        }
        out.enableAll = FEHashUpper("Enable_All_Inputs");
        out.disableAll = FEHashUpper("Disable_All_Inputs");
        out.label0 = FEHashUpper("Label0");
        out.highlight = FEHashUpper("Button_Highlight");
        out.pressed = FEHashUpper("Button_Pressed");
        return out;
    }();
    return h;
}

// Gives null both when the object is missing and when it is not a string. Callers may store that
// null, since SetString ignores a null object.
FEString* FindString(FEPackage* package, const char* name) {
    FEObject* object = package->FindObjectByName(name);
    return object ? object->AsString() : nullptr;
}

void PlayAlias(const char* alias) {
    SoundAliasEvent event;
    event.m_alias = GetStringCRC(alias);
    event.SendEvent();
}

} // namespace memorycard_popup

CMemoryCardPopup* CMemoryCardPopup::s_pInstance = nullptr;

// A second call keeps the existing instance, so the pointers callers hold stay valid.
void CMemoryCardPopup::InitClass() {
    if (!s_pInstance) s_pInstance = new CMemoryCardPopup;
}

// Clearing the pointer makes IsCreated false again and lets a later InitClass build a new
// instance.
void CMemoryCardPopup::ShutdownClass() {
    delete s_pInstance;
    s_pInstance = nullptr;
}

// Without a package the string pointers stay null, and both SetString and Queue then do nothing,
// so the rest of the constructor needs no test of its own.
CMemoryCardPopup::CMemoryCardPopup() : CSaveGamePopup("MemoryCardPopup.fng") {
    using namespace memorycard_popup;
    static const USTR_CHAR empty[1] = {0};
    if (m_pPackage) {
        m_pMessage = FindString(m_pPackage, "Message");
        char name[16];
        for (int i = 0; i < NUM_OPTIONS; ++i) {
            std::snprintf(name, sizeof name, "Label%d", i);
            m_pOption[i] = FindString(m_pPackage, name);
        }
    }
    SetString(m_pMessage, empty, false);
    for (FEString* option : m_pOption)
        SetString(option, empty, false);
    HideSelections();
}

CMemoryCardPopup::~CMemoryCardPopup() = default;

// Every message to the package goes through here, so the null test covers ShowSelections and
// HideSelections as well. The target is chosen by comparing the message value with the two engine
// constants.
void CMemoryCardPopup::Queue(unsigned message) {
    if (!m_pPackage) return;
    // The input switches are the engine's own; the rest go to the package's responses.
    const bool engine = message == FE_MSG_ENABLE_ALL_INPUTS || message == FE_MSG_DISABLE_ALL_INPUTS;
    m_pEngine->QueueMessage(message, nullptr, m_pPackage,
                            FEMessageTarget(engine ? FE_TARGET_ENGINE : FE_TARGET_ALL_PACKAGES), 0);
}

// Drops the texts and any reply of an earlier use. Being invisible, the pop-up draws nothing until
// Display sets m_bVisible again.
void CMemoryCardPopup::OnPush() {
    static const USTR_CHAR empty[1] = {0};
    SetString(m_pMessage, empty, false);
    for (FEString* option : m_pOption)
        SetString(option, empty, false);
    m_bVisible = false;
    m_bReplyRequested = false;
    m_bReplyReady = false;
    m_reply = 0;
}

// Works in a fixed order: coded texts are substituted first, then the log copy and the string
// objects are filled from the result. A null option is absent, while an empty one counts as
// present but leaves its label alone.
void CMemoryCardPopup::Display(const USTR_CHAR* text, const USTR_CHAR* op0, const USTR_CHAR* op1,
                               const USTR_CHAR* op2, const USTR_CHAR* op3) {
    using namespace memorycard_popup;
    m_bVisible = true;
    const USTR_CHAR* options[NUM_OPTIONS] = {op0, op1, op2, op3};
    // After substitution only the options that were given are pointed at their buffers; an absent
    // one stays null and so is still treated as absent below.
    if (isJPSaveGameMessage(text)) {
        USTR_CHAR* outs[NUM_OPTIONS] = {g_options[0], g_options[1], g_options[2], g_options[3]};
        JPSaveGameMessageProc(text, g_message, options, outs, NUM_OPTIONS, kUnits);
        text = g_message;
        for (int i = 0; i < NUM_OPTIONS; ++i)
            if (options[i]) options[i] = g_options[i];
    }
    int kept = 0;
    // Keeps at most 63 units and the terminator. It runs after the substitution, so the log shows
    // the replaced text and not its code.
    for (const USTR_CHAR* p = text; p && *p && kept < static_cast<int>(sizeof m_lastPrompt / 2) - 1; ++p)
        m_lastPrompt[kept++] = *p;
    m_lastPrompt[kept] = 0;

    SetString(m_pMessage, text, true);
    for (int i = 0; i < NUM_OPTIONS; ++i) {
        // Set before the test for a missing string object, so an option can be enabled even when
        // the package has no label for it.
        m_bOptionPresent[i] = options[i] != nullptr;
        if (!m_pOption[i]) continue;
        if (!options[i]) {
            static const USTR_CHAR empty[1] = {0};
            SetString(m_pOption[i], empty, false);
        } else if (options[i][0]) {
            // Each UTF-8 byte widened to one unit, as the option objects' font expects.
            int used = 0;
            for (const USTR_CHAR* p = options[i]; *p; ++p) {
                // The size is counted before writing, so a character that does not fit is left out
                // whole and one byte remains for the terminator.
                const int length = UTF16to8(nullptr, p, 1, true);
                if (used + length > kUnits - 1) break;
                used += UTF16to8(g_utf8 + used, p, 1, false);
            }
            g_utf8[used] = 0;
            USTR_strcpyA(g_wide, g_utf8);
            SetString(m_pOption[i], g_wide, false);
        }
    }
    // With a request pending, the message can be replaced without switching off the inputs that
    // RequestReply enabled.
    if (!m_bReplyRequested) HideSelections();
}

// The flag is set first so that a Display made while waiting keeps the inputs on. The caller then
// polls IsReplyReady; without a package that is already true on return.
void CMemoryCardPopup::RequestReply() {
    m_bReplyRequested = true;
    if (!m_pPackage) {
        // Nobody can press a button of a page that is not there: the first option answers.
        char prompt[sizeof m_lastPrompt * 2];
        int used = 0;
        for (const USTR_CHAR* p = m_lastPrompt; *p && used < static_cast<int>(sizeof prompt) - 1; ++p)
            prompt[used++] = *p < 0x80 ? static_cast<char>(*p) : '?';
        prompt[used] = 0;
        DebugMsg("CMemoryCardPopup: no package to answer \"%s\"; option 0 chosen\n", prompt);
        m_reply = 0;
        m_bReplyReady = true;
        return;
    }
    const unsigned mask = g_Shell.GetCombinedJoyPadActiveMask();
    // With no active shell pad the mask is 0 and the engine keeps the mask it had, as a zero mask
    // would name no pad at all.
    if (mask) m_pEngine->joyPadMask = static_cast<u16>(mask);
    ShowSelections();
}

// Enables the options recorded by Display, then input as a whole. With options 0 and 2 present it
// queues "Enable Option 0", "Enable Option 2" and "Enable_All_Inputs"; "Label0" is added only when
// option 0 stands alone.
void CMemoryCardPopup::ShowSelections() {
    const memorycard_popup::Hashes& h = memorycard_popup::GetHashes();
    int present = 0;
    for (int i = 0; i < NUM_OPTIONS; ++i) {
        if (!m_bOptionPresent[i]) continue;
        ++present;
        Queue(h.enableOption[i]);
    }
    Queue(h.enableAll);
    if (present == 1 && m_bOptionPresent[0]) Queue(h.label0);
}

void CMemoryCardPopup::HideSelections() {
    Queue(memorycard_popup::GetHashes().disableAll);
}

// Turns "Pad_Button2", for example, into reply 2. Events that match no pad button leave the reply
// state untouched.
void CMemoryCardPopup::OnUIEvent(unsigned msg, FEObject*) {
    const memorycard_popup::Hashes& h = memorycard_popup::GetHashes();
    for (int i = 0; i < NUM_OPTIONS; ++i) {
        if (msg != h.padButton[i]) continue;
        m_bReplyReady = true;
        m_reply = i;
    }
}

// Call it once IsReplyReady is true; earlier it returns whatever m_reply last held and cancels the
// request. It does not disable the inputs, but with the request cleared the next Display does.
int CMemoryCardPopup::GetReply() {
    m_bReplyReady = false;
    m_bReplyRequested = false;
    return m_reply;
}

// The same two button events play different aliases in the shell and in a level, so the level type
// is looked up for each event.
void CMemoryCardPopup::OnSoundEvent(unsigned msg, FEObject*) {
    const memorycard_popup::Hashes& h = memorycard_popup::GetHashes();
    const bool shell = g_GameSettings.CurrentLevelIsShell();
    if (msg == h.highlight)
        memorycard_popup::PlayAlias(shell ? "DrumMvmt" : "MenuSelect");
    else if (msg == h.pressed)
        memorycard_popup::PlayAlias(shell ? "DrumSelect" : "Pause");
}
