// Child-process runner for the integration tests.
#include "tests/mainroad/run_program.h"

#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts a program with posix_spawn, gathers what it prints in a temporary file, and searches that
// text for the tests. RunProgram polls the child until it exits or the deadline passes, then reads
// the file back into the returned ProgramRun. The search helpers work on that finished text alone,
// so they can be called in any order and as often as needed.
extern char** environ;

namespace mainroad_test {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, int limitSeconds,
                      const std::string& stopAt) {
    ProgramRun run;
    char outPath[] = "/tmp/mainroad-output-XXXXXX";
    int fd = mkstemp(outPath);
    if (fd < 0) {
        run.output = std::string("cannot create the output file: ") + strerror(errno);
        return run;
    }

    std::vector<std::string> argStrings;
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into argStrings, so that vector must be complete before this loop and
    // outlive the spawn; envStrings and envp follow the same rule.
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e)
        if (strncmp(*e, "SHOOTER_", 8) != 0) envStrings.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    // Both streams duplicate one descriptor and so share one file offset, which keeps their writes
    // from overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, hence strerror(spawned) and not errno.
    if (spawned != 0) {
        close(fd);
        unlink(outPath);
        run.output = "cannot start " + program + ": " + strerror(spawned);
        return run;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int wstatus = 0;
    rusage usage{};
    std::string seen;        // the output so far, while a line is awaited
    // With no stop text this starts true, so the loop skips reading the file while the child runs.
    bool stopAsked = stopAt.empty();
    for (;;) {
        pid_t done = wait4(pid, &wstatus, WNOHANG, &usage);
        if (done == pid) {
            run.peakKilobytes = usage.ru_maxrss;
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (!stopAsked) {
            // pread leaves the file offset alone: the child shares it and goes on appending.
            char chunk[4096];
            ssize_t got;
            // The length of seen doubles as the read position, so each pass fetches just the bytes
            // added since the last.
            while ((got = pread(fd, chunk, sizeof chunk, static_cast<off_t>(seen.size()))) > 0)
                seen.append(chunk, static_cast<size_t>(got));
            const size_t at = seen.find(stopAt);
            // The newline after the match shows that the line has been written whole. After the
            // signal the loop keeps polling, still under the same deadline.
            if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
                kill(pid, SIGINT);
                stopAsked = true;
                seen.clear();
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped; peakKilobytes stays 0 on this path.
            waitpid(pid, &wstatus, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!run.timedOut && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);

    // The child's writes moved the shared offset to the end, so reading needs a rewind first.
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(n));
    close(fd);
    unlink(outPath);
    return run;
}

bool WriteLevelOneInput(const std::string& path) {
    return shooter_test::LevelOneScript(shooter_test::SourceDir()).write(path);
}

bool FindWaitCame(const std::string& output, const std::string& event, WaitCame* out) {
    const std::string marker = ": after " + event + " came at retrace ";
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
        const size_t line = output.rfind('\n', at);
        // Accepts the marker only on a line that begins with "input: "; without a preceding
        // newline, that line starts at 0.
        if (output.compare(line == std::string::npos ? 0 : line + 1, 7, "input: ") != 0) continue;
        long long retrace = -1, frame = -1;
        // One converted number is enough: "retrace 500" with no frame part gives retrace 500 and
        // frame -1.
        if (std::sscanf(output.c_str() + at + marker.size(), "%lld (frame %lld)", &retrace, &frame) < 1)
            continue;
        out->retrace = retrace;
        out->frame = frame;
        return true;
    }
    return false;
}

bool LinesInOrder(const std::string& text, const std::vector<std::string>& lines, std::string* missing) {
    size_t from = 0;
    for (const std::string& line : lines) {
        size_t at = text.find(line, from);
        if (at == std::string::npos) {
            if (missing) *missing = line;
            return false;
        }
        size_t eol = text.find('\n', at);
        // Resumes after the matched line, so two entries can't match the same line, and a repeated
        // entry needs a further line.
        from = eol == std::string::npos ? text.size() : eol + 1;
    }
    return true;
}

int CountLines(const std::string& text, const std::string& needle) {
    std::istringstream in(text);
    std::string line;
    int count = 0;
    // A line holding the needle twice counts once, and a last line without a newline still counts.
    while (std::getline(in, line))
        if (line.find(needle) != std::string::npos) ++count;
    return count;
}

} // namespace mainroad_test
