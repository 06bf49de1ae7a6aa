// The program's answer to IsCoopProgram: built once for each program with its own SHOOTER_COOP.
#include "source/system/program.h"

bool IsCoopProgram() {
    if (g_coopProgramOverride >= 0) return g_coopProgramOverride != 0;
    return SHOOTER_COOP != 0;
}
