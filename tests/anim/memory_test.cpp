// The default memory manager: size classes, kind blocks, free lists, refusals, reset, and an
// installed manager that sees every creation and deletion.

#include "tests/anim/anim_fixture.h"

#include "tests/support/text_count.h"

#include <cstring>

using namespace anim_test;

namespace {

// Exercises the default memory manager through the global pointer: sized blocks, blocks per
// animation kind, and whole animations, with the pool's usage and the printed messages as
// evidence. New blocks are cut from one pool, and freed ones wait on a list for their size class
// or kind. Later tests install a counting manager, refuse the pool's allocation and follow the
// users of a scratch buffer. The helpers read the global pointer on every call, so they follow
// whichever manager is installed.
class MemoryTest : public AnimTest {
protected:
    MemoryPoolManager& Manager() { return *MemoryPoolManager::gMemoryManager; }
    int Usage() { return Manager().GetMemoryPoolUsageAux(); }
};

u32 HeadOf(void* block) {
    u32 head;
    // The size class is kept in the four bytes just before the block. It is copied out rather than
    // read through a cast pointer.
    std::memcpy(&head, static_cast<u8*>(block) - 4, 4);
    return head;
}

TEST_F(MemoryTest, SizeClassesTakeAHeadAndWholeSixteenByteUnits) {
    // The class is size / 16, and a block takes 16 * (class + 1) bytes plus 4 for the head. For
    // 100 that is class 6 and 112 + 4 = 116; a size of exactly 16 already moves up to class 1.
    struct Case {
        unsigned size;
        u32 cls;
        int bytes;
    };
    for (const Case& c :
         {Case{0, 0, 20}, Case{15, 0, 20}, Case{16, 1, 36}, Case{100, 6, 116}, Case{4095, 255, 4100}}) {
        SCOPED_TRACE(c.size);
        const int before = Usage();
        void* block = Manager().NewBlockAux(c.size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(HeadOf(block), c.cls);
        EXPECT_EQ(Usage() - before, c.bytes);
        EXPECT_EQ(Manager().GetFreePoolSizeAux(), int(kPool) - Usage());
    }
}

TEST_F(MemoryTest, FreedBlocksComeBackLastFreedFirst) {
    void* a = Manager().NewBlockAux(40);
    void* b = Manager().NewBlockAux(40);
    void* other = Manager().NewBlockAux(8);
    Manager().DeleteBlockAux(a);
    Manager().DeleteBlockAux(b);
    Manager().DeleteBlockAux(other);
    // Taken after the deletions: freed blocks still count as used, so handing them out again must
    // not change the figure.
    const int usage = Usage();
    EXPECT_EQ(Manager().NewBlockAux(33), b); // same class (2), freed last
    EXPECT_EQ(Manager().NewBlockAux(47), a);
    EXPECT_EQ(Manager().NewBlockAux(0), other);
    EXPECT_EQ(Usage(), usage);
}

TEST_F(MemoryTest, OversizedRequestsAndForeignBlocksAreRefused) {
    const int usage = Usage();
    EXPECT_EQ(Manager().NewBlockAux(4096), nullptr);
    // The largest unsigned size has to be refused before any rounding up, which would wrap it to a
    // small number.
    EXPECT_EQ(Manager().NewBlockAux(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(Usage(), usage);
    EXPECT_EQ(console_test::CountOf(TakePrinted(), "past the largest size class"), 2u);

    u8 elsewhere[32] = {};
    // The offset of 4 leaves room for a head inside the array, so reading one there stays within
    // its bounds.
    Manager().DeleteBlockAux(elsewhere + 4);
    Manager().DeleteBlockByIdxAux(0, elsewhere);
    EXPECT_EQ(console_test::CountOf(TakePrinted(), "never gave out"), 2u);
    EXPECT_NE(Manager().NewBlockAux(20), elsewhere + 4);
}

TEST_F(MemoryTest, AnExhaustedPoolRefusesAndResetFreesEverything) {
    Manager().InitAux(100);
    void* first = Manager().NewBlockAux(16); // 36
    ASSERT_NE(first, nullptr);
    ASSERT_NE(Manager().NewBlockAux(16), nullptr); // 72
    EXPECT_EQ(Manager().NewBlockAux(16), nullptr); // 108 would pass the end
    // A refusal takes nothing from the pool, so a smaller request can still succeed after a larger
    // one failed.
    ASSERT_NE(Manager().NewBlockAux(0), nullptr);  // 92 still fits
    EXPECT_EQ(Usage(), 92);
    EXPECT_EQ(console_test::CountOf(TakePrinted(), "exhausted"), 1u);

    KindSwap kind(14, TestChannelOps(14));
    // Kind blocks are cut from the same pool, which has 8 bytes left.
    EXPECT_EQ(Manager().NewBlockByIdxAux(14), nullptr);
    EXPECT_EQ(console_test::CountOf(TakePrinted(), "exhausted"), 1u);

    Manager().DeleteBlockAux(first);
    Manager().ResetPoolAux();
    EXPECT_EQ(Usage(), 0);
    EXPECT_EQ(Manager().NewBlockAux(16), first); // the pool starts over; the free list is gone
    // A usage of 36 shows that the block was cut anew; taking it from an old free list would have
    // left the usage at 0.
    EXPECT_EQ(Usage(), 36);
}

TEST_F(MemoryTest, KindBlocksAreAlignedAndRecycledPerKind) {
    KindSwap k0(0, TestChannelOps(0));
    KindSwap k2(2, TestChannelOps(2));
    const u32 size = MemoryPoolManager::GetKindBlockSize(0);
    EXPECT_EQ(size % 16, 0u);
    EXPECT_GE(size, u32(sizeof(TestChannel)));

    Manager().NewBlockAux(0); // leaves the pool off a 16-byte boundary
    void* a = Manager().NewBlockByIdxAux(0);
    void* b = Manager().NewBlockByIdxAux(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    Manager().DeleteBlockByIdxAux(0, a);
    // Both kinds have blocks for the same test channel, yet a freed block returns only to its own
    // kind.
    EXPECT_NE(Manager().NewBlockByIdxAux(2), a); // another kind's list
    EXPECT_EQ(Manager().NewBlockByIdxAux(0), a);
}

TEST_F(MemoryTest, OnlyBuiltPooledKindsAreMadeByKind) {
    KindSwap pooled(14, TestChannelOps(14));
    // Having operations is not enough: this kind is registered and still cannot be made by kind,
    // unlike the one above.
    KindSwap bank(22, TestChannelOps(22));
    KindSwap unbuilt(AnimTypeId::RunBlender, nullptr);
    EXPECT_EQ(Manager().NewFnAnimAux(AnimTypeId::PhaseChan)->GetType(), AnimTypeId::PhaseChan);
    EXPECT_EQ(Manager().NewFnAnimAux(AnimTypeId::StatelessQ), nullptr); // lives in banks only
    EXPECT_EQ(Manager().NewFnAnimAux(AnimTypeId::RunBlender), nullptr); // not built
    EXPECT_EQ(Manager().NewFnAnimAux(AnimTypeId::Type(26)), nullptr);
    EXPECT_EQ(Manager().NewBlockByIdxAux(25), nullptr);
    EXPECT_EQ(Manager().NewBlockByIdxAux(26), nullptr);
}

TEST_F(MemoryTest, DeletingRunsTheDestructorAndReusesTheBlock) {
    KindSwap kind(16, TestChannelOps(16));
    FnAnim* a = Manager().NewFnAnimAux(AnimTypeId::RawStateChan);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(gCounts.constructed, 1);
    Manager().DeleteFnAnimAux(a);
    EXPECT_EQ(gCounts.destroyed, 1);
    // Getting the same address back shows that the block was recycled after the destructor ran.
    EXPECT_EQ(Manager().NewFnAnimAux(AnimTypeId::RawStateChan), a);
    Manager().DeleteFnAnimAux(nullptr);
}

// A manager installed over the default one, counting what reaches it.
class CountingManager : public MemoryPoolManager {
public:
    using MemoryPoolManager::NewFnAnimAux;
    // Each override counts and then passes on to the default, so behaviour is unchanged while the
    // counts show which route a request took.
    FnAnim* NewFnAnimAux(AnimTypeId::Type kind) override {
        ++byKind;
        return MemoryPoolManager::NewFnAnimAux(kind);
    }
    FnAnim* NewFnAnimAux(const AnimMemoryMap* map) override {
        ++byMap;
        return MemoryPoolManager::NewFnAnimAux(map);
    }
    void DeleteFnAnimAux(FnAnim* anim) override {
        ++deletes;
        MemoryPoolManager::DeleteFnAnimAux(anim);
    }
    void* NewBlockByIdxAux(u16 kind) override {
        ++blocks;
        return MemoryPoolManager::NewBlockByIdxAux(kind);
    }
    void DeleteBlockByIdxAux(u16 kind, void* block) override {
        ++blockFrees;
        MemoryPoolManager::DeleteBlockByIdxAux(kind, block);
    }
    bool InitAnimMemoryMapAux(const AnimMemoryMap* map) override {
        ++prepares;
        return MemoryPoolManager::InitAnimMemoryMapAux(map);
    }
    int byKind = 0, byMap = 0, deletes = 0, blocks = 0, blockFrees = 0, prepares = 0;
};

TEST_F(MemoryTest, AnInstalledManagerSeesEveryCreationAndDeletion) {
    KindSwap compound(15, TestChannelOps(15));
    KindSwap stateless(22, TestChannelOps(22));
    tools::anim::BankWriter w;
    w.add_animation(1, WriteTestChannel(w, 15, {1}));
    w.add_animation(2, WriteTestChannel(w, 22, {2}));

    CountingManager counting;
    // Installed before the bank is loaded, because loading prepares each animation's map through
    // the manager.
    MemoryPoolManager::gMemoryManager = &counting;
    LoadedBank bank(w.finish().image);
    ASSERT_NE(bank.bank(), nullptr);
    EXPECT_EQ(counting.prepares, 2);

    FnAnim* pooled = bank->NewFnAnim(0);
    FnAnim* shared = bank->NewFnAnim(1);
    ASSERT_NE(pooled, nullptr);
    ASSERT_NE(shared, nullptr);
    // Both requests arrive by map, but only the pooled kind goes on to creation by kind and takes
    // a block.
    EXPECT_EQ(counting.byMap, 2);
    EXPECT_EQ(counting.byKind, 1); // the shared object is not made
    EXPECT_EQ(counting.blocks, 1);
    counting.DeleteFnAnimAux(pooled);
    counting.DeleteFnAnimAux(shared);
    EXPECT_EQ(counting.deletes, 2);
    EXPECT_EQ(counting.blockFrees, 1); // the shared object stays
    // The counting manager is local to this test, so the global pointer must leave it before it
    // goes out of scope.
    MemoryPoolManager::gMemoryManager = MemoryPoolManager::gDefaultMemoryManager;
}

TEST_F(MemoryTest, APoolThatCannotBeAllocatedRefusesEveryBlock) {
    // The pool is requested during initialisation, so the library is shut down and started again
    // with that one allocation refused. A manager still exists afterwards, but it has nothing to
    // give out.
    Initializer::ShutdownInternal();
    gLedger.refuse = "PrismAnim Memory Pool";
    Initializer::InitInternal(kPool, true);
    ASSERT_NE(MemoryPoolManager::gMemoryManager, nullptr);
    EXPECT_NE(TakePrinted().find("cannot be allocated"), std::string::npos);
    KindSwap kind(14, TestChannelOps(14));
    EXPECT_EQ(Manager().NewBlockAux(0), nullptr);
    EXPECT_EQ(Manager().NewFnAnimAux(AnimTypeId::PhaseChan), nullptr);
    EXPECT_EQ(Manager().GetFreePoolSizeAux(), 0);
}

TEST_F(MemoryTest, ScratchBuffersCountTheirUsers) {
    EXPECT_EQ(ScratchBuffer::GetScratchBuffer(3), nullptr);
    EXPECT_EQ(ScratchBuffer::GetScratchBuffer(-1), nullptr);
    ScratchBuffer* s = ScratchBuffer::GetScratchBuffer(1);
    ASSERT_NE(s, nullptr);
    void* first = s->AcquireBuffer(64);
    ASSERT_NE(first, nullptr);
    // A smaller request gets the buffer already there, but still counts as another user.
    EXPECT_EQ(s->AcquireBuffer(32), first);
    EXPECT_EQ(s->mUsers, 2);
    // Growing replaces the buffer and keeps the user count, so it takes three releases before the
    // memory goes.
    void* larger = s->AcquireBuffer(4080);
    ASSERT_NE(larger, nullptr);
    EXPECT_GE(s->mSize, 4080u);
    EXPECT_EQ(s->mUsers, 3);
    s->FreeBuffer();
    s->FreeBuffer();
    EXPECT_EQ(s->mpBuffer, larger);
    s->FreeBuffer();
    EXPECT_EQ(s->mpBuffer, nullptr);
    EXPECT_EQ(s->mUsers, 0);
}

} // namespace
