// Sound busses and their manager.
#include "source/sound/soundbuss.h"

#include "lib/system/mathfun.h"
#include "platform/bytes.h"
#include "source/sound/soundentry.h"
#include "source/sound/soundman.h"
#include "source/system/debugmsg.h"

// Scales the volumes of scheduled sounds over time through a fixed pool of busses. Table rows
// become events of a bus, activation puts the bus on a short active list, and Update moves its
// clock through the events while UpdateBussEntry ramps the entries that list it. A bus that ends
// goes to the finished list, whose final levels are applied to new sounds ahead of the active
// ramps. The free list and the manager's list share m_next, so a bus can be on just one of them.
// Init has to run before AddBuss can find a free bus.
cSoundBuss g_AllBusses[SOUND_BUSS_COUNT];
cSoundBuss* g_pFreeBussList = nullptr;

namespace {

// Bus-table columns, by the CRC of their names.
enum : u32 {
    kBussColSlot = 0xa6f1530e,
    kBussColDurationLow = 0x93aa5f9d,
    kBussColDurationHigh = 0xafa760c4,
    kBussColLevelLow = 0x4598fa70,
    kBussColLevelHigh = 0x7995c529,
};

cSoundBuss* GetFreeSoundBuss() {
    cSoundBuss* b = g_pFreeBussList;
    if (b == nullptr) return nullptr;
    // Read before the reset on the next line, which clears m_next along with the rest.
    g_pFreeBussList = b->m_next;
    *b = cSoundBuss();
    return b;
}

} // namespace

// --- cSoundBuss -------------------------------------------------------------------------------

void cSoundBuss::SetSoundBuss(u32 id, const u8* row, const u8* columns, int count) {
    m_id = id;
    BussEvent e;
    int slot = 0;
    for (int c = 0; c < count; c++) {
        const u8* d = columns + 12 * c;
        const u32 crc = load_be_u32(d), type = load_be_u32(d + 4), offset = load_be_u32(d + 8);
        if (SoundTableWidth(type) == 0) continue;
        const s32 v = SoundTableValue(row, type, offset);
        switch (crc) {
        case kBussColSlot:
            slot = s8(v);
            break;
        case kBussColDurationLow:
            e.m_durationLow = s16(v);
            break;
        case kBussColDurationHigh:
            e.m_durationHigh = s16(v);
            break;
        case kBussColLevelLow:
            // Levels are stored in hundredths: 75 becomes 0.75.
            e.m_levelLow = float(s8(v)) * 0.01f;
            break;
        case kBussColLevelHigh:
            e.m_levelHigh = float(s8(v)) * 0.01f;
            break;
        default:
            break;
        }
    }
    e.m_duration = s16(MathFunRandomI64(e.m_durationLow, e.m_durationHigh));
    // The level's sign is drawn too: about half of the levels drawn from a range are negative and
    // drive their entries toward silence (a negative volume is sent as 0).
    e.m_level = MathFunRandomRealSigned(e.m_levelLow, e.m_levelHigh);
    e.m_ticks = e.m_duration;
    InsertSoundBus(e, slot);
}

void cSoundBuss::InsertSoundBus(const BussEvent& event, int slot) {
    // A row with a slot outside 0 to 7 is dropped. IncrementClock plays slots 0 up to the count
    // minus one, so rows have to fill the slots from 0 without gaps.
    if (slot < 0 || slot >= SOUND_BUSS_EVENTS) return;
    m_events[slot] = event;
    if (m_eventCount < SOUND_BUSS_EVENTS) m_eventCount++;
}

int cSoundBuss::ActivateBuss() {
    // The 0 for a bus already running keeps the manager from listing it twice.
    if (m_active) return 0;
    m_event = 0;
    m_clock = 0.0f;
    m_active = 1;
    return 1;
}

void cSoundBuss::DeactivateBuss() {
    if (!m_active) return;
    m_active = 0;
    m_finalLevel = m_events[m_event].m_level;
}

void cSoundBuss::IncrementClock(float ticks) {
    if (!m_active) return;
    // The test comes before the clock is advanced, so one update ends with the clock past the
    // duration. UpdateBussEntry sees that value and clears the entry's ramp flag; without it the
    // next event would go on with the old step. With 10 ticks and steps of 1, the clock reads 11
    // after the eleventh call and the twelfth moves on.
    if (m_clock > float(m_events[m_event].m_ticks)) {
        if (m_event + 1 < m_eventCount) {
            m_event++;
            m_clock = 0.0f;
        } else {
            m_active = 0;
            m_finalLevel = m_events[m_event].m_level;
        }
    }
    m_clock += ticks;
}

bool cSoundBuss::Lists(const SoundEntry& entry) const {
    for (u32 id : entry.m_busses)
        if (id != 0 && id == m_id) return true;
    return false;
}

void cSoundBuss::UpdateBussEntry(SoundEntry& entry) {
    if (!m_active || !Lists(entry)) return;
    const BussEvent& e = m_events[m_event];
    if (m_clock < float(e.m_ticks)) {
        if (!entry.m_bussRamp) {
            // A zero duration reaches its level at once rather than dividing by zero.
            const float span = e.m_ticks > 0 ? float(e.m_ticks) : 1.0f;
            // The step is added once per call. From volume 0.8 with maximum 0.8 and level 0.5 over
            // 10 ticks it is (0.4 - 0.8) / 10 = -0.04.
            entry.m_bussStep = (entry.m_maxVolume * e.m_level - entry.m_volume) / span;
            entry.m_bussRamp = true;
        }
        entry.m_volume += entry.m_bussStep;
        entry.m_changes |= SOUND_CHANGE_VOLUME;
    } else if (m_clock > float(e.m_ticks)) {
        // An event of 0 ticks skips the ramp branch, because the clock starts at 0, and lands on
        // its level here.
        if (e.m_ticks <= 0 && entry.m_bussRamp == false) {
            entry.m_volume = entry.m_maxVolume * e.m_level;
            entry.m_changes |= SOUND_CHANGE_VOLUME;
        }
        entry.m_bussRamp = false;
    }
}

void cSoundBuss::RetroFit(SoundEntry& entry) {
    if (!m_active || !Lists(entry)) return;
    for (int i = 0; i < m_event; i++)
        entry.m_volume = entry.m_maxVolume * m_events[i].m_level;
    const BussEvent& e = m_events[m_event];
    const float span = e.m_ticks > 0 ? float(e.m_ticks) : 1.0f;
    entry.m_bussStep = (entry.m_maxVolume * e.m_level - entry.m_volume) / span;
    entry.m_bussRamp = true;
    // Catches up with the time already run: maximum and volume 1.0 with level 0.5 over 10 ticks
    // give a step of -0.05, so at clock 4 the sound joins at 0.8.
    entry.m_volume += m_clock * entry.m_bussStep;
    entry.m_changes |= SOUND_CHANGE_VOLUME;
}

// --- cSoundBussMan ----------------------------------------------------------------------------

void cSoundBussMan::Refill(pvx::list<cSoundBuss*>& list) {
    // Both lists are kept at three places, with null for a vacant one, so code that walks them has
    // to test for null.
    list.reserve(SOUND_BUSS_LISTED);
    while (list.size() > SOUND_BUSS_LISTED)
        list.erase(list.begin());
    while (list.size() < SOUND_BUSS_LISTED)
        list.push_back(nullptr);
}

void cSoundBussMan::Push(pvx::list<cSoundBuss*>& list, cSoundBuss* bus) {
    if (list.size() >= SOUND_BUSS_LISTED) list.erase(list.begin());
    list.push_back(bus);
}

void cSoundBussMan::Init() {
    Refill(m_finished);
    Refill(m_activeList);
    for (cSoundBuss*& b : m_finished)
        b = nullptr;
    for (cSoundBuss*& b : m_activeList)
        b = nullptr;
    m_count = 0;
    m_activeCount = 0;
    m_head = nullptr;
    g_pFreeBussList = nullptr;
    // Built from the last bus down, so that index 0 is handed out first.
    for (int i = SOUND_BUSS_COUNT - 1; i >= 0; i--) {
        g_AllBusses[i] = cSoundBuss();
        g_AllBusses[i].m_next = g_pFreeBussList;
        g_pFreeBussList = &g_AllBusses[i];
    }
}

void cSoundBussMan::Shutdown() {
    m_finished.free_pool();
    m_activeList.free_pool();
    m_count = 0;
    m_activeCount = 0;
    m_head = nullptr;
    g_pFreeBussList = nullptr;
}

cSoundBuss* cSoundBussMan::FindBuss(u32 id) const {
    for (cSoundBuss* b = m_head; b; b = b->m_next)
        if (b->m_id == id) return b;
    return nullptr;
}

void cSoundBussMan::AddBuss(u32 id, const u8* row, const u8* columns, int count) {
    cSoundBuss* b = FindBuss(id);
    if (b == nullptr) {
        b = GetFreeSoundBuss();
        if (b == nullptr) {
            const char* stars = "*************************************************************\n";
            DebugMsg("%s", stars);
            DebugMsg("The Buss Schedule queue is full!\n");
            DebugMsg("the buss you tried to add is being dropped\n");
            DebugMsg("some investigation should be done as to why the queue is full\n");
            DebugMsg("the manager size is currently set to %d", SOUND_BUSS_COUNT);
            DebugMsg("%s", stars);
            return;
        }
        b->m_id = id;
        b->m_next = m_head;
        m_head = b;
        m_count++;
    }
    b->SetSoundBuss(id, row, columns, count);
}

int cSoundBussMan::ActivateBuss(u32 id) {
    cSoundBuss* b = FindBuss(id);
    // The newest finished bus cannot be started again until another one finishes after it. The
    // result is 1 in every case, even for an unknown id.
    const cSoundBuss* justEnded = m_finished.empty() ? nullptr : *--m_finished.end();
    if (b != nullptr && b != justEnded && b->ActivateBuss()) AddActiveBusses(b);
    return 1;
}

void cSoundBussMan::Update(float ticks) {
    for (cSoundBuss*& b : m_activeList) {
        if (b == nullptr) continue;
        if (b->m_active) b->IncrementClock(ticks);
        if (!b->m_active) {
            AddInactiveRetroFit(b);
            // The place is nulled, not erased, which keeps the list length and the running loop
            // valid.
            b = nullptr;
            m_activeCount--;
        }
    }
}

void cSoundBussMan::RetroFitNewSound(SoundEntry& entry) {
    ApplyInactiveBusses(entry);
    for (cSoundBuss* b : m_activeList)
        if (b) b->RetroFit(entry);
}

void cSoundBussMan::ApplyInactiveBusses(SoundEntry& entry) {
    for (cSoundBuss* b : m_finished) {
        if (b == nullptr || !b->Lists(entry)) continue;
        // With several finished busses on one entry the newest wins, as the list runs from oldest
        // to newest.
        entry.m_volume = entry.m_maxVolume * b->m_finalLevel;
        entry.m_changes |= SOUND_CHANGE_VOLUME;
    }
}

void cSoundBussMan::ApplyActiveBusses(SoundEntry& entry) {
    for (cSoundBuss* b : m_activeList)
        if (b) b->UpdateBussEntry(entry);
}

void cSoundBussMan::AddActiveBusses(cSoundBuss* bus) {
    m_activeCount++;
    if (m_activeCount > SOUND_BUSS_LISTED) {
        cSoundBuss* oldest = m_activeList.empty() ? nullptr : *m_activeList.begin();
        if (oldest) {
            // Deactivating first stores the final level that the finished list applies to later
            // sounds.
            oldest->DeactivateBuss();
            AddInactiveRetroFit(oldest);
        }
        m_activeCount = SOUND_BUSS_LISTED;
    }
    Push(m_activeList, bus);
}

void cSoundBussMan::AddInactiveRetroFit(cSoundBuss* bus) {
    Push(m_finished, bus);
}
