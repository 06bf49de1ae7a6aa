// Writer of scripted pad input.
#include "tools/input/input_script_writer.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace tools::input {

namespace {

// Formats one script line and adds the newline. Text past 127 characters is cut, so this serves
// only the lines built from numbers and fixed words; names, paths and comments are joined as
// strings instead.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::string(text) + "\n";
}

} // namespace

InputScriptWriter& InputScriptWriter::state(u64 frame, int port, u16 buttons) {
    // An empty mask is written as "-", the same mark that sticks() puts in the button column.
    if (buttons)
        m_text += Line("%" PRIu64 " %d 0x%04x", frame, port, buttons);
    else
        m_text += Line("%" PRIu64 " %d -", frame, port);
    return *this;
}

InputScriptWriter& InputScriptWriter::sticks(u64 frame, int port, int x, int y, int cx, int cy) {
    m_text += Line("%" PRIu64 " %d - %d %d %d %d", frame, port, x, y, cx, cy);
    return *this;
}

InputScriptWriter& InputScriptWriter::press(u64 frame, int port, u16 buttons, u64 frames) {
    // The release is a second state line with no buttons, so it lets go of everything held on the
    // port. For example, a press at frame 100 for 5 frames writes lines for 100 and 105.
    state(frame, port, buttons);
    return state(frame + frames, port, 0);
}

InputScriptWriter& InputScriptWriter::plug(u64 frame, int port) {
    m_text += Line("%" PRIu64 " plug %d", frame, port);
    return *this;
}

InputScriptWriter& InputScriptWriter::unplug(u64 frame, int port) {
    m_text += Line("%" PRIu64 " unplug %d", frame, port);
    return *this;
}

InputScriptWriter& InputScriptWriter::resetButton(u64 frame, bool pressed) {
    m_text += Line("%" PRIu64 " reset %s", frame, pressed ? "press" : "release");
    return *this;
}

InputScriptWriter& InputScriptWriter::end(u64 frame) {
    m_text += Line("%" PRIu64 " end", frame);
    return *this;
}

InputScriptWriter& InputScriptWriter::after(platform::Milestone kind, const std::string& name) {
    // The space before the name is added only when there is a name, so a bare wait has no trailing
    // blank.
    m_text +=
        std::string("after ") + platform::milestone_word(kind) + (name.empty() ? "" : " " + name) + "\n";
    return *this;
}

InputScriptWriter& InputScriptWriter::include(const std::string& path) {
    m_text += "include " + path + "\n";
    return *this;
}

InputScriptWriter& InputScriptWriter::comment(const std::string& text) {
    m_text += "# " + text + "\n";
    return *this;
}

bool InputScriptWriter::write(const std::string& path) const {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(m_text.data(), 1, m_text.size(), f) == m_text.size();
    // Buffered bytes may fail to reach the disk until the close, so both results count. fclose
    // comes first in the test so that the file is closed even after a short write.
    return fclose(f) == 0 && ok;
}

} // namespace tools::input
