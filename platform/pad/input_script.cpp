// The scripted pad input parser.
#include "platform/pad/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace platform {
namespace {

constexpr u64 kMaxFrame = 1ull << 40;       // about 580 years of retraces
constexpr long kMaxScriptBytes = 64l << 20; // a replay of days of play is far smaller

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

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A whole-token integer in [lo, hi]: decimal, or hexadecimal with 0x.
bool parse_int(const std::string& token, long long lo, long long hi, long long* out) {
    if (token.empty() || token.size() > 24) return false;
    const char* s = token.c_str();
    char* end = nullptr;
    errno = 0;
    long long v;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        if (!isxdigit(static_cast<unsigned char>(token[2]))) return false;
        unsigned long long u = strtoull(s + 2, &end, 16);
        if (u > 0x7FFFFFFFFFFFull) return false; // beyond any value a script holds
        v = static_cast<long long>(u);
    } else {
        v = strtoll(s, &end, 10);
    }
    if (errno != 0 || !end || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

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
    while (start <= rest.size()) {
        size_t plus = rest.find('+', start);
        std::string name = rest.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        auto it = std::find_if(std::begin(kButtons), std::end(kButtons),
                               [&](const ButtonName& b) { return name == b.name; });
        if (it == std::end(kButtons)) return false;
        bits |= it->bit;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    *out = bits;
    return true;
}

bool fail(std::string* error, u32 line, const std::string& why) {
    if (error) *error = "input script line " + std::to_string(line) + ": " + why;
    return false;
}

} // namespace

bool parse_input_script(const std::string& text, InputScript* out, std::string* error) {
    InputScript script;
    std::istringstream in(text);
    std::string raw;
    u32 line = 0;
    while (std::getline(in, raw)) {
        ++line;
        size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.resize(hash);
        std::istringstream words(raw);
        std::vector<std::string> tokens;
        for (std::string t; words >> t;)
            tokens.push_back(t);
        if (tokens.empty()) continue;

        InputEvent e;
        e.line = line;
        long long value;
        if (!parse_int(tokens[0], 0, static_cast<long long>(kMaxFrame), &value))
            return fail(error, line, "the frame '" + tokens[0] + "' is not a retrace number");
        e.frame = u64(value);
        if (tokens.size() < 2) return fail(error, line, "nothing after the frame");
        std::string verb = lower(tokens[1]);

        if (verb == "plug" || verb == "unplug") {
            if (tokens.size() != 3 || !parse_int(tokens[2], 0, 3, &value))
                return fail(error, line, "expected '" + verb + " PORT' with a port 0-3");
            e.kind = verb == "plug" ? InputEvent::Plug : InputEvent::Unplug;
            e.port = s32(value);
        } else if (verb == "reset") {
            std::string what = tokens.size() == 3 ? lower(tokens[2]) : "";
            if (what != "press" && what != "release")
                return fail(error, line, "expected 'reset press' or 'reset release'");
            e.kind = what == "press" ? InputEvent::ResetPress : InputEvent::ResetRelease;
        } else {
            if (!parse_int(tokens[1], 0, 3, &value))
                return fail(error, line, "unknown word or port '" + tokens[1] + "'");
            e.kind = InputEvent::State;
            e.port = s32(value);
            if (tokens.size() < 3) return fail(error, line, "no buttons (use '-' for none)");
            if (tokens.size() > 11) return fail(error, line, "too many values");
            if (!parse_buttons(tokens[2], &e.state.button))
                return fail(error, line, "bad buttons '" + tokens[2] + "'");
            // Sticks are signed bytes, triggers and analog buttons unsigned bytes.
            s8* sticks[4] = {&e.state.stickX, &e.state.stickY, &e.state.substickX, &e.state.substickY};
            u8* analog[4] = {&e.state.triggerLeft, &e.state.triggerRight, &e.state.analogA, &e.state.analogB};
            for (size_t i = 3; i < tokens.size(); ++i) {
                size_t field = i - 3;
                bool isStick = field < 4;
                if (!parse_int(tokens[i], isStick ? -128 : 0, isStick ? 127 : 255, &value))
                    return fail(error, line,
                                "value '" + tokens[i] + "' out of range (" +
                                    (isStick ? "-128..127" : "0..255") + ")");
                if (isStick)
                    *sticks[field] = s8(value);
                else
                    *analog[field - 4] = u8(value);
            }
        }
        script.events.push_back(e);
    }
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    *out = std::move(script);
    return true;
}

bool load_input_script(const std::string& path, InputScript* out, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = "cannot open input script " + path + ": " + strerror(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        if (long(text.size()) > kMaxScriptBytes) {
            fclose(f);
            if (error) *error = "input script " + path + " is too large";
            return false;
        }
    }
    bool readError = ferror(f) != 0;
    fclose(f);
    if (readError) {
        if (error) *error = "cannot read input script " + path;
        return false;
    }
    if (!parse_input_script(text, out, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

} // namespace platform
