// Block pools of pooled classes and the slot pools of object data blocks.

#include "source/FEEngine/fepool.h"

#include "lib/system/mem.h"
#include "source/tl/pvx_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for the key nodes: 256 per block.
struct Key final : FEPooled<Key, 256> {
    int value = 7;
};

// A small pool whose items are reset as they are taken.
struct Small final : FEPooled<Small, 4> {
    static inline int taken = 0;
    static void OnPoolTake(void* item) {
        ++taken;
        static_cast<unsigned char*>(item)[sizeof(FEMinNode)] = 0x5A;
    }
    unsigned char marker; // not set by the constructor: shows what the take left
    int payload = 0;
};

template <class T> s32 blocks() {
    return T::NodePool.count;
}
template <class T> auto* head_block() {
    return static_cast<FEPoolNode<T, T::ItemsPerBlock>*>(T::NodePool.head);
}

TEST(FEPoolTest, BlocksGrowAtTheHeadAndAreFreedWithTheirLastItem) {
    ASSERT_EQ(blocks<Key>(), 0);
    std::vector<Key*> first;
    for (int i = 0; i < 256; ++i)
        first.push_back(new Key);
    ASSERT_EQ(blocks<Key>(), 1);
    auto* firstBlock = head_block<Key>();
    EXPECT_EQ(firstBlock->GetUsedCount(), 256);
    EXPECT_EQ(first[1], first[0] + 1); // a new block's items in array order
    EXPECT_EQ(first[0]->value, 7);     // constructed on take

    Key* extra = new Key; // the 257th: a second block, ahead of the first
    ASSERT_EQ(blocks<Key>(), 2);
    EXPECT_NE(head_block<Key>(), firstBlock);
    EXPECT_TRUE(head_block<Key>()->Holds(extra));
    EXPECT_EQ(head_block<Key>()->next, firstBlock);

    // The first block from the head with a free item serves, although the older one has one too.
    delete first[10];
    Key* again = new Key;
    EXPECT_TRUE(head_block<Key>()->Holds(again));

    delete extra;
    delete again; // the head block's last item: the block goes at once
    EXPECT_EQ(blocks<Key>(), 1);
    EXPECT_EQ(head_block<Key>(), firstBlock);
    first[10] = new Key; // from the remaining block's free list
    EXPECT_TRUE(firstBlock->Holds(first[10]));
    for (Key* k : first)
        delete k;
    EXPECT_EQ(blocks<Key>(), 0);
}

TEST(FEPoolTest, FreeItemsReturnAtTheTailAndForeignPointersAreIgnored) {
    Small* a = new Small;
    Small* b = new Small;
    Small* c = new Small;
    EXPECT_EQ(Small::taken, 3);
    EXPECT_EQ(a->marker, 0x5A); // the take hook ran on the item's storage
    delete a;                   // free list: d's slot, then a
    Small* d = new Small;       // the never-used fourth item comes first
    EXPECT_EQ(d, c + 1);
    Small* a2 = new Small;
    EXPECT_EQ(a2, a);

    // Pointers that are no item: a stranger, the inside of an item, an item given back twice.
    alignas(Small) unsigned char stranger[sizeof(Small)];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object" // handing the pool what it never gave is the point
    Small::operator delete(stranger);
    Small::operator delete(reinterpret_cast<unsigned char*>(b) + 4);
#pragma GCC diagnostic pop
    delete d;
    Small::operator delete(d);
    EXPECT_EQ(head_block<Small>()->GetUsedCount(), 3);

    delete a2;
    delete b;
    delete c;
    EXPECT_EQ(blocks<Small>(), 0);
}

// A private heap too small for a block of the pool below.
constexpr int kTinyClass = 43;
alignas(4096) u8 g_tinyHeap[8 * 1024];

struct Big final : FEPooled<Big, 8> {
    unsigned char bytes[4096];
};

TEST(FEPoolDeathTest, ABlockTheAllocatorCannotGiveStopsTheProgram) {
    EXPECT_DEATH(
        {
            MEMCLASS_create(kTinyClass, "TINY", g_tinyHeap, sizeof g_tinyHeap, 32, 32, 0, false, false, true);
            PvxClassIdScope tiny(kTinyClass);
            Big* big = new Big;
            std::printf("%p\n", static_cast<void*>(big));
        },
        "out of memory");
}

// --- slot pools --------------------------------------------------------------------------------

TEST(FESlotPoolTest, UsageBitsLeastSignificantFirst) {
    FESlotNode node(24);
    std::vector<u8*> taken;
    for (int i = 0; i < 9; ++i)
        taken.push_back(node.Take());
    EXPECT_EQ(taken[1], taken[0] + 24);
    EXPECT_EQ(node.usage[0], 0xFF);
    EXPECT_EQ(node.usage[1], 0x01);
    node.Return(taken[3]);
    EXPECT_EQ(node.usage[0], 0xF7);
    EXPECT_EQ(node.Take(), taken[3]);
    node.Return(taken[8]);
    node.Return(taken[8]);     // twice: ignored
    node.Return(taken[0] + 1); // inside a block: ignored
    EXPECT_EQ(node.usedCount, 8);
    while (node.usedCount < FESlotNode::BlockCount)
        ASSERT_NE(node.Take(), nullptr);
    EXPECT_EQ(node.Take(), nullptr);
}

TEST(FESlotPoolTest, ObjDataPoolOpensNodesAndDropsEmptyPools) {
    ASSERT_EQ(ObjDataPool.count, 0);
    std::vector<u8*> blocks68;
    for (int i = 0; i < 32; ++i)
        blocks68.push_back(ObjDataPool.Alloc(68));
    u8* image = ObjDataPool.Alloc(84);
    ASSERT_EQ(ObjDataPool.count, 2);
    auto* pool84 = static_cast<FESlotPool*>(ObjDataPool.head); // newest size at the head
    EXPECT_EQ(pool84->blockSize, 84u);
    auto* pool68 = static_cast<FESlotPool*>(pool84->next);
    ASSERT_EQ(pool68->nodes.count, 1);
    auto* firstNode = static_cast<FESlotNode*>(pool68->nodes.head);

    u8* block33 = ObjDataPool.Alloc(68); // the 33rd: a second node, at the head
    ASSERT_EQ(pool68->nodes.count, 2);
    EXPECT_NE(pool68->nodes.head, firstNode);
    EXPECT_TRUE(static_cast<FESlotNode*>(pool68->nodes.head)->Holds(block33));

    ObjDataPool.Free(block33); // the node's last block: the node goes
    EXPECT_EQ(pool68->nodes.count, 1);
    u8 stranger[68];
    ObjDataPool.Free(stranger); // no pool owns it
    ObjDataPool.Free(nullptr);
    EXPECT_EQ(ObjDataPool.Alloc(0), nullptr);
    EXPECT_EQ(ObjDataPool.Alloc(0x10000), nullptr); // a node cannot describe it
    EXPECT_EQ(ObjDataPool.count, 2);

    ObjDataPool.Free(image); // the 84-byte pool empties and leaves
    EXPECT_EQ(ObjDataPool.count, 1);
    EXPECT_EQ(ObjDataPool.head, pool68);
    for (u8* b : blocks68)
        ObjDataPool.Free(b);
    EXPECT_EQ(ObjDataPool.count, 0);
}

} // namespace
