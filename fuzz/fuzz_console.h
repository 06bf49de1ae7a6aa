#pragma once
// Runs fuzz work on the console's main thread. libFuzzer calls a target on a host thread, where
// completions that arrive as interrupts (transfers into audio memory, disc reads) are never
// delivered: a target whose code waits for one calls `fuzz::on_console(fn)`, which hands `fn` to a
// console main thread started on first use and returns once it has run there.
#include "platform/os/host.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace fuzz {

struct ConsoleRunnerState {
    std::mutex lock;
    std::condition_variable changed;
    const std::function<void()>* job = nullptr;
    bool finished = false;
};

// Never destroyed: the console thread still waits on it when the process exits.
inline ConsoleRunnerState& console_runner_state() {
    static ConsoleRunnerState* s = new ConsoleRunnerState;
    return *s;
}

inline int console_runner_main(int, char**) {
    ConsoleRunnerState& s = console_runner_state();
    for (;;) {
        std::unique_lock<std::mutex> hold(s.lock);
        s.changed.wait(hold, [&] { return s.job != nullptr; });
        const std::function<void()>* job = s.job;
        hold.unlock();
        (*job)();
        hold.lock();
        s.job = nullptr;
        s.finished = true;
        s.changed.notify_all();
    }
}

// Boots the host OS layer on the virtual clock (once) and runs `fn` on the console main thread.
inline void on_console(const std::function<void()>& fn) {
    static const bool started = [] {
        platform::OsConfig config;
        config.clock = platform::ClockMode::Virtual;
        platform::os_boot(config);
        std::thread([] { platform::run_console_main(console_runner_main, 0, nullptr); }).detach();
        return true;
    }();
    (void)started;
    ConsoleRunnerState& s = console_runner_state();
    std::unique_lock<std::mutex> hold(s.lock);
    s.finished = false;
    s.job = &fn;
    s.changed.notify_all();
    s.changed.wait(hold, [&] { return s.finished; });
}

} // namespace fuzz
