// The graphics library's name lookups: a symbol pool of 2,000 names (render methods, matrices,
// game variables and shapes of a large level) searched 100,000 times, half of the names absent.
// Target: the 100,000 lookups within 20 ms.
//
// The model draw walk: 10,000 models of one linked object, each with one primitive of a render
// method that returns at once, drawn with model-sphere culling on in each of 4 split-screen view
// ports (half of them outside the view). Target: the 40,000 draws within 2 ms.

#include "bench/console_main.h"
#include "lib/prism/device.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/message.h"
#include "lib/prism/model.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/symbolpool.h"
#include "lib/prism/viewport.h"
#include "platform/vi/vi_host.h"
#include "tools/modelobject/model_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void BM_SymbolPoolLookups(benchmark::State& state) {
    constexpr int kNames = 2000;
    constexpr int kLookups = 100000;
    Prism::SymbolPool pool;
    std::vector<std::string> present, absent;
    for (int i = 0; i < kNames; ++i) {
        present.push_back("shape_level" + std::to_string(i) + "_texture");
        absent.push_back("Compartment::Missing" + std::to_string(i));
        pool.AddSymbol(present.back().c_str(), &present.back());
    }
    if (pool.GetCount() != kNames) {
        state.SkipWithError("the pool refused names");
        return;
    }
    std::vector<const char*> queries;
    for (int i = 0; i < kLookups; ++i) {
        const int n = (i * 7919) % kNames;
        queries.push_back(i % 2 ? absent[n].c_str() : present[n].c_str());
    }
    int found = 0;
    for (auto _ : state) {
        for (const char* name : queries) {
            bool hit = false;
            benchmark::DoNotOptimize(pool.Search(name, hit));
            found += hit;
        }
    }
    if (found != kLookups / 2 * static_cast<int>(state.iterations())) state.SkipWithError("wrong hits");
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_SymbolPoolLookups)->Unit(benchmark::kMillisecond);

// Stands in for the test method the model writer's primitives name; draws nothing.
int gPrimitives = 0;
void RenderNothing(Prism::GeoPrim*) {
    ++gPrimitives;
}
const char* const kFieldNames[] = {"Parameters", "Coordinates", "Colours", "State", "MVMatrix", nullptr};
const int kFieldSizes[] = {16, 12, 4, 60, 64};
Prism::RenderMethod gNothing(RenderNothing, kFieldNames, kFieldSizes, "Test_Model");

void BM_ModelDrawWalk(benchmark::State& state) {
    constexpr int kModels = 10000;
    platform::vi_reset();
    platform::vi_set_tv_format(VI_NTSC);
    VIInit();
    Prism::gPrintVerboseness = -1;
    auto* device = new Prism::Device;
    device->Init();
    Prism::RenderContext* context = device->NewRenderContext();
    context->SetSize(640.0f, 448.0f);
    context->SetupFrameBuffers();

    tools::modelobject::ModelObjectBuilder b;
    for (int i = 0; i < kModels; ++i) {
        tools::modelobject::TestModelPrimitive p;
        p.ownStream = i % 2 == 0;
        tools::modelobject::ModelObjectBuilder::Model m;
        m.program = b.Program({tools::modelobject::AddTestPrimitive(b, p)});
        m.radius = 1.0f;
        b.AddModel(m, "m" + std::to_string(i));
    }
    std::vector<u8> object = b.Write();
    auto loader = std::make_unique<Prism::DynamicLoader>(object.data(), unsigned(object.size()), nullptr, false, nullptr);
    std::vector<Prism::Model*> models;
    std::vector<MATRIX4> matrices;
    void* address = nullptr;
    for (int i = 0; loader->GetNextAddr("Model", i, address);) {
        models.push_back(static_cast<Prism::Model*>(address));
        const float n = float(models.size());
        // Every other model behind the camera.
        matrices.push_back(MATRIX4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                    {float(int(n) % 7) - 3.0f, 0, models.size() % 2 ? -20.0f : 20.0f, 1}}});
    }
    Prism::ViewPort* views[4];
    for (int v = 0; v < 4; ++v) {
        views[v] = context->NewViewPort();
        views[v]->SetShape(float(v % 2) * 320, float(v / 2) * 224, 320, 224, 0, 1);
        views[v]->SetPerspective(60.0f, 320.0f / 224.0f, 1.0f, 1000.0f);
        views[v]->SetEnableModelSphereCull(1);
    }
    if (models.size() != size_t(kModels)) state.SkipWithError("the object did not link its models");

    gPrimitives = 0;
    for (auto _ : state) {
        for (Prism::ViewPort* view : views) {
            view->BeginView();
            for (size_t i = 0; i < models.size(); ++i)
                models[i]->Draw(matrices[i]);
            view->EndView();
        }
    }
    if (gPrimitives != kModels / 2 * 4 * int(state.iterations())) state.SkipWithError("wrong number of draws");
    state.SetItemsProcessed(state.iterations() * 4 * kModels);

    for (Prism::ViewPort* view : views)
        context->DeleteViewPort(view);
    loader.reset();
    delete device;
}
BENCHMARK(BM_ModelDrawWalk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
