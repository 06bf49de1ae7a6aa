// Fuzz target: model objects as the dynamic loader links them. The input is
//
//   u16 split (little-endian); the object
//
// The object is cut at `split` modulo its size + 1 into two exact-size buffers in the arena (the
// continuation empty when the split is at the end), linked through the model loader cache
// (Initialize, Resolve, the constructors), walked through every lookup and destroyed. Registered:
// the library's texture-reference and primitive-state types as the device registers them, a pool
// shape, a test record constructor and a run-time allocation constructor. An object the loader
// refuses must leave both buffers as they were.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/failed_shape.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/message.h"
#include "lib/prism/tar.h"
#include "platform/bytes.h"
#include "source/system/prismloader.h"
#include "tools/modelobject/object_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_model_object {

using Prism::DynamicLoader;

u32 g_poolVariable[4];
u32 g_runtimeObjects[8];

void Construct(void* address, DynamicLoader*, const char*) {
    std::memset(address, 0x5A, 8);
}
void Destruct(void* address) {
    std::memset(address, 0xA5, 8);
}
void* RuntimeConstruct(const char* text, DynamicLoader*, int& count, bool& owned, const char*) {
    owned = text[0] == 'o';
    count = 1;
    return text[0] == 'n' ? nullptr : &g_runtimeObjects[std::strlen(text) & 7];
}
void RuntimeDestruct(void*, int) {}

void Start() {
    static const bool started = [] {
        fuzz::start_prism();
        DynamicLoader::gConsPool.AddType("Prism::TAR", PrismInternal::TARConstructor, PrismInternal::TARDestructor,
                                         PrismInternal::kTARRecordSize);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::GeoPrimState",
                                                     PrismInternal::RuntimeAllocGeoPrimStateConstructor,
                                                     PrismInternal::RuntimeAllocGeoPrimStateDestructor);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Prism::TAR", PrismInternal::RuntimeAllocTARConstructor,
                                                     PrismInternal::RuntimeAllocTARDestructor);
        DynamicLoader::RegisterVar("shape_wood", const_cast<SHAPE*>(PrismInternal::FailedShapeEntry()));
        DynamicLoader::RegisterVar("pool_var", g_poolVariable);
        DynamicLoader::gConsPool.AddType("Thing", Construct, Destruct, 8);
        DynamicLoader::gRuntimeAllocConsPool.AddType("Thing", RuntimeConstruct, RuntimeDestruct);
        return true;
    }();
    (void)started;
}

std::vector<u8> Encode(const std::vector<u8>& object, u16 split) {
    std::vector<u8> out{u8(split), u8(split >> 8)};
    out.insert(out.end(), object.begin(), object.end());
    return out;
}

} // namespace fuzz_model_object

SHOOTER_FUZZ_TARGET(model_object, data, size) {
    if (size < 2 || size > (1u << 20)) return;
    Start();
    const size_t objectSize = size - 2;
    const size_t split = load_le_u16(data) % (objectSize + 1);
    std::vector<u8> first(data + 2, data + 2 + split), second(data + 2 + split, data + size);
    const std::vector<u8> firstBefore = first, secondBefore = second;

    Norv::PrismLoader::Ptr cached = Norv::PrismLoader::LoadFromMemory(
        first.data(), unsigned(first.size()), second.empty() ? nullptr : second.data(), unsigned(second.size()), nullptr);
    if (!cached) {
        if (first != firstBefore || second != secondBefore) std::abort(); // a refused object was written to
        return;
    }
    const DynamicLoader* loader = cached->mpLoader;
    DynamicLoader::Symbol symbol;
    for (int i = 0; i < loader->GetCount(); ++i) {
        symbol = loader->GetSymbol(i);
        void* out = nullptr;
        loader->GetAddr(symbol.type, symbol.name, out);
        Prism::dlsym(loader->GetHandle(), symbol.name);
    }
    for (int i = 0; loader->GetNextSymbol("Prism::TAR", i, symbol);) {
    }
}

SHOOTER_FUZZ_SEEDS(model_object, seeds) {
    using tools::modelobject::ObjectWriter;
    tools::modelobject::Layout layout;
    const std::vector<u8> sample = tools::modelobject::SampleObject(&layout);
    seeds.add("sample", Encode(sample, 0xFFFF));
    seeds.add("sample_split_data", Encode(sample, u16(layout.sectionOffsets[2])));
    seeds.add("sample_split_table", Encode(sample, u16(layout.shoff)));

    ObjectWriter w;
    const int data = w.AddSection(".data", std::vector<u8>(64));
    const int more = w.AddSection(".bss", std::vector<u8>(32), 8); // no bytes in the file; 32 declared
    const int thing = w.Define("Thing", "t", data, 0, 8);
    w.Pointer(data, 44, w.Define("Thing", "b", more, 8, 8));
    w.Define("Thing", "u", data, 10, 8);
    w.Pointer(data, 16, thing, 4);
    w.Pointer(data, 20, w.Undefined("", "pool_var"));
    w.Pointer(data, 24, w.Undefined("", "pool_var"), 0, 4);
    w.Pointer(data, 28, w.RuntimeAlloc("Thing", "owned"), 0, 5);
    w.Pointer(data, 32, w.RuntimeAlloc("Thing", "none"), 0, 6);
    w.Pointer(data, 37, w.Undefined("", "nowhere"), 0, 9);
    w.RawSymbol("abs", 0xFFF1, 0x80000000, 0, 0x11, 1);
    seeds.add("every_source", Encode(w.Write(), 0xFFFF));

    // Texture references over stored records, shapes of the object's own, run-time arrays and states.
    tools::shape::Layout shapeLayout;
    tools::shape::Entry entry;
    entry.name = "ownn";
    entry.image = tools::shape::image(tools::shape::RGBA8, 8, 8);
    const std::vector<u8> own = tools::shape::write({entry}, &shapeLayout);
    ObjectWriter t;
    const int tars = t.AddSection(".tars", {});
    const int shapes = t.AddSection(".shapes", own);
    t.Define("SHAPE", "shape_ownn", shapes, shapeLayout.entries[0].image, 16);
    const char* names[] = {"kvt_tar1", "kvt_tar2", "brick"};
    const char* shapeNames[] = {"ownn", "wood", "gone"};
    for (int i = 0; i < 3; ++i) {
        const std::vector<u8> record = tools::shape::tar_record(shapeNames[i], true, i == 1, nullptr, 0, u32(i));
        t.Bytes(tars).insert(t.Bytes(tars).end(), record.begin(), record.end());
        t.Define("Prism::TAR", names[i], tars, u32(i) * 88, 88);
    }
    t.Pointer(tars, 88 * 3, t.RuntimeAlloc("Prism::TAR", "kvt_tar2"));
    t.Pointer(tars, 88 * 3 + 4, t.RuntimeAlloc("Prism::TAR", "SHAPENAME=wood,2;UID=1"));
    t.Pointer(tars, 88 * 3 + 8, t.RuntimeAlloc("Prism::GeoPrimState", "CULLMODE=Prism::CULL_NONE"));
    const std::vector<u8> textured = t.Write();
    seeds.add("textures", Encode(textured, 0xFFFF));
    seeds.add("textures_split", Encode(textured, 64));

    for (const auto& hostile : tools::modelobject::HostileVariants(sample, layout)) {
        std::string name = "hostile_" + hostile.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        seeds.add(name, Encode(hostile.bytes, 0xFFFF));
    }
}
