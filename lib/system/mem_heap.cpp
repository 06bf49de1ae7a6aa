// Heap classes: creation and removal, allocation (first fit from either end or largest fit, aligned,
// split when the leftover is worth a block), freeing with merging, statistics and the consistency
// check.

#include "lib/system/mem.h"
#include "lib/system/mem_free_index.h"
#include "lib/system/mem_heap.h"
#include "lib/system/mem_lock.h"
#include "lib/system/mem_poison.h"

#if defined(MEM_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace mem_detail;

int (*MEM_allocfailcallback)(const char* id, int size, int flags) = nullptr;

namespace {

// The class table. Slots are published only once their record is complete, so that a thread
// freeing a block can look its class up while another creates a class.
std::atomic<MEMCLASS*> g_memclass[MEM_NUMCLASSES];
std::atomic<u64> g_activeClasses{0};
MemLock g_classLock[MEM_NUMCLASSES];
// Guards the address index of the free blocks, which neighbouring classes share.
MemLock g_indexLock;
std::atomic<int> g_badFrees{0};

MEMCLASS* class_at(int n) {
    return g_memclass[n & MEM_CLASSMASK].load(std::memory_order_acquire);
}

bool power_of_two(long long v) {
    return v > 0 && (v & (v - 1)) == 0;
}
uintptr_t round_up(uintptr_t a, uintptr_t granule) {
    return (a + granule - 1) & ~(granule - 1);
}

void report(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void report(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
}

#if defined(MEM_ASAN)
// Leak checking: heap memory outside static data (the arena) is scanned for pointers to memory of
// the C library's heap. Only 4 MiB pieces that held a block are registered, so that the check at
// exit does not read the whole arena.
constexpr unsigned kRootPieceShift = 22;
std::atomic<u64> g_rootPieces[(u64(1) << 32 >> kRootPieceShift) / 64];

void note_in_use(uintptr_t p, size_t n) {
    const uintptr_t last = p + (n ? n : 1) - 1;
    for (uintptr_t piece = p >> kRootPieceShift; piece <= last >> kRootPieceShift; ++piece) {
        const u64 bit = u64(1) << (piece & 63);
        std::atomic<u64>& w = g_rootPieces[piece >> 6];
        if ((w.load(std::memory_order_relaxed) & bit) || (w.fetch_or(bit) & bit)) continue;
        __lsan_register_root_region(reinterpret_cast<void*>(piece << kRootPieceShift),
                                    size_t(1) << kRootPieceShift);
    }
}
#else
void note_in_use(uintptr_t, size_t) {}
#endif

// Makes the bytes of a header position usable before the heap writes a header there: the position
// may lie in free space that the sanitizer build keeps marked.
MEMBLOCK* place_header(uintptr_t a) {
    mem_unpoison(reinterpret_cast<void*>(a), FREE_HEADERSIZE);
    return at(a);
}

uintptr_t class_end(const MEMCLASS* c) {
    return addr(blk(c->high)) + MEM_HEADERSIZE;
}

// Where a class over [base, ...) puts the header of its first free block: room for the low block and
// the class record, the first user address aligned to the class's alignment.
uintptr_t first_free_header(uintptr_t base, int tail, int align) {
    return ((base + uintptr_t(tail) + uintptr_t(align) + 171) & ~(uintptr_t(align) - 1)) - MEM_HEADERSIZE;
}

// The class whose range [low block, end of high block) holds address a, or -1. A class may lie
// inside a block of another (the movie player's heap in a block of the main heap): the innermost
// range, the one starting highest, is the block's class.
int class_of(uintptr_t a) {
    u64 mask = g_activeClasses.load(std::memory_order_acquire);
    int found = -1;
    uintptr_t foundLow = 0;
    while (mask) {
        int n = __builtin_ctzll(mask);
        mask &= mask - 1;
        MEMCLASS* c = class_at(n);
        if (!c) continue;
        const uintptr_t low = addr(blk(c->low));
        if (a >= low && a < class_end(c) && (found < 0 || low > foundLow)) {
            found = n;
            foundLow = low;
        }
    }
    return found;
}

// True when a header at `a` lies inside the class and can be read.
bool header_readable(const MEMCLASS* c, uintptr_t a) {
    return a >= addr(blk(c->low)) && a + MEM_HEADERSIZE <= class_end(c) &&
           !mem_poisoned(reinterpret_cast<void*>(a), MEM_HEADERSIZE);
}

// Why h is not the header of a live block of class c (number n), or null when it is. Reads only
// memory inside the class, so any pointer at all can be checked. Caller holds the class lock.
const char* live_block_fault(const MEMCLASS* c, int n, uintptr_t h) {
    uintptr_t low = addr(blk(c->low));
    uintptr_t high = addr(blk(c->high));
    if (h <= low || h >= high) return "not a block of this heap";
    if (!header_readable(c, h)) return "no block header in front of it (freed already, or inside a block)";
    const MEMBLOCK* b = at(h);
    u16 magic = b->magic;
    u16 flags = b->flags;
    if (magic == MAGIC_FREE || (flags & BF_FREE)) return "block is free already (freed twice)";
    if (magic != MAGIC_SET || (flags & BF_SENTINEL) || (flags & MEM_CLASSMASK) != n)
        return "no block header in front of it (foreign or inside a block)";
    uintptr_t prev = addr(prev_of(b));
    uintptr_t next = addr(next_of(b));
    if (prev < low || prev >= h || next <= h || next > high || !header_readable(c, prev) ||
        !header_readable(c, next) || addr(next_of(at(prev))) != h || addr(prev_of(at(next))) != h)
        return "block header is not linked into the heap (freed already, or inside a block)";
    long long need = static_cast<long long>(b->size) + c->tail;
    if (b->size < 0 || static_cast<long long>(next - h) < MEM_HEADERSIZE + need)
        return "block header is damaged";
    return nullptr;
}

// True when [lo, end) lies in the data of one used block of class c (number n).
bool inside_used_block(MEMCLASS* c, int n, uintptr_t lo, uintptr_t end) {
    MemLockGuard guard(g_classLock[n]);
    for (const MEMBLOCK* b = blk(c->low); b && b != blk(c->high); b = next_of(b)) {
        const uintptr_t next = addr(next_of(b));
        if (lo >= next) continue;
        return !(b->flags & BF_RESERVED) && lo >= addr(b) + MEM_HEADERSIZE && end <= next;
    }
    return false;
}

void refuse_pointer(const char* who, const void* p, const char* why) {
    g_badFrees.fetch_add(1, std::memory_order_relaxed);
    report("%s: refused %p: %s\n", who, p, why);
}

// The span of the free block whose header is at h, as the address index reads it.
uint32_t header_span(uintptr_t h) {
    return static_cast<u32>(static_cast<s32>(at(h)->size));
}

// What the address index found at h for class c (number n, headers between low and high): the
// class's own free block, a free block of a class lying inside a used block of c (its range in
// *innerLow, *innerEnd, to be skipped), or neither (the index and the headers disagree). Caller
// holds g_indexLock.
enum class Indexed { Own, Inner, Wrong };
Indexed indexed_block(int n, uintptr_t low, uintptr_t high, uintptr_t h, uintptr_t* innerLow, uintptr_t* innerEnd) {
    if (mem_poisoned(at(h), FREE_HEADERSIZE)) return Indexed::Wrong;
    const MEMBLOCK* b = at(h);
    if (b->magic != MAGIC_FREE || !is_free(b)) return Indexed::Wrong;
    const int m = b->flags & MEM_CLASSMASK;
    if (m == n) return h > low && h < high ? Indexed::Own : Indexed::Wrong;
    const MEMCLASS* inner = class_at(m);
    if (!inner) return Indexed::Wrong;
    *innerLow = addr(blk(inner->low));
    *innerEnd = class_end(inner);
    if (*innerLow <= low || *innerEnd > high || h < *innerLow || h >= *innerEnd) return Indexed::Wrong;
    return Indexed::Inner;
}

// The first free block of class c from the bottom (or from the top) that spans at least `need`,
// found through the address index; null when none does. *walk is set instead when the index and
// the headers disagree: the caller then walks the free list.
MEMBLOCK* indexed_fit(MEMCLASS* c, uint32_t need, bool top, bool* walk) {
    *walk = false;
    const uintptr_t low = addr(blk(c->low));
    const uintptr_t high = addr(blk(c->high));
    const int n = c->flags & MEM_CLASSMASK;
    MemLockGuard guard(g_indexLock);
    uintptr_t from = low + 1, to = high; // headers in [from, to)
    for (int hops = 0; hops <= MEM_NUMCLASSES; ++hops) {
        const uintptr_t h = top ? free_index().highest_fit(to, from, need, header_span)
                                : free_index().lowest_fit(from, to, need, header_span);
        if (!h) return nullptr;
        uintptr_t innerLow = 0, innerEnd = 0;
        const Indexed what = indexed_block(n, low, high, h, &innerLow, &innerEnd);
        if (what == Indexed::Own && span_of(at(h)) == header_span(h)) return at(h);
        if (what != Indexed::Inner) break;
        if (top)
            to = innerLow;
        else
            from = innerEnd;
    }
    *walk = true;
    return nullptr;
}

// Allocation under the class lock; null when no free block fits.
void* alloc_locked(MEMCLASS* c, int size, int align, int offset, int classWord) {
    const int granule = c->granule;
    const uintptr_t mask =
        align ? uintptr_t(align) - 1 : uintptr_t((classWord & MEM_FLAG_CLASSALIGN) ? c->align : granule) - 1;
    long long need = static_cast<long long>(size) + c->tail;
    if (need < 8) need = 8;
    const long long search = need + static_cast<long long>(mask) + MEM_HEADERSIZE;
    if (search > INT32_MAX) return nullptr;

    MEMBLOCK* head = &c->head;
    const bool top = (classWord & MEM_FLAG_TOP) != 0;
    MEMBLOCK* found = nullptr;
    if (classWord & MEM_FLAG_LARGEST) {
        long long best = -1;
        for (MEMBLOCK* b = top ? free_prev(head) : free_next(head); b != head;
             b = top ? free_prev(b) : free_next(b)) {
            long long span = static_cast<long long>(span_of(b));
            if (span - MEM_HEADERSIZE > search - 1 && span > best) {
                found = b;
                best = span;
            }
        }
    } else {
        bool walk = false;
        found = indexed_fit(c, static_cast<uint32_t>(search), top, &walk);
        for (MEMBLOCK* b = top ? free_prev(head) : free_next(head); walk && b != head;
             b = top ? free_prev(b) : free_next(b)) {
            if (static_cast<long long>(span_of(b)) >= search) {
                found = b;
                break;
            }
        }
    }
    if (!found) return nullptr;

    // What is left free keeps the found block's place in the address order.
    MEMBLOCK* const listedAfter = free_prev(found);
    FREE_remove(found);
    const uintptr_t base = addr(found);
    const uintptr_t span = span_of(found);
    MEMBLOCK* const oldPrev = prev_of(found);
    MEMBLOCK* const oldNext = next_of(found);
    const uintptr_t candidate = top ? base + span - uintptr_t(need) : base + mask + MEM_HEADERSIZE;
    const uintptr_t off = static_cast<uintptr_t>(static_cast<intptr_t>(offset));
    const uintptr_t user = ((candidate + off) & ~mask) - off;
    const long long leftover = static_cast<long long>(span) - search;

    // The gap in front of the new header becomes slack of the block in front.
    if (!(leftover > granule + 47 && top) && user - MEM_HEADERSIZE > base)
        mem_poison(found, user - MEM_HEADERSIZE - base);
    MEMBLOCK* h;
    if (leftover > granule + 47 && top) {
        // The free block stays where it is, shortened, and the new block follows it.
        h = place_header(user - MEM_HEADERSIZE);
        h->next = word(oldNext);
        h->prev = word(found);
        oldNext->prev = word(h);
        found->next = word(h);
        FREE_add(c, found, listedAfter);
    } else if (leftover > granule + 47) {
        // The new block takes the free block's place; the rest becomes a free block behind it.
        h = place_header(user - MEM_HEADERSIZE);
        MEMBLOCK* rest = place_header(round_up(user + uintptr_t(need), uintptr_t(granule)));
        h->prev = word(oldPrev);
        oldPrev->next = word(h);
        h->next = word(rest);
        rest->prev = word(h);
        rest->next = word(oldNext);
        oldNext->prev = word(rest);
        rest->flags = static_cast<u16>(c->flags & MEM_CLASSMASK);
        FREE_add(c, rest, listedAfter);
    } else {
        // The whole span goes to the new block; the gap in front of it joins the previous block.
        h = place_header(user - MEM_HEADERSIZE);
        h->prev = word(oldPrev);
        h->next = word(oldNext);
        oldPrev->next = word(h);
        oldNext->prev = word(h);
    }
    h->magic = MAGIC_SET;
    h->flags = static_cast<u16>(classWord & 0xFFFF & ~BF_RESERVED);
    h->size = size;
    mem_unpoison(reinterpret_cast<void*>(user), size_t(size));
    mem_poison(reinterpret_cast<void*>(user + uintptr_t(size)), addr(next_of(h)) - user - uintptr_t(size));
    note_in_use(user, size_t(size));
    return reinterpret_cast<void*>(user);
}

} // namespace

// --- free list ----------------------------------------------------------------------------------

namespace mem_detail {

namespace {

// The free block of class c nearest below address a, walking the free list from its nearer end: the
// sentinel when there is none.
MEMBLOCK* walked_free_before(MEMCLASS* c, uintptr_t a) {
    MEMBLOCK* head = &c->head;
    MEMBLOCK* lowest = free_next(head);
    MEMBLOCK* highest = free_prev(head);
    if (lowest == head) return head;
    if (a <= addr(lowest) + (addr(highest) - addr(lowest)) / 2) {
        MEMBLOCK* before = lowest;
        while (before != head && addr(before) < a)
            before = free_next(before);
        return free_prev(before);
    }
    MEMBLOCK* after = highest;
    while (after != head && addr(after) > a)
        after = free_prev(after);
    return after;
}

// The same through the address index: the sentinel when there is none, null when the index and the
// headers it points at disagree (the caller then walks). Free blocks of a class lying inside a used
// block of this one are skipped. Caller holds g_indexLock.
MEMBLOCK* indexed_free_before(MEMCLASS* c, uintptr_t a) {
    const uintptr_t low = addr(blk(c->low));
    const uintptr_t high = addr(blk(c->high));
    const int n = c->flags & MEM_CLASSMASK;
    for (int hops = 0; hops <= MEM_NUMCLASSES; ++hops) {
        const uintptr_t h = free_index().below(a, low + 1);
        if (!h) return &c->head;
        uintptr_t innerLow = 0, innerEnd = 0;
        const Indexed what = indexed_block(n, low, high, h, &innerLow, &innerEnd);
        if (what == Indexed::Own) return at(h);
        if (what != Indexed::Inner || innerLow >= a) return nullptr;
        a = innerLow;
    }
    return nullptr;
}

} // namespace

void FREE_add(MEMCLASS* c, MEMBLOCK* b, MEMBLOCK* after) {
    b->size = static_cast<s32>(span_of(b));
    MemLockGuard guard(g_indexLock);
    if (!after) after = indexed_free_before(c, addr(b));
    if (!after) after = walked_free_before(c, addr(b));
    MEMBLOCK* before = free_next(after);
    b->freeNext = word(before);
    b->freePrev = word(after);
    after->freeNext = word(b);
    before->freePrev = word(b);
    b->magic = MAGIC_FREE;
    b->flags = static_cast<u16>(b->flags | BF_FREE);
    free_index().insert(addr(b), header_span(addr(b)));
}

void FREE_remove(MEMBLOCK* b) {
    MemLockGuard guard(g_indexLock);
    free_index().erase(addr(b), header_span);
    MEMBLOCK* n = free_next(b);
    MEMBLOCK* p = free_prev(b);
    p->freeNext = word(n);
    n->freePrev = word(p);
    b->magic = MAGIC_OFFLIST;
    b->flags = static_cast<u16>(b->flags & ~BF_FREE);
}

} // namespace mem_detail

// --- classes ------------------------------------------------------------------------------------

int MEMCLASS_create(int classid, const char* name, void* base, int size, int granule, int align, int tail,
                    bool flag2000, bool flag1000, bool withMutex) {
    if (classid < 0 || classid >= MEM_NUMCLASSES) {
        report("MEMCLASS_create: class number %d out of range\n", classid);
        return 0;
    }
    if (!power_of_two(granule) || !power_of_two(align) || tail < 0 || size <= 0 || !base) {
        report("MEMCLASS_create: class %d: bad parameters (size %d, granule %d, alignment %d, tail %d)\n",
               classid, size, granule, align, tail);
        return 0;
    }
    const uintptr_t lo = addr(base);
    const uintptr_t end = lo + uintptr_t(size);
    if (end > 0x100000000ull) {
        report("MEMCLASS_create: class %d: range %p + %d does not lie below 4 GiB\n", classid, base, size);
        return 0;
    }
    const uintptr_t first = first_free_header(lo, tail, align);
    const long long highPos = static_cast<long long>(end) - tail - 48;
    if (highPos < static_cast<long long>(first) + 2 * FREE_HEADERSIZE) {
        report("MEMCLASS_create: class %d: %d bytes are too few for a heap\n", classid, size);
        return 0;
    }
    const uintptr_t high = uintptr_t(highPos);
    if (class_at(classid)) {
        report("MEMCLASS_create: class %d is in use\n", classid);
        return 0;
    }
    u64 active = g_activeClasses.load(std::memory_order_acquire);
    for (int n = 0; n < MEM_NUMCLASSES; ++n) {
        MEMCLASS* other = (active >> n) & 1 ? class_at(n) : nullptr;
        if (!other) continue;
        const uintptr_t otherLow = addr(blk(other->low));
        const uintptr_t otherEnd = class_end(other);
        const bool apart = end <= otherLow || lo >= otherEnd;
        const bool inside = lo > otherLow && end <= otherEnd && inside_used_block(other, n, lo, end);
        const bool around = lo < otherLow && end >= otherEnd;
        if (!apart && !inside && !around) {
            report("MEMCLASS_create: class %d would overlap class %d\n", classid, n);
            return 0;
        }
    }

    MemLockGuard guard(g_classLock[classid]);
    const int classFlags = classid | (flag2000 ? 0x2000 : 0) | (flag1000 ? 0x1000 : 0);
    // The record and the headers are made usable. Free space is marked when blocks are freed, not
    // here: marking a whole arena would cost every program start a pass over its shadow.
    mem_unpoison(base, MEM_HEADERSIZE + MEM_CLASSRECORDSIZE);

    MEMBLOCK* lowBlock = place_header(lo);
    MEMBLOCK* freeBlock = place_header(first);
    MEMBLOCK* highBlock = place_header(high);
    lowBlock->magic = MAGIC_SENTINEL;
    lowBlock->flags = static_cast<u16>(classFlags | BF_SENTINEL);
    lowBlock->size = MEM_CLASSRECORDSIZE;
    lowBlock->prev = 0;
    lowBlock->next = word(freeBlock);
    freeBlock->magic = MAGIC_OFFLIST;
    freeBlock->flags = static_cast<u16>(classFlags);
    freeBlock->prev = word(lowBlock);
    freeBlock->next = word(highBlock);
    highBlock->magic = MAGIC_SENTINEL;
    highBlock->flags = static_cast<u16>(classFlags | BF_SENTINEL | MEM_FLAG_TOP);
    highBlock->size = 0;
    highBlock->prev = word(freeBlock);
    highBlock->next = 0;

    MEMCLASS* c = reinterpret_cast<MEMCLASS*>(lo + MEM_HEADERSIZE);
    std::memset(c, 0, sizeof *c);
    if (name) std::strncpy(c->name, name, sizeof c->name - 1);
    c->low = word(lowBlock);
    c->high = word(highBlock);
    c->head.magic = MAGIC_SENTINEL;
    c->head.size = 0x7FFFFFFF;
    c->head.freeNext = word(&c->head);
    c->head.freePrev = word(&c->head);
    c->granule = granule;
    c->align = align;
    c->tail = tail;
    c->flags = classFlags;
    c->locked = withMutex ? 1 : 0;
    FREE_add(c, freeBlock);
    const int span = static_cast<int>(span_of(freeBlock));

    g_memclass[classid].store(c, std::memory_order_release);
    g_activeClasses.fetch_or(u64(1) << classid, std::memory_order_acq_rel);
    return span;
}

int MEMCLASS_remove(int classid) {
    if (classid < 0 || classid >= MEM_NUMCLASSES) return 0;
    MemLockGuard guard(g_classLock[classid]);
    MEMCLASS* c = class_at(classid);
    if (!c) return 0;
    g_activeClasses.fetch_and(~(u64(1) << classid), std::memory_order_acq_rel);
    g_memclass[classid].store(nullptr, std::memory_order_release);
    {
        MemLockGuard indexGuard(g_indexLock);
        for (MEMBLOCK* b = free_next(&c->head); b != &c->head; b = free_next(b))
            free_index().erase(addr(b), header_span);
    }
    const uintptr_t lo = addr(blk(c->low));
    const uintptr_t end = class_end(c) + 32 + uintptr_t(static_cast<s32>(c->tail));
    std::memset(c, 0, sizeof *c);
    // The range goes back to its owner, who may use it directly again.
    mem_unpoison(reinterpret_cast<void*>(lo), end - lo);
    return 1;
}

int MEMCLASS_getfree() {
    if (!class_at(2)) return 2;
    for (int n = 3; n < MEM_NUMCLASSES; ++n)
        if (!class_at(n)) return n;
    report("MEMCLASS_getfree: no class number is free\n");
    return -1;
}

int MEM_initadr(void* base, int size) {
    return MEMCLASS_create(0, "RAM", base, size, 32, 32, 0, false, false, true);
}

void MEM_restore() {
    for (int i = 0; i < MEM_NUMCLASSES; ++i)
        for (int j = i + 1; j < MEM_NUMCLASSES; ++j)
            if (class_at(i) && class_at(j) == class_at(i))
                g_memclass[j].store(nullptr, std::memory_order_release);
    for (int n = MEM_NUMCLASSES - 1; n >= 0; --n) {
        MEMCLASS_remove(n);
        g_memclass[n].store(nullptr, std::memory_order_release);
    }
}

// --- blocks -------------------------------------------------------------------------------------

void* MEM_allocalign(const char* id, int size, int align, int offset, int flags) {
    (void)id;
    const int classWord = flags ? flags : mb_default;
    const int n = classWord & MEM_CLASSMASK;
    if (size < 0 || !class_at(n)) return nullptr;
    if (align != 0 && !power_of_two(align)) {
        report("MEM_allocalign: alignment %d is no power of two\n", align);
        return nullptr;
    }
    for (;;) {
        {
            MemLockGuard guard(g_classLock[n]);
            MEMCLASS* c = class_at(n);
            if (!c) return nullptr;
            if (void* p = alloc_locked(c, size, align, offset, classWord)) return p;
        }
        // Outside the lock: the callback may free memory of this class to make room.
        if (!MEM_allocfailcallback || MEM_allocfailcallback(nullptr, size, classWord) != 1) return nullptr;
    }
}

void* MEM_alloc(const char* id, int size, int flags) {
    return MEM_allocalign(id, size, 0, 0, flags);
}
void* MEM_allocz(const char* id, int size, int flags) {
    return MEM_allocalign(id, size, 0, 0, flags);
}

int MEM_free(void* p) {
    if (!p) return 1;
    const int n = class_of(addr(p));
    if (n < 0) {
        refuse_pointer("MEM_free", p, "not inside any heap class");
        return 0;
    }
    MemLockGuard guard(g_classLock[n]);
    MEMCLASS* c = class_at(n);
    const uintptr_t hAddr = addr(p) - MEM_HEADERSIZE;
    if (!c) {
        refuse_pointer("MEM_free", p, "its heap class was removed");
        return 0;
    }
    if (const char* why = live_block_fault(c, n, hAddr)) {
        refuse_pointer("MEM_free", p, why);
        return 0;
    }

    MEMBLOCK* h = at(hAddr);
    const uintptr_t freedEnd = addr(next_of(h));
    MEMBLOCK* merged = h;
    MEMBLOCK* prev = prev_of(h);
    // A free neighbour's place in the address order is the merged block's place.
    MEMBLOCK* listedAfter = nullptr;
    if (is_free(prev)) {
        listedAfter = free_prev(prev);
        FREE_remove(prev);
        prev->next = h->next;
        next_of(h)->prev = word(prev);
        merged = prev;
    }
    MEMBLOCK* next = next_of(merged);
    const bool mergedNext = is_free(next);
    if (mergedNext) {
        if (!listedAfter) listedAfter = free_prev(next);
        FREE_remove(next);
        merged->next = next->next;
        next_of(next)->prev = word(merged);
    }
    // Hand the slack behind the block in front back to the free block: move the free block's header
    // down to just behind that block's data, or, behind the class record, to where the class's first
    // free block began (otherwise an aligned block at the very bottom would lose its alignment gap
    // for good). It only ever moves down, so it cannot run into the block behind it.
    MEMBLOCK* before = prev_of(merged);
    uintptr_t pos = 0;
    if (!(before->flags & BF_RESERVED)) {
        long long need = static_cast<long long>(before->size) + c->tail;
        if (need < 8) need = 8;
        pos = round_up(addr(before) + MEM_HEADERSIZE + uintptr_t(need), uintptr_t(s32(c->granule)));
    } else if (before == blk(c->low)) {
        pos = first_free_header(addr(before), c->tail, c->align);
    }
    MEMBLOCK* const unmoved = merged;
    if (pos && pos < addr(merged)) {
        const u16 carried = merged->flags;
        MEMBLOCK* after = next_of(merged);
        MEMBLOCK* moved = place_header(pos);
        moved->flags = carried;
        moved->prev = word(before);
        moved->next = word(after);
        before->next = word(moved);
        after->prev = word(moved);
        merged = moved;
    }
    // The freed block, an absorbed header behind it and a header that moved become free space;
    // only the surviving header stays usable.
    mem_poison(h, freedEnd - hAddr);
    if (mergedNext) mem_poison(next, FREE_HEADERSIZE);
    if (merged != unmoved) mem_poison(unmoved, FREE_HEADERSIZE);
    mem_unpoison(merged, FREE_HEADERSIZE);
    FREE_add(c, merged, listedAfter);
    return 1;
}

int MEM_size(const void* p) {
    const int n = p ? class_of(addr(p)) : -1;
    if (n < 0) {
        refuse_pointer("MEM_size", p, "not inside any heap class");
        return -1;
    }
    MemLockGuard guard(g_classLock[n]);
    MEMCLASS* c = class_at(n);
    const uintptr_t hAddr = addr(p) - MEM_HEADERSIZE;
    const char* why = c ? live_block_fault(c, n, hAddr) : "its heap class was removed";
    if (why) {
        refuse_pointer("MEM_size", p, why);
        return -1;
    }
    return at(hAddr)->size;
}

const char* MEM_name(const void*) {
    return nullptr;
}

int MEM_tailsize(const char*, int flags) {
    MEMCLASS* c = class_at(flags ? flags : mb_default);
    return c ? static_cast<int>(c->tail) : 0;
}

int MEM_largestunused(int classid) {
    if (classid < 0 || classid >= MEM_NUMCLASSES) return 0;
    MemLockGuard guard(g_classLock[classid]);
    MEMCLASS* c = class_at(classid);
    if (!c) return 0;
    uintptr_t best = 0;
    for (MEMBLOCK* b = free_next(&c->head); b != &c->head; b = free_next(b))
        if (span_of(b) > best) best = span_of(b);
    return static_cast<int>(best);
}

int MEM_totalunused(int classid) {
    if (classid < 0 || classid >= MEM_NUMCLASSES) return 0;
    MemLockGuard guard(g_classLock[classid]);
    MEMCLASS* c = class_at(classid);
    if (!c) return 0;
    long long total = 0;
    for (MEMBLOCK* b = free_next(&c->head); b != &c->head; b = free_next(b))
        total += static_cast<long long>(span_of(b)) - MEM_HEADERSIZE;
    return static_cast<int>(total);
}

// --- diagnostics --------------------------------------------------------------------------------

int MEM_classof(const void* p) {
    return class_of(addr(p));
}
int MEM_badfreecount() {
    return g_badFrees.load(std::memory_order_relaxed);
}

int MEM_check(int classid) {
    if (classid < 0 || classid >= MEM_NUMCLASSES) return 0;
    MemLockGuard guard(g_classLock[classid]);
    MEMCLASS* c = class_at(classid);
    if (!c) {
        report("MEM_check: class %d does not exist\n", classid);
        return 0;
    }
    auto fault = [classid](const void* b, const char* what) {
        report("MEM_check: class %d: block %p: %s\n", classid, b, what);
        return 0;
    };
    const MEMBLOCK* low = blk(c->low);
    const MEMBLOCK* high = blk(c->high);
    const uintptr_t end = class_end(c);
    long long freeBlocks = 0;
    const MEMBLOCK* previous = nullptr;
    bool previousFree = false;
    for (const MEMBLOCK* b = low;;) {
        if (mem_poisoned(b, MEM_HEADERSIZE)) return fault(b, "header lies in memory marked free");
        if (addr(prev_of(b)) != addr(previous)) return fault(b, "previous link does not match the chain");
        if ((b->flags & MEM_CLASSMASK) != classid) return fault(b, "class number in the flags is wrong");
        if (b == low || b == high) {
            if (b->magic != MAGIC_SENTINEL || !is_sentinel(b)) return fault(b, "end marker damaged");
        } else if (is_sentinel(b)) {
            return fault(b, "end marker inside the chain");
        } else if (is_free(b)) {
            if (b->magic != MAGIC_FREE) return fault(b, "free block without the free magic");
        } else if (b->magic != MAGIC_SET) {
            return fault(b, "used block without the block magic");
        }
        if (b == high) {
            if (b->next != 0) return fault(b, "high block has a successor");
            break;
        }
        const uintptr_t next = addr(next_of(b));
        if (next <= addr(b) || next + MEM_HEADERSIZE > end)
            return fault(b, "next link leaves the class or goes back");
        const uintptr_t span = next - addr(b);
        if (is_free(b)) {
            ++freeBlocks;
            if (previousFree) return fault(b, "two free blocks side by side");
            if (static_cast<uintptr_t>(static_cast<u32>(b->size)) != span)
                return fault(b, "free span is wrong");
            if (span < FREE_HEADERSIZE) return fault(b, "free block too small for its header");
        } else if (b != low) {
            long long need = static_cast<long long>(b->size) + c->tail;
            if (b->size < 0) return fault(b, "negative size");
            if (need < 8) need = 8;
            if (static_cast<long long>(span) < MEM_HEADERSIZE + need)
                return fault(b, "block overlaps the next one");
        }
        previousFree = is_free(b);
        previous = b;
        b = blk(word(reinterpret_cast<const void*>(next)));
    }
    // The free list: ascending, linked both ways, exactly the free blocks of the chain.
    const MEMBLOCK* head = &c->head;
    const MEMBLOCK* last = head;
    long long listed = 0;
    for (const MEMBLOCK* b = free_next(head); b != head; b = free_next(b)) {
        if (++listed > freeBlocks) return fault(b, "free list holds more blocks than the chain");
        if (addr(b) <= addr(low) || addr(b) >= addr(high)) return fault(b, "free list leaves the class");
        if (!is_free(b)) return fault(b, "free list holds a used block");
        if (last != head && addr(b) <= addr(last)) return fault(b, "free list out of address order");
        if (free_prev(b) != last) return fault(b, "free list back link broken");
        if (free_index().below(addr(b) + (uintptr_t(1) << FreeIndex::kCellShift), addr(b)) != addr(b))
            return fault(b, "free block missing from the address index");
        last = b;
    }
    if (free_prev(head) != last) return fault(head, "free list head's back link broken");
    if (listed != freeBlocks) return fault(head, "free list misses free blocks of the chain");
    return 1;
}
