// Script errors: what the machine refuses to do, one row per fault. Each row's entry code faults
// before it can store 1 in global 0; the run must end there with one error line, the thread keeping
// its state. Faults that verification catches refuse the class instead. Then nested runs: an inner
// run (from a built-in) leaves the outer run intact, whether it ends normally or in an error.

#include "tests/script/machine_fixture.h"

#include "source/scene/scenenode.h"
#include "tools/script/code_samples.h"

#include <climits>
#include <functional>

namespace {

using namespace tools::script;
using scripttest::count_of;
using scripttest::MachineTest;
using scripttest::one_machine;

constexpr u8 I = BS_TYPE_INT;

// Memory the rows reach with LM and SM.
// Two registered regions of two words with unregistered words between them, so that a read past
// the first region's end lands in no region whatever the compiler's layout of globals.
u32 g_scriptWords[6] = {11, 22, 0, 0, 33, 44};
// Regions are registered by their size in bytes: two words, so 8.
constexpr unsigned kRegionBytes = 2 * sizeof(u32);
u32* const g_writable = g_scriptWords;
// Words 4 and 5 (33 and 44). Words 2 and 3 stay unregistered, so LM of word 2 from g_writable
// meets the gap and not this region.
u32* const g_readOnly = g_scriptWords + 4;

// Machine words are 32 bits wide, so the cast drops the upper half of a wider pointer. The result
// can be turned back into the address only while the globals lie in the low 4 GB.
u32 word_of(const void* p) {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

// Moves the stack top by the row's pop count, nothing else.
void bif_pop(s32** top, void*) {
    *top -= g_pBuiltInFunctions[g_iCurrentBIFIndex].m_iPop;
}

// Moves the stack top far below the stack, whatever its row says (it writes nothing).
void bif_rogue(s32** top, void*) {
    *top = reinterpret_cast<s32*>(reinterpret_cast<uintptr_t>(*top) - 4096);
}

// One row. The message is searched for as a substring of the reports, so it can be just the part
// that tells this fault from the others.
struct Fault {
    const char* name;
    std::function<void(CodeBuilder&)> code; // faults; the fixture then stores 1 in global 0
    const char* message;
    std::function<void(CodeBuilder&)> after = nullptr; // functions, after the entry code
    bool refused = false;                              // verification refuses the class
};

// The numbers in the messages depend on how the test runs the rows: 4 globals, 2 strings and 1
// state make LG 4, LS 2 and state 9 out of range. In a function called without arguments, frame
// word 0 is the saved frame and word 1 the return address, so the two RETURN rows that tamper with
// them store to 0 and 1. The push loop spends two instructions a word, so the stack has to fill
// before the budget of 1000 runs out.
std::vector<Fault> faults() {
    return {
        {"opcode above 32", [](CodeBuilder& b) { b.word(33); }, "opcode above 32", nullptr, true},
        {"division by 0", [](CodeBuilder& b) { b.push_int(1).push_int(0).arith(BS_OP_DIV, I, I); },
         "division by 0"},
        {"INT_MIN / -1", [](CodeBuilder& b) { b.push_int(INT_MIN).push_int(-1).arith(BS_OP_DIV, I, I); },
         "division of INT_MIN by -1"},
        {"stack overflow", [](CodeBuilder& b) { b.label("more").push_int(1).jmp("more"); }, "stack overflow"},
        {"runaway recursion", [](CodeBuilder& b) { b.push_int(40).fncall(1, "fact"); }, "stack overflow",
         [](CodeBuilder& b) { add_factorial(b); }},
        {"ADD on an empty stack", [](CodeBuilder& b) { b.push_int(1).arith(BS_OP_ADD, I, I); },
         "stack underflow"},
        {"POP below the run's stack", [](CodeBuilder& b) { b.pop(1); }, "stack underflow"},
        {"POP above the stack", [](CodeBuilder& b) { b.pop(-100); }, "stack overflow"},
        {"built-in popping below the run's stack", [](CodeBuilder& b) { b.push_int(1).builtin("Pop", 2, 0); },
         "would leave the stack top outside the stack (pop 2)"},
        {"built-in pushing past the stack", [](CodeBuilder& b) { b.builtin("Pop", -100, 0); },
         "would leave the stack top outside the stack (pop -100)"},
        {"built-in reading below the stack", [](CodeBuilder& b) { b.builtin("Pop", 0, 10); },
         "takes 10 words below the top, more than the stack holds"},
        {"built-in moving the top against its row", [](CodeBuilder& b) { b.builtin("Rogue", 0, 0); },
         "left the stack top outside the stack"},
        {"LW past the stack", [](CodeBuilder& b) { b.lw(100); }, "LW of frame word 100 outside the stack"},
        {"LW below the run's frame", [](CodeBuilder& b) { b.lw(-1); },
         "LW of frame word -1 outside the stack"},
        {"SW past the stack", [](CodeBuilder& b) { b.push_int(1).sw(100); },
         "SW to frame word 100 outside the stack"},
        {"LG past the globals", [](CodeBuilder& b) { b.lg(4); }, "LG of global 4 of 4"},
        {"SG below the globals", [](CodeBuilder& b) { b.push_int(1).sg(-1); }, "SG to global -1 of 4"},
        {"LS past the strings", [](CodeBuilder& b) { b.ls(2); }, "LS of string 2 of 2"},
        {"LM outside every region", [](CodeBuilder& b) { b.push(0x10).lm(0); }, "LM of word 0 of 0x00000010"},
        {"LM across a region's end", [](CodeBuilder& b) { b.push(word_of(g_writable)).lm(2); },
         "outside the script regions"},
        {"LM of an unaligned word", [](CodeBuilder& b) { b.push(word_of(g_writable) + 2).lm(0); },
         "outside the script regions"},
        {"SM to a read-only region", [](CodeBuilder& b) { b.push_int(5).push(word_of(g_readOnly)).sm(0); },
         "outside the writable script regions"},
        {"BIFNCALL of a row past the table", [](CodeBuilder& b) { b.bifncall(99); },
         "BIFNCALL of row 99, outside the bif table"},
        {"BIFNCALL of a row without a function", [](CodeBuilder& b) { b.builtin("Unbound", 0, 0); },
         "which has no function"},
        {"RETURN to a frame outside the stack", [](CodeBuilder& b) { b.fncall(0, "f"); }, "outside the stack",
         [](CodeBuilder& b) { b.label("f").push_int(12345).sw(0).ret(0, false); }},
        {"RETURN to an overwritten address", [](CodeBuilder& b) { b.fncall(0, "f"); },
         "an address no call of this run left there",
         [](CodeBuilder& b) { b.label("f").lw(1).push_int(1).arith(BS_OP_ADD, I, I).sw(1).ret(0, false); }},
        {"RETURN without a call", [](CodeBuilder& b) { b.push_int(0).push_int(0).ret(0, false); },
         "an address no call of this run left there"},
        {"RETURN reading past the stack", [](CodeBuilder& b) { b.fncall(0, "f"); },
         "RETURN 200 reads frame words outside", [](CodeBuilder& b) { b.label("f").ret(200, false); }},
        {"NEXTSTATE past the states", [](CodeBuilder& b) { b.push_int(9).nextstate(); },
         "NEXTSTATE to state 9 of 1"},
        {"a loop without BREAK", [](CodeBuilder& b) { b.label("again").jmp("again"); },
         "1000 instructions without BREAK"},
    };
}

class MachineErrors : public MachineTest {
protected:
    // The base SetUp comes first because it makes the host and the report sink. A failed assertion
    // here keeps the test body from running without its regions.
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(BSRegisterScriptRegion(g_writable, kRegionBytes, true, "test words"));
        ASSERT_TRUE(BSRegisterScriptRegion(g_readOnly, kRegionBytes, false, "test properties"));
    }
};

TEST_F(MachineErrors, EveryFaultEndsTheRunWithOneLine) {
    // Low enough to end the endless loop quickly, and the number its message quotes. TearDown puts
    // the default back.
    g_uBSInstructionBudget = 1000;
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.name);
        // The count of error lines below is per row, so lines of the row before must not remain.
        reports().clear();
        // A new table for each row: it holds at most the one built-in that the row names, which
        // leaves row 99 well outside it.
        BifTable bifs;
        CodeBuilder b(0, &bifs);
        f.code(b);
        // The witness: if the run went on after the fault, global 0 would become 1.
        b.push_int(1).sg(0).brk();
        // Functions go behind the BREAK, so the entry code reaches them only through FNCALL and
        // cannot fall into them.
        if (f.after) f.after(b);
        // Must come before run_entry, since creating the object runs the entry code at once.
        // "Unbound" is left out of this list, which gives its row no function.
        host->bind(bifs, {{"Pop", bif_pop}, {"Rogue", bif_rogue}});
        BSObject* object = run_entry(b, 4, {"one", "two"});
        // A refused class never makes an object, so there are no globals or thread to look at and
        // nothing to destroy.
        if (f.refused) {
            EXPECT_EQ(object, nullptr);
            EXPECT_NE(reports().find(f.message), std::string::npos) << reports();
            continue;
        }
        ASSERT_NE(object, nullptr) << reports();
        EXPECT_EQ(global(object, 0), 0) << "the run ended at the fault";
        // Exactly one line with this prefix: a fault must be reported, and must not be followed by
        // further errors from the same run.
        EXPECT_EQ(count_of(reports(), "ERROR: script Probe machine 0 state 0 word 0x"), 1) << reports();
        EXPECT_NE(reports().find(f.message), std::string::npos) << reports();
        // The fault must not look like a state change or a stop request: the state index, the
        // flags and the global stop marker are all still 0.
        EXPECT_EQ(thread(object)->m_uStateIndex, 0);
        EXPECT_EQ(thread(object)->m_uFlags, 0);
        EXPECT_EQ(g_iStopThread, 0);
        // The next run_entry forgets the loaded classes and replaces "Probe", so no object of the
        // old class may be alive by then.
        host->destroy(object);
    }
}

// The error line names the class, machine, state and code address of the faulting instruction.
TEST_F(MachineErrors, TheLineLocatesTheFault) {
    CodeBuilder b;
    // TRACE is word 0 and each push takes two words, 1 to 2 and 3 to 4, so DIV is word 5. The
    // address in the report is that of the faulting instruction, not of the one after it.
    b.op(BS_OP_TRACE).push_int(1).push_int(0).arith(BS_OP_DIV, I, I).brk();
    ASSERT_NE(run_entry(b), nullptr);
    EXPECT_EQ(reports(), "ERROR: script Probe machine 0 state 0 word 0x00000005: division by 0\n");
}

TEST_F(MachineErrors, LmAndSmReachRegisteredRegions) {
    CodeBuilder b;
    // The operand of LM counts words from the address on the stack and is signed, while the
    // addition in the next statement is in bytes: 4 bytes up and one word back is word 0 again.
    b.push(word_of(g_readOnly)).lm(1).sg(0);      // 44
    b.push(word_of(g_writable) + 4).lm(-1).sg(1); // 11
    // SM takes the address from the top and the value from below it, so the value is pushed first.
    // Word 1 of the region changes from 22 to 77.
    b.push_int(77).push(word_of(g_writable)).sm(1).brk();
    BSObject* object = run_entry(b);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(global(object, 0), 44);
    EXPECT_EQ(global(object, 1), 11);
    EXPECT_EQ(g_writable[1], 77u);
    EXPECT_EQ(reports(), "");
    // The array is shared by the tests of this fixture, so the stored word is put back.
    g_writable[1] = 22;
}

TEST_F(MachineErrors, NextStateToAStateTheMachineDoesNotHave) {
    // A derived class whose state 1 is absent.
    CodeBuilder base;
    // The base has both states. The derived machine also counts two, so state 1 passes the range
    // check and is turned down for being absent, a different error from that of state 9 of 1.
    base.label("entry").brk();
    ClassModel b = one_machine("Base", base.finish(), {State::own("entry"), State::own("entry")}, 1);
    CodeBuilder code(1);
    code.label("entry").push_int(1).nextstate().push_int(1).sg(0).brk();
    ClassModel d = one_machine("Derived", code.finish(), {State::own("entry"), State::absent()}, 1);
    d.base = "Base";
    // The level agrees with the 1 given to the derived class's code builder.
    d.machines[0].level = 1;
    // The base has to be in the archive before the derived class is loaded, as "Derived" refers to
    // it by name.
    host->archive.put_class(b);
    ASSERT_NE(host->load(d), nullptr) << reports();
    BSObject* object = host->create("Derived");
    EXPECT_EQ(global(object, 0), 0);
    EXPECT_NE(reports().find("NEXTSTATE to state 1, which the machine does not have"), std::string::npos)
        << reports();
}

// --- nested runs -----------------------------------------------------------------------------------

struct Registers {
    const u32* ip;
    s32* top;
    s32* frame;
    int bif;
    BSObject* object;
    BSMachineThread_struct* thread;
    void* sceneNode;
    bool operator==(const Registers&) const = default;
};
Registers registers() {
    // The values are matched to the fields by position, so this order must follow the struct.
    return {g_piIP, g_piStackTop, g_piFrame, g_iCurrentBIFIndex, g_pBSObject, g_pbmtThread, g_pObj};
}

// Carries data between a test and the built-ins, which are plain functions and capture nothing.
// The test sets target and inner; the built-ins fill in the rest.
struct Nesting {
    BSObject* target = nullptr;
    const BSCode_EventHandlerEntry_struct* inner = nullptr;
    Registers before{}, after{};
    s32* innerFrame = nullptr;
    int innerBif = -1;
};
Nesting g_nest;

void bif_nest(s32**, void*) {
    g_nest.before = registers();
    // The 5 becomes word 0 of the nested handler's frame, where "inner" picks it up.
    BSMachineRunEventHandler(g_nest.target, BSGetThreadByIndex(0, g_nest.target), g_nest.inner, 5, nullptr);
    g_nest.after = registers();
}

// Called from inside the nested run, the one moment when that run's own registers can be seen.
void bif_inner(s32**, void*) {
    g_nest.innerFrame = g_piFrame;
    g_nest.innerBif = g_iCurrentBIFIndex;
}

class MachineNesting : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_nest = {};
        BifTable bifs;
        // Rows are numbered in order of first use: "Nest" gets row 0 and "Inner" row 1, the
        // indexes the tests expect.
        CodeBuilder b(0, &bifs);
        b.label("entry").brk();
        // Outer: 5 + 6 around the nested run.
        b.label("outer").push_int(5).push_int(6).builtin("Nest", 0, 0).arith(BS_OP_ADD, I, I).sg(0).brk();
        // After the two pushed words are dropped, frame word 0 must still be the handler's
        // argument and not a word of the outer run.
        b.label("inner").push_int(1).push_int(2).builtin("Inner", 0, 0).pop(2).lw(0).sg(1).brk();
        // The division 1 / 0 faults before SG, so global 1 keeps its 0.
        b.label("failing").push_int(1).push_int(0).builtin("Inner", 0, 0).arith(BS_OP_DIV, I, I).sg(1).brk();
        b.label("deep").builtin("Nest", 0, 0).brk();
        State s = State::own("entry");
        // handler(k) indexes this list, so its order is part of the tests: 0 outer, 1 inner, 2
        // failing, 3 deep.
        s.events = {{40, 1, 1, "outer"}, {41, 1, 1, "inner"}, {42, 1, 1, "failing"}, {43, 1, 1, "deep"}};
        ASSERT_NE(host->load(one_machine("Nest", b.finish(), {s})), nullptr);
        host->bind(bifs, {{"Nest", bif_nest}, {"Inner", bif_inner}});
        gameObject.SetSceneNode(&node);
        // Only this object has a game object. A nested run on the other one therefore works with a
        // different scene node register, which has to be put back afterwards.
        outer = host->create("Nest", nullptr, &gameObject);
        other = host->create("Nest");
    }

    // Both objects are of the same class, so an entry found through the outer one also serves for
    // runs on the other.
    const BSCode_EventHandlerEntry_struct* handler(int k) const {
        return &thread(outer)->m_pState->m_pEventHandlers.get()[k];
    }
    void run_outer() { BSMachineRunEventHandler(outer, thread(outer), handler(0), 0, nullptr); }

    BSObject* outer = nullptr;
    BSObject* other = nullptr;
    ISceneNode node;
    BSGO_Dummy gameObject;
};

TEST_F(MachineNesting, ANestedRunLeavesTheOuterRunIntact) {
    for (bool sameThread : {false, true}) {
        SCOPED_TRACE(sameThread ? "the same thread" : "another object");
        g_nest = {};
        g_nest.target = sameThread ? outer : other;
        g_nest.inner = handler(1);
        run_outer();
        EXPECT_EQ(g_nest.after, g_nest.before);
        EXPECT_EQ(g_nest.before.sceneNode, &node);
        EXPECT_EQ(g_nest.before.bif, 0);
        EXPECT_EQ(g_nest.innerBif, 1);
        // Frame words start above a gap, so the nested run's frame does not overlap the operands 5
        // and 6 that wait for the outer ADD.
        EXPECT_EQ(g_nest.innerFrame, g_nest.before.top + 2)
            << "the nested run starts two words above the top";
        EXPECT_EQ(global(outer, 0), 11);
        EXPECT_EQ(global(g_nest.target, 1), 5) << "the nested handler ran with its own frame";
        EXPECT_EQ(reports(), "");
    }
}

TEST_F(MachineNesting, AnErrorInANestedRunEndsOnlyThatRun) {
    g_nest.target = other;
    g_nest.inner = handler(2);
    run_outer();
    // An error must restore the registers just as a BREAK does; the outer ADD then still finds 5
    // and 6 and stores 11.
    EXPECT_EQ(g_nest.after, g_nest.before);
    EXPECT_EQ(global(outer, 0), 11);
    EXPECT_EQ(global(other, 1), 0);
    EXPECT_EQ(count_of(reports(), "division by 0"), 1) << reports();
}

// Runs nest until the stack is full: the run that does not fit is refused, or the one that fills the
// stack ends in an error; the others complete.
TEST_F(MachineNesting, NestingStopsWhereTheStackEnds) {
    g_nest.target = outer;
    g_nest.inner = handler(3); // nests itself, pushing nothing
    // Each level calls "Nest", which starts handler 3 again. As the handler pushes nothing, the
    // limit is met when a run is started and not by a push, hence the exact message below.
    BSMachineRunEventHandler(outer, thread(outer), handler(3), 0, nullptr);
    EXPECT_EQ(count_of(reports(), "ERROR"), 1) << reports();
    EXPECT_EQ(count_of(reports(), "stack overflow: no room for the run"), 1) << reports();

    reports().clear();
    g_nest.target = outer;
    // Each level now also holds 5 and 6, so the stack may end at a push or at a run start. The
    // check therefore looks only for the words both messages share.
    g_nest.inner = handler(0); // the outer handler again: each run nests another
    run_outer();
    EXPECT_EQ(count_of(reports(), "ERROR"), 1) << reports();
    EXPECT_EQ(count_of(reports(), "stack overflow"), 1) << reports();
    // The outermost run outlives the failure deep inside and completes its addition.
    EXPECT_EQ(global(outer, 0), 11);
}

} // namespace
