/*
 * Produces the music stream and its map for a given mission and level. Two levels get generated
 * sine tones with a matching looping map; the others get a silent map and an empty stream.
 */
#include "tools/music/sample_music.h"

#include "tools/music/music_writer.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/soundstream/soundstream_writer.h"

#include <cmath>

namespace tools::music {

namespace {

// A sine's peak for an RMS of `dbfs`.
double peak_for(double dbfs) { return std::pow(10.0, dbfs / 20.0) * std::sqrt(2.0); }

std::vector<u8> segment(double hz, double dbfs) {
    const u16 rate = 32000;
    const u32 frames = u32(rate) * kSegmentMs / 1000;
    return soundstream::stream_file(soundstream::pcm_request({pcm::sine(frames, hz, rate, peak_for(dbfs))}, rate, 2000));
}

} // namespace

LevelMusic sample_level_music(int mission, int level) {
    LevelMusic out;
    if (mission == 2 && level == 1) {
        out.music = segment(kArenaHz, kArenaDbfs);
        out.map = write(one_segment_map(0, kSegmentMs));
        return out;
    }
    if (mission != 1 || level != 1) {
        out.map = write(silent_map());
        return out;
    }
    std::vector<u8> a = segment(kSegmentAHz, kSegmentADbfs);
    // The map gives sample starts in 4-byte words, so the first segment is padded to make the
    // second one's start divide exactly. Without it the division below would round down into the
    // first segment.
    a.resize((a.size() + 3) & ~size_t(3), 0);
    const std::vector<u8> b = segment(kSegmentBHz, kSegmentBDbfs);
    out.music = a;
    out.music.insert(out.music.end(), b.begin(), b.end());
    out.map = write(two_segment_map(0, kSegmentMs, s32(a.size() / 4), kSegmentMs));
    return out;
}

} // namespace tools::music
