#pragma once
// Delta-compressed value streams (`DeltaCompressedData`), the data of the delta and key channels
// (kinds 10 to 13, fndeltachan.h): N float values per frame, each stored as a start value and,
// per step from one frame to the next, one quantised delta, with one delta width for the whole
// stream. There are no key frames: a value at frame f is its start plus the steps of rows 0 to
// f - 1, so the routines here accumulate from the frame the caller holds to the one it wants.
//
// Layout, big-endian, used in place:
//   0  u16 numValues N
//   2  u8  bitsPerDelta: 4, 8 or 16 (any other width stores no rows and applies none)
//   3  u8  padding
//   4  N x {f32 offset, f32 scale, f32 start}
//   4 + 12N  rows: row k holds the steps from frame k to k + 1 of every value;
//            16 bits: 2N bytes, value i at byte 2i; 8 bits: N bytes; 4 bits: ceil(N / 2) bytes,
//            value i in byte i / 2, the low nibble for even i and the high one for odd i.
// The stream does not store how many rows it has: that is one less than the frame or key count of
// the channel map that owns it, and the bank checks the rows against that map when it is loaded
// (`CheckDeltaStream`).
//
// The step of value i is offset_i + scale_i x q, q the unsigned delta, in single precision as a
// fused multiply-add. "from" is the frame whose values the source holds (-1: none), "to" the frame
// wanted; every routine does nothing when they are equal, restarts from the start values when
// nothing is held, when `to` is 0 or behind `from` (then accumulates forward again), and otherwise
// copies the source and adds rows `from` to `to` - 1. The indexed forms write each group (`stride`
// consecutive values) at its pose index and add `frac` x the steps, so that from -> from + 1
// interpolates linearly. The list forms do the same for the listed groups only, each at its own
// place in the source, and read each value's delta at its own position (4-bit rows included).
// Stateless: the caller owns source, destination and the cached frame. Any thread.

#include "platform/bytes.h"

namespace PrismAnim {

class MapCheck;

class DeltaCompressedData {
public:
    DeltaCompressedData() = delete;
    DeltaCompressedData(const DeltaCompressedData&) = delete;

    static constexpr u32 kHeadBytes = 4;
    static constexpr u32 kRecordBytes = 12;

    // The stream at `bytes`: one the bank checked, or a test's own.
    static const DeltaCompressedData* At(const u8* bytes) { return reinterpret_cast<const DeltaCompressedData*>(bytes); }

    u32 GetNumValues() const { return load_be_u16(mHead); }
    u32 GetBitsPerDelta() const { return mHead[2]; }
    float GetOffset(u32 i) const { return load_be_f32(Record(i)); }
    float GetScale(u32 i) const { return load_be_f32(Record(i) + 4); }
    float GetStart(u32 i) const { return load_be_f32(Record(i) + 8); }
    // Bytes of one row of `numValues` values of `bits`; 0 for a width that stores no rows.
    static u64 RowBytes(u32 bits, u32 numValues);

    // dst[j] (j < count) = the value of first + j at frame `to`; src holds them at `from`.
    void DecompressValues(int first, int count, int from, int to, const float* src, float* dst) const;
    // For each group g < count / stride and j < stride: dst[outputIndices[g] + j] = the value of
    // first + stride x g + j at `from` (src holds the range) plus frac x the steps to `to`.
    // `outputIndices` is the map's big-endian u16 table.
    void DecompressValuesIndexed(int first, int count, int from, int to, const float* src, float* dst, int stride,
                                 const u8* outputIndices, float frac) const;
    // As the first, for the listed groups only, each at its own place (value stride x g + j).
    void DecompressValues(int stride, int from, int to, const float* src, float* dst, int listCount,
                          const u16* list) const;
    // As the second, for the listed groups only; src holds each group at its own place.
    void DecompressValuesIndexed(int from, int to, const float* src, float* dst, int stride, const u8* outputIndices,
                                 int listCount, float frac, const u16* list) const;

private:
    const u8* Record(u32 i) const { return mHead + kHeadBytes + kRecordBytes * size_t(i); }
    template <typename Places> void Decompress(int from, int to, const float* src, float* dst, Places places) const;

    u8 mHead[4];
};

// The stream a channel map points to at `word`, with `rows` rows: its head, value records and rows
// inside the image. Refuses (naming `what`) and answers false otherwise; `numValues` gets N.
bool CheckDeltaStream(MapCheck& check, u32 word, u32 rows, const char* what, u32& numValues);

} // namespace PrismAnim
