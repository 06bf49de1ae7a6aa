#pragma once
// Runs one of the built programs as a child process with its output (standard output and error
// together) captured, bounded by a wall-clock limit after which the child is killed. The child gets
// this process's environment without the variables a restart passes on (SHOOTER_*), so it starts
// as a power-on start.

#include <string>
#include <vector>

namespace mainroad_test {

struct ProgramRun {
    int status = -1;       // exit status; -1 when it did not exit normally
    bool timedOut = false; // killed at the limit
    long peakKilobytes = 0; // the child's peak resident memory, restarts (re-execs) included
    std::string output;
};

// With `stopAt` given, the child is asked to stop (SIGINT, which the program takes as a quit: it
// stops at its next retrace with status 0) once a line of its output contains that text. A run on
// the real clock can then give a milestone all the retraces it needs on a slow or busy machine and
// still end as soon as the milestone is reached.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, int limitSeconds,
                      const std::string& stopAt = {});

// Writes to `path` a pad script that plays the shared way into level 1_1
// (tests/support/level_script.h) and leaves the pad idle there.
bool WriteLevelOneInput(const std::string& path);

// Where the frames after a pad script's wait begin, from the output of a run with --log (the line
// "input: FILE:LINE: after EVENT came at retrace R (frame F)"): R, counted in retraces from
// power-on, is the wait's frame 0; F is the number of the first frame presented from then on, as in
// the dump's file names and the digest lines. `event` is what the wait waits for ("level 1_1",
// "screen shell.fng"). False when the run has no such line (it ran without --log, or the event
// never came).
struct WaitCame {
    long long retrace = -1;
    long long frame = -1;
};
bool FindWaitCame(const std::string& output, const std::string& event, WaitCame* out);

// Whether `lines` appear in `text` in this order (each a substring of some later line). On failure
// `missing` names the first one not found after the previous.
bool LinesInOrder(const std::string& text, const std::vector<std::string>& lines, std::string* missing);

// Number of lines of `text` that contain `needle`.
int CountLines(const std::string& text, const std::string& needle);

} // namespace mainroad_test
