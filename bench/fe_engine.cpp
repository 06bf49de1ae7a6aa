// The front-end engine. BM_LoadPackage: reading a generated package of 300 objects, each with 3
// scripts of 5 key tracks (4 keys each), that instances objects of one library, into a fresh engine
// (the library is read too). Target: one load within 5 ms.

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fepackage.h"
#include "tests/support/fe_test_host.h"
#include "tools/fng/fng_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace fe_engine_bench {

namespace fng = tools::fng;

fng::Track KeyedTrack(u16 field, u32 length) {
    fng::Track t;
    t.field = field;
    // The fields' value sizes: colour 16, vectors 12, rotation 16, corners 8.
    const u32 words = field == FE_TRACK_COLOR || field == FE_TRACK_ROTATION ? 4 : field >= FE_TRACK_UPPER_LEFT ? 2 : 3;
    for (u32 k = 0; k < 4; ++k)
        t.keys.push_back({k * length / 3, std::vector<u32>(words, 0x3F800000)});
    return t;
}

std::vector<u8> GeneratedPackage() {
    fng::Package p;
    p.name = "Generated";
    p.fileName = "Generated.fng";
    p.libraries = {"Lib.fng"};
    p.requests = {{0, "back.tga", 1, 0}};
    for (u32 i = 0; i < 300; ++i) {
        const u32 guid = 1000 + i;
        if (i % 30 == 0) { // every thirtieth an instance of the library's object
            p.libraryRefs.push_back({guid, fng::library_key("D:Lib.fng"), 7});
            p.objects.push_back(fng::Object::Make(FE_Image, "Copy" + std::to_string(i), guid, 0x00100000));
            continue;
        }
        fng::Object o = fng::Object::Make(FE_Image, "Image" + std::to_string(i), guid, i % 10 == 0 ? 0x10000000 : 0);
        o.resourceIndex = 0;
        for (const char* name : {"Init", "Show", "Hide"}) {
            fng::Script s;
            s.name = name;
            s.length = 300;
            s.flags = 1;
            for (u16 field : {FE_TRACK_COLOR, FE_TRACK_POSITION, FE_TRACK_ROTATION, FE_TRACK_SIZE, FE_TRACK_UPPER_LEFT})
                s.tracks.push_back(KeyedTrack(field, s.length));
            s.events = {{FEHashUpper("Shown"), -1, 150}};
            o.scripts.push_back(s);
        }
        o.responses = {{FEHashUpper("Pad_Accept"), {{0, FEHashUpper("Show")}}}};
        p.objects.push_back(o);
    }
    return fng::write(p);
}

void BM_LoadPackage(benchmark::State& state) {
    const std::vector<u8> bytes = GeneratedPackage();
    fe_test::RecordingHost host;
    host.files["Lib.fng"] = fng::write(fng::sample_library());
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<FEEngine>();
        engine->gameInterface = &host;
        state.ResumeTiming();
        FEPackage* p = engine->LoadPackage(bytes.data(), static_cast<unsigned long>(bytes.size()), false);
        state.PauseTiming();
        if (!p || p->objects.GetNumElements() != 300) state.SkipWithError("the generated package was refused");
        delete p;
        engine.reset();
        host.calls.clear();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond);

} // namespace fe_engine_bench

BENCHMARK_MAIN();
