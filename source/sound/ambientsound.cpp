// The ambience bed and its cross-fade.
#include "source/sound/ambientsound.h"

#include "lib/audio/sndsys.h"
#include "source/sound/soundman.h"
#include "source/system/debugmsg.h"

#include <algorithm>

// The event's calls share these lists. s_entries and s_oldSoundEntries are scratch lists of
// pointers to the schedule's entries, refilled before use, while s_ActiveAmbiences carries handles
// from one call to the next.
std::vector<SoundEntry*> AmbientStreamSoundEvent::s_entries;
std::vector<unsigned int> AmbientStreamSoundEvent::s_ActiveAmbiences;
std::vector<SoundEntry*> AmbientStreamSoundEvent::s_oldSoundEntries;

namespace {

// The handle's scheduled entries.
std::vector<SoundEntry*>& EntriesOf(unsigned int handle, std::vector<SoundEntry*>& out) {
    out.clear();
    static pvx::list<SoundEntry*> list(SoundSchedule::SCHEDULED);
    g_SoundMan.m_schedule.GetSoundEntries(int(handle), list);
    for (SoundEntry* e : list)
        out.push_back(e);
    return out;
}

void PushActive(unsigned int handle) {
    auto& active = AmbientStreamSoundEvent::s_ActiveAmbiences;
    // New handles go in front, so back() is the oldest: pushing C onto [B, A] gives [C, B, A], cut
    // to [C, B]. The cut drops only the handle; the sound itself must be removed from the schedule
    // separately, as UpdateEvent does.
    active.insert(active.begin(), handle);
    if (int(active.size()) > AmbientStreamSoundEvent::MAX_ACTIVE) active.resize(AmbientStreamSoundEvent::MAX_ACTIVE);
}

} // namespace

// Only the lists are emptied: sounds already in the schedule are not stopped here.
void AmbientStreamSoundEvent::ClearStatic() {
    s_entries.clear();
    s_ActiveAmbiences.clear();
    s_oldSoundEntries.clear();
}

unsigned int AmbientStreamSoundEvent::SendEvent() {
    // The pool is shared, so it is emptied before the lookup, because the count of entries
    // afterwards decides the outcome, and again once the entry is scheduled.
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    s_ActiveAmbiences.clear();
    g_SoundMan.GetSoundEntries(pool, m_requestedTrack);
    if (pool.Size() == 0) {
        sound_event::ReportNothing(*this, "", m_requestedTrack);
        return 0;
    }
    if (pool.Size() > 1) {
        DebugMsg("ERROR!!! CAN ONLY HAVE 1 ENTRY PER STREAM ALIAS!!!\n");
        pool.Clear();
        sound_event::ReportNothing(*this, "", m_requestedTrack);
        return 0;
    }
    SoundEntry& e = pool[0];
    e.m_alias = m_requestedTrack;
    e.m_volume = e.m_maxVolume * m_volumeScale;
    e.m_changes |= SOUND_CHANGE_VOLUME;
    e.m_fadeTicks = m_fadeInTicks;
    e.m_fadeOutTicks = m_fadeOutTicks;
    e.SetEmitter(nullptr);
    const unsigned int handle = sound_event::Schedule(pool, *this, "", m_requestedTrack);
    pool.Clear();
    m_currentTrack = m_requestedTrack;
    if (handle != 0) PushActive(handle);
    return handle;
}

int AmbientStreamSoundEvent::UpdateEvent(unsigned int handle, int flags) {
    SoundEntryPool& pool = s_soundEntries;
    pool.Clear();
    s_entries.clear();
    // Stays the given handle unless a switch succeeds, so the volume step below works on the new
    // bed after a switch.
    unsigned int now = handle;
    if ((flags & UPDATE_SWITCH) && m_requestedTrack != m_currentTrack) {
        // Room is made before the new bed is scheduled: with [B, A] active, A is removed, B fades
        // out and C is pushed, giving [C, B].
        if (int(s_ActiveAmbiences.size()) >= MAX_ACTIVE) {
            g_SoundMan.m_schedule.RemoveSound(int(s_ActiveAmbiences.back()));
            s_ActiveAmbiences.pop_back();
        }
        EntriesOf(handle, s_oldSoundEntries);
        if (!s_oldSoundEntries.empty()) {
            SoundEntry* old = s_oldSoundEntries.front();
            old->m_fadeOutTicks = m_fadeOutTicks;
            // The fade starts from the present volume, so a bed interrupted halfway through its
            // fade-in goes down from there without a jump.
            old->SetFade(old->m_volume, 0.0f, true);
        }
        const int found = g_SoundMan.GetSoundEntries(pool, m_requestedTrack);
        if (pool.Size() == 1) {
            SoundEntry& e = pool[0];
            e.m_alias = m_requestedTrack;
            e.m_fadeTicks = m_fadeInTicks;
            e.m_fadeOutTicks = m_fadeOutTicks;
            // The bed starts silent and rises to its scaled maximum: with m_maxVolume 100 and
            // m_volumeScale 0.5 the fade runs from 0 to 50.
            e.m_volume = 0.0f;
            e.m_changes |= SOUND_CHANGE_VOLUME;
            e.SetFade(0.0f, e.m_maxVolume * m_volumeScale, false);
            e.SetEmitter(nullptr);
            now = sound_event::Schedule(pool, *this, "", m_requestedTrack);
            pool.Clear();
            m_currentTrack = m_requestedTrack;
            if (handle != 0 && now != 0) PushActive(now);
        } else if (pool.Size() > 1) {
            DebugMsg("SOUND WARNING! %d SOUND ENTRIES EXIST FOR AMBIENT STREAM ALIAS %X. MUST ONLY BE 1. "
                     "BAILING OUT!\n",
                     pool.Size(), m_requestedTrack);
            pool.Clear();
            // Returning here skips the volume step and leaves m_currentTrack unchanged, so the
            // next UPDATE_SWITCH tries the requested track again.
            return 1;
        } else {
            if (found == -2)
                DebugMsg("AmbientStreamSoundEvent: alias (CRC = %x) found but desired bank is not loaded.\n",
                         m_requestedTrack);
            else if (found == -1)
                DebugMsg("AmbientStreamSoundEvent: alias (CRC = %x) not found", m_requestedTrack);
            else
                DebugMsg("AmbientStreamSoundEvent: alias (CRC = %x) not played on purpose, Percent Play",
                         m_requestedTrack);
            DebugMsg("SOUND WARNING! ZERO SOUND ENTRIES EXIST FOR AMBIENT STREAM ALIAS %X. MUST BE 1 AT LEAST 1. "
                     "BAILING OUT!\n",
                     m_requestedTrack);
            sound_event::ReportNothing(*this, "", m_requestedTrack);
            return 1;
        }
    }
    if (flags & UPDATE_VOLUME) {
        for (SoundEntry* e : EntriesOf(now, s_entries)) {
            // Computed from m_maxVolume, not from the present volume, so repeated updates do not
            // compound: 100 at scale 0.5 gives 50 each time.
            const float level = e->m_maxVolume * m_volumeScale;
            if (e->m_fading && !e->m_stopAfterFade) {
                // A bed still fading in fades to the new level instead.
                e->SetFade(e->m_volume, level, false);
                continue;
            }
            e->m_volume = level;
            e->m_changes |= SOUND_CHANGE_VOLUME;
        }
    }
    return int(now);
}

void AmbientStreamSoundEvent::Pause(bool pause) {
    static pvx::list<SoundEntry*> streams(SoundSchedule::STREAM_ENTRIES);
    streams.clear();
    g_SoundMan.m_schedule.GetAllStreams(streams);
    SNDSYS_entercritical();
    for (SoundEntry* e : streams) {
        // The type must be tested before the static_cast, which makes no check of its own.
        if (e->GetTypeID() != 1) continue;
        auto* stream = static_cast<SoundEntryStream*>(e);
        if (pause)
            stream->SetPauseVolumes();
        else
            stream->SetUnPauseVolumes(m_volumeScale);
    }
    // Each pass of the loop ends here, since the loop skips with continue; a return inside it
    // would leave the critical section held.
    SNDSYS_leavecritical();
}
