#pragma once
// Fixed pools for the task kinds (task.h): one `PoolAllocator` per kind, created before `main`,
// living for the whole program.
//
// A pool is one block of memory (its size rounded up to a multiple of 12) cut into blocks that each
// start with a 32-bit size word (header included). A free block holds after its size the previous
// and next free block (32-bit address words); the free list is unordered and doubly linked, freed
// blocks go to its head, and neighbours are never merged: a pool serves one object size, so blocks
// are reused whole. `Alloc(n)` takes n + 4 bytes rounded up to 4 (at least 12, the links of a
// free block), first fit; a block whose rest would be below 12 bytes is handed out whole. An exhausted pool reports its usage (five lines and
// its `Dump` line) and serves the request from the heap; `Free` gives such a block back to the heap.
// A `Free` of anything inside the pool that is not a block handed out is ignored with a message.
//
// Host objects hold 8-byte members, so the kinds allocate through `AllocObject`, which asks for a
// block whose size is a multiple of 8; the pool's memory starts 4 bytes past an 8-byte boundary,
// so every object of a one-size pool is 8-byte aligned. Pools hold the console's number of objects
// of each kind (`BytesFor`).
//
// Main thread; nothing is locked.

#include "platform/types.h"

#include <cstddef>
#include <vector>

namespace Norv {
namespace Character {

class PoolAllocator {
public:
    PoolAllocator(const char* name, unsigned int size);
    virtual ~PoolAllocator();
    PoolAllocator(const PoolAllocator&) = delete;
    PoolAllocator& operator=(const PoolAllocator&) = delete;

    void* Alloc(unsigned int n);
    void Free(void* p);
    // "\t%23s:  U: %5d (%5d) / %5d.  F: %5d (%5d).\n": name, used, peak, size, free, free at peak.
    void Dump() const;

    // A block for an object of `size` bytes, 8-byte aligned in this pool.
    void* AllocObject(size_t size);
    // Pool bytes that hold `count` objects of `objectSize` bytes taken with AllocObject.
    static unsigned int BytesFor(unsigned int count, size_t objectSize);

    const char* GetName() const { return m_name; }
    unsigned int GetSize() const { return m_size; }
    unsigned int GetUsed() const { return m_used; }
    unsigned int GetPeak() const { return m_peak; }
    bool Contains(const void* p) const;
    // Tests: the free list's block sizes, head first.
    std::vector<unsigned int> FreeBlockSizes() const;

    // Every pool allocator, newest first.
    static PoolAllocator* m_pHead;

private:
    u8* NextFree(const u8* block) const;
    u8* PrevFree(const u8* block) const;
    void SetLinks(u8* block, u8* prev, u8* next);
    // A block the pool handed out and has not taken back.
    bool IsBlockInUse(const u8* block) const;

    const char* m_name;
    unsigned int m_size;
    u8* m_pBase = nullptr;
    u8* m_pFree = nullptr;
    PoolAllocator* m_pPrev = nullptr;
    PoolAllocator* m_pNext = nullptr;
    unsigned int m_used = 0;
    unsigned int m_peak = 0;
};

// The pools of the ten task kinds.
extern PoolAllocator g_PlaybackPool;
extern PoolAllocator g_SequencePool;
extern PoolAllocator g_TransitionPool;
extern PoolAllocator g_JumpPool;
extern PoolAllocator g_TurnPool;
extern PoolAllocator g_MessagePool;
extern PoolAllocator g_LinearBlendPool;
extern PoolAllocator g_StateIteratorPool;
extern PoolAllocator g_MatrixBlendPool;
extern PoolAllocator g_SentinelPool;

} // namespace Character
} // namespace Norv
