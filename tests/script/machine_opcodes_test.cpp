// The opcodes, on code assembled with tools/script: each case leaves one word that the entry code
// stores in global 0. Then calls, built-ins, strings, trigger properties and the run starts.

#include "tests/script/machine_fixture.h"

#include "tools/script/code_samples.h"

#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace tools::script;
using scripttest::MachineTest;
using scripttest::one_machine;

// The bits of a float as a machine word, not its value converted: 5.5 gives 0x40B00000.
s32 fw(float f) {
    return std::bit_cast<s32>(f);
}

// The expected result is a raw word, so float results are compared bit for bit, infinities and
// signs included.
struct OpCase {
    const char* name;
    std::function<void(CodeBuilder&)> code;
    s32 expected;
};

CodeBuilder& pi(CodeBuilder& b, s32 v) {
    return b.push_int(v);
}
CodeBuilder& pf(CodeBuilder& b, float v) {
    return b.push_float(v);
}

constexpr u8 kInt = BS_TYPE_INT, kFloat = BS_TYPE_FLOAT;

// Builds the table from small functions that emit code. They run only after this function has
// returned, so the helper lambdas capture by value; references to their parameters would dangle.
std::vector<OpCase> op_cases() {
    // Emits the left operand, then the right one, so the right one is on top when the operator
    // runs.
    auto two = [](std::function<void(CodeBuilder&)> l, std::function<void(CodeBuilder&)> r, BSOpcode op,
                  u8 lt, u8 rt) {
        return [=](CodeBuilder& b) {
            l(b);
            r(b);
            b.arith(op, lt, rt);
        };
    };
    auto i = [](s32 v) { return [=](CodeBuilder& b) { pi(b, v); }; };
    auto f = [](float v) { return [=](CodeBuilder& b) { pf(b, v); }; };
    // Like two, but with the operand pair written out, for pairs that name a type other than int
    // or float. The low byte is the left operand's type and the high byte the right one's: 0x0203
    // is a float on the left and an int on the right.
    auto raw = [](std::function<void(CodeBuilder&)> l, std::function<void(CodeBuilder&)> r, BSOpcode op,
                  u16 pair) {
        return [=](CodeBuilder& b) {
            l(b);
            r(b);
            b.word(BSMakeInstruction(op, pair));
        };
    };
    // Several rows pin down results that plain C++ arithmetic leaves undefined: INT_MAX + 1 and
    // the negation of INT_MIN wrap, casts of 3e9 and -3e9 saturate, and a NaN becomes INT_MIN.
    // Float division by 0 is no error, unlike the int one.
    return {
        {"ADD 0x0203 on (2.5, 3)", two(f(2.5f), i(3), BS_OP_ADD, kFloat, kInt), fw(5.5f)},
        {"ADD 0x0302 on (3, 2.5)", two(i(3), f(2.5f), BS_OP_ADD, kInt, kFloat), fw(5.5f)},
        {"ADD int", two(i(2), i(3), BS_OP_ADD, kInt, kInt), 5},
        {"ADD float", two(f(2.5f), f(0.25f), BS_OP_ADD, kFloat, kFloat), fw(2.75f)},
        {"ADD int wraps", two(i(INT_MAX), i(1), BS_OP_ADD, kInt, kInt), INT_MIN},
        {"ADD pair 0x0404 gives 0", raw(f(2.5f), i(3), BS_OP_ADD, 0x0404), 0},
        {"ADD pair 0x0201 gives 0", raw(i(2), i(3), BS_OP_ADD, 0x0201), 0},
        {"LT pair 0x0002 gives 0", raw(i(1), i(3), BS_OP_LT, 0x0002), 0},
        {"SUB int", two(i(2), i(5), BS_OP_SUB, kInt, kInt), -3},
        {"SUB float", two(f(1.5f), f(0.25f), BS_OP_SUB, kFloat, kFloat), fw(1.25f)},
        {"MULT int", two(i(-4), i(5), BS_OP_MULT, kInt, kInt), -20},
        {"MULT float by int", two(f(2.5f), i(2), BS_OP_MULT, kFloat, kInt), fw(5.0f)},
        {"DIV int truncates", two(i(7), i(2), BS_OP_DIV, kInt, kInt), 3},
        {"DIV int truncates towards 0", two(i(-7), i(2), BS_OP_DIV, kInt, kInt), -3},
        {"DIV int by a negative", two(i(7), i(-2), BS_OP_DIV, kInt, kInt), -3},
        {"DIV float", two(f(1.0f), f(4.0f), BS_OP_DIV, kFloat, kFloat), fw(0.25f)},
        {"DIV float by 0 is infinite", two(f(1.0f), f(0.0f), BS_OP_DIV, kFloat, kFloat), fw(INFINITY)},
        {"DIV int by float", two(i(1), f(4.0f), BS_OP_DIV, kInt, kFloat), fw(0.25f)},
        {"CAST 2 on -1.7", [](CodeBuilder& b) { pf(b, -1.7f).cast(kInt); }, -1},
        {"CAST 2 on 1.9", [](CodeBuilder& b) { pf(b, 1.9f).cast(kInt); }, 1},
        {"CAST 2 saturates high", [](CodeBuilder& b) { pf(b, 3e9f).cast(kInt); }, INT_MAX},
        {"CAST 2 saturates low", [](CodeBuilder& b) { pf(b, -3e9f).cast(kInt); }, INT_MIN},
        {"CAST 2 on NaN", [](CodeBuilder& b) { pf(b, std::numeric_limits<float>::quiet_NaN()).cast(kInt); },
         INT_MIN},
        {"CAST 3 on -5", [](CodeBuilder& b) { pi(b, -5).cast(kFloat); }, fw(-5.0f)},
        {"NEG 2", [](CodeBuilder& b) { pi(b, 5).neg(kInt); }, -5},
        {"NEG 2 of INT_MIN", [](CodeBuilder& b) { pi(b, INT_MIN).neg(kInt); }, INT_MIN},
        {"NEG 3", [](CodeBuilder& b) { pf(b, 2.5f).neg(kFloat); }, fw(-2.5f)},
        {"EQ int", two(i(3), i(3), BS_OP_EQ, kInt, kInt), 1},
        {"EQ float and int", two(f(3.0f), i(3), BS_OP_EQ, kFloat, kInt), 1},
        {"NE int and float", two(i(3), f(3.5f), BS_OP_NE, kInt, kFloat), 1},
        {"NE int", two(i(3), i(3), BS_OP_NE, kInt, kInt), 0},
        {"LT int", two(i(1), i(2), BS_OP_LT, kInt, kInt), 1},
        {"LT float", two(f(2.0f), f(1.0f), BS_OP_LT, kFloat, kFloat), 0},
        {"GT int", two(i(2), i(1), BS_OP_GT, kInt, kInt), 1},
        {"LTE int", two(i(2), i(2), BS_OP_LTE, kInt, kInt), 1},
        {"GTE int and float", two(i(1), f(1.5f), BS_OP_GTE, kInt, kFloat), 0},
        {"GTE float", two(f(1.5f), f(1.5f), BS_OP_GTE, kFloat, kFloat), 1},
        {"AND",
         [](CodeBuilder& b) {
             pi(b, 2);
             pi(b, 0).op(BS_OP_AND);
         },
         0},
        {"AND of two non-zero words",
         [](CodeBuilder& b) {
             // AND is logical: a bitwise one would give 2 for these operands.
             pi(b, 2);
             pi(b, -1).op(BS_OP_AND);
         },
         1},
        {"OR of zeros",
         [](CodeBuilder& b) {
             pi(b, 0);
             pi(b, 0).op(BS_OP_OR);
         },
         0},
        {"OR",
         [](CodeBuilder& b) {
             pi(b, 0);
             // The result is 1 and not 5, as OR also reduces its operands to true or false.
             pi(b, 5).op(BS_OP_OR);
         },
         1},
        {"NOT 0", [](CodeBuilder& b) { pi(b, 0).op(BS_OP_NOT); }, 1},
        {"NOT 7", [](CodeBuilder& b) { pi(b, 7).op(BS_OP_NOT); }, 0},
        {"BNE treats -0.0 as true",
         [](CodeBuilder& b) {
             // BNE tests the word and not the float value: -0.0 is 0x80000000, which is not 0, so
             // there is no jump and 1 is pushed.
             pf(b, -0.0f).bne("else");
             // The jump over the other branch keeps the case at one word on the stack.
             pi(b, 1).jmp("end").label("else");
             pi(b, 2).label("end");
         },
         1},
        {"BNE jumps on 0",
         [](CodeBuilder& b) {
             pi(b, 0).bne("else");
             pi(b, 1).jmp("end").label("else");
             pi(b, 2).label("end");
         },
         2},
        {"LW and SW address frame words",
         [](CodeBuilder& b) {
             pi(b, 11);
             // LW copies word 0, the 11, to the top and SW writes it over the 22 in word 1. Had SW
             // missed its word, the last LW would give 22.
             pi(b, 22).lw(0).sw(1).pop(1).lw(1);
         },
         11},
        {"POP drops words",
         [](CodeBuilder& b) {
             pi(b, 1);
             pi(b, 2);
             pi(b, 3).pop(2);
         },
         1},
        {"SG and LG", [](CodeBuilder& b) { pi(b, 9).sg(2).lg(2); }, 9},
        {"TRACE does nothing", [](CodeBuilder& b) { pi(b, 4).op(BS_OP_TRACE); }, 4},
    };
}

class MachineOpcodes : public MachineTest {};

TEST_F(MachineOpcodes, EveryCaseLeavesItsWord) {
    for (const OpCase& c : op_cases()) {
        SCOPED_TRACE(c.name);
        CodeBuilder b;
        c.code(b);
        // Takes the one word the case left and makes it visible from outside the run.
        b.sg(0).brk();
        BSObject* object = run_entry(b);
        ASSERT_NE(object, nullptr) << reports();
        EXPECT_EQ(global(object, 0), c.expected) << std::hex << global(object, 0);
        // A case that faulted would leave 0 in global 0, which is also the right answer for some
        // rows, so the reports are checked too.
        EXPECT_EQ(reports().find("ERROR"), std::string::npos) << reports();
        // The next round replaces the class "Probe", so its object has to go first.
        host->destroy(object);
    }
}

// NEG and CAST take any operand type: a class using types 0 to 7 loads, NEG of a type other than
// 2 or 3 stores 0 and CAST to one leaves the word as it was.
TEST_F(MachineOpcodes, NegAndCastOfEveryTypeLoadAndRun) {
    CodeBuilder b;
    // Each type fills four globals, 4t to 4t + 3, which makes 32 for the eight types and is the
    // count given to run_entry.
    for (u8 t = 0; t < 8; t++) {
        pi(b, 7).neg(t).sg(4 * t);
        pf(b, 2.5f).neg(t).sg(4 * t + 1);
        pf(b, -1.7f).cast(t).sg(4 * t + 2);
        pi(b, -5).cast(t).sg(4 * t + 3);
    }
    b.brk();
    BSObject* object = run_entry(b, 32);
    ASSERT_NE(object, nullptr) << reports();
    for (u8 t = 0; t < 8; t++) {
        SCOPED_TRACE(int(t));
        s32 negInt = t == kInt ? -7 : t == kFloat ? s32(0x80000007u) : 0; // NEG 3 flips the sign bit
        // The opcode trusts its type operand and not the word. NEG 2 of the float 2.5 negates
        // 0x40200000 as an integer and gives 0xBFE00000, which is not the float -2.5.
        s32 negFloat = t == kInt ? -fw(2.5f) : t == kFloat ? fw(-2.5f) : 0;
        // CAST names the target type and takes the word to be of the other one, so CAST 3 converts
        // the bits of -1.7 as if they were an int.
        s32 castFloat = t == kInt ? -1 : t == kFloat ? fw(float(fw(-1.7f))) : fw(-1.7f);
        s32 castInt = t == kInt ? INT_MIN : t == kFloat ? fw(-5.0f) : -5; // -5 read as a float is a NaN
        EXPECT_EQ(global(object, 4 * t), negInt);
        EXPECT_EQ(global(object, 4 * t + 1), negFloat);
        EXPECT_EQ(global(object, 4 * t + 2), castFloat);
        EXPECT_EQ(global(object, 4 * t + 3), castInt);
    }
    EXPECT_EQ(reports().find("ERROR"), std::string::npos) << reports();
    host->destroy(object);
}

// The registers outside any run are those of the idle machine, whatever the runs did.
TEST_F(MachineOpcodes, ARunLeavesTheRegistersAsItFoundThem) {
    s32* top = g_piStackTop;
    s32* frame = g_piFrame;
    // An arbitrary index that differs from an idle default, so that a register put back can be
    // told from one merely reset.
    g_iCurrentBIFIndex = 7;
    CodeBuilder b;
    pi(b, 1);
    // The run ends with two words still on its stack; the top must go back all the same.
    pi(b, 2).brk();
    BSObject* object = run_entry(b);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(g_piStackTop, top);
    EXPECT_EQ(g_piFrame, frame);
    EXPECT_EQ(g_iCurrentBIFIndex, 7);
    EXPECT_EQ(g_pBSObject, nullptr);
    EXPECT_EQ(g_pbmtThread, nullptr);
    EXPECT_EQ(g_iStopThread, 0);
    // Where the run stopped is stored; BREAK 1 after the two pushes: word 5.
    EXPECT_EQ(thread(object)->m_piInstruction.get(),
              BSResolveCodeAddress(thread(object)->m_pMachine, BSMakeCodeAddress(0, 5)));
}

TEST_F(MachineOpcodes, LsPushesTheAddressOfAStringOfTheClass) {
    CodeBuilder b;
    // The strings are fetched in reverse order, so a machine that ignored the operand would be
    // noticed.
    b.ls(1).sg(0).ls(0).sg(1).brk();
    BSObject* object = run_entry(b, 4, {"first", "second"});
    ASSERT_NE(object, nullptr);
    // The word is made unsigned before it is widened. Otherwise an address with its top bit set
    // would be sign-extended into a wrong 64-bit pointer.
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<u32>(global(object, 0)))),
                 "second");
    // LS pushes the very word held in the class's string table, not the address of a copy.
    EXPECT_EQ(static_cast<u32>(global(object, 1)), object->m_pClass->m_pStrings.get()[0].word());
}

// --- calls ------------------------------------------------------------------------------------------

// Built-ins that record what the tests look at.
struct Seen {
    std::vector<ptrdiff_t> depths; // words in the current frame (top - frame + 1) at each probe
    int bifIndex = -1;
};
Seen g_seen;

void bif_probe(s32** top, void*) {
    // The top points at the last word in use, hence the + 1: an empty frame has the top one below
    // the frame and gives 0.
    g_seen.depths.push_back(*top - g_piFrame + 1);
    g_seen.bifIndex = g_iCurrentBIFIndex;
}

// Two arguments and a result (P = 1, A = 2): the result replaces the first argument.
void bif_sum(s32** top, void*) {
    const BuiltInFunctionStruct& row = g_pBuiltInFunctions[g_iCurrentBIFIndex];
    // Points one word below the first argument, so the arguments are base[1] and base[2].
    s32* base = *top - row.m_iArgs;
    // Read before the top moves: with a pop count of 1 the result lands on base[1], the first
    // argument.
    s32 sum = base[1] + base[2];
    *top -= row.m_iPop;
    **top = sum;
}

// No arguments and a result (P = -1): the stack grows by one word.
void bif_answer(s32** top, void*) {
    *top -= g_pBuiltInFunctions[g_iCurrentBIFIndex].m_iPop;
    **top = 42;
}

class MachineCalls : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The record is a global, so depths from an earlier test would otherwise stay in the list.
        g_seen = {};
    }
    BifTable bifs;
    // Call it when the code is assembled, as the builder adds the rows while it emits calls, and
    // before run_entry, which already runs them.
    void bind() { host->bind(bifs, {{"Probe", bif_probe}, {"Sum", bif_sum}, {"Answer", bif_answer}}); }
};

TEST_F(MachineCalls, ACallWithAResultReplacesItsFirstArgument) {
    CodeBuilder b(0, &bifs);
    pi(b, 1);
    pi(b, 2);
    // The first probe sees the result alone, depth 1, and the second an empty frame after SG has
    // taken it, depth 0.
    pi(b, 3).fncall(3, "f").builtin("Probe", 0, 0).sg(0).builtin("Probe", 0, 0).brk();
    // f(a, b, c) = 100a + 10b + c
    b.label("f").lw(0);
    pi(b, 100).arith(BS_OP_MULT, kInt, kInt).lw(1);
    // With 1, 2 and 3 the sum is 100 + 20 + 3 = 123. Three different weights make a swapped or
    // misread argument show up in the result.
    pi(b, 10).arith(BS_OP_MULT, kInt, kInt).arith(BS_OP_ADD, kInt, kInt).lw(2).arith(BS_OP_ADD, kInt, kInt).ret(3, true);
    bind();
    BSObject* object = run_entry(b);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(global(object, 0), 123);
    EXPECT_EQ(g_seen.depths, (std::vector<ptrdiff_t>{1, 0}));
    EXPECT_EQ(reports(), "");
}

TEST_F(MachineCalls, ACallWithoutAResultDropsItsArguments) {
    CodeBuilder b(0, &bifs);
    // The 7 is not an argument: it lies below the two and must survive the call.
    pi(b, 7);
    pi(b, 5);
    pi(b, 3).fncall(2, "g").builtin("Probe", 0, 0).sg(0).brk();
    // SUB takes the lower word minus the top one, so 5 - 3 = 2 goes to global 1. SG has emptied
    // the working words by the time of the probe, which leaves only what the call itself put in
    // the frame.
    b.label("g").lw(0).lw(1).arith(BS_OP_SUB, kInt, kInt).sg(1).builtin("Probe", 0, 0).ret(2, false);
    bind();
    BSObject* object = run_entry(b);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(global(object, 1), 2);
    EXPECT_EQ(global(object, 0), 7) << "the word below the arguments is on top again";
    // In g: the two arguments, the saved frame and the return address.
    EXPECT_EQ(g_seen.depths, (std::vector<ptrdiff_t>{4, 1}));
}

TEST_F(MachineCalls, RecursiveCallsNestAndUnwind) {
    // fact(n) = n < 2 ? 1 : n * fact(n - 1): frames nest and unwind through RETURN.
    CodeBuilder b;
    // 10! is 3628800, which fits in a machine word.
    pi(b, 10).fncall(1, "fact").sg(0).brk();
    add_factorial(b);
    BSObject* object = run_entry(b);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(global(object, 0), 3628800);
    EXPECT_EQ(reports(), "");
}

TEST_F(MachineCalls, BuiltInsPopByTheirRowAndLeaveTheirResult) {
    CodeBuilder b(0, &bifs);
    pi(b, 4);
    // Sum pops one word net and turns 4 and 5 into 9. Answer has a negative pop count, so it
    // raises the top by one word for its 42, and the probe then finds depth 1.
    pi(b, 5).builtin("Sum", 1, 2).sg(0).builtin("Answer", -1, 0).builtin("Probe", 0, 0).sg(1).brk();
    bind();
    BSObject* object = run_entry(b);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(global(object, 0), 9);
    EXPECT_EQ(global(object, 1), 42);
    EXPECT_EQ(g_seen.depths, (std::vector<ptrdiff_t>{1}));
    // Rows are numbered by first use: Sum 0, Answer 1, Probe 2.
    EXPECT_EQ(g_seen.bifIndex, 2) << "the row being called";
}

// --- run starts -------------------------------------------------------------------------------------

TEST_F(MachineCalls, EventAndMessageHandlersFindTheirFrameWords) {
    CodeBuilder b;
    b.label("entry").brk();
    // Copies each frame word to the global of the same number. An event handler gets its argument
    // in word 0 and the sender in word 1; a message handler also gets the receiver in 2 and the
    // trigger object in 3.
    b.label("event").lw(0).sg(0).lw(1).sg(1).brk();
    b.label("message").lw(0).sg(0).lw(1).sg(1).lw(2).sg(2).lw(3).sg(3).brk();
    State s = State::own("entry");
    s.events = {{40, 1, 1, "event"}};
    s.messages = {{12, 0, 0, 1, "message"}};
    ASSERT_NE(host->load(one_machine("Handlers", b.finish(), {s})), nullptr);
    BSObject* object = host->create("Handlers");
    BSObject* sender = host->create("Handlers");
    ASSERT_NE(object, nullptr);
    const BSCode_StateTableEntry_struct* state = thread(object)->m_pState;

    BSMachineRunEventHandler(object, thread(object), &state->m_pEventHandlers.get()[0], 0x1234, sender);
    EXPECT_EQ(global(object, 0), 0x1234);
    // Object pointers travel as 32-bit words, so the comparison is made on that form.
    EXPECT_EQ(static_cast<u32>(global(object, 1)), ptr32<BSObject>(sender).word());

    TriggerObject trigger;
    BSMachineRunMessageHandler(object, thread(object), &state->m_pMessageHandlers.get()[0], 77, sender,
                               object, &trigger);
    // Globals 0 and 1 still held the event's words, so 77 here shows that the message handler
    // wrote its own.
    EXPECT_EQ(global(object, 0), 77);
    EXPECT_EQ(static_cast<u32>(global(object, 1)), ptr32<BSObject>(sender).word());
    EXPECT_EQ(static_cast<u32>(global(object, 2)), ptr32<BSObject>(object).word());
    EXPECT_EQ(static_cast<u32>(global(object, 3)), ptr32<TriggerObject>(&trigger).word());
    EXPECT_EQ(reports(), "");
}

// GP reads a property of the current object's trigger (source 0) or of the trigger object in frame
// word 3 (the sender's, in a message handler). An event handler's word 3 is never set: it counts
// only when it names one of the level's trigger objects.
TEST_F(MachineCalls, GpReadsOnlyLiveTriggerObjects) {
    // Three fixed records: channel 7 is the start method, channel 9 Proximity1 / 16 as float bits.
    KVT_core_Struct records[3] = {};
    TriggerObject triggers[3];
    for (int i = 0; i < 3; i++) {
        records[i].header.kind = KIND_CORE;
        records[i].header.size = sizeof(KVT_core_Struct);
        records[i].childStartMethod = 70u + static_cast<u32>(i);
        // The values are 16, 32 and 48, which channel 9 returns as 1.0, 2.0 and 3.0, so each
        // result tells which trigger was read.
        records[i].proximity[0] = static_cast<s16>(16 * (i + 1));
        triggers[i].m_pData = &records[i];
    }
    // GP checks a source from the frame against this list, so it must be in place before the
    // handlers run.
    g_pTriggerObjects = triggers;
    g_pNumTriggers = 3;
    CodeBuilder b;
    b.label("entry").gp(7).sg(0).brk();
    // The same code serves the event and the message handler; they differ only in whether frame
    // word 3 was set.
    b.label("handler").gp(9, 1).sg(1).brk();
    State s = State::own("entry");
    s.events = {{40, 1, 1, "handler"}};
    s.messages = {{12, 0, 0, 1, "handler"}};
    ASSERT_NE(host->load(one_machine("Props", b.finish(), {s})), nullptr);

    BSObject* object = host->create("Props", &triggers[1]);
    EXPECT_EQ(global(object, 0), 71);
    BSObject* bare = host->create("Props");
    EXPECT_EQ(global(bare, 0), 0) << "no trigger object, nothing read";

    const BSCode_StateTableEntry_struct* state = thread(object)->m_pState;
    // The object's own trigger is number 1 and would give 2.0. The expected 3.0 can only come from
    // number 2, the one passed with the message.
    BSMachineRunMessageHandler(object, thread(object), &state->m_pMessageHandlers.get()[0], 0, bare, bare,
                               &triggers[2]);
    EXPECT_EQ(global(object, 1), std::bit_cast<s32>(3.0f)) << "the sender's trigger";

    // An event handler's frame word 3 is the stack word 5 above the current top.
    g_piStackTop[5] = 0x12345678;
    BSMachineRunEventHandler(object, thread(object), &state->m_pEventHandlers.get()[0], 0, nullptr);
    // The global held 3.0 from the message, so the 0 was stored by this run: an unknown source is
    // reported and reads as 0.
    EXPECT_EQ(global(object, 1), 0);
    EXPECT_NE(reports().find("GP source 0x12345678 is no trigger object"), std::string::npos) << reports();
    // The same stale word, now holding the address of a listed trigger object, is accepted, and 16
    // / 16 gives 1.0.
    g_piStackTop[5] = static_cast<s32>(ptr32<TriggerObject>(&triggers[0]).word());
    BSMachineRunEventHandler(object, thread(object), &state->m_pEventHandlers.get()[0], 0, nullptr);
    EXPECT_EQ(global(object, 1), std::bit_cast<s32>(1.0f));
    // The array is local to this test and ends with it, before TearDown destroys the host, so the
    // global pointer is cleared here.
    g_pTriggerObjects = nullptr;
    g_pNumTriggers = 0;
}

} // namespace
