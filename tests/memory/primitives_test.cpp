// Memory primitives, the QPack header reader, ChangeEndian and the checked byte accessors.

#include "lib/system/mem.h"
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The whole 96-byte buffer is returned, not just the filled part, so a test also sees bytes
// written before offset or past offset + count: they no longer read 0x77. The 64-byte alignment
// makes offset alone decide how the fill's start is aligned. Callers must keep offset + count
// within 96.
std::vector<u8> filled(int offset, int count, int value) {
    alignas(64) u8 buffer[96];
    std::memset(buffer, 0x77, sizeof buffer);
    MEM_fill(buffer + offset, value, count);
    return std::vector<u8>(buffer, buffer + sizeof buffer);
}

TEST(MemFill, WordsAreBigEndianHeadAndTailUseTheLowBytes) {
    // Aligned: the pattern's bytes in the console's order.
    std::vector<u8> b = filled(0, 8, int(0xDEADBEEF));
    EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 9),
              (std::vector<u8>{0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF, 0x77}));
    // Odd start: low byte, then low half-word up to the boundary, then words; tail half-word, byte.
    b = filled(1, 10, 0x11223344);
    // The ten bytes split as 1 + 2 + 4 + 2 + 1, so index 11 must still hold the background.
    EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 12),
              (std::vector<u8>{0x77, 0x44, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x33, 0x44, 0x44, 0x77}));
    // From offset 2 a half-word reaches the boundary at 4 and one byte remains, so no whole word
    // is written.
    b = filled(2, 3, 0x11223344);
    EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 6),
              (std::vector<u8>{0x77, 0x77, 0x33, 0x44, 0x44, 0x77}));
    // The frame buffer's black pixel pair reads Y0 U Y1 V in memory.
    b = filled(0, 4, 0x10801080);
    EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 4), (std::vector<u8>{0x10, 0x80, 0x10, 0x80}));
    // Uniform patterns fill every byte, whatever the alignment and length.
    for (int offset = 0; offset < 8; ++offset) {
        // The longest run, 70 bytes from offset 7, ends at 77 and leaves background behind it to
        // check.
        for (int count : {0, 1, 2, 3, 5, 31, 33, 70}) {
            b = filled(offset, count, 0x5A5A5A5A);
            for (int i = 0; i < 96; ++i)
                ASSERT_EQ(b[size_t(i)], (i >= offset && i < offset + count) ? 0x5A : 0x77)
                    << offset << " " << count;
        }
    }
    u8 untouched = 3;
    // Zero and negative counts must write nothing; a negative count taken as unsigned would run
    // far past the variable. The one-byte clear below shows that a positive count does write.
    MEM_fill(&untouched, 0, -4);
    MEM_clear(&untouched, 0);
    EXPECT_EQ(untouched, 3);
    MEM_clear(&untouched, 1);
    EXPECT_EQ(untouched, 0);
}

TEST(MemCopy, OverlappingRangesShiftCorrectlyBothWays) {
    // A negative shift needs a copy from the front, a positive one from the back. Copying forwards
    // with shift 1 would spread byte 16 over the whole range. The destinations span indices 11 to
    // 54, inside the buffer.
    for (int shift : {-5, -2, -1, 1, 2, 4, 7}) {
        u8 buffer[64];
        for (int i = 0; i < 64; ++i)
            buffer[i] = u8(i);
        const int src = 16;
        MEM_move(buffer + src + shift, buffer + src, 32);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(buffer[src + shift + i], u8(src + i)) << "shift " << shift;
        // The move has overwritten part of the source, so the pattern is laid down again before
        // the second copy.
        for (int i = 0; i < 64; ++i)
            buffer[i] = u8(i);
        // MEM_copy is held to the same overlap rule as MEM_move, which memcpy would not promise.
        MEM_copy(buffer + src + shift, buffer + src, 32);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(buffer[src + shift + i], u8(src + i)) << "copy shift " << shift;
    }
    u8 x[4] = {1, 2, 3, 4};
    // Had the empty copy moved even one byte, x[0] would be 2.
    MEM_copy(x, x + 1, 0);
    MEM_copy(x, x, 4);
    EXPECT_EQ(x[0], 1);
}

std::vector<u8> qpack(std::initializer_list<u8> bytes) {
    return std::vector<u8>(bytes);
}

TEST(SizeQPack, HeaderFormsAndStreamLength) {
    int packed = 0;
    // First byte 0x10: size at 2-4; the stream behind it is the end command alone.
    std::vector<u8> plain = qpack({0x10, 0xFB, 0x01, 0x02, 0x03, 0xFC});
    EXPECT_EQ(sizeqpack(plain.data(), int(plain.size()), &packed), 0x010203);
    EXPECT_EQ(packed, 6);
    EXPECT_EQ(sizeqpack(plain.data(), int(plain.size()), nullptr), 0x010203);
    // First byte 0x11: a 3-byte field first, size at 5-7.
    std::vector<u8> marked = qpack({0x11, 0xFB, 9, 9, 9, 0x00, 0x10, 0x00, 0xFF, 1, 2, 3});
    EXPECT_EQ(sizeqpack(marked.data(), int(marked.size()), &packed), 0x1000);
    // Eight header bytes, the end command 0xFF and its 3 literals make 12.
    EXPECT_EQ(packed, 12);
    // A null pointer with no bytes gives 0, whereas a non-null buffer too short for its header
    // gives -1.
    EXPECT_EQ(sizeqpack(nullptr, 0, &packed), 0);
}

TEST(SizeQPack, EveryCommandFormCountsItsBytesAndLiterals) {
    struct Case {
        std::vector<u8> stream; // behind the 5-byte header
        // Written as a sum: header, then each command with its operands, then its literals. In the
        // second case 0xC0 >> 6 gives 3 literals, and 0xFD ends the stream with 0xFD & 3 = 1 more.
        int length;             // of the whole block
    };
    const Case cases[] = {
        {{0x03, 0x00, 'a', 'b', 'c', 0xFC}, 5 + 2 + 3 + 1}, // 0x00-0x7F: 2 bytes, c & 3 literals
        {{0x80, 0xC0, 0x00, 'a', 'b', 'c', 0xFD, 'z'}, 5 + 3 + 3 + 1 + 1}, // 0x80-0xBF: 3, second >> 6
        {{0xC2, 0, 0, 0, 'a', 'b', 0xFC}, 5 + 4 + 2 + 1},                  // 0xC0-0xDF: 4 bytes, c & 3
        {{0xE0, 1, 2, 3, 4, 0xFC}, 5 + 1 + 4 + 1},                         // 0xE0: 4 literals
        {{0xFF, 1, 2, 3}, 5 + 1 + 3},                                      // end with 3 literals
    };
    for (const Case& c : cases) {
        std::vector<u8> block = {0x10, 0xFB, 0, 1, 0};
        block.insert(block.end(), c.stream.begin(), c.stream.end());
        int packed = 0;
        // The size comes from the header, not from decoding: the 0xE0 stream holds only four
        // literals, yet 256 is expected.
        EXPECT_EQ(sizeqpack(block.data(), int(block.size()), &packed), 256);
        EXPECT_EQ(packed, c.length);
    }
    // 0xFB: ((0x1B) << 2) + 4 = 112 literal bytes.
    std::vector<u8> longest = {0x10, 0xFB, 0, 0, 1, 0xFB};
    // The filler 0x55 would itself read as a command, so a wrong literal count would not land on
    // the 0xFC.
    longest.resize(longest.size() + 112, 0x55);
    longest.push_back(0xFC);
    int packed = 0;
    EXPECT_EQ(sizeqpack(longest.data(), int(longest.size()), &packed), 1);
    EXPECT_EQ(packed, 6 + 112 + 1);
}

TEST(SizeQPack, TruncatedHeadersAndStreamsAreRefused) {
    const std::vector<u8> good = {0x10, 0xFB, 0, 1, 0, 0xC2, 0, 0, 0, 'a', 'b', 0xE0, 1, 2, 3, 4, 0xFD, 'z'};
    int packed = 0;
    ASSERT_EQ(sizeqpack(good.data(), int(good.size()), &packed), 256);
    ASSERT_EQ(packed, int(good.size()));
    // The cuts fall inside the header, operands and literals and just before commands. The full
    // length is left out because it is valid. Resetting packed shows that each failing call stores
    // -1 itself.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        packed = 0;
        EXPECT_EQ(sizeqpack(good.data(), int(cut), &packed), -1) << cut;
        EXPECT_EQ(packed, -1) << cut;
    }
    // Without the packed size only the header must be there.
    EXPECT_EQ(sizeqpack(good.data(), 5, nullptr), 256);
    EXPECT_EQ(sizeqpack(good.data(), 4, nullptr), -1);
    const std::vector<u8> marked = {0x11, 0xFB, 0, 0, 0, 0, 1};
    // With 0x11 the size ends at byte 7, so seven bytes miss its last one.
    EXPECT_EQ(sizeqpack(marked.data(), int(marked.size()), nullptr), -1);
    // A stream with no end command runs into the end of the buffer.
    const std::vector<u8> endless = {0x10, 0xFB, 0, 0, 8, 0x00, 0x00, 0x00, 0x00};
    // The four zeros form two complete commands without literals; the failure comes when the next
    // command is looked for.
    EXPECT_EQ(sizeqpack(endless.data(), int(endless.size()), &packed), -1);
    EXPECT_EQ(sizeqpack(good.data(), -5, &packed), -1);
}

TEST(ChangeEndianTest, ReversesBytesOfEachWidthInPlace) {
    unsigned int u = 0x11223344u;
    EXPECT_EQ(&ChangeEndian(u), &u);
    EXPECT_EQ(u, 0x44332211u);
    ChangeEndian(u);
    EXPECT_EQ(u, 0x11223344u);
    int i = 0x01020304;
    ChangeEndian(i);
    EXPECT_EQ(i, 0x04030201);
    unsigned short us = 0x1234;
    ChangeEndian(us);
    EXPECT_EQ(us, 0x3412);
    short s = short(0x80FF);
    ChangeEndian(s);
    EXPECT_EQ(s, short(0xFF80));
    // Results are compared as bits because a NaN never equals itself, and a reversed value may be
    // a denormal: 1.0f, 0x3F800000, becomes 0x0000803F.
    for (u32 bits : {0x7FA00001u, 0x7FC00000u, 0x00000001u, 0x80000000u, 0x3F800000u}) {
        float f = std::bit_cast<float>(bits);
        ChangeEndian(f);
        EXPECT_EQ(std::bit_cast<u32>(f), __builtin_bswap32(bits));
        ChangeEndian(f);
        EXPECT_EQ(std::bit_cast<u32>(f), bits); // signalling NaN and denormal bits survive
    }
}

TEST(Bytes, ViewReadsBothOrdersAndRefusesOutOfBounds) {
    const u8 data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 'h', 'i', 0, 'x'};
    ByteView v(data, sizeof data);
    EXPECT_EQ(v.be_u16(0), 0x1234);
    EXPECT_EQ(v.le_u16(0), 0x3412);
    EXPECT_EQ(v.be_u24(1), 0x345678u);
    EXPECT_EQ(v.be_u32(0), 0x12345678u);
    EXPECT_EQ(v.le_u32(0), 0x78563412u);
    EXPECT_EQ(v.be_u64(0), 0x123456789ABCDEF0ull);
    EXPECT_EQ(v.be_s16(4), s16(0x9ABC));
    EXPECT_STREQ(v.cstr(8), "hi");
    EXPECT_TRUE(v.ok());
    EXPECT_EQ(v.be_u32(9), 0u); // 3 bytes left
    EXPECT_FALSE(v.ok());
    // The failed read leaves ok() false, so the remaining checks start with a fresh view.
    ByteView w(data, sizeof data);
    EXPECT_EQ(w.cstr(11), nullptr); // no terminator before the end
    // Offset plus length wraps round to 1 here, so a bounds check that simply added them would
    // accept the range.
    EXPECT_EQ(w.ptr(SIZE_MAX - 2, 4), nullptr);
    EXPECT_FALSE(w.has(SIZE_MAX, 2));
    EXPECT_TRUE(w.sub(4, 8).has(0, 8));
    // Offset 13 lies beyond the 12 bytes, so even a zero-length part is out of range and comes
    // back empty.
    EXPECT_TRUE(w.sub(13, 0).empty());
    EXPECT_FALSE(w.ok());
}

TEST(Bytes, CursorStopsAtItsFirstFailure) {
    const u8 data[] = {0, 0, 0, 5, 'a', 'b', 0, 0x40, 0x49, 0x0F, 0xDB};
    ByteCursor c(data, sizeof data);
    EXPECT_EQ(c.be_u32(), 5u);
    EXPECT_STREQ(c.cstr(), "ab");
    EXPECT_FLOAT_EQ(c.be_f32(), 3.14159274f);
    EXPECT_TRUE(c.at_end());
    EXPECT_EQ(c.byte(), 0);
    EXPECT_FALSE(c.ok());
    // Position 0 is valid, but after a failure the cursor refuses every further move tried here.
    EXPECT_FALSE(c.seek(0)); // sticky
    ByteCursor d(data, 3);
    EXPECT_EQ(d.be_u32(), 0u);
    // A failed read consumes nothing; the skip of one byte would fit in the three, yet is refused
    // too.
    EXPECT_EQ(d.pos(), 0u);
    EXPECT_FALSE(d.skip(1));
}

TEST(Bytes, WriterAndFieldsRoundTrip) {
    ByteWriter w;
    w.put_be_u32(0xCAFEBABE);
    w.put_le_u16(0x1234);
    w.put_be_u24(0xABCDEF);
    w.put_cstr("okay");
    w.align(4, 0xFF);
    w.put_le_f32(1.5f);
    ASSERT_TRUE(w.patch_be_u32(0, 0x01020304));
    // Only two bytes remain at that offset, so a four-byte patch is refused.
    EXPECT_FALSE(w.patch_be_u32(w.size() - 2, 1));
    const std::vector<u8> out = w.take();
    // The fields take 4 + 2 + 3 + 5 = 14 bytes, counting the string's terminator; alignment adds
    // two 0xFF bytes and the float four.
    ASSERT_EQ(out.size(), 20u);
    ByteCursor c(out.data(), out.size());
    EXPECT_EQ(c.be_u32(), 0x01020304u);
    EXPECT_EQ(c.le_u16(), 0x1234);
    EXPECT_EQ(c.be_u24(), 0xABCDEFu);
    EXPECT_STREQ(c.cstr(), "okay");
    EXPECT_EQ(c.byte(), 0xFF);
    EXPECT_EQ(c.byte(), 0xFF);
    EXPECT_EQ(c.le_f32(), 1.5f);
    EXPECT_TRUE(c.ok() && c.at_end());

    struct Record {
        BigEndian<u16> tag;
        BigEndian<s32> count;
        LittleEndian<u32> size;
        BigEndian<f32> scale;
    };
    // 2 + 4 + 4 + 4 with no padding, so the fields sit at offsets 0, 2, 6 and 10. Starting at raw
    // + 1, that puts count at raw + 3, size at raw + 7 and scale at raw + 11.
    static_assert(sizeof(Record) == 14);
    u8 raw[15] = {};
    Record* r = reinterpret_cast<Record*>(raw + 1); // any address will do
    r->tag = 0x4142;
    r->count = -2;
    r->size = 0x10203040u;
    r->scale = 2.0f;
    EXPECT_EQ(raw[1], 0x41);
    EXPECT_EQ(load_be_u32(raw + 3), 0xFFFFFFFEu);
    // The little-endian field stores its low byte first.
    EXPECT_EQ(raw[7], 0x40);
    EXPECT_EQ(load_be_f32(raw + 11), 2.0f);
    EXPECT_EQ(s32(r->count), -2);
    EXPECT_EQ(u32(r->size), 0x10203040u);

    u8 buf[4] = {};
    ByteSpan s(buf, sizeof buf);
    EXPECT_TRUE(s.set_be_u16(2, 0xAABB));
    // Bytes 1 to 4 would overrun the four-byte span by one; the refused write must leave buf[1]
    // untouched.
    EXPECT_FALSE(s.set_le_u32(1, 1));
    EXPECT_EQ(buf[2], 0xAA);
    EXPECT_EQ(buf[1], 0);
}

} // namespace
