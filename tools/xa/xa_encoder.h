#pragma once
// The Qz-XA encoder (format in lib/audio/sndxa.h), for tests, fuzz seeds and the mixer, bank and
// disc writers.
//
// Each 28-sample block takes the prediction filter and shift whose reconstruction, computed by the
// decoder's own block loop, is closest to the input (least squared error); blocks asked for raw are
// written as 61-byte raw blocks whose history is their last two samples. Decoding the run from a
// cleared history gives exactly `decoded`. A padded last block encodes zeros after the sound.
// The block writers below also make hostile runs (an undefined filter, a cut-off block).

#include "platform/types.h"

#include <vector>

namespace tools::xa {

struct Options {
    std::vector<size_t> rawBlocks; // indices of the blocks to write raw
    bool allRaw = false;
};

struct Encoded {
    u32 sampleCount = 0;
    std::vector<u8> data;       // the blocks
    std::vector<float> decoded; // what decoding gives: whole blocks, so a multiple of 28 samples
};

Encoded encode(const s16* samples, size_t count, const Options& options = {});
inline Encoded encode(const std::vector<s16>& samples, const Options& options = {}) {
    return encode(samples.data(), samples.size(), options);
}

// One compressed block: header filter << 4 | shift (both taken modulo 16, so filters 4-15 make
// corrupt blocks), then the 28 values (-8..7), high nibble first.
std::vector<u8> compressed_block(int filter, int shift, const int (&values)[28]);
// One raw block: 0xEE, the history, then the samples, all big-endian.
std::vector<u8> raw_block(s16 history1, s16 history2, const s16 (&samples)[28]);

} // namespace tools::xa
