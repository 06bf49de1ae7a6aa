#pragma once
// Helpers shared by the device tests: a scratch directory, and waiting on the virtual clock.

#include "platform/os/os.h"
#include "tests/support/console_test.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace device_test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "shooter-devices-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) m_path = buffer.data();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Writes `bytes` to `relative`, creating the directories on the way.
    void write(const std::string& relative, const std::vector<unsigned char>& bytes) const {
        std::filesystem::path p = std::filesystem::path(m_path) / relative;
        std::filesystem::create_directories(p.parent_path());
        FILE* f = fopen(p.c_str(), "wb");
        if (!f) return;
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    void write_text(const std::string& relative, const std::string& text) const {
        write(relative, std::vector<unsigned char>(text.begin(), text.end()));
    }

private:
    std::string m_path;
};

// Sleeps in steps of one millisecond of console time until `done()` or `limit` steps have passed.
template <typename Done> bool wait_until(Done done, int limit = 1000) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        console_test::sleep_ticks(OSMillisecondsToTicks(1));
    }
    return done();
}

// Runs this test program again in a child process with only `test` selected and `env` entries
// ("NAME=value") added to the environment; returns its exit status (128 + signal when killed).
inline int run_self(const std::string& test, const std::vector<std::string>& extra) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    std::string filter = "--gtest_filter=" + test;
    // Everything the child needs is built before the fork: only exec runs after it.
    std::vector<std::string> env = extra;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& x : extra)
            if (strncmp(*e, x.c_str(), x.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        execve(self, argv, envp.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace device_test
