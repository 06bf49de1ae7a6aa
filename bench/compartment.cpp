// Compartment culling and drawing for a split-screen frame: four compartments side by side along x,
// each a model of 500 quads (one geometry per leaf of a 500-leaf partition tree over a 25 x 20 grid)
// and 500 prop placements (2,000 in all), 16 point lights over them, and four views (the quadrants
// of the screen), one camera at the near edge of each compartment looking along +y. Each view runs
// as the game runs it: the world's compartments tested for visibility, the visible ones culled and
// their models and placements queued (`AddCommand`), the bins run (`ExecCommands`) into the null back
// end (no executor; the processor decodes on its own thread), the view begun and ended. Reported per
// view as the game thread's processor time ("view_us", the best of five rounds of 100 frames, the
// machine may be busy), split into culling and queueing ("cull_and_queue_us") and running the bins
// ("exec_us"), with the wall-clock time ("wall_us") and the commands per view. Target: within 1 ms
// per view.
#include "bench/console_main.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "source/compartment/compartment.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/frustum.h"
#include "source/display/light.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/screen.h"
#include "source/system/prismloader.h"
#include "source/system/pvx_alloc.h"
#include "source/system/rtcfile.h"
#include "source/tl/pvx_fast_vec.h"
#include "tools/compartment/compartment_model.h"
#include "tools/compartment/sample_compartments.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

namespace tc = tools::compartment;

constexpr int kCompartments = 4;
constexpr int kViews = 4;
constexpr int kLeavesX = 25, kLeavesY = 20; // 500 leaves
constexpr int kPlacements = 500;            // per compartment
constexpr int kLights = 16;
constexpr float kSpacing = 80.0f;           // compartment i spans x 80i .. 80i + 50, y 0 .. 40
constexpr float kDegreesToRadians = 0.017453294f;

struct TreeBuilder {
    std::vector<tc::Node> nodes;
    std::vector<float> leafCentres; // x, y per leaf

    // Node over leaves [first, last): a leaf, or a branch over two halves; its index.
    int Build(int first, int last) {
        float lo[3] = {1e9f, 1e9f, -1.0f}, hi[3] = {-1e9f, -1e9f, 1.0f};
        for (int i = first; i < last; ++i) {
            lo[0] = std::min(lo[0], leafCentres[2 * i] - 0.5f);
            hi[0] = std::max(hi[0], leafCentres[2 * i] + 0.5f);
            lo[1] = std::min(lo[1], leafCentres[2 * i + 1] - 0.5f);
            hi[1] = std::max(hi[1], leafCentres[2 * i + 1] + 0.5f);
        }
        const float centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0},
                    half[3] = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, 1};
        const int index = int(nodes.size());
        nodes.emplace_back();
        if (last - first == 1) {
            nodes[size_t(index)] = tc::Node::Leaf(centre, half, {std::vector<tc::Node::Entry>{{u32(first), 2}}});
            return index;
        }
        const int mid = (first + last) / 2;
        const int a = Build(first, mid);
        const int b = Build(mid, last);
        nodes[size_t(index)] = tc::Node::Branch(centre, half, a, b);
        return index;
    }
};

tc::Compartment Description(int i) {
    const float x0 = kSpacing * float(i);
    tc::CompartmentModel model;
    TreeBuilder tree;
    for (int ly = 0; ly < kLeavesY; ++ly)
        for (int lx = 0; lx < kLeavesX; ++lx) {
            const float x = x0 + 2.0f * float(lx) + 1.0f, y = 2.0f * float(ly) + 1.0f;
            tc::Geometry g = tc::ColourGeometry("q" + std::to_string(ly * kLeavesX + lx), 0x606060FFu, 0);
            // The quad over 0..1 (stored from -8) moved into the leaf's square.
            g.fixture.offset[0] = x - 9.0f, g.fixture.offset[1] = y - 9.0f;
            model.geometries.push_back(g);
            tree.leafCentres.push_back(x);
            tree.leafCentres.push_back(y);
        }
    model.centre[0] = x0 + 25, model.centre[1] = 20;
    model.radius = 35;
    tree.Build(0, kLeavesX * kLeavesY);

    tc::CompartmentModel prop;
    prop.geometries = {tc::ColourGeometry("crate", 0x906030FFu, 0)};
    tc::InstanceDef props;
    props.objects = {tc::CompartmentModelSplit(prop)};
    props.placements.resize(kPlacements);
    for (int k = 0; k < kPlacements; ++k) {
        props.placements[size_t(k)].matrix[12] = x0 + float(k % 25) * 2.0f;
        props.placements[size_t(k)].matrix[13] = float(k / 25) * 2.0f;
    }
    tc::Compartment c;
    c.models = std::vector<tc::Object>{tc::CompartmentModelSplit(model)};
    c.instances = std::vector<tc::InstanceDef>{props};
    c.tree = std::move(tree.nodes);
    return c;
}

void NothingToFree(void*) {}

double ThreadMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}

struct Loaded {
    u8* blocks[2] = {};
    CRtcFile rtc;
    CCompartment* compartment = nullptr;

    explicit Loaded(const tc::Compartment& description) {
        const std::vector<u8> files[2] = {tc::write(description), tc::write_rtc(description)};
        for (int k = 0; k < 2; ++k) {
            blocks[k] = static_cast<u8*>(
                Pvx_allocalign("bench compartment", int(files[k].size()), 128, PVX_FLAG_CLASSALIGN));
            std::memcpy(blocks[k], files[k].data(), files[k].size());
        }
        rtc.SetArchiveBuffer(reinterpret_cast<char*>(blocks[1]), NothingToFree, u32(files[1].size()));
        rtc.Dearchive();
        compartment = new CCompartment();
        compartment->Init(0, nullptr, reinterpret_cast<CPTHeader*>(blocks[0]), u32(files[0].size()), nullptr, 0,
                          &rtc);
    }
    ~Loaded() {
        delete compartment;
        for (u8* block : blocks)
            Pvx_free(block);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

struct View {
    CCamera camera;
    CViewport viewport;
    CFrustum frustum;
    CDrawContext* context = nullptr;
};

struct Frame {
    std::vector<std::unique_ptr<Loaded>> compartments;
    View views[kViews];
    CLight lights[kLights];
    CLight* visibleStorage[20] = {};
    pvx::fast_vec<CLight*> visible;
    u32 draws = 0, commands = 0;
    bool ready = false;

    Frame() {
        g_screen.SetCurrent();
        CCompartment::InitClass(nullptr);
        for (int i = 0; i < kCompartments; ++i) {
            compartments.push_back(std::make_unique<Loaded>(Description(i)));
            if (!compartments.back()->compartment->IsReady()) return;
        }
        visible.set_storage(visibleStorage, 20);
        for (int l = 0; l < kLights; ++l) {
            lights[l].SetPosition(CVector3(kSpacing * float(l % 4) + 6.0f + 12.0f * float(l / 4), 10.0f + 6.0f * float(l / 4), 0.5f));
            lights[l].SetRadius(6.0f);
            lights[l].SetColour(CNormColor(255, 200, 160, 1));
            visible.push_back(&lights[l]);
        }
        const float fov = 35.0f * kDegreesToRadians;
        for (int v = 0; v < kViews; ++v) {
            View& view = views[v];
            view.camera.m_near = 0.4f;
            view.camera.m_far = 200.0f;
            view.camera.SetPerspective(fov, fov * 0.75f); // as the game sets it for four players
            CMatrix place;
            place.GetSlot(0);
            place.SetPos(CVector3(kSpacing * float(v) + 25.0f, -12.0f, 6.0f));
            view.camera.SetTMLocalToWorld(place);
            view.camera.AttemptUpdate(1.0f);
            view.viewport.SetRect(float(v % 2) * 320.0f, float(v / 2) * 224.0f, float(v % 2) * 320.0f + 320.0f,
                                  float(v / 2) * 224.0f + 224.0f);
            view.frustum.Set(view.camera, g_screen, view.viewport);
            view.frustum.Transform(place);
            view.context = g_screen.NewDrawContext(view.camera, view.viewport);
            if (!view.context) return;
            view.context->SetFrustum(&view.frustum);
            view.context->SetVisibleLists(&visible, nullptr, nullptr);
        }
        ready = true;
    }
    ~Frame() {
        for (View& view : views)
            if (view.context) g_screen.DeleteDrawContext(view.context);
        compartments.clear();
        Norv::PrismLoader::Shutdown();
        g_screen.Shutdown();
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // One view as the world object draws it.
    void DrawView(View& view) {
        CDrawContext& dc = *view.context;
        dc.BeginDraw(false);
        dc.InitCommands();
        const double t0 = ThreadMicroseconds();
        CCompartment::GetShared()->Draw(dc);
        for (const auto& loaded : compartments)
            if (loaded->compartment->IsVisible(dc)) loaded->compartment->Draw(dc);
        const double t1 = ThreadMicroseconds();
        for (int b = 0; b < NUM_RENDER_BINS; ++b)
            commands += dc.GetCommandCount(ERenderBins(b));
        dc.ExecCommands();
        cullUs += t1 - t0;
        execUs += ThreadMicroseconds() - t1;
        dc.EndDraw();
    }
    double cullUs = 0, execUs = 0;

    void DrawFrame() {
        ++g_logicalFrameNum;
        for (View& view : views)
            DrawView(view);
        GXAbortFrame();
    }
};

void BM_CompartmentViews(benchmark::State& state) {
    // Built and taken down on the console's thread.
    auto made = std::make_unique<Frame>();
    Frame& frame = *made;
    if (!frame.ready) {
        state.SkipWithError("the compartments or the views could not be set up");
        return;
    }
    platform::gx_set_threaded(true);
    const bool smoke = std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
    const int rounds = smoke ? 1 : 5, frames = smoke ? 1 : 100;
    double best = 1e30, bestCull = 0, bestExec = 0, bestWall = 1e30;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            frame.commands = 0;
            frame.cullUs = frame.execUs = 0;
            const auto wall0 = std::chrono::steady_clock::now();
            const double t0 = ThreadMicroseconds();
            for (int f = 0; f < frames; ++f)
                frame.DrawFrame();
            const double us = ThreadMicroseconds() - t0;
            const double wall =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall0).count();
            bestWall = std::min(bestWall, wall / (frames * kViews));
            if (us / (frames * kViews) < best) {
                best = us / (frames * kViews);
                bestCull = frame.cullUs / (frames * kViews);
                bestExec = frame.execUs / (frames * kViews);
            }
        }
    }
    state.counters["view_us"] = best;
    state.counters["cull_and_queue_us"] = bestCull;
    state.counters["exec_us"] = bestExec;
    state.counters["wall_us"] = bestWall;
    state.counters["commands_per_view"] = double(frame.commands) / double(frames * kViews);
    state.SetLabel("4 views x 4 compartments (500-leaf trees, 2,000 placements, 16 lights); target 1,000 us a view");
}
BENCHMARK(BM_CompartmentViews)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
