#pragma once
// Pools of the front end's most numerous small objects and of object data blocks.
//
// Block pools. A pooled class T (key nodes 256 per block, scripts 32, message responses 64)
// derives from `FEPooled<T, N>`: its operators new and delete take items from and return them to
// the blocks of `T::NodePool`. A new item comes from the first block (from the head) with a free
// item, taken from the head of that block's free list; when no block has one, a new block of N
// items is made and put at the head of the list. A returned item goes to the tail of its block's
// free list, and a block is freed as soon as its last item comes back, so the pools grow by whole
// blocks without an upper limit and shrink by whole blocks. A pointer that is not an item of one
// of the blocks is left alone. A class that needs its storage reset as an item is taken defines
// `static void OnPoolTake(void* item)`; it runs before the constructor. A free item holds only
// its free-list links; T's constructor runs on take and its destructor on delete. T is final.
//
// Slot pools. Object data blocks come from `ObjDataPool`, one `FESlotPool` per distinct size; a
// slot pool serves its size from `FESlotNode`s of 32 blocks (usage bits least significant first),
// opens a new node at its head when all are full, frees a node as soon as its last block comes
// back, and leaves the multipool with its last node. Blocks are handed out as they are, not
// cleared. Sizes above 0xFFFF, which a node cannot describe, are refused with null.
//
// Memory comes from the engine allocator; when it runs out the program stops with its report
// (fealloc.h). The pool lists live for the whole run: nothing is released at exit, so an owner
// destroyed late may still give its items back. Main thread only; nothing here locks.

#include "source/FEEngine/fealloc.h"
#include "source/FEEngine/felist.h"
#include "source/system/debugmsg.h"

#include <cstddef>
#include <new>
#include <type_traits>

// Storage for a static object that is never destroyed (constant-initialised, so ready before any
// static constructor runs).
template <class T> union FEPermanent {
    constexpr FEPermanent() : value() {}
    ~FEPermanent() {}
    T value;
};

// One block of a class's pool.
template <class T, int N> class FEPoolNode final : public FEMinNode {
public:
    // The pooled class's operator new: an item of the blocks in `blocks`.
    static void* Take(FEMinList& blocks);
    // The pooled class's operator delete: returns an item to its block; other pointers are ignored.
    static void Give(FEMinList& blocks, void* item);

    static void* operator new(std::size_t size) { return FE_ALLOC(size); }
    static void operator delete(void* p) { Pvx_free(p); }

    FEPoolNode();
    ~FEPoolNode() override;

    s32 GetUsedCount() const { return usedCount; }
    bool Holds(const void* p) const { return IndexOf(p) >= 0; }

private:
    struct alignas(T) Item {
        unsigned char bytes[sizeof(T)];
    };
    static_assert(sizeof(T) >= sizeof(FEMinNode) && alignof(T) >= alignof(FEMinNode));

    // The item p is, or -1 for any other address.
    int IndexOf(const void* p) const {
        const auto at = reinterpret_cast<uintptr_t>(p);
        const auto first = reinterpret_cast<uintptr_t>(items);
        if (at < first || at >= first + sizeof items || (at - first) % sizeof(Item) != 0) return -1;
        return static_cast<int>((at - first) / sizeof(Item));
    }
    bool InUse(int i) const { return (inUse[i / 32] >> (i % 32)) & 1u; }
    void* TakeItem();
    void GiveItem(int i);

    Item items[N];
    FEMinList freeList; // the free items, each holding an FEMinNode for its links
    s32 usedCount = 0;
    u32 inUse[(N + 31) / 32] = {};
};

// Base of a pooled class: operators new and delete go to its block list `NodePool`.
template <class T, int N> class FEPooled : public FEMinNode {
public:
    static void* operator new(std::size_t size) {
        static_assert(std::is_final_v<T>, "a pooled class has no derived classes");
        (void)size;
        return FEPoolNode<T, N>::Take(NodePool);
    }
    static void operator delete(void* p) { FEPoolNode<T, N>::Give(NodePool, p); }

    static constexpr int ItemsPerBlock = N;
    static inline constinit FEPermanent<FEMinList> s_nodePool{};
    static inline FEMinList& NodePool = s_nodePool.value; // blocks of N items, newest first
};

// 32 blocks of one size.
class FESlotNode final : public FEMinNode {
public:
    static constexpr int BlockCount = 32;

    explicit FESlotNode(u16 blockSize);
    ~FESlotNode() override;

    // A free block, or null when all 32 are handed out.
    u8* Take();
    // Returns a block of this node (p must satisfy Holds).
    void Return(u8* p);
    bool Holds(const u8* p) const {
        return p >= blocks && p < blocks + static_cast<size_t>(BlockCount) * blockSize;
    }

    u16 blockSize;
    u16 usedCount = 0;
    u8 usage[4] = {}; // bit i of byte i / 8 set while block i is handed out
    u8* blocks;       // 32 x blockSize bytes
};

// Blocks of one size; a node of a multipool.
class FESlotPool final : public FEMinNode {
public:
    explicit FESlotPool(u32 size) : blockSize(size) {}
    ~FESlotPool() override = default; // the node list purges itself

    // A block of blockSize bytes (not cleared); null when blockSize is 0 or above 0xFFFF.
    u8* Alloc();
    // True when p is a block of this pool (it is then free again).
    bool Free(u8* p);

    FEMinList nodes;
    u32 blockSize;
};

// Slot pools by size.
class FEMultiPool : public FEMinList {
public:
    constexpr FEMultiPool() = default;

    // A block of exactly size bytes; null for 0 and for sizes above 0xFFFF.
    u8* Alloc(unsigned long size);
    // Returns a block; null and pointers of no pool are ignored.
    void Free(u8* p);
};

// Where every object's data block comes from.
extern FEMultiPool& ObjDataPool;

// --- block pool template -------------------------------------------------------------------------

template <class T, int N> FEPoolNode<T, N>::FEPoolNode() {
    for (Item& item : items)
        freeList.AddTail(new (item.bytes) FEMinNode);
}

template <class T, int N> FEPoolNode<T, N>::~FEPoolNode() {
    // The free items' links are not objects of their own: forget them without deleting.
    freeList.head = freeList.tail = nullptr;
    freeList.count = 0;
}

template <class T, int N> void* FEPoolNode<T, N>::TakeItem() {
    FEMinNode* free = freeList.RemHead();
    const int i = IndexOf(free);
    free->~FEMinNode();
    inUse[i / 32] |= 1u << (i % 32);
    ++usedCount;
    if constexpr (requires(void* p) { T::OnPoolTake(p); }) T::OnPoolTake(items[i].bytes);
    return items[i].bytes;
}

template <class T, int N> void FEPoolNode<T, N>::GiveItem(int i) {
    inUse[i / 32] &= ~(1u << (i % 32));
    freeList.AddTail(new (items[i].bytes) FEMinNode);
    --usedCount;
}

template <class T, int N> void* FEPoolNode<T, N>::Take(FEMinList& blocks) {
    for (FEMinNode* b = blocks.head; b; b = b->next) {
        auto* block = static_cast<FEPoolNode*>(b);
        if (block->freeList.head) return block->TakeItem();
    }
    auto* block = new FEPoolNode;
    blocks.AddNode(nullptr, block);
    return block->TakeItem();
}

template <class T, int N> void FEPoolNode<T, N>::Give(FEMinList& blocks, void* item) {
    if (!item) return;
    for (FEMinNode* b = blocks.head; b; b = b->next) {
        auto* block = static_cast<FEPoolNode*>(b);
        const int i = block->IndexOf(item);
        if (i < 0) continue;
        if (!block->InUse(i)) {
            DebugMsg("FEPoolNode: an item was given back twice\n");
            return;
        }
        block->GiveItem(i);
        if (block->usedCount == 0) {
            blocks.RemNode(block);
            delete block;
        }
        return;
    }
}
