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
// handed to the pool through a lock-free list that the next console allocation applies. The heap
// classes have their own locks. The allocation id and the heap class selected with
// `Pvx_setallocid` / `Pvx_setclassid` belong to the calling thread: a phase that brackets its
// allocations with them affects only its own thread.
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

#include "platform/types.h"

// Allocation flags as Pvx_alloc reads them (bits 0-5: heap class; the rest are the heap's).
constexpr int PVX_FLAG_LOW = 0x80;         // keep a block above 256 bytes at the low end of its heap
constexpr int PVX_FLAG_TOP = 0x100;        // from the top of the heap
constexpr int PVX_FLAG_LARGEST = 0x200;    // from the largest free block
constexpr int PVX_FLAG_CLASSALIGN = 0x400; // what operator new and most callers pass

constexpr int PVX_BOOT_CLASS = 1; // start-up heap

void* Pvx_alloc(const char* id, int size, int flags);
// Zero-filled block aligned to align bytes (at least 64); never from the pools.
void* Pvx_allocalign(const char* id, int size, int align, int flags);
// Null block: Pvx_alloc. Same size (for a pool block: its pool's block size): the block itself.
// Otherwise a new block with min(size, old size) bytes copied and the old block freed; null, with
// the old block untouched, when memory runs out or the block is not one of ours.
void* Pvx_realloc(const char* id, void* block, int size, int flags);
// 1 when freed (also for null); 0 when refused.
int Pvx_free(void* block);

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
    u8* storage;     // first block
    u32* bitmap;     // free map, directly behind the blocks; a set bit is a free block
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

// --- virtual-memory window -----------------------------------------------------------------------

// The window the level resource loader places the animation bank and motion data in: on the console
// auxiliary RAM paged into 0x7E000000; here plain memory of the same size (8 MiB less the auxiliary
// RAM's reserved base) taken from the arena at start. `VMStartLoc` is its next free address and
// only grows; `VMEndLoc` is its end, which nothing may pass.
extern char* VMStartLoc;
extern char* VMEndLoc;
int SetupVM();
