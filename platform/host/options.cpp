// Command-line options.
#include "platform/host/options.h"

#include "platform/card/card_faults.h"
#include "platform/dvd/dvd_faults.h"
#include "platform/pad/input_script.h"
#include "platform/vi/vi.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <limits.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// `stat` follows symbolic links, so a link to a directory passes as one; a failed `stat` counts as
// no directory.
bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False whenever `stat` fails, which covers a missing path but also one whose parent directories
// may not be searched.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A message may quote what the user gave (a path, a line of a file): bytes that are not printable
// are shown as \xNN, so that a binary file cannot garble the terminal.
std::string printable(const std::string& text) {
    std::string out;
    // The loop variable has to be unsigned: as a signed char, a byte from 0x80 up would be
    // negative, and %02X would print it sign-extended, with more than two digits.
    for (unsigned char c : text) {
        // Newlines pass through so that messages of several lines keep their shape; a tab becomes
        // \x09, and each byte of a multi-byte UTF-8 character is escaped separately.
        if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// A whole decimal number of frames: digits only, from 1 to 2^40.
bool parse_frames(const std::string& text, u64* frames) {
    // 2^40 has 13 digits, so a longer text is refused before the loop. What remains is below
    // 10^13, so `n` cannot overflow 64 bits. Leading zeros count towards the 13 characters.
    if (text.empty() || text.size() > 13) return false;
    u64 n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<u64>(c - '0');
    }
    // `*frames` is written only after this check, so a refused text leaves the caller's value as
    // it was.
    if (n < 1 || n > (u64(1) << 40)) return false;
    *frames = n;
    return true;
}

// "ffa:HUMANS:BOTS" or "team:HUMANS:BOTS": humans 1-4, bots 0-7, at most 8 in all.
bool parse_match(const std::string& text, HostOptions::Match* match, std::string* error) {
    const size_t first = text.find(':');
    // Without a first colon, `second` becomes npos too; searching from `first + 1` would wrap
    // round to position 0.
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    const std::string mode = text.substr(0, first);
    // Accepts exactly one digit. This also refuses surplus parts: in "ffa:2:3:1" the text after
    // the second colon is "3:1", which is too long.
    auto small = [](const std::string& digits, int* value) {
        if (digits.size() != 1 || digits[0] < '0' || digits[0] > '9') return false;
        *value = digits[0] - '0';
        return true;
    };
    int humans = 0, bots = 0;
    // The npos test comes first because the `substr` calls after it rely on both colons. For
    // "team:2:6" the colons are at 4 and 6, so the pieces are "team", "2" and "6".
    if (second == std::string::npos || (mode != "ffa" && mode != "team") ||
        !small(text.substr(first + 1, second - first - 1), &humans) || !small(text.substr(second + 1), &bots)) {
        *error = "--match: " + text + " is not ffa:HUMANS:BOTS or team:HUMANS:BOTS";
        return false;
    }
    // `small` lets 0 to 9 through, so the ranges are checked here. The sum needs its own test: 4
    // humans and 5 bots are each in range but make 9.
    if (humans < 1 || humans > 4 || bots > 7 || humans + bots > 8) {
        *error = "--match: " + text + ": 1 to 4 players and 0 to 7 bots, at most 8 in all";
        return false;
    }
    // `match` is filled only after every check has passed, so a refused text never leaves it half
    // set.
    match->on = true;
    match->team = mode == "team";
    match->humans = static_cast<u8>(humans);
    match->bots = static_cast<u8>(bots);
    return true;
}

// "MISSION_LEVEL": two numbers of one or two digits, neither of them 0.
bool parse_level(const std::string& text, HostOptions::Level* level, std::string* error) {
    const size_t bar = text.find('_');
    // At most two digits keeps the value at 99 or below, which fits the u8. A leading zero is
    // allowed ("01" gives 1), while "0" and "00" are refused.
    auto number = [](const std::string& digits, u8* value) {
        if (digits.empty() || digits.size() > 2) return false;
        int n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
        }
        if (n == 0) return false;
        *value = static_cast<u8>(n);
        return true;
    };
    // "1_11" splits at position 1 into mission 1 and level 11. When only the second number is bad,
    // `mission` has already been written, but `on` is still false.
    if (bar == std::string::npos || !number(text.substr(0, bar), &level->mission) ||
        !number(text.substr(bar + 1), &level->level)) {
        *error = "--level: " + text + " is not MISSION_LEVEL (for example 1_11)";
        return false;
    }
    level->on = true;
    return true;
}

} // namespace

std::string program_name(int argc, char** argv) {
    // The caller of the program chooses argv[0], which may be missing or empty, so there is a
    // fixed name to fall back on.
    if (argc < 1 || !argv[0] || !argv[0][0]) return "shooter";
    std::string path = argv[0];
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in a slash leaves nothing after it.
    return name.empty() ? "shooter" : name;
}

std::string default_disc_directory() {
    char path[PATH_MAX];
    // `readlink` does not terminate the text it writes; asking for one byte less than the buffer
    // leaves room for the terminator stored at `path[n]`.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // When the link cannot be read, the default is relative to the current directory.
    if (n <= 0) return "disc";
    path[n] = '\0';
    std::string exe(path);
    size_t slash = exe.rfind('/');
    // For an executable directly under the root the part before the slash is empty, which gives
    // "/disc".
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/disc";
}

std::string default_card_directory() {
    const char* data = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory specification asks; the path
    // under HOME is used instead, or one under the current directory when HOME is unset or empty.
    if (data && data[0] == '/') return std::string(data) + "/shooter/cards";
    const char* home = getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/share/shooter/cards";
}

// Works in three steps: CLI11 fills the local `o` and a few strings, those strings are converted
// and checked, and the fault texts and input script are parsed on trial. `*out` is assigned only
// at the very end, so a refusal leaves the caller's options untouched.
int parse_options(int argc, char** argv, HostOptions* out, std::string* message) {
    HostOptions o;
    // These options are taken as text and converted after parsing; the initial values are the
    // defaults when the option is absent.
    std::string clock = "real", tv = "ntsc", frames, language = "english";
    const std::string name = program_name(argc, argv);
    CLI::App app{"Runs the game on this computer; the directory given with --disc is the game disc."};
    app.name(name);
    app.set_version_flag("--version", name + " 0.1");
    app.add_option("--disc", o.disc, "Directory that is the game disc (default: disc beside the program)")
        ->option_text("DIR");
    app.add_option("--disc2", o.disc2, "Directory that is the second disc")->option_text("DIR");
    app.add_option("--cards", o.cards,
                   "Directory of the memory-card images (default: " + default_card_directory() + ")")
        ->option_text("DIR");
    app.add_flag("--headless", o.headless, "Open no window");
    // Bound to a string rather than a number, so that `parse_frames` decides what is valid and the
    // refusal has our own wording.
    app.add_option("--frames", frames,
                   "Stop after N video frames (retraces) of this run, counted from the program's last "
                   "restart (into a level), with status 0, or 3 when a wait of the --input script never "
                   "came (default: no limit)")
        ->option_text("N");
    app.add_option("--dump-frames", o.dumpFrames,
                   "Write every presented frame as DIR/frame_NNNNNN.png (DIR is created); a frame that "
                   "cannot be written stops the run with status 1")
        ->option_text("DIR");
    std::string dumpEvery;
    app.add_option("--dump-every", dumpEvery,
                   "With --dump-frames, write only the frames whose numbers are multiples of N (long runs "
                   "that look at a few frames; digests still cover every frame)")
        ->option_text("N");
    app.add_option("--frame-digests", o.frameDigests,
                   "Write a line \"NUMBER DIGEST\" to FILE for every presented frame: its number as in "
                   "--dump-frames' file names and a 64-bit digest of its picture in 16 hex digits (the same "
                   "picture gives the same digest on every run and machine); a line that cannot be written "
                   "stops the run with status 1")
        ->option_text("FILE");
    app.add_option("--input", o.input,
                   "Replay pad input from a script, which may wait for the game's screens and levels (see "
                   "docs/input-script.md)")
        ->check(CLI::ExistingFile)
        ->option_text("FILE");
    app.add_option("--audio", o.audio,
                   "Sound output: none, sdl or wav:FILE (default: sdl with a window, none without)")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                // A validator returns an empty string to accept. `rfind` with position 0 tests for
                // the prefix only, and the length test refuses a bare "wav:" that names no file.
                if (v == "none" || v == "sdl" || (v.rfind("wav:", 0) == 0 && v.size() > 4)) return "";
                return "expected none, sdl or wav:FILE";
            },
            "none|sdl|wav:FILE"))
        ->option_text("none|sdl|wav:FILE");
    app.add_option("--clock", clock, "Clock: real time, or virtual time for tests and replays (default: real)")
        ->check(CLI::IsMember({"real", "virtual"}))
        ->option_text("real|virtual");
    app.add_flag("--log", o.log, "Print the game's debug messages");
    app.add_flag("--gx-sync", o.gxSync,
                 "Execute graphics commands on the game's thread, inside the calls that flush them, instead "
                 "of on a thread of their own (for debugging; the frames are the same)");
    app.add_flag("--no-draw", o.noDraw,
                 "Draw nothing: every graphics command executes except the drawing of primitives, so the "
                 "frames show only what is cleared or copied (for long runs that look at no frame)");
    app.add_flag("--profiler", o.profiler,
                 "Draw the profiler's overlay: a bar chart of each region's share of the last 32 frames "
                 "(development)");
    app.add_option("--tv", tv, "Television format (default: ntsc)")
        ->check(CLI::IsMember({"ntsc", "pal", "mpal"}))
        ->option_text("ntsc|pal|mpal");
    app.add_option("--console-language", language,
                   "The console's language, which the game's texts and the disc messages follow (default: "
                   "english)")
        ->check(CLI::IsMember({"english", "german", "french", "spanish", "italian", "dutch"}))
        ->option_text("english|german|french|spanish|italian|dutch");
    // The target is a vector, so several faults can be given; their syntax is checked further
    // down, after parsing.
    app.add_option("--disc-fault", o.discFaults,
                   "Force the disc drive into STATE from retrace FRAME (0) for FRAMES retraces (180); STATE "
                   "is one of cover-open, no-disc, wrong-disc, "
                   "retry, fatal, motor-stopped, read-error")
        ->option_text("STATE[@FRAME[+FRAMES]]");

    app.add_option("--card-fault", o.cardFaults,
                   "Card fault in SLOT (a or b) from retrace FRAME (0): remove or foreign (for FRAMES "
                   "retraces, 180); pull:read|write|format:N[:none|torn|whole] (the N-th such call pulls "
                   "the card); fail:CALL:N:io|busy|noperm|fatal|broken (the next N calls of CALL, e.g. "
                   "mount, write, create); free:SECTORS:ENTRIES; time:SECONDS (file times, seconds since "
                   "2000)")
        ->option_text("SLOT:FAULT[@FRAME[+FRAMES]]");

    std::string match;
    app.add_option("--match", match,
                   "Start a split-screen match on the sample disc's arena (level 2_1) instead of the front "
                   "end: free for all or team play, HUMANS players (1-4, on ports 0 up) and BOTS bots (0-7), "
                   "at most 8 in all; for example team:2:6")
        ->option_text("ffa|team:HUMANS:BOTS");

    std::string level;
    // Has to be added after --match, because `excludes` looks the other option up by name at once
    // and throws when it does not exist yet.
    app.add_option("--level", level,
                   "Start a level at once instead of the front end: a campaign level (1_N) in shooter, a "
                   "co-op level (5_N) in shooter_coop, played by two players on ports 0 and 1")
        ->option_text("MISSION_LEVEL")
        ->excludes("--match");

    // Every refusal goes through here, so each one carries the program's name, has its user text
    // escaped and ends with status 2.
    auto refuse = [&](const std::string& why) {
        *message = printable(name + ": " + why) + "\nRun with --help for more information.\n";
        return 2;
    };
    std::ostringstream outText, errText;
    // CLI11 reports --help and --version as exceptions too. `CLI::Success` derives from
    // `CLI::ParseError`, so it has to be caught first; otherwise asking for help would be refused
    // with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // `exit` writes the help or version text to the streams it is given, which lets the caller
        // do the printing.
        app.exit(e, outText, errText);
        *message = outText.str();
        return 0;
    } catch (const CLI::ParseError& e) {
        return refuse(e.what());
    }

    // The count, not the text, tells whether the option was given, so an empty value is refused
    // instead of being taken for an absent option.
    if (app.count("--match")) {
        std::string error;
        if (!parse_match(match, &o.match, &error)) return refuse(error);
    }
    if (app.count("--level")) {
        std::string error;
        if (!parse_level(level, &o.level, &error)) return refuse(error);
    }
    // Without the option `o.frames` stays 0, which means no limit; a typed 0 is refused.
    if (app.count("--frames") && !parse_frames(frames, &o.frames))
        return refuse("--frames: " + frames + " is not a whole number of frames from 1 to 1099511627776");
    // Returns the reason the directory cannot be used, or an empty string. The tests run from
    // general to specific so that an empty name, a missing path and a plain file each get their
    // own message.
    auto check_disc = [&](const char* option, const char* what, const std::string& dir) -> std::string {
        if (dir.empty()) return std::string(option) + ": an empty directory name";
        if (!exists(dir)) return std::string(option) + ": " + what + " directory not found: " + dir;
        if (!is_directory(dir)) return std::string(option) + ": " + dir + " is not a directory";
        return "";
    };
    if (app.count("--frame-digests") && o.frameDigests.empty())
        return refuse("--frame-digests: an empty file name");
    if (app.count("--dump-frames") && o.dumpFrames.empty())
        return refuse("--dump-frames: an empty directory name");
    if (app.count("--dump-every")) {
        u64 every = 0;
        // `parse_frames` supplies the digit check and the lower bound of 1; the tighter upper
        // bound here also makes the cast to u32 lossless.
        if (!parse_frames(dumpEvery, &every) || every > 1000000)
            return refuse("--dump-every: " + dumpEvery + " is not a whole number from 1 to 1000000");
        o.dumpEvery = static_cast<u32>(every);
    }
    // Tests the count so that an explicitly empty --disc reaches `check_disc` and is refused. The
    // default directory is checked in the same way as a given one.
    if (!app.count("--disc")) o.disc = default_disc_directory();
    if (std::string why = check_disc("--disc", "disc", o.disc); !why.empty()) return refuse(why);
    if (app.count("--disc2"))
        if (std::string why = check_disc("--disc2", "second disc", o.disc2); !why.empty()) return refuse(why);
    // Unlike the discs, an empty name here means the default, and the directory is not required to
    // exist at this point.
    if (o.cards.empty()) o.cards = default_card_directory();
    // `IsMember` has already limited the clock and TV texts, so the last branch of each choice can
    // only mean "real" or "ntsc".
    o.clock = clock == "virtual" ? ClockMode::Virtual : ClockMode::Real;
    o.tv = tv == "pal" ? VI_PAL : tv == "mpal" ? VI_MPAL : VI_NTSC;
    // A name's index is its language code, so "french" gives 2. The order must follow
    // OS_LANG_ENGLISH to OS_LANG_DUTCH, and a new language has to be added here, in the loop's
    // bound and in the option's `IsMember` list.
    static const char* const kLanguages[] = {"english", "german", "french", "spanish", "italian", "dutch"};
    for (u8 code = 0; code < 6; ++code)
        if (language == kLanguages[code]) o.consoleLanguage = code;
    // A trial parse: the result is dropped and `o` keeps the texts. It makes a mistyped fault end
    // the program with a clear message before anything has started. The card faults below are
    // treated alike.
    for (const std::string& fault : o.discFaults) {
        DiscFaultWindow w;
        std::string error;
        if (!parse_disc_fault(fault, &w, &error)) return refuse(error);
    }
    for (const std::string& fault : o.cardFaults) {
        CardFaultPlan plan;
        std::string error;
        if (!parse_card_fault(fault, &plan, &error)) return refuse(error);
    }
    // The script is loaded only to find its errors now; `o.input` keeps just the path.
    if (!o.input.empty()) {
        InputScript script;
        std::string error;
        if (!load_input_script(o.input, &script, &error)) return refuse(error);
    }
    *out = o;
    // Negative, so it cannot be mistaken for the exit statuses 0 and 2.
    return -1;
}

} // namespace platform
