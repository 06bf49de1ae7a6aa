#pragma once
// Private to the heap library: an index of the free blocks of every heap class by address, so that
// a block freed between used neighbours finds its place in its class's address-sorted free list
// with a few word reads instead of a walk along the list.
//
// All class ranges lie below 4 GiB. The index keeps one bit per 32-byte cell of that space, with
// three summary levels above it (a bit per non-empty word of the level below), and the header's
// offset inside its cell. Two free headers are at least 48 bytes apart (a used block of at least
// 24 bytes lies between them), so every free header has a cell of its own. The tables are static
// data that stays untouched (and costs no memory) except where free blocks lie.
//
// Not thread-safe: the heap keeps it under one lock of its own (the classes have a lock each, and
// neighbouring classes share words of the index).

#include <cstdint>

namespace mem_detail {

class FreeIndex {
public:
    static constexpr unsigned kCellShift = 5;
    static constexpr uint64_t kSpace = uint64_t(1) << 32;

    // Adds or removes the header at `a` (below 4 GiB; at most one per cell).
    void insert(uintptr_t a);
    void erase(uintptr_t a);
    // The highest header address in the index that is below `a` and at or above `floor`; 0 when
    // there is none.
    uintptr_t below(uintptr_t a, uintptr_t floor) const;

private:
    static constexpr uint64_t kCells = kSpace >> kCellShift;
    // The highest set bit of `level` whose index is below `i`, or -1.
    int64_t highest_below(int level, uint64_t i) const;

    uint64_t* words(int level) { return level == 0 ? m_l0 : level == 1 ? m_l1 : level == 2 ? m_l2 : m_l3; }
    const uint64_t* words(int level) const {
        return level == 0 ? m_l0 : level == 1 ? m_l1 : level == 2 ? m_l2 : m_l3;
    }

    uint64_t m_l0[kCells / 64];
    uint64_t m_l1[kCells / 64 / 64];
    uint64_t m_l2[kCells / 64 / 64 / 64];
    uint64_t m_l3[kCells / 64 / 64 / 64 / 64];
    uint8_t m_offset[kCells]; // the header's offset in its cell
};

// The one index of the heap classes (static data, zero at start).
FreeIndex& free_index();

} // namespace mem_detail
