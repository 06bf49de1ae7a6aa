// The save-point bit stream and the serialization calls of the game settings.

#include "tests/gameloop/gameloop_fixture.h"

#include "lib/system/vmath.h"

#include <bit>
#include <cmath>
#include <vector>

namespace {

using gameloop_test::GameloopTest;

// The fixture owns the memory and one BitBuffer over it. Save, Load and Used are static and work
// on the stream opened by SaveBegin or LoadBegin, so a test has to open one first. Settings values
// also need the serialize mode, which Write and Read set along with the stream.
class BitStream : public GameloopTest {
protected:
    // Declared before the buffer, which takes its address: members are built in this order. The
    // 0xEE filling makes it visible that SaveBegin clears the area.
    std::vector<u8> area = std::vector<u8>(BitBuffer::BYTES, 0xEE);
    BitBuffer buffer{area.data()};

    void Write() {
        g_GameSettings.m_serializeMode = SERIALIZE_WRITING;
        buffer.SaveBegin();
    }
    // Writing is closed before the same area is read again from its start.
    void Read() {
        buffer.SaveEnd();
        g_GameSettings.m_serializeMode = SERIALIZE_READING;
        buffer.LoadBegin();
    }
    // Both ends are called whichever stream the test opened, and the mode returns to idle because
    // the settings are global.
    void TearDown() override {
        buffer.SaveEnd();
        buffer.LoadEnd();
        g_GameSettings.m_serializeMode = SERIALIZE_IDLE;
        GameloopTest::TearDown();
    }
};

TEST_F(BitStream, FillsBytesFromTheLowBitAndValuesLowBitFirst) {
    buffer.SaveBegin();
    EXPECT_EQ(area[5], 0) << "SaveBegin clears the area";
    EXPECT_EQ(BitBuffer::Save(0x5, 3), 1);  // bits 1, 0, 1 -> byte bits 0-2
    // The low five of the six 1 bits go to bits 3-7: 0xF8 with the 0x05 already there is 0xFD. The
    // sixth becomes 0x01 in the next byte.
    EXPECT_EQ(BitBuffer::Save(0x3F, 6), 1); // fills bits 3-7, then bit 0 of the next byte
    EXPECT_EQ(area[0], 0xFD);
    EXPECT_EQ(area[1], 0x01);
    EXPECT_EQ(BitBuffer::Used(), 2) << "a partly filled byte counts";
    EXPECT_EQ(BitBuffer::Save(0, 7), 1);
    EXPECT_EQ(BitBuffer::Used(), 2) << "exactly two bytes";

    // The stream keeps no field boundaries. It was written as 3, 6 and 7 bits and is read here as
    // 3, 1 and 6, so the last read takes five 1 bits and the first 0 bit of the next field.
    buffer.LoadBegin();
    EXPECT_EQ(BitBuffer::Load(3), -3) << "0b101 sign-extends";
    EXPECT_EQ(BitBuffer::Load(1), 1) << "one bit is never extended";
    EXPECT_EQ(BitBuffer::Load(6), 31) << "five 1 bits, then a 0 bit: positive";
}

TEST_F(BitStream, SignExtensionOfTwoToThirtyOneBitFields) {
    struct Case {
        u32 value;
        int bits;
        s32 expected;
    };
    // A set top bit makes the field negative: 9 in four bits is 9 - 16 = -7, and 200 in eight bits
    // is 200 - 256 = -56. In nine bits the top bit of 200 is 0, so it survives. Mixed widths also
    // put the later fields across byte boundaries.
    const Case cases[] = {
        {9, 4, -7},
        {7, 4, 7},
        {1, 1, 1},
        {2, 2, -2},
        {0x40000000u, 31, -0x40000000},
        {0xFFFFFFFFu, 32, -1},
        {0x80000000u, 32, static_cast<s32>(0x80000000u)},
        {200, 9, 200},
        {200, 8, -56},
    };
    buffer.SaveBegin();
    for (const Case& c : cases)
        ASSERT_EQ(BitBuffer::Save(c.value, c.bits), 1);
    buffer.LoadBegin();
    for (const Case& c : cases)
        EXPECT_EQ(BitBuffer::Load(c.bits), c.expected) << c.value << " in " << c.bits << " bits";
}

TEST_F(BitStream, AValueThatDoesNotFitIsNotWrittenAndReadingPastTheEndGivesZero) {
    buffer.SaveBegin();
    // This fills everything except the last 32 bits, of which the next write takes 23.
    for (int i = 0; i < BitBuffer::BYTES / 4 - 1; ++i)
        ASSERT_EQ(BitBuffer::Save(0xFFFFFFFFu, 32), 1);
    ASSERT_EQ(BitBuffer::Save(0x7FFFFF, 23), 1); // 9 bits left
    EXPECT_EQ(BitBuffer::Save(0x3FF, 10), 0) << "ten bits do not fit in nine";
    EXPECT_EQ(area[BitBuffer::BYTES - 2], 0x7F);
    EXPECT_EQ(area[BitBuffer::BYTES - 1], 0x00) << "nothing of the refused value was written";
    // The refused value did not move the position either, so all nine bits are still free.
    EXPECT_EQ(BitBuffer::Save(0x1FF, 9), 1) << "nine bits still fit";
    EXPECT_EQ(BitBuffer::Used(), BitBuffer::BYTES);
    EXPECT_EQ(BitBuffer::Save(1, 1), 0) << "a full stream takes nothing";
    EXPECT_EQ(BitBuffer::Save(1, 0), 1) << "but no bits still fit";
    // Refused because the stream is full; the width alone would not be a reason.
    EXPECT_EQ(BitBuffer::Save(1, 33), 0);

    buffer.LoadBegin();
    for (int i = 0; i < BitBuffer::BYTES / 4 - 1; ++i)
        BitBuffer::Load(32);
    EXPECT_EQ(BitBuffer::Load(23), -1) << "23 one bits, sign-extended";
    EXPECT_EQ(BitBuffer::Load(10), 0) << "reading past the data gives 0";
    // The failed read of ten bits used up nothing, so the nine bits that are left can still be
    // read.
    EXPECT_EQ(BitBuffer::Load(9), -1);
    EXPECT_EQ(BitBuffer::Load(1), 0);
}

// Only a count above what is left is refused: no bits fit anywhere, and a count past 32 writes the
// value's bits and then zeros, which a read of the same count passes over.
TEST_F(BitStream, NoBitsAlwaysFitAndWideCountsPadWithZeros) {
    buffer.SaveBegin();
    const struct {
        u32 value;
        int bits, answer, used;
    } saves[] = {
        {0, 0, 1, 0},            // nothing written, yet written
        {5, -3, 1, 0},           // a negative count writes nothing either
        {0xFFFFFFFFu, 40, 1, 5}, // 32 one bits, then 8 zeros
        {1, 3, 1, 6},
    };
    for (const auto& s : saves) {
        EXPECT_EQ(BitBuffer::Save(s.value, s.bits), s.answer) << s.bits << " bits";
        EXPECT_EQ(BitBuffer::Used(), s.used) << s.bits << " bits";
    }
    EXPECT_EQ(area[3], 0xFF);
    EXPECT_EQ(area[4], 0x00) << "the bits past 32 are zeros";
    EXPECT_EQ(area[5], 0x01);

    buffer.LoadBegin();
    EXPECT_EQ(BitBuffer::Load(0), 0);
    // The read has to use the same count as the write. It moves on by 40 bits, and only then does
    // the next read start at the 3-bit value.
    EXPECT_EQ(BitBuffer::Load(40), -1) << "the value's 32 bits; the rest is passed over";
    EXPECT_EQ(BitBuffer::Load(3), 1);
}

// The fixture builds a buffer but opens no stream, so the static calls have nothing to work on and
// answer 0.
TEST_F(BitStream, WithoutAWriterOrReaderNothingHappens) {
    EXPECT_EQ(BitBuffer::Save(1, 1), 0);
    EXPECT_EQ(BitBuffer::Load(1), 0);
    unsigned value = 5;
    g_GameSettings.SerializeValue(value, 4); // idle mode: no-op
    EXPECT_EQ(value, 5u);
}

TEST_F(BitStream, SettingsValuesRoundTrip) {
    unsigned u = 9;
    int i = -3;
    bool yes = true, no = false;
    unsigned char byte = 200;
    float f = -1.5f, nan = std::nanf("1");
    CVector3 v(1.0f, -2.0f, 3.5f);
    CQuaternion q;
    q.Set(0.1f, 0.2f, 0.3f, 0.9f);
    Write();
    // Values carry no names or types in the stream, so the reading below repeats this order and
    // these widths exactly. One difference would shift all that follows.
    g_GameSettings.SerializeValue(u, 4);
    g_GameSettings.SerializeValue(i, 5);
    g_GameSettings.SerializeValue(yes);
    g_GameSettings.SerializeValue(no);
    g_GameSettings.SerializeValue(byte);
    g_GameSettings.SerializeValue(f);
    g_GameSettings.SerializeValue(nan);
    g_GameSettings.SerializeValue(v);
    g_GameSettings.SerializeValue(q);
    EXPECT_TRUE(g_GameSettings.SerializingOut());
    EXPECT_FALSE(g_GameSettings.SerializingIn());
    // 4 + 5 + 1 + 1 + 9 + 32 + 32 + 96 + 128 bits
    EXPECT_EQ(BitBuffer::Used(), (4 + 5 + 1 + 1 + 9 + 32 + 32 + 96 + 128 + 7) / 8);

    // The targets are changed first, with the two flags swapped, so a read that did nothing could
    // not pass.
    u = 0, i = 0, yes = false, no = true, byte = 0, f = 0, nan = 0, v = CVector3(), q = CQuaternion();
    Read();
    EXPECT_TRUE(g_GameSettings.SerializingIn());
    g_GameSettings.SerializeValue(u, 4);
    g_GameSettings.SerializeValue(i, 5);
    g_GameSettings.SerializeValue(yes);
    g_GameSettings.SerializeValue(no);
    g_GameSettings.SerializeValue(byte);
    g_GameSettings.SerializeValue(f);
    g_GameSettings.SerializeValue(nan);
    g_GameSettings.SerializeValue(v);
    g_GameSettings.SerializeValue(q);
    EXPECT_EQ(static_cast<int>(u), -7) << "a 4-bit field holding 9 reads back as -7";
    // Five bits are enough for -3: it is stored as 29, and 29 - 32 is -3 again.
    EXPECT_EQ(i, -3);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(byte, 200) << "a byte travels as 9 bits";
    EXPECT_EQ(f, -1.5f);
    // A NaN is not equal to itself, so it cannot be compared with the value written.
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.5f);
    EXPECT_EQ(q.x, 0.1f);
    EXPECT_EQ(q.w, 0.9f);
}

TEST_F(BitStream, DeltaMatricesCostOneBitWhenUnchangedAndFortyNineForOneElement) {
    CMatrix reference;
    reference.GetSlot(0);
    CMatrix same = reference;
    CMatrix moved = reference;
    moved.m[13] = 4.25f;

    Write();
    g_GameSettings.SerializeDelta(reference, same);
    EXPECT_EQ(BitBuffer::Used(), 1);
    // Starting again drops the single bit from above, so the next size stands alone: 1 + 16 + 32 =
    // 49 bits, which take 7 bytes. The unchanged matrix is then written a second time to have both
    // in the stream.
    buffer.SaveBegin();
    g_GameSettings.SerializeDelta(reference, moved);
    EXPECT_EQ(BitBuffer::Used(), (1 + 16 + 32 + 7) / 8);
    g_GameSettings.SerializeDelta(reference, same);

    // Reading rebuilds the matrices whatever the targets held.
    CMatrix a, b;
    // The two fillings differ from each other and from the reference, so an element that was not
    // set would stand out.
    for (float& x : a.m)
        x = 99.0f;
    for (float& x : b.m)
        x = -99.0f;
    Read();
    g_GameSettings.SerializeDelta(reference, a);
    g_GameSettings.SerializeDelta(reference, b);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(a.m[k], moved.m[k]) << k;
        EXPECT_EQ(b.m[k], reference.m[k]) << k;
    }
}

TEST_F(BitStream, QuietWritingStillCarriesTheMatrix) {
    CMatrix reference;
    reference.GetSlot(0);
    CMatrix moved = reference;
    moved.m[0] = 2.0f;
    g_GameSettings.m_serializeMode = SERIALIZE_WRITING_QUIET;
    buffer.SaveBegin();
    // Code that asks SerializingOut to learn whether data is being written gets no in this mode,
    // although SerializeDelta writes all the same.
    EXPECT_FALSE(g_GameSettings.SerializingOut()) << "quiet writing does not count as writing out";
    g_GameSettings.SerializeDelta(reference, moved);
    CMatrix back;
    Read();
    g_GameSettings.SerializeDelta(reference, back);
    EXPECT_EQ(back.m[0], 2.0f);
    // This element did not change, so it is not in the stream and comes from the reference.
    EXPECT_EQ(back.m[5], 1.0f);
}

} // namespace
