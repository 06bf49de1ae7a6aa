// The bot arena's room, network, triggers and records.
#include "tools/bots/arena.h"

#include "source/system/crc.h"
#include "source/system/levelfile.h"
#include "tools/bots/bot_records.h"
#include "tools/objects/object_records.h"
#include "tools/objects/sample_objects.h"
#include "tools/objects/static_mesh_writer.h"
#include "tools/property/ai_points.h"
#include "tools/property/object_triggers.h"
#include "tools/script/class_writer.h"
#include "tools/script/level_script.h"

#include <algorithm>
#include <string>

namespace tools::bots {
namespace {

constexpr float kFloor = tools::property::kSampleRoomFloorZ;
constexpr float kInset = 0.5f; // the network keeps this far from walls and solids
constexpr uint16_t kArenaStartEvent = 41;
constexpr const char* kArenaBotSpawnerClass = "BotSpawner";
constexpr const char* kArenaGunMakerClass = "GunMaker";
constexpr int32_t kArenaGunBinding = 1; // a mechanic

tools::ai::Rect arena_grown(const tools::ai::Rect& r, float by) {
    return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

tools::ai::AreaPolygon arena_quad(float x0, float y0, float z0, float x1, float y1, float z1) {
    tools::ai::AreaPolygon p;
    p.vertices = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z1}, {x0, y1, z1}};
    return p;
}

void arena_block_walls(std::vector<Wall>& walls, const tools::ai::Rect& r, float height) {
    walls.push_back({r.x0, r.y0, r.x1, r.y0, 0.0f, height});
    walls.push_back({r.x1, r.y0, r.x1, r.y1, 0.0f, height});
    walls.push_back({r.x1, r.y1, r.x0, r.y1, 0.0f, height});
    walls.push_back({r.x0, r.y1, r.x0, r.y0, 0.0f, height});
}

// Ten attributes spread over the characters: each character's own mix, none at 0 or 1.
BotCharacter arena_character(int index) {
    BotCharacter c;
    c.name = "Bot" + std::to_string(index + 1);
    c.number = index + 1;
    // The side as the match's slots count it (character = skin + 15 x side), which is also the
    // players' side: side 0 starts at the starts of ID 1, side 1 at those of ID 2.
    c.team = index < kArenaCharacters / 2 ? 0 : 1;
    for (int a = 0; a < kBotAttributes; ++a) {
        const int step = (index * 7 + a * 3) % 9; // 0 .. 8
        c.attributes[static_cast<size_t>(a)] = 0.1f + 0.1f * static_cast<float>(step);
    }
    return c;
}

// A script class that does nothing: every flexible trigger runs the class of its own name, and the
// camping and jump points only mark places, and the gun only needs its class.
tools::script::ClassModel arena_marker_class(const std::string& name) {
    tools::script::CodeBuilder code(0, nullptr);
    code.label("entry").brk(1);
    return one_machine_class(name, code, tools::script::State::own("entry"));
}

// A trigger's own script that asks for its child when it starts: CreateChild(0, binding, child).
// The "BOT3" trigger's makes every bot the match names; the gun's trigger makes the gun.
tools::script::ClassModel arena_maker_class(const char* name, int32_t binding, const char* child,
                                            tools::script::BifTable& bifs) {
    tools::script::CodeBuilder code(0, &bifs);
    code.label("entry").brk(1);
    code.label("start").push_int(0).push_int(binding).ls(0).builtin("CreateChild", 3, 3).brk(1);
    tools::script::State root = tools::script::State::own("entry");
    root.events = {{kArenaStartEvent, 1, 1, "start"}};
    return one_machine_class(name, code, root, {child});
}

// The pickups' objects: small boxes sitting on the floor below the dropped object's origin (the
// trigger stands at a player's height and a multiplayer drop is lifted 0.2 more).
void arena_add_pickup_objects(tools::level::LevelPlan& plan) {
    const float sink = tools::property::kSampleStartZ - kFloor + 0.2f;
    std::vector<std::string> done;
    for (const ArenaPickup& p : arena_pickups()) {
        if (std::find(done.begin(), done.end(), p.object) != done.end()) continue;
        done.push_back(p.object);
        const float size = p.kind == 3 ? 0.6f : 0.35f;
        const float lo[3] = {-size, -0.35f, -sink}, hi[3] = {size, 0.35f, -sink + 0.5f};
        const uint32_t colour = p.kind == 1 ? 0xE0E0E0FFu : p.kind == 2 ? 0x6A7A20FFu : 0x302820FFu;
        const std::string file = std::string("arena_") + p.object + ".msh";
        plan.levelFiles.push_back({file, tools::objects::write_static_mesh({}, tools::objects::box_model(p.object, lo, hi, colour))});
        tools::objects::StaticMeshDef def;
        def.files = {file};
        def.nameCrc = GetStringCRC(p.object);
        def.itemCrc = p.item ? static_cast<int32_t>(GetStringCRC(p.item)) : 0;
        def.amount = def.amountMultiplayer = p.amount;
        plan.records.push_back(tools::objects::static_mesh_record(def));
    }
}

void arena_add_class(tools::level::LevelPlan& plan, const tools::script::ClassModel& model) {
    const tools::script::ClassFiles files = tools::script::write_class(model);
    plan.levelFiles.push_back({model.name + ".sin", files.sin});
    plan.levelFiles.push_back({model.name + ".cbs", files.cbs});
    plan.records.push_back(tools::level::class_preload_record(model.name + ".sin"));
}

} // namespace

std::vector<ArenaBlock> arena_blocks() {
    return {
        {{-13.0f, -9.0f, -11.0f, -7.0f}, kArenaLowBlock},  {{11.0f, -9.0f, 13.0f, -7.0f}, kArenaLowBlock},
        {{-8.0f, 15.0f, -6.0f, 16.0f}, kArenaLowBlock},    {{6.0f, 15.0f, 8.0f, 16.0f}, kArenaLowBlock},
        {{-13.0f, 7.0f, -11.0f, 9.0f}, kArenaHighBlock},   {{11.0f, 7.0f, 13.0f, 9.0f}, kArenaHighBlock},
        {{-1.0f, -13.0f, 1.0f, -11.0f}, kArenaHighBlock},
    };
}

tools::compartment::Room arena_room() {
    tools::compartment::Room room;
    room.min[0] = room.min[1] = -kArenaHalf;
    room.max[0] = room.max[1] = kArenaHalf;
    room.min[2] = kFloor;
    room.max[2] = kFloor + kArenaHeight;
    room.litSurfaces = true;
    room.cells = 16;
    room.farTexture.clear();
    for (const ArenaBlock& b : arena_blocks()) {
        tools::compartment::Room::Solid s;
        s.min[0] = b.rect.x0, s.min[1] = b.rect.y0, s.min[2] = kFloor;
        s.max[0] = b.rect.x1, s.max[1] = b.rect.y1, s.max[2] = kFloor + b.height;
        s.colour = b.height > kArenaPlatform ? 0x305878FFu : 0x787030FFu; // blue high, ochre low
        room.solids.push_back(s);
    }
    tools::compartment::Room::Solid platform;
    platform.min[0] = kArenaPlatformRect.x0, platform.min[1] = kArenaPlatformRect.y0, platform.min[2] = kFloor;
    platform.max[0] = kArenaPlatformRect.x1, platform.max[1] = kArenaPlatformRect.y1;
    platform.max[2] = kFloor + kArenaPlatform;
    platform.colour = 0x683828FFu;
    room.solids.push_back(platform);
    tools::compartment::Room::Solid ramp = platform;
    ramp.min[0] = kArenaRampRect.x0, ramp.min[1] = kArenaRampRect.y0;
    ramp.max[0] = kArenaRampRect.x1, ramp.max[1] = kArenaRampRect.y1;
    ramp.colour = 0x806048FFu;
    ramp.ramp = true;
    room.solids.push_back(ramp);
    return room;
}

NavNetwork arena_network() {
    const float in = kInset, top = kFloor + kArenaPlatform;
    // The floor: the room 0.5 in from its walls, around every solid grown by 0.5, except that the
    // platform's hole ends where the ramp starts, so the ramp's foot is a side of a floor cell.
    std::vector<tools::ai::Rect> holes;
    for (const ArenaBlock& b : arena_blocks()) holes.push_back(arena_grown(b.rect, in));
    tools::ai::Rect raised = arena_grown(kArenaPlatformRect, in);
    raised.y0 = kArenaRampRect.y0;
    holes.push_back(raised);
    std::vector<tools::ai::AreaPolygon> polygons = tools::ai::rect_with_holes(
        {-kArenaHalf + in, -kArenaHalf + in, kArenaHalf - in, kArenaHalf - in}, holes, kFloor);
    // The ramp, from the floor to the platform's edge, and the platform's top in three pieces whose
    // middle one meets the ramp's top edge.
    const tools::ai::Rect& r = kArenaRampRect;
    polygons.push_back(arena_quad(r.x0, r.y0, kFloor, r.x1, r.y1, top));
    const tools::ai::Rect& p = kArenaPlatformRect;
    for (auto [x0, x1] : {std::pair{p.x0 + in, r.x0}, std::pair{r.x0, r.x1}, std::pair{r.x1, p.x1 - in}})
        polygons.push_back(arena_quad(x0, p.y0, top, x1, p.y1 - in, top));
    NavNetwork out{tools::ai::build_area_network(polygons), {}};
    const float h = kArenaHeight, e = kArenaHalf;
    out.walls = {{-e, -e, e, -e, 0, h}, {e, -e, e, e, 0, h}, {e, e, -e, e, 0, h}, {-e, e, -e, -e, 0, h}};
    for (const ArenaBlock& b : arena_blocks()) arena_block_walls(out.walls, b.rect, b.height);
    arena_block_walls(out.walls, kArenaPlatformRect, kArenaPlatform);
    return out;
}

std::vector<JumpTrigger> arena_jumps() {
    // Off the platform's right edge onto the floor beside it.
    const float y = 0.5f * (kArenaPlatformRect.y0 + kArenaPlatformRect.y1);
    return {jump_from(1, kArenaPlatformRect.x1 - 0.7f, y, kFloor + kArenaPlatform),
            jump_to(1, kArenaPlatformRect.x1 + 1.5f, y, kFloor)};
}

std::vector<std::array<float, 2>> arena_start_points() {
    const float c = kArenaHalf - 1.5f;
    std::vector<std::array<float, 2>> points = {{-c, -c}, {c, -c}, {-c, c}, {c, c}, // the corners
                                                {0.0f, -c}, {-c, 0.0f}, {c, 0.0f}, {0.0f, c}};
    for (float y : {-c, c})
        for (float x : {-9.0f, -4.0f, 4.0f, 9.0f}) points.push_back({x, y}); // side 1 at the back, 2 far
    return points;
}

// A pickup trigger's script drops its pickup when the level starts and again kArenaPickupTicks
// after each time the pickup is taken.
tools::script::ClassModel arena_pickup_class(const ArenaPickup& pickup, tools::script::BifTable& bifs) {
    tools::script::CodeBuilder code(0, &bifs);
    code.label("entry").brk(1);
    // CreateMPDumpObject(object, unprotected, amount, kind)
    code.label("drop")
        .ls(0)
        .push_int(0)
        .push_int(pickup.amount)
        .push_int(pickup.kind)
        .builtin("CreateMPDumpObject", 4, 4)
        .brk(1);
    // RegisterTimerEvent(ticks, again, no data)
    code.label("taken")
        .push_int(kArenaPickupTicks)
        .push_int(kArenaPickupAgainEvent)
        .push_int(0)
        .builtin("RegisterTimerEvent", 3, 3)
        .brk(1);
    tools::script::State root = tools::script::State::own("entry");
    root.events = {{kArenaStartEvent, 1, 1, "drop"}, {kArenaPickupTakenEvent, 1, 1, "taken"},
                   {kArenaPickupAgainEvent, 1, 1, "drop"}};
    return one_machine_class(pickup.cls, code, root, {pickup.object});
}

tools::script::ClassModel arena_player_class(tools::script::BifTable& bifs) {
    tools::script::CodeBuilder code(0, &bifs);
    code.label("entry").brk(1);
    // The start: the rifle's rounds, which make the rifle the player's weapon.
    code.label("start")
        .push_int(static_cast<int32_t>(GetStringCRC(tools::script::kSamplePlayerWeapon)))
        .push_int(tools::script::kSamplePlayerRounds)
        .push_int(1)
        .push_int(-1)
        .builtin("AddPlayerAmmo", 4, 4)
        .brk(1);
    code.label("fire").push_float(1.0f).builtin("PlayerFireMyWeapon", 1, 1).brk(1);
    code.label("death_ended").builtin("PlayerRespawn", 0, 0).brk(1);
    tools::script::State root = tools::script::State::own("entry");
    root.events = {{tools::script::kSamplePlayerFireEvent, 1, 1, "fire"},
                   {kArenaStartEvent, 1, 1, "start"},
                   {kArenaDeathEndedEvent, 1, 1, "death_ended"}};
    add_fighter_handlers(code, root, "PlayerDeath");
    return one_machine_class(kArenaPlayerClass, code, root);
}

BotGunTrigger arena_gun() {
    BotGunTrigger gun;
    gun.gun = tools::property::kSampleGunChildType;
    gun.maxVertical = tools::property::kSampleGunPitchLimit;
    gun.maxHorizontal = tools::property::kSampleGunYawLimit;
    gun.position[0] = 0.0f, gun.position[1] = 9.5f;
    gun.position[2] = tools::property::kSampleGunPosition[2] + kArenaPlatform; // on its tripod on the platform
    gun.front[0] = 0.0f, gun.front[1] = -1.0f;
    gun.triggerScript = kArenaGunMakerClass;
    return gun;
}

std::vector<ArenaPickup> arena_pickups() {
    const float z = tools::property::kSampleStartZ;
    return {
        {"HealthPickup", "HealthPack", nullptr, 25, 1, -6.0f, -3.0f, z},
        {"HealthPickup", "HealthPack", nullptr, 25, 1, 6.0f, 3.0f, z},
        {"RifleAmmoPickup", "RifleAmmo", "Rifle", 60, 2, -16.0f, 4.0f, z},
        {"RifleAmmoPickup", "RifleAmmo", "Rifle", 60, 2, 16.0f, -4.0f, z},
        {"ShotgunPickup", "ShotgunPickup", "Shotgun", 16, 3, -2.5f, 7.5f, z + kArenaPlatform},
        {"ShotgunPickup", "ShotgunPickup", "Shotgun", 16, 3, 0.0f, -16.0f, z},
    };
}

tools::property::PropertyFile arena_properties() {
    tools::property::PropertyFile file;
    file.version = 13;
    file.areaNetwork = arena_network().network;
    file.volumes = {tools::property::sample_room_light_volume()};
    std::vector<tools::property::ObjectTrigger> triggers;
    const std::vector<std::array<float, 2>> points = arena_start_points();
    for (size_t i = 0; i < points.size(); ++i) {
        const int id = i < kArenaFreeStarts ? 0 : i < kArenaFreeStarts + kArenaTeamStarts ? 1 : 2;
        tools::property::ObjectTrigger start =
            tools::property::player_start(id, 0, points[i][0], points[i][1], tools::property::kSampleStartZ,
                                          kArenaPlayerClass);
        if (points[i][1] > 0.0f) start.front[1] = -1.0f, start.right[0] = -1.0f; // the far half faces back
        triggers.push_back(start);
    }
    tools::property::ObjectTrigger bots = bot_trigger(100.0f);
    bots.triggerScript = kArenaBotSpawnerClass;
    triggers.push_back(bots);
    tools::property::add_object_triggers(file, triggers);
    // Two camping groups: the platform's top, looking over the back half (and anywhere with a view),
    // and behind the high blocks, looking along the far wall.
    const float top = kFloor + kArenaPlatform;
    add_bot_triggers(file,
                     {camping_point(1, -2.5f, 10.5f, top), camping_point(1, 2.5f, 10.5f, top),
                      camping_look_at(1, 0.0f, -10.0f, kFloor + 1.0f), camping_look_at(-1, 0.0f, -2.0f, kFloor + 1.0f, 0.5f),
                      camping_point(2, -12.0f, 10.5f, kFloor), camping_point(2, 12.0f, 10.5f, kFloor),
                      camping_look_at(2, 0.0f, 17.0f, kFloor + 1.0f), camping_look_at(-1, 0.0f, 14.0f, kFloor + 1.0f, 0.5f)},
                     {arena_gun()});
    // The gun's point, where its gunner stands, behind it on the platform.
    file.classes.push_back(tools::property::gun_way_point_class(tools::property::trigger_volume_fields()));
    tools::property::GunWayPoint point;
    point.name = "ArenaGunPoint";
    point.link = 1;
    const BotGunTrigger gun = arena_gun();
    point.position[0] = gun.position[0] + kArenaGunStandBack * gun.front[0];
    point.position[1] = gun.position[1] + kArenaGunStandBack * gun.front[1];
    point.position[2] = tools::property::kSampleStartZ + kArenaPlatform;
    point.facing[0] = gun.front[0], point.facing[1] = gun.front[1];
    file.properties.push_back(tools::property::gun_way_point(point));
    add_jump_triggers(file, arena_jumps());
    for (const ArenaPickup& p : arena_pickups()) {
        const bool known = std::any_of(file.classes.begin(), file.classes.end(),
                                       [&](const tools::property::ClassDef& c) { return c.name == p.cls; });
        if (!known) file.classes.push_back({p.cls, "", {}});
        tools::property::PropertyDef t;
        t.name = t.cls = p.cls;
        t.position[0] = p.x, t.position[1] = p.y, t.position[2] = p.z;
        file.properties.push_back(t);
    }
    return file;
}

void add_arena_records(tools::level::LevelPlan& plan, tools::script::BifTable& bifs) {
    std::vector<BotCharacter> characters;
    for (int i = 0; i < kArenaCharacters; ++i) characters.push_back(arena_character(i));
    plan.records.erase(std::remove_if(plan.records.begin(), plan.records.end(),
                                      [](const tools::lfc::Record& r) { return r.type == TLT_RES_MP_CHARACTERS; }),
                       plan.records.end());
    add_bot_characters(plan, characters,
                       std::vector<uint32_t>(kArenaCharacters, GetStringCRC(tools::objects::kSampleSoldierName)));
    tools::objects::WeaponSetDef set;
    set.id = kArenaWeaponSet;
    set.grenadeCrc = GetStringCRC("Grenade");
    set.grenadeRounds = 2;
    for (const char* name : {"Rifle", "Pistol", "Shotgun", "Bazooka"}) set.weapons.push_back(GetStringCRC(name));
    set.startFlags = {1, 1, 0, 0};
    set.startRounds = {120, 40, 16, 4};
    plan.records.push_back(tools::objects::weapon_set_record(set));
    arena_add_class(plan, bot_script_class(bifs));
    arena_add_class(plan, arena_player_class(bifs));
    arena_add_class(plan, arena_maker_class(kArenaBotSpawnerClass, kEnemyBinding, kBotScriptClass, bifs));
    arena_add_class(plan, arena_maker_class(kArenaGunMakerClass, kArenaGunBinding, tools::objects::kSampleGunName, bifs));
    for (const char* marker : {kCampingPointClass, kCampingLookAtClass, kJumpFromClass, kJumpToClass, kBotGunScriptClass})
        arena_add_class(plan, arena_marker_class(marker));
    arena_add_pickup_objects(plan);
    std::vector<std::string> classes;
    for (const ArenaPickup& p : arena_pickups()) {
        if (std::find(classes.begin(), classes.end(), p.cls) != classes.end()) continue;
        classes.push_back(p.cls);
        arena_add_class(plan, arena_pickup_class(p, bifs));
    }
}

} // namespace tools::bots
