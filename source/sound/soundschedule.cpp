// The sound schedule: scheduled entries from start to end, once per frame.
#include "source/sound/soundschedule.h"

#include "source/sound/sound.h"

// Keeps scheduled sounds in two owning lists, one for bank and one for stream entries, and a third
// list of pointers into them that sets the order of work. Init reserves the lists before anything
// is added. AddSounds prepares each entry and Add copies it in; from then on the copy is the one
// that plays. Each frame Update refreshes the busses, then position, buss effect and frame
// callback of the entries, lets CommitSNDSounds count delays, start and check voices, and last
// lets CleanListandCallBackObj remove what was marked finished.
void SoundSchedule::Init() {
    ++m_inits;
    if (g_bDisableSound) return;
    m_bankEntries.reserve(BANK_ENTRIES);
    m_streamEntries.reserve(STREAM_ENTRIES);
    // 160 pointers match the 150 bank and 10 stream entries, so the pointer list has room for both
    // lists when full.
    m_scheduled.reserve(SCHEDULED);
}

// The pointer list goes first because it points into the other two. No entry is stopped here, so a
// caller has to silence the library beforehand, as the quick restart does. m_nextHandle is left
// alone, so the numbering goes on across a restart and a handle from before it does not match a
// new sound.
void SoundSchedule::Shutdown() {
    ++m_shutdowns;
    if (g_bDisableSound) return;
    m_scheduled.free_pool();
    m_bankEntries.free_pool();
    m_streamEntries.free_pool();
    m_busses.Shutdown();
}

int SoundSchedule::Add(SoundEntry* entry) {
    // The type ID alone picks the cast, and static_cast checks nothing: an entry that reports 0
    // must be a SoundEntryBank, any other a SoundEntryStream.
    if (entry->GetTypeID() == 0) {
        if (m_bankEntries.size() >= BANK_ENTRIES ||
            !m_bankEntries.push_back(*static_cast<SoundEntryBank*>(entry)))
            return -4;
        // Lists the address of the copy just appended, not the caller's entry, so the list must
        // keep its elements in place while others come and go.
        if (!m_scheduled.push_back(&*--m_bankEntries.end())) {
            // Takes the copy back out; without a pointer in m_scheduled it would never play or be
            // removed, yet would use up a place.
            m_bankEntries.erase(--m_bankEntries.end());
            return -4;
        }
    } else {
        if (m_streamEntries.size() >= STREAM_ENTRIES ||
            !m_streamEntries.push_back(*static_cast<SoundEntryStream*>(entry)))
            return -4;
        if (!m_scheduled.push_back(&*--m_streamEntries.end())) {
            m_streamEntries.erase(--m_streamEntries.end());
            return -4;
        }
    }
    return 0;
}

int SoundSchedule::AddSounds(const SoundEntryPool& pool) {
    if (g_bDisableSound || pool.Size() == 0) return 0;
    const int handle = m_nextHandle++;
    for (int i = 0; i < pool.Size(); i++) {
        SoundEntry& e = pool[i];
        // Buss settings, handle and 3D values have to be written before Add, since it copies the
        // entry and later changes to this one would not reach the schedule.
        m_busses.RetroFitNewSound(e);
        e.m_handle = handle;
        if (e.m_tracked) e.Calculate3D();
        if (Add(&e) != 0) return 0;
    }
    return handle;
}

// Unlinks the pointer first, then finds the owned copy by address and erases it, which ends the
// entry's life. Callers must go on from the returned iterator and not touch the old entry again.
pvx::list<SoundEntry*>::iterator SoundSchedule::Remove(pvx::list<SoundEntry*>::iterator it) {
    SoundEntry* e = *it;
    it = m_scheduled.erase(it);
    if (e->GetTypeID() == 0) {
        for (auto b = m_bankEntries.begin(); b != m_bankEntries.end(); ++b)
            if (&*b == e) {
                m_bankEntries.erase(b);
                break;
            }
    } else {
        for (auto s = m_streamEntries.begin(); s != m_streamEntries.end(); ++s)
            if (&*s == e) {
                m_streamEntries.erase(s);
                break;
            }
    }
    return it;
}

// Stops and drops the handle's entries at once, including those still waiting for their delay.
// Unlike the clean-up at the end of Update, it sends no end callback.
void SoundSchedule::RemoveSound(int handle) {
    if (g_bDisableSound) return;
    for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
        if ((*it)->m_handle == handle) {
            (*it)->Stop();
            it = Remove(it);
        } else {
            ++it;
        }
    }
}

bool SoundSchedule::HasSound(int handle) const {
    for (const SoundEntry* e : m_scheduled)
        if (e->m_handle == handle) return true;
    return false;
}

// Empties `out` even while sound is disabled, so no old pointers remain in it. The results point
// at the schedule's own copies and are valid only until those are removed.
void SoundSchedule::GetSoundEntries(int handle, pvx::list<SoundEntry*>& out) {
    out.clear();
    if (g_bDisableSound) return;
    for (SoundEntry* e : m_scheduled)
        if (e->m_handle == handle) out.push_back(e);
}

// Appends to `out` without clearing it and counts only the pushes that succeeded.
int SoundSchedule::GetAllStreams(pvx::list<SoundEntry*>& out) {
    int n = 0;
    for (SoundEntryStream& e : m_streamEntries)
        n += out.push_back(&e) ? 1 : 0;
    return n;
}

int SoundSchedule::GetAllBankSounds(pvx::list<SoundEntry*>& out) {
    int n = 0;
    for (SoundEntryBank& e : m_bankEntries)
        n += out.push_back(&e) ? 1 : 0;
    return n;
}

bool SoundSchedule::OtherStartedWithCallback(const SoundEntry* entry) const {
    for (const SoundEntry* o : m_scheduled)
        if (o != entry && o->m_handle == entry->m_handle && o->m_voice >= 0 && o->m_notify &&
            (o->m_notifyMask & SOUND_CB_STARTED))
            return true;
    return false;
}

// Another entry of the handle still listed with an end callback: the last one removed notifies
// (also when several finish in the same frame).
bool SoundSchedule::OtherLiveWithEndCallback(const SoundEntry* entry) const {
    for (const SoundEntry* o : m_scheduled)
        if (o != entry && o->m_handle == entry->m_handle && o->m_notify && (o->m_notifyMask & SOUND_CB_ENDED))
            return true;
    return false;
}

void SoundSchedule::CommitSNDSounds(float ticks) {
    for (SoundEntry* e : m_scheduled) {
        if (e->m_finished) continue;
        // An entry whose delay runs out here starts in the next pass. With a delay of 2 and 1 tick
        // per frame, two passes bring it to 0 and the third plays it, after Update has applied the
        // busses to it. Paused effects hold the countdown.
        if (e->m_delay > 0.0f) {
            if (!g_SoundMan.m_sfxPaused) e->m_delay -= ticks;
            continue;
        }
        if (e->m_voice < 0) {
            // The start callback goes out before Play, so it comes even when Play then fails; that
            // entry is marked finished and removed in the same frame.
            if (e->m_notify && (e->m_notifyMask & SOUND_CB_STARTED) && !OtherStartedWithCallback(e))
                e->DoNotifyCallback(SOUND_CB_STARTED);
            if (e->Play() < 0) {
                e->m_finished = true;
                continue;
            }
            if (e->m_changes) e->UpDateSoundParams();
            continue;
        }
        if (e->m_changes) e->UpDateSoundParams();
        // A fade that reports its end finishes looping entries too; the check for a voice that ran
        // out applies only to the others.
        if (e->CheckFade() != 0)
            e->m_finished = true;
        else if (!e->m_looping && e->IsFinished())
            e->m_finished = true;
    }
}

void SoundSchedule::CleanListandCallBackObj() {
    for (auto it = m_scheduled.begin(); it != m_scheduled.end();) {
        SoundEntry* e = *it;
        if (e->m_handle == SOUND_NO_HANDLE) e->m_finished = true;
        if (!e->m_finished) {
            ++it;
            continue;
        }
        // The callback has to come before Stop and Remove, because Remove destroys the entry it is
        // called on.
        if (e->m_notify && (e->m_notifyMask & SOUND_CB_ENDED) && !OtherLiveWithEndCallback(e))
            e->DoNotifyCallback(SOUND_CB_ENDED);
        e->Stop();
        it = Remove(it);
    }
}

void SoundSchedule::Update(float ticks) {
    if (g_bDisableSound) return;
    ++m_updates;
    m_busses.Update(ticks);
    // The loop steps on from the current entry after its callback, so a frame callback must leave
    // that entry in the schedule.
    for (SoundEntry* e : m_scheduled) {
        if (e->m_tracked) e->Calculate3D();
        if (e->m_delay <= 0.0f) m_busses.ApplyActiveBusses(*e);
        if (e->m_notify && (e->m_notifyMask & SOUND_CB_FRAME)) {
            e->m_frameTicks = ticks;
            e->DoNotifyCallback(SOUND_CB_FRAME);
        }
    }
    CommitSNDSounds(ticks);
    CleanListandCallBackObj();
}

int SoundSchedule::ActivateBuss(u32 id) {
    if (g_bDisableSound) return 1;
    return m_busses.ActivateBuss(id);
}

void SoundSchedule::InitBuss() {
    m_busses.Init();
}

void SoundSchedule::AddBuss(u32 id, const u8* row, const u8* columns, int count) {
    m_busses.AddBuss(id, row, columns, count);
}
