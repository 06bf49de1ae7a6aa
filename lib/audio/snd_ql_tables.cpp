// QUILL's tables: the reflection coefficients, the bit masks and the two-context variable-length
// residual code.
#include "lib/audio/sndql.h"

namespace Snd {

namespace {

constexpr float kQlUpperCoefficients[31] = {
    0.051587f, 0.103175f, 0.154762f, 0.206349f, 0.257937f, 0.309524f, 0.361111f, 0.412698f,
    0.464286f, 0.515873f, 0.567460f, 0.619048f, 0.670635f, 0.698611f, 0.724405f, 0.750198f,
    0.775992f, 0.801786f, 0.827579f, 0.853373f, 0.879167f, 0.904960f, 0.930754f, 0.951637f,
    0.958085f, 0.964534f, 0.970982f, 0.977431f, 0.983879f, 0.990327f, 0.996776f};

struct QlCoefficients {
    float v[64];
};

// Entries 33..63 as listed, 32 - i = -(32 + i), entries 0 and 32 zero.
constexpr QlCoefficients buildQlCoefficients() {
    QlCoefficients t{};
    for (int i = 1; i <= 31; i++) {
        t.v[32 + i] = kQlUpperCoefficients[i - 1];
        t.v[32 - i] = -kQlUpperCoefficients[i - 1];
    }
    return t;
}
constexpr QlCoefficients kQlCoefficients = buildQlCoefficients();

// The codes as bit strings in reading order, with their decode_table entries.
struct QlCode {
    const char* bits;
    u8 entry;
};
constexpr QlCode kQlCodes[2][15] = {
    {{"00", 0},
     {"10", 1},
     {"01", 2},
     {"1101", 3},
     {"1100", 4},
     {"11101", 5},
     {"11100", 6},
     {"111101", 7},
     {"111100", 8},
     {"1111101", 9},
     {"1111100", 10},
     {"11111101", 11},
     {"11111100", 12},
     {"11111110", 13},
     {"11111111", 14}},
    {{"00", 0},
     {"011", 15},
     {"010", 16},
     {"101", 17},
     {"100", 18},
     {"1101", 19},
     {"1100", 20},
     {"11101", 21},
     {"11100", 22},
     {"111101", 23},
     {"111100", 24},
     {"1111101", 25},
     {"1111100", 26},
     {"1111110", 27},
     {"1111111", 28}},
};

struct QlIndex {
    u8 v[2][256];
};

// Every 8-bit look-ahead maps to the one code it starts with (the codes are complete and prefix
// free, so exactly one matches).
constexpr QlIndex buildQlIndex() {
    QlIndex t{};
    for (int context = 0; context < 2; context++) {
        for (int peek = 0; peek < 256; peek++) {
            for (const QlCode& code : kQlCodes[context]) {
                bool match = true;
                for (int i = 0; code.bits[i]; i++)
                    match = match && ((peek >> i) & 1) == (code.bits[i] == '1' ? 1 : 0);
                if (match) t.v[context][peek] = code.entry;
            }
        }
    }
    return t;
}
constexpr QlIndex kQlIndex = buildQlIndex();

} // namespace

const float (&coeff_table)[64] = kQlCoefficients.v;

const u8 bitmask[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

const QLDECODEENTRY decode_table[29] = {
    // context 0
    {0, 2, 0},
    {0, 2, 1},
    {0, 2, -1},
    {1, 4, 2},
    {1, 4, -2},
    {1, 5, 3},
    {1, 5, -3},
    {1, 6, 4},
    {1, 6, -4},
    {1, 7, 5},
    {1, 7, -5},
    {1, 8, 6},
    {1, 8, -6},
    {1, 8, QL_LARGEVALUE},
    {0, 8, QL_ZERORUN},
    // context 1 (its "00" shares entry 0)
    {0, 3, 1},
    {0, 3, -1},
    {1, 3, 2},
    {1, 3, -2},
    {1, 4, 3},
    {1, 4, -3},
    {1, 5, 4},
    {1, 5, -4},
    {1, 6, 5},
    {1, 6, -5},
    {1, 7, 6},
    {1, 7, -6},
    {1, 7, QL_LARGEVALUE},
    {0, 7, QL_ZERORUN},
};

const u8 (&index_table)[2][256] = kQlIndex.v;

} // namespace Snd
