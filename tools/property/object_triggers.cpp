// Flexible triggers that create game objects.
#include "tools/property/object_triggers.h"

#include <algorithm>
#include <cstring>

namespace tools::property {

namespace {

using namespace field_type;
// Data offsets of the base class's fields.
enum : int32_t {
    // This offset and the save point's come from the header's constants, so code that finds those
    // values through the header stays in step with the layout here. The save point's 20 fills the
    // gap between 16 and 24.
    kId = kObjectTriggerIdOffset,
    kVolumeType = 4,
    kRadius = 8,
    kBinding = 12,
    kChildType = 16,
    kSavePoint = kObjectTriggerSavePointOffset,
    kHitPoints = 24,
    kTeam = 28,
    kProximityType = 32,
    kProximity1 = 36,
    kProximity2 = 40,
    kProximity3 = 44,
    kWeapon1 = 48,
    kWeapon2 = 52,
    kWeapon3 = 56,
    kGrenade = 60,
    kProp = 64,
    kReactionDelay = 68,
    kTrackingDelay = 72,
    kAccuracy = 76,
    // Follows the base's last field at 76, so a child class adds its string without moving any
    // base field.
    kTriggerClass = 80, // the child classes' own field
    kDataBytes = 84,
};

// Copies the bits instead of converting the number: 100.0f becomes 0x42C80000, not 100. Float
// fields need this because the values are stored as plain words.
uint32_t word_of(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

} // namespace

// Each field here is matched by a value in `object_trigger` at the same offset. A new field needs
// an enum entry, a line here and a value there, and must move `kTriggerClass` and `kDataBytes` if
// it goes at the end.
ClassDef object_trigger_class() {
    return {kObjectTriggerClass,
            "",
            {{"ID", kInt, kId},
             {"VolumeType", kInt, kVolumeType},
             {"Radius", kFloat, kRadius},
             {"eRuntimeBinding", kEnum, kBinding},
             {"ChildType", kEnum, kChildType},
             {"SavePointID", kInt, kSavePoint},
             {"HitPoints", kFloat, kHitPoints},
             {"Team", kInt, kTeam},
             {"ProximityType", kInt, kProximityType},
             {"Proximity1", kFloat, kProximity1},
             {"Proximity2", kFloat, kProximity2},
             {"Proximity3", kFloat, kProximity3},
             {"WeaponSlot1", kEnum, kWeapon1},
             {"WeaponSlot2", kEnum, kWeapon2},
             {"WeaponSlot3", kEnum, kWeapon3},
             {"GrenadeSlot", kEnum, kGrenade},
             {"Prop", kEnum, kProp},
             {"ReactionDelay", kInt, kReactionDelay},
             {"TrackingDelay", kInt, kTrackingDelay},
             {"Accuracy", kInt, kAccuracy}}};
}

// Lists only the added field; the rest comes through the parent's name, so the base class has to
// be in the file too.
ClassDef object_trigger_child_class(const std::string& childScript) {
    return {childScript, kObjectTriggerClass, {{"TriggerClass", kString, kTriggerClass}}};
}

PropertyDef object_trigger(const ObjectTrigger& t) {
    PropertyDef p;
    p.name = t.name;
    p.cls = t.childScript.empty() ? kObjectTriggerClass : t.childScript;
    for (int i = 0; i < 3; ++i) {
        p.right[i] = t.right[i];
        p.front[i] = t.front[i];
        p.up[i] = t.up[i];
        p.position[i] = t.position[i];
    }
    // Signed fields keep their bit pattern in the word: the default proximity type -1 is written
    // as 0xFFFFFFFF.
    p.values = {{Value::WORD, kId, static_cast<uint32_t>(t.id), {}, {}},
                {Value::WORD, kVolumeType, 0, {}, {}},
                {Value::WORD, kRadius, word_of(0.0f), {}, {}},
                {Value::WORD, kBinding, static_cast<uint32_t>(t.binding), {}, {}},
                {Value::WORD, kChildType, t.childType, {}, {}},
                {Value::WORD, kSavePoint, static_cast<uint32_t>(t.savePoint), {}, {}},
                {Value::WORD, kHitPoints, word_of(t.hitPoints), {}, {}},
                {Value::WORD, kTeam, static_cast<uint32_t>(t.team), {}, {}},
                {Value::WORD, kProximityType, static_cast<uint32_t>(t.proximityType), {}, {}},
                {Value::WORD, kProximity1, word_of(t.proximity[0]), {}, {}},
                {Value::WORD, kProximity2, word_of(t.proximity[1]), {}, {}},
                {Value::WORD, kProximity3, word_of(t.proximity[2]), {}, {}},
                {Value::WORD, kWeapon1, t.weapons[0], {}, {}},
                {Value::WORD, kWeapon2, t.weapons[1], {}, {}},
                {Value::WORD, kWeapon3, t.weapons[2], {}, {}},
                {Value::WORD, kGrenade, t.grenade, {}, {}},
                {Value::WORD, kProp, t.prop, {}, {}},
                {Value::WORD, kReactionDelay, static_cast<uint32_t>(t.reactionDelay), {}, {}},
                {Value::WORD, kTrackingDelay, static_cast<uint32_t>(t.trackingDelay), {}, {}},
                {Value::WORD, kAccuracy, static_cast<uint32_t>(t.accuracy), {}, {}}};
    // The base class has no field at offset 80, so the string goes in only for a child class.
    // There it is written even when the trigger script is empty.
    if (!t.childScript.empty()) p.values.push_back({Value::STRING, kTriggerClass, 0, t.triggerScript, {}});
    // The size includes the string's slot for base-class triggers as well, although their fields
    // end at 80.
    p.dataBytes = kDataBytes;
    return p;
}

// What isn't set here keeps the defaults of `ObjectTrigger`: front along +y, no weapons and
// proximity type -1.
ObjectTrigger player_start(int32_t id, int32_t savePoint, float x, float y, float z, const std::string& childScript) {
    ObjectTrigger t;
    t.name = "PlayerStart";
    t.childScript = childScript;
    t.binding = 1;
    t.childType = kPlayerStartChildType;
    t.id = id;
    t.savePoint = savePoint;
    t.hitPoints = 100.0f;
    t.team = 1;
    t.position[0] = x, t.position[1] = y, t.position[2] = z;
    return t;
}

void add_object_triggers(PropertyFile& file, const std::vector<ObjectTrigger>& triggers) {
    // Searches the file's current list on every call, so a class added in the loop below is found
    // by the next trigger: two triggers with child script S add one class S.
    auto has_class = [&](const std::string& name) {
        return std::any_of(file.classes.begin(), file.classes.end(), [&](const ClassDef& c) { return c.name == name; });
    };
    // Comes before the loop so that a base class added here precedes the child classes that name
    // it as their parent.
    if (!has_class(kObjectTriggerClass)) file.classes.push_back(object_trigger_class());
    for (const ObjectTrigger& t : triggers) {
        if (!t.childScript.empty() && !has_class(t.childScript))
            file.classes.push_back(object_trigger_child_class(t.childScript));
        file.properties.push_back(object_trigger(t));
    }
}

} // namespace tools::property
