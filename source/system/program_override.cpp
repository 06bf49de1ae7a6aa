// The test override of IsCoopProgram, shared by both programs (see program.h).
#include "source/system/program.h"

constinit int g_coopProgramOverride = -1;
