#pragma once
// The music library over its simulated glue: maps from tools/music, tracks in memory the fixture
// owns, and a clock the test advances, with the timer entry every 10 ms and the task entry every
// 50 ms as the glue would call them.

#include "lib/audio/trwd.h"
#include "lib/audio/trwdsim.h"
#include "tools/music/music_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        TRWDI_hostreset();
        sim = TRWDSIM{};
        TRWDSIM::install(&sim);
        sim.now = 10000;
    }
    void TearDown() override {
        TRWDSIM::install(nullptr);
        TRWDI_hostreset();
    }
    // Registers a written map, kept by the fixture.
    int add(const tools::music::Map& map) {
        maps.push_back(std::make_unique<std::vector<u8>>(tools::music::write(map)));
        return TRWD_addmapfile(maps.back()->data(), int(maps.back()->size()));
    }
    int create(u32 key, int index, int latency = 750, const char* file = "data\\1\\1_1\\sound\\main.mus") {
        const int size = TRWD_overheadtrack(2, 100) + 64;
        memory.push_back(std::make_unique<std::vector<u8>>(size_t(size)));
        return TRWD_createtrack(int(key), index, file, latency, nullptr, 2, 100, memory.back()->data(), size);
    }
    // Advances the clock by `ms` in 10 ms steps, running the entries as the glue does.
    void run(int ms) {
        for (int t = 0; t < ms; t += 10) {
            sim.now += 10;
            if (sim.timer) sim.timer();
            if (sim.now % 50 == 0 && sim.service) sim.service();
        }
    }
    // The sample starts queued on glue slot `slot`, in order.
    std::vector<int> queued(int slot = 0) const {
        std::vector<int> out;
        for (const std::string& c : sim.calls) {
            int s = -1, start = 0, beat = 0;
            if (std::sscanf(c.c_str(), "queue %d %d %d", &s, &start, &beat) == 3 && s == slot) out.push_back(start);
        }
        return out;
    }
    static TRWDPROJECT& project(int slot = 0) { return trwdprojects[slot]; }

    TRWDSIM sim;
    std::vector<std::unique_ptr<std::vector<u8>>> maps;
    std::vector<std::unique_ptr<std::vector<u8>>> memory;
};
