#pragma once
// Jump links as a level places them for the bots: flexible triggers of class "JumpFrom" (the
// take-off point) and "JumpTo" (the landing point), paired by their int field "ID"; a "JumpTo" takes
// the first "JumpFrom" of its ID within 10 units horizontally. Host tool code.

#include "tools/property/property_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::bots {

constexpr const char* kJumpFromClass = "JumpFrom";
constexpr const char* kJumpToClass = "JumpTo";

struct JumpTrigger {
    bool from = true; // "JumpFrom"; false: "JumpTo"
    int32_t id = 0;
    float position[3] = {0, 0, 0};
};
inline JumpTrigger jump_from(int32_t id, float x, float y, float z) { return {true, id, {x, y, z}}; }
inline JumpTrigger jump_to(int32_t id, float x, float y, float z) { return {false, id, {x, y, z}}; }

// The class of `name` with its one field "ID" (int, data offset 0).
tools::property::ClassDef jump_class(const std::string& name);
tools::property::PropertyDef jump_trigger(const JumpTrigger& t);
// Adds both classes (once per file) and the triggers as properties, in order.
void add_jump_triggers(tools::property::PropertyFile& file, const std::vector<JumpTrigger>& triggers);

} // namespace tools::bots
