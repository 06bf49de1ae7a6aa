// Static meshes as a level uses them, over a level archive made in memory that holds two animated
// textures (four frames each) and a single frame of each:
//   - BM_PrepareRecords: 500 records, each with two models (a textured box showing both animated
//     textures and a translucent box), two animated textures and two material animations, checked
//     and prepared by their first mesh (relocation, two model objects linked, the textures made and
//     bound, the animations bound). Reported as "prepare_ms" for all 500 (the best of three rounds);
//     target 100 ms.
//   - BM_UpdateAndQueue: 500 meshes over 50 such records (ten each), every frame each mesh updated
//     (a record's animations step once a frame however many of its meshes update) and queued
//     (`Draw`: the animated textures rebound, a command per model). Reported as "frame_us" (the best
//     of five rounds of 100 frames, the processor time of the game's thread); target 500 us.
#include "bench/console_main.h"
#include "lib/prism/model.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/light.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/screen.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/prismloader.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "tests/support/null_draw_context.h"
#include "tools/big/big_writer.h"
#include "tools/objects/static_mesh_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

namespace objects = tools::objects;

constexpr int kRecords = 500;
constexpr int kQueuedRecords = 50, kMeshesPerRecord = 10;

double MeshThreadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The screen current, the level archive in place; the record every mesh copies.
struct MeshLevel {
    std::vector<u8> record;
    bool ready = false;

    MeshLevel() {
        g_screen.SetCurrent();
        CLight::InitClass(nullptr); // the light block the mesh methods name
        CStaticMesh::InitClass(&g_screen);
        const std::vector<tools::big::Entry> files = objects::animated_texture_files({"anm0", "anm1"});
        tools::big::Options options;
        options.align = 32;
        const std::vector<u8> archive = tools::big::write(files, options);
        void* image = Pvx_allocalign("bench level archive", int(archive.size()), 32, PVX_FLAG_CLASSALIGN);
        if (!image) return;
        std::memcpy(image, archive.data(), archive.size());
        if (!TLT_AdoptLevelArchive(image, int(archive.size()))) return;

        const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 2};
        objects::BoxModelOptions textured;
        textured.method = "Kvt3_Msh_Texture2";
        textured.box = true;
        textured.computationVariables = true;
        objects::StaticMeshRecordDef def;
        tools::compartment::CompartmentModel model;
        model.geometries = {
            objects::box_faces("sign", lo, hi, 0x808080FFu, objects::BOX_ALL_FACES, "Kvt3_Msh_Texture2")};
        model.geometries[0].shapes = {"anm0", "anm1"};
        model.radius = 2.0f;
        model.models = {"sign"};
        model.meshComputation = objects::kStaticMeshComputationVariable;
        def.models[0] = tools::compartment::CompartmentModelObject(model);
        def.models[1] = objects::box_model("glass", lo, hi, 0x8080FFFFu, objects::BoxModelOptions{});
        def.animTextures = {"anm0.gsh", "anm1.gsh"};
        objects::MaterialAnimDef scroll;
        scroll.keys = {MaterialAnimKey{}, MaterialAnimKey{0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.3f}};
        def.materialAnims = {scroll, scroll};
        def.materialAnims[1].animation = 1;
        record = objects::write_static_mesh(def);
        ready = !def.models[0].empty() && !def.models[1].empty();
    }
    ~MeshLevel() {
        CStaticMesh::UnRegisterAllTextures();
        Norv::PrismLoader::Shutdown();
        TLT_Reset();
        g_screen.Shutdown();
    }
    MeshLevel(const MeshLevel&) = delete;
    MeshLevel& operator=(const MeshLevel&) = delete;

    // `count` copies of the record in engine memory, as the level archive holds them.
    std::vector<u8*> Copies(int count) const {
        std::vector<u8*> out;
        for (int i = 0; i < count; ++i) {
            u8* copy = static_cast<u8*>(
                Pvx_allocalign("bench mesh record", int(record.size()), 128, PVX_FLAG_CLASSALIGN));
            if (!copy) break;
            std::memcpy(copy, record.data(), record.size());
            out.push_back(copy);
        }
        return out;
    }
};

void FreeRecords(std::vector<u8*>& records) {
    for (u8* record : records)
        Pvx_free(record);
    records.clear();
}

void BM_PrepareRecords(benchmark::State& state) {
    auto level = std::make_unique<MeshLevel>();
    if (!level->ready) {
        state.SkipWithError("the level archive or the record could not be made");
        return;
    }
    const int rounds = std::getenv("SHOOTER_BENCH_SMOKE") ? 1 : 3;
    double best = 1e30;
    int linked = 0, shapes = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            std::vector<u8*> records = level->Copies(kRecords);
            std::vector<std::unique_ptr<CStaticMesh>> meshes;
            meshes.reserve(records.size());
            const auto t0 = std::chrono::steady_clock::now();
            for (u8* record : records) {
                if (!StaticMeshRecordCheck(record, u32(level->record.size()), "bench.msh")) continue;
                meshes.push_back(std::make_unique<CStaticMesh>(reinterpret_cast<StaticMesh*>(record), true));
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            best = std::min(best, ms);
            linked = shapes = 0;
            for (const auto& mesh : meshes) {
                linked += (mesh->GetModel(0) ? 1 : 0) + (mesh->GetModel(1) ? 1 : 0);
                shapes += mesh->GetNumAnimShapes();
            }
            meshes.clear();
            CStaticMesh::UnRegisterAllTextures();
            Norv::PrismLoader::Shutdown();
            FreeRecords(records);
        }
    }
    state.counters["prepare_ms"] = best;
    state.counters["models_linked"] = linked;
    state.counters["animated_textures"] = shapes;
    state.SetLabel(
        "500 records, two models, two animated textures and two material animations each; target 100 ms");
    level.reset();
}
BENCHMARK(BM_PrepareRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UpdateAndQueue(benchmark::State& state) {
    auto level = std::make_unique<MeshLevel>();
    if (!level->ready) {
        state.SkipWithError("the level archive or the record could not be made");
        return;
    }
    std::vector<u8*> records = level->Copies(kQueuedRecords);
    std::vector<std::unique_ptr<CStaticMesh>> meshes;
    for (u8* record : records) {
        StaticMeshRecordCheck(record, u32(level->record.size()), "bench.msh");
        for (int i = 0; i < kMeshesPerRecord; ++i)
            meshes.push_back(std::make_unique<CStaticMesh>(reinterpret_cast<StaticMesh*>(record), i == 0));
    }
    CCamera camera;
    CViewport viewport;
    viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    shooter_test::NullDrawContext context(camera, viewport, g_screen);
    context.SetCameraPointer(&camera);
    std::vector<CMatrix> placed(meshes.size());
    for (size_t i = 0; i < placed.size(); ++i)
        placed[i].BuildTrans(CVector3(float(i % 25) * 3.0f, 10.0f + float(i / 25) * 3.0f, 0.0f));

    const int rounds = std::getenv("SHOOTER_BENCH_SMOKE") ? 1 : 5,
              frames = std::getenv("SHOOTER_BENCH_SMOKE") ? 1 : 100;
    double best = 1e30;
    u32 commands = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const double t0 = MeshThreadMicroseconds();
            for (int f = 0; f < frames; ++f) {
                ++g_logicalFrameNum;
                context.InitCommands();
                for (size_t i = 0; i < meshes.size(); ++i) {
                    meshes[i]->Update(1.0f);
                    const CMatrix* before = context.SetQueuedModelMatrix(&placed[i]);
                    meshes[i]->Draw(context, 0, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
                    context.SetQueuedModelMatrix(before);
                }
            }
            best = std::min(best, (MeshThreadMicroseconds() - t0) / frames);
            commands =
                context.GetCommandCount(RENDER_BIN_STATIC) + context.GetCommandCount(RENDER_BIN_TRANSLUCENT);
        }
    }
    context.InitCommands();
    state.counters["frame_us"] = best;
    state.counters["commands_per_frame"] = commands;
    state.SetLabel("500 meshes over 50 records updated and queued; target 500 us a frame");
    meshes.clear();
    FreeRecords(records);
    level.reset();
}
BENCHMARK(BM_UpdateAndQueue)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
