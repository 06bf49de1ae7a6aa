/*
 * Puts the audio library and the global sound manager into a known state before a test and takes
 * them down again after it. A test builds a table from rows with table(), hands it to load(), then
 * checks the manager that man() returns. Log text raised meanwhile collects in the string behind
 * reports(), which SetUp empties. The bank and table bytes are members, so they are still alive
 * while TearDown shuts the schedule and forgets the tables.
 */
#pragma once
// The audio library started as the game starts it, the sound manager reset, the sample bank added
// as the script bank, and a sound table made with tools/ubr loaded into the manager.

#include "lib/audio/snd.h"
#include "lib/audio/sndsys.h"
#include "lib/system/mathfun.h"
#include "platform/os/host.h"
#include "source/sound/sound.h"
#include "tools/soundbank/soundbank_writer.h"
#include "tools/ubr/ubr_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SoundTableTest : public ::testing::Test {
protected:
    static constexpr u32 kScriptBank = 1u << 30;
    static constexpr u32 kStreamBit = 1u << 31;

    void SetUp() override {
        SNDSYSI_hostreset();
        Snd::System::SetMaxBanks(8);
        Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
        Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_heap, sizeof s_heap);
        Snd::System::Init(0);
        ASSERT_TRUE(SNDSYS_inited());
        UnloadLevelSoundModules();
        SoundDisable(false);
        reports().clear();
        // The lambda captures nothing, so it reaches the text through the static reports().
        platform::set_report_sink([](const char* text) { reports() += text; });
        platform::set_logging(true);
        MathFunSRandom(1234);
        m_bank = tools::soundbank::sample_bank("table");
        ASSERT_GE(SoundLoadBank(m_bank.data(), u32(m_bank.size())), 0);
        man().m_schedule.Init();
    }
    void TearDown() override {
        man().m_schedule.Shutdown();
        man().ForgetTables();
        UnloadLevelSoundModules();
        platform::set_logging(false);
        platform::set_report_sink(nullptr);
        SNDSYSI_hostreset();
    }
    // Loads a table (kept alive by the fixture).
    void load(const tools::ubr::Table& t) { load(t.bytes()); }
    void load(const std::vector<u8>& bytes) {
        // InitLevel is given a raw pointer into m_table, hence the copy; another load() replaces
        // these bytes under any pointer still held from before.
        m_table = bytes;
        man().InitLevel(m_table.data(), u32(m_table.size()), nullptr, 0, 1, 1);
    }
    static tools::ubr::Table table(std::vector<tools::ubr::Row> rows) {
        tools::ubr::Table t;
        t.columns = tools::ubr::sound_columns();
        t.rows = std::move(rows);
        return t;
    }
    static cSoundMan& man() { return g_SoundMan; }
    static std::string& reports() {
        static std::string r;
        return r;
    }

    std::vector<u8> m_bank;
    std::vector<u8> m_table;
    alignas(32) static inline u8 s_heap[0x28c00];
};
