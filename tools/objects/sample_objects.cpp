// The sample disc's objects: the shared objects of every level, and level 1_1's.
#include "tools/objects/sample_objects.h"

#include "source/gfx/animshape.h"
#include "source/object/objectfactory.h"
#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "tools/anim/sample_character.h"
#include "tools/anim/soldier_character.h"
#include "tools/compartment/compartment_model.h"
#include "tools/objects/object_records.h"
#include "tools/script/level_script.h"
#include "tools/shape/animated_shape.h"
#include "tools/shape/shape_writer.h"
#include "tools/usermsg/sample_messages.h"
#include "tools/weapons/sample_weapons.h"

#include <cmath>
#include <string>

namespace tools::objects {

namespace {

// Four vertical stripes, light and dark blue, on 16 x 16 texels: the prop's sides.
std::vector<uint8_t> sample_prop_stripes(const char* name) {
    tools::shape::Entry e;
    e.name = name;
    e.image = tools::shape::image(tools::shape::RGBA8, 16, 16);
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool light = (x / 4) % 2 == 0;
            rgba.insert(rgba.end(), {uint8_t(light ? 0x68 : 0x20), uint8_t(light ? 0x88 : 0x30),
                                     uint8_t(light ? 0xD0 : 0x70), 0xFF});
        }
    e.image.data = tools::shape::texels(tools::shape::RGBA8, 16, 16, rgba, 0, true);
    return tools::shape::write({e});
}

// The prop's mesh record and the files it shows: the front's animation, a single frame of it to
// link the model with, and the stripes.
void add_sample_prop(tools::level::LevelPlan& plan) {
    const float lo[3] = {-kSamplePropHalfWidth, -kSamplePropHalfDepth, 0.0f};
    const float hi[3] = {kSamplePropHalfWidth, kSamplePropHalfDepth, kSamplePropHeight};
    char front[5];
    AnimShape::encodeName(static_cast<int>(sample_prop_texture_key()), front);
    const char* stripes = "strp";
    tools::compartment::CompartmentModel model;
    // The level script turns the prop a quarter so that its +x face looks at the player's start: that
    // face is its front; its wide faces are its sides.
    model.geometries = {box_faces("body", lo, hi, 0x283850FFu, BOX_TOP | BOX_BOTTOM | BOX_LEFT),
                        box_faces("front", lo, hi, 0x808080FFu, BOX_RIGHT, "Kvt3_Msh_Texture1", front),
                        box_faces("sides", lo, hi, 0x808080FFu, BOX_FRONT | BOX_BACK, "Kvt3_Msh_Texture1",
                                  stripes)};
    float r2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        model.centre[i] = (lo[i] + hi[i]) * 0.5f;
        r2 += (hi[i] - lo[i]) * (hi[i] - lo[i]) * 0.25f;
    }
    model.radius = std::sqrt(r2);
    model.models = {"prop"};

    StaticMeshRecordDef def;
    def.models[0] = tools::compartment::CompartmentModelObject(model);
    def.animTextures = {kSamplePropFrontFile};
    // The sides' texture offset runs from 0 to 1 (one whole texture) and starts again: keys one unit
    // apart, at half a texture a second (60 ticks a second, keys per two ticks).
    MaterialAnimDef scroll;
    scroll.material = 2; // "sides"
    scroll.speed = 2.0f * kSamplePropStripesPerSecond / 60.0f;
    scroll.keys = {MaterialAnimKey{}, MaterialAnimKey{}};
    scroll.keys[1].uOffset = 1.0f;
    def.materialAnims = {scroll};
    plan.levelFiles.push_back({"sample_prop.msh", write_static_mesh(def)});

    tools::shape::AnimationDef animation;
    animation.name = front;
    animation.frames = 4;
    animation.colours.assign(std::begin(kSamplePropFrontColours), std::end(kSamplePropFrontColours));
    plan.levelFiles.push_back({kSamplePropFrontFile, tools::shape::animation(animation)});
    animation.frames = 1;
    plan.levelFiles.push_back({"single_frame_textures.gsh", tools::shape::animation(animation)});
    plan.levelFiles.push_back({kSamplePropStripesFile, sample_prop_stripes(stripes)});
}

} // namespace

uint32_t sample_prop_texture_key() {
    return GetStringCRC("sample_prop_front");
}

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

    // The prop: a slate-blue block, wider than deep, so that a quarter turn shows, with an animated
    // front and scrolling stripes on its sides.
    add_sample_prop(plan);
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
                                                                  box_model("hull", hullLo, hullHi, olive))});
    plan.levelFiles.push_back(
        {"tank_turret.msh", write_static_mesh({node(kSampleTankGunNode, 0, 0, 1, 0.3f),
                                               node(kSampleTankMGNode, 0, 0.5f, 0.5f, 0.6f),
                                               node(kSampleTankSeatNode, 0, 0, -0.5f, 0.8f)},
                                              box_model("turret", turretLo, turretHi, olive))});
    plan.levelFiles.push_back({"tank_gun.msh", write_static_mesh({node(nullptr, kSampleTankMuzzleNode, 0, 2.5f, 0)},
                                                                 box_model("gun", gunLo, gunHi, olive))});
    plan.levelFiles.push_back({"tank_mg.msh", write_static_mesh({node(nullptr, kSampleTankMuzzleNode, 0, 0.6f, 0)},
                                                                box_model("mg", mgLo, mgHi, 0x181818FFu))});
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

void add_coop_bodies(tools::level::LevelPlan& plan) {
    static const u8 colours[2][2][3] = {{{60, 80, 150}, {40, 55, 110}}, {{150, 75, 45}, {110, 55, 30}}};
    for (int i = 0; i < 2; ++i) {
        const std::string mesh = std::string(kCoopBodyNames[i]) + "_body.msh";
        plan.levelFiles.push_back({mesh, tools::anim::SoldierBodyMeshObject(colours[i][0], colours[i][1])});
        AnimObjectDef body;
        body.skeleton = tools::anim::kSoldierSkeletonFile;
        body.body = mesh;
        body.head = tools::anim::kSoldierHeadFile;
        body.collisionHard = tools::anim::kSoldierCollisionFile;
        body.nameCrc = GetStringCRC(kCoopBodyNames[i]);
        plan.records.push_back(anim_object_record(body));
    }
}

void add_coop_ammo_pickup(tools::level::LevelPlan& plan) {
    const float lo[3] = {-0.15f, -0.1f, 0.0f}, hi[3] = {0.15f, 0.1f, 0.15f};
    const std::string file = std::string(tools::script::kSampleCoopAmmoName) + ".msh";
    plan.levelFiles.push_back({file, write_static_mesh({}, box_model("rounds", lo, hi, 0x8C7030FFu))});
    StaticMeshDef def;
    def.files = {file};
    def.nameCrc = GetStringCRC(tools::script::kSampleCoopAmmoName);
    def.itemCrc = static_cast<int32_t>(GetStringCRC("Rifle"));
    def.amount = kSampleCoopAmmoRounds;
    def.messageMore = tools::usermsg::kSampleRifleRoundsPrompt;
    plan.records.push_back(static_mesh_record(def));
}

void add_health_pickup(tools::level::LevelPlan& plan) {
    const float lo[3] = {-0.15f, -0.15f, 0.0f}, hi[3] = {0.15f, 0.15f, 0.2f};
    const std::string file = std::string(tools::script::kSampleHealthPickupName) + ".msh";
    plan.levelFiles.push_back({file, write_static_mesh({}, box_model("health", lo, hi, 0xE8E8E8FFu))});
    StaticMeshDef def;
    def.files = {file};
    def.nameCrc = GetStringCRC(tools::script::kSampleHealthPickupName);
    def.amount = kSampleHealthAmount;
    plan.records.push_back(static_mesh_record(def));
}

void add_multiplayer_characters(tools::level::LevelPlan& plan) {
    add_multiplayer_characters(plan, {GetStringCRC(kSampleSoldierName)});
}

void add_multiplayer_characters(tools::level::LevelPlan& plan, const std::vector<uint32_t>& models) {
    std::vector<int32_t> ids;
    for (uint32_t m : models) ids.push_back(static_cast<int32_t>(m));
    lfc::Record characters;
    characters.type = TLT_RES_MP_CHARACTERS;
    characters.fields = {lfc::Field::Ints(ids)};
    plan.records.push_back(characters);
}

} // namespace tools::objects
