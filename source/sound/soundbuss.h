#pragma once
// Sound busses: named volume programmes over the scheduled entries that list the bus id. A bus
// holds up to 8 events; each ramps its entries linearly, over its duration, to a fraction of each
// entry's maximum volume. An activated bus runs through its events once and then keeps applying
// the level of its last event to sounds that start later. Busses come from the rows of a bus
// table (one row per event). Game thread.

#include "platform/types.h"
#include "source/tl/pvx_list.h"

class SoundEntry;

struct BussEvent {
    int m_ticks = 0; // the chosen duration
    s16 m_duration = 0;
    s16 m_durationLow = 0;
    s16 m_durationHigh = 0;
    float m_level = 0.0f;
    float m_levelLow = 0.0f;
    float m_levelHigh = 0.0f;
};

constexpr int SOUND_BUSS_EVENTS = 8;
constexpr int SOUND_BUSS_COUNT = 32;
constexpr int SOUND_BUSS_LISTED = 3; // finished and active busses remembered

class cSoundBuss {
public:
    cSoundBuss* m_next = nullptr;
    BussEvent m_events[SOUND_BUSS_EVENTS];
    s16 m_active = 0;
    u32 m_id = 0;
    s16 m_event = 0;
    s16 m_eventCount = 0;
    float m_clock = 0.0f;
    float m_finalLevel = 1.0f;

    // Builds an event from a bus-table row and files it in its slot.
    void SetSoundBuss(u32 id, const u8* row, const u8* columns, int count);
    void InsertSoundBus(const BussEvent& event, int slot);
    int ActivateBuss();
    void DeactivateBuss();
    void IncrementClock(float ticks);
    bool Lists(const SoundEntry& entry) const;
    void UpdateBussEntry(SoundEntry& entry);
    void RetroFit(SoundEntry& entry);
};

extern cSoundBuss g_AllBusses[SOUND_BUSS_COUNT];
extern cSoundBuss* g_pFreeBussList;

class cSoundBussMan {
public:
    void Init();
    void Shutdown();
    void AddBuss(u32 id, const u8* row, const u8* columns, int count);
    cSoundBuss* FindBuss(u32 id) const;
    int ActivateBuss(u32 id);
    void Update(float ticks);
    void RetroFitNewSound(SoundEntry& entry);
    void ApplyInactiveBusses(SoundEntry& entry);
    void ApplyActiveBusses(SoundEntry& entry);
    void AddActiveBusses(cSoundBuss* bus);
    void AddInactiveRetroFit(cSoundBuss* bus);

    int m_count = 0;
    cSoundBuss* m_head = nullptr;
    int m_activeCount = 0;
    pvx::list<cSoundBuss*> m_finished;
    pvx::list<cSoundBuss*> m_activeList;

private:
    static void Refill(pvx::list<cSoundBuss*>& list);
    static void Push(pvx::list<cSoundBuss*>& list, cSoundBuss* bus);
};
