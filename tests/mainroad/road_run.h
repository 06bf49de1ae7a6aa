#pragma once
// The main road's long runs (docs/examples/start.input: power-on, the front end, START, the restart
// into level 1_1, 480 retraces after the restart on the virtual clock with the frames dumped), made
// once per program and kind and read by every test that checks them; and the level run, which
// plays further into level 1_1 for the tests of the level's first seconds. A run lives in
// <build>/mainroad-runs/<program>-<kind>/: the program's output, its exit, its dumped frames
// (frames/) and a marker written last. Under CTest the `RoadRuns` tests make them (fixture set-up
// tests) before the tests that read them; a test run on its own makes the run it needs when none is
// stored since the program was last built.

#include "tests/mainroad/run_program.h"
#include "tests/support/level_script.h"

#include <string>

namespace mainroad_test {

// --frames of the runs: retraces after the restart into level 1_1, whose first frame comes after its
// load (on its loading screen) and its intro film.
constexpr int kRoadFrames = 480 + shooter_test::kLevelOneStartRetraces;
constexpr int kRoadLimitSeconds = 240;
// The level run: its last frame is more than twelve seconds into the level.
constexpr int kLevelRunFrames = 760 + shooter_test::kLevelOneStartRetraces;

enum class RoadKind {
    Logged, // --log: the debug messages on; the graphics processor on its own thread
    GxSync, // no --log; the graphics processor on the game's thread (--gx-sync)
    Level,  // kLevelRunFrames, --log
};

struct RoadRun {
    ProgramRun run;
    std::string frames; // the folder of the dumped frames
};

// Runs `program` (a name in the build folder) along the main road and stores the run, replacing
// any stored one. False (with `error`) when the run cannot be stored.
bool MakeRoadRun(const std::string& program, RoadKind kind, RoadRun* out, std::string* error);

// The stored run, made first when there is none newer than the program.
bool ReadRoadRun(const std::string& program, RoadKind kind, RoadRun* out, std::string* error);

} // namespace mainroad_test
