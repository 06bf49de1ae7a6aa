#pragma once
// Flexible triggers that create game objects: player starts, soldiers, props, collision volumes,
// tanks. Every such trigger is a property of a class derived from `kObjectTriggerClass`, which
// carries the fields object creation reads at fixed data offsets. A trigger's child script is the
// name of its class when that class has a "TriggerClass" string field (the trigger's own script),
// so a trigger with child script S is a property of a class S derived from the base with that one
// field; a trigger of the base class itself has no child script. Host tool code.

#include "tools/property/property_writer.h"

#include <string>
#include <vector>

namespace tools::property {

constexpr const char* kObjectTriggerClass = "ObjectTrigger";

// The base class: volume fields, "eRuntimeBinding", "ChildType", "ID", "SavePointID", "HitPoints",
// "Team", "ProximityType", "Proximity1"-"Proximity3", "WeaponSlot1"-"WeaponSlot3", "GrenadeSlot",
// "Prop" and the AI's tuning: "ReactionDelay" (tenths of a second), "TrackingDelay" (0-2) and
// "Accuracy" (0-2).
ClassDef object_trigger_class();
// A class named `childScript` derived from the base, adding the string field "TriggerClass".
ClassDef object_trigger_child_class(const std::string& childScript);

struct ObjectTrigger {
    std::string name = "object";
    std::string childScript;   // empty: a property of the base class, without a child script
    std::string triggerScript; // the trigger's own script (with a child script only); empty: none
    int32_t binding = 1;
    uint32_t childType = 0;
    int32_t id = 0;
    int32_t savePoint = 0;
    float hitPoints = 0.0f;
    int32_t team = 0;
    int32_t proximityType = -1;
    float proximity[3] = {0, 0, 0};
    uint32_t weapons[3] = {0, 0, 0};
    uint32_t grenade = 0;
    uint32_t prop = 0;
    // The AI's tuning. The defaults leave an AI's own values (0.4 s, and 3 and 5, which no table
    // entry names).
    int32_t reactionDelay = 4;
    int32_t trackingDelay = 3;
    int32_t accuracy = 5;
    float position[3] = {0, 0, 0};
    float right[3] = {1, 0, 0}, front[3] = {0, 1, 0}, up[3] = {0, 0, 1};
};
PropertyDef object_trigger(const ObjectTrigger& t);
// Data offsets of a trigger's "ID" and "SavePointID" values.
constexpr int32_t kObjectTriggerIdOffset = 0;
constexpr int32_t kObjectTriggerSavePointOffset = 20;

// A player start (binding 1, the player-start child type, "Team" 1) of player `id` at save point
// `savePoint`.
ObjectTrigger player_start(int32_t id, int32_t savePoint, float x, float y, float z,
                           const std::string& childScript = "");

// Adds the base class and a child class for every child script the triggers name (once each), then
// the triggers as properties.
void add_object_triggers(PropertyFile& file, const std::vector<ObjectTrigger>& triggers);

} // namespace tools::property
