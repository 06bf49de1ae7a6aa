#pragma once
// Inside the audio library: the decoder of Qz-XA, the library's 4-bit ADPCM sample format (codec
// 10 on software voices). The unpackers feed it one contiguous run of encoded blocks with the
// number of samples the run holds, then take any number of samples per call; a partial block is
// kept between calls. Output samples are floats at 16-bit scale, not clamped.
//
// Format. Blocks of 28 samples of one channel, one after the other:
//   compressed (15 bytes): byte 0 = filter << 4 | shift (filter 0-3, shift 0-15), bytes 1-14 = 28
//     signed 4-bit values, high nibble first; sample = value x 2^(12 - shift) (0 for shifts 13-15)
//     + c1 y1 + c2 y2 with the filter's coefficients and the two previous samples.
//   raw (61 bytes): 0xEE, history 1 (the most recent sample) and history 2 as signed 16-bit
//     big-endian values, then 28 signed 16-bit big-endian samples.
// A compressed block with filter 4-15 is corrupt: it decodes as 28 zeros with the history
// cleared, and the decoder counts it (one debug message per decoder). The decoder never reads past
// the bytes fed: a block that does not lie wholly inside them decodes as 28 zeros.
//
// The decoder writes the two history values into the two floats just in front of the output
// position (the first block predicts from them), so every output buffer needs two writable floats
// before it. Blocks are always decoded whole, even when fewer than 28 samples are wanted.
//
// Objects come from Snd::CODANew and go back through Snd::CODADelete (the software mixer installs
// the library heap); new gives null when no allocator is installed or nothing fits. One thread at
// a time, with the library lock held.

#include "platform/types.h"

#include <cstddef>

namespace Snd {

constexpr int XA_BLOCKSAMPLES = 28;
constexpr int XA_BLOCKBYTES = 15;
constexpr int XA_RAWBLOCKBYTES = 61;
constexpr u8 XA_RAWMARKER = 0xEE;

extern const float xafilterf[2][4];  // [0] first coefficients, [1] second, by filter
extern const float (&xatablef)[16][16]; // [shift][nibble]: signed nibble x 2^(12 - shift); rows 13-15 zero

// The block loop's working record.
struct MXAPACKETF {
    s32 count;        // samples still to decode; may go negative (blocks are whole)
    float history1;   // the most recent sample
    float history2;
    const u8* in;     // the next block
    const u8* inend;  // the end of the bytes fed
    float* out;
    s32 corrupt;      // blocks with an undefined filter decoded so far
    s32 short_;       // blocks that ran past the bytes fed
};

struct XAFSTATE {
    float history1;
    float history2;
};

// Decodes whole blocks from p->in to p->out while p->count > 0; writes the history in front of
// p->out first.
void decodexac(MXAPACKETF* p);
// Copies one raw block (p->in points at its 0xEE) to p->out and takes its history.
void process_raw_block(MXAPACKETF* p);

class CQzXABLKDecf {
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    CQzXABLKDecf();

    // 0, or -1 (the run is not taken) when data is null or the previous run still has samples to
    // deliver. The history and any kept samples carry over, so consecutive runs join seamlessly.
    int Feed(void* data, int bytes, int samples);
    // Writes up to n samples at *out (two writable floats must precede it) and returns how many;
    // 0 when the run is used up. The caller advances its own pointer.
    int Decode(float** out, int n);
    void GetState(XAFSTATE* state) const;
    void SetState(const XAFSTATE* state);

    int CorruptBlocks() const { return m_packet.corrupt; }
    int ShortBlocks() const { return m_packet.short_; }

private:
    void decodeInto(float* out, int count);

    s32 m_leftover;       // samples of the last partial block not yet delivered
    s32 m_remaining;      // samples of the fed run not yet delivered
    s32 m_bytes;          // bytes fed
    const float* m_leftoverRead;
    u8 m_reported;        // bit 0: a corrupt block was reported; bit 1: a short run
    float m_block[2 + XA_BLOCKSAMPLES]; // room for the history, then one block
    MXAPACKETF m_packet;
};

} // namespace Snd
