// The sample disc's objects: the shared objects of every level, and level 1_1's.
#include "tools/objects/sample_objects.h"

#include "source/object/objectfactory.h"
#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "tools/anim/sample_character.h"
#include "tools/anim/soldier_character.h"
#include "tools/compartment/compartment_model.h"
#include "tools/objects/object_records.h"
#include "tools/weapons/sample_weapons.h"

#include <cmath>
#include <string>

namespace tools::objects {

namespace {

void sample_box_put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// A solid box from `lo` to `hi` in vertex colours ("Kvt3_Msh_Color"), each face shaded by the way it
// faces (the top brightest, the underside darkest), so that its shape reads without lights. The
// model object of a static mesh record; positions are signed 8.8 fixed point.
std::vector<uint8_t> sample_box_model(const char* name, const float lo[3], const float hi[3], uint32_t rgb) {
    tools::compartment::Geometry g;
    g.name = name;
    tools::rendermethods::Fixture& f = g.fixture;
    f.method = "Kvt3_Msh_Color";
    f.type = Prism::PT_TRIANGLELIST;
    f.vertices = 36;
    // Faces as corner bit masks (bit 0 x, bit 1 y, bit 2 z: set = hi), counter-clockwise from outside,
    // with their shade in 1/16ths.
    struct Face {
        int corners[4];
        int shade;
    };
    static const Face faces[6] = {{{4, 5, 7, 6}, 16}, {{0, 2, 3, 1}, 5},  {{0, 1, 5, 4}, 12},
                                  {{2, 6, 7, 3}, 9},  {{0, 4, 6, 2}, 10}, {{1, 3, 7, 5}, 13}};
    static const int order[6] = {0, 1, 2, 0, 2, 3};
    for (const Face& face : faces)
        for (int k : order) {
            const int c = face.corners[k];
            for (int i = 0; i < 3; ++i) {
                const float v = (c >> i) & 1 ? hi[i] : lo[i];
                sample_box_put_u16(f.positions, uint16_t(int16_t(std::lround(v * 256.0f))));
            }
            for (int shift : {24, 16, 8})
                f.colours.push_back(uint8_t(((rgb >> shift) & 0xFF) * face.shade / 16));
            f.colours.push_back(0xFF);
            for (int i = 0; i < 3; ++i) f.normals.push_back(0);
            for (int i = 0; i < 2; ++i) sample_box_put_u16(f.uvs[0], 0);
        }
    tools::compartment::CompartmentModel model;
    model.geometries.push_back(g);
    float r2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        model.centre[i] = (lo[i] + hi[i]) * 0.5f;
        r2 += (hi[i] - lo[i]) * (hi[i] - lo[i]) * 0.25f;
    }
    model.radius = std::sqrt(r2);
    model.models = {name};
    return tools::compartment::CompartmentModelObject(model);
}

} // namespace

void add_shared_objects(tools::level::LevelPlan& plan) {
    // Room in the static-object pool for them, unless the plan sized it already.
    plan.settings.overrides.try_emplace(51, lfc::Field::Int(kSharedObjectSlots));
    // The crate and the shared objects, each over its own mesh record with one attach node.
    // Their mesh files are named apart from the weapons' own meshes ("Grenade.msh" ...), since the
    // level archive finds names without regard to case.
    const std::pair<const char*, uint32_t> shared[] = {
        {"pickup_crate.msh", OBJECT_CRC_CRATE},
        {"pickup_grenade.msh", OBJECT_CRC_GRENADE},
        {"pickup_stickgrenade.msh", OBJECT_CRC_STICK_GRENADE},
        {"pickup_knife.msh", OBJECT_CRC_KNIFE},
        {"pickup_wrench.msh", OBJECT_CRC_WRENCH},
        {"pickup_bazooka.msh", OBJECT_CRC_BAZOOKA},
    };
    MeshNodeDef grip;
    grip.id = GetStringCRC("grip");
    for (const auto& [file, crc] : shared) {
        plan.levelFiles.push_back({file, write_static_mesh({grip})});
        StaticMeshDef def;
        def.files = {file};
        def.nameCrc = crc;
        def.amount = 1;
        plan.records.push_back(static_mesh_record(def));
    }
}

void add_sample_objects(tools::level::LevelPlan& plan) {
    using lfc::Field;
    std::map<int, Field>& pools = plan.settings.overrides;
    pools[46] = Field::Int(kSampleSoldiers);
    pools[51] = Field::Int(kSampleStatics);
    pools[52] = Field::Int(kSampleAttachables);
    pools[53] = Field::Int(kSampleHierarchies);
    pools[54] = Field::Int(kSampleTanks);
    pools[55] = Field::Int(kSampleThrown);
    pools[56] = Field::Int(kSampleAnimObjects);
    pools[57] = Field::Int(kSamplePlayerWeapons);
    set_recycled_thrown_objects(plan.records, kSampleRecycledThrown);
    add_shared_objects(plan);

    // The prop: a slate-blue block, wider than deep, so that a quarter turn shows.
    const float propLo[3] = {-kSamplePropHalfWidth, -kSamplePropHalfDepth, 0.0f};
    const float propHi[3] = {kSamplePropHalfWidth, kSamplePropHalfDepth, kSamplePropHeight};
    plan.levelFiles.push_back({"sample_prop.msh", write_static_mesh({}, sample_box_model("prop", propLo, propHi, 0x283850FFu))});
    plan.records.push_back(plain_static_record({"sample_prop.msh"}, GetStringCRC(kSamplePropName)));

    // Thrown debris, each over its own small mesh.
    const struct {
        const char* name;
        const char* file;
        int32_t plainPool, lifetime;
        float friction, restitution;
    } debris[] = {
        {kSampleShellName, "sample_shell.msh", 0, kSampleShellLifetime, 0.3f, 0.4f},
        {kSampleHelmetPieceName, "sample_helmet_piece.msh", 1, kSampleHelmetPieceLifetime, 0.5f, 0.3f},
    };
    for (const auto& d : debris) {
        plan.levelFiles.push_back({d.file, write_static_mesh()});
        StaticMeshDef def;
        def.files = {d.file};
        def.nameCrc = GetStringCRC(d.name);
        def.kindFlags = STATIC_OBJECT_KIND_THROWN;
        def.amount = 1;
        def.plainThrownPool = d.plainPool;
        def.lifetime = d.lifetime;
        def.friction = d.friction;
        def.restitution = d.restitution;
        def.tumbleSpeed = 0.05f;
        def.bulletPush = 0.1f;
        plan.records.push_back(static_mesh_record(def));
    }

    // The mounted machine gun: its mesh carries the view, muzzle and shell ejection nodes.
    plan.levelFiles.push_back({kSampleGunMesh, write_mounted_gun_mesh()});
    plan.records.push_back(plain_static_record({kSampleGunMesh}, GetStringCRC(kSampleGunName)));

    // The mover: a three-frame mesh that plays an absolute motion file along +y.
    StaticMeshDef mover;
    for (int i = 0; i < kSampleMoverMeshFrames; ++i) {
        const std::string file = "sample_mover_" + std::to_string(i) + ".msh";
        plan.levelFiles.push_back({file, write_static_mesh()});
        mover.files.push_back(file);
    }
    mover.ticksPerFrame = kSampleMoverMeshTicks;
    mover.nameCrc = GetStringCRC(kSampleMoverName);
    mover.amount = 1;
    mover.motionFile = std::string("data\\mvd\\") + kSampleMoverMotion;
    plan.records.push_back(static_mesh_record(mover));
    MotionDef path;
    path.ticksPerFrame = kSampleMoverTicks;
    path.frames.resize(kSampleMoverSteps);
    for (int i = 0; i < kSampleMoverSteps; ++i) {
        path.frames[size_t(i)].position[1] = float(i);
        path.frames[size_t(i)].rotation[3] = 1.0f;
    }
    plan.motionFiles.push_back({kSampleMoverMotion, write_motion(path)});

    // The door: a frame and a leaf that slides along +x in steps.
    plan.levelFiles.push_back({"door_frame.msh", write_static_mesh()});
    plan.levelFiles.push_back({"door_leaf.msh", write_static_mesh()});
    HierarchyDef door;
    door.nameCrc = GetStringCRC(kSampleDoorName);
    door.parts = {{{"door_frame.msh"}, 0, ""},
                  {{"door_leaf.msh"}, 0, std::string("data\\mvd\\") + kSampleDoorMotion}};
    plan.records.push_back(hierarchy_record(door));
    MotionDef slide;
    slide.ticksPerFrame = 4;
    slide.relative = 1;
    slide.frames.resize(kSampleDoorSteps);
    for (MotionFrameDef& frame : slide.frames)
        frame.position[0] = 0.5f;
    plan.motionFiles.push_back({kSampleDoorMotion, write_motion(slide)});

    // The tank: each part's mesh carries the nodes its children hang from and its muzzle.
    auto node = [](const char* name, uint32_t id, float x, float y, float z) {
        MeshNodeDef def;
        def.id = name ? GetStringCRC(name) : id;
        def.matrix[12] = x, def.matrix[13] = y, def.matrix[14] = z;
        return def;
    };
    // Each part is drawn as a box in olive: the hull up to the turret's node, the turret, and the
    // barrels from their nodes to their muzzles.
    const uint32_t olive = 0x3A4220FFu; // vertex colours count 0x80 as full intensity
    const float hullLo[3] = {-1.1f, -1.7f, 0.0f}, hullHi[3] = {1.1f, 1.7f, 1.5f};
    const float turretLo[3] = {-0.7f, -0.8f, 0.0f}, turretHi[3] = {0.7f, 0.8f, 0.6f};
    const float gunLo[3] = {-0.08f, 0.0f, -0.08f}, gunHi[3] = {0.08f, 2.5f, 0.08f};
    const float mgLo[3] = {-0.04f, 0.0f, -0.04f}, mgHi[3] = {0.04f, 0.6f, 0.04f};
    plan.levelFiles.push_back({"tank_hull.msh", write_static_mesh({node(kSampleTankTurretNode, 0, 0, 0, 1.5f)},
                                                                  sample_box_model("hull", hullLo, hullHi, olive))});
    plan.levelFiles.push_back(
        {"tank_turret.msh", write_static_mesh({node(kSampleTankGunNode, 0, 0, 1, 0.3f),
                                               node(kSampleTankMGNode, 0, 0.5f, 0.5f, 0.6f),
                                               node(kSampleTankSeatNode, 0, 0, -0.5f, 0.8f)},
                                              sample_box_model("turret", turretLo, turretHi, olive))});
    plan.levelFiles.push_back({"tank_gun.msh", write_static_mesh({node(nullptr, kSampleTankMuzzleNode, 0, 2.5f, 0)},
                                                                 sample_box_model("gun", gunLo, gunHi, olive))});
    plan.levelFiles.push_back({"tank_mg.msh", write_static_mesh({node(nullptr, kSampleTankMuzzleNode, 0, 0.6f, 0)},
                                                                sample_box_model("mg", mgLo, mgHi, 0x181818FFu))});
    HierarchyDef tank;
    tank.nameCrc = GetStringCRC(kSampleTankName);
    tank.tank = 1;
    tank.parts = {{{"tank_hull.msh"}, 0, ""},
                  {{"tank_turret.msh"}, 0, ""},
                  {{"tank_gun.msh"}, 0, ""},
                  {{"tank_mg.msh"}, 0, ""}};
    plan.records.push_back(hierarchy_record(tank));

    // The sample character, without a helmet; its state's record is the level's already.
    AnimObjectDef character;
    character.skeleton = tools::anim::kSampleSkeletonFile;
    character.body = tools::anim::kSampleMeshFile;
    character.bodyShapes = {tools::anim::kSampleShapeFile};
    character.collisionHard = tools::anim::kSampleCollisionFile;
    character.nameCrc = GetStringCRC(kSampleCharacterName);
    plan.records.push_back(anim_object_record(character));

    // The sample soldier with its head and helmet.
    plan.levelFiles.push_back({tools::anim::kSoldierSkeletonFile, tools::anim::SoldierSkeletonObject()});
    plan.levelFiles.push_back({tools::anim::kSoldierBodyFile, tools::anim::SoldierBodyMeshObject()});
    plan.levelFiles.push_back({tools::anim::kSoldierHeadFile, tools::anim::SoldierHeadMeshObject()});
    plan.levelFiles.push_back({tools::anim::kSoldierCollisionFile, tools::anim::SoldierCollisionData()});
    plan.levelFiles.push_back(
        {kSampleHelmetFile, write_static_mesh({}, tools::weapons::BoxModelObject(kSampleHelmetLow, kSampleHelmetHigh,
                                                                                 kSampleHelmetColour))});
    AnimObjectDef soldier;
    soldier.skeleton = tools::anim::kSoldierSkeletonFile;
    soldier.body = tools::anim::kSoldierBodyFile;
    soldier.head = tools::anim::kSoldierHeadFile;
    soldier.helmet = kSampleHelmetFile;
    for (int i = 0; i < 3; ++i) soldier.helmetOffset[i] = kSampleHelmetOffset[i];
    soldier.collisionHard = tools::anim::kSoldierCollisionFile;
    soldier.nameCrc = GetStringCRC(kSampleSoldierName);
    soldier.applyHelmetValues = 1;
    soldier.helmetDamagePercent = kSampleHelmetDamagePercent;
    soldier.helmetLossPercent = kSampleHelmetLossPercent;
    plan.records.push_back(anim_object_record(soldier));
    add_multiplayer_characters(plan);
}

void add_multiplayer_characters(tools::level::LevelPlan& plan) {
    lfc::Record characters;
    characters.type = TLT_RES_MP_CHARACTERS;
    characters.fields = {lfc::Field::Ints({static_cast<int32_t>(GetStringCRC(kSampleSoldierName))})};
    plan.records.push_back(characters);
}

} // namespace tools::objects
