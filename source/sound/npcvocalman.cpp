// The vocal manager and the voice events.
#include "source/sound/npcvocalman.h"

#include "source/sound/soundman.h"
#include "source/sound/soundnames.h"
#include "source/UserInterface/subtitles.h"

#include <cstdio>
#include "source/system/crc.h"

// Decides whether a voice line may start and tracks it until its speaker is free again. An AI
// event draws sound entries for its alias, turns down recently heard ones, schedules the rest and
// registers the handle with g_npcVocalMan; scripted dialogue plays first and registers afterwards.
// The end callback then starts the gate of an AI line or drops a dialogue line, and Update expires
// gates and recent records. Both lists are packed arrays in order of adding, so index 0 is the
// oldest and an index is stale after a drop.
NPCVocalMan g_npcVocalMan;
pvx::list<SoundEntry*> ScriptDialogSoundAliasEvent::s_entries;

// Outside the script bank the result depends on which banks are filed at the time of the call, not
// only on the key. With bank 2 the lowest one filed, key 0x6 becomes 0x2, while key 0x4 becomes 0
// because it lacks that bit. Records and queries both pass through here, so that their keys
// compare.
void ResolveBankMask(int& key) {
    if (key & 0x40000000) {
        key &= 0x40000000;
        return;
    }
    for (int t = UBER_BANK_LOAD_FIRST; t <= 29; t++)
        if (g_SoundMan.m_bankMan.GetAsyncIsLoaded(EUberBankTypes(t))) {
            key &= 1 << (t - 1);
            return;
        }
    key &= 1 << 29;
}

// --- the manager ----------------------------------------------------------------------------------------

void NPCVocalMan::Reset() {
    for (int i = 0; i < m_activeCount; i++)
        m_active[i] = NPCVocalData();
    m_activeCount = 0;
    m_recentCount = 0;
}

// Closes the gap by shifting, which keeps the order of age; the freed last slot is reset so that
// it holds no speaker reference.
void NPCVocalMan::DropActive(int index) {
    for (int i = index + 1; i < m_activeCount; i++)
        m_active[i - 1] = m_active[i];
    m_activeCount--;
    m_active[m_activeCount] = NPCVocalData();
}

void NPCVocalMan::DropRecent(int index) {
    for (int i = index + 1; i < m_recentCount; i++)
        m_recent[i - 1] = m_recent[i];
    m_recentCount--;
}

// A line whose sound has ended but whose gate still runs counts as playing too, which is what
// keeps the speaker busy.
int NPCVocalMan::GetVocalTypePlaying(const void* speaker) const {
    if (!speaker) return 0;
    int kind = 0;
    for (int i = 0; i < m_activeCount; i++)
        if (m_active[i].m_speaker.Get() == speaker) kind = m_active[i].m_kind;
    return kind;
}

bool NPCVocalMan::HasVocalPlayedRecently(int id, int key) const {
    ResolveBankMask(key);
    for (int i = 0; i < m_recentCount; i++)
        if (m_recent[i].m_id == id && m_recent[i].m_key == key) return true;
    return false;
}

void NPCVocalMan::AddOrReplaceVocal(const NPCVocalData& data, RecentSoundRecord* recent) {
    // A null speaker skips the search, so lines without a speaker never replace one another.
    const ISceneNode* speaker = data.m_speaker.Get();
    for (int i = 0; speaker && i < m_activeCount; i++) {
        if (m_active[i].m_speaker.Get() != speaker) continue;
        // Copied now, because DropActive overwrites this slot with the next line.
        const unsigned int handle = m_active[i].m_handle;
        // Removing a sound from the schedule sends no end callback, so the script waiting for this
        // dialogue has to be told here.
        if (m_active[i].m_kind == NPC_VOCAL_DIALOG) ScriptSoundAliasEvent::DoScriptCallback(handle);
        g_SoundMan.m_schedule.RemoveSound(int(handle));
        DropActive(i);
        break;
    }
    if (recent) {
        if (m_recentCount == RECENT) DropRecent(0);
        RecentSoundRecord r = *recent;
        ResolveBankMask(r.m_key);
        m_recent[m_recentCount++] = r;
    }
    if (m_activeCount == ACTIVE) DropActive(0);
    m_active[m_activeCount++] = data;
}

void NPCVocalMan::RemoveVocal(unsigned int handle, int removeSound) {
    for (int i = 0; i < m_activeCount; i++)
        if (m_active[i].m_handle == handle) {
            DropActive(i);
            break;
        }
    if (removeSound == 1) g_SoundMan.m_schedule.RemoveSound(int(handle));
}

void NPCVocalMan::RemoveVocal(void* speaker, int removeSound) {
    if (!speaker) return;
    for (int i = 0; i < m_activeCount; i++)
        if (m_active[i].m_speaker.Get() == speaker) {
            // Read before DropActive shifts another line into this slot.
            const unsigned int handle = m_active[i].m_handle;
            DropActive(i);
            if (removeSound == 1) g_SoundMan.m_schedule.RemoveSound(int(handle));
            return;
        }
}

// May be called again for the same handle, for instance as several entries end: the flag is merely
// set once more and the gate is not restarted.
void NPCVocalMan::StartGateCountdown(unsigned int handle) {
    for (int i = 0; i < m_activeCount; i++)
        if (m_active[i].m_handle == handle) m_active[i].m_counting = 1;
}

void NPCVocalMan::Update(float ticks) {
    if (m_paused) return;
    for (int i = 0; i < m_recentCount;) {
        m_recent[i].m_timeLeft -= ticks;
        // After a drop the next record sits at the same index, so i moves on only when the record
        // stays.
        if (m_recent[i].m_timeLeft <= 0.0f)
            DropRecent(i);
        else
            i++;
    }
    for (int i = 0; i < m_activeCount;) {
        NPCVocalData& line = m_active[i];
        // A sound removed from the schedule (a script's EndSound, a cut) sends no end callback:
        // its line ends here as it would have there, or its speaker would stay silent for good.
        if (!line.m_counting && !g_SoundMan.m_schedule.HasSound(int(line.m_handle))) {
            if (line.m_kind == NPC_VOCAL_DIALOG) {
                DropActive(i);
                continue;
            }
            // An AI line keeps its gate even when its sound was cut, just as after a normal end.
            line.m_counting = 1;
        }
        if (line.m_counting) {
            line.DecrementObjGate(ticks);
            // A gate of 299.7 with one tick per update is at about 0.7 after 299 updates and ends
            // on the 300th. Hits and deaths have gate 0 and go on the first counting update.
            if (line.m_gate <= 0.0f || !line.m_speaker.Get()) {
                DropActive(i);
                continue;
            }
        }
        i++;
    }
}

// --- AI voice lines -------------------------------------------------------------------------------------

AiVocalsSoundEvent::AiVocalsSoundEvent(const AEMS_AIVOCALSEVENT1* record) {
    m_aiState = record->m_words[1];
    m_voiceType = record->m_words[2];
    m_azimuth = record->m_words[3];
    m_distance = static_cast<float>(record->m_words[4]);
}

namespace npc_vocals {

constexpr int kStateHit = 0, kStateDeath = 1, kStateCharge = 13;
constexpr int kAttempts = 5;
constexpr float kLineGate = 299.7f;    // 5 s
constexpr float kRecentLong = 1798.2f; // 30 s
constexpr float kRecentShort = 299.7f;

bool FirstPlayedRecently(const SoundEntryPool& pool) {
    return g_npcVocalMan.HasVocalPlayedRecently(pool[0].m_id, int(pool[0].m_bankMask));
}

// Up to five draws of the alias's variants: the entry count, and whether every draw came back with
// a recently played first entry.
int FetchFresh(SoundEntryPool& pool, const char* text, bool& recent) {
    recent = false;
    for (int attempt = 0; attempt < kAttempts; attempt++) {
        if (g_SoundMan.GetSoundEntries(pool, GetStringCRC(text)) <= 0 || pool.Size() == 0) {
            pool.Clear();
            return 0;
        }
        // A fresh first entry ends the draws at once; an alias whose only variant was heard
        // recently uses up all five attempts.
        if (!FirstPlayedRecently(pool)) return pool.Size();
    }
    recent = true;
    return pool.Size();
}

} // namespace npc_vocals

// Works in the shared static pool and alias buffer, so one event must finish before another
// starts. An ordinary line yields to whatever its speaker has active, a hit only to dialogue, and
// a death to nothing. Returns 0 when nothing was scheduled, and then no line or record is added.
unsigned int AiVocalsSoundEvent::SendEvent() {
    using namespace npc_vocals;
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    const char* state = sound_names::Row(sound_names::kAiStates, sound_names::AI_STATES, m_aiState);
    const char* voice = sound_names::Row(sound_names::kVoiceTypes, sound_names::VOICE_TYPES, m_voiceType);
    if (!state || !voice || sound_event::ZoneRefused()) return 0;
    const int kind = m_aiState == kStateHit ? NPC_VOCAL_HIT : m_aiState == kStateDeath ? NPC_VOCAL_DEATH : NPC_VOCAL_LINE;
    ISceneNode* speaker =
        m_pEmitter ? const_cast<ISceneNode*>(static_cast<const ISceneNode*>(m_pEmitter->GetObjRef())) : nullptr;
    const int playing = g_npcVocalMan.GetVocalTypePlaying(speaker);
    if (kind == NPC_VOCAL_LINE && playing != 0) return 0;
    if (kind == NPC_VOCAL_HIT && playing == NPC_VOCAL_DIALOG) return 0;

    // The alias, zoned first; each lookup draws up to five times.
    char* alias = s_szAliasStr;
    const int n = std::snprintf(alias, ALIAS_SIZE, "%s_%s", voice, state);
    bool recent = false;
    int found = 0;
    const int zone = g_SoundMan.m_soundZone;
    if (zone > 0) {
        std::snprintf(alias + n, size_t(ALIAS_SIZE - n), "_Zone%d", zone);
        found = FetchFresh(pool, alias, recent);
        // Cuts the zone suffix off again, so the plain alias is looked up next and the CRC below
        // matches the name used. A zoned alias that was found but heard recently does not fall
        // back.
        if (found == 0) alias[n] = 0;
    }
    if (found == 0) found = FetchFresh(pool, alias, recent);
    const u32 crc = GetStringCRC(alias);
    if (found == 0 || recent) {
        pool.Clear();
        sound_event::ReportNothing(*this, alias, crc);
        return 0;
    }
    // The first entry's id and mask are what FirstPlayedRecently compares, so these two go into
    // the record.
    const int firstId = pool[0].m_id;
    const int firstKey = int(pool[0].m_bankMask);
    for (int i = 0; i < pool.Size(); i++) {
        SoundEntry& e = pool[i];
        e.m_alias = crc;
        e.m_notifyMask = SOUND_CB_ENDED;
        e.m_notify = NotifyCallback;
        // A shout is speech: the speaker's emitter filter (a soldier's lip sync) goes on the voice.
        e.m_applyFilter = true;
    }
    sound_event::SetPosition(pool, *this);
    const unsigned int handle = sound_event::Schedule(pool, *this, alias, crc);
    if (handle == 0) return 0;
    NPCVocalData line;
    line.m_speaker = speaker;
    line.m_handle = handle;
    line.m_gate = kind == NPC_VOCAL_LINE ? kLineGate : 0.0f;
    line.m_kind = kind;
    RecentSoundRecord record;
    record.m_id = firstId;
    record.m_key = firstKey;
    record.m_timeLeft = kind == NPC_VOCAL_LINE && m_aiState != kStateCharge ? kRecentLong : kRecentShort;
    g_npcVocalMan.AddOrReplaceVocal(line, &record);
    return handle;
}

int AiVocalsSoundEvent::EndEvent(unsigned int handle) {
    g_npcVocalMan.RemoveVocal(handle, 1);
    return 0;
}

// Only starts the gate; the line itself stays registered until Update drops it.
void AiVocalsSoundEvent::NotifyCallback(SoundEntry* entry, int code) {
    if (code & SOUND_CB_ENDED) g_npcVocalMan.StartGateCountdown(unsigned(entry->m_handle));
}

// --- scripted dialogue ----------------------------------------------------------------------------------

ScriptDialogSoundAliasEvent::ScriptDialogSoundAliasEvent() {
    // Static functions are not virtual, so this class's callback has to be installed through the
    // pointer.
    m_pfnNotify = NotifyCallback;
}

// The dialogue plays even without a speaker or subtitle, but is then not registered and blocks no
// AI line. When it is registered, the speaker's previous line is cut only after this one has been
// played successfully.
unsigned int ScriptDialogSoundAliasEvent::SendEvent() {
    const int subtitle = GetSubtitleIndexFromCRC(m_alias);
    const unsigned int handle = Play(subtitle);
    if (handle == 0) return 0;
    ISceneNode* speaker =
        m_pEmitter ? const_cast<ISceneNode*>(static_cast<const ISceneNode*>(m_pEmitter->GetObjRef())) : nullptr;
    if (speaker && subtitle >= 0) {
        g_SoundMan.m_schedule.GetSoundEntries(int(handle), s_entries);
        for (SoundEntry* e : s_entries)
            e->m_applyFilter = true;
        s_entries.clear();
        NPCVocalData line;
        line.m_speaker = speaker;
        line.m_handle = handle;
        line.m_kind = NPC_VOCAL_DIALOG;
        // No recent record is passed: dialogue is never held back as a repeat.
        g_npcVocalMan.AddOrReplaceVocal(line, nullptr);
    }
    return handle;
}

// The sound has already ended, so only the line is dropped, without a gate. This happens before
// the base class handles the code.
void ScriptDialogSoundAliasEvent::NotifyCallback(SoundEntry* entry, int code) {
    if (code & SOUND_CB_ENDED) g_npcVocalMan.RemoveVocal(unsigned(entry->m_handle), 0);
    ScriptSoundAliasEvent::NotifyCallback(entry, code);
}
