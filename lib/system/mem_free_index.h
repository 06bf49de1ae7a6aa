#pragma once
// Private to the heap library: an index of the free blocks of every heap class by address, so that
// a block freed between used neighbours finds its place in its class's address-sorted free list,
// and an allocation finds the lowest or highest free block that is large enough, with a few word
// reads instead of a walk along the list.
//
// All class ranges lie below 4 GiB. The index keeps one bit per 32-byte cell of that space, with
// three summary levels above it (a bit per non-empty word of the level below), the header's offset
// inside its cell, and for every word of every level the largest span of the free blocks under it.
// Two free headers are at least 48 bytes apart (a used block of at least 24 bytes lies between
// them), so every free header has a cell of its own. The tables are static data that stays
// untouched (and costs no memory) except where free blocks lie. A block's span is read from its
// header through the `SpanReader` the caller passes.
//
// Not thread-safe: the heap keeps it under one lock of its own (the classes have a lock each, and
// neighbouring classes share words of the index).

#include <cstdint>

namespace mem_detail {

class FreeIndex {
public:
    static constexpr unsigned kCellShift = 5;
    static constexpr uint64_t kSpace = uint64_t(1) << 32;
    // The span of the free block whose header is at the address.
    using SpanReader = uint32_t (*)(uintptr_t header);

    // Adds the header at `a` (below 4 GiB; at most one per cell) of a free block spanning `span`.
    void insert(uintptr_t a, uint32_t span);
    // Removes it (its header still readable).
    void erase(uintptr_t a, SpanReader span);
    // The highest header address in the index that is below `a` and at or above `floor`; 0 when
    // there is none.
    uintptr_t below(uintptr_t a, uintptr_t floor) const;
    // The lowest header address at or above `from` and below `limit` whose block spans at least
    // `need`; 0 when there is none.
    uintptr_t lowest_fit(uintptr_t from, uintptr_t limit, uint32_t need, SpanReader span) const;
    // The highest header address below `a` and at or above `floor` whose block spans at least
    // `need`; 0 when there is none.
    uintptr_t highest_fit(uintptr_t a, uintptr_t floor, uint32_t need, SpanReader span) const;

private:
    static constexpr uint64_t kCells = kSpace >> kCellShift;
    static constexpr uint64_t kWords[4] = {kCells / 64, kCells / 64 / 64, kCells / 64 / 64 / 64,
                                           kCells / 64 / 64 / 64 / 64};
    // The highest set bit of `level` whose index is below `i`, or -1.
    int64_t highest_below(int level, uint64_t i) const;
    // The lowest (highest) index at or above (below) `i` of a word of `level` whose largest span is
    // at least `need`, or -1.
    int64_t word_at_or_above(int level, uint64_t i, uint32_t need) const;
    int64_t word_below(int level, uint64_t i, uint32_t need) const;
    // The lowest (highest) cell of level-0 word `w`, at or above (below) cell `i`, whose block spans
    // at least `need`, or -1.
    int64_t cell_at_or_above(uint64_t w, uint64_t i, uint32_t need, SpanReader span) const;
    int64_t cell_below(uint64_t w, uint64_t i, uint32_t need, SpanReader span) const;
    uintptr_t header(uint64_t cell) const { return uintptr_t(cell << kCellShift) | m_offset[cell]; }

    uint64_t* bits(int level) { return level == 0 ? m_l0 : level == 1 ? m_l1 : level == 2 ? m_l2 : m_l3; }
    const uint64_t* bits(int level) const {
        return level == 0 ? m_l0 : level == 1 ? m_l1 : level == 2 ? m_l2 : m_l3;
    }
    uint32_t* largest(int level) { return level == 0 ? m_m0 : level == 1 ? m_m1 : level == 2 ? m_m2 : m_m3; }
    const uint32_t* largest(int level) const {
        return level == 0 ? m_m0 : level == 1 ? m_m1 : level == 2 ? m_m2 : m_m3;
    }

    uint64_t m_l0[kWords[0]];
    uint64_t m_l1[kWords[1]];
    uint64_t m_l2[kWords[2]];
    uint64_t m_l3[kWords[3]];
    uint32_t m_m0[kWords[0]]; // the largest span under each word of each level
    uint32_t m_m1[kWords[1]];
    uint32_t m_m2[kWords[2]];
    uint32_t m_m3[kWords[3]];
    uint8_t m_offset[kCells]; // the header's offset in its cell
};

// The one index of the heap classes (static data, zero at start).
FreeIndex& free_index();

} // namespace mem_detail
