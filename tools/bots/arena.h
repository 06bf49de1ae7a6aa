#pragma once
// The bot arena: the split-screen match's level on the sample disc. A walled 40 x 40 room around
// the origin (its floor at the sample room's floor height) with blocks 1.0 and 2.2 high to hide
// behind and a platform 1.2 high reached by a ramp; its area network (the floor 0.5 in from the walls
// and around the solids, the ramp and the platform's top, with a jump link off the platform); its
// triggers (the "BOT3" trigger that makes the bots, player starts for free for all and for each
// side, camping points with their look-at points, a "Type11" gun with its gun point, the pickups);
// and its level records (30 bot characters, 15 a side (0 and 1, as the slots and players count
// them), the sample soldier as every character's body, weapon set 1, the bots' script class, the
// empty classes the camping and jump points and the gun run, the pickups' objects and scripts).
// Host tool code: tests, the benchmark and tools/mkdisc build the arena from here.

#include "tools/bots/bot_records.h"
#include "tools/bots/jump_triggers.h"
#include "tools/bots/nav_networks.h"
#include "tools/compartment/sample_compartments.h"
#include "tools/level/level_writer.h"
#include "tools/property/property_writer.h"
#include "tools/script/bif_writer.h"
#include "tools/script/class_writer.h"

#include <vector>

namespace tools::bots {

constexpr float kArenaHalf = 20.0f;   // the room spans -20 .. 20 on x and y
constexpr float kArenaHeight = 6.0f;  // floor to ceiling
constexpr float kArenaLowBlock = 1.0f;
constexpr float kArenaHighBlock = 2.2f;
constexpr float kArenaPlatform = 1.2f;
constexpr tools::ai::Rect kArenaPlatformRect = {-4.0f, 6.0f, 4.0f, 12.0f};
constexpr tools::ai::Rect kArenaRampRect = {-1.5f, 0.0f, 1.5f, 6.0f}; // rises towards +y
constexpr int kArenaFreeStarts = 8, kArenaTeamStarts = 4; // starts with ID 0; with IDs 1 and 2 each
constexpr int kArenaCharacters = 30;
constexpr int kArenaWeaponSet = 1;

struct ArenaBlock {
    tools::ai::Rect rect;
    float height;
};
// The blocks standing on the floor (not the platform).
std::vector<ArenaBlock> arena_blocks();

// The room with its blocks, platform and ramp (floor at tools::property::kSampleRoomFloorZ).
tools::compartment::Room arena_room();
// The area network with the walls around it (heights from the floor), and the jump link's triggers.
NavNetwork arena_network();
std::vector<JumpTrigger> arena_jumps();
// The player starts' positions (x, y) in trigger order: the free-for-all starts (the room's
// corners first), then side 1's, then side 2's.
std::vector<std::array<float, 2>> arena_start_points();
// The players' script, which every start runs: the player starts with the rifle's rounds and fires
// while the fire button is held; a hit takes its damage off the player's hit points, and the hit that
// leaves none credits its firer with the kill and starts the player's death (`PlayerDeath`); when
// the death has played out (event 121) the player comes back (`PlayerRespawn`). A player credited
// with a kill counts it (`UpdateFragCount`).
constexpr const char* kArenaPlayerClass = "ArenaPlayer";
constexpr uint16_t kArenaDeathEndedEvent = 121;
tools::script::ClassModel arena_player_class(tools::script::BifTable& bifs);
// The "Type11" gun on the platform's edge above the ramp, looking over the back half (the sample
// gun's object and limits); its gun point (the stand point, where its gunner stands) lies
// kArenaGunStandBack units behind it along its facing.
BotGunTrigger arena_gun();
constexpr float kArenaGunStandBack = -1.5f;
// The pickups lying in the arena. Each is a trigger of its own script class, which drops the pickup
// (`CreateMPDumpObject` of the object, with the amount and the kind) when the level starts and drops
// it again kArenaPickupTicks after it was taken (event 116). The objects are static meshes of the same
// name whose item is the weapon the pickup feeds (none for health).
struct ArenaPickup {
    const char* cls;    // the trigger's class and its script class
    const char* object; // the static object dropped
    const char* item;   // the weapon it feeds; null: health
    int32_t amount;
    int32_t kind; // 1 health, 2 ammunition, 3 a weapon
    float x, y, z;
};
std::vector<ArenaPickup> arena_pickups();
constexpr int32_t kArenaPickupTicks = 600; // 10 s at 60 ticks a second
constexpr uint16_t kArenaPickupTakenEvent = 116;
constexpr uint16_t kArenaPickupAgainEvent = 481;
// A pickup's script class (its built-ins' rows in `bifs`).
tools::script::ClassModel arena_pickup_class(const ArenaPickup& pickup, tools::script::BifTable& bifs);
// The arena's property file (version 13): the network, the starts (running the players' script), the "BOT3" trigger, camping points and look-at points, the gun and its point, the jump
// triggers, the pickups' triggers, the room's light.
tools::property::PropertyFile arena_properties();
// The level records the bots need: characters (resource 11), their bodies (resource 12, replacing
// any list already in the plan), weapon set 1 (resource 13), and the bots' script class in the
// level archive, preloaded, with its built-ins' rows in `bifs`; the pickups' objects (with their
// meshes) and their script classes.
void add_arena_records(tools::level::LevelPlan& plan, tools::script::BifTable& bifs);

} // namespace tools::bots
