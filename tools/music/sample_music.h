#pragma once
// The sample disc's music: every level gets a map; level 1_1's plays a stream track of two looping
// segments from "main.mus": A (2.0 s of 440 Hz, heard at about -40 dBFS RMS), entered by event 0,
// and B (2.0 s of 660 Hz, 6 dB quieter), entered by event 1. Each segment is a whole stream file
// at a word offset of the music file. The files hold them 8 dB louder: the stream's voice, centred
// between two speakers, plays them about 8 dB down. The match's arena, level 2_1, plays one looping
// segment from its own "main.mus" (2.0 s of 550 Hz, as loud as A) from node 0, where the match's
// start jumps.

#include "platform/types.h"

#include <vector>

namespace tools::music {

constexpr int kSegmentMs = 2000;
constexpr double kSegmentAHz = 440.0, kSegmentBHz = 660.0;
constexpr double kSegmentADbfs = -32.0, kSegmentBDbfs = -38.0; // as stored
constexpr double kArenaHz = 550.0, kArenaDbfs = kSegmentADbfs;

struct LevelMusic {
    std::vector<u8> map;   // "<m>_<l>M.mtd"
    std::vector<u8> music; // "main.mus", empty where nothing plays
};
LevelMusic sample_level_music(int mission, int level);

} // namespace tools::music
