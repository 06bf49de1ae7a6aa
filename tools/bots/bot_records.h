#pragma once
// What a multiplayer level holds for the bots, written as a level holds it. Host tool code.
//
// - Character records: level resources of type 11, one per character index in order. Field 0 the
//   name, 1 the character number, 2 the team (1 allied), 3 to 12 the ten attributes (aim skill,
//   aggression, courage, patience, teamwork, grenade use, jump, crouch, burst, strafe).
// - The model list: resource 12, field 0 the animated-object definition id per character index
//   (tools::objects::add_multiplayer_characters).
// - The trigger that creates every bot: an enemy trigger (binding 3) whose child script is "BOT3",
//   and the "BOT3" script class its bots run, which counts their hit points down and ends them.
// - Camping points ("CampingPoint": "ID", "StandHeight") and their look-at points ("CampingLookAt":
//   "ID", "weight"; ID -1 is seen from any camping point with a clear view).
// - A machine gun the bots use: a gun trigger whose child script is "Type11", with
//   "MaxVerticleAngle" and "MaxHorizontalAngle" in degrees.
// - Hostile variants of the records for the tests and the fuzz seeds.

#include "tools/level/level_writer.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/property/object_triggers.h"
#include "tools/property/property_writer.h"
#include "tools/script/bif_writer.h"
#include "tools/script/class_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools::bots {

constexpr const char* kBotScriptClass = "BOT3";
constexpr const char* kCampingPointClass = "CampingPoint";
constexpr const char* kCampingLookAtClass = "CampingLookAt";
constexpr const char* kBotGunScriptClass = "Type11";
constexpr int32_t kEnemyBinding = 3;
constexpr int kBotAttributes = 10;

struct BotCharacter {
    std::optional<std::string> name = std::string("Bot");
    int32_t number = 0;
    int32_t team = 0;
    std::array<float, kBotAttributes> attributes{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    int fields = 3 + kBotAttributes; // fewer: the record stops early (a hostile record)
};

tools::lfc::Record bot_character_record(const BotCharacter& c);
// Adds the character records (in index order) and the model list (one definition id per index).
void add_bot_characters(tools::level::LevelPlan& plan, const std::vector<BotCharacter>& characters,
                        const std::vector<uint32_t>& models);

// The enemy trigger that creates the bots, and the script class its bots run (a bot class): a hit
// (event 40) takes its damage off the hit points in word 0 of the bot's script data, and the hit that
// leaves none sends the hit's firer the kill-credit event (the hit's bullet type as its data) and
// calls `BotDeath`; a hit on a bot with none left (the respawn's, before they are restored) does
// nothing. A bot sent the kill-credit event counts the kill of the sender with `UpdateFragCount`.
// Its built-ins get rows in `bifs`.
constexpr uint16_t kBotHitEvent = 40;
constexpr uint16_t kBotKillCreditEvent = 480;
tools::property::ObjectTrigger bot_trigger(float hitPoints = 100.0f);
// A script class of one machine whose one state is `root`, over `code`, with `strings`.
tools::script::ClassModel one_machine_class(const std::string& name, const tools::script::CodeBuilder& code,
                                            const tools::script::State& root, std::vector<std::string> strings = {});
// The hit and kill-credit handlers of a fighter's script (the bots' class and the arena's players'
// starts): `death` is the built-in the hit that leaves no hit points calls ("BotDeath",
// "PlayerDeath"). Adds the code to `code` and the handlers to `root` (in event order).
void add_fighter_handlers(tools::script::CodeBuilder& code, tools::script::State& root, const char* death);
tools::script::ClassModel bot_script_class(tools::script::BifTable& bifs);

struct CampingTrigger {
    bool lookAt = false; // "CampingLookAt"; false: "CampingPoint"
    int32_t id = 0;
    int32_t standHeight = 0; // camping points
    float weight = 1.0f;     // look-at points
    float position[3] = {0, 0, 0};
};
inline CampingTrigger camping_point(int32_t id, float x, float y, float z, int32_t standHeight = 1) {
    return {false, id, standHeight, 0.0f, {x, y, z}};
}
inline CampingTrigger camping_look_at(int32_t id, float x, float y, float z, float weight = 1.0f) {
    return {true, id, 0, weight, {x, y, z}};
}
tools::property::PropertyDef camping_trigger(const CampingTrigger& t);

// A "Type11" gun trigger (binding 1, the gun's definition id) facing `front`.
struct BotGunTrigger {
    uint32_t gun = 0;
    float maxVertical = 30.0f, maxHorizontal = 30.0f; // degrees
    float position[3] = {0, 0, 0};
    float front[3] = {0, 1, 0};
    std::string triggerScript; // the trigger's own script (which makes the gun); empty: none
};
tools::property::PropertyDef bot_gun_trigger(const BotGunTrigger& t);

// Adds the classes the triggers need (once per file), then the triggers.
void add_bot_triggers(tools::property::PropertyFile& file, const std::vector<CampingTrigger>& camping,
                      const std::vector<BotGunTrigger>& guns = {}, bool withBotTrigger = false);

// Records a level must survive: a 12-character name, a non-number and a huge attribute, fields
// missing, no name.
std::vector<BotCharacter> hostile_bot_characters();

} // namespace tools::bots
