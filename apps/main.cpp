// The program's host entry point: reads the command line, boots the platform layer, starts the
// devices and runs the game's main on the console's main thread.
#include "lib/prism/profiler.h"
#include "lib/system/real.h"
#include "platform/host/devices.h"
#include "platform/host/host.h"
#include "platform/host/options.h"
#include "platform/os/host.h"
#include "source/game_logic/matchstart.h"
#include "source/system/program.h"

#include <cstdio>
#include <cstring>

int GameMain(int argc, char** argv);

namespace {

// The console's start-up before the game's main: the video is running when main begins.
// The system library's stop (an abort, such as a level whose files are refused, or its exit): the
// message on the error output, then the host's exit, which stops the devices and ends the process
// at once. The C library's exit would run the static destructors while the console's other threads
// (the loader's background job, for one) may still use what they tear down.
void stop_through_host(int status, const char* message) {
    if (message) {
        const size_t length = std::strlen(message);
        std::fprintf(stderr, "ERROR: %s%s", message, length == 0 || message[length - 1] != '\n' ? "\n" : "");
    }
    platform::host_exit(status);
}

int console_main(int argc, char** argv) {
    platform::devices_console_start();
    return GameMain(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    const std::string name = platform::program_name(argc, argv);
    platform::set_error_prefix((name + ": ").c_str());
    platform::HostOptions options;
    std::string message;
    int status = platform::parse_options(argc, argv, &options, &message);
    if (status >= 0) {
        fputs(message.c_str(), status == 0 ? stdout : stderr);
        return status;
    }

    if (options.match.on && IsCoopProgram()) {
        fprintf(stderr, "%s: --match: the co-op program has no split-screen match\n", name.c_str());
        return 2;
    }

    platform::OsConfig config;
    config.clock = options.clock;
    platform::os_boot(config);
    platform::set_logging(options.log);
    Prism::Profiler::gDrawProfile = options.profiler ? 1 : 0;
    if (options.match.on) {
        SCommandLineMatch match;
        match.requested = true;
        match.team = options.match.team;
        match.humans = options.match.humans;
        match.bots = options.match.bots;
        SetCommandLineMatch(match);
    }
    REAL_setstop(stop_through_host);

    if (!platform::devices_start(options, &message)) {
        fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
        return 2;
    }
    status = platform::run_console_main(console_main, argc, argv);
    platform::devices_stop();
    status = platform::devices_end_status(status);
    fflush(nullptr);
    return status;
}
