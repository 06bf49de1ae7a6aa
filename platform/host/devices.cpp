// Starting and stopping the devices of a program run.
#include "platform/host/devices.h"

#include "platform/audio/audio_host.h"
#include "platform/card/card_faults.h"
#include "platform/card/card_host.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_faults.h"
#include "platform/dvd/dvd_host.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "platform/host/restart.h"
#include "platform/host/window.h"
#include "platform/pad/pad_host.h"
#include "platform/vi/presenter.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kFramesVariable = "SHOOTER_RUN_FRAMES"; // "retraces,presented" of earlier runs
// Where the input script stood: "segment,base,met" (pad_host.h ScriptPosition).
constexpr const char* kScriptVariable = "SHOOTER_INPUT_POSITION";

struct Devices {
    std::mutex mutex;
    bool started = false;
    bool stopping = false;
    bool window = false;
    u64 retraceBase = 0; // retraces of earlier runs, for the input script
    OSTime firstRetrace = 0;
    u64 frameLimit = 0;
    u32 waitsPassed = 0; // the input script's waits met, as last seen
    std::vector<DiscFaultWindow> faults;
    std::vector<CardFaultPlan> cardFaults;
    std::vector<void (*)()> shutdownHooks;
    HostOptions options;
};

Devices& devices() {
    static Devices* d = new Devices; // host_exit may run while other threads still use it
    return *d;
}

// Set by SIGINT or SIGTERM (Ctrl-C in a terminal, a test runner, the system shutting down): the
// run stops at its next retrace as it does at its frame limit, so a sound file or a frame dump is
// whole and the cards are closed.
volatile std::sig_atomic_t g_stopRequested = 0;

void on_stop_signal(int) {
    g_stopRequested = 1;
}

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND; // a second Ctrl-C stops a run that is stuck
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// With --log, each wait of the input script as it is passed: the retrace that is its frame 0, and
// the number of the first frame presented from then on (as in the dump's names and the digests), so
// that whoever reads the frames finds where the script's frames after the wait begin.
void note_script_progress(Devices& d) {
    const ScriptPosition at = pad_script_position();
    if (at.segment == d.waitsPassed) return;
    d.waitsPassed = at.segment;
    if (!logging() || at.segment == 0) return;
    const std::string wait = pad_script_wait_text(at.segment - 1);
    if (presenter_running())
        OSReport("input: %s came at retrace %llu (frame %llu)\n", wait.c_str(),
                 static_cast<unsigned long long>(at.base),
                 static_cast<unsigned long long>(presenter_next_frame_number()));
    else
        OSReport("input: %s came at retrace %llu\n", wait.c_str(), static_cast<unsigned long long>(at.base));
}

// The processor time of the process's threads so far, by the thread's name: the graphics processor's
// thread ("graphics"), the presenter's, the disc drive's and the window's name themselves; the console
// threads (the game) keep the program's name. Read from /proc, in seconds.
struct ThreadTimes {
    double game = 0, graphics = 0, other = 0;
};
ThreadTimes thread_times() {
    ThreadTimes t;
    char own[32] = {};
    if (FILE* f = fopen("/proc/self/comm", "r")) {
        if (!fgets(own, sizeof own, f)) own[0] = 0;
        fclose(f);
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    DIR* dir = opendir("/proc/self/task");
    if (!dir || ticks <= 0) {
        if (dir) closedir(dir);
        return t;
    }
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        char path[300], name[32] = {}, stat[1024] = {};
        snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
        if (FILE* f = fopen(path, "r")) {
            if (!fgets(name, sizeof name, f)) name[0] = 0;
            fclose(f);
        }
        snprintf(path, sizeof path, "/proc/self/task/%s/stat", e->d_name);
        FILE* f = fopen(path, "r");
        if (!f) continue;
        const size_t n = fread(stat, 1, sizeof stat - 1, f);
        fclose(f);
        stat[n] = 0;
        // Fields 14 and 15 (user and system ticks) follow the name in parentheses.
        const char* after = strrchr(stat, ')');
        unsigned long long user = 0, system = 0;
        if (!after || sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
            continue;
        const double seconds = double(user + system) / double(ticks);
        if (strcmp(name, "graphics\n") == 0)
            t.graphics += seconds;
        else if (strcmp(name, own) == 0)
            t.game += seconds;
        else
            t.other += seconds;
    }
    closedir(dir);
    return t;
}

// The threads' times at this run's first retrace: the process's first thread carries the time of
// the runs before a restart (an exec keeps it), and the start-up is not the run's work.
ThreadTimes g_runStartTimes;

void on_retrace(u32 count, void*) {
    Devices& d = devices();
    if (g_stopRequested) {
        if (logging()) OSReport("host: stopping on request after %u retraces of this run\n", count);
        host_exit(0);
    }
    pad_retrace(d.retraceBase + count);
    note_script_progress(d);
    if (!d.faults.empty()) dvd_apply_fault_windows(d.faults, count);
    if (!d.cardFaults.empty()) card_apply_faults(d.cardFaults, count);
    // A dump or digest file that misses frames is worth nothing: stop instead of carrying on.
    if (devices_lost_frames()) host_exit(1);
    if (audio_output_failed()) {
        // The same for a sound file with a gap.
        host_error("stopping: the sound could not be written to %s", d.options.audio.c_str() + 4);
        host_exit(1);
    }
    if (count == 1) {
        d.firstRetrace = host_time();
        if (logging()) g_runStartTimes = thread_times();
    }
    if ((d.frameLimit && count >= d.frameLimit) || pad_script_ended()) {
        // At the frame limit or the pad script's `end`. With --log, the run's length, for whoever measures it (bench_game): its retraces, the
        // seconds from its first retrace to its last, and the retraces since power-on.
        if (logging()) {
            const double seconds = double(host_time() - d.firstRetrace) / double(OS_TIMER_CLOCK);
            OSReport("host: stopping after %u retraces of this run (%u in %.3f s), %llu since power-on\n", count,
                     count - 1, seconds, static_cast<unsigned long long>(d.retraceBase + count));
            const ThreadTimes now = thread_times();
            OSReport("host: processor time of this run: game threads %.3f s, graphics thread %.3f s, others %.3f s\n",
                     now.game - g_runStartTimes.game, now.graphics - g_runStartTimes.graphics,
                     now.other - g_runStartTimes.other);
        }
        host_exit(0);
    }
}

void on_reset_button(bool pressed) {
    set_reset_button(pressed);
}

// True when this run continues one before it (a restart carried the counters).
bool read_carried_counters(u64* retraces, u64* frames) {
    *retraces = 0;
    *frames = 0;
    const char* text = getenv(kFramesVariable);
    if (!text) return false;
    unsigned long long r = 0, f = 0;
    char tail = 0;
    if (sscanf(text, "%llu,%llu%c", &r, &f, &tail) != 2 || r > (1ull << 48) || f > (1ull << 48)) {
        host_error("ignoring %s=%s", kFramesVariable, text);
        return false;
    }
    *retraces = r;
    *frames = f;
    return true;
}

// The input script's position carried by a restart; the start of the script when there is none
// (a stray value is reported and ignored).
ScriptPosition read_carried_position(u64 retraces) {
    ScriptPosition at;
    const char* text = getenv(kScriptVariable);
    if (!text) return at;
    unsigned long long segment = 0, base = 0;
    unsigned met = 0;
    char tail = 0;
    if (sscanf(text, "%llu,%llu,%u%c", &segment, &base, &met, &tail) != 3 || segment > 0xFFFFFFFFull ||
        base > retraces || met > 1) {
        host_error("ignoring %s=%s", kScriptVariable, text);
        return at;
    }
    at.segment = u32(segment);
    at.base = base;
    at.met = met != 0;
    return at;
}

bool display_available() {
    return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
}

} // namespace

bool devices_start(const HostOptions& o, std::string* error) {
    Devices& d = devices();
    u64 frameBase;
    bool restarted = read_carried_counters(&d.retraceBase, &frameBase);
    d.frameLimit = o.frames;
    d.options = o;
    d.faults.clear();
    for (const std::string& text : o.discFaults) {
        DiscFaultWindow w;
        if (!parse_disc_fault(text, &w, error)) return false;
        d.faults.push_back(w);
    }

    d.cardFaults.clear();
    for (const std::string& text : o.cardFaults) {
        CardFaultPlan f;
        if (!parse_card_fault(text, &f, error)) return false;
        d.cardFaults.push_back(f);
    }

    if (!dvd_mount(o.disc, o.disc2, error)) return false;
    // Windows that start at frame 0 are in force from the start: retraces count from 1.
    if (!d.faults.empty()) dvd_apply_fault_windows(d.faults, 0);
    card_attach(o.cards);
    card_apply_faults(d.cardFaults, 0);
    OSReport("card: %s\n", card_summary().c_str());
    vi_set_tv_format(o.tv);
    set_console_language(o.consoleLanguage);

    if (!o.input.empty()) {
        InputScript script;
        if (!load_input_script(o.input, &script, error)) return false;
        const ScriptPosition at = restarted ? read_carried_position(d.retraceBase) : ScriptPosition{};
        pad_use_script(script, d.retraceBase, at);
        d.waitsPassed = pad_script_position().segment;
    } else {
        pad_use_live();
    }
    pad_set_reset_button_sink(on_reset_button);

    d.window = false;
    if (!o.headless && display_available()) {
        std::string why;
        if (window_open(&why))
            d.window = true;
        else
            host_error("no window (%s); running headless", why.c_str());
    }
    // Sound: SDL with a window, none without, unless asked; a restarted run goes on writing its file.
    std::string audio = !o.audio.empty() ? o.audio : d.window ? "sdl" : "none";
    std::string why;
    if (!audio_output_open(audio, restarted, &why)) {
        if (audio == "sdl") {
            host_error("audio: %s; no sound", why.c_str());
        } else {
            *error = why;
            if (d.window) window_close();
            dvd_unmount();
            return false;
        }
    }
    // No presenter at all for a run that neither shows, dumps nor digests its frames: the video
    // then hands over no pictures and nothing converts them.
    if (d.window || !o.dumpFrames.empty() || !o.frameDigests.empty()) {
        PresenterConfig config;
        config.dumpDir = o.dumpFrames;
        config.dumpEvery = o.dumpEvery;
        config.digestFile = o.frameDigests;
        config.appendDigests = restarted; // a restart goes on writing the file, as it does the sound
        config.firstFrameNumber = frameBase;
        if (d.window) config.sink = window_present;
        if (!presenter_start(config, error)) {
            audio_output_close();
            if (d.window) window_close();
            card_detach();
            dvd_unmount();
            return false;
        }
    }
    install_stop_signals();
    vi_add_retrace_hook(on_retrace, nullptr);
    restart_install_reset_hook();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.started = true;
    d.stopping = false;
    return true;
}

void devices_console_start() {
    // What the game draws reaches the embedded frame buffer, and its display copies the external
    // frame buffer that the video shows; they are converted when the video presents them, so a run
    // that shows nothing converts nothing.
    gx::raster::install().defer_display_copies(true);
    // A run without a presenter (no window, dumps or digests) never converts them: its display
    // copies are left out, not kept.
    gx::raster::install().drop_display_copies(!presenter_running());
    // A run that looks at no frame may leave the drawing out, by far the most of a frame's work.
    gx::raster::install().skip_draws(devices().options.noDraw);
    // The graphics processor runs beside the CPU on a thread of its own, unless asked not to.
    gx_set_threaded(!devices().options.gxSync);
    VIInit();
    audio_start(); // with the retraces, so a capture lines up with the dumped frames
}

void devices_stop() {
    Devices& d = devices();
    std::vector<void (*)()> hooks;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.stopping) return;
        d.stopping = true;
        hooks = d.shutdownHooks;
    }
    presenter_stop();     // writes the frames already taken
    audio_output_close(); // finishes the WAV file; before the window, whose SDL_Quit ends all of SDL
    if (d.window) window_close();
    // The card images stay open: every card call leaves its image complete on disk, a call may
    // still be on its way on a console thread, and the descriptors close with the process (or the
    // exec of a restart).
    dvd_unmount();
    for (auto hook : hooks)
        hook();
}

bool devices_lost_frames() {
    const Devices& d = devices();
    bool lost = false;
    if (presenter_dump_failures() > 0) {
        host_error("stopping: a frame could not be written to %s", d.options.dumpFrames.c_str());
        lost = true;
    }
    if (presenter_digest_failures() > 0) {
        host_error("stopping: a frame digest could not be written to %s", d.options.frameDigests.c_str());
        lost = true;
    }
    return lost;
}

std::vector<std::string> devices_restart_environment() {
    Devices& d = devices();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.started) return {};
    char text[96];
    snprintf(text, sizeof text, "%s=%llu,%llu", kFramesVariable,
             static_cast<unsigned long long>(d.retraceBase + VIGetRetraceCount()),
             static_cast<unsigned long long>(presenter_next_frame_number()));
    std::vector<std::string> carried = {text};
    if (!d.options.input.empty()) {
        const ScriptPosition at = pad_script_position();
        snprintf(text, sizeof text, "%s=%u,%llu,%u", kScriptVariable, at.segment,
                 static_cast<unsigned long long>(at.base), at.met ? 1u : 0u);
        carried.push_back(text);
    }
    return carried;
}

int devices_end_status(int status) {
    // Stopping writes the frames still queued: one that could not be written makes a successful
    // end a failed one.
    if (status == 0 && devices_lost_frames()) status = 1;
    // So does a pad script that stopped half way: a wait whose event never came.
    std::string wait;
    if (pad_script_unmet_wait(&wait)) {
        host_error("input script: %s", wait.c_str());
        if (status == 0) status = 3;
    }
    return status;
}

// --- host.h -----------------------------------------------------------------------------------

void add_shutdown_hook(void (*hook)()) {
    Devices& d = devices();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.shutdownHooks.push_back(hook);
}

void host_exit(int status) {
    devices_stop();
    status = devices_end_status(status);
    fflush(nullptr);
    _exit(status);
}

} // namespace platform
