#pragma once
// Writer of scripted pad input (docs/input-script.md): one line per port state, plug, unplug,
// reset-button change, wait or include, in the order given. Used by tests and benchmarks that drive
// the programs through `--input FILE`. Host tool code; any thread.

#include "platform/pad/milestones.h"
#include "platform/types.h"

#include <string>

namespace tools::input {

class InputScriptWriter {
public:
    // Port `port` holds `buttons` (PAD_BUTTON_* bits, or 0) from `frame` on, sticks centred.
    InputScriptWriter& state(u64 frame, int port, u16 buttons);
    // Port `port` holds no button, the main stick at (`x`, `y`) and the C-stick at (`cx`, `cy`) from
    // `frame` on (each -128..127; up and right are positive).
    InputScriptWriter& sticks(u64 frame, int port, int x, int y, int cx = 0, int cy = 0);
    // Presses `buttons` on `port` at `frame` and lets go `frames` retraces later.
    InputScriptWriter& press(u64 frame, int port, u16 buttons, u64 frames);
    InputScriptWriter& plug(u64 frame, int port);
    InputScriptWriter& unplug(u64 frame, int port);
    InputScriptWriter& resetButton(u64 frame, bool pressed);
    // Ends the run at `frame` (status 0, as --frames does).
    InputScriptWriter& end(u64 frame);
    // Holds the script until the game reports `kind` (with `name` for a level or a screen); the
    // frames of the lines after it count from then.
    InputScriptWriter& after(platform::Milestone kind, const std::string& name = {});
    // Reads the script `path` in this place (a relative path is found beside the file written).
    InputScriptWriter& include(const std::string& path);
    InputScriptWriter& comment(const std::string& text);

    const std::string& text() const { return m_text; }
    // False when the file cannot be written.
    bool write(const std::string& path) const;

private:
    std::string m_text;
};

} // namespace tools::input
