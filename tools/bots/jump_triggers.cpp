// Jump-link triggers for the bots.
#include "tools/bots/jump_triggers.h"

#include <algorithm>

namespace tools::bots {

// Writes jump links as level properties: add_jump_triggers makes sure both marker classes are
// defined, then appends one property per trigger, whose single ID word at offset 0 matches the
// field that jump_class declares.
tools::property::ClassDef jump_class(const std::string& name) {
    return {name, "", {{"ID", 1, 0}}};
}

tools::property::PropertyDef jump_trigger(const JumpTrigger& t) {
    tools::property::PropertyDef p;
    p.name = t.from ? kJumpFromClass : kJumpToClass;
    p.cls = p.name;
    std::copy(t.position, t.position + 3, p.position);
    p.values = {{tools::property::Value::WORD, 0, static_cast<uint32_t>(t.id), {}, {}}};
    p.dataBytes = 4;
    return p;
}

void add_jump_triggers(tools::property::PropertyFile& file, const std::vector<JumpTrigger>& triggers) {
    for (const char* name : {kJumpFromClass, kJumpToClass}) {
        // Checking by name lets a second call on the same file add more triggers without defining
        // the classes twice.
        const bool present = std::any_of(file.classes.begin(), file.classes.end(),
                                         [&](const tools::property::ClassDef& c) { return c.name == name; });
        if (!present) file.classes.push_back(jump_class(name));
    }
    for (const JumpTrigger& t : triggers) file.properties.push_back(jump_trigger(t));
}

} // namespace tools::bots
