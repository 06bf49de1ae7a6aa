#pragma once
// Scripted pad input: a small text format that states, per retrace ("frame"), what each port holds,
// when controllers are plugged in or pulled out, and when the console's reset button is pressed;
// `after EVENT` lines hold the script until the game reports a milestone (milestones.h), and
// `include FILE` lines read another script in their place. The format is described in
// docs/input-script.md.
//
// The waits cut a script into segments: segment 0 runs from power-on, segment n + 1 from the first
// retrace after the game reported what the n-th wait waits for. A line's frame counts from the start
// of its segment. Parsing is pure and safe on any thread (an include is read through the reader
// given); a malformed script is refused with the file, the line and the reason.

#include "platform/pad/milestones.h"
#include "platform/pad/pad.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct InputEvent {
    enum Kind { State, Plug, Unplug, ResetPress, ResetRelease, End };
    u64 frame = 0; // from the start of its segment
    Kind kind = State;
    s32 port = 0;
    PADStatus state{}; // for State: the whole record from that frame on (err unused)
    u32 segment = 0;   // the number of waits before the line
    u32 file = 0;      // the line's file in InputScript::files
    u32 line = 0;
};

struct InputWait {
    Milestone kind = Milestone::Level;
    std::string name; // the level or the package; empty for restart and movie-end
    u32 file = 0;
    u32 line = 0;
};

struct InputScript {
    std::vector<InputEvent> events; // by segment, then frame; lines of one frame in file order
    std::vector<InputWait> waits;   // waits[n] ends segment n
    std::vector<std::string> files; // the script, then every file it includes, as named when read
};

// Reads the text of a script file: false with the reason when it cannot.
using InputScriptReader = std::function<bool(const std::string& path, std::string* text, std::string* error)>;
// The reader of the host's files (a script is at most 64 MiB).
bool read_input_script_file(const std::string& path, std::string* text, std::string* error);

// Includes are at most this deep (a script that includes one that includes ... eight files), and a
// script reads at most so many files in all, itself included (the same file included again counts
// again), and 64 MiB of text.
constexpr int kMaxInputIncludeDepth = 8;
constexpr size_t kMaxInputScriptFiles = 1024;

// `name` is the script's file (for messages; includes are found beside it), or empty for text that
// comes from no file (includes are then found from the working directory).
bool parse_input_script(const std::string& text, const std::string& name, const InputScriptReader& reader,
                        InputScript* out, std::string* error);
bool parse_input_script(const std::string& text, InputScript* out, std::string* error);
bool load_input_script(const std::string& path, InputScript* out, std::string* error);

// "FILE:LINE: after EVENT [NAME]" for waits[index].
std::string input_wait_text(const InputScript& script, size_t index);
// Whether a report of `kind` with `name` meets `wait` (names compare without regard to ASCII case).
bool input_wait_met_by(const InputWait& wait, Milestone kind, const char* name);

} // namespace platform
