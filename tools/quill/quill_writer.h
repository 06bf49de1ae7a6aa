#pragma once
// A field-level QUILL writer (format in lib/audio/sndql.h), for tests, fuzz seeds and the mixer,
// bank and disc writers. It writes the fields it is given, as they are: it does not analyse
// speech, and it writes out-of-range lags, patches that do not fit their frame or large values with
// long runs just as readily (hostile streams).
//
// Residuals are given as codes: plain values, zero runs (r + 7 zeros, r 0..63) and large values.
// The coding (ternary or variable-length) follows from the frame's first index and the stream's
// threshold, as in the decoder; the writer keeps the two-context state of the variable-length code.

#include "platform/types.h"

#include <optional>
#include <vector>

namespace tools::quill {

// Reflection indices that give a coefficient of 0.
constexpr int kZeroIndex6 = 32;
constexpr int kZeroIndex5 = 16;

struct Header {
    int interpolated = 0;
    int t = 0; // threshold 32 - t
    int b = 0; // first gain (b + 1) x 8
    int s = 0; // gain ratio 1.04 + 0.001 s
    int threshold() const { return 32 - t; }
};

struct ResidualCode {
    enum Kind { Value, ZeroRun, Large } kind = Value;
    int value = 0; // Value: -6..6 (ternary: -2, 0, 2); ZeroRun: r; Large: +-(7 + ones)
};

struct Subframe {
    int lag = 0; // pitch lag 108 + lag
    int gain = 0; // pitch gain / 15
    int amplitude = 0;
    int phase = 0; // interpolated mode only
    int fill = 0;
    std::vector<ResidualCode> residual; // 108 values' worth (54 when interpolated)
};

struct Patch {
    s16 offset = 0;
    s16 count = 0;
    std::vector<s16> samples; // written as given, whatever the count says
};

struct Frame {
    int index[12] = {kZeroIndex6, kZeroIndex6, kZeroIndex6, kZeroIndex6, kZeroIndex5, kZeroIndex5,
                     kZeroIndex5, kZeroIndex5, kZeroIndex5, kZeroIndex5, kZeroIndex5, kZeroIndex5};
    Subframe sub[4];
    std::optional<Patch> patch; // version 1 only
    u8 marker = 0;              // version 1: the marker when there is no patch
};

struct Stream {
    int version = 1;
    bool withHeader = true; // a stream that continues after a reset-free Feed has none
    Header header;
    std::vector<Frame> frames;
};

std::vector<u8> write(const Stream& stream);

// Codes for coded values: runs of 7 or more zeros become zero runs (at most 70 each), values
// beyond +-6 large values; ternary coding takes the sign of each value (-2, 0, +2).
std::vector<ResidualCode> residual_codes(const std::vector<int>& values, bool variable);

// A stream of random but well-formed frames (lags within the history, moderate values), for
// benchmarks and fuzz seeds.
Stream random_stream(u32 seed, int frames, int version, bool interpolated);

// Least significant bit first, as the decoder reads.
class BitWriter {
public:
    void put(u32 value, int bits);
    void put_code(const char* bits); // a bit string in reading order
    void align();                    // to the next byte boundary with zero bits
    void put_byte(u8 b);             // aligned
    const std::vector<u8>& bytes() const { return m_bytes; }

private:
    std::vector<u8> m_bytes;
    int m_bit = 0; // bits used in the last byte (0 = aligned)
};

} // namespace tools::quill
