#pragma once
// The engine allocator: the one way game code obtains memory, and what the global operators new and
// delete use, so every C++ object of the program lives here.
//
// Requests of up to 64 bytes (on console threads) come from five fixed-size small-block pools (4, 8, 16, 32
// and 64 bytes; no header, a bit per block); a full pool passes the request to the next larger one, and the
// last to the heaps. Everything else comes from the heap library (lib/system/mem.h), 64-byte aligned:
// requests above 256 bytes from the top of the heap, smaller ones from the bottom. Every block
// handed out is zero-filled.
//
// Threads. Any thread may allocate and free: console threads, host threads, static constructors
// before `main`. The pools serve console threads, which hold the one CPU in turn and so need no
// lock; a host thread's small request goes to the heap, and a pool block freed on a host thread is
// handed to the pool through a lock-free list that the next console allocation from that pool
// applies. The heap classes have their own locks. The allocation id and the heap class selected with
// `Pvx_setallocid` / `Pvx_setclassid` belong to the calling thread: a phase that brackets its
// allocations with them affects only its own thread.
//
// Speed. Pvx_alloc and Pvx_free are inline: the common case, a console thread taking or giving back
// the block its pool keeps in front of its free list (the block freed last), is a handful of loads
// and stores at the call site with no call; everything else goes to the allocator's own code.
//
// Start-up. The first allocation runs `mallocinit`: it boots the operating-system layer, takes the
// virtual-memory window and the whole remaining arena for the main heap "RAM" (class 0) and fills
// the pools. Allocations that other code makes while that runs (the operating-system layer's own
// set-up) are served from a small static start-up heap (class 1, "BOOT") and freed normally.
//
// Failure. Out of memory prints "MEMORY ALLOCATION ERROR ..." and returns null; operator new then
// stops the program (no exceptions), nothrow new returns null. `Pvx_free` refuses, with a message,
// a pointer it did not hand out (freed twice, foreign, inside a heap block); a pointer inside a pool
// block frees that block.

#include "lib/system/mem_poison.h"
#include "platform/types.h"

#include <atomic>
#include <cstring>

// Allocation flags as Pvx_alloc reads them (bits 0-5: heap class; the rest are the heap's).
constexpr int PVX_FLAG_LOW = 0x80;         // keep a block above 256 bytes at the low end of its heap
constexpr int PVX_FLAG_TOP = 0x100;        // from the top of the heap
constexpr int PVX_FLAG_LARGEST = 0x200;    // from the largest free block
constexpr int PVX_FLAG_CLASSALIGN = 0x400; // what operator new and most callers pass

constexpr int PVX_BOOT_CLASS = 1; // start-up heap

// Zero-filled block of size bytes; null, after the message, when memory runs out. Defined below.
inline void* Pvx_alloc(const char* id, int size, int flags);
// Zero-filled block aligned to align bytes (at least 64); never from the pools.
void* Pvx_allocalign(const char* id, int size, int align, int flags);
// Null block: Pvx_alloc. Same size (for a pool block: its pool's block size): the block itself.
// Otherwise a new block with min(size, old size) bytes copied (from a pointer inside a pool block,
// at most the rest of that block) and the old block freed; null, with the old block untouched, when
// memory runs out or the block is not one of ours.
void* Pvx_realloc(const char* id, void* block, int size, int flags);
// 1 when freed (also for null); 0 when refused. Defined below.
inline int Pvx_free(void* block);

// For callers that cannot go on without the block they asked for (operator new, the front end's
// pools): after the allocator's own message, reports who asked for how much and stops the program.
[[noreturn]] void Pvx_outofmemory(const char* who, size_t size);

int Pvx_setclassid(int classid); // returns the previous class of this thread
void Pvx_setallocid(const char* id);
const char* Pvx_getallocid();

void* Pvx_charfill(void* dst, int count, int value); // low byte of value into count bytes; returns dst
// value into bytes / 4 consecutive 32-bit words, in the host's word order (read them back as u32);
// the remainder is not touched.
void Pvx_intfill(void* dst, unsigned bytes, int value);

// The memory start-up; run by the first allocation, harmless to call again.
void mallocinit();
// True once mallocinit has finished.
bool Pvx_meminitialized();

// --- small-block pools ---------------------------------------------------------------------------

struct MemPool {
    u8* storage; // first block
    // Free map, directly behind the blocks; a set bit is a free block, except the one block freed
    // last, which waits in front of the pool's free list with its bit still clear.
    u32* bitmap;
    int blockCount;  // a multiple of 32
    int bitmapWords; // blockCount / 32
    int inUse;       // blocks handed out
    int blockWords;  // block size in 32-bit words

    int blockSize() const { return blockWords * 4; }
    bool contains(const void* p) const {
        return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(storage) <
               static_cast<uintptr_t>(blockCount) * static_cast<uintptr_t>(blockSize());
    }
    // Every block free.
    void Reset();
};

constexpr int g_numSmallPools = 5;
constexpr int g_maxSmallSize = 64;
// The pools, smallest first; read-only outside the allocator (statistics, tests). `inUse` counts a
// block freed on a host thread until a console allocation from that pool has applied the free.
extern MemPool g_smallPool[g_numSmallPools];
// The block count of pool `pool` (0-4, smallest first) in `shooter_coop` (`coop`) or `shooter`:
// the co-op program keeps smaller pools. The start-up builds the running program's; 0 for another
// pool index.
int PvxPoolBlockCount(int pool, bool coop);

// --- virtual-memory window -----------------------------------------------------------------------

// The window the level resource loader places the animation bank and motion data in: on the console
// auxiliary RAM paged into 0x7E000000; here plain memory of the same size (8 MiB less the auxiliary
// RAM's reserved base) taken from the arena at start. `VMStartLoc` is its next free address and
// only grows; `VMEndLoc` is its end, which nothing may pass.
extern char* VMStartLoc;
extern char* VMEndLoc;
int SetupVM();

// --- the inline fast paths -----------------------------------------------------------------------
//
// The allocator's state as Pvx_alloc and Pvx_free read it; nothing outside the allocator touches it.

namespace pvx_pool {

// Per pool, in the order of g_smallPool: what the fast paths read, one 32-byte entry each.
struct PoolHot {
    // An address inside the free block the next allocation from this pool hands out, 0 when none.
    // Its bit in the free map stays clear, and it is not on the pool's stack of other free blocks.
    uintptr_t cached;
    // Locates the byte that is 1 while a block is on the stack: at stacked + (address - g_lo) >> shift.
    uintptr_t stacked;
    uintptr_t mask;          // clears the offset inside a block from an address
    std::atomic<u32> remote; // the last block a host thread freed (a list through the blocks), 0 when none
    u8 shift;                // log2 of the block size
    // Offsets of the 2nd to 4th 16-byte stores that clear a block of 16 bytes or more; for a smaller
    // block, zero[0] is the offset of its 2nd 4-byte store.
    u8 zero[3];
};
static_assert(sizeof(PoolHot) == 32);
extern PoolHot g_hot[g_numSmallPools];

// The address range the pools lie in: its start, and its length, published last (0 until then).
extern std::atomic<uintptr_t> g_lo;
extern std::atomic<uintptr_t> g_span;
// Which pool owns each 64-byte granule of that range, plus one (0: none).
constexpr int kGranuleShift = 6;
extern u8 g_poolAt[];

// True on a console thread (see pvx_alloc.cpp); false until this thread has asked.
extern constinit thread_local bool t_onCpu;

// The smallest pool that holds a request of 1 to 64 bytes: 0 up to 4 bytes, 1 up to 8, 2 up to 16,
// 3 up to 32, 4 up to 64. Computed rather than looked up, so that the common path reads no table.
inline size_t pool_for(int size) {
    const unsigned words = (static_cast<unsigned>(size) - 1) >> 2; // 0 to 15
    return size_t(31 - __builtin_clz(words << 1 | 1));
}

// Clears a block of the pool with a few fixed-size stores: the whole block, so that a block resized
// within its pool's size reads zero too.
inline void zero_block(const PoolHot& pool, u8* p) {
    if (__builtin_expect(pool.shift >= 4, 1)) {
        static constexpr u8 kZero[16] = {};
        std::memcpy(p, kZero, 16);
        std::memcpy(p + pool.zero[0], kZero, 16);
        std::memcpy(p + pool.zero[1], kZero, 16);
        std::memcpy(p + pool.zero[2], kZero, 16);
    } else {
        static constexpr u8 kZero[4] = {};
        std::memcpy(p, kZero, 4);
        std::memcpy(p + pool.zero[0], kZero, 4);
    }
}

// On a console thread: a block of pool i when its cached block is missing or host threads' frees
// wait, from its stack or else as alloc_other.
void* alloc_from_stack(size_t i, const char* id, int size, int flags);
// On a console thread: frees a block of pool i when its cached block is there or the block is on
// the stack (freed twice).
int free_to_stack(size_t i, void* block);
// Everything else.
void* alloc_other(const char* id, int size, int flags);
int free_other(void* block);

} // namespace pvx_pool

inline void* Pvx_alloc(const char* id, int size, int flags) {
    using namespace pvx_pool;
    // 1 to 64 bytes (an empty request goes the long way).
    if (__builtin_expect(static_cast<unsigned>(size) - 1 < static_cast<unsigned>(g_maxSmallSize) && t_onCpu,
                         1)) {
        const size_t i = pool_for(size);
        PoolHot& pool = g_hot[i];
        const uintptr_t block = pool.cached;
        if (__builtin_expect(block != 0 && pool.remote.load(std::memory_order_relaxed) == 0, 1)) {
            pool.cached = 0;
            ++g_smallPool[i].inUse;
            u8* p = reinterpret_cast<u8*>(block & pool.mask);
            mem_unpoison(p, size_t(1) << pool.shift);
            zero_block(pool, p);
            return p;
        }
        return alloc_from_stack(i, id, size, flags);
    }
    return alloc_other(id, size, flags);
}

inline int Pvx_free(void* block) {
    using namespace pvx_pool;
    const uintptr_t span = g_span.load(std::memory_order_acquire);
    const uintptr_t offset = reinterpret_cast<uintptr_t>(block) - g_lo.load(std::memory_order_relaxed);
    if (__builtin_expect(offset < span && t_onCpu, 1)) {
        const size_t tag = g_poolAt[offset >> kGranuleShift];
        if (__builtin_expect(tag != 0, 1)) {
            const size_t i = tag - 1;
            PoolHot& pool = g_hot[i];
            const u8* stacked = reinterpret_cast<const u8*>(pool.stacked + (offset >> pool.shift));
            if (__builtin_expect(pool.cached == 0 && *stacked == 0, 1)) {
                // Kept as given (it may point inside the block): a value computed from loads that
                // depend on the pointer would chain each free to the next allocation.
                pool.cached = reinterpret_cast<uintptr_t>(block);
                --g_smallPool[i].inUse;
                mem_poison(reinterpret_cast<void*>(pool.cached & pool.mask), size_t(1) << pool.shift);
                return 1;
            }
            return free_to_stack(i, block);
        }
    }
    return free_other(block);
}
