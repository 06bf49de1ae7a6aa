// Fuzz target: the script machine on code it has never seen. The input is an 8-byte header and then
// little-endian code words, which become the code of one machine of a class written by tools/script:
//
//   state 0  root               entry at header[0]; handler for event 40 at header[4]; listens for 10
//   state 1  child of 0         entry at header[1]; exit handler at header[5];        listens for 11
//   state 2  child of 1         entry at header[2]; exit handler at header[5];        listens for 12
//   state 3  root               entry at header[3];                                    listens for 13
//
// (code offsets modulo the word count; header[7] & 3 is the initial state and header[7] >> 2 the
// event handler's data), with four globals, two
// strings and harmless bif rows: pop by the row, push a result, add two arguments, push the address of
// a writable or a read-only script region, and run the event handler nested. If the class passes
// verification, an object is made (its entry code runs), then the event handler and the message
// handler of its state run. Nothing may crash or hang (the instruction budget ends loops), and every
// run must leave the machine's registers as it found them.

#include "fuzz/fuzz_support.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/triggerobject.h"
#include "tools/script/code_samples.h"
#include "tools/script/script_host.h"

#include <cstdlib>
#include <cstring>

namespace fuzz_script_machine {

using namespace tools::script;

constexpr size_t kHeader = 8;
constexpr size_t kMaxWords = 2048;

u32 g_scratch[8];
const u32 g_properties[4] = {1, 2, 3, 4};
BSObject* g_object = nullptr;
const BSCode_EventHandlerEntry_struct* g_handler = nullptr;
int g_nested = 0; // nested runs of this input: each run has its own budget, so their number is bounded

const BuiltInFunctionStruct& row() {
    return g_pBuiltInFunctions[g_iCurrentBIFIndex];
}
void bif_pop(s32** top, void*) {
    *top -= row().m_iPop;
}
void bif_seven(s32** top, void*) {
    *top -= row().m_iPop;
    **top = 7;
}
void bif_sum(s32** top, void*) {
    s32* base = *top - row().m_iArgs;
    s32 sum = static_cast<s32>(static_cast<u32>(base[1]) + static_cast<u32>(base[2]));
    *top -= row().m_iPop;
    **top = sum;
}
void bif_scratch(s32** top, void*) {
    *top -= row().m_iPop;
    **top = static_cast<s32>(ptr32<u32>(g_scratch).word());
}
void bif_properties(s32** top, void*) {
    *top -= row().m_iPop;
    **top = static_cast<s32>(ptr32<const u32>(g_properties).word());
}
void bif_nest(s32**, void*) {
    if (!g_object || !g_handler || g_nested >= 16) return;
    g_nested++;
    BSMachineRunEventHandler(g_object, BSGetThreadByIndex(0, g_object), g_handler, 3, nullptr);
}

// The bif rows every input can call: 0 Pop (P 1), 1 Seven (P -1), 2 Sum (P 1, A 2), 3 Scratch (P -1),
// 4 Properties (P -1), 5 Nest (P 0), 6 a row without a function.
BifTable bif_table() {
    BifTable t;
    t.row("Pop", 1, 0);
    t.row("Seven", -1, 0);
    t.row("Sum", 1, 2);
    t.row("Scratch", -1, 0);
    t.row("Properties", -1, 0);
    t.row("Nest", 0, 0);
    t.row("Unbound", 0, 0);
    return t;
}

ClassModel fuzz_class(const uint8_t* header, const std::vector<uint32_t>& words) {
    const uint32_t n = static_cast<uint32_t>(words.size());
    auto at = [&](int k) { return CodeRef::at(0, header[k] % n); };
    State s0 = State::own(at(0)), s1 = State::own(at(1), 0, 1), s2 = State::own(at(2), 1, 2),
          s3 = State::own(at(3));
    s0.events = {{40, 1, 1, at(4)}};
    s1.events = {{1, 1, 1, at(5)}};
    s2.events = {{1, 1, 1, at(5)}};
    s0.messages = {{10, 0, 0, 1, at(6)}};
    s1.messages = {{11, 0, 0, 1, at(6)}};
    s2.messages = {{12, 0, 0, 1, at(6)}};
    s3.messages = {{13, 0, 0, 1, at(6)}};
    Machine m;
    m.globals = 4;
    m.initialState = header[7] & 3;
    m.code.words = words;
    m.states = {s0, s1, s2, s3};
    ClassModel c;
    c.name = "Fuzz";
    c.strings = {"a", "bc"};
    c.machines = {m};
    return c;
}

std::vector<uint8_t> input(const uint8_t (&header)[kHeader], const Code& code) {
    std::vector<uint8_t> bytes(header, header + kHeader);
    for (uint32_t w : code.words)
        for (int k = 0; k < 4; k++)
            bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
    return bytes;
}

void check_idle(s32* top) {
    if (g_piStackTop != top || g_iStopThread || g_pBSObject || g_pbmtThread) std::abort();
}

} // namespace fuzz_script_machine

SHOOTER_FUZZ_TARGET(script_machine, data, size) {
    if (size < kHeader + 4) return;
    std::vector<uint32_t> words;
    for (size_t at = kHeader; at + 4 <= size && words.size() < kMaxWords; at += 4)
        words.push_back(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                        uint32_t(data[at + 3]) << 24);

    static TriggerObject triggers[2]; // below 4 GiB: scripts see their addresses
    g_pTriggerObjects = triggers;
    g_pNumTriggers = 2;
    g_uBSInstructionBudget = 5000;
    {
        ScriptHost host(16);
        host.bind(bif_table(), {{"Pop", bif_pop},
                                {"Seven", bif_seven},
                                {"Sum", bif_sum},
                                {"Scratch", bif_scratch},
                                {"Properties", bif_properties},
                                {"Nest", bif_nest}});
        BSRegisterScriptRegion(g_scratch, sizeof g_scratch, true, "scratch");
        BSRegisterScriptRegion(g_properties, sizeof g_properties, false, "properties");
        s32* idle = g_piStackTop;
        if (host.load(fuzz_class(data, words))) {
            g_object = nullptr;
            g_nested = 0;
            BSObject* object = host.create("Fuzz", &triggers[0]);
            check_idle(idle);
            if (!object) std::abort(); // only a full pool or a missing class refuses one
            BSMachineThread_struct* thread = ScriptHost::thread(object, 0);
            g_object = object;
            g_handler = &thread->m_pMachine->m_pStates.get()[0]->m_pEventHandlers.get()[0];
            BSMachineRunEventHandler(object, thread, g_handler, data[7] >> 2, object);
            check_idle(idle);
            const BSCode_StateTableEntry_struct* state = thread->m_pState;
            BSMachineRunMessageHandler(object, thread, &state->m_pMessageHandlers.get()[0], 1, object, object,
                                       &triggers[1]);
            check_idle(idle);
            g_object = nullptr;
            g_handler = nullptr;
        }
    }
    g_uBSInstructionBudget = BS_DEFAULT_INSTRUCTION_BUDGET;
    g_pTriggerObjects = nullptr;
    g_pNumTriggers = 0;
}

SHOOTER_FUZZ_SEEDS(script_machine, seeds) {
    const uint8_t plain[kHeader] = {0, 0, 0, 0, 0, 0, 0, 0};
    seeds.add("counting_loop", input(plain, counting_loop(50)));
    seeds.add("counting_loop_globals", input(plain, counting_loop_globals(50)));
    seeds.add("call_loop", input(plain, call_loop(20)));
    seeds.add("ten_instructions", input(plain, ten_instruction_handler()));
    seeds.add("factorial", input(plain, factorial(6)));

    // State changes: entry codes at 0 (BREAK), the handler NEXTSTATE to its data, exits that complete.
    CodeBuilder states;
    states.label("entry").brk();
    states.label("go").lw(0).nextstate().brk();
    states.label("exit").lw(0).nextstate().brk();
    states.label("message").lw(0).sg(1).gp(3, 1).sg(2).gp(5).sg(3).brk();
    const Code s = states.finish();
    auto offset = [&](const char* label) { return static_cast<uint8_t>(s.labels.at(label)); };
    for (uint8_t initial = 0; initial < 4; initial++)
        for (uint8_t target = 0; target < 4; target++) {
            const uint8_t header[kHeader] = {0,
                                             0,
                                             0,
                                             0,
                                             offset("go"),
                                             offset("exit"),
                                             offset("message"),
                                             static_cast<uint8_t>(target << 2 | initial)};
            seeds.add("states" + std::to_string(initial) + std::to_string(target), input(header, s));
        }

    // Built-ins, strings and script memory.
    BifTable t = bif_table();
    CodeBuilder mem(0, &t);
    mem.label("entry").builtin("Scratch", -1, 0).lm(1).builtin("Seven", -1, 0).builtin("Sum", 1, 2).sg(0);
    mem.push_int(5).builtin("Scratch", -1, 0).sm(2).builtin("Properties", -1, 0).lm(3).sg(1);
    mem.ls(1).builtin("Pop", 1, 0).builtin("Nest", 0, 0).brk();
    mem.label("handler").lw(0).push_int(1).arith(BS_OP_SUB, BS_TYPE_INT, BS_TYPE_INT).sw(0).brk();
    const Code m = mem.finish();
    const uint8_t header[kHeader] = {0, 0, 0, 0, static_cast<uint8_t>(m.labels.at("handler")), 0, 0, 0};
    seeds.add("builtins", input(header, m));
}
