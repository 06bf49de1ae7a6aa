// Fuzz target: front-end packages. The input is read as a package whose libraries are served from
// the same input: "LIB:" and a little-endian length n split it into the package (the n bytes that
// follow) and the library served for every name (the rest); otherwise the whole input is both.
// A loaded package is updated for a few steps (executing and not), walked, given a current button
// and destroyed; nothing may be read outside the input, and a refused package leaves nothing.

#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fepackage.h"
#include "tests/support/fe_test_host.h"
#include "tools/fng/fng_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fe_package_fuzz {

// Serves one library for every name, as an exact-size copy.
class LibraryHost final : public fe_test::RecordingHost {
public:
    unsigned char* GetPackageData(const char*, unsigned char** data, bool& owns, unsigned long& size) override {
        *data = new unsigned char[library.size() ? library.size() : 1];
        if (!library.empty()) std::memcpy(*data, library.data(), library.size());
        owns = true;
        size = static_cast<unsigned long>(library.size());
        return *data;
    }
    std::vector<u8> library;
};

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

} // namespace fe_package_fuzz

SHOOTER_FUZZ_TARGET(data, size) {
    if (size > 1u << 16) return;
    std::vector<u8> package(data, data + size);
    fe_package_fuzz::LibraryHost host;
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
    fe_package_fuzz::CountObjects walk;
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
}

SHOOTER_FUZZ_SEEDS(seeds) {
    namespace fng = tools::fng;
    const std::vector<u8> library = fng::write(fng::sample_library());
    const std::vector<u8> sample = fng::write(fng::sample_package());
    seeds.add("sample", fe_package_fuzz::split(sample, library));
    seeds.add("library", library);
    fng::Package plain = fng::sample_package();
    plain.libraries.clear();
    plain.libraryRefs.clear();
    plain.objects.erase(plain.objects.begin() + 3);
    seeds.add("sample_alone", fng::write(plain));
    for (const fng::HostileVariant& v : fng::hostile_variants()) {
        const auto served = v.libraries.find("Lib.fng");
        seeds.add("hostile_" + v.name, served == v.libraries.end() ? v.bytes : fe_package_fuzz::split(v.bytes, served->second));
    }
}
