// The front-end engine. BM_LoadPackage: reading a generated package of 300 objects, each with 3
// scripts of 5 key tracks (4 keys each), that instances objects of one library, into a fresh engine
// (the library is read too). Target: one load within 5 ms.
// BM_Frame: five active packages of 200 animated objects each; one frame is Update(40) (two steps)
// and Render. Target: under 1 ms a frame, and nothing taken from the front end's pools in the
// steady state (messages aside, which these packages do not send).

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/fepool.h"
#include "tests/support/fe_test_host.h"
#include "tools/fng/fng_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace fe_engine_bench {

namespace fng = tools::fng;

// Spreads four keys evenly from 0 to `length`, multiplying before dividing so the last one lands
// exactly on the end: a length of 300 gives 0, 100, 200 and 300. The size choice leans on the
// order of the FE_TRACK values: colour and rotation are picked out first, then everything from
// FE_TRACK_UPPER_LEFT up gets two words.
fng::Track KeyedTrack(u16 field, u32 length) {
    fng::Track t;
    t.field = field;
    // The fields' value sizes: colour 16, vectors 12, rotation 16, corners 8.
    const u32 words = field == FE_TRACK_COLOR || field == FE_TRACK_ROTATION ? 4 : field >= FE_TRACK_UPPER_LEFT ? 2 : 3;
    for (u32 k = 0; k < 4; ++k)
        t.keys.push_back({k * length / 3, std::vector<u32>(words, 0x3F800000)});
    return t;
}

// Of the 300 objects, the ten at i = 0, 30, ... 270 are library copies and the other 290 carry
// scripts, which makes 290 x 3 x 5 = 4350 tracks and 17400 keys to read.
std::vector<u8> GeneratedPackage() {
    fng::Package p;
    p.name = "Generated";
    p.fileName = "Generated.fng";
    p.libraries = {"Lib.fng"};
    p.requests = {{0, "back.tga", 1, 0}};
    for (u32 i = 0; i < 300; ++i) {
        const u32 guid = 1000 + i;
        if (i % 30 == 0) { // every thirtieth an instance of the library's object
            // The reference and the object pushed after it carry the same guid, which ties the two
            // together; they must stay equal.
            p.libraryRefs.push_back({guid, fng::library_key("D:Lib.fng"), 7});
            p.objects.push_back(fng::Object::Make(FE_Image, "Copy" + std::to_string(i), guid, 0x00100000));
            // A copy leaves here with no scripts, resource or responses of its own.
            continue;
        }
        // Multiples of 30 never get this far, so the nonzero flags go to 20 images: i = 10, 20,
        // 40, 50 and so on.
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
    // The library is served from memory under the same name the package lists, so the timed load
    // involves no disc file for it.
    host.files["Lib.fng"] = fng::write(fng::sample_library());
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass gets a new engine, built off the clock, so nothing an earlier load left in an
        // engine can shorten this one.
        auto engine = std::make_unique<FEEngine>();
        engine->gameInterface = &host;
        state.ResumeTiming();
        FEPackage* p = engine->LoadPackage(bytes.data(), static_cast<unsigned long>(bytes.size()), false);
        state.PauseTiming();
        if (!p || p->objects.GetNumElements() != 300) state.SkipWithError("the generated package was refused");
        // The loaded package belongs to this function and goes before its engine does. After a
        // refused load the pointer is null and the delete does nothing.
        delete p;
        engine.reset();
        // The host outlives the passes, so its record is emptied here or it would grow with the
        // iteration count.
        host.calls.clear();
        // The timer has to be running again when the loop comes round, since the library stops it
        // itself at the end.
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond);

// A package of 200 simple images whose looping "Init" moves, turns and fades them.
std::vector<u8> AnimatedPackage(const std::string& name) {
    fng::Package p;
    p.name = name;
    p.fileName = name;
    for (u32 i = 0; i < 200; ++i) {
        fng::Object o = fng::Object::Make(FE_SimpleImage, "Image" + std::to_string(i), i + 1);
        // Lengths run from 600 to 720 in steps of 20, so the loops drift apart instead of all
        // restarting together.
        fng::Script init = fng::Script::Init(600 + 20 * (i % 7), 1);
        const auto track = [](u16 field, std::vector<fng::Key> keys) {
            fng::Track t;
            t.field = field;
            t.setInterpAction = 1; // loop
            t.keys = std::move(keys);
            return t;
        };
        // A grid of 20 columns and 10 rows; the integer division picks the row. Image 45 is in
        // column 5, row 2, at x = -150, y = -120.
        const float x = static_cast<float>(i % 20) * 30 - 300, y = static_cast<float>(i / 20) * 40 - 200;
        // In the moving tracks the second and the last key hold the same value, so a loop ends
        // where it began.
        init.tracks = {track(FE_TRACK_COLOR, {{0, fng::words(FEColor(200, 100, 50, 255))},
                                              {0, fng::words(FEColor(0, 0, 0, 0))},
                                              {300, fng::words(FEColor(55, 155, 205, -128))},
                                              {600, fng::words(FEColor(0, 0, 0, 0))}}),
                       track(FE_TRACK_POSITION, {{0, fng::words(FEVector3{x, y, 1.0f + static_cast<float>(i % 5)})},
                                                 {0, fng::words(FEVector3{})},
                                                 {300, fng::words(FEVector3{20, 10, 0})},
                                                 {600, fng::words(FEVector3{})}}),
                       track(FE_TRACK_ROTATION, {{0, fng::words(FEQuaternion{})},
                                                 {0, fng::words(FEQuaternion{})},
                                                 {300, fng::words(FEQuaternion{0, 0, 0.7071068f, 0.7071068f})},
                                                 {600, fng::words(FEQuaternion{})}}),
                       track(FE_TRACK_SIZE, {{0, fng::words(FEVector3{24, 24, 1})}})};
        o.scripts = {init};
        p.objects.push_back(o);
    }
    return fng::write(p);
}

// Items of the front end's pools in use.
long PooledItems() {
    // The block sizes in the casts (32, 256, 64) must match those the pools are built with, as the
    // list only links base nodes. The pools are static, so the count covers every engine alive.
    long n = 0;
    for (FEMinNode* b = FEScript::NodePool.head; b; b = b->next)
        n += static_cast<FEPoolNode<FEScript, 32>*>(b)->GetUsedCount();
    for (FEMinNode* b = FEKeyNode::NodePool.head; b; b = b->next)
        n += static_cast<FEPoolNode<FEKeyNode, 256>*>(b)->GetUsedCount();
    for (FEMinNode* b = FEMessageResponse::NodePool.head; b; b = b->next)
        n += static_cast<FEPoolNode<FEMessageResponse, 64>*>(b)->GetUsedCount();
    return n;
}

// Draws nothing, keeps nothing.
class CountingHost final : public fe_test::RecordingHost {
public:
    void RenderObject(FEObject*) override { ++drawn; }
    long drawn = 0;
};

void BM_Frame(benchmark::State& state) {
    // Declared before the engine, so it is still there while the engine is destroyed.
    CountingHost host;
    FEEngine engine;
    engine.gameInterface = &host;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "Animated" + std::to_string(i) + ".fng";
        host.files[name] = AnimatedPackage(name);
        if (!engine.PushPackage(name.c_str(), static_cast<unsigned char>(i), 255))
            state.SkipWithError("a generated package was refused");
    }
    // Ten untimed frames let first-use allocations happen before the pool count is taken as the
    // baseline.
    for (int warm = 0; warm < 10; ++warm) {
        engine.Update(40);
        engine.Render();
    }
    const long pooled = PooledItems();
    for (auto _ : state) {
        engine.Update(40);
        engine.Render();
    }
    if (PooledItems() != pooled || engine.messageQueue.GetHead())
        state.SkipWithError("the steady state took from the pools or left messages");
    // The host also counted the ten warm-up frames, hence the + 10. With each object drawn once a
    // frame this reads 5 x 200 = 1000.
    state.counters["drawn_per_frame"] = static_cast<double>(host.drawn) / static_cast<double>(state.iterations() + 10);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

} // namespace fe_engine_bench

BENCHMARK_MAIN();
