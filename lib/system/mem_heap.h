#pragma once
// Private to the heap library: the block header, the class record and the free-list operations.
//
// A class range [base, base + size) holds, in address order: the low block (a header at base whose
// 108 bytes of data are the class record), the blocks, and the high block (a header of span 0 near
// the end). Every block's span runs from its header to the next one, so the chain has no gaps. Free
// blocks carry two more words behind the header, the free-list links; the free list is circular
// through the sentinel header in the class record and sorted by address.
//
// Headers keep the console's big-endian layout with 32-bit address words (all class ranges lie below
// 4 GiB). Fields have alignment 1, so a header may sit at any address a caller's alignment produces.

#include "lib/system/mem.h"
#include "platform/bytes.h"

#include <cstdint>

namespace mem_detail {

constexpr u16 MAGIC_SET = 0x424D;      // 'BM' set up, in use
constexpr u16 MAGIC_FREE = 0x4246;     // 'BF' on the free list
constexpr u16 MAGIC_OFFLIST = 0x424F;  // 'BO' just taken off the free list
constexpr u16 MAGIC_SENTINEL = 0x4253; // 'BS' low block, high block, free-list head

constexpr u16 BF_FREE = 0x4000;     // on the free list
constexpr u16 BF_SENTINEL = 0x8000; // low or high block
constexpr u16 BF_RESERVED = BF_FREE | BF_SENTINEL;

constexpr int FREE_HEADERSIZE = 24; // header plus the free-list links

struct MEMBLOCK {
    BigEndian<u16> magic;
    BigEndian<u16> flags;    // low 16 bits of the allocation flags; bits 0-5 the class number
    BigEndian<s32> size;     // in use: the size asked for; free: the span to the next header
    BigEndian<u32> next;     // next block in address order (0 for the high block)
    BigEndian<u32> prev;     // previous block in address order (0 for the low block)
    BigEndian<u32> freeNext; // free blocks only
    BigEndian<u32> freePrev;
};
static_assert(sizeof(MEMBLOCK) == FREE_HEADERSIZE && alignof(MEMBLOCK) == 1);

struct MEMCLASS {
    char name[8];
    BigEndian<u32> low;  // first block of the range (holds this record)
    BigEndian<u32> high; // end marker
    MEMBLOCK head;       // free-list sentinel
    BigEndian<s32> granule;
    BigEndian<s32> align;
    BigEndian<s32> tail;
    BigEndian<s32> flags; // class number, plus 0x2000 and 0x1000 when asked for
    BigEndian<s32> locked;
    u8 mutex[48]; // the console kept its mutex here; the host lock is beside the class table
};
static_assert(sizeof(MEMCLASS) == MEM_CLASSRECORDSIZE && alignof(MEMCLASS) == 1);

inline MEMBLOCK* blk(u32 word) {
    return reinterpret_cast<MEMBLOCK*>(static_cast<uintptr_t>(word));
}
inline u32 word(const void* p) {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}
inline uintptr_t addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}
inline MEMBLOCK* at(uintptr_t a) {
    return reinterpret_cast<MEMBLOCK*>(a);
}

inline MEMBLOCK* next_of(const MEMBLOCK* b) {
    return blk(b->next);
}
inline MEMBLOCK* prev_of(const MEMBLOCK* b) {
    return blk(b->prev);
}
inline MEMBLOCK* free_next(const MEMBLOCK* b) {
    return blk(b->freeNext);
}
inline MEMBLOCK* free_prev(const MEMBLOCK* b) {
    return blk(b->freePrev);
}
inline bool is_free(const MEMBLOCK* b) {
    return (b->flags & BF_FREE) != 0;
}
inline bool is_sentinel(const MEMBLOCK* b) {
    return (b->flags & BF_SENTINEL) != 0;
}
inline uintptr_t span_of(const MEMBLOCK* b) {
    return addr(next_of(b)) - addr(b);
}

// Puts a block on its class's free list (its span recomputed from the next header) behind `after`
// (a free block or the list's sentinel) when the caller knows its place, as for a block that takes
// the place of one it was split from or merged with; otherwise the place is looked up in the
// address index of the free blocks (mem_free_index.h). Caller holds the class lock.
void FREE_add(MEMCLASS* c, MEMBLOCK* b, MEMBLOCK* after = nullptr);
// Takes a block off the free list. Caller holds the class lock.
void FREE_remove(MEMBLOCK* b);

} // namespace mem_detail
