// The compartment and mesh render methods: 1,000 compartment and 1,000 mesh primitives (each with
// its own stream and display list of a 12-vertex strip) over the twenty methods and both blocks,
// in models of ten primitives (each model's draw starts as a change of method), drawn for four view
// ports of a split screen into the null back end. Reported per frame of 8,000 primitive draws:
//   - submit_ms: the CPU's submission alone (the console thread's processor time with the graphics
//     processor on its own thread);
//   - decode_ms: the processor's decoding (the synchronous frame less the submission);
//   - draws_per_s: primitive draws per second of CPU submission.
// Each the best of five rounds (the machine may be busy). Target: at least 1 million draws a second
// of submission (the 8,000 draws within 8 ms).

//
// Skinning: 1,000 primitives of 10 weight records each (a mix of one-, two- and three-bone groups
// over the 69-matrix palette) through `SkinGeneratePosAndNormalMatrices`, the matrix loads written
// into the command FIFO. Target: 10 million records a second or better (the 1,000 primitives within
// 1 ms). The processor executes the loads between rounds, untimed.
//
// Drawer pairs: 200 `Begin`/`End` pairs of four vertices (a `DrawGouraud` quad each) per frame,
// with one frame in flight and sync to the retrace. Each frame's first wait for the processor (the
// release of the frame before, at a retrace) is taken untimed; the counter `retrace_waits` counts
// the `Begin`s after it during which a retrace happened (target 0), and the 200 pairs are timed.
// Target: within 1 ms.
#include "bench/console_main.h"
#include "lib/prism/device.h"
#include "lib/prism/drawimmediate.h"
#include "lib/prism/geoprim.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "platform/bytes.h"
#include "platform/gx/gx_host.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "source/rendermethods/rendermethods.h"
#include "source/rendermethods/skin.h"
#include "tools/rendermethods/method_fixture.h"
#include "tools/rendermethods/skin_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

namespace rm = tools::rendermethods;

constexpr int kPrimitives = 2000; // half compartment, half mesh
constexpr int kModelSize = 10;
constexpr int kViewPorts = 4;

double Seconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Scene {
    Prism::Device* device = nullptr;
    Prism::RenderContext* context = nullptr;
    Prism::ViewPort* views[kViewPorts] = {};
    std::vector<std::unique_ptr<rm::MemoryPrimitive>> prims;

    Scene() {
        VIInit();
        device = new Prism::Device;
        device->Init();
        context = device->NewRenderContext();
        context->SetSize(640.0f, 448.0f);
        context->SetFifoSize(4u << 20);
        context->SetupFrameBuffers();
        for (int v = 0; v < kViewPorts; ++v) {
            views[v] = context->NewViewPort();
            views[v]->SetShape(float(v % 2) * 320.0f, float(v / 2) * 224.0f, 320.0f, 224.0f, 0.0f, 1.0f);
            views[v]->SetPerspective(60.0f, 320.0f / 224.0f, 1.0f, 1000.0f);
        }
        // Methods 0-9 are the compartments', 10-19 the meshes'; blocks 3 and 4 alternate by model.
        for (int i = 0; i < kPrimitives; ++i) {
            const int mesh = i >= kPrimitives / 2;
            const int model = (i % (kPrimitives / 2)) / kModelSize;
            rm::Fixture f;
            f.method = RenderMethods::kRenderMethods[10 * mesh + model % 10]->mName;
            f.block = s16(3 + (model / 10) % 2);
            f.vertices = 12;
            f.type = Prism::PT_TRIANGLESTRIP;
            f.ownStream = true;
            f.seed = u32(i);
            f.activeLights[1] = 0;
            prims.push_back(std::make_unique<rm::MemoryPrimitive>(f));
        }
        // As in the game's models: the matrices and light tables are registered variables that every
        // primitive shares (here the first primitive's of each family).
        for (const char* name : {"MVMatrix", "ViewMatrix", "Lights", "LightSources"})
            for (auto& prim : prims)
                if (Prism::GeoPrimField* entry = prim->Entry(name))
                    for (auto& first : prims)
                        if (Prism::GeoPrimField* shared = first->Entry(name)) {
                            entry->SetData(shared->Data());
                            break;
                        }
    }

    // One frame: every primitive for every view port.
    void Draw() {
        for (Prism::ViewPort* view : views) {
            view->BeginView();
            for (int i = 0; i < kPrimitives; ++i) {
                if (i % kModelSize == 0) {
                    Prism::GeoPrim::gLastIdentifier = nullptr;
                    Prism::GeoPrim::gLastCompBlockIdx = -1;
                }
                prims[size_t(i)]->Draw();
            }
            view->EndView();
        }
        GXFlush();
    }
};

void BM_CompartmentAndMeshPrimitives(benchmark::State& state) {
    static Scene scene;
    const bool smoke = std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
    const int rounds = smoke ? 1 : 5, frames = smoke ? 1 : 4;
    double syncMs = 1e30, submitMs = 1e30;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            platform::gx_set_threaded(false);
            double t0 = Seconds(CLOCK_MONOTONIC);
            for (int k = 0; k < frames; ++k)
                scene.Draw();
            GXDrawDone();
            syncMs = std::min(syncMs, (Seconds(CLOCK_MONOTONIC) - t0) * 1e3 / frames);

            platform::gx_set_threaded(true);
            const double c0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
            for (int k = 0; k < frames; ++k)
                scene.Draw();
            submitMs = std::min(submitMs, (Seconds(CLOCK_THREAD_CPUTIME_ID) - c0) * 1e3 / frames);
            GXDrawDone();
            platform::gx_set_threaded(false);
        }
    }
    const double draws = double(kPrimitives) * kViewPorts;
    state.counters["submit_ms"] = submitMs;
    state.counters["decode_ms"] = std::max(0.0, syncMs - submitMs);
    state.counters["sync_ms"] = syncMs;
    state.counters["draws_per_s"] = draws / (submitMs * 1e-3);
    state.SetLabel(
        "8,000 draws a frame (20 methods x 2 blocks, 4 view ports), best of 5 rounds; target 1,000,000 "
        "draws/s of submission");
}
BENCHMARK(BM_CompartmentAndMeshPrimitives)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr u32 kFifoBytes = 4u << 20;
constexpr int kSkinPrimitives = 1000;
constexpr int kSkinRecords = 10;
constexpr int kPalette = 69;

u8* ConsoleMemory(size_t bytes) {
    // Global allocations come from the console arena (below 4 GiB); align to 32 for the processor.
    u8* p = new u8[bytes + 32];
    return reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t(31));
}

void BM_Skinning(benchmark::State& state) {
    GXInit(ConsoleMemory(kFifoBytes), kFifoBytes);
    u8* palette = ConsoleMemory(kPalette * 64);
    for (int m = 0; m < kPalette; ++m) {
        const rm::Matrix4 t = rm::PaletteTranslation(float(m), float(m % 7), float(m % 3));
        for (int i = 0; i < 16; ++i)
            store_be_f32(palette + 64 * m + 4 * i, t[size_t(i)]);
    }
    u8* modelView = ConsoleMemory(64);
    const float mv[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, -20, 1};
    for (int i = 0; i < 16; ++i)
        store_be_f32(modelView + 4 * i, mv[i]);
    u8* weights = ConsoleMemory(kSkinPrimitives * kSkinRecords * 16);
    for (int r = 0; r < kSkinPrimitives * kSkinRecords; ++r) {
        rm::WeightRecord record;
        const int bones = 1 + r % 3;
        record.w[0] = bones == 1 ? 1.0f : 0.5f;
        record.w[1] = bones == 1 ? 0.0f : bones == 2 ? 0.5f : 0.25f;
        record.w[2] = bones == 3 ? 0.25f : 0.0f;
        record.bone[0] = u8(r % kPalette);
        record.bone[1] = bones == 1 ? 0 : u8((r * 7) % kPalette);
        record.bone[2] = bones == 3 ? u8((r * 13) % kPalette) : 0;
        const std::array<u8, 16> bytes = rm::EncodeWeight(record);
        std::memcpy(weights + 16 * r, bytes.data(), 16);
    }
    for (auto _ : state) {
        for (int p = 0; p < kSkinPrimitives; ++p)
            RenderMethods::SkinGeneratePosAndNormalMatrices(weights + p * kSkinRecords * 16, kSkinRecords, palette, modelView);
        state.PauseTiming();
        GXDrawDone();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSkinPrimitives * kSkinRecords);
}
BENCHMARK(BM_Skinning)->Unit(benchmark::kMillisecond);

void BM_DrawerPairs(benchmark::State& state) {
    constexpr int kPairs = 200;
    VIInit();
    auto* device = new Prism::Device;
    if (!device || device->Init() != 1) {
        state.SkipWithError("no device");
        return;
    }
    Prism::RenderContext* context = device->NewRenderContext();
    context->SetSize(640.0f, 448.0f);
    context->SetupFrameBuffers();
    auto* drawer = new Prism::DrawGouraud;
    if (!drawer->Init()) {
        state.SkipWithError("the drawer has no render method");
        return;
    }
    s64 retraceWaits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        context->BeginFrame();
        Prism::RenderContextExtension::WaitForDrawsToComplete(); // the frame before is released
        state.ResumeTiming();
        for (int p = 0; p < kPairs; ++p) {
            const u32 retraces = VIGetRetraceCount();
            drawer->Begin(Prism::PT_QUADLIST);
            retraceWaits += VIGetRetraceCount() != retraces;
            const float x = float(p % 20) * 30.0f, y = float(p / 20) * 40.0f;
            drawer->AddVertex(COORD3{x, y, 0}, 0xFF0000FFu);
            drawer->AddVertex(COORD3{x + 20, y, 0}, 0x00FF00FFu);
            drawer->AddVertex(COORD3{x + 20, y + 20, 0}, 0x0000FFFFu);
            drawer->AddVertex(COORD3{x, y + 20, 0}, 0xFFFFFFFFu);
            drawer->End();
        }
        state.PauseTiming();
        context->EndFrame();
        state.ResumeTiming();
    }
    state.counters["retrace_waits"] = double(retraceWaits);
    state.SetItemsProcessed(state.iterations() * kPairs);
    delete drawer;
    delete device;
}
BENCHMARK(BM_DrawerPairs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
