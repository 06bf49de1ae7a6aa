// Delta-compressed value streams: row layout at each width, the three cases of every routine,
// steps bit-exact against a plain fused multiply-add, and the list routines agreeing with the
// range ones.

#include "lib/prismanim/deltastream.h"
#include "tools/anim/delta_stream_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace PrismAnim;
using namespace tools::anim;

namespace {

// A stream written into its own buffer.
struct Stream {
    std::vector<u8> bytes;
    explicit Stream(const DeltaStreamData& d) {
        ImageWriter w;
        WriteDeltaStream(w, d);
        bytes = w.take().bytes;
    }
    const DeltaCompressedData& operator*() const { return *DeltaCompressedData::At(bytes.data()); }
    const DeltaCompressedData* operator->() const { return DeltaCompressedData::At(bytes.data()); }
    const u8* Row(int k) const { return bytes.data() + 4 + 12 * (*this)->GetNumValues() + RowBytes() * size_t(k); }
    size_t RowBytes() const {
        return size_t(DeltaCompressedData::RowBytes((*this)->GetBitsPerDelta(), (*this)->GetNumValues()));
    }
};

// N values, `rows` rows of chosen deltas: value i of row k has delta (3k + i) masked to the width.
DeltaStreamData Chosen(u8 bits, u32 n, int rows) {
    DeltaStreamData d;
    d.bits = bits;
    const u32 top = bits == 16 ? 65535 : bits == 8 ? 255 : 15;
    for (u32 i = 0; i < n; ++i) {
        d.offset.push_back(-0.37f + 0.01f * float(i));
        d.scale.push_back(0.0173f * float(i + 1));
        d.start.push_back(1.5f - 0.25f * float(i));
    }
    for (int k = 0; k < rows; ++k) {
        std::vector<u32> row;
        for (u32 i = 0; i < n; ++i)
            row.push_back((u32(3 * k) + i * 7u + 1) % (top + 1));
        d.rows.push_back(row);
    }
    return d;
}

// Value i at frame f as a plain loop with an explicit fused multiply-add computes it.
float Reference(const DeltaStreamData& d, u32 i, int f) {
    float v = d.start[i];
    for (int k = 0; k < f; ++k)
        v += std::fmaf(d.scale[i], float(d.rows[k][i]), d.offset[i]);
    return v;
}

TEST(DeltaStream, FourBitRowsPackTwoValuesABytesLowNibbleFirst) {
    const DeltaStreamData d = Chosen(4, 5, 3);
    const Stream s(d);
    EXPECT_EQ(s.RowBytes(), 3u);
    EXPECT_EQ(s.bytes.size(), 4 + 12 * 5 + 3 * 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.Row(k)[2] & 15, d.rows[k][4]) << "row " << k; // value 4: low nibble of byte 2
        EXPECT_EQ(s.Row(k)[2] >> 4, 0) << "row " << k;            // the last high nibble unused
        EXPECT_EQ(s.Row(k)[1] >> 4, d.rows[k][3]) << "row " << k;
    }
    EXPECT_EQ(DeltaCompressedData::RowBytes(8, 5), 5u);
    EXPECT_EQ(DeltaCompressedData::RowBytes(16, 5), 10u);
    EXPECT_EQ(DeltaCompressedData::RowBytes(5, 5), 0u);
}

TEST(DeltaStream, ARangeReadsEachValuesOwnDelta) {
    // A range from value 4 of a 4-bit stream: byte 2, low nibble; with the high nibble of byte 2
    // filled, a read of the wrong nibble shows.
    DeltaStreamData d = Chosen(4, 6, 2);
    Stream s(d);
    float v = 0.0f;
    s->DecompressValues(4, 1, -1, 2, nullptr, &v);
    EXPECT_EQ(v, Reference(d, 4, 2));
    float two[2];
    s->DecompressValues(4, 2, -1, 2, nullptr, two);
    EXPECT_EQ(two[0], Reference(d, 4, 2));
    EXPECT_EQ(two[1], Reference(d, 5, 2));
}

TEST(DeltaStream, StepsAreBitExactAgainstAFusedMultiplyAddAtEveryWidth) {
    for (u8 bits : {4, 8, 16}) {
        const DeltaStreamData d = Chosen(bits, 7, 9);
        const Stream s(d);
        // Forward one frame at a time, accumulating in place.
        std::vector<float> values(7);
        int held = -1;
        for (int f = 0; f <= 9; ++f) {
            s->DecompressValues(0, 7, held, f, values.data(), values.data());
            held = f;
            for (u32 i = 0; i < 7; ++i)
                ASSERT_EQ(values[i], Reference(d, i, f)) << int(bits) << " bits, frame " << f << " value " << i;
        }
        // Jumps: from nothing, and forward from a copy.
        std::vector<float> jumped(7), copied(7);
        s->DecompressValues(0, 7, -1, 6, nullptr, jumped.data());
        s->DecompressValues(0, 7, 6, 9, jumped.data(), copied.data());
        for (u32 i = 0; i < 7; ++i) {
            EXPECT_EQ(jumped[i], Reference(d, i, 6)) << int(bits);
            EXPECT_EQ(copied[i], Reference(d, i, 9)) << int(bits);
        }
    }
}

TEST(DeltaStream, TheThreeCases) {
    const DeltaStreamData d = Chosen(8, 3, 5);
    const Stream s(d);
    struct Case {
        const char* name;
        int from, to;
        int want; // frame expected in dst; -2: dst untouched
    } cases[] = {
        {"same frame: nothing", 2, 2, -2},
        {"-1 to 0: the start values", -1, 0, 0},
        {"3 to 1: reset, then rows 0 and 1", 3, 1, 1},
        {"2 to 0: reset", 2, 0, 0},
        {"1 to 4: copy, then rows 1 to 3", 1, 4, 4},
    };
    for (const Case& c : cases) {
        std::vector<float> src(3), dst(3, 99.0f);
        if (c.from >= 0)
            for (u32 i = 0; i < 3; ++i)
                src[i] = Reference(d, i, c.from);
        s->DecompressValues(0, 3, c.from, c.to, src.data(), dst.data());
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(dst[i], c.want == -2 ? 99.0f : Reference(d, i, c.want)) << c.name << ", value " << i;
    }
}

TEST(DeltaStream, AWidthOtherThanFourEightOrSixteenAppliesNoRows) {
    DeltaStreamData d = Chosen(8, 3, 4);
    d.bits = 5;
    const Stream s(d);
    EXPECT_EQ(s.bytes.size(), 4 + 12 * 3u); // no rows stored
    std::vector<float> values(3);
    s->DecompressValues(0, 3, -1, 3, nullptr, values.data());
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(values[i], d.start[i]);
    std::vector<float> copy(3);
    const float held[3] = {1.0f, 2.0f, 3.0f};
    s->DecompressValues(0, 3, 1, 3, held, copy.data());
    EXPECT_EQ(copy, std::vector<float>(held, held + 3));
}

TEST(DeltaStream, IndexedFormsInterpolateAtTheOutputIndices) {
    const DeltaStreamData d = Chosen(16, 8, 4);
    const Stream s(d);
    // Two quaternions (stride 4) at pose indices 16 and 4 (big-endian table).
    const u8 outputs[] = {0, 16, 0, 4};
    std::vector<float> held(8);
    s->DecompressValues(0, 8, -1, 2, nullptr, held.data());
    std::vector<float> pose(24, 7.0f);
    s->DecompressValuesIndexed(0, 8, 2, 3, held.data(), pose.data(), 4, outputs, 0.25f);
    for (u32 g = 0; g < 2; ++g) {
        for (u32 j = 0; j < 4; ++j) {
            const u32 i = 4 * g + j;
            const float want = Reference(d, i, 2) + 0.25f * std::fmaf(d.scale[i], float(d.rows[2][i]), d.offset[i]);
            EXPECT_EQ(pose[outputs[2 * g + 1] + j], want) << "value " << i;
        }
    }
    EXPECT_EQ(pose[0], 7.0f);
    EXPECT_EQ(pose[8], 7.0f);
}

TEST(DeltaStream, ListFormsMatchTheRangeFormsAtEveryWidth) {
    const u8 outputs[] = {0, 0, 0, 12, 0, 24, 0, 36, 0, 48};
    const u16 list[] = {1, 3, 4};
    for (u8 bits : {4, 8, 16}) {
        const DeltaStreamData d = Chosen(bits, 5, 6);
        const Stream s(d);
        std::vector<float> all(5), listed(5, -1.0f);
        s->DecompressValues(0, 5, -1, 4, nullptr, all.data());
        s->DecompressValues(1, -1, 4, listed.data(), listed.data(), 3, list);
        std::vector<float> poseAll(64, 7.0f), poseListed(64, 7.0f);
        s->DecompressValuesIndexed(0, 5, 4, 5, all.data(), poseAll.data(), 1, outputs, 0.5f);
        s->DecompressValuesIndexed(4, 5, listed.data(), poseListed.data(), 1, outputs, 3, 0.5f, list);
        for (u16 g : list) {
            EXPECT_EQ(listed[g], all[g]) << int(bits) << " bits, value " << g;
            EXPECT_EQ(poseListed[12 * g], poseAll[12 * g]) << int(bits) << " bits, value " << g;
        }
        EXPECT_EQ(listed[0], -1.0f); // unlisted values untouched
        EXPECT_EQ(poseListed[0], 7.0f);
        EXPECT_EQ(poseListed[24], 7.0f);
    }
}

} // namespace
