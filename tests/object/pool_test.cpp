// Object pools: slots and stamps, recycling, reset, refused frees and sizes.

#include "source/object/gameobject.h"
#include "tests/object/object_fixture.h"

#include <cstdint>
#include <vector>

namespace {

using object_test::ObjectTest;

// A pooled object that counts its destructions and recycle requests; one that recycles frees
// itself when asked.
struct Counted : IGameObject {
    // One count for the whole type, so it also takes in objects that were never in a pool. The
    // fixture sets it to zero before each test.
    static int destroyed;
    explicit Counted(bool recycles = false) : recycles(recycles) {}
    ~Counted() override { ++destroyed; }
    // The request is counted first, because IGO_Destroy ends the object and no member may be
    // touched after it.
    void IGO_Recycle() override {
        ++recycleRequests;
        if (recycles) IGO_Destroy();
    }
    bool recycles;
    int recycleRequests = 0;
    char payload[40] = {};
};
int Counted::destroyed = 0;

class Pools : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        Counted::destroyed = 0;
    }
};

TEST_F(Pools, SlotsAreTakenInOrderAndAFreedSlotIsReusedWithANewStamp) {
    CGameObjectFactory pool;
    ASSERT_TRUE(pool.Init(sizeof(Counted), 3, 0.0f));
    // Sizes are rounded up to a multiple of 16, so each following slot keeps the alignment that
    // the loop below checks.
    EXPECT_EQ(pool.GetObjectSize() % 16, 0);
    const u32 n = pool.GetAllocationCounter();
    Counted* objects[3];
    for (int i = 0; i < 3; ++i) {
        objects[i] = pool.AllocateGameObject<Counted>();
        ASSERT_NE(objects[i], nullptr);
        EXPECT_EQ(pool.SlotIndexOf(objects[i]), i);
        // With n as the counter before the first allocation, the three slots are stamped n+1, n+2
        // and n+3.
        EXPECT_EQ(pool.GetSlot(i)->stamp, n + 1 + u32(i));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(objects[i]) % 16, 0u);
        EXPECT_EQ(objects[i]->IGO_GetSlot(), pool.GetSlot(i));
    }
    EXPECT_EQ(pool.AllocateGameObject<Counted>(), nullptr);
    EXPECT_EQ(Said("Warning: CGameObjectFactory::AllocateGameObject: max number of objects (3) are already "
                   "allocated.\n"),
              1u);

    objects[1]->IGO_Destroy();
    EXPECT_EQ(Counted::destroyed, 1);
    // Stamp 0 marks a free slot, so destroying the object through its own method is enough to make
    // the slot available.
    EXPECT_EQ(pool.GetSlot(1)->stamp, 0u);
    EXPECT_EQ(pool.GetUsedCount(), 2);
    Counted* again = pool.AllocateGameObject<Counted>();
    EXPECT_EQ(pool.SlotIndexOf(again), 1);
    // The refused fourth allocation used up no stamp. The reused slot gets n+4 where it had n+2,
    // which tells the new object from the old one at the same address.
    EXPECT_EQ(pool.GetSlot(1)->stamp, n + 4);
}

TEST_F(Pools, AFreeOfAnObjectTheSlotNoLongerHoldsIsRefused) {
    CGameObjectFactory pool, other;
    ASSERT_TRUE(pool.Init(sizeof(Counted), 2, 0.0f));
    ASSERT_TRUE(other.Init(sizeof(Counted), 2, 0.0f));
    Counted* object = pool.AllocateGameObject<Counted>();
    Counted* foreign = other.AllocateGameObject<Counted>();
    pool.FreeGameObject(object);
    // The slot is already free, so the second call runs no destructor and leaves the used count at
    // 0.
    pool.FreeGameObject(object);  // twice
    pool.FreeGameObject(foreign); // another pool's
    EXPECT_EQ(Counted::destroyed, 1) << "no destructor runs twice, none of another pool's object";
    EXPECT_EQ(pool.GetUsedCount(), 0);
    EXPECT_EQ(other.GetUsedCount(), 1);
    EXPECT_EQ(Said("is not an object of this pool; not freed"), 2u);
    // This object has no slot, so IGO_Destroy leaves it alone. The count is read before the end of
    // the block, where its ordinary destructor adds one.
    Counted outside; // never pooled: left alone
    outside.IGO_Destroy();
    EXPECT_EQ(Counted::destroyed, 1);
}

TEST_F(Pools, AFullEnoughPoolAsksItsOldestObjectToRecycleItself) {
    CGameObjectFactory pool;
    // The last argument is the share in use from which the pool asks for recycling: 0.8 of 5 slots
    // is 4. The first four allocations find 0 to 3 in use and ask nobody.
    ASSERT_TRUE(pool.Init(sizeof(Counted), 5, 0.8f));
    std::vector<Counted*> objects;
    for (int i = 0; i < 4; ++i)
        objects.push_back(pool.AllocateGameObject<Counted>());
    for (Counted* object : objects)
        EXPECT_EQ(object->recycleRequests, 0) << "at most 3 of 5 in use before each of these";
    // 4 of 5 in use: the oldest is asked; it does not free itself, so the pool frees nothing.
    objects.push_back(pool.AllocateGameObject<Counted>());
    EXPECT_EQ(objects[0]->recycleRequests, 1);
    EXPECT_EQ(objects[1]->recycleRequests, 0);
    // The request comes before the search for a slot and is only a request. The oldest object
    // stays, so the allocation fails and no object is destroyed.
    EXPECT_EQ(pool.AllocateGameObject<Counted>(), nullptr) << "full: the oldest was asked again, in vain";
    EXPECT_EQ(objects[0]->recycleRequests, 2);
    EXPECT_EQ(Counted::destroyed, 0);

    // Objects that give their slot back make room for the next one.
    CGameObjectFactory recycling;
    // Half of 2 slots is 1, so the second allocation already finds the limit reached, although a
    // slot is still free.
    ASSERT_TRUE(recycling.Init(sizeof(Counted), 2, 0.5f));
    Counted* first = recycling.AllocateGameObject<Counted>(true);
    Counted* second = recycling.AllocateGameObject<Counted>(true);
    EXPECT_EQ(Counted::destroyed, 1) << "the first was recycled before the second was made";
    EXPECT_EQ(second, first) << "in the slot the first gave back";
    EXPECT_EQ(recycling.GetUsedCount(), 1);
}

TEST_F(Pools, ResetFreesEveryObjectAndKeepsTheCounterRunning) {
    CGameObjectFactory pool;
    ASSERT_TRUE(pool.Init(sizeof(Counted), 3, 0.0f));
    pool.AllocateGameObject<Counted>();
    pool.AllocateGameObject<Counted>();
    const u32 before = pool.GetSlot(1)->stamp;
    pool.Reset();
    EXPECT_EQ(Counted::destroyed, 2);
    EXPECT_EQ(pool.GetUsedCount(), 0);
    Counted* object = pool.AllocateGameObject<Counted>();
    EXPECT_EQ(pool.SlotIndexOf(object), 0);
    // The reset frees the slots but does not restart the counter, so an object made after it
    // cannot carry the stamp of one from before.
    EXPECT_GT(pool.GetSlot(0)->stamp, before);
    // The object made after the reset is still alive; shutting down destroys it, the third in all,
    // and gives up the storage.
    pool.Shutdown();
    EXPECT_EQ(Counted::destroyed, 3);
    EXPECT_FALSE(pool.HasStorage());
}

TEST_F(Pools, TheCounterSkipsZeroWhenItWraps) {
    CGameObjectFactory pool;
    ASSERT_TRUE(pool.Init(sizeof(Counted), 2, 0.0f));
    // One more than this value wraps to 0, which is the mark of a free slot, so the counter moves
    // on to 1.
    pool.SetAllocationCounter(0xFFFFFFFFu);
    Counted* object = pool.AllocateGameObject<Counted>();
    EXPECT_EQ(pool.GetSlot(0)->stamp, 1u) << "stamp 0 would read as a free slot";
    EXPECT_EQ(pool.SlotIndexOf(object), 0);
    // Had the first object been stamped 0, its slot would look free and this allocation would land
    // on top of it.
    EXPECT_NE(pool.SlotIndexOf(pool.AllocateGameObject<Counted>()), 0);
}

TEST_F(Pools, SizesThatGiveNoSlots) {
    struct Case {
        const char* what;
        int size, count;
        bool ok;
        const char* message;
    };
    // A negative count is reported and treated as an empty pool, so Init still succeeds. The last
    // two rows fail: about 2 thousand million bytes times 1000 does not fit 32 bits, and
    // 0x7FFFFFFF rounded up to 16 is 0x80000000, past the signed range.
    const Case cases[] = {
        {"empty", sizeof(Counted), 0, true, nullptr},
        {"negative count", sizeof(Counted), -4, true, "negative object count -4"},
        {"byte count past 32 bits", 0x7FFFFFF0, 1000, false, "failed to allocate pool of"},
        {"object size that overflows when rounded", 0x7FFFFFFF, 1, false, "failed to allocate pool of"},
    };
    for (const Case& c : cases) {
        // Messages from the case before are dropped, so each count of 1 belongs to the current
        // row.
        object_test::Captured().clear();
        CGameObjectFactory pool;
        EXPECT_EQ(pool.Init(c.size, c.count, 0.0f), c.ok) << c.what;
        EXPECT_EQ(pool.GetSlotCount(), 0) << c.what;
        if (c.message) {
            EXPECT_EQ(Said(c.message), 1u) << c.what;
        }
        EXPECT_EQ(pool.AllocateGameObject<Counted>(), nullptr) << c.what;
        EXPECT_EQ(Said("max number of objects (0)"), 1u) << c.what;
    }
}

TEST_F(Pools, AClassLargerThanTheSlotsIsRefused) {
    struct Large : IGameObject {
        char bytes[512];
    };
    CGameObjectFactory pool;
    ASSERT_TRUE(pool.Init(sizeof(Counted), 2, 0.0f));
    // The slots were sized for Counted, so the larger type is turned away before a slot is taken,
    // and the used count stays 0.
    EXPECT_EQ(pool.AllocateGameObject<Large>(), nullptr);
    EXPECT_EQ(Said("does not fit slots"), 1u);
    EXPECT_EQ(pool.GetUsedCount(), 0);
}

} // namespace
