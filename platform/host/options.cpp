// Command-line options.
#include "platform/host/options.h"

#include "platform/dvd/dvd_faults.h"
#include "platform/pad/input_script.h"
#include "platform/vi/vi.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <limits.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string default_disc_directory() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "disc";
    path[n] = '\0';
    std::string exe(path);
    size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/disc";
}

std::string default_card_directory() {
    const char* data = getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/shooter/cards";
    const char* home = getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/share/shooter/cards";
}

int parse_options(int argc, char** argv, HostOptions* out, std::string* message) {
    HostOptions o;
    std::string clock = "real", tv = "ntsc";
    CLI::App app{"Runs the game on this computer; the directory given with --disc is the game disc."};
    app.name(argc > 0 && argv[0] ? std::string(argv[0]).substr(std::string(argv[0]).rfind('/') + 1)
                                 : "shooter");
    app.set_version_flag("--version", std::string("shooter ") + "0.1");
    app.add_option("--disc", o.disc, "Directory that is the game disc (default: disc beside the program)")
        ->option_text("DIR");
    app.add_option("--disc2", o.disc2, "Directory that is the second disc")->option_text("DIR");
    app.add_option("--cards", o.cards,
                   "Directory of the memory-card images (default: " + default_card_directory() + ")")
        ->option_text("DIR");
    app.add_flag("--headless", o.headless, "Open no window");
    app.add_option("--frames", o.frames, "Stop after N video frames (retraces) of this run, with status 0")
        ->check(CLI::Range(u64(1), u64(1) << 40))
        ->option_text("N");
    app.add_option("--dump-frames", o.dumpFrames, "Write every presented frame as DIR/frame_NNNNNN.png")
        ->option_text("DIR");
    app.add_option("--input", o.input, "Replay pad input from a script (see docs/input-script.md)")
        ->check(CLI::ExistingFile)
        ->option_text("FILE");
    app.add_option("--audio", o.audio, "Sound output: none, sdl or wav:FILE")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                if (v == "none" || v == "sdl" || (v.rfind("wav:", 0) == 0 && v.size() > 4)) return "";
                return "expected none, sdl or wav:FILE";
            },
            "none|sdl|wav:FILE"))
        ->option_text("none|sdl|wav:FILE");
    app.add_option("--clock", clock, "Clock: real time, or virtual time for tests and replays")
        ->check(CLI::IsMember({"real", "virtual"}))
        ->option_text("real|virtual");
    app.add_flag("--log", o.log, "Print the game's debug messages");
    app.add_option("--tv", tv, "Television format")
        ->check(CLI::IsMember({"ntsc", "pal", "mpal"}))
        ->option_text("ntsc|pal|mpal");
    app.add_option("--disc-fault", o.discFaults,
                   "Force the disc drive into STATE from retrace FRAME (0) for FRAMES retraces (180); STATE "
                   "is one of cover-open, no-disc, wrong-disc, "
                   "retry, fatal, motor-stopped, read-error")
        ->option_text("STATE[@FRAME[+FRAMES]]");

    std::ostringstream outText, errText;
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        app.exit(e, outText, errText);
        *message = outText.str();
        return 0;
    } catch (const CLI::ParseError& e) {
        app.exit(e, outText, errText);
        *message = errText.str();
        return 2;
    }

    auto refuse = [&](const std::string& why) {
        *message = app.get_name() + ": " + why + "\nRun with --help for more information.\n";
        return 2;
    };
    if (o.disc.empty()) o.disc = default_disc_directory();
    if (!is_directory(o.disc)) return refuse("disc directory not found: " + o.disc);
    if (!o.disc2.empty() && !is_directory(o.disc2))
        return refuse("second disc directory not found: " + o.disc2);
    if (o.cards.empty()) o.cards = default_card_directory();
    o.clock = clock == "virtual" ? ClockMode::Virtual : ClockMode::Real;
    o.tv = tv == "pal" ? VI_PAL : tv == "mpal" ? VI_MPAL : VI_NTSC;
    for (const std::string& fault : o.discFaults) {
        DiscFaultWindow w;
        std::string error;
        if (!parse_disc_fault(fault, &w, &error)) return refuse(error);
    }
    if (!o.input.empty()) {
        InputScript script;
        std::string error;
        if (!load_input_script(o.input, &script, &error)) return refuse(error);
    }
    *out = o;
    return -1;
}

} // namespace platform
