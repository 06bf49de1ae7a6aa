// Fuzz target: an interactive-music map from untrusted bytes, registered, a stream track and a bank
// track made on the simulated glue, then events, jumps, controls, latencies, pauses and service
// passes driven by the rest of the input. Input: a u16 (big-endian) giving the map's size, the
// map, then two-byte commands. Nothing may be read outside the map (it lies at the end of a
// poisoned buffer) and no walk may run forever.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/audio/trwd.h"
#include "lib/audio/trwdsim.h"
#include "tools/music/music_writer.h"

#include <algorithm>
#include <vector>

namespace fuzz_music_map {

void musicFuzzOne(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return;
    const size_t mapSize = std::min<size_t>(size - 2, size_t(data[0]) << 8 | data[1]);
    fuzz::PlacedInput<(1u << 16) + 64> map(data + 2, mapSize);
    const u8* commands = data + 2 + mapSize;
    const size_t count = (size - 2 - mapSize) / 2;

    TRWDI_hostreset();
    static TRWDSIM sim;
    sim = TRWDSIM{};
    sim.lengths = {{0, 2000}, {1000, 2000}};
    TRWDSIM::install(&sim);
    const int voice = TRWD_addmapfile(map.data(), int(map.size()));
    if (voice >= 0) {
        static std::vector<u8> memory[2];
        const int key = int(0x10000000u | (0x01000000u << voice));
        for (int i = 0; i < 2; i++) {
            memory[i].assign(size_t(TRWD_overheadtrack(2, 100)), 0);
            TRWD_createtrack(key, i, "main.mus", i == 0 ? 750 : 20, nullptr, 2, 100, memory[i].data(),
                             int(memory[i].size()));
        }
        for (size_t c = 0; c < count && c < 4096; c++) {
            const u8 op = commands[2 * c], arg = commands[2 * c + 1];
            switch (op & 7) {
            case 0: TRWD_event(-1, (voice << 8) | (arg & 0x1f), s8(op) >> 3); break;
            case 1: TRWD_jump(-1, arg, op >> 7); break;
            case 2: TRWD_control(-1, arg); break;
            case 3: TRWD_latency(key | (1 << (arg & 1)), arg * 10); break;
            case 4: TRWD_pause(-1, arg & 1); break;
            case 5: TRWD_fade(-1, arg & 127, arg * 10); break;
            case 6: TRWD_clearallevents(-1); break;
            default:
                for (int t = 0; t < arg; t++) {
                    sim.now += 10;
                    TRWDI_servicetimer();
                    if (t % 5 == 4) TRWDI_servicetask();
                }
                break;
            }
        }
        while (TRWD_destroy(-1)) {
        }
    }
    TRWDSIM::install(nullptr);
    TRWDI_hostreset();
}

} // namespace fuzz_music_map

SHOOTER_FUZZ_TARGET(music_map, data, size) { fuzz_music_map::musicFuzzOne(data, size); }

SHOOTER_FUZZ_SEEDS(music_map, seeds) {
    auto seed = [](const std::vector<u8>& map, std::vector<u8> commands) {
        std::vector<u8> s = {u8(map.size() >> 8), u8(map.size())};
        s.insert(s.end(), map.begin(), map.end());
        s.insert(s.end(), commands.begin(), commands.end());
        return s;
    };
    // Event 0, passes, event 1, passes, a jump and a restore.
    const std::vector<u8> play = {0x08, 0, 7, 200, 0x08, 1, 7, 250, 7, 250, 1, 0, 7, 100, 0xf8, 0, 7, 50};
    for (const tools::music::Hostile& h : tools::music::hostile_maps())
        seeds.add(h.name, seed(h.bytes, play));
    seeds.add("silent", seed(tools::music::write(tools::music::silent_map()), play));
    seeds.add("one_segment", seed(tools::music::write(tools::music::one_segment_map(0, 2000)), play));
}
