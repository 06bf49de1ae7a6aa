// The model loader cache: loads from the level archive, from disc and from memory, sharing and
// reference counts, refused and missing objects, shutdown, the init map and the address callback.

#include "tests/loader/loader_fixture.h"

#include "lib/prism/message.h"
#include "source/system/prismloader.h"
#include "source/system/serialize.h"
#include "tools/modelobject/object_writer.h"

#include <cstring>

namespace {

using loadertest::LoaderTest;
using Norv::InitMap;
using Norv::PrismLoader;
using Prism::DynamicLoader;
using tools::modelobject::ObjectWriter;

int g_destroyed = 0;
void Made(void*, DynamicLoader*, const char*) {}
void Destroyed(void*) {
    ++g_destroyed;
}

// An object with one constructed "Thing" and a texture reference kvt_tar7 that a run-time request
// of the same name resolves to.
std::vector<u8> Model() {
    ObjectWriter w;
    const int s = w.AddSection(".data", std::vector<u8>(128));
    w.Define("Thing", "thing", s, 0, 4);
    const int tar = w.Define("Prism::TAR", "kvt_tar7", s, 32, 88);
    w.Pointer(s, 4, w.RuntimeAlloc("Prism::TAR", "kvt_tar7"));
    (void)tar;
    return w.Write();
}

class Cache : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        Prism::gPrintVerboseness = -1;
        g_destroyed = 0;
        ASSERT_TRUE(DynamicLoader::gConsPool.AddType("Thing", Made, Destroyed));
    }
    void TearDown() override {
        PrismLoader::Shutdown();
        DynamicLoader::gConsPool.RemoveType("Thing");
        Prism::gPrintVerboseness = 2;
        LoaderTest::TearDown();
    }
};

TEST_F(Cache, LevelArchiveAndDiscLoadsAreSharedCountedAndForgottenAtShutdown) {
    tools::level::LevelPlan s = desc(1, 1);
    s.levelFiles = {{"model.o", Model()}, {"broken.o", std::vector<u8>(20, 1)}};
    put("data/1/1_1/model.o", Model());
    level(s);
    run_load();
    ASSERT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();

    PrismLoader::Ptr a = PrismLoader::LoadFromFile("model.o", true);
    ASSERT_TRUE(a);
    PrismLoader::Ptr b = PrismLoader::LoadFromFile("model.o", true);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a->GetRefCount(), 2);
    int size = 0;
    EXPECT_EQ(a->mpLoader->GetElfData(), TLT_LoadFileFromLevelBigFile("model.o", &size));
    void* tar = nullptr;
    ASSERT_TRUE(a->mpLoader->GetAddr("Prism::TAR", "kvt_tar7", tar));
    // The run-time request resolved to the object's own reference, not a new object.
    EXPECT_EQ(load_be_u32(static_cast<u8*>(a->mpLoader->GetElfData()) + 64 + 4), ptr32<void>(tar).word());
    EXPECT_EQ(a->mpLoader->GetSymbol(3).belongs, 0u);

    PrismLoader::Ptr disc = PrismLoader::LoadFromFile("data\\1\\1_1\\model.o", false);
    ASSERT_TRUE(disc);
    EXPECT_NE(disc.Get(), a.Get());
    EXPECT_EQ(PrismLoader::LoadFromFile("data\\1\\1_1\\model.o", false).Get(), disc.Get());
    EXPECT_EQ(disc->GetRefCount(), 1);
    EXPECT_EQ(PrismLoader::CachedCount(), 2u);

    // Missing and malformed objects give null and are not cached.
    EXPECT_FALSE(PrismLoader::LoadFromFile("missing.o", true));
    EXPECT_FALSE(PrismLoader::LoadFromFile("broken.o", true));
    put("data/1/1_1/broken.o", std::vector<u8>(20, 1));
    EXPECT_FALSE(PrismLoader::LoadFromFile("data\\1\\1_1\\broken.o", false));
    EXPECT_FALSE(PrismLoader::LoadFromFile("data\\1\\1_1\\absent.o", false));
    EXPECT_EQ(PrismLoader::CachedCount(), 2u);

    // After shutdown the held loaders still work; a new request links a second loader.
    PrismLoader::Shutdown();
    EXPECT_EQ(PrismLoader::CachedCount(), 0u);
    ASSERT_TRUE(disc->mpLoader->GetAddr("Thing", "thing", tar));
    b.Reset();
    EXPECT_EQ(a->GetRefCount(), 1);
    PrismLoader::Ptr again = PrismLoader::LoadFromFile("data\\1\\1_1\\model.o", false);
    ASSERT_TRUE(again);
    EXPECT_NE(again.Get(), disc.Get());

    // The last pointer deletes the loader and runs the destructors of what it constructed.
    EXPECT_EQ(g_destroyed, 0);
    disc.Reset();
    EXPECT_EQ(g_destroyed, 1);
    a.Reset();
    again.Reset();
    EXPECT_EQ(g_destroyed, 3);
    EXPECT_EQ(Prism::hashhead, nullptr);
}

TEST_F(Cache, MemoryLoadsShareByBufferAndRefusedObjectsAreNotCached) {
    std::vector<u8> bytes = Model();
    PrismLoader::Ptr first = PrismLoader::LoadFromMemory(bytes.data(), unsigned(bytes.size()), nullptr);
    ASSERT_TRUE(first);
    const char otherShapes[16] = {};
    PrismLoader::Ptr second = PrismLoader::LoadFromMemory(bytes.data(), unsigned(bytes.size()), otherShapes);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->GetRefCount(), 2);

    // Split over two buffers.
    const std::vector<u8> model = Model();
    const auto split = tools::modelobject::SplitAt(model, 64);
    std::vector<u8> head = split.first, tail = split.second;
    PrismLoader::Ptr parts =
        PrismLoader::LoadFromMemory(head.data(), unsigned(head.size()), tail.data(), unsigned(tail.size()), nullptr);
    ASSERT_TRUE(parts);
    void* thing = nullptr;
    ASSERT_TRUE(parts->mpLoader->GetAddr("Thing", "thing", thing));
    EXPECT_EQ(thing, tail.data());

    std::vector<u8> broken = model;
    broken.resize(40);
    const std::vector<u8> original = broken;
    EXPECT_FALSE(PrismLoader::LoadFromMemory(broken.data(), unsigned(broken.size()), nullptr));
    EXPECT_EQ(broken, original);
    EXPECT_EQ(PrismLoader::CachedCount(), 2u);

    // Pointer counting: copies add, resets and assignments drop.
    PrismLoader::Ptr copy = parts;
    EXPECT_EQ(parts->GetRefCount(), 2);
    copy = first;
    EXPECT_EQ(parts->GetRefCount(), 1);
    EXPECT_EQ(first->GetRefCount(), 3);
    PrismLoader::Ptr moved = std::move(copy);
    EXPECT_EQ(first->GetRefCount(), 3);
    parts.Reset();
    EXPECT_EQ(PrismLoader::CachedCount(), 1u); // the deleted loader left its cache
}

TEST_F(Cache, InitMapNewestFirstHashOnlyAndLimited) {
    auto* map = new InitMap;
    map->Clear();
    int a = 0, b = 0;
    const u32 h = InitMap::Hash("shape_", "wood");
    EXPECT_EQ(h, HashClassName("shape_wood"));
    ASSERT_TRUE(map->Insert(h, &a));
    ASSERT_TRUE(map->Insert(h + InitMap::kEntries, &b)); // same bucket, other hash
    bool found = false;
    EXPECT_EQ(map->Find(h, found), &a);
    EXPECT_TRUE(found);
    ASSERT_TRUE(map->Insert(h, &b));
    EXPECT_EQ(map->Find(h, found), &b); // the newer entry first
    EXPECT_EQ(map->Find(h + 1, found), nullptr);
    EXPECT_FALSE(found);
    while (map->Count() < InitMap::kEntries)
        ASSERT_TRUE(map->Insert(map->Count(), &a));
    EXPECT_FALSE(map->Insert(99999, &b));
    EXPECT_EQ(map->Count(), InitMap::kEntries);
    EXPECT_EQ(map->Find(99999, found), nullptr);
    delete map;

    // Without a map being linked, the callback finds nothing.
    EXPECT_EQ(Norv::PrismResolveSymbol("RUNTIME_ALLOC::kvt_tar7", found), nullptr);
    EXPECT_FALSE(found);

    // An object with more texture references than the map holds: one report, the link goes on.
    ObjectWriter w;
    const int s = w.AddSection(".data", std::vector<u8>(4100 * 4));
    for (u32 i = 0; i <= InitMap::kEntries; ++i)
        w.Define("Prism::TAR", "kvt_tar" + std::to_string(i), s, 4 * i, 4);
    std::vector<u8> bytes = w.Write();
    Prism::gPrintVerboseness = 2;
    testing::internal::CaptureStdout();
    PrismLoader::Ptr loader = PrismLoader::LoadFromMemory(bytes.data(), unsigned(bytes.size()), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loader);
    EXPECT_EQ(loadertest::count_of(out, "more than 4096 texture references"), 1) << out;
}

// A texture reference given as an absolute address outside the object is not what a run-time
// request of its name resolves to.
TEST_F(Cache, AnAbsoluteTextureReferenceOutsideTheObjectIsNotBound) {
    ObjectWriter w;
    const int s = w.AddSection(".data", std::vector<u8>(16));
    w.RawSymbol("__Prism::TAR:::kvt_tar9", 0xFFF1, 0x00400000, 88, 0x11, 1);
    w.Pointer(s, 0, w.RuntimeAlloc("Prism::TAR", "kvt_tar9"));
    std::vector<u8> bytes = w.Write();
    PrismLoader::Ptr loader = PrismLoader::LoadFromMemory(bytes.data(), unsigned(bytes.size()), nullptr);
    ASSERT_TRUE(loader);
    void* tar = nullptr;
    ASSERT_TRUE(loader->mpLoader->GetAddr("Prism::TAR", "kvt_tar9", tar));
    EXPECT_EQ(ptr32<void>(tar).word(), 0x00400000u);
    EXPECT_NE(load_be_u32(static_cast<u8*>(loader->mpLoader->GetElfData()) + 64), 0x00400000u);
}

} // namespace
