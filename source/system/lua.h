#pragma once
// The program's one Lua state, in which soldiers' reaction chunks run and the AI registers its
// aiming functions. `LUAInit` opens it at start-up (after `InitCORE`), `LUAShutdown` closes it
// before the restart between levels. `LUAEvaluateState` runs one chunk for one object and answers
// the state number the chunk chose with `SetStateChoice` (0 when it chose none or failed).
//
// Placeholder of the bindings until the soldiers exist: the state, `SetStateChoice` and the
// mathematics library are there; the soldier queries are not registered yet. Chunks are source text.
// `NightRunnerInit` and `NightRunnerLoop` are the start-up and per-frame hooks of the main program;
// they do nothing. Main thread only.

struct lua_State;

void LUAInit();
void LUAShutdown();
lua_State* LUAGetState();
void* LUAGetCurrentObject();
int LUAEvaluateState(void* object, const char* chunk, int size, const char* name);

void NightRunnerInit();
void NightRunnerLoop();
