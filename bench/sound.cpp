// The game's sound frame: 30 alias lookups and schedulings per frame against a 4096-row sound
// table, with 150 tracked bank entries updated every frame (the schedule's busses, emitters,
// commit and clean); and the same frame made of 30 sound events (shots, footsteps, impacts, script
// aliases) on moving emitters against the table of every event alias. One iteration is one frame:
// target under 0.3 ms (300 us) of time per iteration.
#include "bench/console_main.h"
#include "lib/audio/snd.h"
#include "lib/audio/sndsys.h"
#include "lib/system/mathfun.h"
#include "source/system/crc.h"
#include "source/sound/sound.h"
#include "source/sound/soundevents.h"
#include "tools/soundbank/soundbank_writer.h"
#include "tools/ubr/ubr_writer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

alignas(32) u8 g_soundBenchHeap[0x28c00];

class BenchEmitter : public SoundEmitter {
public:
    const void* GetObjRef() const override { return this; }
    int GetType() const override { return 0; }
    int GetAzimuth() const override { return m_azimuth; }
    float GetDistance() const override { return m_distance; }
    SoundEmitter* Clone(void* storage) const override { return new (storage) BenchEmitter(*this); }
    int m_azimuth = 0;
    float m_distance = 2.0f;
};

// A fresh sound system with the sample bank loaded, as both frames below start from.
std::vector<u8> StartBenchSound() {
    SNDSYSI_hostreset();
    Snd::System::SetMaxBanks(8);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, g_soundBenchHeap, sizeof g_soundBenchHeap);
    Snd::System::Init(0);
    SoundDisable(false);
    std::vector<u8> bank = tools::soundbank::sample_bank("bench");
    SoundLoadBank(bank.data(), u32(bank.size()));
    return bank;
}

void BM_SoundFrame(benchmark::State& state) {
    std::vector<u8> bank = StartBenchSound();
    // 4096 rows: 2048 aliases of one row and 1024 of two rows in a weighted group, delayed so that
    // the schedule tracks them without starting voices.
    tools::ubr::Table t;
    t.columns = tools::ubr::sound_columns();
    for (u32 a = 0; a < 2048; a++)
        t.rows.push_back(tools::ubr::sound_row(a * 0x1F3D5B79u, 1u << 30, int(a % 5)));
    for (u32 a = 0; a < 1024; a++)
        for (int k = 0; k < 2; k++)
            t.rows.push_back(
                tools::ubr::sound_row(a * 0x9E3779B9u + 1, 1u << 30, k, 100, 100, false, 1, 1 + k));
    for (tools::ubr::Row& r : t.rows)
        r[12] = r[13] = 100000; // delay in ticks
    const std::vector<u8> table = t.bytes();
    cSoundMan& m = g_SoundMan;
    m.InitLevel(table.data(), u32(table.size()), nullptr, 0, 1, 1);
    m.m_schedule.Init();
    BenchEmitter emitter;
    SoundEntryPool pool;
    // 150 tracked entries.
    for (int i = 0; i < 150; i++) {
        m.GetSoundEntries(pool, u32(i) * 0x1F3D5B79u);
        pool[0].m_tracked = 1;
        pool[0].SetEmitter(&emitter);
        m.m_schedule.AddSounds(pool);
    }
    u32 next = 0;
    for (auto _ : state) {
        SNDSYS_entercritical();
        for (int i = 0; i < 30; i++) {
            const u32 alias = (next++ % 2 ? (next % 2048) * 0x1F3D5B79u : (next % 1024) * 0x9E3779B9u + 1);
            const int r = m.GetSoundEntries(pool, alias);
            // The schedule is full: the request is looked up and refused, as on a busy frame.
            const int h = r == 1 ? m.m_schedule.AddSounds(pool) : 0;
            benchmark::DoNotOptimize(h);
        }
        m.ServiceStreams();
        m.m_schedule.Update(1.0f);
        SNDSYS_leavecritical();
    }
    m.m_schedule.Shutdown();
    m.ForgetTables();
    UnloadLevelSoundModules();
    SNDSYSI_hostreset();
}
BENCHMARK(BM_SoundFrame)->Unit(benchmark::kMicrosecond);

void BM_SoundEventFrame(benchmark::State& state) {
    std::vector<u8> bank = StartBenchSound();
    // Every alias the events form (zone 3 too), delayed so that the schedule tracks them without
    // starting voices.
    tools::ubr::Table t = tools::ubr::event_table(tools::ubr::event_aliases({3}), 1u << 30);
    for (tools::ubr::Row& r : t.rows) {
        r[2] = r[2] % 5; // the bench bank's patches
        r[12] = r[13] = 100000;
    }
    const std::vector<u8> table = t.bytes();
    cSoundMan& m = g_SoundMan;
    m.InitLevel(table.data(), u32(table.size()), nullptr, 0, 1, 1);
    m.m_schedule.Init();
    Kvt3SoundEvent::InitStaticData();
    m.m_soundZone = 3;
    BenchEmitter emitter;
    SoundEntryPool pool;
    // 150 tracked entries.
    for (int i = 0; i < 150; i++) {
        m.GetSoundEntries(pool, GetStringCRC("WhizBy"));
        pool[0].m_tracked = 1;
        pool[0].SetEmitter(&emitter);
        m.m_schedule.AddSounds(pool);
    }
    u32 next = 0;
    PositionSoundEmitter moving;
    for (auto _ : state) {
        SNDSYS_entercritical();
        emitter.m_azimuth = int(next * 97u) & 0xFFFF;
        for (int i = 0; i < 30; i++, next++) {
            moving.SetPosition(CVector3(float(next % 17), float(next % 23), 0.0f));
            unsigned int h = 0;
            switch (next % 4) {
            case 0: {
                GunshotSoundEvent e;
                e.m_soundType = int(next % 49);
                e.SetEmitter(&moving);
                h = e.SendEvent();
                break;
            }
            case 1: {
                OpCodesSoundEvent e;
                e.m_tableIndex = int(next % 21);
                e.m_surface = int(next % 42);
                e.SetEmitter(&moving);
                h = e.SendEvent();
                break;
            }
            case 2: {
                ProjImpactSoundEvent e;
                e.m_projType = 1 + int(next % 8);
                e.m_surface = int(next % 42);
                e.SetEmitter(&moving);
                h = e.SendEvent();
                break;
            }
            default: {
                SoundAliasEvent e;
                e.m_alias = GetStringCRC("WhizBy");
                e.SetEmitter(&moving);
                h = e.SendEvent();
                break;
            }
            }
            benchmark::DoNotOptimize(h);
        }
        m.m_schedule.Update(1.0f);
        SNDSYS_leavecritical();
    }
    Kvt3SoundEvent::InitStaticData();
    m.m_schedule.Shutdown();
    m.ForgetTables();
    UnloadLevelSoundModules();
    SNDSYSI_hostreset();
}
BENCHMARK(BM_SoundEventFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
