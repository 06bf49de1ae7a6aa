// Fuzz target: attach-node lookups over static mesh records as the level archive hands them over.
// The input is the record, placed in console memory with everything around it poisoned; the
// loaders' check runs first, as it does before any mesh is made over a record. Then a carrier looks
// up a few node ids (the first node's, ids from the input's tail, one that no node has), props are
// attached at them and moved with the carrier, and a two-part hierarchy hangs its second part from
// one of them; finally a player mounts a gun over the same mesh (which scans its nodes for the
// view, the muzzles and the shell ejection), places itself at the gun and leaves it. Nothing may
// read outside the record.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/object/attachableobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/staticmesh/staticmesh.h"
#include "tools/objects/object_records.h"

#include <memory>

SHOOTER_FUZZ_TARGET(attach_nodes, data, size) {
    if (size > (1u << 16)) return;
    fuzz::PlacedInput<(1u << 16)> input(data, size);
    if (!StaticMeshRecordCheck(input.data(), u32(input.size()), "fuzz")) return;
    // The record alone: the nodes are what is read here, not the model it may embed.
    CStaticMesh mesh;
    mesh.m_pMesh = reinterpret_cast<StaticMesh*>(input.data());

    u32 ids[4] = {load_be_u32(input.data() + STATIC_MESH_HEADER_BYTES - 16), 0xFFFFFFFFu, 0u, 0xE6E804D5u};
    if (input.size() >= STATIC_MESH_HEADER_BYTES + STATIC_MESH_NODE_ID_OFFSET + 4)
        ids[0] = load_be_u32(input.data() + STATIC_MESH_HEADER_BYTES + STATIC_MESH_NODE_ID_OFFSET);
    if (input.size() >= 4) ids[1] = load_be_u32(input.data() + input.size() - 4);

    CAttachableObject carrier;
    carrier.m_pMesh = &mesh;
    carrier.Init();
    CStaticObject props[4];
    for (int i = 0; i < 4; ++i) {
        CMatrix found;
        found.GetSlot(0);
        volatile bool hit = carrier.FindAttachNode(static_cast<int>(ids[i]), &found);
        (void)hit;
        props[i].Init();
        carrier.AttachObject(&props[i], static_cast<int>(ids[i]));
    }
    carrier.AttemptUpdate(1.0f);
    carrier.DetachAllObjects();

    CHierObject root, part;
    root.m_pMesh = &mesh;
    root.Init(&root, 0, 0, 0, CVector3());
    part.Init(&root, 1, 0, static_cast<int>(ids[0]), CVector3());
    root.BeginUpdate(1.0f);
    root.AttemptUpdate(1.0f);
    root.CommitUpdate();

    CStaticObject gun;
    gun.m_pMesh = &mesh;
    gun.Init();
    std::unique_ptr<CPlayerObject> player(new CPlayerObject);
    player->SetUsingMountedMachineGun(true, &gun);
    CMatrix at;
    gun.GetTMLocalToWorld(at);
    player->SetPlayersMountedMGPositions(&at);
    player->SetUsingMountedMachineGun(false, nullptr);
}

SHOOTER_FUZZ_SEEDS(attach_nodes, seeds) {
    tools::objects::MeshNodeDef muzzle;
    muzzle.id = 0xE6E804D5u;
    muzzle.matrix[13] = 2.0f;
    tools::objects::MeshNodeDef seat;
    seat.id = 0x5EA7u;
    seeds.add("nodes", tools::objects::write_static_mesh({seat, muzzle}));
    seeds.add("no_nodes", tools::objects::write_static_mesh());
    seeds.add("hostile_count", tools::objects::hostile_static_mesh());
    std::vector<u8> small_size = tools::objects::write_static_mesh({seat, muzzle});
    store_be_u32(&small_size[STATIC_MESH_SIZE_OFFSET], STATIC_MESH_HEADER_BYTES + STATIC_MESH_NODE_BYTES / 2);
    seeds.add("size_word_short", small_size);

    namespace objects = tools::objects;
    seeds.add("gun", objects::write_mounted_gun_mesh());
    objects::MountedGunMeshDef twin;
    twin.twinMuzzles = true;
    seeds.add("gun_twin_muzzles", objects::write_mounted_gun_mesh(twin));
    objects::MountedGunMeshDef bare;
    bare.viewNode = false;
    bare.shellEjection = false;
    seeds.add("gun_no_view_node", objects::write_mounted_gun_mesh(bare));
    std::vector<u8> short_gun = objects::write_mounted_gun_mesh(twin);
    store_be_u32(&short_gun[STATIC_MESH_SIZE_OFFSET], STATIC_MESH_HEADER_BYTES + STATIC_MESH_NODE_BYTES + 8);
    seeds.add("gun_size_word_short", short_gun);
}
