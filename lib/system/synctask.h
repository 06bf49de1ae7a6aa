#pragma once
// Synchronous tasks: callbacks that run on the thread that polls them with `SYNCTASK_run` (in the
// game always the main thread: the game loop, the loading loops and every blocking file wait poll
// once per pass), at a period counted in timer ticks.
//
// The table holds 16 tasks; a full table ignores further adds. Adds and deletes take no lock, so
// they are accepted only from the thread that set the table up with `SYNCTASK_init` (the main
// thread); a request from any other thread is reported and refused.
//
// A task that polls `SYNCTASK_run` itself (by waiting on a file, for example) is not called again
// from inside that poll; the other due tasks are.

// argument: the value passed to SYNCTASK_run; lateness: ticks the call is behind its due tick.
typedef int (*SYNCTASK_FUNC)(int argument, int lateness);

constexpr int SYNCTASK_MAX = 16;

void SYNCTASK_init();
// period -1: every poll; 0: at most once per tick; n: every n ticks. The first call is due
// `delay` ticks from now. Adding a registered task again updates its entry.
void SYNCTASK_add(SYNCTASK_FUNC task, int period, int delay);
void SYNCTASK_del(SYNCTASK_FUNC task); // a task that is not registered is ignored
int SYNCTASK_run(int argument);        // returns the OR of the results of the tasks that ran
