// Slot nodes, slot pools and the object data pool.
#include "source/FEEngine/fepool.h"

namespace {
constinit FEPermanent<FEMultiPool> s_objDataPool{};
constexpr u32 kMaxSlotSize = 0xFFFF; // the largest size a slot node records
} // namespace

FEMultiPool& ObjDataPool = s_objDataPool.value;

// --- FESlotNode --------------------------------------------------------------------------------

FESlotNode::FESlotNode(u16 size)
    : blockSize(size), blocks(static_cast<u8*>(FE_ALLOC(static_cast<size_t>(BlockCount) * size))) {}

FESlotNode::~FESlotNode() {
    // Frees the storage of all 32 blocks at once, so pointers still handed out from this node die
    // with it.
    Pvx_free(blocks);
}

u8* FESlotNode::Take() {
    // This test also bounds the searches below: with fewer than 32 blocks in use, some usage byte
    // has a clear bit.
    if (usedCount == BlockCount) return nullptr;
    int byte = 0;
    while (usage[byte] == 0xFF)
        ++byte;
    int bit = 0;
    while (usage[byte] & (1u << bit))
        ++bit;
    usage[byte] = static_cast<u8>(usage[byte] | (1u << bit));
    ++usedCount;
    // With usage bytes 0xFF, 0x05, 0, 0 the search stops at byte 1, bit 1, which is block 9, at 9
    // * blockSize from the start.
    return blocks + static_cast<size_t>(byte * 8 + bit) * blockSize;
}

void FESlotNode::Return(u8* p) {
    const size_t offset = static_cast<size_t>(p - blocks);
    const size_t i = offset / blockSize;
    const u8 bit = static_cast<u8>(1u << (i % 8));
    // A pointer into the middle of a block, or to a block already free, is reported and changes
    // nothing, which keeps usedCount equal to the number of set bits.
    if (offset % blockSize != 0 || !(usage[i / 8] & bit)) {
        DebugMsg("FESlotNode: %p is not a block in use\n", static_cast<void*>(p));
        return;
    }
    usage[i / 8] = static_cast<u8>(usage[i / 8] & ~bit);
    --usedCount;
}

// --- FESlotPool --------------------------------------------------------------------------------

u8* FESlotPool::Alloc() {
    // Must precede the narrowing to u16 below. A size of 0 would also make Return divide by zero.
    if (blockSize == 0 || blockSize > kMaxSlotSize) {
        DebugMsg("FESlotPool: refused blocks of %u bytes\n", blockSize);
        return nullptr;
    }
    for (FEMinNode* n = nodes.head; n; n = n->next) {
        auto* node = static_cast<FESlotNode*>(n);
        if (node->usedCount != FESlotNode::BlockCount) return node->Take();
    }
    auto* node = FE_NEW(FESlotNode)(static_cast<u16>(blockSize));
    nodes.AddNode(nullptr, node);
    return node->Take();
}

bool FESlotPool::Free(u8* p) {
    for (FEMinNode* n = nodes.head; n; n = n->next) {
        auto* node = static_cast<FESlotNode*>(n);
        if (!node->Holds(p)) continue;
        node->Return(p);
        // Unlinked before deletion, so the list never points at a freed node; returning straight
        // after means the loop does not read n->next from it.
        if (node->usedCount == 0) {
            nodes.RemNode(node);
            delete node;
        }
        return true;
    }
    return false;
}

// --- FEMultiPool -------------------------------------------------------------------------------

u8* FEMultiPool::Alloc(unsigned long size) {
    if (size == 0) return nullptr;
    // Refused before the search, so that no pool is created that could never hold a node.
    if (size > kMaxSlotSize) {
        DebugMsg("FEMultiPool: refused a block of %lu bytes\n", size);
        return nullptr;
    }
    for (FEMinNode* n = head; n; n = n->next) {
        auto* pool = static_cast<FESlotPool*>(n);
        // Sizes match exactly, without rounding: requests for 24 and 28 bytes use two separate
        // pools.
        if (pool->blockSize == size) return pool->Alloc();
    }
    auto* pool = FE_NEW(FESlotPool)(static_cast<u32>(size));
    AddNode(nullptr, pool);
    return pool->Alloc();
}

void FEMultiPool::Free(u8* p) {
    if (!p) return;
    for (FEMinNode* n = head; n; n = n->next) {
        auto* pool = static_cast<FESlotPool*>(n);
        // The caller gives no size, so each pool is asked in turn until one finds the address
        // within its nodes.
        if (!pool->Free(p)) continue;
        // A pool without nodes is dropped; the next request of that size creates it again.
        if (!pool->nodes.head) {
            RemNode(pool);
            delete pool;
        }
        return;
    }
}
