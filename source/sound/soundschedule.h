#pragma once
// The sound schedule: owns a copy of every scheduled sound entry, starts each after its delay,
// keeps its volume, azimuth and pitch in step with its emitter and the busses, notifies its owner
// of start, frame and end, and removes it when it has finished. Entries scheduled together share a
// handle (from 99 up). Updated once per frame inside the audio library's lock. Every call returns
// at once while sound is disabled. Game thread.

#include "source/sound/soundbuss.h"
#include "source/sound/soundentry.h"
#include "source/tl/pvx_list.h"

class SoundSchedule {
public:
    static constexpr int BANK_ENTRIES = 150;
    static constexpr int STREAM_ENTRIES = 10;
    static constexpr int SCHEDULED = 160;
    static constexpr int FIRST_HANDLE = 99;

    SoundSchedule() = default;
    SoundSchedule(const SoundSchedule&) = delete;
    SoundSchedule& operator=(const SoundSchedule&) = delete;

    void Init();
    void Shutdown();
    // Schedules every entry of the pool under one new handle: the handle, or 0 when the pool is
    // empty or the schedule filled up (the entries added so far stay).
    int AddSounds(const SoundEntryPool& pool);
    int Add(SoundEntry* entry); // 0, or -4 when its list is full
    void RemoveSound(int handle);
    pvx::list<SoundEntry*>::iterator Remove(pvx::list<SoundEntry*>::iterator it);
    void GetSoundEntries(int handle, pvx::list<SoundEntry*>& out);
    // Whether an entry of the handle is still scheduled (playing or waiting for its delay).
    bool HasSound(int handle) const;
    int GetAllStreams(pvx::list<SoundEntry*>& out);
    int GetAllBankSounds(pvx::list<SoundEntry*>& out);
    void Update(float ticks);
    int ActivateBuss(u32 id);
    void InitBuss();
    void AddBuss(u32 id, const u8* row, const u8* columns, int count);

    pvx::list<SoundEntryBank> m_bankEntries;
    pvx::list<SoundEntryStream> m_streamEntries;
    pvx::list<SoundEntry*> m_scheduled;
    int m_nextHandle = FIRST_HANDLE;
    cSoundBussMan m_busses;
    int m_updates = 0;
    int m_inits = 0;     // calls of Init
    int m_shutdowns = 0; // calls of Shutdown

private:
    void CommitSNDSounds(float ticks);
    void CleanListandCallBackObj();
    bool OtherStartedWithCallback(const SoundEntry* entry) const;
    bool OtherLiveWithEndCallback(const SoundEntry* entry) const;
};
