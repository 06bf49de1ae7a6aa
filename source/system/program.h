#pragma once
// Which of the two programs is running. `shooter` and `shooter_coop` share one code base; the rules
// that belong to `shooter_coop` alone ask `IsCoopProgram()`, while the rules of a two-player game
// ask `g_bCoopMultiplayer` (a co-op level of `shooter_coop`). The answer is fixed by the program's
// per-program unit (source/system/program.cpp, built once per program); a test or fuzz target
// may override it for its own run (tests/support/coop_program.h) so that one test program checks
// both programs' rules. Main thread.

bool IsCoopProgram();

// The override a test sets: -1 none (the program's own answer), 0 `shooter`, 1 `shooter_coop`.
extern int g_coopProgramOverride;
