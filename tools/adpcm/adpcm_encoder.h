#pragma once
// The DSP ADPCM encoder (format in platform/audio/dsp_adpcm.h), for sound-bank writers, tests, fuzz
// seeds and the sample disc.
//
// One fixed set of eight coefficient pairs serves every sound. Each 14-sample frame takes the
// predictor and scale whose reconstruction, computed with the decoder's own arithmetic, is closest
// to the input (least squared error); so decoding the frames gives exactly `decoded`, the encoder's
// reconstruction. A padded last frame encodes zeros after the sound.

#include "platform/audio/dsp_adpcm.h"

#include <vector>

namespace tools::adpcm {

struct Encoded {
    u32 sampleCount = 0;
    std::vector<u8> data;             // dsp_adpcm::frames_for(sampleCount) frames of 8 bytes
    s16 coefs[16] = {};               // the coefficient pairs (2048 = 1.0)
    u8 initialPredScale = 0;          // the first frame's header
    dsp_adpcm::LoopContext loop;      // the decoder's state before the loop start; zero without a loop
    std::vector<s16> decoded;         // what decoding gives, sampleCount samples

    std::vector<u8> coef_block() const; // the 32-byte big-endian coefficient block
};

// `loopStart` < 0: a one-shot. A loop start at or past the end is treated as none.
Encoded encode(const s16* samples, u32 count, long loopStart = -1);
inline Encoded encode(const std::vector<s16>& samples, long loopStart = -1) {
    return encode(samples.data(), u32(samples.size()), loopStart);
}

// The coefficient pairs every sound gets.
const s16* default_coefs();

} // namespace tools::adpcm
