// The coefficient code table against the standard's table, checked independently of its
// transcription: the length of every run/level pair listed a second way, prefix-freeness and
// completeness, and every bit string decoded through the decoder's lookups.

#include "tests/mad/mad_fixture.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace mad_test;

// Code lengths without the sign bit, per run, for levels 1, 2, 3 ... as DCT coefficient table zero
// lists them (the form for coefficients after the first).
std::vector<std::vector<int>> lengthsByRun() {
    std::vector<int> run0 = {2, 4, 5, 7, 8, 8, 10, 12, 12, 12, 12, 13, 13, 13, 13};
    run0.insert(run0.end(), 16, 14); // levels 16-31
    run0.insert(run0.end(), 9, 15);  // levels 32-40
    std::vector<int> run1 = {3, 6, 8, 10, 12, 13, 13};
    run1.insert(run1.end(), 7, 15); // levels 8-14
    run1.insert(run1.end(), 4, 16); // levels 15-18
    std::vector<std::vector<int>> table = {
        run0, run1, {4, 7, 10, 12, 13}, {5, 8, 12, 13}, {5, 10, 12}, {6, 10, 13}, {6, 12, 16}, {6, 12},
        {7, 12}, {7, 13}, {8, 13}, {8, 16}, {8, 16}, {8, 16}, {10, 16}, {10, 16}, {10, 16},
    };
    for (int run = 17; run <= 21; run++)
        table.push_back({12});
    for (int run = 22; run <= 26; run++)
        table.push_back({13});
    for (int run = 27; run <= 31; run++)
        table.push_back({16});
    return table;
}

std::string bitsOf(MAD_CODEBITS c) {
    std::string s;
    for (int i = c.length - 1; i >= 0; i--)
        s += ((c.code >> i) & 1) ? '1' : '0';
    return s;
}

TEST(MadCodes, EveryRunLevelPairHasTheStandardsLength) {
    std::map<std::pair<int, int>, int> expected;
    std::vector<std::vector<int>> byRun = lengthsByRun();
    for (size_t run = 0; run < byRun.size(); run++)
        for (size_t level = 0; level < byRun[run].size(); level++)
            expected[{int(run), int(level) + 1}] = byRun[run][level];
    ASSERT_EQ(expected.size(), 111u);

    std::map<std::pair<int, int>, int> actual;
    for (const MAD_CODE& c : madcodes) {
        bool fresh = actual.emplace(std::make_pair(int(c.run), int(c.level)), madcodebits(c.bits).length).second;
        EXPECT_TRUE(fresh) << "run " << int(c.run) << " level " << int(c.level) << " listed twice";
    }
    EXPECT_EQ(actual, expected);
}

TEST(MadCodes, CodesWithEndOfBlockAndEscapeArePrefixFreeAndLeaveOnlyTwelveZeros) {
    std::vector<std::string> codes = {bitsOf(MAD_END_OF_BLOCK), bitsOf(MAD_ESCAPE)};
    for (const MAD_CODE& c : madcodes)
        codes.push_back(bitsOf(madcodebits(c.bits)));
    for (size_t i = 0; i < codes.size(); i++)
        for (size_t j = 0; j < codes.size(); j++)
            if (i != j) {
                EXPECT_NE(codes[j].rfind(codes[i], 0), 0u) << codes[i] << " is a prefix of " << codes[j];
            }
    // Kraft sum in units of 2^-16: the codes cover everything but the prefix of twelve zeros.
    long sum = 0;
    for (const std::string& c : codes)
        sum += 1L << (16 - c.size());
    EXPECT_EQ(sum, (1L << 16) - (1L << 4));
    EXPECT_EQ(MAD_ESCAPE.code, 1u);
    EXPECT_EQ(MAD_ESCAPE.length, 6);
}

TEST(MadCodes, SignedRowsSplitByLength) {
    EXPECT_EQ(encodetbl1[0].length, 2u);
    EXPECT_EQ(encodetbl1[0].code, 0x8000u);
    for (size_t i = 1; i < encodetbl1.size(); i++)
        EXPECT_LE(encodetbl1[i].length, 13u) << i;
    for (const MAD_ENCODEROW& row : encodetbl2) {
        // 14 to 17 bits less the eight zeros; the stored code starts at the ninth bit.
        EXPECT_GE(row.length, 6u);
        EXPECT_LE(row.length, 9u);
    }
    // Run 0, level -1: 11 and the sign bit 1.
    EXPECT_EQ(encodetbl1[2].length, 3u);
    EXPECT_EQ(encodetbl1[2].value, 1023u);
    EXPECT_EQ(encodetbl1[2].code, 0xE000u);
}

// Every 17-bit string (followed by zeros) decodes through the decoder's lookups to the one code
// that is its prefix: a table code and its sign, the end of block, or the escape; strings of
// twelve leading zeros are refused.
TEST(MadCodes, EveryBitStringDecodesToExactlyOneCode) {
    struct Known {
        u32 bits;
        int length; // with the sign bit
        int run;
        int level;
    };
    std::vector<Known> known;
    for (const MAD_CODE& c : madcodes) {
        MAD_CODEBITS b = madcodebits(c.bits);
        known.push_back({b.code << 1, b.length + 1, c.run, c.level});
        known.push_back({(b.code << 1) | 1, b.length + 1, c.run, -int(c.level)});
    }
    constexpr int kBits = 17;
    for (u32 s = 0; s < (1u << kBits); s++) {
        const Known* match = nullptr;
        int matches = 0;
        for (const Known& k : known) {
            if ((s >> (kBits - k.length)) == k.bits) {
                match = &k;
                matches++;
            }
        }
        bool endOfBlock = (s >> (kBits - 2)) == 0b10;
        bool escape = (s >> (kBits - 6)) == 0b000001;
        bool twelveZeros = (s >> (kBits - 12)) == 0;
        ASSERT_EQ(matches + endOfBlock + escape + twelveZeros, 1) << "bits " << std::hex << s;

        // The string at the top of a 32-bit stream.
        u32 word = s << (32 - kBits);
        u8 stream[8] = {u8(word >> 16), u8(word >> 24), u8(word), u8(word >> 8), 0, 0, 0, 0};
        MAD_initdecode(stream, 0, 1, sizeof stream);
        int run = -1, level = 0;
        int kind = madnextcode(&run, &level);
        if (twelveZeros) {
            ASSERT_EQ(kind, -1) << std::hex << s;
        } else if (endOfBlock) {
            ASSERT_EQ(kind, 0) << std::hex << s;
            ASSERT_EQ(madbitsconsumed(), 2);
        } else if (escape) {
            ASSERT_EQ(kind, 1) << std::hex << s;
            ASSERT_EQ(madbitsconsumed(), 22);
            ASSERT_EQ(level, static_cast<s32>((s << 21) & 0xFFC00000u) >> 22) << std::hex << s;
        } else {
            ASSERT_EQ(kind, 1) << std::hex << s;
            ASSERT_EQ(run, match->run) << std::hex << s;
            ASSERT_EQ(level, match->level) << std::hex << s;
            ASSERT_EQ(madbitsconsumed(), match->length) << std::hex << s;
        }
    }
}

} // namespace
