// Fuzz target: static mesh records as the level archive hands them over, with the level archive
// their animated textures come from. The input is
//
//   u32 record size n (little-endian); n bytes of record; the rest: the level archive (BIG)
//
// The archive is handed to the level loader (a refused one is freed and the level has none); the
// record is placed in console memory with everything around it poisoned and checked. A refused
// record must be untouched. Over an accepted one two meshes are made (the record prepared once,
// linking its models and making its animated textures from the archive and its material
// animations), updated over three frames, drawn into the null back end with their commands run,
// asked for their bounds and nodes, and destroyed; a projector attached to a static object over the
// first mesh by the first node's id follows that node. Nothing may read outside the record.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/projector.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/object/staticobject.h"
#include "source/screen.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/prismloader.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "tests/support/null_draw_context.h"
#include "tools/big/big_writer.h"
#include "tools/objects/object_records.h"
#include "tools/objects/static_mesh_writer.h"
#include "tools/world/sky_writer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_static_mesh {

constexpr size_t kMaxRecord = 1u << 17;
volatile float g_meshSink;

void Exercise(CStaticMesh& first, CStaticMesh& second) {
    static CCamera camera;
    static CViewport viewport;
    shooter_test::NullDrawContext context(camera, viewport, g_screen);
    context.SetCameraPointer(&camera);
    CMatrix placed;
    placed.BuildTrans(CVector3(0.0f, 5.0f, 0.0f));
    second.EnableLighting(false);
    for (int frame = 0; frame < 3; ++frame) {
        ++g_logicalFrameNum;
        first.Update(20.0f);
        second.Update(20.0f);
        context.InitCommands();
        const CMatrix* before = context.SetQueuedModelMatrix(&placed);
        first.Draw(context, frame, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
        second.Draw(context, frame, 3, RENDER_BIN_STATIC, RENDER_BIN_TRANSLUCENT);
        g_meshSink = first.IsVisible(context) ? 1.0f : 0.0f;
        context.SetQueuedModelMatrix(before);
        context.ExecCommands();
    }
    GXAbortFrame();
    CVector3 basis[3], centre;
    first.GetBasis(basis[0], basis[1], basis[2]);
    first.GetCenter(centre);
    first.SetAllShapesClamped();
    g_meshSink = basis[0].x + basis[1].y + basis[2].z + centre.z + float(first.GetNodeCount());
}

std::vector<u8> Encode(const std::vector<u8>& record, const std::vector<u8>& archive) {
    std::vector<u8> out(4);
    store_le_u32(out.data(), u32(record.size()));
    out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), archive.begin(), archive.end());
    return out;
}

// A level archive with two four-frame animated textures and a single frame of each.
std::vector<u8> SeedArchive() {
    tools::big::Options options;
    options.align = 32;
    return tools::big::write(tools::objects::animated_texture_files({"anm0", "oth0"}), options);
}

// A record with a textured model showing the sign, a translucent model, a material animation on
// the first and an attach node.
tools::objects::StaticMeshRecordDef SeedRecord() {
    namespace objects = tools::objects;
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 2};
    objects::BoxModelOptions textured;
    textured.method = "Kvt3_Msh_Texture1";
    textured.shape = "anm0";
    textured.box = true;
    textured.computationVariables = true;
    objects::StaticMeshRecordDef def;
    def.nodes = {objects::MeshNodeDef{}};
    def.nodes[0].id = 0x51;
    def.models[0] = objects::box_model("sign", lo, hi, 0x808080FFu, textured);
    def.models[1] = objects::box_model("glass", lo, hi, 0x8080FFFFu, objects::BoxModelOptions{});
    def.animTextures = {"anm0.gsh", "missing.gsh"};
    objects::MaterialAnimDef scroll;
    scroll.mode = MaterialAnim::MODE_PINGPONG;
    scroll.keys = {MaterialAnimKey{}, MaterialAnimKey{0.5f, 0.25f, 2.0f, 1.0f, 0.1f, 0.2f, 0.3f}};
    def.materialAnims = {scroll, scroll};
    def.materialAnims[1].model = 1;
    return def;
}

} // namespace fuzz_static_mesh

SHOOTER_FUZZ_TARGET(static_mesh, data, size) {
    if (size < 4 || size > (1u << 20)) return;
    fuzz::start_prism_with_device_types();
    const size_t recordSize = std::min<size_t>(load_le_u32(data), size - 4);
    if (recordSize > kMaxRecord) return;
    const u8* recordData = data + 4;
    const size_t archiveSize = size - 4 - recordSize;
    if (archiveSize) {
        void* archive = Pvx_allocalign("fuzz level archive", int(archiveSize), 32, PVX_FLAG_CLASSALIGN);
        if (archive) {
            std::memcpy(archive, recordData + recordSize, archiveSize);
            TLT_AdoptLevelArchive(archive, int(archiveSize)); // freed when refused
        }
    }
    {
        fuzz::PlacedInput<kMaxRecord> input(recordData, recordSize);
        if (StaticMeshRecordCheck(input.data(), u32(input.size()), "fuzz")) {
            auto first = std::make_unique<CStaticMesh>(reinterpret_cast<StaticMesh*>(input.data()), true);
            auto second = std::make_unique<CStaticMesh>(reinterpret_cast<StaticMesh*>(input.data()), false);
            Exercise(*first, *second);
            u32 id = 0;
            first->GetNode(0, nullptr, &id);
            CStaticObject object;
            object.m_pMesh = first.get();
            const CProjectorSystemDef kind;
            CProjector projector(kind);
            projector.Attach(object, nullptr, id);
            projector.BeginUpdate(1.0f);
            projector.Detach();
            object.m_pMesh = nullptr;
            second.reset();
            first.reset();
        } else if (input.size() && std::memcmp(input.data(), recordData, input.size()) != 0) {
            std::abort(); // refused: untouched
        }
    }
    CStaticMesh::UnRegisterAllTextures();
    Norv::PrismLoader::Shutdown();
    TLT_Reset();
}

SHOOTER_FUZZ_SEEDS(static_mesh, seeds) {
    const std::vector<u8> archive = SeedArchive();
    const tools::objects::StaticMeshRecordDef good = SeedRecord();
    seeds.add("sign", Encode(tools::objects::write_static_mesh(good), archive));
    seeds.add("sign_without_archive", Encode(tools::objects::write_static_mesh(good), {}));
    seeds.add("sky", Encode(tools::world::SkyMeshFile(tools::world::Sky()), {}));
    seeds.add("nodes", Encode(tools::objects::write_static_mesh({tools::objects::MeshNodeDef{}}), {}));
    seeds.add("hostile_nodes", Encode(tools::objects::hostile_static_mesh(), {}));
    int n = 0;
    for (const tools::objects::HostileStaticMesh& hostile : tools::objects::hostile_static_meshes(good))
        seeds.add("hostile_" + std::to_string(n++), Encode(hostile.bytes, archive));
}
