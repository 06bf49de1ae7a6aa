#pragma once
// Writes compiled script classes: a model of one class to its "<name>.sin" and "<name>.cbs" files
// (layout in source/ai_script/bsstruct.h), little-endian, in the order the class reader walks them.
// Used by the tests, the fuzz seeds and the sample disc. Host tool code: a model the format cannot
// hold (a name too long, more than 255 handlers on a state, an unknown label) throws
// std::runtime_error. The writer lays out what it is told, including states, ids and code addresses
// the reader refuses; `Layout` says where everything went so that hostile fixtures can patch bytes.

#include "source/ai_script/bsstruct.h"
#include "tools/script/code_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::script {

// A code address in a model: a label of the machine's own code block (at the machine's level), or
// an explicit address (code of an ancestor, or one out of bounds for a hostile fixture).
struct CodeRef {
    std::string label;
    uint32_t address = 0; // when the label is empty

    CodeRef() = default;
    CodeRef(const char* l) : label(l) {}
    CodeRef(std::string l) : label(std::move(l)) {}
    static CodeRef at(uint32_t level, uint32_t offset) {
        CodeRef r;
        r.address = BSMakeCodeAddress(level, offset);
        return r;
    }
    bool operator==(const CodeRef&) const = default;
};

struct EventHandler {
    uint16_t id = 0;
    uint8_t priority = 1;
    uint8_t flags = 1; // bit 0 handles, bit 1 runs after a state change, bit 2 ends the search
    CodeRef code;
    bool operator==(const EventHandler&) const = default;
};

struct MessageHandler {
    uint16_t id = 0;
    uint8_t filterKind = 0;
    uint32_t filterWord = 0; // bits 31..16 group or category key, bits 15..0 sender mode
    uint8_t flags = 1;
    CodeRef code;
    bool operator==(const MessageHandler&) const = default;
};

enum class StateKind : uint8_t { Own, Inherited, Absent };

struct State {
    StateKind kind = StateKind::Own;
    CodeRef entry;                   // own states
    uint16_t parent = BS_NO_STATE;
    uint8_t level = 0;               // depth in the state hierarchy
    std::vector<EventHandler> events; // ascending ids
    std::vector<MessageHandler> messages;

    static State own(CodeRef entry, uint16_t parent = BS_NO_STATE, uint8_t level = 0) {
        return State{StateKind::Own, std::move(entry), parent, level, {}, {}};
    }
    static State inherited() { return State{StateKind::Inherited, {}, BS_NO_STATE, 0, {}, {}}; }
    static State absent() { return State{StateKind::Absent, {}, BS_NO_STATE, 0, {}, {}}; }
    bool operator==(const State&) const = default;
};

struct Machine {
    uint16_t globals = 0;
    uint16_t initialState = 0;
    uint8_t level = 0; // L: the class's depth in its inheritance chain
    uint32_t word4 = 0; // the machine record's uninterpreted word
    std::vector<State> states;
    Code code; // this class's block; labels resolve at `level`
    bool operator==(const Machine&) const = default;
};

struct ClassModel {
    std::string name;
    std::string base; // empty: no base class
    uint32_t classId = 0;
    uint8_t buildMarker = BS_RELEASE_BUILD;
    std::vector<std::string> strings;
    std::vector<Machine> machines;
    bool operator==(const ClassModel&) const = default;
};

// Where the writer put things (byte offsets in the files).
struct MachineLayout {
    uint32_t record = 0;
    uint32_t codeLevels = 0;
    uint32_t states = 0;                 // the state pointer table
    std::vector<uint32_t> stateRecords;  // per state index, 0 when not own
    std::vector<uint32_t> events;        // per state index, 0 when none
    std::vector<uint32_t> messages;      // per state index, 0 when none
    uint32_t block = 0;                  // `.cbs`: the block's word count
};
struct Layout {
    uint32_t stringTable = 0;
    std::vector<uint32_t> strings;
    uint32_t machines = 0;
    std::vector<MachineLayout> perMachine;
};

struct ClassFiles {
    std::vector<uint8_t> sin;
    std::vector<uint8_t> cbs;
    Layout layout;
};

ClassFiles write_class(const ClassModel& model);

// The code address a reference stands for in machine `m`.
uint32_t code_address(const Machine& m, const CodeRef& ref);
// The model with every label replaced by its address and the code blocks' labels dropped: what
// `read_class` gives back.
ClassModel resolved(const ClassModel& model);
// The model of a prepared class (states the same record as the base class's are inherited); code
// references are addresses. `base` is the class's base class, null for none.
ClassModel read_class(const BSClass_struct* cls, const BSClass_struct* base);

} // namespace tools::script
