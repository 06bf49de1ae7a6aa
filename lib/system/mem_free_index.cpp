// The address index of the heap classes' free blocks (mem_free_index.h).

#include "lib/system/mem_free_index.h"

#include <algorithm>

namespace mem_detail {

namespace {
// A four-level bitmap over address cells. A level 0 bit marks a cell holding a free block's
// header; a bit higher up marks a non-empty word one level below. Beside each word stands the
// largest span beneath it, so searches can skip regions with nothing big enough. Cell 130 is bit 2
// of word 2 on level 0, and word 2 is bit 2 of word 0 on level 1.
FreeIndex g_freeIndex;

// bit must be below 64, since a full-width shift is undefined; under_bit accepts 64 and then
// returns all bits.
inline uint64_t from_bit(unsigned bit) {
    return ~uint64_t(0) << bit;
}
inline uint64_t under_bit(unsigned bit) {
    return bit >= 64 ? ~uint64_t(0) : (uint64_t(1) << bit) - 1;
}
// m must be non-zero: __builtin_clzll is undefined for 0.
inline unsigned top_bit(uint64_t m) {
    return 63u - unsigned(__builtin_clzll(m));
}
} // namespace

FreeIndex& free_index() {
    return g_freeIndex;
}

void FreeIndex::insert(uintptr_t a, uint32_t span) {
    uint64_t i = uint64_t(a) >> kCellShift;
    // The cell number drops the low address bits, so they are kept here. A cell has room for one
    // header; a second would overwrite the first one's offset.
    m_offset[i] = static_cast<uint8_t>(a & ((1u << kCellShift) - 1));
    for (int level = 0; level < 4; ++level) {
        const uint64_t w = i >> 6;
        const bool wasEmpty = bits(level)[w] == 0;
        bits(level)[w] |= uint64_t(1) << (i & 63);
        const bool grew = largest(level)[w] < span;
        // Insertion can raise the largest span but not lower it, so a block that shrinks has to be
        // erased first and inserted again.
        if (grew) largest(level)[w] = span;
        if (!wasEmpty && !grew) break; // the levels above know this word and its largest span
        i = w;
    }
}

// Call this while the block's header still holds the span it was inserted with: span(a) decides
// whether the recorded maxima need recomputing.
void FreeIndex::erase(uintptr_t a, SpanReader span) {
    uint64_t i = uint64_t(a) >> kCellShift;
    // Level 0: the word's largest span changes only when the erased block held it.
    uint64_t w = i >> 6;
    uint32_t oldChild = span(a);
    bits(0)[w] &= ~(uint64_t(1) << (i & 63));
    uint32_t old = largest(0)[w];
    uint32_t now = old;
    // If the word's largest span is 256 and a block of 64 goes, the maximum stands. If the 256
    // block goes, the remaining blocks are rescanned; a second one of 256 leaves the value
    // unchanged and can end the climb.
    if (oldChild >= old) {
        now = 0;
        for (uint64_t m = bits(0)[w]; m; m &= m - 1)
            now = std::max(now, span(header(w * 64 + unsigned(__builtin_ctzll(m)))));
    }
    bool emptied = bits(0)[w] == 0;
    largest(0)[w] = now;
    // Climbs while the word below became empty or its largest span changed; otherwise the levels
    // above are still correct.
    for (int level = 1; level < 4 && (emptied || now != old); ++level) {
        const uint64_t child = w;
        w = child >> 6;
        if (emptied) bits(level)[w] &= ~(uint64_t(1) << (child & 63));
        // old still holds the child's previous maximum here. Only if that reached this word's
        // maximum can the child have supplied it, which calls for a rescan.
        oldChild = old;
        old = largest(level)[w];
        if (oldChild >= old) {
            now = 0;
            for (uint64_t m = bits(level)[w]; m; m &= m - 1)
                now = std::max(now, largest(level - 1)[w * 64 + unsigned(__builtin_ctzll(m))]);
        } else {
            now = old;
        }
        emptied = bits(level)[w] == 0;
        largest(level)[w] = now;
    }
}

// Finds the highest set bit strictly below i on this level, or -1.
int64_t FreeIndex::highest_below(int level, uint64_t i) const {
    const uint64_t* w = bits(level);
    uint64_t word = i >> 6;
    const unsigned bit = unsigned(i & 63);
    // At bit 0 the word has nothing below i, so it is not read; i may then lie just past the last
    // word.
    if (bit) {
        if (const uint64_t m = w[word] & under_bit(bit)) return int64_t(word * 64 + top_bit(m));
    }
    // There is no level above 3, so its words are scanned one by one.
    if (level == 3) {
        while (word-- > 0)
            if (w[word]) return int64_t(word * 64 + top_bit(w[word]));
        return -1;
    }
    // The nearest non-empty word below, found in the level above, and its highest bit.
    const int64_t up = highest_below(level + 1, word);
    if (up < 0) return -1;
    return up * 64 + top_bit(w[up]);
}

// Returns the nearest free header in a cell before that of a, or 0 when none lies at or above
// floor. The cell of a itself is not searched.
uintptr_t FreeIndex::below(uintptr_t a, uintptr_t floor) const {
    const uint64_t cell = uint64_t(a) >= kSpace ? kCells : uint64_t(a) >> kCellShift;
    const int64_t found = highest_below(0, cell);
    if (found < 0) return 0;
    const uintptr_t h = header(uint64_t(found));
    return h >= floor ? h : 0;
}

// Returns the lowest cell of word w, from i upwards, whose block spans at least need. Each span is
// read from the block, since the index stores just the word's maximum.
int64_t FreeIndex::cell_at_or_above(uint64_t w, uint64_t i, uint32_t need, SpanReader span) const {
    const uint64_t first = i > w * 64 ? i - w * 64 : 0;
    if (first >= 64) return -1;
    for (uint64_t m = bits(0)[w] & from_bit(unsigned(first)); m; m &= m - 1) {
        const uint64_t cell = w * 64 + unsigned(__builtin_ctzll(m));
        if (span(header(cell)) >= need) return int64_t(cell);
    }
    return -1;
}

int64_t FreeIndex::cell_below(uint64_t w, uint64_t i, uint32_t need, SpanReader span) const {
    if (i <= w * 64) return -1;
    // The limit is capped at 64 before narrowing, so an i beyond this word selects all of it.
    for (uint64_t m = bits(0)[w] & under_bit(unsigned(std::min<uint64_t>(i - w * 64, 64))); m;) {
        const unsigned b = top_bit(m);
        const uint64_t cell = w * 64 + b;
        if (span(header(cell)) >= need) return int64_t(cell);
        m &= ~(uint64_t(1) << b);
    }
    return -1;
}

// Here i and the result number words of the level below: the lowest one from i upwards whose
// largest span reaches need, or -1.
int64_t FreeIndex::word_at_or_above(int level, uint64_t i, uint32_t need) const {
    uint64_t w = i >> 6;
    if (w >= kWords[level]) return -1;
    const uint32_t* child = largest(level - 1);
    auto lowest_in = [&](uint64_t word, unsigned first) -> int64_t {
        for (uint64_t m = bits(level)[word] & from_bit(first); m; m &= m - 1) {
            const uint64_t k = word * 64 + unsigned(__builtin_ctzll(m));
            if (child[k] >= need) return int64_t(k);
        }
        return -1;
    };
    // The maximum covers the whole word, so the fit may lie before i; the search then goes on to
    // later words.
    if (largest(level)[w] >= need) {
        if (const int64_t k = lowest_in(w, unsigned(i & 63)); k >= 0) return k;
    }
    if (level == 3) {
        for (++w; w < kWords[3]; ++w)
            if (largest(3)[w] >= need) return lowest_in(w, 0);
        return -1;
    }
    // The level above names a later word whose maximum suffices, so lowest_in can start at its bit
    // 0.
    const int64_t up = word_at_or_above(level + 1, w + 1, need);
    return up < 0 ? -1 : lowest_in(uint64_t(up), 0);
}

// Mirror of word_at_or_above: the highest word strictly below i.
int64_t FreeIndex::word_below(int level, uint64_t i, uint32_t need) const {
    if (i == 0) return -1;
    uint64_t w = i >> 6;
    const uint32_t* child = largest(level - 1);
    auto highest_in = [&](uint64_t word, unsigned end) -> int64_t {
        for (uint64_t m = bits(level)[word] & under_bit(end); m;) {
            const unsigned b = top_bit(m);
            const uint64_t k = word * 64 + b;
            if (child[k] >= need) return int64_t(k);
            m &= ~(uint64_t(1) << b);
        }
        return -1;
    };
    if ((i & 63) && largest(level)[w] >= need) {
        if (const int64_t k = highest_in(w, unsigned(i & 63)); k >= 0) return k;
    }
    if (level == 3) {
        while (w-- > 0)
            if (largest(3)[w] >= need) return highest_in(w, 64);
        return -1;
    }
    const int64_t up = word_below(level + 1, w, need);
    return up < 0 ? -1 : highest_in(uint64_t(up), 64);
}

// First fit by address within [from, limit), or 0. The word of from is tried first; after that
// word_at_or_above jumps straight to the next word with a large enough block.
uintptr_t FreeIndex::lowest_fit(uintptr_t from, uintptr_t limit, uint32_t need, SpanReader span) const {
    for (uint64_t i = uint64_t(from) >> kCellShift; i < kCells;) {
        const uint64_t w = i >> 6;
        int64_t cell = largest(0)[w] >= need ? cell_at_or_above(w, i, need, span) : -1;
        if (cell < 0) {
            const int64_t next = word_at_or_above(1, w + 1, need);
            if (next < 0) return 0;
            cell = cell_at_or_above(uint64_t(next), 0, need, span);
            if (cell < 0) return 0;
        }
        const uintptr_t h = header(uint64_t(cell));
        // Cells are visited in rising order, so once a fit reaches limit, later ones would too.
        if (h >= limit) return 0;
        if (h >= from) return h;
        i = uint64_t(cell) + 1; // a header in the first cell but below `from`
    }
    return 0;
}

uintptr_t FreeIndex::highest_fit(uintptr_t a, uintptr_t floor, uint32_t need, SpanReader span) const {
    // Cells below `end`; the cell of `a` itself counts for a header below `a`.
    uint64_t end = uint64_t(a) >= kSpace ? kCells : (uint64_t(a) >> kCellShift) + 1;
    while (end > 0) {
        // end is exclusive, so end - 1 selects the word even when end is a multiple of 64: end =
        // 128 searches word 1.
        const uint64_t w = (end - 1) >> 6;
        int64_t cell = largest(0)[w] >= need ? cell_below(w, end, need, span) : -1;
        if (cell < 0) {
            const int64_t next = word_below(1, w, need);
            if (next < 0) return 0;
            cell = cell_below(uint64_t(next), uint64_t(next) * 64 + 64, need, span);
            if (cell < 0) return 0;
        }
        const uintptr_t h = header(uint64_t(cell));
        // Fits come in falling order, so one below floor ends the search.
        if (h < floor) return 0;
        if (h < a) return h;
        end = uint64_t(cell); // a header in the last cell but at or above `a`
    }
    return 0;
}

} // namespace mem_detail
