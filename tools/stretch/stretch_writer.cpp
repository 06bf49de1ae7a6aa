// The stretch-table writer: layout, the lag analysis and the hostile variants.
#include "tools/stretch/stretch_writer.h"

#include <algorithm>
#include <cmath>

namespace tools::stretch {

// Serialises a stretch table as a six-byte header (a zero byte, half the segment length, a
// big-endian frame count) followed by one lag byte per segment. analyse fills such a table from
// samples by testing every allowed lag, and hostile_tables breaks a small good table in one way at
// a time before serialising it.
std::vector<u8> bytes(const Table& table) {
    std::vector<u8> out;
    out.reserve(6 + table.lags.size());
    for (u8 b : {u8(0), u8(table.halfLength), u8(table.frames >> 24), u8(table.frames >> 16),
                 u8(table.frames >> 8), u8(table.frames)})
        out.push_back(b);
    for (u8 lag : table.lags)
        out.push_back(lag);
    return out;
}

Table analyse(const std::vector<s16>& samples, int length) {
    Table t;
    // Makes the length even and keeps its half within one byte: 201 becomes 200, 1 becomes 2, and
    // 1000 becomes 510, whose half is 255.
    length = std::clamp(length & ~1, 2, 510);
    t.halfLength = length / 2;
    t.frames = u32(samples.size());
    // Samples past the end read as silence, so the last segment can be partial and lags may reach
    // beyond the sound.
    auto at = [&](size_t i) { return i < samples.size() ? double(samples[i]) : 0.0; };
    const size_t segments = (samples.size() + size_t(length) - 1) / size_t(length);
    const int lowest = length / 2, highest = std::min(length, length / 2 + 255);
    for (size_t s = 0; s < segments; s++) {
        const size_t from = s * size_t(length);
        int best = lowest;
        // Lower than any correlation (-1 at least), so the first lag is always taken. The strict
        // comparison below keeps the shortest lag on a tie, and silence, scoring 0 throughout,
        // gets lag byte 0.
        double bestScore = -2.0;
        for (int k = lowest; k <= highest; k++) {
            double xy = 0, xx = 0, yy = 0;
            for (int j = 0; j < length; j++) {
                const double x = at(from + size_t(j)), y = at(from + size_t(j + k));
                xy += x * y;
                xx += x * x;
                yy += y * y;
            }
            // Dividing by both energies makes loud and quiet stretches comparable; the test avoids
            // dividing by zero.
            const double score = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
            if (score > bestScore) {
                bestScore = score;
                best = k;
            }
        }
        t.lags.push_back(u8(best - lowest));
    }
    return t;
}

std::vector<Hostile> hostile_tables() {
    std::vector<Hostile> out;
    Table good;
    good.halfLength = 100;
    good.frames = 1000;
    // 1000 frames in segments of 200 need five lags. The value 100 is the largest allowed here:
    // 100 + 100 reaches the full segment length.
    good.lags = {0, 10, 20, 100, 50};
    out.push_back({"good", bytes(good), ""});
    out.push_back({"short-header", {0, 100, 0, 0}, "shorter than its six-byte header"});
    {
        Table t = good;
        t.halfLength = 0;
        out.push_back({"segment-0", bytes(t), "a segment length of 0"});
    }
    {
        Table t = good;
        t.lags[3] = 101;
        out.push_back({"lag-beyond-segment", bytes(t), "a lag of 201 in a segment of 200"});
    }
    {
        Table t = good;
        t.lags.resize(4);
        out.push_back({"lags-missing", bytes(t), "five whole segments, four lag bytes"});
    }
    {
        Table t = good;
        t.frames = 0xFFFFFFF0u;
        out.push_back({"frames-huge", bytes(t), "more frames than lag bytes could cover"});
    }
    return out;
}

} // namespace tools::stretch
