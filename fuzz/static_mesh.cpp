// Fuzz target: static mesh records as the level archive hands them over. The input is the record,
// placed in console memory with everything around it poisoned; it is checked and, when accepted, a
// mesh is made over it (linking the model object it embeds through the model loader cache), its
// attach nodes are counted, and a projector attached to a static object over it by the first node's
// id follows that node. Nothing may read outside the record.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/display/projector.h"
#include "source/object/staticobject.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/prismloader.h"
#include "tools/objects/object_records.h"
#include "tools/world/sky_writer.h"

#include <memory>

SHOOTER_FUZZ_TARGET(static_mesh, data, size) {
    fuzz::start_prism();
    if (size > (1u << 17)) return;
    fuzz::PlacedInput<(1u << 17)> input(data, size);
    if (!StaticMeshRecordCheck(input.data(), u32(input.size()), "fuzz")) return;
    {
        CStaticMesh mesh;
        mesh.Init(input.data(), true);
        volatile int sink = mesh.GetNodeCount() + (mesh.GetModel() ? 1 : 0);
        (void)sink;
        const u32 firstNode = STATIC_MESH_HEADER_BYTES + STATIC_MESH_NODE_ID_OFFSET;
        const u32 id = input.size() >= firstNode + 4 ? load_be_u32(input.data() + firstNode) : 0;
        CStaticObject object;
        object.m_pMesh = &mesh;
        const CProjectorSystemDef kind;
        CProjector projector(kind);
        projector.Attach(object, nullptr, id);
        projector.BeginUpdate(1.0f);
        projector.Detach();
    }
    Norv::PrismLoader::Shutdown();
}

SHOOTER_FUZZ_SEEDS(static_mesh, seeds) {
    seeds.add("sky", tools::world::SkyMeshFile(tools::world::Sky()));
    seeds.add("nodes", tools::objects::write_static_mesh({tools::objects::MeshNodeDef{}}));
    seeds.add("hostile_nodes", tools::objects::hostile_static_mesh());
    std::vector<u8> outside = tools::world::SkyMeshFile(tools::world::Sky());
    outside[STATIC_MESH_MODEL_SIZE_OFFSET] = 0x7F; // a model past the record
    seeds.add("hostile_model", outside);
}
