// Fuzz target: a mounted gun's model nodes as the level archive hands its mesh record over. The
// input is the record, placed in console memory with everything around it poisoned; the loaders'
// check runs first, as it does before any mesh is made over a record. A player then mounts a gun
// over that mesh (which scans its nodes for the view, the muzzles and the shell ejection), places
// itself at the gun and leaves it. Nothing may read outside the record.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/staticmesh/staticmesh.h"
#include "tools/objects/object_records.h"

#include <memory>

SHOOTER_FUZZ_TARGET(data, size) {
    if (size > (1u << 16)) return;
    fuzz::PlacedInput<(1u << 16)> input(data, size);
    if (!StaticMeshRecordCheck(input.data(), u32(input.size()), "fuzz")) return;
    CStaticMesh mesh;
    mesh.m_pMesh = reinterpret_cast<StaticMesh*>(input.data());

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

SHOOTER_FUZZ_SEEDS(seeds) {
    namespace objects = tools::objects;
    seeds.add("gun", objects::write_mounted_gun_mesh());
    objects::MountedGunMeshDef twin;
    twin.twinMuzzles = true;
    seeds.add("twin_muzzles", objects::write_mounted_gun_mesh(twin));
    objects::MountedGunMeshDef bare;
    bare.viewNode = false;
    bare.shellEjection = false;
    seeds.add("no_view_node", objects::write_mounted_gun_mesh(bare));
    seeds.add("hostile_count", objects::hostile_static_mesh());
    std::vector<u8> short_size = objects::write_mounted_gun_mesh(twin);
    store_be_u32(&short_size[STATIC_MESH_SIZE_OFFSET], STATIC_MESH_HEADER_BYTES + STATIC_MESH_NODE_BYTES + 8);
    seeds.add("size_word_short", short_size);
}
