// Movement (op-code) sound events.
#include "source/sound/opcodesoundevent.h"

#include "source/sound/soundnames.h"
#include "source/system/crc.h"

// Turns a movement record into scheduled sounds: the constructor unpacks the record's words, and
// SendEvent looks up an alias built from op-code and surface, falls back to the op-code alone,
// then positions and schedules the entries. The pool and alias string are shared statics, so
// events are sent one at a time.
OpCodesSoundEvent::OpCodesSoundEvent(const AEMS_OPCODESEVENT1* record) {
    m_tableIndex = record->m_words[1];
    m_surface = record->m_words[2];
    m_playerFlag = record->m_words[3];
    m_azimuth = record->m_words[4];
    m_distance = static_cast<float>(record->m_words[5]);
}

unsigned int OpCodesSoundEvent::SendEvent() {
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    const char* code = sound_names::Row(sound_names::kOpCodes, sound_names::OP_CODES, m_tableIndex);
    if (!code || m_surface < 0 || m_surface > sound_names::SURFACES || sound_event::ZoneRefused()) {
        sound_event::ReportNothing(*this, "", 0); // an op-code or surface with no sound, or a refusing zone
        return 0;
    }
    int found = 0;
    // Surface numbers start at 1, so surface 3 reads kSurfaces[2]; 0 goes straight to the plain
    // alias.
    if (m_surface > 0)
        found = sound_event::FetchAlias(pool, true, "Mvmt_%s_%s", code, sound_names::kSurfaces[m_surface - 1]);
    if (found == 0) found = sound_event::FetchAlias(pool, false, "Mvmt_%s", code);
    const u32 crc = GetStringCRC(s_szAliasStr);
    if (found == 0) {
        sound_event::ReportNothing(*this, s_szAliasStr, crc);
        return 0;
    }
    sound_event::SetPosition(pool, *this);
    return sound_event::Schedule(pool, *this, s_szAliasStr, crc);
}
