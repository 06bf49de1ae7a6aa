// Assembled programs for the machine's benchmark and fuzz seeds.
#include "tools/script/code_samples.h"

namespace tools::script {

namespace {

// Builds small programs for the script machine by chaining CodeBuilder calls, with finish
// resolving their labels at the end. The two counting loops share one body that takes the load and
// store opcodes, and the factorial program appends its function after its own code.
constexpr uint8_t I = BS_TYPE_INT;

// The nine-instruction step over a load and a store of the counter.
Code count_up(CodeBuilder& b, BSOpcode load, BSOpcode store, int32_t n) {
    // The test comes after the step, and BNE branches when the word is 0, so the loop ends once
    // the counter is no longer below n. With n = 0 it still counts to 1.
    b.label("loop").op(load, 0).push_int(1).arith(BS_OP_ADD, I, I).op(store, 0);
    b.op(load, 0).push_int(n).arith(BS_OP_LT, I, I).bne("end").jmp("loop");
    b.label("end").brk();
    return b.finish();
}

} // namespace

Code counting_loop(int32_t n) {
    CodeBuilder b;
    return count_up(b, BS_OP_LW, BS_OP_SW, n);
}

Code counting_loop_globals(int32_t n) {
    CodeBuilder b;
    b.push_int(0).sg(0);
    return count_up(b, BS_OP_LG, BS_OP_SG, n);
}

Code call_loop(int32_t n) {
    CodeBuilder b;
    b.label("loop").push_int(1).push_int(2).push_int(3).fncall(3, "sum").pop(1);
    b.lw(0)
        .push_int(1)
        .arith(BS_OP_ADD, I, I)
        .sw(0)
        .lw(0)
        .push_int(n)
        .arith(BS_OP_LT, I, I)
        .bne("end")
        .jmp("loop");
    b.label("end").brk();
    b.label("sum").lw(0).lw(1).arith(BS_OP_ADD, I, I).lw(2).arith(BS_OP_ADD, I, I).ret(3, true);
    return b.finish();
}

Code ten_instruction_handler() {
    CodeBuilder b;
    b.lw(0).push_int(1).arith(BS_OP_ADD, I, I).sg(0);
    b.lg(1).push_int(2).arith(BS_OP_MULT, I, I).sg(1).op(BS_OP_TRACE).brk();
    return b.finish();
}

Code factorial(int32_t n) {
    CodeBuilder b;
    b.push_int(n).fncall(1, "fact").sg(0).brk();
    return add_factorial(b).finish();
}

CodeBuilder& add_factorial(CodeBuilder& b) {
    b.label("fact").lw(0).push_int(2).arith(BS_OP_LT, I, I).bne("recurse").push_int(1).ret(1, true);
    // The first load of n stays on the stack below the call's result for the MULT: 3 gives 3 x (2
    // x 1) = 6, as an argument below 2 returns 1.
    b.label("recurse").lw(0).lw(0).push_int(1).arith(BS_OP_SUB, I, I).fncall(1, "fact");
    return b.arith(BS_OP_MULT, I, I).ret(1, true);
}

} // namespace tools::script
