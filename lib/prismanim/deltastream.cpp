// Delta-compressed value streams: the four decompression routines and the stream's check.

#include "lib/prismanim/deltastream.h"

#include "lib/prismanim/animbank.h"

#include <cmath>
#include <type_traits>

namespace PrismAnim {

namespace {

// One value to decode: its number in the stream, where it goes and where the source holds it.
struct Place {
    // The source and destination positions are separate because the indexed forms read a group
    // from one place and write it at its pose index.
    u32 value;
    size_t dst;
    size_t src;
};

// The unsigned delta of `value` in a row.
template <u32 Bits> inline u32 Delta(const u8* row, u32 value) {
    // For 4 bits, value 5 reads byte 2 shifted right by 4, the high nibble; value 4 reads the same
    // byte unshifted.
    if constexpr (Bits == 16)
        return load_be_u16(row + 2 * size_t(value));
    else if constexpr (Bits == 8)
        return row[value];
    else
        return (row[value >> 1] >> ((value & 1) * 4)) & 15u;
}

// The four routines' places: a contiguous range or a list of groups, written in place or at the
// groups' pose indices. `Frac` says whether rows are added whole or scaled by frac.
struct RangePlaces {
    static constexpr bool Frac = false;
    int first, count;
    int size() const { return count; }
    Place operator()(int k) const { return {u32(first + k), size_t(k), size_t(k)}; }
};

struct RangeIndexedPlaces {
    static constexpr bool Frac = true;
    int first, count, stride;
    const u8* outputs;
    float frac;
    // Rounds down to whole groups: count 7 with stride 3 gives 6 places, and the seventh value is
    // not written. `stride` must not be zero.
    int size() const { return count / stride * stride; }
    Place operator()(int k) const {
        const int g = k / stride, j = k % stride;
        return {u32(first + k), size_t(load_be_u16(outputs + 2 * size_t(g))) + size_t(j), size_t(k)};
    }
};

struct ListPlaces {
    static constexpr bool Frac = false;
    int stride, listCount;
    const u16* list;
    int size() const { return listCount * stride; }
    Place operator()(int k) const {
        // The list names groups, not values: with stride 3, a listed 5 gives values 15, 16 and 17,
        // at the same positions in source and destination.
        const u32 v = u32(list[k / stride]) * u32(stride) + u32(k % stride);
        return {v, v, v};
    }
};

struct ListIndexedPlaces {
    static constexpr bool Frac = true;
    int stride, listCount;
    const u16* list;
    const u8* outputs;
    float frac;
    int size() const { return listCount * stride; }
    Place operator()(int k) const {
        // The output table is indexed by the group's own number, not by its position in the list,
        // so one table serves any selection of groups.
        const u32 g = list[k / stride], j = u32(k % stride);
        return {g * u32(stride) + j, size_t(load_be_u16(outputs + 2 * size_t(g))) + j, g * u32(stride) + j};
    }
};

} // namespace

// The sum is made in 64 bits so that a large count cannot wrap. Five 4-bit values take (5 + 1) / 2
// = 3 bytes.
u64 DeltaCompressedData::RowBytes(u32 bits, u32 numValues) {
    switch (bits) {
    case 16: return 2 * u64(numValues);
    case 8: return numValues;
    case 4: return (u64(numValues) + 1) / 2;
    default: return 0;
    }
}

// Seeds dst from the start values or from src, then adds the rows in frame order. `Places`
// supplies how many values there are and where each one lives, so this one body serves the four
// public routines.
template <typename Places>
void DeltaCompressedData::Decompress(int from, int to, const float* src, float* dst, Places places) const {
    if (from == to) return;
    const int n = places.size();
    // Going from frame 5 to 3 cannot reuse the source: the start values are written, `from`
    // becomes 0 and rows 0, 1 and 2 are added.
    if (to < from || to == 0 || from == -1) {
        for (int k = 0; k < n; ++k) {
            const Place p = places(k);
            dst[p.dst] = GetStart(p.value);
        }
        from = 0;
    } else if (src != dst || Places::Frac) {
        // The indexed forms copy even when src equals dst, because their output positions differ
        // from their source positions. The other two forms use equal positions, so working in
        // place needs no copy.
        for (int k = 0; k < n; ++k) {
            const Place p = places(k);
            dst[p.dst] = src[p.src];
        }
    }
    // The start values are frame 0 itself, so no row is needed.
    if (to == 0) return;
    const u32 bits = GetBitsPerDelta();
    const u64 rowBytes = RowBytes(bits, GetNumValues());
    // The width arrives as a type, which makes `Bits` a compile-time constant and keeps the width
    // test out of the per-value loop.
    auto rows = [&](auto width) {
        constexpr u32 Bits = decltype(width)::value;
        for (int r = from; r < to; ++r) {
            // The record one past the last is where the rows begin. With 5 values of 4 bits, row 2
            // starts at byte 4 + 60 + 2 x 3 = 70.
            const u8* row = Record(GetNumValues()) + size_t(rowBytes) * size_t(r);
            for (int k = 0; k < n; ++k) {
                const Place p = places(k);
                // The fused form rounds once. A separate multiply and add could differ in the last
                // bit, and the difference would build up over the rows. Offset -1, scale 0.5 and
                // delta 6 give a step of 2.
                const float step = std::fmaf(GetScale(p.value), float(Delta<Bits>(row, p.value)), GetOffset(p.value));
                if constexpr (Places::Frac)
                    dst[p.dst] = dst[p.dst] + places.frac * step;
                else
                    dst[p.dst] += step;
            }
        }
    };
    switch (bits) {
    case 16: rows(std::integral_constant<u32, 16>{}); break;
    case 8: rows(std::integral_constant<u32, 8>{}); break;
    case 4: rows(std::integral_constant<u32, 4>{}); break;
    default: break; // a width that stores no rows: reset or copied only
    }
}

void DeltaCompressedData::DecompressValues(int first, int count, int from, int to, const float* src,
                                           float* dst) const {
    Decompress(from, to, src, dst, RangePlaces{first, count});
}

void DeltaCompressedData::DecompressValuesIndexed(int first, int count, int from, int to, const float* src,
                                                  float* dst, int stride, const u8* outputIndices, float frac) const {
    Decompress(from, to, src, dst, RangeIndexedPlaces{first, count, stride, outputIndices, frac});
}

void DeltaCompressedData::DecompressValues(int stride, int from, int to, const float* src, float* dst, int listCount,
                                           const u16* list) const {
    Decompress(from, to, src, dst, ListPlaces{stride, listCount, list});
}

void DeltaCompressedData::DecompressValuesIndexed(int from, int to, const float* src, float* dst, int stride,
                                                  const u8* outputIndices, int listCount, float frac,
                                                  const u16* list) const {
    Decompress(from, to, src, dst, ListIndexedPlaces{stride, listCount, list, outputIndices, frac});
}

bool CheckDeltaStream(MapCheck& check, u32 word, u32 rows, const char* what, u32& numValues) {
    size_t at = 0;
    // The head must lie inside the image before the count and width are read from it; on this
    // refusal `numValues` is left unset.
    if (!check.Pointer(word, DeltaCompressedData::kHeadBytes, what, at)) return false;
    const ByteView& image = check.Image();
    numValues = image.be_u16(at);
    const u32 bits = image.byte(at + 2);
    const u64 bytes = DeltaCompressedData::kHeadBytes + u64(DeltaCompressedData::kRecordBytes) * numValues;
    if (!image.has(at, bytes))
        return check.Refuse("%s: value records (%u x %u bytes) run past the image", what, numValues,
                            DeltaCompressedData::kRecordBytes);
    // An unlisted width gives 0 bytes per row, so any row count passes here, in agreement with
    // `Decompress`, which reads no rows for it.
    const u64 rowBytes = DeltaCompressedData::RowBytes(bits, numValues);
    // Five 8-bit values with 10 rows need 4 + 60 + 50 = 114 bytes from the head.
    if (!image.has(at, bytes + rowBytes * rows))
        return check.Refuse("%s: %u rows of %llu bytes (%u bits per delta) run past the image", what, rows,
                            static_cast<unsigned long long>(rowBytes), bits);
    return true;
}

} // namespace PrismAnim
