// The screen handlers' base: texts, buttons and scripts of a package's objects, object lists,
// groups, messages back to the package, and the shell sounds of the sound messages.
#include "source/shell/packagehandler.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <array>

namespace package_handler {

// The sound messages and the shell sound each plays.
struct SoundMessage {
    const char* name;
    EShellSoundType sound;
};
// Several messages may share one sound, as DrumBack and Pad_Back do. HandleSoundEvent takes the
// first row whose hash matches, so a second row for the same message would have no effect.
constexpr SoundMessage kSoundMessages[] = {
    {"TypeKey", SHELL_SOUND_TYPE_KEY},
    {"TypeKeyBack", SHELL_SOUND_TYPE_KEY_BACK},
    {"TypeKeyEnd", SHELL_SOUND_TYPE_KEY_END},
    {"ToggleOff", SHELL_SOUND_TOGGLE_OFF},
    {"ToggleOn", SHELL_SOUND_TOGGLE_ON},
    {"ProjectorOn", SHELL_SOUND_PROJECTOR_ON},
    {"ProjectorScreenUp", SHELL_SOUND_PROJECTOR_SCREEN_UP},
    {"CodeAccept", SHELL_SOUND_CODE_ACCEPT},
    {"CodeReject", SHELL_SOUND_CODE_REJECT},
    {"SliderUp", SHELL_SOUND_SLIDER_UP},
    {"SliderDown", SHELL_SOUND_SLIDER_DOWN},
    {"PaperPU", SHELL_SOUND_PAPER_PU},
    {"DrumBack", SHELL_SOUND_DRUM_BACK},
    {"Pad_Back", SHELL_SOUND_DRUM_BACK},
    {"DrumMvmt", SHELL_SOUND_DRUM_MOVEMENT},
    {"Button_Highlight", SHELL_SOUND_DRUM_MOVEMENT},
    {"DrumSelect", SHELL_SOUND_DRUM_SELECT},
    {"Button_Pressed", SHELL_SOUND_DRUM_SELECT},
    {"Button_Accept", SHELL_SOUND_DRUM_SELECT},
    {"Checkbox", SHELL_SOUND_CHECKBOX},
    {"PaperPULarge", SHELL_SOUND_PAPER_PU_LARGE},
};
// Derived from the table, so a new row extends both the hash array and the search in
// HandleSoundEvent without further edits.
constexpr size_t kNumSoundMessages = sizeof kSoundMessages / sizeof kSoundMessages[0];

// The longest list base name; a longer one names no member.
constexpr int kListNameSize = 128;

// The string object of that name in the package (reported when there is none), or null.
FEString* find_string(FEPackage* package, const char* name) {
    // A null package or a null name counts as not found and takes the same reporting path.
    FEObject* object = package && name ? package->FindObjectByName(name) : nullptr;
    if (!object) {
        DebugMsg("Unmatched FE object:%s\n", name ? name : "(null)");
        return nullptr;
    }
    // An object that is there but is not a string yields null without a debug line, so callers
    // must test the result even when the name exists.
    return object->AsString();
}

// Sets one bit and leaves the others, such as the disabled-button flag, as they were. The setters
// here call it after writing the new text or script.
void mark_changed(FEObject* object) {
    object->flags |= FE_OBJ_CHANGED;
}

// Shared by the SetScript forms and the list operations. The script is looked up before anything
// is written, so both failures leave the object as it was. The list loops depend on the non-zero
// codes to notice where a list ends.
int set_script(FEObject* object, const char* scriptName) {
    if (!object) return -1;
    FEScript* script = scriptName ? object->FindScript(FEHashUpper(scriptName)) : nullptr;
    if (!script) return -2;
    object->SetCurrentScript(script);
    mark_changed(object);
    return 0;
}

// Member k of the list with base name `base` in the package, or null.
FEObject* list_member(FEPackage* package, const char* base, unsigned int k) {
    // Members are numbered from 1, which leaves 0 free to mean that none is shown. Refusing it
    // here makes SetObjectListIndex(base, 0) answer -1.
    if (!package || !base || k == 0) return nullptr;
    char name[kListNameSize];
    const int n = std::snprintf(name, sizeof name, "%s%u", base, k);
    // snprintf returns the length the whole name would need, so a result of 128 or more means it
    // was cut. A base of 126 characters fits with member 7 (127) but not with member 10 (128). A
    // cut name is refused because it could match a different object.
    if (n < 0 || n >= static_cast<int>(sizeof name)) return nullptr;
    return package->FindObjectByName(name);
}

// Passes on -1 for a missing member and -2 for a member without that script; callers that only
// test for 0 treat both alike.
int set_list_script(FEPackage* package, const char* base, unsigned int k, const char* script) {
    return set_script(list_member(package, base, k), script);
}

// The number of members: 1, 2, ... up to the first missing one.
unsigned int list_size(FEPackage* package, const char* base) {
    // Probes count + 1 until a lookup fails: with B1, B2 and B3 present the probe for B4 ends it
    // at 3. A gap hides what follows, so B1 and B3 alone count as 1.
    unsigned int count = 0;
    while (list_member(package, base, count + 1))
        ++count;
    return count;
}

} // namespace package_handler

// --- sounds ----------------------------------------------------------------------------------------

void PackageHandler::HandleSoundEvent(unsigned int message, FEObject*) {
    using namespace package_handler;
    // Hashed once, on the first sound message of any handler, and then shared. Entry i belongs to
    // row i of kSoundMessages, and the search below relies on that pairing.
    static const auto hashes = [] {
        std::array<u32, kNumSoundMessages> out{};
        for (size_t i = 0; i < kNumSoundMessages; ++i)
            out[i] = FEHashUpper(kSoundMessages[i].name);
        return out;
    }();
    if (!m_pShell) return;
    for (size_t i = 0; i < kNumSoundMessages; ++i) {
        if (hashes[i] != message) continue;
        m_pShell->PlayShellSound(kSoundMessages[i].sound);
        return;
    }
}

// --- texts and buttons -----------------------------------------------------------------------------

void PackageHandler::SetObjectString(FEPackage* package, const char* name, const char* text) {
    FEString* string = package_handler::find_string(package, name);
    if (!string) return;
    // Null is turned into an empty text, so passing null clears the object.
    string->text = text ? text : "";
    package_handler::mark_changed(string);
}

void PackageHandler::SetObjectString(FEPackage* package, const char* name, const FEWideString* text) {
    // A null wide string is passed on as null characters, which clears the text just as an empty
    // one does.
    SetObjectString(package, name, text ? text->GetString() : nullptr);
}

void PackageHandler::SetObjectString(FEPackage* package, const char* name, const s16* text) {
    FEString* string = package_handler::find_string(package, name);
    if (!string) return;
    // The wide string keeps its text when given an empty one: an empty text is a fresh string.
    if (text && text[0])
        string->text = text;
    else
        string->text = FEWideString();
    package_handler::mark_changed(string);
}

void PackageHandler::EnableButton(FEObject* object) {
    // The flag has the negative sense, so enabling clears it. Null is accepted because the name
    // and hash forms pass their lookup result on unchecked, after reporting a miss.
    if (object) object->flags &= ~FE_OBJ_NOT_SELECTABLE;
}

void PackageHandler::DisableButton(FEObject* object) {
    if (object) object->flags |= FE_OBJ_NOT_SELECTABLE;
}

void PackageHandler::EnableButton(FEPackage* package, const char* name) {
    FEObject* object = package && name ? package->FindObjectByName(name) : nullptr;
    if (!object) DebugMsg("Unmatched FE object:%s\n", name ? name : "(null)");
    EnableButton(object);
}

void PackageHandler::DisableButton(FEPackage* package, const char* name) {
    FEObject* object = package && name ? package->FindObjectByName(name) : nullptr;
    if (!object) DebugMsg("Unmatched FE object:%s\n", name ? name : "(null)");
    DisableButton(object);
}

void PackageHandler::EnableButton(FEPackage* package, unsigned long hash) {
    FEObject* object = package ? package->FindObjectByHash(hash) : nullptr;
    // The hash is printed as a signed number, so one with its top bit set appears negative:
    // 0xFFFFFFFF shows as -1.
    if (!object) DebugMsg("Unmatched FE object:%d\n", static_cast<int>(hash));
    EnableButton(object);
}

void PackageHandler::DisableButton(FEPackage* package, unsigned long hash) {
    FEObject* object = package ? package->FindObjectByHash(hash) : nullptr;
    if (!object) DebugMsg("Unmatched FE object:%d\n", static_cast<int>(hash));
    DisableButton(object);
}

int PackageHandler::SetScript(FEPackage* package, const char* objectName, const char* scriptName) {
    // A null package or object name ends as a null object and so answers -1, without a debug line,
    // unlike the text and button operations.
    return package_handler::set_script(package && objectName ? package->FindObjectByName(objectName) : nullptr,
                                       scriptName);
}

int PackageHandler::SetScript(FEPackage* package, unsigned long objectHash, const char* scriptName) {
    return package_handler::set_script(package ? package->FindObjectByHash(objectHash) : nullptr, scriptName);
}

// --- object lists ----------------------------------------------------------------------------------

int PackageHandler::SetObjectListIndex(const char* base, unsigned int index) {
    using namespace package_handler;
    // Checked before the loop hides anything, so a wrong index leaves the shown member on screen.
    if (!list_member(m_pPackage, base, index)) return -1;
    // The work is done in the condition; the body is empty. For a list of three, members 1 to 3
    // are hidden and the attempt on 4 returns -1 and ends the loop. A member without a "Hide"
    // script ends it too.
    for (unsigned int k = 1; set_list_script(m_pPackage, base, k, "Hide") == 0; ++k) {
    }
    // Has to follow the loop, which has just hidden the chosen member along with the rest.
    set_list_script(m_pPackage, base, index, "Show");
    return 0;
}

unsigned int PackageHandler::GetObjectListIndex(const char* base) {
    static const u32 show = FEHashUpper("Show");
    // Only the members that exist are asked: a list showing none answers 0.
    for (unsigned int k = 1;; ++k) {
        FEObject* member = package_handler::list_member(m_pPackage, base, k);
        if (!member) return 0;
        // A member may have no current script, and then it counts as not shown. If several run
        // "Show", the lowest number is the answer.
        if (member->currentScript && member->currentScript->nameHash == show) return k;
    }
}

int PackageHandler::SetNextObjectListIndex(const char* base) {
    using namespace package_handler;
    const unsigned int shown = GetObjectListIndex(base);
    if (shown) set_list_script(m_pPackage, base, shown, "Hide");
    // With three members, shown 1 leads to 2, while shown 3 tries 4, fails and wraps to 1. With
    // none shown, shown is 0 and the same sum gives 1.
    if (set_list_script(m_pPackage, base, shown + 1, "Show") != 0) set_list_script(m_pPackage, base, 1, "Show");
    return 0;
}

int PackageHandler::SetPrevObjectListIndex(const char* base) {
    using namespace package_handler;
    const unsigned int shown = GetObjectListIndex(base);
    if (shown) set_list_script(m_pPackage, base, shown, "Hide");
    // The test for more than 1 keeps the unsigned subtraction from reaching 0 or wrapping below
    // it. With three members, 2 leads to 1, while 1 and 0 both fall through to the last, 3.
    if (shown > 1 && set_list_script(m_pPackage, base, shown - 1, "Show") == 0) return 0;
    // An empty list has size 0 and is left alone.
    if (const unsigned int last = list_size(m_pPackage, base)) set_list_script(m_pPackage, base, last, "Show");
    return 0;
}

// --- groups ----------------------------------------------------------------------------------------

int PackageHandler::SetGroupString(FEGroup* group, const char* childName, const char* text) {
    // A null group or name gives the same -3 as a child that is not found.
    FEObject* child = group && childName ? group->FindChild(childName) : nullptr;
    if (!child) return -3;
    FEString* string = child->AsString();
    if (!string) return -1;
    string->text = text ? text : "";
    package_handler::mark_changed(string);
    return 0;
}

int PackageHandler::SetGroupString(unsigned int groupHash, unsigned int childHash, const FEWideString* text) {
    // Each step of the lookup passes null on to the next, so a failure anywhere along the chain
    // arrives at the single test below and answers -1.
    FEObject* object = m_pPackage ? m_pPackage->FindObjectByHash(groupHash) : nullptr;
    FEGroup* group = object ? object->AsGroup() : nullptr;
    FEObject* child = group ? group->FindChild(childHash) : nullptr;
    FEString* string = child ? child->AsString() : nullptr;
    if (!string || !text) return -1;
    // A wide string that holds no characters clears the child through a fresh string; this differs
    // from a null pointer, which was refused above and changes nothing.
    if (text->GetString())
        string->text = *text;
    else
        string->text = FEWideString();
    package_handler::mark_changed(string);
    return 0;
}

int PackageHandler::SetGroupString(unsigned int groupHash, unsigned int childHash, const char* text) {
    // Null is refused before the conversion, so the old text stays; the form taking a group
    // pointer clears the text instead.
    if (!text) return -1;
    FEWideString wide;
    wide = text;
    return SetGroupString(groupHash, childHash, &wide);
}

int PackageHandler::SetGroupShowOnly(FEGroup* group, unsigned long childHash) {
    static const u32 show = FEHashUpper("Show");
    static const u32 hide = FEHashUpper("Hide");
    if (!group) return -3;
    // Walks the group's own child list, so one call both shows the chosen child and hides its
    // siblings. A hash that matches no child hides them all and still answers 0.
    for (FEObject* child = static_cast<FEObject*>(group->children.head); child;
         child = static_cast<FEObject*>(child->next))
        child->SetScript(child->nameHash == childHash ? show : hide, false);
    return 0;
}

int PackageHandler::SetGroupShowOnly(FEGroup* group, const char* childName) {
    return SetGroupShowOnly(group, static_cast<unsigned long>(FEHashUpper(childName)));
}

int PackageHandler::SetGroupShowOnly(unsigned long groupHash, unsigned long childHash) {
    FEObject* object = m_pPackage ? m_pPackage->FindObjectByHash(groupHash) : nullptr;
    FEGroup* group = object ? object->AsGroup() : nullptr;
    if (!group) return -3;
    return SetGroupShowOnly(group, childHash);
}

// --- the own package -------------------------------------------------------------------------------

void PackageHandler::SetButtonState(FEPackage* package, const char* name, const char* script, bool enabled) {
    // The script's result is ignored, so a button without that script is still enabled or
    // disabled. A missing object is reported once, by the button call, since SetScript is silent.
    SetScript(package, name, script);
    if (enabled)
        EnableButton(package, name);
    else
        DisableButton(package, name);
}

void PackageHandler::SetProfileNameOnScreen(int player) {
    SetObjectString(m_pPackage, "Profile Name text", g_GameSettings.GetNameFromSettings(player));
}

void PackageHandler::Set2ProfileNamesOnScreen() {
    SetObjectString(m_pPackage, "Profile Name text", g_GameSettings.GetNameFromSettings(0));
    SetObjectString(m_pPackage, "Profile2 Name text", g_GameSettings.GetNameFromSettings(1));
}

void PackageHandler::QueueMessage(unsigned int message) {
    // The message is aimed at the own package, so both the engine and the package must be set;
    // otherwise it is dropped.
    if (m_pEngine && m_pPackage)
        m_pEngine->QueueMessage(message, nullptr, m_pPackage, FEMessageTarget(FE_TARGET_OWN_PACKAGE), 0);
}

void PackageHandler::QueueMessageToAll(unsigned int message) {
    // Only the engine is required here, because the target does not depend on the handler's own
    // package.
    if (m_pEngine) m_pEngine->QueueMessage(message, nullptr, m_pPackage, FEMessageTarget(FE_TARGET_ALL_OWN), 0);
}
