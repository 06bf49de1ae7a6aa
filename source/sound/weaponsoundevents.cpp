// The weapons' sound events.
#include "source/sound/weaponsoundevents.h"

#include "lib/system/mathfun.h"
#include "source/sound/soundman.h"
#include "source/sound/soundnames.h"
#include "source/system/crc.h"

#include <cmath>

// Turns weapon events into scheduled sounds and limits how many of some kinds are tracked at once.
// A SendEvent clears the shared pool, forms an alias from its name table, fetches the matching
// entries, positions them and schedules them, returning the handle or 0. Shots, impacts and
// whiz-bys also record the handle in static lists, and a full list gives up one sound before the
// new one is fetched. Callbacks from the schedule take ended shots and whiz-bys off their lists
// and move a whiz-by along its path.
SoundHandleList<6> GunshotSoundEvent::s_npcActiveGunshots;
SoundHandleList<6> GunshotSoundEvent::s_playerActiveGunshots;
SoundHandleList<3> ProjImpactSoundEvent::s_activeProjImpacts;
WhizByList WhizBySoundEvent::s_activeWhizBys;

template <int N> void SoundHandleList<N>::EndOldest() {
    // PushFront inserts at index 0, so the oldest handle is the last one; an empty list would
    // index -1 here.
    if (m_count == 0) return;
    g_SoundMan.m_schedule.RemoveSound(int(m_handles[m_count - 1]));
    m_count--;
}
// EndOldest is defined in this source file, so a list of another size that uses it needs its own
// instantiation here to link.
template class SoundHandleList<6>;
template class SoundHandleList<3>;

namespace weapon_sound_events {

// Positions the pooled entries and schedules them under the alias last formed.
unsigned int SchedulePositioned(SoundEntryPool& pool, const Kvt3SoundEvent& event) {
    sound_event::SetPosition(pool, event);
    return sound_event::Schedule(pool, event, SoundEvent::s_szAliasStr, GetStringCRC(SoundEvent::s_szAliasStr));
}

// Returns 0 so that a SendEvent can report the missing alias and fail in one statement.
unsigned int NothingFound(const SoundEvent& event) {
    sound_event::ReportNothing(event, SoundEvent::s_szAliasStr, GetStringCRC(SoundEvent::s_szAliasStr));
    return 0;
}

} // namespace weapon_sound_events

using namespace weapon_sound_events;

// --- gunshots -----------------------------------------------------------------------------------------

GunshotSoundEvent::GunshotSoundEvent(const AEMS_GUNSHOT* record) {
    m_soundType = record->m_words[1];
    m_azimuth = record->m_words[3];
    m_bulletAzimuth = record->m_words[4];
    m_distance = static_cast<float>(record->m_words[5]);
    m_bulletDistance = record->m_words[6];
    m_roundsLeft = record->m_words[7];
}

unsigned int GunshotSoundEvent::SendEvent() {
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    const char* gun = sound_names::Row(sound_names::kGunTypes, sound_names::GUN_TYPES, m_soundType);
    // Refusal comes before room is made, so a bad gun type or a refused zone does not cut off a
    // sounding shot.
    if (!gun || sound_event::ZoneRefused()) return 0;
    // Two lists keep a burst from others from pushing out the player's own shots.
    SoundHandleList<6>& list = m_playerFlag ? s_playerActiveGunshots : s_npcActiveGunshots;
    if (list.Full()) list.EndOldest();
    if (sound_event::FetchAlias(pool, true, "WpnFire_%s", gun) == 0) return NothingFound(*this);
    for (int i = 0; i < pool.Size(); i++) {
        pool[i].m_notifyMask = SOUND_CB_ENDED;
        pool[i].m_notify = NotifyCallback;
    }
    const unsigned int handle = SchedulePositioned(pool, *this);
    // A failed schedule gives 0, which must stay off the list because it names no sound.
    if (handle != 0) list.PushFront(handle);
    return handle;
}

int GunshotSoundEvent::EndEvent(unsigned int handle) {
    // The handle does not tell whose shot it is, so both lists are tried; the second is searched
    // when the first lacks it.
    if (!s_npcActiveGunshots.Remove(handle) && !s_playerActiveGunshots.Remove(handle)) return 1;
    g_SoundMan.m_schedule.RemoveSound(int(handle));
    return 0;
}

// The entries of one shot share a handle: the first to end drops it, and later calls find nothing
// to remove.
void GunshotSoundEvent::NotifyCallback(SoundEntry* entry, int code) {
    if (!(code & SOUND_CB_ENDED)) return;
    const unsigned int handle = unsigned(entry->m_handle);
    if (!s_npcActiveGunshots.Remove(handle)) s_playerActiveGunshots.Remove(handle);
}

// --- impacts ------------------------------------------------------------------------------------------

ProjImpactSoundEvent::ProjImpactSoundEvent(const AEMS_PROJIMPACTEVENT* record) {
    m_projType = record->m_words[1];
    m_distance = static_cast<float>(record->m_words[2]);
    m_azimuth = record->m_words[3];
    m_surface = record->m_words[4];
}

unsigned int ProjImpactSoundEvent::SendEvent() {
    if (s_paused) return 0;
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    // Types count from 1; the type comes from a script record, so 0 and below (INT_MIN too) name nothing.
    const char* projectile = m_projType < 1 ? nullptr
                                            : sound_names::Row(sound_names::kProjectileTypes,
                                                               sound_names::PROJECTILE_TYPES, m_projType - 1);
    // Surface 0 means no surface and skips the first fetch. Others count from 1, so surface 3
    // reads kSurfaces[2] and SURFACES itself is still valid.
    if (!projectile || m_surface < 0 || m_surface > sound_names::SURFACES) return 0;
    if (s_activeProjImpacts.Full()) s_activeProjImpacts.EndOldest();
    int found = 0;
    if (m_surface > 0)
        found = sound_event::FetchAlias(pool, true, "ProjType_%s_%s", projectile, sound_names::kSurfaces[m_surface - 1]);
    // Falls back to the projectile's general sound when there is no surface or no alias for the
    // pair. If this fails too, the general alias is the one reported.
    if (found == 0) found = sound_event::FetchAlias(pool, false, "ProjType_%s", projectile);
    if (found == 0) return NothingFound(*this);
    const unsigned int handle = SchedulePositioned(pool, *this);
    if (handle != 0) s_activeProjImpacts.PushFront(handle);
    return handle;
}

// --- whiz-bys -----------------------------------------------------------------------------------------

WhizBySoundEvent* WhizByList::Find(unsigned int handle) {
    for (int i = 0; i < m_count; i++)
        if (m_items[i].m_handle == handle) return &m_items[i];
    return nullptr;
}

void WhizByList::Append(const WhizBySoundEvent& event) {
    if (m_count < CAPACITY) m_items[m_count++] = event;
}

// Shifting keeps the oldest first, but pointers from Find then name another whiz-by or an unused
// slot.
void WhizByList::Remove(unsigned int handle) {
    for (int i = 0; i < m_count; i++)
        if (m_items[i].m_handle == handle) {
            for (int j = i + 1; j < m_count; j++)
                m_items[j - 1] = m_items[j];
            m_count--;
            return;
        }
}

unsigned int WhizBySoundEvent::SendEvent() {
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    WhizByList& active = s_activeWhizBys;
    if (active.Size() == WhizByList::CAPACITY) {
        // The most recently started one makes way.
        const unsigned int newest = active[active.Size() - 1].m_handle;
        g_SoundMan.m_schedule.RemoveSound(int(newest));
        active.Remove(newest);
    }
    if (sound_event::FetchAlias(pool, true, "WhizBy") == 0) return NothingFound(*this);
    m_azimuth = m_startAzimuth;
    for (int i = 0; i < pool.Size(); i++) {
        SoundEntry& e = pool[i];
        e.m_azimuth = m_azimuth;
        e.m_distance = m_distance;
        e.m_changes |= SOUND_CHANGE_AZIMUTH | SOUND_CHANGE_DISTANCE;
        // The sweep is placed by azimuth and distance alone, so the entry gets no emitter.
        e.SetEmitter(nullptr);
        e.m_notifyMask = SOUND_CB_ENDED | SOUND_CB_FRAME;
        e.m_notify = NotifyCallback;
    }
    m_handle = sound_event::Schedule(pool, *this, s_szAliasStr, GetStringCRC(s_szAliasStr));
    // A random value from 0 to 1 gives 5 to 15 ticks, so the divisions below cannot meet zero.
    m_duration = MathFunRandomReal(0.0f, 1.0f) * 10.0f + 5.0f;
    // The shorter way round, 65535 counted as a full turn.
    const int delta = m_endAzimuth - m_startAzimuth;
    // From 60000 to 5000 delta is -55000, so forward is 10535 and backward 55000. Forward wins,
    // and with 10 ticks the step is 1054. Equal azimuths give backward 0 and a step of 0.
    int forward, backward;
    if (delta > 0) {
        forward = delta;
        backward = 65535 - delta;
    } else {
        forward = delta + 65535;
        backward = -delta;
    }
    if (forward < backward)
        m_azimuthStep = static_cast<int>(float(forward) / m_duration + 0.5f);
    else
        m_azimuthStep = -static_cast<int>(float(backward) / m_duration + 0.5f);
    // Twice the distance is covered, so the value runs from d through 0 to -d. Distance 100 over
    // 10 ticks gives steps of 20.
    m_distanceStep = 2.0f * m_distance / m_duration;
    if (m_handle == 0) return 0;
    // Append copies the event, so the handle, steps and duration must be set by now; the callbacks
    // move the copy, not the sent object.
    active.Append(*this);
    return m_handle;
}

void WhizBySoundEvent::Step(SoundEntry& entry) {
    if (m_duration > 0.0f) {
        const bool belowBefore = m_azimuth < m_endAzimuth;
        int next = m_azimuth + m_azimuthStep;
        // A change of side means the step reached or passed the end: from 900 with step 300 and
        // end 1000, the result is 1000.
        if ((next < m_endAzimuth) != belowBefore) {
            next = m_endAzimuth;
        } else if (next < 0 || next > 65535) {
            next += next < 0 ? 65535 : -65535;
            // Wrapping normally changes the side, as 65270 plus 1054 becomes 789 with the end at
            // 5000. If the side is unchanged, as with the end at 500, the step ran past the end
            // and is set to it.
            if ((next < m_endAzimuth) == belowBefore) next = m_endAzimuth;
        }
        m_azimuth = next;
        m_distance -= m_distanceStep;
        entry.m_azimuth = m_azimuth;
        // The signed distance turns negative after the midpoint; its absolute value makes the
        // sound recede again.
        entry.m_distance = std::fabs(m_distance);
        entry.m_changes |= SOUND_CHANGE_AZIMUTH | SOUND_CHANGE_DISTANCE;
        m_duration -= entry.m_frameTicks;
    }
}

void WhizBySoundEvent::NotifyCallback(SoundEntry* entry, int code) {
    if (s_paused) return;
    const unsigned int handle = unsigned(entry->m_handle);
    WhizBySoundEvent* event = s_activeWhizBys.Find(handle);
    if (!event) return;
    // The step must come before the removal, because Remove shifts the list and the event pointer
    // would then name another slot.
    if (code & SOUND_CB_FRAME) event->Step(*entry);
    if (code & SOUND_CB_ENDED) s_activeWhizBys.Remove(handle);
}

// --- reloads and bring-in -----------------------------------------------------------------------------

ReloadSoundEvent::ReloadSoundEvent(const AEMS_RELOADEVENT1* record) {
    m_tableIndex = record->m_words[1];
    m_azimuth = record->m_words[2];
    m_distance = static_cast<float>(record->m_words[3]);
}

// Reload sounds are kept on no list, so their number is not limited here and a new step does not
// cut off the last.
unsigned int ReloadSoundEvent::SendEvent() {
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    const char* step = sound_names::Row(sound_names::kReloadSteps, sound_names::RELOAD_STEPS, m_tableIndex);
    if (!step || sound_event::ZoneRefused()) return 0;
    if (sound_event::FetchAlias(pool, true, "WpnRld_%s", step) == 0) return NothingFound(*this);
    return SchedulePositioned(pool, *this);
}

unsigned int ChangeWeaponSoundEvent::SendEvent() {
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    // Reads the same gun table as the shots, so a given type number names the same gun in both.
    const char* gun = sound_names::Row(sound_names::kGunTypes, sound_names::GUN_TYPES, m_gunType);
    if (!gun || sound_event::ZoneRefused()) return 0;
    if (sound_event::FetchAlias(pool, true, "WpnSlct_%s", gun) == 0) return NothingFound(*this);
    return SchedulePositioned(pool, *this);
}
