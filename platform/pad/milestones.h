#pragma once
// Milestones: what the game tells the host as it goes, so that a scripted pad input can wait for
// them (`after EVENT` lines, docs/input-script.md). The game reports them itself, at the point
// where they happen, not through its debug log: they hold without `--log` and no message's text
// can fake one.
//
//   Level     level NAME ("1_1": mission, then level) runs its first frame; again after a restart
//             in place
//   Screen    the front end shows the package NAME ("shell.fng", the title)
//   Restart   the program came back through the boot stub (a restarted start)
//   MovieEnd  a film ended or was skipped (NAME: the film's file, for the log)
//
// `pad_report_milestone` is safe from any thread and any layer, costs a lock, and never waits.
// With `--log` each report is printed ("input: the game reports level 1_1 after retrace 412").

#include "platform/types.h"

namespace platform {

enum class Milestone : u8 { Level, Screen, Restart, MovieEnd };

// The word of a milestone in scripts and messages: "level", "screen", "restart", "movie-end".
const char* milestone_word(Milestone kind);

// The game reached `kind`; `name` is the level or the package (null or empty for the others).
void pad_report_milestone(Milestone kind, const char* name = nullptr);

// A film ended or was skipped: the movie player calls this once per film it played.
inline void pad_report_movie_end(const char* file = nullptr) {
    pad_report_milestone(Milestone::MovieEnd, file);
}

} // namespace platform
