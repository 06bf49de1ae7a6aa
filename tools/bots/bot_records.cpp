// The bots' level records and triggers.
#include "tools/bots/bot_records.h"

#include "source/system/levelfile.h"
#include "tools/objects/sample_objects.h"
#include "tools/script/class_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tools::bots {

namespace {

// Builds the level data that bots need from plain descriptions of characters, camping points and
// guns. Character records and the model list go into a LevelPlan, while add_bot_triggers puts
// class definitions and then placed triggers into a PropertyFile. The trigger builders store
// values as raw 32-bit words at byte offsets, so those offsets and the field offsets in the class
// definitions have to change together. The script part assembles handlers with a CodeBuilder and
// adds them to a root state before one_machine_class finishes the code and copies the state into a
// class.
constexpr int32_t kInt = 1, kString = 2, kFloat = 4;
// The gun class's own fields: "TriggerClass" where every object trigger's child class has it (after
// the object trigger's fields), then the two limits.
int32_t trigger_class_at() {
    // The offset is read from the shared object-trigger layout, so the gun's fields move along if
    // that layout grows. The at(0) relies on the child class having at least one field of its own
    // and throws otherwise.
    return tools::property::object_trigger_child_class(kBotGunScriptClass).fields.at(0).offset;
}
int32_t max_vertical_at() {
    // The fields are packed 4 bytes apart: with "TriggerClass" at offset N, the vertical limit is
    // at N + 4, the horizontal one at N + 8, and the data ends at N + 12.
    return trigger_class_at() + 4;
}
int32_t max_horizontal_at() {
    return trigger_class_at() + 8;
}

uint32_t word_of(float f) {
    // Copies the bit pattern rather than converting the number: 1.0f becomes 0x3F800000, where a
    // cast would give 1.
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

tools::property::ClassDef gun_class() {
    return {kBotGunScriptClass,
            tools::property::kObjectTriggerClass,
            {{"TriggerClass", kString, trigger_class_at()},
             {"MaxVerticleAngle", kFloat, max_vertical_at()},
             {"MaxHorizontalAngle", kFloat, max_horizontal_at()}}};
}

bool has_class(const tools::property::PropertyFile& file, const std::string& name) {
    return std::any_of(file.classes.begin(), file.classes.end(),
                       [&](const tools::property::ClassDef& c) { return c.name == name; });
}

} // namespace

tools::lfc::Record bot_character_record(const BotCharacter& c) {
    tools::lfc::Record r;
    r.type = TLT_RES_BOT_TEMPLATE;
    // The name takes field 0 even when it is nullopt, so the number and the team keep their places
    // at 1 and 2.
    std::vector<tools::lfc::Field> all = {tools::lfc::Field::Strings(LFC_KIND_NAME, {c.name}),
                                          tools::lfc::Field::Int(c.number), tools::lfc::Field::Int(c.team)};
    for (float a : c.attributes) all.push_back(tools::lfc::Field::Float(a));
    // The full list has 13 entries: name, number, team and ten attributes. A count of 5 keeps the
    // first three and two attributes; a negative count gives an empty record and one above 13 the
    // full record.
    const int fields = std::clamp(c.fields, 0, static_cast<int>(all.size()));
    r.fields.assign(all.begin(), all.begin() + fields);
    return r;
}

void add_bot_characters(tools::level::LevelPlan& plan, const std::vector<BotCharacter>& characters,
                        const std::vector<uint32_t>& models) {
    // Records carry no index of their own: their order here is the character index, and models
    // must follow the same order.
    for (const BotCharacter& c : characters) plan.records.push_back(bot_character_record(c));
    tools::objects::add_multiplayer_characters(plan, models);
}

tools::property::ObjectTrigger bot_trigger(float hitPoints) {
    tools::property::ObjectTrigger t;
    t.name = "Bots";
    t.childScript = kBotScriptClass;
    t.binding = kEnemyBinding;
    t.hitPoints = hitPoints;
    return t;
}

tools::script::ClassModel one_machine_class(const std::string& name, const tools::script::CodeBuilder& code,
                                            const tools::script::State& root, std::vector<std::string> strings) {
    tools::script::Machine machine;
    // The code is finished and the state copied here, so labels and handlers added by the caller
    // afterwards do not reach the class.
    machine.code = code.finish();
    machine.states = {root};
    tools::script::ClassModel c;
    c.name = name;
    c.strings = std::move(strings);
    c.machines = {machine};
    return c;
}

// The code goes into the caller's builder, so the caller's own labels must differ from on_hit,
// dead, done and on_kill_credit. As an example, 20 hit points and a hit of 30 store -10 and run
// the death built-in; the next hit finds -10, which is not above 0, and leaves at once.
void add_fighter_handlers(tools::script::CodeBuilder& code, tools::script::State& root, const char* death) {
    // on_hit: data = GetMyInstanceData(); if !(data[0] > 0) return; data[0] = data[0] - hit.damage;
    // if !(data[0] > 0) death(). A fighter with no hit points left is dead already: a hit before its
    // hit points are restored (a bot's respawn raises one, with damage 0) does not end it again.
    code.label("on_hit")
        .builtin("GetMyInstanceData", -1, 0)
        .lm(0)
        .push_float(0.0f)
        .arith(BS_OP_GT, BS_TYPE_FLOAT, BS_TYPE_FLOAT)
        .bne("done")
        .builtin("GetMyInstanceData", -1, 0)
        .lm(0)
        .lw(0)
        .lm(1)
        .arith(BS_OP_SUB, BS_TYPE_FLOAT, BS_TYPE_FLOAT)
        .builtin("GetMyInstanceData", -1, 0)
        .sm(0)
        .builtin("GetMyInstanceData", -1, 0)
        .lm(0)
        .push_float(0.0f)
        .arith(BS_OP_GT, BS_TYPE_FLOAT, BS_TYPE_FLOAT)
        .bne("dead")
        .brk(1);
    // The hit that ends the fighter credits its firer: SendEvent(hit.firer, kill credit,
    // hit.bulletType) (refused when the hit names no firer), then death().
    code.label("dead")
        .lw(0)
        .lm(0)
        .push_int(kBotKillCreditEvent)
        .lw(0)
        .lm(3)
        .builtin("SendEvent", 3, 3)
        .builtin(death, 0, 0)
        .brk(1);
    code.label("done").brk(1);
    // on_kill_credit: UpdateFragCount(sender, bulletType) as the killer.
    code.label("on_kill_credit").lw(1).lw(0).builtin("UpdateFragCount", 2, 2).brk(1);
    root.events.push_back({kBotHitEvent, 1, 1, "on_hit"});
    root.events.push_back({kBotKillCreditEvent, 1, 1, "on_kill_credit"});
    // Sorts together with handlers the caller added earlier: a root that already holds event 121
    // ends as 40, 121, 480. Handlers with equal ids keep the order they were added in.
    std::stable_sort(root.events.begin(), root.events.end(),
                     [](const tools::script::EventHandler& x, const tools::script::EventHandler& y) { return x.id < y.id; });
}

tools::script::ClassModel bot_script_class(tools::script::BifTable& bifs) {
    tools::script::CodeBuilder code(0, &bifs);
    // The entry code just stops; the class does its work in the event handlers.
    code.label("entry").brk(1);
    tools::script::State root = tools::script::State::own("entry");
    add_fighter_handlers(code, root, "BotDeath");
    tools::script::ClassModel c = one_machine_class(kBotScriptClass, code, root);
    // one_machine_class does not set a class id, so the one that marks a bot class is set
    // afterwards.
    c.classId = BS_BOT_CLASS_ID;
    return c;
}

tools::property::PropertyDef camping_trigger(const CampingTrigger& t) {
    tools::property::PropertyDef p;
    p.name = p.cls = t.lookAt ? kCampingLookAtClass : kCampingPointClass;
    std::copy(t.position, t.position + 3, p.position);
    // Both kinds share one layout, but the word at offset 4 holds float bits for a look-at point
    // and an integer for a camping point. An ID of -1 is stored as 0xFFFFFFFF.
    p.values = {{tools::property::Value::WORD, 0, static_cast<uint32_t>(t.id), {}, {}},
                {tools::property::Value::WORD, 4, t.lookAt ? word_of(t.weight) : static_cast<uint32_t>(t.standHeight),
                 {}, {}}};
    p.dataBytes = 8;
    return p;
}

tools::property::PropertyDef bot_gun_trigger(const BotGunTrigger& t) {
    tools::property::ObjectTrigger base;
    base.name = "BotGun";
    base.childScript = kBotGunScriptClass;
    base.binding = 1;
    base.childType = t.gun;
    base.triggerScript = t.triggerScript;
    base.hitPoints = 100.0f;
    std::copy(t.position, t.position + 3, base.position);
    // A right-handed frame around the given forward direction, level with the ground.
    const float len = std::hypot(t.front[0], t.front[1]);
    // Only x and y count, so a front of (3, 4, z) gives forward (0.6, 0.8, 0) and right (0.8,
    // -0.6, 0). A front with no horizontal part falls back to +y, which avoids dividing by zero.
    const float fx = len > 0 ? t.front[0] / len : 0.0f, fy = len > 0 ? t.front[1] / len : 1.0f;
    base.front[0] = fx, base.front[1] = fy, base.front[2] = 0;
    base.right[0] = fy, base.right[1] = -fx, base.right[2] = 0;
    tools::property::PropertyDef p = tools::property::object_trigger(base);
    p.values.push_back({tools::property::Value::WORD, max_vertical_at(), word_of(t.maxVertical), {}, {}});
    p.values.push_back({tools::property::Value::WORD, max_horizontal_at(), word_of(t.maxHorizontal), {}, {}});
    // The horizontal limit is the last word, so the data size has to reach 4 bytes past its offset
    // to cover both limits.
    p.dataBytes = max_horizontal_at() + 4;
    return p;
}

void add_bot_triggers(tools::property::PropertyFile& file, const std::vector<CampingTrigger>& camping,
                      const std::vector<BotGunTrigger>& guns, bool withBotTrigger) {
    // Classes are looked up by name, so repeated calls define each one once, though their triggers
    // are appended again. The object trigger class goes in ahead of the gun class, which derives
    // from it.
    if (!has_class(file, tools::property::kObjectTriggerClass))
        file.classes.push_back(tools::property::object_trigger_class());
    if (!has_class(file, kCampingPointClass))
        file.classes.push_back({kCampingPointClass, "", {{"ID", kInt, 0}, {"StandHeight", kInt, 4}}});
    if (!has_class(file, kCampingLookAtClass))
        file.classes.push_back({kCampingLookAtClass, "", {{"ID", kInt, 0}, {"weight", kFloat, 4}}});
    if (!guns.empty() && !has_class(file, kBotGunScriptClass)) file.classes.push_back(gun_class());
    if (withBotTrigger) tools::property::add_object_triggers(file, {bot_trigger()});
    for (const CampingTrigger& t : camping) file.properties.push_back(camping_trigger(t));
    for (const BotGunTrigger& g : guns) file.properties.push_back(bot_gun_trigger(g));
}

std::vector<BotCharacter> hostile_bot_characters() {
    BotCharacter longName;
    longName.name = "Twelve_Chars";
    longName.number = 1;
    BotCharacter notANumber;
    notANumber.name = "Odd";
    notANumber.number = 2;
    // Attributes 0, 1 and 4 land in record fields 3, 4 and 7.
    notANumber.attributes[0] = std::numeric_limits<float>::quiet_NaN();
    notANumber.attributes[1] = std::numeric_limits<float>::infinity();
    notANumber.attributes[4] = 1e30f;
    BotCharacter cutShort;
    cutShort.name = "Short";
    cutShort.number = 3;
    cutShort.fields = 5;
    BotCharacter nameless;
    // The default name is "Bot", so a record without a name has to clear it explicitly.
    nameless.name = std::nullopt;
    nameless.number = 4;
    nameless.team = 0x101; // only the low byte is the team
    return {longName, notANumber, cutShort, nameless};
}

} // namespace tools::bots
