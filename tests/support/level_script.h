#pragma once
// Pad scripts that play level 1_1, for the tests and benchmarks that run the programs: the shared
// way in from power-on (docs/examples/to-level-1_1.input, which ends once the level runs its first
// frame), then what the caller adds, whose frames count from the level's first frame. Every script
// they write for the level starts here, so that a change on the way in (a new screen, a film) is
// made in that one file. Header only: the benchmarks, which do not link the test support library,
// use it too and pass the checkout's folder themselves.

#include "tools/input/input_script_writer.h"

#include <string>

namespace shooter_test {

// Retraces level 1_1's load takes on its loading screen (one frame of the bar and the badges per
// pass of the load's wait: about 90), with a few to spare.
constexpr int kLevelOneLoadRetraces = 100;
// Retraces the level's intro film takes between the end of level 1_1's load and its first frame: two
// seconds of film, the player's passes paced at 30 a second, and a few to spare.
constexpr int kLevelOneFilmRetraces = 130;
// `--frames` counts from the restart into the level, so a run that wants a number of the level's
// frames gives this on top of them: the load and the film.
constexpr int kLevelOneStartRetraces = kLevelOneLoadRetraces + kLevelOneFilmRetraces;

// The shared way into level 1_1 in the checkout `sourceDir`.
inline std::string WayIntoLevelOne(const std::string& sourceDir) {
    return sourceDir + "/docs/examples/to-level-1_1.input";
}

// A script that includes the way in: the lines added to it count from the level's first frame.
inline tools::input::InputScriptWriter LevelOneScript(const std::string& sourceDir) {
    tools::input::InputScriptWriter script;
    script.comment("from power-on into level 1_1; frames below count from the level's first frame");
    script.include(WayIntoLevelOne(sourceDir));
    return script;
}

} // namespace shooter_test
