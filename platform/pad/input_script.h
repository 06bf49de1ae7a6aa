#pragma once
// Scripted pad input: a small text format that states, per retrace ("frame"), what each port holds,
// when controllers are plugged in or pulled out, and when the console's reset button is pressed.
// The format is described in docs/input-script.md. Parsing is pure and safe on any thread; a
// malformed script is refused with the line and the reason.

#include "platform/pad/pad.h"

#include <string>
#include <vector>

namespace platform {

struct InputEvent {
    enum Kind { State, Plug, Unplug, ResetPress, ResetRelease };
    u64 frame = 0;
    Kind kind = State;
    s32 port = 0;
    PADStatus state{}; // for State: the whole record from that frame on (err unused)
    u32 line = 0;
};

struct InputScript {
    std::vector<InputEvent> events; // by frame, lines of one frame in file order
};

bool parse_input_script(const std::string& text, InputScript* out, std::string* error);
bool load_input_script(const std::string& path, InputScript* out, std::string* error);

} // namespace platform
