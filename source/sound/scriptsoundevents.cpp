// A script's sound alias event.
#include "source/sound/scriptsoundevents.h"

#include "source/UserInterface/subtitles.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/sound/npcvocalman.h"
#include "source/sound/soundman.h"

#include <cstdint>

// Links a sound to the script object that asked for it. Play packs the object, its completion
// event and a subtitle choice into three user words, and the notify callback reads them back from
// the entry's owner words. That callback and DoScriptCallback raise the completion event through
// the same helper.
pvx::list<SoundEntry*> ScriptSoundAliasEvent::s_entries;

namespace script_sound_events {

void RaiseDoneEvent(const SoundEntry& entry) {
    const int event = static_cast<int>(entry.m_owner[1]);
    // No event: -1, which a script's event argument brings as its low 16 bits.
    if (event == -1 || (event & 0xFFFF) == 0xFFFF) return;
    BSObject* object = entry.m_owner[0] ? BSObjectFromWord(entry.m_owner[0]) : nullptr;
    // An event of 0x00010005 is sent as 5.
    if (object) BSObjectTriggerEvent(object, static_cast<unsigned short>(event & 0xFFFF), nullptr, nullptr, false);
}

} // namespace script_sound_events

ScriptSoundAliasEvent::ScriptSoundAliasEvent() {
    m_pfnNotify = NotifyCallback;
    m_notifyMask = SOUND_CB_STARTED | SOUND_CB_ENDED;
}

unsigned int ScriptSoundAliasEvent::Play(int subtitle) {
    m_user[0] = static_cast<u32>(reinterpret_cast<uintptr_t>(m_pScriptObject));
    m_user[1] = static_cast<u32>(m_doneEvent);
    m_user[2] = static_cast<u32>(subtitle);
    return SoundAliasEvent::SendEvent();
}

unsigned int ScriptSoundAliasEvent::SendEvent() {
    // A subtitle of -1 makes the start callback look the index up from the alias CRC.
    return Play(-1);
}

int ScriptSoundAliasEvent::EndEvent(unsigned int handle) {
    g_npcVocalMan.RemoveVocal(handle, 1);
    return 0;
}

void ScriptSoundAliasEvent::DoScriptCallback(unsigned int handle) {
    // The static list is scratch space shared by every call: it is filled here and emptied before
    // returning, so no entry pointer stays behind.
    g_SoundMan.m_schedule.GetSoundEntries(int(handle), s_entries);
    if (s_entries.empty()) return;
    script_sound_events::RaiseDoneEvent(**s_entries.begin());
    s_entries.clear();
}

void ScriptSoundAliasEvent::NotifyCallback(SoundEntry* entry, int code) {
    if (code & SOUND_CB_ENDED) script_sound_events::RaiseDoneEvent(*entry);
    if (code & SOUND_CB_STARTED) {
        int index = static_cast<int>(entry->m_owner[2]);
        if (index < 0) index = GetSubtitleIndexFromCRC(entry->m_alias);
        if (index < 0 || g_bInMultiplayerMode) return;
        DisplaySubtitle(index, CColor(255, 255, 255, 255));
    }
}
