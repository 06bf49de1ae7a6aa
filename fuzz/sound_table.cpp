// Fuzz target: a sound table and a bus table from untrusted bytes, checked and loaded into the
// sound manager, then every row's alias looked up and its entries filled, and the busses run.
// Input: a u16 (big-endian) splitting the bytes into the sound table and the bus table. Nothing
// may be read outside either table (each lies at the end of a poisoned buffer).

#include "fuzz/fuzz_console.h"
#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/audio/snd.h"
#include "lib/audio/sndsys.h"
#include "source/sound/sound.h"
#include "tools/soundbank/soundbank_writer.h"
#include "tools/ubr/ubr_writer.h"

#include <cstdlib>
#include <vector>

namespace fuzz_sound_table {

alignas(32) u8 g_tableFuzzHeap[0x28c00];
void tableFuzzNoLock() {}

void tableFuzzStart() {
    static const bool started = [] {
        platform::set_report_sink([](const char*) {});
        Snd::gMutexLockFn = tableFuzzNoLock;
        Snd::gMutexUnlockFn = tableFuzzNoLock;
        Snd::System::SetMaxBanks(8);
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, g_tableFuzzHeap, sizeof g_tableFuzzHeap);
        Snd::System::Init(0);
        SoundDisable(false);
        static std::vector<u8> bank = tools::soundbank::sample_bank("fuzz");
        SoundLoadBank(bank.data(), u32(bank.size()));
        return SNDSYS_inited() != 0;
    }();
    if (!started) std::abort();
}

void tableFuzzOne(const uint8_t* data, size_t size) {
    tableFuzzStart();
    if (size < 2 || size > (1u << 17)) return;
    const size_t split = std::min<size_t>(size - 2, size_t(data[0]) << 8 | data[1]);
    // Two capacities: each placement has a buffer of its own.
    fuzz::PlacedInput<(1u << 17) + 64> table(data + 2, split);
    fuzz::PlacedInput<(1u << 17) + 96> busses(data + 2 + split, size - 2 - split);
    cSoundMan& m = g_SoundMan;
    m.m_schedule.Init();
    m.InitLevel(table.data(), u32(table.size()), busses.size() ? busses.data() : nullptr, u32(busses.size()),
                1, 1);
    SoundEntryPool pool;
    volatile int sink = 0;
    for (u32 r = 0; r < m.m_ubr.rowCount; r++) {
        sink = sink + m.GetSoundEntries(pool, m.m_aliasMap[r].key);
        SoundEntryBank e;
        sink = sink + m.GetSound(e, m.m_aliasMap[r].key);
    }
    for (u32 r = 0; r < m.m_buss.rowCount; r++)
        m.m_schedule.ActivateBuss(m.m_bussMap[r].key);
    for (int f = 0; f < 3; f++)
        m.m_schedule.Update(1.0f);
    m.m_schedule.Shutdown();
    m.ForgetTables();
}

std::vector<u8> tableFuzzSeed(const std::vector<u8>& table, const std::vector<u8>& busses) {
    std::vector<u8> s = {u8(table.size() >> 8), u8(table.size())};
    s.insert(s.end(), table.begin(), table.end());
    s.insert(s.end(), busses.begin(), busses.end());
    return s;
}

} // namespace fuzz_sound_table

// Bank entries start voices whose set-up waits for transfers that complete on a console thread.
SHOOTER_FUZZ_TARGET(sound_table, data, size) {
    fuzz::on_console([&] { tableFuzzOne(data, size); });
}

SHOOTER_FUZZ_SEEDS(sound_table, seeds) {
    for (const tools::ubr::Hostile& h : tools::ubr::hostile_tables())
        seeds.add(h.name, tableFuzzSeed(h.bytes, {}));
    tools::ubr::Table b;
    b.columns = {{tools::ubr::kBussId, 6},          {tools::ubr::kBussSlot, 0},
                 {tools::ubr::kBussDurationLow, 2}, {tools::ubr::kBussDurationHigh, 2},
                 {tools::ubr::kBussLevelLow, 0},    {tools::ubr::kBussLevelHigh, 0}};
    b.rows = {{0x77, 0, 0, 10, 20, 60}, {0x77, 1, 5, 5, 50, 50}, {0x99, 0, 3, 3, 0, 100}};
    seeds.add("sample_with_busses", tableFuzzSeed(tools::ubr::sample_table(1, 1), b.bytes()));
}
