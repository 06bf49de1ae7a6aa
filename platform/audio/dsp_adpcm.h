#pragma once
// The audio DSP's ADPCM format, shared by the voice renderer (ax.h) and the encoder in tools/adpcm.
//
// Data is a run of 8-byte frames. Byte 0 of a frame is its header: the predictor index (0-7) in bits
// 4-6 and the scale (0-15) in bits 0-3. Bytes 1-7 hold 14 signed 4-bit samples, high nibble first.
// A sound comes with a 32-byte block of eight coefficient pairs (big-endian s16, 2048 = 1.0) and a
// decoder history of the two previous samples y1 (newest) and y2. Each sample is
//
//   y = clamp16((((n << scale) << 11) + c1 * y1 + c2 * y2 + 1024) >> 11)
//
// with n the signed nibble and {c1, c2} the coefficient pair the frame's predictor index names, the
// sum taken in 64 bits; then y2 = y1 and y1 = y. The voice renderer addresses ADPCM data in nibbles
// (byte address * 2): nibbles 0 and 1 of every 16-nibble frame are its header, skipped by playback,
// which reloads the predictor and scale from them. A loop context {predictor/scale, y1, y2} is the
// decoder's state just before the loop's first sample, so that playback from the loop start
// continues exactly as the first pass did.
//
// Pure functions; any thread.

#include "platform/types.h"

#include <cstddef>

namespace dsp_adpcm {

constexpr u32 kFrameBytes = 8;
constexpr u32 kFrameNibbles = 16;
constexpr u32 kFrameSamples = 14;
constexpr u32 kCoefBlockBytes = 32;

struct LoopContext {
    u16 predScale = 0; // the header byte of the loop start's frame
    s16 y1 = 0;
    s16 y2 = 0;
};

// The decoder's running state.
struct State {
    u8 predScale = 0;
    s16 y1 = 0;
    s16 y2 = 0;
};

inline u32 predictor_of(u32 header) {
    return (header >> 4) & 7;
}
inline u32 scale_of(u32 header) {
    return header & 15;
}

inline s16 clamp16(s64 v) {
    return static_cast<s16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// One sample from a signed nibble (-8..7).
inline s16 decode_sample(s32 nibble, u32 scale, s32 c1, s32 c2, s32 y1, s32 y2) {
    s64 v = ((s64(nibble) << scale) << 11) + s64(c1) * y1 + s64(c2) * y2 + 1024;
    return clamp16(v >> 11);
}

// The signed value of nibble `index` (0 high, 1 low) of `byte`.
inline s32 nibble_of(u8 byte, u32 index) {
    s32 n = index == 0 ? byte >> 4 : byte & 15;
    return n >= 8 ? n - 16 : n;
}

// Frames needed for `samples` samples, and their bytes.
inline u32 frames_for(u32 samples) {
    return (samples + kFrameSamples - 1) / kFrameSamples;
}
inline u32 bytes_for(u32 samples) {
    return frames_for(samples) * kFrameBytes;
}

// The nibble address, from the start of the data, of sample `sample` (skipping the frame headers).
inline u32 nibble_of_sample(u32 sample) {
    return sample / kFrameSamples * kFrameNibbles + 2 + sample % kFrameSamples;
}

// Coefficient block: eight big-endian pairs.
inline void read_coefs(const u8* block, s16 coefs[16]) {
    for (int i = 0; i < 16; ++i)
        coefs[i] = static_cast<s16>((block[2 * i] << 8) | block[2 * i + 1]);
}
inline void write_coefs(const s16 coefs[16], u8* block) {
    for (int i = 0; i < 16; ++i) {
        block[2 * i] = static_cast<u8>(u16(coefs[i]) >> 8);
        block[2 * i + 1] = static_cast<u8>(coefs[i]);
    }
}

// Decodes `count` samples from the start of `data` (whole frames; `bytes` bounds the read: samples
// whose frame lies past it are not decoded). Returns the samples decoded. `state` carries the
// history in and out; its predictor/scale becomes the last frame's header.
size_t decode(const u8* data, size_t bytes, const s16 coefs[16], State& state, s16* out, size_t count);

} // namespace dsp_adpcm
