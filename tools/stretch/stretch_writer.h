#pragma once
// Writes time-stretch tables (format in lib/audio/timestretch.h) for tests, fuzz seeds, banks and
// the sample disc: half the segment length, the source frames covered, one lag byte per segment.
// `analyse` picks each segment's splice lag by autocorrelation of the source: the lag k in
// [L/2, min(L, L/2 + 255)] at which the segment best matches itself k frames later, so a splice
// there crossfades between similar waveforms. `hostile_tables` derives the malformed variants the
// stretcher's check must refuse.

#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::stretch {

struct Table {
    int halfLength = 100; // L / 2 (byte 1)
    u32 frames = 0;       // source frames covered
    std::vector<u8> lags; // d per segment: the lag is d + L / 2
};

std::vector<u8> bytes(const Table& table);
// A table for `samples` with segments of `length` frames (an even number, 2 to 510), one lag byte
// for every segment including a last partial one.
Table analyse(const std::vector<s16>& samples, int length);

struct Hostile {
    std::string name;
    std::vector<u8> bytes;
    std::string why;
};
// A good table first ("good"), then every malformed variant.
std::vector<Hostile> hostile_tables();

} // namespace tools::stretch
