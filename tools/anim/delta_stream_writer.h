#pragma once
// Writers of the delta-compressed value streams and of the delta and key channel maps (kinds 10
// to 13) that own them (lib/prismanim/deltastream.h, fndeltachan.h), for the animation library's
// tests, fuzz seeds and benchmarks.
//
// `EncodeDeltaStream` quantises value tracks into a stream of 4, 8 or 16-bit deltas; each step is
// chosen from the value the decoder will hold, so error does not pile up, and the result carries
// what the decoder gives at every frame. `WriteDeltaChanBank` makes a bank of one channel map
// placed last in the image, its stream and key-time table in front of it, and can break any field
// the bank checks (`DeltaChanBreak`).

#include "tools/anim/bank_writer.h"

#include <string>
#include <vector>

namespace tools::anim {

struct DeltaStreamData {
    u8 bits = 8; // as stored: 4, 8 or 16 store rows, anything else none
    std::vector<float> offset, scale, start;
    std::vector<std::vector<u32>> rows; // [row][value]: the quantised deltas
    u32 NumValues() const { return u32(start.size()); }
};

struct EncodedDeltaStream {
    DeltaStreamData data;
    std::vector<std::vector<float>> decoded; // [frame][value]: what the decoder gives
};

// `values[frame][value]`, every frame the same number of values.
EncodedDeltaStream EncodeDeltaStream(const std::vector<std::vector<float>>& values, u8 bits);

// Seeded smooth tracks: `frames` frames of `numValues` values. With `quaternions`, each group of
// four is a unit quaternion turning smoothly, on the hemisphere of the frame before.
std::vector<std::vector<float>> MakeValueTracks(u32 seed, int numValues, int frames, bool quaternions);

// The stream at the next 4-aligned offset, which it answers.
size_t WriteDeltaStream(ImageWriter& w, const DeltaStreamData& d);

// A delta (10, 11) or key (12, 13) channel map.
struct DeltaChanData {
    u16 kind = 10;
    u16 checksum = 0;
    u16 count = 0;             // numFrames, or numKeys
    std::vector<u16> keyTimes; // key kinds: count - 1 ticks
    std::vector<u16> outputs;  // per value, or per quaternion
    DeltaStreamData stream;
};

// A channel over `tracks` (values[frame][value]), its outputs as given; key kinds get key ticks
// 0, then gaps of 1 to 4 from `seed`. The encoded stream comes back in `encoded`.
DeltaChanData MakeDeltaChan(u16 kind, const std::vector<std::vector<float>>& tracks, u8 bits,
                            std::vector<u16> outputs, u32 seed, EncodedDeltaStream* encoded = nullptr);

// The map in an image of other maps (a compound's child): its stream and key-time table, then the
// map (4-aligned), whose offset it answers.
size_t WriteDeltaChan(ImageWriter& w, const DeltaChanData& d);

enum class DeltaChanBreak {
    None,
    NoFrames,          // numFrames or numKeys 0
    RowsPastStream,    // one frame or key more than the stream has rows for
    RecordsCut,        // the image ends inside the value records
    DataOutside,       // the stream's address outside the image
    QuatValues,        // a quaternion stream of 4n + 1 values (its outputs and rows still fit)
    KeyTimesEqual,     // two equal ticks
    KeyTimesDecreasing,
    KeyTimesNull,      // no table for two keys or more
    OutputPastPose,    // the first output's floats past a pose
    OutputsCut,        // the image ends inside the output indices
};
extern const DeltaChanBreak kDeltaChanBreaks[10];
const char* DeltaChanBreakName(DeltaChanBreak broken);
// Whether the data has what the break needs (a table of two ticks, a quaternion kind, values).
bool DeltaChanBreakApplies(const DeltaChanData& data, DeltaChanBreak broken);

struct DeltaChanBank {
    BankImage bank;
    size_t map = 0;
    size_t stream = 0;
};

DeltaChanBank WriteDeltaChanBank(const DeltaChanData& data, DeltaChanBreak broken = DeltaChanBreak::None);

} // namespace tools::anim
