// Sample script classes and their broken variants.
#include "tools/script/class_samples.h"

#include "platform/bytes.h"
#include "source/ai_script/bsfile.h"

#include <functional>

namespace tools::script {

namespace {

ClassModel soldier() {
    ClassModel c;
    c.name = "Soldier";
    c.classId = 0x00001234;
    c.strings = {"abc", "abcd", "", "Soldier"};

    CodeBuilder b0(0);
    b0.label("idle").push_int(0).sg(0).brk(1);
    b0.label("on_start").lw(0).sg(1).brk(1);
    // Starts at word 7. Guard borrows this handler by address, and a broken case aims at word 9,
    // the value of its PUSH, so both depend on the code before it keeping its length.
    b0.label("on_hit").lg(0).push_int(1).arith(BS_OP_ADD, BS_TYPE_INT, BS_TYPE_INT).sg(0).brk(1);
    b0.label("on_msg").brk(1);
    // The label is defined further down, so the address of this call is not known until the
    // builder gets there.
    b0.label("alert").fncall(0, "helper").brk(1);
    b0.label("alert_exit").lw(0).nextstate().brk(1);
    b0.label("on_511").op(BS_OP_TRACE).brk(1);
    b0.label("combat").brk(1);
    b0.label("helper").push_int(2).pop(1).ret(0, false);
    Machine m0;
    m0.globals = 3;
    m0.level = 0;
    m0.word4 = 0xA5A5A5A5;
    m0.code = b0.finish();
    State idle = State::own("idle");
    idle.events = {{41, 0, 1, "on_start"}, {40, 2, 3, "on_hit"}};
    idle.messages = {{12, 1, 0x00000002, 1, "on_msg"}};
    State alert = State::own("alert", 0, 1);
    // 511 and 15 are the highest event id and priority accepted, so the valid class sits on the
    // limits that the broken cases step over with 512 and 16.
    alert.events = {{1, 1, 1, "alert_exit"}, {511, 15, 1, "on_511"}};
    State combat = State::own("combat", 1, 2);
    // Parents are indexes into this list: combat (2) has parent alert (1), which has parent idle
    // (0). Reordering the list would change the tree.
    m0.states = {idle, alert, combat};

    CodeBuilder b1(0);
    b1.label("m1_entry").brk(1);
    b1.label("m1_blast").brk(1);
    Machine m1;
    m1.globals = 1;
    m1.code = b1.finish();
    State s = State::own("m1_entry");
    s.events = {{178, 1, 5, "m1_blast"}};
    m1.states = {s};
    c.machines = {m0, m1};
    return c;
}

ClassModel guard(const ClassModel& base) {
    ClassModel c;
    c.name = "Guard";
    c.base = base.name;
    c.classId = BS_BOT_CLASS_ID;

    CodeBuilder b0(1);
    b0.label("patrol").brk(1);
    b0.label("patrol_start").lg(1).sg(0).brk(1);
    b0.label("patrol_msg").brk(1);
    Machine m0;
    m0.globals = 2;
    m0.level = 1;
    m0.initialState = 3;
    m0.code = b0.finish();
    State patrol = State::own("patrol", 1, 2);
    // The first handler runs base class code: on_hit resolves to level 0, word 7 of Soldier's
    // block. The second is a label in this machine's own level 1 block.
    patrol.events = {{40, 0, 1, code_of(base, 0, "on_hit")}, {41, 1, 3, "patrol_start"}};
    patrol.messages = {{20, 2, 0x00070000, 3, "patrol_msg"}};
    // Position counts: an inherited state stands for the base class's state at the same machine
    // and index. So patrol must be fourth to be initial state 3, and its parent 1 is Soldier's
    // alert. Index 2 is absent although Soldier has combat there, which the cases on absent
    // initial states and parents rely on.
    m0.states = {State::inherited(), State::inherited(), State::absent(), patrol};

    Machine m1; // no code of its own: its code-level entry stays null
    m1.level = 1;
    m1.states = {State::inherited()};
    c.machines = {m0, m1};
    return c;
}

ClassModel sentry(const ClassModel& base, const ClassModel& grandbase) {
    ClassModel c;
    c.name = "Sentry";
    c.base = base.name;
    c.classId = 0x00005678;
    c.strings = {"watch"};

    CodeBuilder b0(2);
    b0.label("watch").brk(1);
    b0.label("watch_evt").brk(1);
    Machine m0;
    m0.globals = 1;
    m0.level = 2;
    m0.initialState = 4;
    m0.code = b0.finish();
    State watch = State::own("watch", 3, 3);
    // The three handlers reach code on three levels: patrol_start is level 1 word 1, on_start is
    // level 0 word 4, and watch_evt is level 2 word 1.
    watch.events = {{41, 0, 1, code_of(base, 0, "patrol_start")},
                    {100, 3, 1, code_of(grandbase, 0, "on_start")},
                    {300, 4, 1, "watch_evt"}};
    m0.states = {State::inherited(), State::inherited(), State::absent(), State::inherited(), watch};

    CodeBuilder b1(2);
    b1.label("look").brk(1);
    Machine m1;
    m1.level = 2;
    m1.globals = 4;
    m1.code = b1.finish();
    // State 0 is inherited from Guard, which itself inherits it from Soldier, so finding its code
    // takes two steps up the chain. It is also the parent of look.
    m1.states = {State::inherited(), State::own("look", 0, 1)};
    c.machines = {m0, m1};
    return c;
}

using Bytes = std::vector<uint8_t>;

// The setters overwrite bytes of an image that is already written. The vector does not grow, so
// the offset and the width of the value must lie inside it.
void set_u8(Bytes& b, size_t at, uint8_t v) {
    ByteSpan(b).set_u8(at, v);
}
void set_u16(Bytes& b, size_t at, uint16_t v) {
    ByteSpan(b).set_le_u16(at, v);
}
void set_u32(Bytes& b, size_t at, uint32_t v) {
    ByteSpan(b).set_le_u32(at, v);
}

constexpr size_t kSamplesClassOffset = BS_SIN_CLASS_OFFSET;
// Added to the file offset of a state record to reach the address of its entry code.
constexpr size_t STATE_ENTRY = offsetof(BSCode_StateTableEntry_struct, m_uEntryCode);

} // namespace

SampleClasses sample_classes() {
    SampleClasses s;
    s.base = soldier();
    s.derived = guard(s.base);
    // Needs both earlier classes, because on_start is a label of Soldier's code and cannot be
    // looked up in Guard's.
    s.grandchild = sentry(s.derived, s.base);
    return s;
}

// The machine index is checked by at(), which throws std::out_of_range when the class has no such
// machine.
uint32_t label_address(const ClassModel& c, size_t machine, const std::string& label) {
    return code_address(c.machines.at(machine), CodeRef(label));
}

// A label means something only within the machine that defines it, so code of another class is
// named by level and word offset instead. For on_hit in Soldier's machine 0 that is level 0,
// offset 7.
CodeRef code_of(const ClassModel& c, size_t machine, const std::string& label) {
    uint32_t address = label_address(c, machine, label);
    return CodeRef::at(BSCodeAddressLevel(address), BSCodeAddressOffset(address));
}

// The level goes to the code builder and to the machine alike, so that the entry address and the
// block agree on it.
Machine one_state_machine(uint8_t level, uint16_t globals) {
    Machine m;
    m.level = level;
    m.globals = globals;
    m.code = CodeBuilder(level).label("entry").brk(1).finish();
    m.states = {State::own("entry")};
    return m;
}

// Files go in first because an alias names a stored entry and a byte range within it.
void put_case(MemoryArchive& archive, const BrokenCase& c) {
    for (const auto& [name, bytes] : c.files) archive.put(name, bytes);
    for (const BrokenCase::Alias& a : c.aliases) archive.alias(a.name, a.of, a.offset, a.size);
}

// Each case holds its own copies of the images, so the cases can be run in any order. Its fields
// are the description, the class to ask for, the classes to read first, the files, the aliases and
// the expected message.
std::vector<BrokenCase> broken_cases() {
    const SampleClasses s = sample_classes();
    const ClassFiles base = write_class(s.base);
    const ClassFiles derived = write_class(s.derived);
    // A reference into base, as are b0 and b1 below. The lambdas use them by reference too, which
    // works because each edit runs at once, inside the call that receives it.
    const Layout& bl = base.layout;
    std::vector<BrokenCase> out;

    // A case on the base class "Soldier" with its files changed by `edit`.
    auto on_base = [&](const std::string& what, const std::string& message, const std::function<void(Bytes&, Bytes&)>& edit) {
        // The edit works on copies, so base stays valid for the cases that follow and each case
        // carries just its own fault.
        Bytes sin = base.sin, cbs = base.cbs;
        edit(sin, cbs);
        out.push_back({what, "Soldier", {}, {{"Soldier.sin", sin}, {"Soldier.cbs", cbs}}, {}, message});
    };
    // A case on "Guard", with "Soldier" valid and read first.
    auto on_derived = [&](const std::string& what, const std::string& message,
                          const std::function<void(Bytes&, Bytes&)>& edit) {
        Bytes sin = derived.sin, cbs = derived.cbs;
        edit(sin, cbs);
        out.push_back({what, "Guard", {"Soldier"}, {{"Soldier.sin", base.sin}, {"Soldier.cbs", base.cbs}, {"Guard.sin", sin}, {"Guard.cbs", cbs}}, {}, message});
    };
    // A case on a model: `request` from the models' files, `preload` read first.
    auto on_models = [&](const std::string& what, const std::string& message, const std::vector<ClassModel>& models,
                         const std::string& request, std::vector<std::string> preload = {}) {
        // Here the fault is put in before writing, so the writer lays out counts and offsets to
        // match it and the image stays consistent otherwise.
        BrokenCase c{what, request, std::move(preload), {}, {}, message};
        for (const ClassModel& m : models) {
            ClassFiles f = write_class(m);
            c.files.push_back({m.name + ".sin", f.sin});
            c.files.push_back({m.name + ".cbs", f.cbs});
        }
        out.push_back(std::move(c));
    };
    const MachineLayout& b0 = bl.perMachine[0];
    const MachineLayout& b1 = bl.perMachine[1];

    // Missing files and truncation.
    out.push_back({"no .sin", "Soldier", {}, {{"Soldier.cbs", base.cbs}}, {}, "Soldier.sin refused: file missing"});
    out.push_back({"no .cbs", "Soldier", {}, {{"Soldier.sin", base.sin}}, {}, "Soldier.cbs refused: file missing"});
    on_base("empty .sin", "file ends inside the class record", [](Bytes& sin, Bytes&) { sin.clear(); });
    on_base(".sin ends in the class record", "file ends inside the class record", [](Bytes& sin, Bytes&) { sin.resize(200); });
    // The class record is whole and still counts two machines, but only 10 bytes of their records
    // are left.
    on_base(".sin ends in the machine records", "machine count runs past the end",
            [&](Bytes& sin, Bytes&) { sin.resize(bl.machines + 10); });
    on_base(".sin ends in a state record", "state record runs past the end",
            [&](Bytes& sin, Bytes&) { sin.resize(b0.stateRecords[0] + 10); });
    // Event entries are 8 bytes long, so this cuts the first one in half.
    on_base(".sin ends in an event handler array", "event handler count runs past the end",
            [&](Bytes& sin, Bytes&) { sin.resize(b0.events[0] + 4); });
    on_base(".sin ends in a message handler array", "message handler count runs past the end",
            [&](Bytes& sin, Bytes&) { sin.resize(b0.messages[0] + 4); });
    on_base(".cbs ends in its header", "file ends inside the header", [](Bytes&, Bytes& cbs) { cbs.resize(100); });
    // A block starts with a 4-byte word count; the cut leaves two bytes of the one for machine 1.
    on_base(".cbs ends in a block", "block runs past the end", [&](Bytes&, Bytes& cbs) { cbs.resize(b1.block + 2); });

    // Counts that run past the file.
    on_base("string count negative", "string count negative",
            [](Bytes& sin, Bytes&) { set_u32(sin, kSamplesClassOffset + offsetof(BSClass_struct, m_nStrings), 0xFFFFFFFF); });
    // Positive, so it passes the sign check that stops the case above. At 4 bytes an entry the
    // table would need 64 MiB.
    on_base("string count past the end", "string count runs past the end",
            [](Bytes& sin, Bytes&) { set_u32(sin, kSamplesClassOffset + offsetof(BSClass_struct, m_nStrings), 0x01000000); });
    on_base("machine count past the end", "machine count runs past the end",
            [](Bytes& sin, Bytes&) { set_u16(sin, kSamplesClassOffset + offsetof(BSClass_struct, m_nMachines), 0xFFFF); });
    on_base("state count past the end", "state count runs past the end",
            [&](Bytes& sin, Bytes&) { set_u16(sin, b1.record + offsetof(BSCode_struct, m_nStates), 0xFFFF); });
    on_base("code level past the end", "code level runs past the end",
            [&](Bytes& sin, Bytes&) { set_u8(sin, b1.record + offsetof(BSCode_struct, m_uLevel), 255); });
    on_base("event handler count past the end", "event handler count runs past the end", [&](Bytes& sin, Bytes&) {
        set_u8(sin, b1.stateRecords[0] + offsetof(BSCode_StateTableEntry_struct, m_nEventHandlers), 255);
    });
    on_base("message handler count past the end", "message handler count runs past the end", [&](Bytes& sin, Bytes&) {
        set_u8(sin, b1.stateRecords[0] + offsetof(BSCode_StateTableEntry_struct, m_nMessageHandlers), 255);
    });
    // Soldier has two machines, so 3 and 1 test the count from both sides.
    on_base("block count above the machine count", "block count differs from the machine count",
            [](Bytes&, Bytes& cbs) { set_u32(cbs, BS_CBS_BLOCK_COUNT_OFFSET, 3); });
    on_base("block count below the machine count", "block count differs from the machine count",
            [](Bytes&, Bytes& cbs) { set_u32(cbs, BS_CBS_BLOCK_COUNT_OFFSET, 1); });
    on_base("block count negative", "block count differs from the machine count",
            [](Bytes&, Bytes& cbs) { set_u32(cbs, BS_CBS_BLOCK_COUNT_OFFSET, 0xFFFFFFFF); });
    // 0x3FFFFFFF words take 0xFFFFFFFC bytes, which still fits in 32 bits, but adding the 4 bytes
    // of the count itself would wrap to 0.
    on_base("block word count past the end", "word count runs past the end",
            [&](Bytes&, Bytes& cbs) { set_u32(cbs, b1.block, 0x3FFFFFFF); });
    // Four times 0xFFFFFFFF is 0x3FFFFFFFC, so here the multiplication alone no longer fits in 32
    // bits.
    on_base("block word count whose size overflows", "word count runs past the end",
            [&](Bytes&, Bytes& cbs) { set_u32(cbs, b0.block, 0xFFFFFFFF); });

    // Strings and names.
    on_base("string table entry outside the file", "string outside the file",
            [&](Bytes& sin, Bytes&) { set_u32(sin, bl.stringTable + 4, 0xFFFFFFF0); });
    // The class name is a terminated string inside the file, so bounds and terminator are in order
    // and only the overlap is wrong.
    on_base("string table entry in the class record", "string overlaps the class's records",
            [&](Bytes& sin, Bytes&) { set_u32(sin, bl.stringTable, kSamplesClassOffset + offsetof(BSClass_struct, m_szName)); });
    on_base("string table entry in the machine records", "string overlaps the class's records",
            [&](Bytes& sin, Bytes&) { set_u32(sin, bl.stringTable + 8, bl.machines + 12); });
    on_base("string table not aligned", "string table not 4-byte aligned",
            [](Bytes& sin, Bytes&) { set_u32(sin, kSamplesClassOffset + offsetof(BSClass_struct, m_pStrings), BS_SIN_BODY_OFFSET + 2); });
    on_base("string table over the machine records", "string table overlaps the class's records",
            [&](Bytes& sin, Bytes&) { set_u32(sin, kSamplesClassOffset + offsetof(BSClass_struct, m_pStrings), bl.machines); });
    on_base("string table outside the file", "string table outside the file",
            [&](Bytes& sin, Bytes&) { set_u32(sin, kSamplesClassOffset + offsetof(BSClass_struct, m_pStrings), static_cast<uint32_t>(sin.size())); });
    // Filling the whole field removes every zero byte from it, whatever the length of the name
    // was.
    on_base("class name not terminated", "class name not terminated", [](Bytes& sin, Bytes&) {
        for (size_t k = 0; k < BS_NAME_SIZE; k++) set_u8(sin, kSamplesClassOffset + offsetof(BSClass_struct, m_szName) + k, 'A');
    });
    // The base class name is stored in the .cbs header, so this case patches that image and not
    // the .sin.
    on_derived("base class name not terminated", "base class name not terminated", [](Bytes&, Bytes& cbs) {
        for (size_t k = 0; k < BS_NAME_SIZE; k++) set_u8(cbs, BS_CBS_BASE_NAME_OFFSET + k, 'B');
    });
    {
        // A class of strings only: the last string loses its terminator, or an entry names bytes past
        // the walked strings that hold none.
        ClassModel words;
        words.name = "Words";
        words.strings = {"abc"};
        ClassFiles f = write_class(words);
        Bytes sin = f.sin;
        // The text abc takes bytes 0 to 2 and its terminator is byte 3. The class has no machines,
        // so no later record supplies a zero.
        set_u8(sin, f.layout.strings[0] + 3, 'x');
        out.push_back({"string not terminated", "Words", {}, {{"Words.sin", sin}, {"Words.cbs", f.cbs}}, {}, "string not terminated"});
        sin = f.sin;
        sin.push_back('z');
        sin.push_back('z');
        // Points the entry at the first added z, two bytes before the end. The original abc keeps
        // its terminator, so the fault is found only by following the entry.
        set_u32(sin, f.layout.stringTable, static_cast<uint32_t>(sin.size() - 2));
        out.push_back({"string table entry not terminated", "Words", {}, {{"Words.sin", sin}, {"Words.cbs", f.cbs}}, {}, "string not terminated"});
    }

    // Absent and inherited states.
    {
        ClassModel m = s.base;
        // State 2 is nobody's parent and not the initial state, so replacing it brings in no
        // second fault.
        m.machines[0].states[2] = State::absent();
        on_models("absent state without a base class", "absent state", {m}, "Soldier");
        m.machines[0].states[2] = State::inherited();
        on_models("inherited state without a base class", "inherited state", {m}, "Soldier");
    }
    {
        ClassModel d = s.derived;
        // Becomes machine 2 of Guard, while Soldier has only machines 0 and 1 to inherit from.
        Machine extra;
        extra.level = 1;
        extra.states = {State::inherited()};
        d.machines.push_back(extra);
        on_models("inherited state beyond the base class's machines", "machine beyond the base class's machines",
                  {s.base, d}, "Guard", {"Soldier"});
        // Starts again from the valid model; otherwise the extra machine would still be there and
        // be refused first.
        d = s.derived;
        // Adds state 1 to machine 1, where Soldier has only state 0.
        d.machines[1].states.push_back(State::inherited());
        on_models("inherited state beyond the base class's states", "state beyond the base class's states", {s.base, d},
                  "Guard", {"Soldier"});
        d = s.derived;
        d.machines[1].states.push_back(State::absent());
        on_models("absent state beyond the base class's states", "state beyond the base class's states", {s.base, d},
                  "Guard", {"Soldier"});
    }

    // Initial states and parents.
    on_base("initial state at the state count", "initial state at or past the state count",
            [&](Bytes& sin, Bytes&) { set_u16(sin, b0.record + offsetof(BSCode_struct, m_uInitialState), 3); });
    {
        ClassModel d = s.derived;
        // Index 2 is within Guard's four states, so the range check passes and the refusal has to
        // come from the state being absent.
        d.machines[0].initialState = 2;
        on_models("initial state names an absent state", "initial state names no state", {s.base, d}, "Guard", {"Soldier"});
        d = s.derived;
        d.machines[0].states[3].parent = 2;
        on_models("parent names an absent state", "parent names no state", {s.base, d}, "Guard", {"Soldier"});
        ClassModel m = s.base;
        m.machines[0].states[0].parent = 2; // 0 -> 2 -> 1 -> 0
        on_models("parent chain forms a cycle", "parent chain forms a cycle", {m}, "Soldier");
        m = s.base;
        m.machines[0].states[1].parent = 1;
        on_models("state is its own parent", "parent chain forms a cycle", {m}, "Soldier");
    }
    on_base("parent index out of range", "parent index out of range", [&](Bytes& sin, Bytes&) {
        set_u16(sin, b0.stateRecords[1] + offsetof(BSCode_StateTableEntry_struct, m_uParent), 3);
    });

    // Handler fields.
    const size_t ev = b0.events[0], msg = b0.messages[0];
    on_base("event id 512", "event id above 511", [&](Bytes& sin, Bytes&) {
        set_u16(sin, ev + offsetof(BSCode_EventHandlerEntry_struct, m_uEventID), 512);
    });
    // Adding 8 moves on to the second event entry of the state.
    on_base("event priority 16", "priority above 15", [&](Bytes& sin, Bytes&) {
        set_u8(sin, ev + 8 + offsetof(BSCode_EventHandlerEntry_struct, m_uPriority), 16);
    });
    on_base("message id 444", "message id above 443", [&](Bytes& sin, Bytes&) {
        set_u16(sin, msg + offsetof(BSCode_MessageHandlerEntry_struct, m_uMessageID), 444);
    });
    on_base("message filter kind 5", "filter kind above 4", [&](Bytes& sin, Bytes&) {
        set_u8(sin, msg + offsetof(BSCode_MessageHandlerEntry_struct, m_uFilterKind), 5);
    });

    // Code addresses.
    const uint32_t words0 = static_cast<uint32_t>(s.base.machines[0].code.words.size());
    // Machine 0 of Soldier is level 0, so an address on level 1 names code this class cannot have.
    on_base("entry code above the machine's level", "code address level above the machine's level",
            [&](Bytes& sin, Bytes&) { set_u32(sin, b0.stateRecords[2] + STATE_ENTRY, BSMakeCodeAddress(1, 0)); });
    on_base("entry code past its block", "code address past the end of its code block",
            [&](Bytes& sin, Bytes&) { set_u32(sin, b0.stateRecords[2] + STATE_ENTRY, BSMakeCodeAddress(0, words0)); });
    // No field offset is added, because the code address comes first in a handler entry. The
    // message handler case below relies on the same.
    on_base("event handler code past its block", "code address past the end of its code block",
            [&](Bytes& sin, Bytes&) { set_u32(sin, ev, BSMakeCodeAddress(0, 0xFFFFFF)); });
    on_base("message handler code above the machine's level", "code address level above the machine's level",
            [&](Bytes& sin, Bytes&) { set_u32(sin, msg, BSMakeCodeAddress(255, 0)); });
    {
        ClassModel d = s.derived;
        // With no words in the block, even offset 0 is past its end.
        d.machines[1].states.push_back(State::own(CodeRef::at(1, 0))); // "Guard"'s machine 1 has no code
        on_models("entry code in an empty block", "code address past the end of its code block", {s.base, d}, "Guard",
                  {"Soldier"});
        d = s.derived;
        // Level 0 is below Guard's level 1 and so allowed; the offset must be checked against
        // Soldier's block, not Guard's.
        d.machines[0].states[3].events[0].code = CodeRef::at(0, words0);
        on_models("handler code past the base class's block", "code address past the end of its code block",
                  {s.base, d}, "Guard", {"Soldier"});
    }

    // The code itself: "Soldier"'s machine 0 is idle (0-3: PUSH 0, SG 0, BREAK), on_start (4-6),
    // on_hit (7-12: LG, PUSH 1, ADD, SG, BREAK), on_msg (13), alert (14-16: FNCALL helper, BREAK),
    // alert_exit (17-19), on_511 (20-21: TRACE, BREAK), combat (22), helper (23-26: PUSH 2, POP,
    // RETURN); machine 1 is two BREAKs.
    auto code_word = [&](const std::string& what, const std::string& message, const MachineLayout& m, uint32_t word,
                         uint32_t value) {
        // Skips the 4-byte word count at the start of the block, then 4 bytes a word: word 13 is
        // at the block's offset plus 56.
        on_base(what, message, [&m, word, value](Bytes&, Bytes& cbs) { set_u32(cbs, m.block + 4 + 4 * word, value); });
    };
    code_word("opcode 33", "machine 0 code level 0 word 13: opcode above 32", b0, 13, 33);
    code_word("opcode 255", "machine 0 code level 0 word 13: opcode above 32", b0, 13, 0xFF);
    // Word 1 is the last of machine 1's block, and a PUSH needs a second word for its value.
    code_word("PUSH cut off by the end of the block", "machine 1 code level 0 word 1: second word past the end", b1, 1,
              BSMakeInstruction(BS_OP_PUSH, 0));
    // TRACE is a single word that does not end the code, so execution would go on to word 2, which
    // does not exist.
    code_word("code running off the end of the block", "machine 1 code level 0 word 1: code runs past the end", b1, 1,
              BSMakeInstruction(BS_OP_TRACE, 0));
    code_word("jump outside the block", "machine 0 code level 0 word 3: jump outside the block", b0, 3,
              BSMakeInstruction(BS_OP_JMP, 100));
    // Offsets count from the jump's own word: 3 - 4 is -1, one word before the block.
    code_word("jump before the block", "machine 0 code level 0 word 3: jump outside the block", b0, 3,
              BSMakeInstruction(BS_OP_BNE, static_cast<uint16_t>(-4)));
    // 3 - 2 is word 1, the value that belongs to the PUSH at word 0.
    code_word("jump into a PUSH's value", "machine 0 code level 0 word 3: jump into the middle of an instruction", b0, 3,
              BSMakeInstruction(BS_OP_JMP, static_cast<uint16_t>(-2)));
    code_word("BREAK target outside the block", "machine 0 code level 0 word 3: BREAK target outside the block", b0, 3,
              BSMakeInstruction(BS_OP_BREAK, 100));
    // 22 + 2 is word 24, the value of helper's PUSH. Breaking from word 22 keeps the offset
    // positive.
    code_word("BREAK target in a PUSH's value", "machine 0 code level 0 word 22: BREAK target in the middle", b0, 22,
              BSMakeInstruction(BS_OP_BREAK, 2));
    // The patch goes to word 15, which holds the call's address, while the message names word 14,
    // where the FNCALL instruction starts.
    code_word("call to a level above the machine's", "machine 0 code level 0 word 14: call to a level above", b0, 15,
              BSMakeCodeAddress(1, 0));
    // helper ends at word 26, so 27 is the lowest offset out of range.
    code_word("call past the end of the block", "machine 0 code level 0 word 14: call past the end of its block", b0, 15,
              BSMakeCodeAddress(0, 27));
    code_word("call into a PUSH's value", "machine 0 code level 0 word 14: call into the middle of an instruction", b0, 15,
              BSMakeCodeAddress(0, 24));
    on_base("entry code in a PUSH's value", "machine 0 state 2: code address in the middle of an instruction",
            [&](Bytes& sin, Bytes&) { set_u32(sin, b0.stateRecords[2] + STATE_ENTRY, BSMakeCodeAddress(0, 1)); });
    {
        ClassModel d = s.derived;
        // Word 9 is the value of on_hit's PUSH in Soldier's block, so the reader needs the
        // instruction starts of the base class's code to refuse it.
        d.machines[0].states[3].events[0].code = CodeRef::at(0, 9);
        on_models("handler code in a PUSH's value of the base class's block",
                  "machine 0 state 3 event handler 0: code address in the middle of an instruction", {s.base, d},
                  "Guard", {"Soldier"});
    }

    // Base classes.
    {
        ClassModel m = s.base;
        // Differs from Soldier only in case and still counts as the class itself, so the
        // comparison must ignore case. The lower-case alpha below tests the same for a cycle of
        // two.
        m.base = "SOLDIER";
        on_models("base class is the class itself", "base class is the class itself", {m}, "Soldier");
        ClassModel a = s.derived, b = s.derived;
        a.name = "Alpha";
        a.base = "Beta";
        b.name = "Beta";
        b.base = "alpha";
        on_models("base classes form a cycle", "base classes form a cycle", {a, b}, "Alpha");
        // Guard's own files are valid; the message names Soldier.sin, because reading Guard leads
        // to reading its base class.
        out.push_back({"base class missing", "Guard", {}, {{"Guard.sin", derived.sin}, {"Guard.cbs", derived.cbs}}, {},
                       "Soldier.sin refused: file missing"});
        Bytes sin = base.sin;
        // 600 is above the limit of 511, so Soldier is refused. The expected message is the one
        // for Guard, at the field that names its base class.
        set_u16(sin, ev + offsetof(BSCode_EventHandlerEntry_struct, m_uEventID), 600);
        out.push_back({"base class refused", "Guard", {},
                       {{"Soldier.sin", sin}, {"Soldier.cbs", base.cbs}, {"Guard.sin", derived.sin}, {"Guard.cbs", derived.cbs}},
                       {}, "Guard.cbs refused: base class name: base class refused"});
        // A chain one class longer than the reader follows.
        std::vector<ClassModel> chain;
        // The bound is inclusive, which gives BS_MAX_CLASS_DEPTH + 1 classes. The last one has no
        // base class, so the chain ends properly and its length is the only fault.
        for (int k = 0; k <= BS_MAX_CLASS_DEPTH; k++) {
            ClassModel c;
            c.name = "Chain" + std::to_string(k);
            if (k < BS_MAX_CLASS_DEPTH) c.base = "Chain" + std::to_string(k + 1);
            chain.push_back(c);
        }
        on_models("base class chain too deep", "base class chain too deep", chain, "Chain0");
    }

    // Images in place: alignment and overlapping archive entries.
    {
        const uint32_t sinSize = static_cast<uint32_t>(base.sin.size());
        Bytes holder = base.sin;
        // Two bytes in front, and an alias that starts after them: the image is unchanged but
        // begins off a 4-byte boundary.
        holder.insert(holder.begin(), {0, 0});
        out.push_back({".sin not aligned", "Soldier", {}, {{"holder", holder}, {"Soldier.cbs", base.cbs}},
                       {{"Soldier.sin", "holder", 2, sinSize}}, "image not 4-byte aligned"});
        out.push_back({".cbs inside the .sin", "Soldier", {}, {{"Soldier.sin", base.sin}},
                       {{"Soldier.cbs", "Soldier.sin", 0, 200}}, "the .sin and .cbs images overlap"});
        // Soldier is read first, so its image is already in use when Guard.sin turns out to be the
        // same bytes.
        out.push_back({".sin inside a prepared class's image", "Guard", {"Soldier"},
                       {{"Soldier.sin", base.sin}, {"Soldier.cbs", base.cbs}, {"Guard.cbs", derived.cbs}},
                       {{"Guard.sin", "Soldier.sin", 0, sinSize}}, "image overlaps another class's image"});
        // Nothing is read first here. The overlap shows up while Guard is still being read, when
        // its base class is fetched from the same bytes.
        out.push_back({"base class inside the class being read", "Guard", {},
                       {{"Guard.sin", derived.sin}, {"Guard.cbs", derived.cbs}, {"Soldier.cbs", base.cbs}},
                       {{"Soldier.sin", "Guard.sin", 0, static_cast<uint32_t>(derived.sin.size())}},
                       "image overlaps the image of a class being read"});
    }

    // Instance memory: more machines of 65535 globals than a 32-bit size can count.
    {
        ClassModel big;
        big.name = "Huge";
        // 8200 times 65535 is 537,387,000 globals. At 4 bytes each that is 2,149,548,000 bytes,
        // just over the largest signed 32-bit value, 2,147,483,647.
        big.machines.assign(8200, one_state_machine(0, 0xFFFF));
        on_models("instance size too large", "instance size too large", {big}, "Huge");
    }

    // Names asked for.
    out.push_back({"empty class name", "", {}, {}, {}, "class name empty or too long"});
    // BS_NAME_SIZE characters would fill the name field and leave no room for the terminator.
    out.push_back({"class name too long", std::string(BS_NAME_SIZE, 'n'), {}, {}, {}, "class name empty or too long"});
    return out;
}

} // namespace tools::script
