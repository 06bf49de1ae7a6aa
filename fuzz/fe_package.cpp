// Fuzz target: front-end packages. The input is read as a package whose libraries are served from
// the same input: "LIB:" and a little-endian length n split it into the package (the n bytes that
// follow) and the library served for every other name (the rest); otherwise the whole input is
// both. A loaded package is updated for a few steps (executing and not), walked, given a current
// button and destroyed; then it is pushed into an engine with a recording host, driven by pad masks
// and mouse moves taken from the input, rendered, and unloaded with messages still queued. Nothing
// may be read outside the input, and a refused package leaves nothing.

#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fepackage.h"
#include "tests/support/fe_test_host.h"
#include "tools/fng/fng_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_fe_package {

constexpr const char* kPackageName = "fuzz.fng";

// Serves the package by its name and the library for every other name, as exact-size copies.
class LibraryHost final : public fe_test::RecordingHost {
public:
    unsigned char* GetPackageData(const char* name, unsigned char** data, bool& owns, unsigned long& size) override {
        const std::vector<u8>& bytes = std::strcmp(name, kPackageName) == 0 ? package : library;
        *data = new unsigned char[bytes.size() ? bytes.size() : 1];
        if (!bytes.empty()) std::memcpy(*data, bytes.data(), bytes.size());
        owns = true;
        size = static_cast<unsigned long>(bytes.size());
        return *data;
    }
    std::vector<u8> package;
    std::vector<u8> library;
};

// The engine over the package: pads and the mouse from the input's bytes, frames, unloading.
void RunEngine(LibraryHost& host, const uint8_t* data, size_t size) {
    FEEngine engine;
    engine.gameInterface = &host;
    engine.SetNumJoyPads(2);
    engine.SetMouseEnabled(true);
    engine.wrapMode = static_cast<FEButtonWrapMode>(size & 3);
    FEPackage* p = engine.PushPackage(kPackageName, 0, 255);
    if (!p) return;
    const auto byte = [&](size_t i) -> u32 { return size ? data[i % size] : 0; };
    for (size_t step = 0; step < 24; ++step) {
        host.padMasks[0] = (byte(3 * step) | byte(3 * step + 1) << 8 | byte(3 * step + 2) << 16) & 0x7FFFF;
        host.padMasks[1] = byte(5 * step + 7) & 0x7F;
        host.mouse = FEMouseInfo{static_cast<s16>(byte(step + 11) * 3), static_cast<s16>(byte(step + 13) * 2), 0,
                                 static_cast<u16>(byte(step + 17) & 7)};
        engine.Update(step % 5 == 4 ? 45 : 20);
        engine.Render();
    }
    // Unload with work still queued that points into the package.
    if (FEPackage* first = engine.GetFirstActivePackage()) {
        for (auto* o = static_cast<FEObject*>(first->objects.head); o; o = static_cast<FEObject*>(o->next)) {
            engine.QueueMessage(FE_MSG_BUTTON_PRESSED, nullptr, first, o, 1);
            engine.QueueMessage(FE_MSG_PAD_ACCEPT, o, first, FEMessageTarget(FE_TARGET_SOUND), 1);
        }
        engine.QueuePackagePop(first);
        engine.pressedObject[FE_PAD_ACCEPT] = first->currentButton;
        engine.UnloadPackage(first);
    }
    engine.Update(20);
    engine.Render();
}

struct CountObjects final : FEObjectCallback {
    bool Callback(FEObject* object) override {
        ++count;
        if (object->currentScript == nullptr) std::abort(); // every object plays a script
        return true;
    }
    long count = 0;
};

std::vector<u8> split(const std::vector<u8>& package, const std::vector<u8>& library) {
    std::vector<u8> out = {'L', 'I', 'B', ':', 0, 0, 0, 0};
    store_le_u32(out.data() + 4, static_cast<u32>(package.size()));
    out.insert(out.end(), package.begin(), package.end());
    out.insert(out.end(), library.begin(), library.end());
    return out;
}

} // namespace fuzz_fe_package

SHOOTER_FUZZ_TARGET(fe_package, data, size) {
    if (size > 1u << 16) return;
    std::vector<u8> package(data, data + size);
    LibraryHost host;
    host.library = package;
    if (size >= 8 && std::memcmp(data, "LIB:", 4) == 0) {
        const size_t n = load_le_u32(data + 4);
        if (n <= size - 8) {
            package.assign(data + 8, data + 8 + n);
            host.library.assign(data + 8 + n, data + size);
        }
    }

    FEEngine engine;
    engine.gameInterface = &host;
    FEPackage* p = engine.LoadPackage(package.data(), static_cast<unsigned long>(package.size()), false);
    if (!p) return;
    CountObjects walk;
    p->ForAllObjects(walk);
    for (u32 i = 0; i < p->buttonMap.count; ++i)
        p->SetCurrentButton(&engine, p->buttonMap.buttons[i], true);
    p->executing = 1;
    for (int step = 0; step < 4; ++step) {
        FEPackage::uHoldDirtyFlags = step % 2 ? 0 : 0xFFFFFFFF;
        p->Update(&engine, step == 3 ? 1000 : 20);
    }
    p->executing = 0;
    p->Update(&engine, 50);
    PackageInitStateCB init;
    p->ForAllObjects(init);
    p->ConnectObjectResources();
    for (u32 i = 0; i < p->targetListCount; ++i)
        p->GetMessageTargets(p->targetLists[i].message);
    p->Shutdown(&host);
    FEPackage::uHoldDirtyFlags = 0xFFFFFFFF;
    delete p;

    host.package = package;
    RunEngine(host, data, size);
    FEPackage::uHoldDirtyFlags = 0xFFFFFFFF;
}

SHOOTER_FUZZ_SEEDS(fe_package, seeds) {
    namespace fng = tools::fng;
    const std::vector<u8> library = fng::write(fng::sample_library());
    const std::vector<u8> sample = fng::write(fng::sample_package());
    seeds.add("sample", split(sample, library));
    seeds.add("library", library);
    fng::Package plain = fng::sample_package();
    plain.libraries.clear();
    plain.libraryRefs.clear();
    plain.objects.erase(plain.objects.begin() + 3);
    seeds.add("sample_alone", fng::write(plain));
    seeds.add("shell", fng::shell_package());
    for (const fng::HostileVariant& v : fng::hostile_variants()) {
        const auto served = v.libraries.find("Lib.fng");
        seeds.add("hostile_" + v.name, served == v.libraries.end() ? v.bytes : split(v.bytes, served->second));
    }
}
