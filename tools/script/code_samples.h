#pragma once
// Assembled programs for the script machine's benchmark and the seeds of its fuzz target. Each is
// a handler: it starts with frame word 0 = the event data (0 for the loops) and ends with BREAK.

#include "tools/script/code_writer.h"

#include <cstdint>

namespace tools::script {

// Counts frame word 0 up to n, nine instructions a step (LW, PUSH, ADD, SW, LW, PUSH, LT, BNE, JMP).
Code counting_loop(int32_t n);
// The same over global 0, which it sets to 0 first.
Code counting_loop_globals(int32_t n);
constexpr uint32_t kCountingLoopStep = 9;

// Calls a three-argument function (the sum of its arguments) n times, dropping the result, and counts
// the calls in frame word 0: twenty instructions a step, six of them in the function.
Code call_loop(int32_t n);
constexpr uint32_t kCallLoopStep = 20;

// Ten instructions: global 0 = frame word 0 + 1, global 1 = global 1 x 2, TRACE, BREAK.
Code ten_instruction_handler();

// n! by recursion into global 0; `add_factorial` adds the function alone, at label "fact" (one
// argument, with a result).
Code factorial(int32_t n);
CodeBuilder& add_factorial(CodeBuilder& b);

} // namespace tools::script
