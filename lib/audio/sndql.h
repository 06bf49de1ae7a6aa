#pragma once
// Inside the audio library: the decoder of QUILL, the library's low-rate speech codec (codecs 4
// and 22 on software voices, used for dialogue). The unpackers feed it one contiguous encoded run
// with its sample count, then take any number of samples per call; the rest of the current frame
// is kept. Output samples are floats at 16-bit scale.
//
// Codec. A linear-prediction coder: a frame of 432 samples carries 12 reflection coefficients and
// four subframes of 108 samples, each a pitch prediction from earlier excitation plus a coded
// residual; the excitation drives a 12-pole synthesis filter whose coefficients step from the old
// set to the new one in quarters at samples 0, 12, 24 and 36.
//
// Bit stream: bits are read least significant first, in fields of at most 8 bits.
//   stream header (only when the reset flag is set): interpolated mode 1, t 4 (residual-coding
//     threshold 32 - t), b 4 (first gain (b + 1) x 8), s 6 (gain ratio 1.04 + 0.001 s);
//   frame: 4 indices of 6 bits (k = coeff_table[i]), 8 of 5 bits (k = coeff_table[16 + i]); the
//     first index below the threshold selects variable-length residuals, otherwise ternary; then
//     four subframes: lag 8 (pitch lag 108 + lag), pitch gain 4 (/15), amplitude 6 (gain table),
//     in interpolated mode phase 1 and fill 1, then 108 residual values (54 when interpolated).
// Version 1 streams (the default) put a marker byte before each frame's bits and end each frame on
// a byte boundary; a marker of 0xEE means a raw patch follows the frame's bits: offset and count
// (signed 16-bit big-endian) and count signed 16-bit big-endian samples that replace the frame's
// output from that offset on. Version 0 streams run frame after frame bit by bit.
//
// Damage. Decoding never reads past the bytes fed; what would lie beyond reads as zero bits. A
// frame whose first subframe has a lag above 216 (reaching before the kept excitation) or whose
// large value's run of 1 bits outlasts the bytes fed is corrupt: it decodes as silence and the
// next frame starts from cleared histories (counted; one debug message per decoder). A raw patch
// is clipped to its frame.
//
// Objects come from Snd::CODANew and go back through Snd::CODADelete; new gives null when no
// allocator is installed or nothing fits. One thread at a time, with the library lock held.

#include "platform/types.h"

#include <cstddef>

namespace Snd {

constexpr int QL_FRAMESAMPLES = 432;
constexpr int QL_SUBFRAMESAMPLES = 108;
constexpr int QL_HISTORYSAMPLES = 324; // the excitation of the last three subframes
constexpr int QL_POLES = 12;
constexpr int QL_MAXFIRSTLAG = 216;    // the longest lag the first subframe can reach back
constexpr u8 QL_PATCHMARKER = 0xEE;

extern const float (&coeff_table)[64]; // reflection coefficients, odd-symmetric about index 32
extern const u8 bitmask[9];         // 0, 1, 3, ... 255

// One variable-length code: the context after it, its length in bits and its value (or one of
// the two escapes).
struct QLDECODEENTRY {
    u8 next;
    u8 length;
    s8 value;
};
constexpr s8 QL_LARGEVALUE = 64; // a run of 1 bits ended by 0, then a sign bit: +-(7 + ones)
constexpr s8 QL_ZERORUN = 65;    // 6 bits r: r + 7 zeros
extern const QLDECODEENTRY decode_table[29];
extern const u8 (&index_table)[2][256]; // [context][next 8 bits] -> decode_table entry

struct QUILLSTATE_CODA {
    // Bit reader: `buffer` holds `count` (8 to 15) unread bits; `pos` is the next byte to load.
    const u8* data;
    u32 size; // bytes fed
    u32 pos;
    u32 buffer;
    s32 count;
    s32 overrun; // a large value's run ended past the bytes fed

    s32 interpolated;
    s32 threshold;
    float gain[64];
    float k[QL_POLES];
    float synthesis[QL_POLES];                              // the last outputs, oldest first
    float excitation[QL_HISTORYSAMPLES + QL_FRAMESAMPLES]; // history, then this frame's
    float frame[QL_FRAMESAMPLES];                           // this frame's output
};

u32 getbits(QUILLSTATE_CODA* s, int n); // n <= 8
void discardbits(QUILLSTATE_CODA* s, int n);
// Starts the bit reader on byte `pos` of the run.
void startbits(QUILLSTATE_CODA* s, u32 pos);
// Reads the residual values for positions 0, step, 2 step ... below 108 of `out`.
void readsamples(QUILLSTATE_CODA* s, int variable, float* out, int step);
// Fills the positions of the other parity than `phase` from the coded ones around them.
void interpolate(float* r, int phase);
// Reflection coefficients k[0..11] to direct-form coefficients a[0..11] of
// y[n] = e[n] + sum a[i] y[n - 1 - i].
void reftolpc(const float* k, float* a);
// Runs the synthesis filter over n samples of x in place, keeping the last outputs.
void filter(QUILLSTATE_CODA* s, const float* a, float* x, int n);
// Decodes one frame into s->frame; false when the frame was corrupt (it is then silent and the
// histories are cleared).
bool decodeqlt(QUILLSTATE_CODA* s);

struct QLFSTATE {
    u32 bitbuffer;
    s32 undelivered; // samples of the current frame not yet delivered
    s32 reset;       // the next Feed reads a stream header and clears the histories
};

class CQLBLKDecf {
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    CQLBLKDecf();

    // 0, or -1 (the run is not taken) when data is null or the previous run still has samples to
    // deliver. Coefficients and histories carry over unless the reset flag is set.
    int Feed(void* data, int bytes, int samples);
    // Writes up to n samples at *out and returns how many; 0 when the run is used up.
    int Decode(float** out, int n);
    void GetState(QLFSTATE* state) const;
    void SetState(const QLFSTATE* state, int);
    void SetCodecVersion(int version); // 0 or 1

    int CorruptFrames() const { return m_corrupt; }

private:
    void initqlt();
    void nextFrameStart();
    void deliver(float** dst, int* left);

    QUILLSTATE_CODA m_state;
    s32 m_undelivered;
    u32 m_framestart; // byte of the current frame's marker, or of the raw patch after a frame
    s16 m_patchoffset;
    s16 m_patchcount;
    s32 m_remaining;
    s32 m_bytes;
    u8 m_reset;
    u8 m_patchpending;
    u8 m_version;
    u8 m_reported;
    s32 m_corrupt;
};

} // namespace Snd
