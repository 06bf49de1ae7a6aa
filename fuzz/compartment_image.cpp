// Fuzz target: compartment images checked, linked and unlinked. The input is
//
//   u32 image size n (little-endian); n bytes of ".cpt" image; the rest: the ".rtc" relocation file
//
// Each part lies in an exact-size block of engine memory (the block slack poisoned in sanitizer
// builds). The loader's types, render methods and matrices are registered as the graphics device
// registers them. A compartment is initialised over the image with the relocation file (dearchived
// as the world object does); a refused image must be untouched. An accepted one is exercised
// (texture swaps, instance models, rebinding its shapes) and unlinked; the global symbol pool must
// hold what it held before.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/model.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/tar.h"
#include "lib/prism/viewport.h"
#include "platform/bytes.h"
#include "source/compartment/compartment.h"
#include "source/system/prismloader.h"
#include "source/system/pvx_alloc.h"
#include "source/system/rtcfile.h"
#include "tools/compartment/sample_compartments.h"

#include <cstdlib>
#include <cstring>

using Prism::DynamicLoader;

namespace {

volatile int g_compartmentSink;

void Start() {
    static const bool started = [] {
        fuzz::start_prism();
        DynamicLoader::gConsPool.AddType("Prism::TAR", PrismInternal::TARConstructor,
                                         PrismInternal::TARDestructor, PrismInternal::kTARRecordSize);
        DynamicLoader::gConsPool.AddType("Model", PrismInternal::ModelConstructor,
                                         PrismInternal::ModelDestructor, PrismInternal::kModelRecordSize);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::GeoPrimState",
                                                     PrismInternal::RuntimeAllocGeoPrimStateConstructor,
                                                     PrismInternal::RuntimeAllocGeoPrimStateDestructor);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::TAR", PrismInternal::RuntimeAllocTARConstructor,
                                                     PrismInternal::RuntimeAllocTARDestructor);
        Prism::SymbolInit();
        for (Prism::RenderMethod* m = PrismInternal::gpRenderMethodList; m; m = m->mpNext)
            DynamicLoader::RegisterVar(m->mName, m);
        CCompartment::InitClass(nullptr);
        return true;
    }();
    (void)started;
}

// `size` bytes in a block of exactly that size; null for none.
u8* ExactBlock(const u8* data, size_t size) {
    if (!size) return nullptr;
    u8* block = static_cast<u8*>(Pvx_allocalign("fuzz compartment", int(size), 128, PVX_FLAG_CLASSALIGN));
    if (block) std::memcpy(block, data, size);
    return block;
}

void KeepRtc(void*) {}

void Exercise(CCompartment& c) {
    int sum = 0;
    for (int r = -1; r <= static_cast<int>(c.GetSwapShapeIndices().size()); ++r)
        sum += c.DoTextureSwap(r);
    for (AnimShape& shape : c.GetSwapShapes())
        shape.RebindTARs();
    for (AnimShape& shape : c.GetAnimShapes()) {
        shape.StepToNextFrame();
        shape.RebindTARs();
    }
    for (int d = 0; d < static_cast<int>(c.GetInstanceModels().size()); ++d)
        for (int k = 0; k < 3; ++k)
            sum += c.GetInstanceModel(d, k) ? 1 : 0;
    g_compartmentSink = sum;
}

std::vector<u8> Encode(const std::vector<u8>& cpt, const std::vector<u8>& rtc) {
    std::vector<u8> out(4);
    store_le_u32(out.data(), u32(cpt.size()));
    out.insert(out.end(), cpt.begin(), cpt.end());
    out.insert(out.end(), rtc.begin(), rtc.end());
    return out;
}

} // namespace

SHOOTER_FUZZ_TARGET(data, size) {
    if (size < 4 || size > (1u << 20)) return;
    Start();
    const size_t imageSize = std::min<size_t>(load_le_u32(data), size - 4);
    const u8* imageData = data + 4;
    const u8* rtcData = imageData + imageSize;
    const size_t rtcSize = size - 4 - imageSize;
    u8* image = ExactBlock(imageData, imageSize);
    u8* rtcBytes = ExactBlock(rtcData, rtcSize);
    const unsigned symbols = DynamicLoader::gSymbolPool.GetCount();
    {
        CRtcFile rtc;
        if (rtcBytes) {
            rtc.SetArchiveBuffer(reinterpret_cast<char*>(rtcBytes), KeepRtc, u32(rtcSize));
            rtc.Dearchive();
        }
        CCompartment compartment;
        const bool linked = compartment.Init(0, nullptr, reinterpret_cast<CPTHeader*>(image), u32(imageSize),
                                             nullptr, 0, rtcBytes ? &rtc : nullptr);
        if (!linked && imageSize && std::memcmp(image, imageData, imageSize) != 0)
            std::abort(); // refused: untouched
        if (linked) Exercise(compartment);
        compartment.DeInit();
        if (DynamicLoader::gSymbolPool.GetCount() != symbols) std::abort(); // every name it added is gone
    }
    Norv::PrismLoader::Shutdown();
    if (image) Pvx_free(image);
    if (rtcBytes) Pvx_free(rtcBytes);
}

SHOOTER_FUZZ_SEEDS(seeds) {
    namespace tc = tools::compartment;
    const tc::Fixture fixture = tc::FixtureCompartment();
    seeds.add("fixture", Encode(fixture.files.cpt, fixture.files.rtc));
    seeds.add("fixture_without_rtc", Encode(fixture.files.cpt, {}));
    const tc::Files room = tc::RoomCompartment(tc::Room{});
    seeds.add("room", Encode(room.cpt, room.rtc));
    const tc::Files empty = tc::EmptyCompartment();
    seeds.add("no_models", Encode(empty.cpt, empty.rtc));
    seeds.add("shared", Encode(tc::SharedCompartmentImage(), {}));
    for (const tc::Broken& b : tc::broken_images(fixture.files.cpt, fixture.layout)) {
        std::string name = "broken_" + b.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        seeds.add(name, Encode(b.bytes, fixture.files.rtc));
    }
}
