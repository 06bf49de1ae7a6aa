// Fuzz target: the lip-sync user data a speech patch carries, through the sound layer's user-data
// client with a speaking soldier set. The input is the block itself; nothing may be read outside
// it and the chunk walk must end.

#include "fuzz/fuzz_support.h"
#include "lib/audio/sndsys.h"
#include "source/object/soldierobject.h"
#include "source/sound/soundsystem.h"

#include <cstring>

namespace fuzz_sound_userdata {

CSoldierObject& Speaker() {
    static CSoldierObject* soldier = new CSoldierObject();
    return *soldier;
}

void Chunk(std::vector<uint8_t>& out, const char* tag, uint32_t length, uint16_t state) {
    const size_t at = out.size();
    out.insert(out.end(), tag, tag + 4);
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(length >> s));
    while (out.size() < at + length)
        out.push_back(0);
    if (length >= 12) {
        out[at + 10] = uint8_t(state >> 8);
        out[at + 11] = uint8_t(state);
    }
}

} // namespace fuzz_sound_userdata

SHOOTER_FUZZ_TARGET(sound_userdata, data, size) {
    SoundSetSpeakingObject(&Speaker());
    // A copy of exactly the input's size, so that a read past it is caught.
    std::vector<uint8_t> block(data, data + size);
    SNDUSERDATACBINFO info{1, block.empty() ? nullptr : block.data(), s32(block.size()), 0};
    SoundUserDataClient(&info);
}

SHOOTER_FUZZ_SEEDS(sound_userdata, seeds) {
    seeds.add("spil", {'S', 'P', 'I', 'L', 0, 7});
    seeds.add("spil_short", {'S', 'P', 'I', 'L', 0});
    std::vector<uint8_t> chunks;
    Chunk(chunks, "TBUS", 8, 0);
    Chunk(chunks, "NYSL", 12, 3);
    Chunk(chunks, "XXXX", 12, 9);
    Chunk(chunks, "NYSL", 12, 4);
    seeds.add("chunks", chunks);
    std::vector<uint8_t> zero;
    Chunk(zero, "TBUS", 0, 0);
    Chunk(zero, "NYSL", 12, 3);
    seeds.add("zero_length", zero);
    std::vector<uint8_t> past;
    Chunk(past, "NYSL", 12, 3);
    Chunk(past, "NYSL", 40, 5);
    past.resize(past.size() - 20);
    seeds.add("past_end", past);
}
