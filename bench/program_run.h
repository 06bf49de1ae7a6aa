#pragma once
// Runs one of the game's programs to its end for a benchmark: its standard output and error go to a
// log file; the answer has the exit, the wall time and the program's resource use.

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench_support {

struct ProgramRun {
    bool ok = false; // started and exited with status 0
    std::string why; // otherwise, what went wrong
    double wallSeconds = 0;
    rusage usage{};
};

inline ProgramRun run_program(const std::string& program, std::vector<std::string> args, const std::string& log) {
    ProgramRun r;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        r.why = "cannot start " + program;
        return r;
    }
    int status = 0;
    if (wait4(pid, &status, 0, &r.usage) != pid) {
        r.why = "lost the program";
        return r;
    }
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.why = "the program failed; see " + log;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace bench_support
