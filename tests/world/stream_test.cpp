// Sizing, acquiring, streaming, eviction, waiting, failures and lending of the world object.
#include "tests/world/world_fixture.h"

#include "platform/bytes.h"
#include "source/compartment/compartment.h"

#include <cmath>
#include <cstring>

namespace world_test {
namespace {

using tools::compartment::Files;

TEST_F(WorldTest, SizingFromTheCompartmentTable) {
    struct Case {
        const char* name;
        Table table;
        int mission, level;
        int buffers, stride, lightCache;
    };
    const Case cases[] = {
        {"five compartments give four buffers", {{100, 300, 200, 50, 60}, {10, 20, 30, 40, 50}, {0, 0, 0, 0, 0}},
         1, 16, 4, 320 + 144, 0},
        // g = 5000 < 2 x (6000 - 1100): the light cache gets its own buffer, the stride is h.
        {"separate light cache", {{1000, 900}, {100, 200}, {5000, 100}}, 1, 16, 2, 1100 + 144, 5000},
        // g = 50 is not below 1 x 0: one buffer holds everything.
        {"light cache in the buffer", {{1000}, {100}, {50}}, 1, 16, 1, 1100 + 144, 0},
        {"the minimum outside the start-up level", {{1000}, {100}, {50}}, 1, 1, 1, 1210000 + 144, 0},
        {"no compartments", {{}, {}, {}}, 2, 3, 0, 1210000 + 144, 0},
        // The table comes from disc: a size no console could hold streams nothing.
        {"a compartment of 100 MB", {{100000000}, {10}, {10}}, 1, 1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheTable() = c.table;
        g_GameSettings.SetCurrentMissionAndLevel(c.mission, c.level);
        MakeWorld();
        EXPECT_EQ(world->GetNumBuffers(), c.buffers);
        if (c.stride >= 0) {
            EXPECT_EQ(CWorldObject::m_sCompartmentSize, c.stride);
        }
        EXPECT_EQ(world->GetFreeBuffers(), c.buffers);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(world->GetBufferBlock()) % 16, 0u);
        EXPECT_EQ(world->GetLightCacheBuffer() != nullptr, c.lightCache != 0);
        world.reset();
    }
}

TEST_F(WorldTest, StreamsWantedCompartmentsAndAnnouncesThem) {
    AddCompartment(0, fixture);
    AddCompartment(1, fixture);
    MakeWorld();
    Acquire({0, 1});
    EXPECT_EQ(CountMessages(50, 0), 1);
    EXPECT_EQ(CountMessages(50, 1), 1);
    EXPECT_EQ(world->GetLoadCount(), 2);
    world->BeginUpdate(1.0f);
    EXPECT_EQ(world->GetNumLoaded(), 0) << "a frame never waits for the disc";
    ASSERT_TRUE(Stream());
    ASSERT_NE(world->GetCompartment(0), nullptr);
    ASSERT_NE(world->GetCompartment(1), nullptr);
    EXPECT_TRUE(world->GetCompartment(0)->IsReady());
    EXPECT_TRUE(world->GetCompartment(1)->IsReady());
    EXPECT_FLOAT_EQ(world->GetProgress(), 6.0f) << "three files of two compartments";
    EXPECT_EQ(world->GetBuffersInUse(), 2);
    EXPECT_EQ(CWorldObject::GetStorageInUse(), 2);
    // The collision databases were read over the light caches, byte for byte.
    CCompartment& c0 = *world->GetCompartment(0);
    ASSERT_NE(c0.GetCDB(), nullptr);
    EXPECT_EQ(std::memcmp(c0.GetCDB(), fixture.cdb.data(), fixture.cdb.size()), 0);
    const size_t volumes = c0.GetEmbeddedCDB() ? 4 : 2;
    EXPECT_EQ(world->GetWorldVolume().GetSubVolumes().size(), volumes);
    EXPECT_EQ(fs->Live(), 0);
    EXPECT_EQ(fs->OpenFiles(), 0);

    // Asked again: loaded ones post 50 and start nothing.
    Messages().clear();
    Acquire({0, 1}, true);
    EXPECT_EQ(CountMessages(50, 0), 1);
    EXPECT_EQ(world->GetQueuedRequests(), 0);
    EXPECT_EQ(world->GetLoadCount(), 0);

    world->ReleaseAll();
    ExpectAllReturned();
}

TEST_F(WorldTest, AQueuedCompartmentIsAnnouncedAgainOnlyWithNotify) {
    AddCompartment(0, fixture);
    MakeWorld();
    Acquire({0});
    Messages().clear();
    Acquire({0}, false, false);
    EXPECT_EQ(CountMessages(50, 0), 0);
    Acquire({0}, false, true);
    EXPECT_EQ(CountMessages(50, 0), 1);
    EXPECT_EQ(world->GetQueuedRequests(), 1);
    EXPECT_EQ(world->GetLoadCount(), 1);
}

TEST_F(WorldTest, ADroppedCompartmentStaysDrawnUntilItsBufferIsNeeded) {
    for (int i = 0; i < 5; ++i)
        AddCompartment(i, fixture);
    MakeWorld();
    ASSERT_EQ(world->GetNumBuffers(), 4);
    Acquire({0, 1, 2, 3});
    ASSERT_TRUE(Stream());
    ASSERT_EQ(world->GetNumLoaded(), 4);

    Messages().clear();
    Acquire({1, 2, 3, 4});
    EXPECT_EQ(CountMessages(51, 0), 1);
    EXPECT_EQ(CountMessages(50, 4), 1);
    CCompartment* dropped = world->GetCompartment(0);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(dropped->m_bReleasePending);
    EXPECT_TRUE(dropped->IsDrawEnabled()) << "only marked";

    ASSERT_TRUE(Stream());
    EXPECT_EQ(world->GetCompartment(0), nullptr) << "evicted for compartment 4";
    ASSERT_NE(world->GetCompartment(4), nullptr);
    EXPECT_TRUE(world->GetCompartment(4)->IsReady());
    EXPECT_EQ(world->GetNumLoaded(), 4);
    EXPECT_EQ(CWorldObject::GetStorageInUse(), 4);
    EXPECT_EQ(world->GetBuffersInUse(), 4);
}

TEST_F(WorldTest, WaitsForABufferEachFrame) {
    AddCompartment(0, fixture);
    AddCompartment(1, fixture);
    MakeWorld();
    int size = -1;
    EXPECT_EQ(world->Borrow(size), nullptr) << "two buffers cannot lend four strides";
    EXPECT_EQ(size, 0);
    size = 2 * CWorldObject::m_sCompartmentSize;
    void* lent = world->Borrow(size);
    ASSERT_EQ(lent, world->GetBufferBlock()) << "the lowest address";
    EXPECT_EQ(world->GetFreeBuffers(), 0);
    size = 1;
    EXPECT_EQ(world->Borrow(size), nullptr) << "none free";

    Acquire({0});
    Captured().clear();
    for (int frame = 0; frame < 3; ++frame) {
        world->BeginUpdate(1.0f);
        fs->CompleteAll();
    }
    size_t waits = 0;
    for (size_t at = 0; (at = Captured().find("** Waiting for a compartment slot! **", at)) != std::string::npos; ++at)
        ++waits;
    EXPECT_EQ(waits, 3u);
    world->Return();
    EXPECT_EQ(world->GetFreeBuffers(), 2);
    ASSERT_TRUE(Stream());
    EXPECT_NE(world->GetCompartment(0), nullptr);
}

TEST_F(WorldTest, AMissingLightCacheIsAllowed) {
    Files files = fixture;
    AddCompartment(0, files);
    fs->files.erase(RtcName(0)); // the table still names it
    MakeWorld();
    Acquire({0});
    ASSERT_TRUE(Stream());
    ASSERT_NE(world->GetCompartment(0), nullptr);
    EXPECT_FLOAT_EQ(world->GetProgress(), 2.0f);
    EXPECT_EQ(fs->OpenFiles(), 0);
}

// The image's size word may only shorten a read; a file larger than the room left fails cleanly.
TEST_F(WorldTest, SizeWordsAndFilesThatDoNotFit) {
    struct Case {
        const char* name;
        u32 word;     // stored at offset 4 of the image (kept when ~0u)
        size_t extra; // bytes appended to the image file
        bool loads;
        long long cptBytes; // read of the image
    };
    const u32 size = static_cast<u32>(fixture.cpt.size());
    // The read stops where it should whatever the word says; an image whose own word does not match
    // what was read is then refused, with its file named, and its database is not read.
    const Case cases[] = {
        {"size word 0: the table size", 0, 0, false, size},
        {"a huge size word: the table size", 0xFFFFFFF0u, 0, false, size},
        // The first 64 KB chunk is read whole; the word it holds ends the image there.
        {"the size word stops the read before trailing bytes", ~0u, 200000, true, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files = fixture;
        if (c.word != ~0u) store_be_u32(files.cpt.data() + 4, c.word);
        files.cpt.resize(files.cpt.size() + c.extra, 0xEE);
        AddCompartment(0, files);
        TheTable().visual[0] = static_cast<int>(files.cpt.size());
        MakeWorld();
        const long long before = fs->BytesRead();
        Acquire({0});
        ASSERT_TRUE(Stream());
        EXPECT_EQ(world->GetCompartment(0) != nullptr, c.loads);
        EXPECT_TRUE(std::isfinite(world->GetProgress()));
        EXPECT_FLOAT_EQ(world->GetProgress(), c.loads ? 3.0f : 2.0f);
        EXPECT_EQ(fs->BytesRead() - before,
                  c.cptBytes + static_cast<long long>(files.rtc.size() + (c.loads ? files.cdb.size() : 0)));
        EXPECT_EQ(Refusals().size(), c.loads ? 0u : 1u);
        if (!c.loads && !Refusals().empty()) {
            EXPECT_EQ(Refusals()[0].first, CptName(0));
        }
        Refusals().clear();
        world.reset();
    }

    // A table size beyond the buffer: refused, the buffer back, no compartment.
    Files files = fixture;
    AddCompartment(0, files);
    TheTable().collision[0] = 1;
    MakeWorld();
    TheTable().visual[0] = CWorldObject::m_sCompartmentSize + 1;
    Captured().clear();
    Acquire({0});
    ASSERT_TRUE(Stream());
    EXPECT_EQ(world->GetCompartment(0), nullptr);
    EXPECT_NE(Captured().find("does not fit"), std::string::npos) << Captured();
    ExpectAllReturned();
}

TEST_F(WorldTest, FailedFilesAndReadsFailTheRequestCleanly) {
    struct Case {
        const char* name;
        const char* missing;
        const char* failReads;
    };
    const Case cases[] = {
        {"no image file", ".cpt", nullptr},
        {"no database file", ".cdb", nullptr},
        {"a read of the image fails", nullptr, ".cpt"},
        {"a read of the light cache fails", nullptr, ".rtc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs->files.clear();
        AddCompartment(0, fixture);
        if (c.missing) fs->files.erase(std::string("c0") + c.missing);
        fs->failReadsOf = c.failReads ? std::string("c0") + c.failReads : std::string();
        MakeWorld();
        Acquire({0});
        ASSERT_TRUE(Stream());
        EXPECT_EQ(world->GetCompartment(0), nullptr);
        ExpectAllReturned();
        world.reset();
    }
}

TEST_F(WorldTest, ASixthRequestWithoutACancelledOneIsRefused) {
    for (int i = 0; i < 8; ++i)
        AddCompartment(i, fixture);
    MakeWorld();
    // Five queued requests: each acquire keeps the earlier ones by asking for them again.
    Acquire({0, 1, 2, 3});
    CWorldObject::SAcquireSet set{{0, 1, 2, 3}};
    ASSERT_TRUE(world->StartLoadingCompartment(4));
    EXPECT_EQ(world->GetQueuedRequests(), 5);
    Captured().clear();
    EXPECT_FALSE(world->StartLoadingCompartment(5));
    EXPECT_NE(Captured().find("none is cancelled"), std::string::npos) << Captured();
    EXPECT_EQ(world->GetQueuedRequests(), 5);

    // Dropping compartment 3 from the set cancels its request (the queue is full: at once), and room
    // is made for compartment 6.
    set.ids[3] = 6;
    world->Acquire(set, false, false);
    EXPECT_EQ(world->GetQueuedRequests(), 5);
    ASSERT_TRUE(Stream());
    for (int i : {0, 1, 2, 6})
        EXPECT_NE(world->GetCompartment(i), nullptr) << i;
    EXPECT_EQ(world->GetCompartment(3), nullptr);
    EXPECT_EQ(fs->OpenFiles(), 0);
    EXPECT_EQ(fs->Live(), 0);
}

TEST_F(WorldTest, ACompartmentFindingEveryStorageSlotTakenFailsCleanly) {
    for (int i = 0; i < 5; ++i)
        AddCompartment(i, fixture);
    MakeWorld();
    Acquire({0, 1, 2, 3});
    ASSERT_TRUE(Stream());
    ASSERT_EQ(CWorldObject::GetStorageInUse(), 4);
    // A second world (its own buffers) finds the four compartment slots taken.
    auto second = std::make_unique<CWorldObject>();
    Captured().clear();
    second->Acquire(CWorldObject::SAcquireSet{{4, -1, -1, -1}}, true, false);
    for (int frame = 0; frame < 100 && second->GetQueuedRequests(); ++frame) {
        second->BeginUpdate(1.0f);
        fs->CompleteAll();
    }
    EXPECT_EQ(second->GetQueuedRequests(), 0);
    EXPECT_EQ(second->GetCompartment(4), nullptr);
    EXPECT_EQ(second->GetBuffersInUse(), 0);
    EXPECT_NE(Captured().find("storage slots are taken"), std::string::npos) << Captured();
    EXPECT_EQ(CWorldObject::GetStorageInUse(), 4);
    EXPECT_EQ(fs->OpenFiles(), 0);
}

TEST_F(WorldTest, LendsOnlyFreeAdjacentBuffers) {
    for (int i = 0; i < 4; ++i)
        AddCompartment(i, fixture);
    MakeWorld();
    const int stride = CWorldObject::m_sCompartmentSize;
    int size = -1;
    void* all = world->Borrow(size);
    EXPECT_EQ(all, world->GetBufferBlock());
    EXPECT_EQ(size, 4 * stride);
    world->Return();
    size = 4 * stride + 1;
    EXPECT_EQ(world->Borrow(size), nullptr);
    EXPECT_EQ(size, 0);

    // One buffer in use: three strides are lent only if they are adjacent and free.
    Acquire({0});
    ASSERT_TRUE(Stream());
    size = 3 * stride;
    u8* area = static_cast<u8*>(world->Borrow(size));
    ASSERT_NE(area, nullptr);
    const u8* used = static_cast<const u8*>(world->GetCompartment(0)->m_pBuffer);
    EXPECT_TRUE(used < area || used >= area + 3 * stride) << "the area does not cover the used buffer";
    world->Return();
    size = 4 * stride;
    EXPECT_EQ(world->Borrow(size), nullptr) << "one buffer is in use";
    EXPECT_EQ(size, 0);
    EXPECT_EQ(world->GetFreeBuffers(), 3);
}

} // namespace
} // namespace world_test
