// The scripted pad input parser.
#include "platform/pad/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace platform {
namespace {

constexpr u64 kMaxFrame = 1ull << 40;       // about 580 years of retraces
// Limits one file in read_input_script_file() and, in parse_include(), the sum of the script and
// its includes.
constexpr long kMaxScriptBytes = 64l << 20; // a replay of days of play is far smaller

// Names must be in lower case, because parse_buttons() lowers the token before comparing.
struct ButtonName {
    const char* name;
    u16 bit;
};
constexpr ButtonName kButtons[] = {
    {"left", PAD_BUTTON_LEFT}, {"right", PAD_BUTTON_RIGHT}, {"down", PAD_BUTTON_DOWN},
    {"up", PAD_BUTTON_UP},     {"z", PAD_TRIGGER_Z},        {"r", PAD_TRIGGER_R},
    {"l", PAD_TRIGGER_L},      {"a", PAD_BUTTON_A},         {"b", PAD_BUTTON_B},
    {"x", PAD_BUTTON_X},       {"y", PAD_BUTTON_Y},         {"start", PAD_BUTTON_START},
};

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A whole-token integer in [lo, hi]: decimal, or hexadecimal with 0x.
bool parse_int(const std::string& token, long long lo, long long hi, long long* out) {
    // An empty token has to be refused here: strtoll() would stop at once on the terminating null
    // and it would pass as 0.
    if (token.empty() || token.size() > 24) return false;
    const char* s = token.c_str();
    char* end = nullptr;
    errno = 0;
    long long v;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        // strtoull() accepts a sign or blanks before the digits, so "0x-1" would be read as a
        // number without this test.
        if (!isxdigit(static_cast<unsigned char>(token[2]))) return false;
        unsigned long long u = strtoull(s + 2, &end, 16);
        // The bound is checked while the value is unsigned, so the cast below cannot turn it
        // negative.
        if (u > 0x7FFFFFFFFFFFull) return false; // beyond any value a script holds
        v = static_cast<long long>(u);
    } else {
        v = strtoll(s, &end, 10);
    }
    // The end test refuses trailing characters such as "12x", and errno catches decimal overflow.
    // On failure *out keeps its old value.
    if (errno != 0 || !end || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Accepts "-" for no buttons, a number used directly as the bit mask, or names joined with '+',
// such as "a+start". The token must not be empty, since its first character picks the form.
bool parse_buttons(const std::string& token, u16* out) {
    if (token == "-") {
        *out = 0;
        return true;
    }
    long long number;
    if (token[0] >= '0' && token[0] <= '9') {
        if (!parse_int(token, 0, 0xFFFF, &number)) return false;
        *out = u16(number);
        return true;
    }
    u16 bits = 0;
    std::string rest = lower(token);
    size_t start = 0;
    // The comparison includes rest.size() so that a trailing '+' is seen: "a+" has size 2, the
    // second pass starts at 2, finds an empty name and refuses the token.
    while (start <= rest.size()) {
        size_t plus = rest.find('+', start);
        std::string name = rest.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        auto it = std::find_if(std::begin(kButtons), std::end(kButtons),
                               [&](const ButtonName& b) { return name == b.name; });
        if (it == std::end(kButtons)) return false;
        // Repeating a name is harmless, as its bit is already set.
        bits |= it->bit;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    *out = bits;
    return true;
}

bool equal_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A level as the game names it: mission and level, "1_1".
bool is_level_name(const std::string& name) {
    // Only the first underscore is exempt from the digit test below, so "1_1_1" is refused. Each
    // side needs one to three digits: "12_034" passes, "_1" and "1234_1" do not.
    size_t bar = name.find('_');
    if (bar == std::string::npos || bar == 0 || bar > 3 || name.size() - bar - 1 == 0 ||
        name.size() - bar - 1 > 3)
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (i != bar && !(name[i] >= '0' && name[i] <= '9')) return false;
    return true;
}

constexpr size_t kMaxScreenName = 63; // the front end's package names are shorter

// When named is true a name must follow the word in the script; when false, one is refused.
struct MilestoneWord {
    const char* word;
    Milestone kind;
    bool named;
};
// Read in both directions: parse_wait() turns a word into a kind and milestone_word() turns a kind
// back into its word, so a new milestone needs just one row here.
constexpr MilestoneWord kMilestones[] = {
    {"level", Milestone::Level, true},
    {"screen", Milestone::Screen, true},
    {"restart", Milestone::Restart, false},
    {"movie-end", Milestone::MovieEnd, false},
};

// Reads a script and what it includes into one InputScript.
class ScriptParser {
public:
    // The reader is kept by reference and must outlive the parser. A null error pointer is allowed
    // and means no message is stored.
    ScriptParser(const InputScriptReader& reader, std::string* error) : m_reader(reader), m_error(error) {}

    bool parse(const std::string& text, const std::string& name) {
        // The outermost script must be entry 0 before parsing starts, because parse_file() and
        // fail() refer to files by index.
        m_script.files.push_back(name);
        // Text without a name has no path that an include could lead back to, so it takes no part
        // in the cycle check.
        if (!name.empty()) m_open.push_back(identity(name));
        m_bytes = text.size();
        if (!parse_file(text, 0, 0)) return false;
        // Lines may be written out of frame order, so events are sorted by segment and then frame.
        // The sort is stable: two lines for the same frame keep the order in which they were read,
        // includes counted in place.
        std::stable_sort(m_script.events.begin(), m_script.events.end(),
                         [](const InputEvent& a, const InputEvent& b) {
                             return a.segment != b.segment ? a.segment < b.segment : a.frame < b.frame;
                         });
        return true;
    }
    InputScript& script() { return m_script; }

private:
    bool fail(u32 file, u32 line, const std::string& why) {
        if (m_error) {
            const std::string& name = m_script.files[file];
            *m_error = "input script " + (name.empty() ? std::string() : name + " ") + "line " +
                       std::to_string(line) + ": " + why;
        }
        return false;
    }

    // What tells two names of one file apart from two files: the absolute path without "." and ".."
    // parts, through symbolic links where the file exists (a cycle spelled otherwise still ends at
    // the depth limit).
    static std::string identity(const std::string& path) {
        // The error_code overloads report failure through ec instead of throwing, which leaves
        // room for the purely textual fallback below.
        std::error_code ec;
        std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
        if (ec) p = std::filesystem::absolute(path, ec).lexically_normal();
        return p.string();
    }

    // The checks on depth, cycle and file count come before the reader is called, so a refused
    // include is never read. The total size can only be checked afterwards.
    bool parse_include(const std::string& target, u32 file, u32 line, int depth) {
        if (target.empty()) return fail(file, line, "expected 'include FILE'");
        // Targets are relative to the including file, not to the working directory: "../b.txt"
        // inside "a/main.txt" becomes "b.txt". An absolute target replaces the directory.
        const std::filesystem::path from = std::filesystem::path(m_script.files[file]).parent_path();
        const std::string path = (from / target).lexically_normal().string();
        if (depth + 1 > kMaxInputIncludeDepth)
            return fail(file, line,
                        "include " + target + ": includes nested more than " +
                            std::to_string(kMaxInputIncludeDepth) + " deep");
        const std::string id = identity(path);
        // Searches the files still open, not all those read, so one file may be included several
        // times in a row but not from within itself.
        if (std::find(m_open.begin(), m_open.end(), id) != m_open.end())
            return fail(file, line,
                        "include " + target + ": " + path + " is already being read (an include cycle)");
        // Each inclusion adds an entry, so a file included twice counts twice towards this limit.
        if (m_script.files.size() >= kMaxInputScriptFiles)
            return fail(file, line,
                        "include " + target + ": more than " + std::to_string(kMaxInputScriptFiles) +
                            " files read");
        std::string text, why;
        if (!m_reader || !m_reader(path, &text, &why))
            return fail(file, line, "include " + target + ": " + why);
        m_bytes += text.size();
        if (m_bytes > u64(kMaxScriptBytes))
            return fail(file, line, "include " + target + ": the script and its includes are too large");
        // Entries are never removed, even when the include ends, because events and waits keep
        // their file as an index into this list.
        m_script.files.push_back(path);
        m_open.push_back(id);
        const bool ok = parse_file(text, u32(m_script.files.size() - 1), depth + 1);
        // Runs whether or not the file parsed, so m_open again ends with the including file.
        m_open.pop_back();
        return ok;
    }

    bool parse_wait(const std::vector<std::string>& tokens, u32 file, u32 line) {
        if (tokens.size() < 2)
            return fail(file, line, "expected 'after EVENT' (level, screen, restart or movie-end)");
        const std::string word = lower(tokens[1]);
        auto it = std::find_if(std::begin(kMilestones), std::end(kMilestones),
                               [&](const MilestoneWord& m) { return word == m.word; });
        if (it == std::end(kMilestones))
            return fail(file, line,
                        "unknown event '" + tokens[1] + "' (level, screen, restart or movie-end)");
        InputWait wait;
        wait.kind = it->kind;
        wait.file = file;
        wait.line = line;
        if (it->named) {
            if (tokens.size() != 3)
                return fail(file, line, std::string("expected 'after ") + it->word + " NAME'");
            // The name keeps its spelling for messages; input_wait_met_by() ignores case when it
            // compares.
            wait.name = tokens[2];
            if (wait.kind == Milestone::Level && !is_level_name(wait.name))
                return fail(file, line, "'" + wait.name + "' is not a level (mission_level, as 1_1)");
            if (wait.name.size() > kMaxScreenName)
                return fail(file, line, "the name '" + wait.name + "' is too long");
        } else if (tokens.size() != 2) {
            return fail(file, line, std::string("'after ") + it->word + "' takes no name");
        }
        m_script.waits.push_back(wait);
        // Events read from here on belong to a new segment. Waits and segments advance together:
        // events before the first 'after' are in segment 0, and waits[0] opens segment 1.
        ++m_segment;
        return true;
    }

    // An include is parsed in place by recursion and shares m_segment, so an 'after' in the
    // included file also governs the lines that follow the include.
    bool parse_file(const std::string& text, u32 file, int depth) {
        std::istringstream in(text);
        std::string raw;
        u32 line = 0;
        while (std::getline(in, raw)) {
            // Counted before comments and blank lines are dropped, so messages give the line as an
            // editor shows it.
            ++line;
            // A '#' starts a comment anywhere in the line, even inside an include's file name.
            size_t hash = raw.find('#');
            if (hash != std::string::npos) raw.resize(hash);
            // Splitting at white space also drops the carriage return of a file with CRLF line
            // ends.
            std::istringstream words(raw);
            std::vector<std::string> tokens;
            for (std::string t; words >> t;)
                tokens.push_back(t);
            if (tokens.empty()) continue;

            const std::string first = lower(tokens[0]);
            if (first == "include") {
                // The rest of the line is the file's name: it may hold spaces.
                size_t at = raw.find_first_not_of(" \t", raw.find_first_not_of(" \t") + 7);
                size_t end = raw.find_last_not_of(" \t\r");
                // The 7 above is the length of "include". For "include my file.txt" the search
                // starts at index 7, finds the name at 8 and keeps its inner space. With nothing
                // after the word the target is empty and parse_include() refuses it.
                std::string target = at == std::string::npos ? "" : raw.substr(at, end + 1 - at);
                if (!parse_include(target, file, line, depth)) return false;
                continue;
            }
            if (first == "after") {
                if (!parse_wait(tokens, file, line)) return false;
                continue;
            }

            InputEvent e;
            e.segment = m_segment;
            // File and line travel with the event, so it can still be traced to its source after
            // sorting.
            e.file = file;
            e.line = line;
            long long value;
            // The upper bound is inclusive. The frame is compared only with others of the same
            // segment.
            if (!parse_int(tokens[0], 0, static_cast<long long>(kMaxFrame), &value))
                return fail(file, line, "the frame '" + tokens[0] + "' is not a retrace number");
            e.frame = u64(value);
            if (tokens.size() < 2) return fail(file, line, "nothing after the frame");
            std::string verb = lower(tokens[1]);

            if (verb == "plug" || verb == "unplug") {
                if (tokens.size() != 3 || !parse_int(tokens[2], 0, 3, &value))
                    return fail(file, line, "expected '" + verb + " PORT' with a port 0-3");
                e.kind = verb == "plug" ? InputEvent::Plug : InputEvent::Unplug;
                e.port = s32(value);
            } else if (verb == "reset") {
                // A missing or surplus word gives an empty string, which the next test refuses
                // with the same message as a wrong word.
                std::string what = tokens.size() == 3 ? lower(tokens[2]) : "";
                if (what != "press" && what != "release")
                    return fail(file, line, "expected 'reset press' or 'reset release'");
                e.kind = what == "press" ? InputEvent::ResetPress : InputEvent::ResetRelease;
            } else if (verb == "end") {
                if (tokens.size() != 2) return fail(file, line, "expected nothing after 'end'");
                e.kind = InputEvent::End;
            } else {
                // With no known verb, the second token must be a port, and the line describes that
                // pad's state: "60 0 a 0 127" is frame 60, port 0, button A, stickX 0 and stickY
                // 127.
                if (!parse_int(tokens[1], 0, 3, &value))
                    return fail(file, line, "unknown word or port '" + tokens[1] + "'");
                e.kind = InputEvent::State;
                e.port = s32(value);
                if (tokens.size() < 3) return fail(file, line, "no buttons (use '-' for none)");
                // Eleven is the frame, the port and the buttons plus four stick and four analog
                // values.
                if (tokens.size() > 11) return fail(file, line, "too many values");
                if (!parse_buttons(tokens[2], &e.state.button))
                    return fail(file, line, "bad buttons '" + tokens[2] + "'");
                // Sticks are signed bytes, triggers and analog buttons unsigned bytes.
                s8* sticks[4] = {&e.state.stickX, &e.state.stickY, &e.state.substickX, &e.state.substickY};
                u8* analog[4] = {&e.state.triggerLeft, &e.state.triggerRight, &e.state.analogA,
                                 &e.state.analogB};
                // Values are positional and may stop early; fields not given stay as a new
                // InputEvent has them.
                for (size_t i = 3; i < tokens.size(); ++i) {
                    size_t field = i - 3;
                    bool isStick = field < 4;
                    if (!parse_int(tokens[i], isStick ? -128 : 0, isStick ? 127 : 255, &value))
                        return fail(file, line,
                                    "value '" + tokens[i] + "' out of range (" +
                                        (isStick ? "-128..127" : "0..255") + ")");
                    // The ninth token, at index 8, has field 5 and so goes to analog[1], the right
                    // trigger.
                    if (isStick)
                        *sticks[field] = s8(value);
                    else
                        *analog[field - 4] = u8(value);
                }
            }
            // Reached only by lines that passed all their checks; an include or an 'after' adds no
            // event of its own.
            m_script.events.push_back(e);
        }
        return true;
    }

    const InputScriptReader& m_reader;
    std::string* m_error;
    InputScript m_script;
    u32 m_segment = 0;
    // Running total of the script and its includes; repeated includes add their size again.
    u64 m_bytes = 0;
    std::vector<std::string> m_open; // the files being read, outermost first
};

} // namespace

// On failure text may hold part of the file, so use it only when the result is true.
bool read_input_script_file(const std::string& path, std::string* text, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = "cannot open input script " + path + ": " + strerror(errno);
        return false;
    }
    text->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        text->append(buffer, n);
        // Checked after each block, so an oversized file stops the read at most one buffer past
        // the limit instead of filling memory.
        if (long(text->size()) > kMaxScriptBytes) {
            fclose(f);
            if (error) *error = "input script " + path + " is too large";
            return false;
        }
    }
    // fread() returns 0 both at the end and on an error; ferror() tells them apart and has to be
    // asked before the file is closed.
    bool readError = ferror(f) != 0;
    fclose(f);
    if (readError) {
        if (error) *error = "cannot read input script " + path;
        return false;
    }
    return true;
}

// The result is moved to *out only after the whole script has parsed, so a failed parse leaves the
// caller's script untouched.
bool parse_input_script(const std::string& text, const std::string& name, const InputScriptReader& reader,
                        InputScript* out, std::string* error) {
    ScriptParser parser(reader, error);
    if (!parser.parse(text, name)) return false;
    *out = std::move(parser.script());
    return true;
}

// With an empty name, includes resolve against the working directory and messages for the outer
// text carry only a line number.
bool parse_input_script(const std::string& text, InputScript* out, std::string* error) {
    return parse_input_script(text, "", read_input_script_file, out, error);
}

// Passing the path as the name makes includes relative to the script's own directory and lets the
// cycle check recognise the script itself.
bool load_input_script(const std::string& path, InputScript* out, std::string* error) {
    std::string text;
    if (!read_input_script_file(path, &text, error)) return false;
    return parse_input_script(text, path, read_input_script_file, out, error);
}

std::string input_wait_text(const InputScript& script, size_t index) {
    if (index >= script.waits.size()) return "";
    const InputWait& wait = script.waits[index];
    const std::string& file = wait.file < script.files.size() ? script.files[wait.file] : std::string();
    std::string text = (file.empty() ? std::string("line ") : file + ":") + std::to_string(wait.line) +
                       ": after " + milestone_word(wait.kind);
    if (!wait.name.empty()) text += " " + wait.name;
    return text;
}

// A wait without a name is met by any milestone of its kind. A wait with a name is not met when
// the milestone's name is null.
bool input_wait_met_by(const InputWait& wait, Milestone kind, const char* name) {
    if (wait.kind != kind) return false;
    if (wait.name.empty()) return true;
    return name && equal_ignoring_case(wait.name, name);
}

const char* milestone_word(Milestone kind) {
    for (const MilestoneWord& m : kMilestones)
        if (m.kind == kind) return m.word;
    // Reached for a kind that has no row in kMilestones, so the caller gets a printable string and
    // never null.
    return "?";
}

} // namespace platform
