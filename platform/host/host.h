#pragma once
// What the host front end tells the rest of the program: the parsed command-line options (handed to
// the devices at start), and the way out (ending the program cleanly, with work that must finish
// first).
//
// Shutdown hooks run on whichever thread ends the program or restarts it, after the devices have
// stopped feeding the game; they must not call game code.

#include "platform/os/host.h"

#include <string>
#include <vector>

namespace platform {

struct HostOptions {
    std::string disc;  // the first disc's directory
    std::string disc2; // the second disc's directory, or empty
    std::string cards; // memory-card images
    bool headless = false;
    u64 frames = 0;           // stop after this many retraces of this run; 0: no limit
    std::string dumpFrames;   // directory of frame_NNNNNN.png files, or empty
    u32 dumpEvery = 1;        // dump only the frames whose numbers are multiples of this
    std::string frameDigests; // file of one "NNNNNN DIGEST" line per presented frame, or empty
    std::string input;        // scripted pad input
    std::string audio;        // "none", "sdl" or "wav:FILE"; empty: sdl with a window, else none
    ClockMode clock = ClockMode::Real;
    bool log = false;
    u32 tv = 0; // VI_NTSC, VI_PAL or VI_MPAL
    std::vector<std::string> discFaults;
    std::vector<std::string> cardFaults;
    bool gxSync = false;    // the graphics processor executes on the CPU's thread (debugging)
    bool noDraw = false;    // the graphics processor draws nothing (long runs that look at no frame)
    bool profiler = false;  // draw the profiler's overlay (development)
    u8 consoleLanguage = 0; // OSGetLanguage: OS_LANG_ENGLISH .. OS_LANG_DUTCH
    // --match MODE:HUMANS:BOTS: a split-screen match started at power-on instead of the front end.
    struct Match {
        bool on = false;
        bool team = false; // "team"; false: "ffa"
        u8 humans = 1;     // 1-4
        u8 bots = 0;       // 0-7, humans + bots at most 8
    } match;
    // --level MISSION_LEVEL: a level of the campaign (or of the co-op campaign) started at power-on
    // instead of the front end. The program checks the mission and the disc.
    struct Level {
        bool on = false;
        u8 mission = 0;
        u8 level = 0;
    } level;
};

// Work that must finish before the process ends or restarts (the audio writer closing its file).
void add_shutdown_hook(void (*hook)());
// Stops the devices, runs the shutdown hooks and ends the process with `status`. Any thread.
[[noreturn]] void host_exit(int status);

} // namespace platform
