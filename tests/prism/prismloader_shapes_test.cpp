// The model loader cache binding texture references while it links: the companion shape file before
// the symbol pool, the object's own checked "SHAPE" symbols, the dummy image, references the
// library's constructor builds meanwhile, and the constructor put back afterwards.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/failed_shape.h"
#include "lib/prism/message.h"
#include "lib/prism/tar.h"
#include "lib/system/mem.h"
#include "source/system/prismloader.h"
#include "tools/modelobject/object_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstring>

namespace prism_test {
namespace {

namespace ts = tools::shape;
using Norv::PrismLoader;
using Prism::DynamicLoader;
using Prism::TAR;

// Bytes in a 32-byte aligned block of the system heap.
struct Aligned {
    explicit Aligned(const std::vector<u8>& bytes) : size(unsigned(bytes.size())) {
        data = static_cast<u8*>(MEM_allocalign("cache test", int(bytes.size()), 32, 0, 0));
        std::memcpy(data, bytes.data(), bytes.size());
    }
    ~Aligned() { MEM_free(data); }
    u8* data;
    unsigned size;
};

ts::Entry Image(const char* name, s16 side) {
    ts::Entry e;
    e.name = name;
    e.image = ts::image(ts::RGBA8, side, side);
    return e;
}

class CacheTextures : public DeviceTest {
protected:
    void TearDown() override {
        PrismLoader::Shutdown();
        DynamicLoader::gSymbolPool.RemoveSymbol("shape_wood");
        Prism::gPrintVerboseness = 2;
        DeviceTest::TearDown();
    }
};

TEST_F(CacheTextures, ReferencesBindThroughTheShapeFileTheObjectAndTheDummy) {
    Prism::gPrintVerboseness = -1;
    // The companion file has "wood" (16 x 16); the pool registers another "wood" (32 x 32).
    Aligned companion(ts::write({Image("wood", 16)}));
    Aligned pooled(ts::write({Image("wood", 32)}));
    ASSERT_TRUE(DynamicLoader::RegisterVar("shape_wood", SHAPE_entry(pooled.data, 0)));

    // The object carries a shape file of its own in a section, "ownn" (8 x 8) sound and "badd" cut.
    ts::Layout ownLayout;
    const std::vector<u8> own = ts::write({Image("ownn", 8)}, &ownLayout);
    tools::modelobject::ObjectWriter w;
    const int tars = w.AddSection(".tars", {});
    const int shapes = w.AddSection(".shapes", own);
    w.Define("SHAPE", "shape_ownn", shapes, ownLayout.entries[0].image, 16);
    w.Define("SHAPE", "shape_badd", shapes, u32(own.size()) - 32, 16);
    const char* names[] = {"kvt_tar_floor", "kvt_tar_own", "kvt_tar_bad", "kvt_tar_none", "brick", "kvt_tar_odd"};
    const char* shapesNamed[] = {"wood", "ownn", "badd", "gone", "wood", "wood"};
    for (int i = 0; i < 6; ++i) {
        std::vector<u8> record = ts::tar_record(shapesNamed[i], false, true, nullptr, 0xC0DE0000u + u32(i),
                                                /*filter*/ 1);
        if (i == 5) store_be_u32(record.data() + 28, 0x20000000); // a wrap word that names no mode
        w.Bytes(tars).insert(w.Bytes(tars).end(), record.begin(), record.end());
        w.Define("Prism::TAR", names[i], tars, u32(i) * 88, 88);
    }
    // A run-time request for one of them resolves to the object's own reference: no array is made.
    w.Pointer(tars, 88 * 6, w.RuntimeAlloc("Prism::TAR", "kvt_tar_own"));
    Aligned object(w.Write());

    Prism::gPrintVerboseness = 2;
    StdoutCapture capture;
    PrismLoader::Ptr loader =
        PrismLoader::LoadFromMemory(object.data, object.size, reinterpret_cast<const char*>(companion.data));
    const std::string out = capture.Take();
    ASSERT_TRUE(loader);
    EXPECT_EQ(CountOf(out, "kvt_tar_odd has wrap words 536870912, 1"), 1u) << out;
    auto tar = [&](const char* name) {
        void* address = nullptr;
        EXPECT_TRUE(loader->mpLoader->GetAddr("Prism::TAR", name, address)) << name;
        return static_cast<TAR*>(address);
    };
    EXPECT_EQ(tar("kvt_tar_floor")->GetShape(), SHAPE_entry(companion.data, 0));
    EXPECT_EQ(tar("kvt_tar_own")->GetShape()->width, 8);
    EXPECT_EQ(tar("kvt_tar_bad")->GetShape(), PrismInternal::FailedShapeEntry());
    EXPECT_EQ(tar("kvt_tar_none")->GetShape(), PrismInternal::FailedShapeEntry());
    // Wrap and filter words as stored; the leading word keeps its value.
    EXPECT_EQ(tar("kvt_tar_floor")->mWrapU, Prism::GCCM_CLAMP);
    EXPECT_EQ(tar("kvt_tar_floor")->mWrapV, Prism::GCCM_WRAP);
    EXPECT_EQ(tar("kvt_tar_floor")->mFilterMode, Prism::FM_POINT);
    EXPECT_EQ(load_be_u32(&tar("kvt_tar_own")->mRecordWord), 0xC0DE0001u);
    // "brick" went to the library's constructor: the pool's wood, its own filter.
    EXPECT_EQ(tar("brick")->GetShape(), SHAPE_entry(pooled.data, 0));
    EXPECT_EQ(tar("brick")->mFilterMode, Prism::FM_BILINEAR);
    EXPECT_EQ(tar("kvt_tar_odd")->mWrapU, Prism::GCCM_WRAP); // as built over the 16 x 16 image
    EXPECT_EQ(tar("kvt_tar_odd")->mWrapV, Prism::GCCM_WRAP);

    EXPECT_EQ(load_be_u32(object.data + 64 + 88 * 6), ptr32<TAR>(tar("kvt_tar_own")).word());
    EXPECT_EQ(ledger->Count("Prism::TAR"), 0);

    // The library's constructor is back.
    EXPECT_EQ(DynamicLoader::gConsPool.FindConstructor("Prism::TAR"), &PrismInternal::TARConstructor);
    EXPECT_EQ(DynamicLoader::gConsPool.FindRecordSize("Prism::TAR"), PrismInternal::kTARRecordSize);
    EXPECT_EQ(Norv::oldTARConstructor, nullptr);
    loader.Reset();
}

} // namespace
} // namespace prism_test
