#pragma once
// The coefficient codes of MAD video, shared by the decoder's lookup tables and the test encoder.
//
// `madcodes` is the one transcription: the 111 run/level codes of the DCT coefficient table zero
// of ISO/IEC 13818-2 (Table B.14; the same codes as ISO/IEC 11172-2), in the form used for every
// coefficient after the first (run 0, level 1 is "11"), without their sign bit. In the stream each
// code is followed by a sign bit (0 positive, 1 negative). The end of a block is "10"; the escape is
// "000001" followed by a 10-bit two's-complement level and a 6-bit run (22 bits in all), outside
// this table. No code begins with twelve zero bits.
//
// `encodetbl1` and `encodetbl2` are the signed rows the decoder builds its lookups from, generated
// here at compile time: four words a row (length in bits with the sign bit, run * 1024 + (level &
// 1023), 0, the code left-aligned in 16 bits). `encodetbl1` holds the end of block and then the
// codes of at most 13 bits (each code positive, then negative); `encodetbl2` the codes of 14 to 17
// bits with their eight leading zero bits removed, the length counting the remaining bits.

#include "platform/types.h"

#include <array>

struct MAD_CODE {
    const char* bits; // the code as the standard prints it, '0' and '1' (spaces ignored)
    u8 run;
    u8 level; // magnitude
};

inline constexpr int MAD_CODE_COUNT = 111;

inline constexpr MAD_CODE madcodes[MAD_CODE_COUNT] = {
    {"11", 0, 1},
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"0010 1", 0, 3},
    {"0011 1", 3, 1},
    {"0011 0", 4, 1},
    {"0001 10", 1, 2},
    {"0001 11", 5, 1},
    {"0001 01", 6, 1},
    {"0001 00", 7, 1},
    {"0000 110", 0, 4},
    {"0000 100", 2, 2},
    {"0000 111", 8, 1},
    {"0000 101", 9, 1},
    {"0010 0110", 0, 5},
    {"0010 0001", 0, 6},
    {"0010 0101", 1, 3},
    {"0010 0100", 3, 2},
    {"0010 0111", 10, 1},
    {"0010 0011", 11, 1},
    {"0010 0010", 12, 1},
    {"0010 0000", 13, 1},
    {"0000 0010 10", 0, 7},
    {"0000 0011 00", 1, 4},
    {"0000 0010 11", 2, 3},
    {"0000 0011 11", 4, 2},
    {"0000 0010 01", 5, 2},
    {"0000 0011 10", 14, 1},
    {"0000 0011 01", 15, 1},
    {"0000 0010 00", 16, 1},
    {"0000 0001 1101", 0, 8},
    {"0000 0001 1000", 0, 9},
    {"0000 0001 0011", 0, 10},
    {"0000 0001 0000", 0, 11},
    {"0000 0001 1011", 1, 5},
    {"0000 0001 0100", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"0000 0000 1101 0", 0, 12},
    {"0000 0000 1100 1", 0, 13},
    {"0000 0000 1100 0", 0, 14},
    {"0000 0000 1011 1", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
    {"0000 0000 0111 11", 0, 16},
    {"0000 0000 0111 10", 0, 17},
    {"0000 0000 0111 01", 0, 18},
    {"0000 0000 0111 00", 0, 19},
    {"0000 0000 0110 11", 0, 20},
    {"0000 0000 0110 10", 0, 21},
    {"0000 0000 0110 01", 0, 22},
    {"0000 0000 0110 00", 0, 23},
    {"0000 0000 0101 11", 0, 24},
    {"0000 0000 0101 10", 0, 25},
    {"0000 0000 0101 01", 0, 26},
    {"0000 0000 0101 00", 0, 27},
    {"0000 0000 0100 11", 0, 28},
    {"0000 0000 0100 10", 0, 29},
    {"0000 0000 0100 01", 0, 30},
    {"0000 0000 0100 00", 0, 31},
    {"0000 0000 0011 000", 0, 32},
    {"0000 0000 0010 111", 0, 33},
    {"0000 0000 0010 110", 0, 34},
    {"0000 0000 0010 101", 0, 35},
    {"0000 0000 0010 100", 0, 36},
    {"0000 0000 0010 011", 0, 37},
    {"0000 0000 0010 010", 0, 38},
    {"0000 0000 0010 001", 0, 39},
    {"0000 0000 0010 000", 0, 40},
    {"0000 0000 0011 111", 1, 8},
    {"0000 0000 0011 110", 1, 9},
    {"0000 0000 0011 101", 1, 10},
    {"0000 0000 0011 100", 1, 11},
    {"0000 0000 0011 011", 1, 12},
    {"0000 0000 0011 010", 1, 13},
    {"0000 0000 0011 001", 1, 14},
    {"0000 0000 0001 0011", 1, 15},
    {"0000 0000 0001 0010", 1, 16},
    {"0000 0000 0001 0001", 1, 17},
    {"0000 0000 0001 0000", 1, 18},
    {"0000 0000 0001 0100", 6, 3},
    {"0000 0000 0001 1010", 11, 2},
    {"0000 0000 0001 1001", 12, 2},
    {"0000 0000 0001 1000", 13, 2},
    {"0000 0000 0001 0111", 14, 2},
    {"0000 0000 0001 0110", 15, 2},
    {"0000 0000 0001 0101", 16, 2},
    {"0000 0000 0001 1111", 27, 1},
    {"0000 0000 0001 1110", 28, 1},
    {"0000 0000 0001 1101", 29, 1},
    {"0000 0000 0001 1100", 30, 1},
    {"0000 0000 0001 1011", 31, 1},
};

// A code as numbers: bits right-aligned, length without the sign bit.
struct MAD_CODEBITS {
    u32 code = 0;
    int length = 0;
};

constexpr MAD_CODEBITS madcodebits(const char* bits) {
    MAD_CODEBITS out;
    for (const char* p = bits; *p != '\0'; ++p) {
        if (*p == ' ') continue;
        out.code = (out.code << 1) | (*p == '1' ? 1u : 0u);
        out.length++;
    }
    return out;
}

inline constexpr MAD_CODEBITS MAD_END_OF_BLOCK = {0b10, 2};
inline constexpr MAD_CODEBITS MAD_ESCAPE = {0b000001, 6};

// One signed row of the decoder's source tables.
struct MAD_ENCODEROW {
    u32 length;
    u32 value; // run * 1024 + (level & 1023)
    u32 zero;
    u32 code; // left-aligned in 16 bits, sign bit included
};

inline constexpr int MAD_ENCODETBL1_ROWS = 95;
inline constexpr int MAD_ENCODETBL2_ROWS = 128;

namespace mad_codes_detail {
template <int Rows, bool Long> constexpr std::array<MAD_ENCODEROW, Rows> signedRows() {
    std::array<MAD_ENCODEROW, Rows> rows{};
    int n = 0;
    if (!Long) rows[n++] = {MAD_END_OF_BLOCK.length, 0, 0, MAD_END_OF_BLOCK.code << (16 - MAD_END_OF_BLOCK.length)};
    for (const MAD_CODE& c : madcodes) {
        MAD_CODEBITS b = madcodebits(c.bits);
        u32 length = static_cast<u32>(b.length) + 1; // with the sign bit
        if ((length > 13) != Long) continue;
        u32 code = b.code << 1;
        if (Long) length -= 8; // the eight leading zeros go
        for (int sign = 0; sign < 2; sign++) {
            int level = sign ? -c.level : c.level;
            rows[n++] = {length, c.run * 1024u + (static_cast<u32>(level) & 1023u), 0,
                         (code | static_cast<u32>(sign)) << (16 - length)};
        }
    }
    return rows;
}

// Signed rows the codes give: two per code of the table's length class, and the end of block.
constexpr int signedRowCount(bool isLong) {
    int n = isLong ? 0 : 1;
    for (const MAD_CODE& c : madcodes)
        if ((madcodebits(c.bits).length + 1 > 13) == isLong) n += 2;
    return n;
}
static_assert(signedRowCount(false) == MAD_ENCODETBL1_ROWS && signedRowCount(true) == MAD_ENCODETBL2_ROWS);
} // namespace mad_codes_detail

inline constexpr std::array<MAD_ENCODEROW, MAD_ENCODETBL1_ROWS> encodetbl1 =
    mad_codes_detail::signedRows<MAD_ENCODETBL1_ROWS, false>();
inline constexpr std::array<MAD_ENCODEROW, MAD_ENCODETBL2_ROWS> encodetbl2 =
    mad_codes_detail::signedRows<MAD_ENCODETBL2_ROWS, true>();
