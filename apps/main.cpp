// The program's host entry point: reads the command line, boots the platform layer, starts the
// devices and runs the game's main on the console's main thread.
#include "lib/prism/profiler.h"
#include "lib/system/real.h"
#include "platform/host/devices.h"
#include "platform/host/host.h"
#include "platform/host/options.h"
#include "platform/os/host.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/matchstart.h"
#include "source/system/program.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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

    if (options.level.on) {
        // The program plays one campaign: the co-op one's levels are mission 5's, the other's mission
        // 1's, whose level 16 is the front end itself.
        const int mission = options.level.mission, level = options.level.level;
        const int own = IsCoopProgram() ? SCommandLineLevel::kCoop : SCommandLineLevel::kCampaign;
        const std::string name_of_level = std::to_string(mission) + "_" + std::to_string(level);
        if (mission != own || level == SHELL_LEVEL) {
            fprintf(stderr, "%s: --level: %s is not a level of this program's campaign (%d_N)\n", name.c_str(),
                    name_of_level.c_str(), own);
            return 2;
        }
        std::error_code error;
        const std::string comp = options.disc + "/data/" + std::to_string(mission) + "/" + name_of_level + "/comp.viv";
        if (!std::filesystem::is_regular_file(comp, error)) {
            fprintf(stderr, "%s: --level: level %s is not on the disc %s\n", name.c_str(), name_of_level.c_str(),
                    options.disc.c_str());
            return 2;
        }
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
    if (options.level.on) {
        SCommandLineLevel level;
        level.requested = true;
        level.mission = options.level.mission;
        level.level = options.level.level;
        SetCommandLineLevel(level);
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
