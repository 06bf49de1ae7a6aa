// CRCs and the class-name hash.

#include "source/system/crc.h"
#include "source/system/serialize.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks the direct CRC functions against known values and against a configurable engine that
// serves as the reference. The engine is itself checked with several parameter sets, so agreement
// between the two carries weight. Bit reflection and the separate class-name hash are tested on
// their own.
TEST(Crc, StringCrcIsStandardCrc32AndMatchesTheBitwiseEngine) {
    EXPECT_EQ(GetStringCRC(nullptr), 0u);
    // With no bytes fed, the register stays at 0xFFFFFFFF and its final inversion gives 0.
    EXPECT_EQ(GetStringCRC(""), 0u);
    struct Case {
        const char* text;
        u32 crc;
    } cases[] = {
        {"123456789", 0xCBF43926u},  {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"\xff\x80 high bytes", 0u}, // checked against the engine only
    };
    for (const Case& c : cases) {
        CCRC engine;
        engine.SetCRC32();
        engine.Feed(c.text, std::strlen(c.text));
        // A zero marks a text without a fixed expected value; it is compared with the engine only.
        if (c.crc) {
            EXPECT_EQ(GetStringCRC(c.text), c.crc) << c.text;
        }
        EXPECT_EQ(engine.Value(), GetStringCRC(c.text)) << c.text;
        EXPECT_EQ(GetStringCRC(c.text, std::strlen(c.text)), GetStringCRC(c.text));
    }
}

// The eight-bytes-a-step form over lengths around its step, fed whole or in two pieces.
TEST(Crc, LongDataInPiecesMatchesTheBitwiseEngine) {
    unsigned char data[300];
    // The shifted term changes every eight bytes, so neighbouring blocks do not simply repeat one
    // pattern.
    for (size_t i = 0; i < sizeof data; ++i)
        data[i] = static_cast<unsigned char>(i * 37 + (i >> 3));
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 300u}) {
        CCRC engine;
        engine.SetCRC32();
        engine.Feed(data, length);
        EXPECT_EQ(GetStringCRC(data, length), engine.Value()) << length;
        for (size_t split : {size_t(0), length / 3, length}) {
            // The raw register is passed from piece to piece and inverted only once, at the end.
            // Splits at 0 and at the full length make one piece empty, which must leave the
            // register unchanged.
            const u32 reg = Crc32Update(Crc32Update(0xFFFFFFFFu, data, split), data + split, length - split);
            EXPECT_EQ(~reg, engine.Value()) << length << " split at " << split;
        }
    }
}

TEST(Crc, EngineParameterSets) {
    // Check values of well-known CRC variants over "123456789": reflected and not, other widths.
    struct Case {
        u32 width, polynomial, initial, reflect, finalXor, check;
    } cases[] = {
        {32, 0x04C11DB7u, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xCBF43926u}, // the CRC-32 of zlib
        {32, 0x04C11DB7u, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFC891918u}, // not reflected
        {32, 0x04C11DB7u, 0xFFFFFFFFu, 0, 0x00000000u, 0x0376E6E7u},
        {16, 0x1021u, 0xFFFFu, 0, 0x0000u, 0x29B1u}, // 16 bits
        {16, 0x8005u, 0x0000u, 1, 0x0000u, 0xBB3Du}, // 16 bits, reflected
    };
    for (const Case& c : cases) {
        // The mask covers the width, 0xFFFF for 16 bits. Width 32 is handled apart because
        // shifting a 32-bit value by 32 is undefined.
        CCRC crc{c.width,
                 c.width == 32 ? 0xFFFFFFFFu : (1u << c.width) - 1,
                 c.polynomial,
                 c.initial,
                 c.reflect,
                 c.finalXor,
                 0};
        crc.Reset();
        for (const char* p = "123456789"; *p; ++p)
            crc += static_cast<unsigned char>(*p);
        EXPECT_EQ(crc.Value(), c.check) << std::hex << c.check;
    }
}

// Only the low `bits` bits are reversed and the rest stay: 0xABCD over 4 bits turns 1101 into
// 1011, giving 0xABCB. Zero bits changes nothing.
TEST(Crc, Reflect) {
    struct Case {
        u32 value, bits, expected;
    } cases[] = {
        {0x1, 8, 0x80},        {0x100, 8, 0x100},    {0x1, 32, 0x80000000u}, {0x12345678u, 0, 0x12345678u},
        {0xABCDu, 4, 0xABCBu}, {0x80000000u, 32, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCRC::u4Reflect(c.value, c.bits), c.expected) << c.value << "/" << c.bits;
}

// The last two names hold bytes above 0x7F, which are negative as signed characters: 0xE9 counts
// as -23. Treating them as unsigned would change the hash.
TEST(Crc, HashClassNameUsesSignedCharactersAndArithmeticShifts) {
    struct Case {
        const char* name;
        u32 hash;
    } cases[] = {
        {"", 0u},
        {"PartitionNode", 0xD03ADA74u},
        {"BranchNode", 0xFDE58C09u},
        {"LeafNode", 0x5663B978u},
        {"Norv::Character::AnimationOperation", 0x438F3896u},
        {"caf\xe9", 0xE7BAA70Fu},
        {"\xff\xfe\x80", 0xDBCA00EAu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashClassName(c.name), c.hash) << c.name;
}
