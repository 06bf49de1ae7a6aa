// The address index of the heap classes' free blocks (mem_free_index.h).

#include "lib/system/mem_free_index.h"

namespace mem_detail {

namespace {
FreeIndex g_freeIndex;
} // namespace

FreeIndex& free_index() {
    return g_freeIndex;
}

void FreeIndex::insert(uintptr_t a) {
    uint64_t i = uint64_t(a) >> kCellShift;
    m_offset[i] = static_cast<uint8_t>(a & ((1u << kCellShift) - 1));
    for (int level = 0; level < 4; ++level) {
        uint64_t& w = words(level)[i >> 6];
        const bool wasEmpty = w == 0;
        w |= uint64_t(1) << (i & 63);
        if (!wasEmpty) break; // the levels above know this word already
        i >>= 6;
    }
}

void FreeIndex::erase(uintptr_t a) {
    uint64_t i = uint64_t(a) >> kCellShift;
    for (int level = 0; level < 4; ++level) {
        uint64_t& w = words(level)[i >> 6];
        w &= ~(uint64_t(1) << (i & 63));
        if (w) break; // the word is still in use: the levels above stay
        i >>= 6;
    }
}

int64_t FreeIndex::highest_below(int level, uint64_t i) const {
    const uint64_t* w = words(level);
    uint64_t word = i >> 6;
    const unsigned bit = unsigned(i & 63);
    if (bit) {
        if (const uint64_t m = w[word] & ((uint64_t(1) << bit) - 1))
            return int64_t(word * 64 + 63 - uint64_t(__builtin_clzll(m)));
    }
    if (level == 3) {
        while (word-- > 0)
            if (w[word]) return int64_t(word * 64 + 63 - uint64_t(__builtin_clzll(w[word])));
        return -1;
    }
    // The nearest non-empty word below, found in the level above, and its highest bit.
    const int64_t up = highest_below(level + 1, word);
    if (up < 0) return -1;
    return up * 64 + 63 - __builtin_clzll(w[up]);
}

uintptr_t FreeIndex::below(uintptr_t a, uintptr_t floor) const {
    const uint64_t cell = uint64_t(a) >= kSpace ? kCells : uint64_t(a) >> kCellShift;
    const int64_t found = highest_below(0, cell);
    if (found < 0) return 0;
    const uintptr_t header = (uintptr_t(found) << kCellShift) | m_offset[found];
    return header >= floor ? header : 0;
}

} // namespace mem_detail
