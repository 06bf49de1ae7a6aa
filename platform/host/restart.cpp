// Restarts by re-exec, with the persistent block in an inherited memory file.
#include "platform/host/restart.h"

#include "platform/host/devices.h"
#include "platform/host/host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {
namespace {

constexpr const char* kBlockVariable = "SHOOTER_PERSISTENT_FD";
constexpr const char* kResetCodeVariable = "SHOOTER_RESET_CODE";
constexpr u64 kMaxBlockBytes = 64ull << 20;

struct Block {
    std::mutex mutex;
    void* addr = nullptr;
    u64 mapped = 0;
    int fd = -1;
    bool inherited = false;
};

Block& block() {
    static Block b;
    return b;
}

u64 round_to_pages(u64 size) {
    u64 page = u64(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

// The block handed over by the run before, or -1. The variable comes from our own restart, but a
// stray value (another fd, garbage) must only cost the block, never the run.
int inherited_fd() {
    const char* text = getenv(kBlockVariable);
    if (!text || !*text) return -1;
    char* end = nullptr;
    long fd = strtol(text, &end, 10);
    if (*end != '\0' || fd < 3 || fd > 65535) {
        host_error("restart: ignoring %s=%s", kBlockVariable, text);
        return -1;
    }
    struct stat st;
    // Only a memory file answers F_GET_SEALS; a plain file or a pipe does not.
    if (fstat(int(fd), &st) != 0 || !S_ISREG(st.st_mode) || u64(st.st_size) > kMaxBlockBytes ||
        fcntl(int(fd), F_GET_SEALS) < 0) {
        host_error("restart: %s=%s is not a persistent block; starting cold", kBlockVariable, text);
        return -1;
    }
    fcntl(int(fd), F_SETFD, FD_CLOEXEC); // only a restart through the boot stub passes it on
    return int(fd);
}

std::vector<std::string> read_command_line() {
    std::vector<std::string> args;
    FILE* f = fopen("/proc/self/cmdline", "rb");
    if (!f) return args;
    std::string current;
    int c;
    while ((c = fgetc(f)) != EOF) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += char(c);
        }
    }
    fclose(f);
    if (!current.empty()) args.push_back(current);
    return args;
}

bool is_ours(const char* entry) {
    for (const char* name :
         {kBlockVariable, kResetCodeVariable, "SHOOTER_RUN_FRAMES", "SHOOTER_INPUT_POSITION"}) {
        size_t n = strlen(name);
        if (strncmp(entry, name, n) == 0 && entry[n] == '=') return true;
    }
    return false;
}

// Starts the program again. `passBlock` hands the persistent block on.
[[noreturn]] void reexec(bool passBlock, const char* extra) {
    std::vector<std::string> args = read_command_line();
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (!is_ours(*e)) env.push_back(*e);
    for (const std::string& carried : devices_restart_environment())
        env.push_back(carried);
    if (extra) env.push_back(extra);

    Block& b = block();
    if (passBlock) {
        std::lock_guard<std::mutex> lock(b.mutex);
        if (b.fd >= 0) {
            fcntl(b.fd, F_SETFD, 0);
            env.push_back(std::string(kBlockVariable) + "=" + std::to_string(b.fd));
        }
    }

    devices_stop();
    fflush(nullptr);
    if (devices_lost_frames()) _exit(1); // this run's dump or digests miss frames: no use going on

    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (args.empty()) {
        host_error("restart: cannot read this program's command line");
        _exit(1);
    }
    leave_console_cpu(); // the new image's threads start with all the process's processors
    execve("/proc/self/exe", argv.data(), envp.data());
    host_error("restart: cannot start the program again: %s", strerror(errno));
    _exit(1);
}

void reset_hook(int reset, u32 resetCode) {
    if (reset == OS_RESET_SHUTDOWN) host_exit(0);
    char code[64];
    snprintf(code, sizeof code, "%s=%u", kResetCodeVariable, resetCode);
    reexec(false, code); // a console reset starts cold: no block
}

} // namespace

void* persistent_block(u32 size) {
    Block& b = block();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.addr) {
        if (size > b.mapped) {
            host_error("persistent_block: %u bytes asked, %llu mapped", size,
                       static_cast<unsigned long long>(b.mapped));
            return nullptr;
        }
        return b.addr;
    }
    u64 bytes = round_to_pages(size ? size : 1);
    int fd = inherited_fd();
    bool inherited = fd >= 0;
    if (!inherited) {
        fd = memfd_create("shooter-persistent", MFD_CLOEXEC);
        if (fd < 0) {
            host_error("persistent_block: cannot create the block: %s", strerror(errno));
            return nullptr;
        }
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || (u64(st.st_size) < bytes && ftruncate(fd, off_t(bytes)) != 0)) {
        host_error("persistent_block: cannot size the block: %s", strerror(errno));
        close(fd);
        return nullptr;
    }
    void* addr = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, fd, 0);
    if (addr == MAP_FAILED || !ptr32<u8>::fits(static_cast<u8*>(addr) + bytes - 1)) {
        host_error("persistent_block: cannot map the block below 4 GiB");
        if (addr != MAP_FAILED) munmap(addr, bytes);
        close(fd);
        return nullptr;
    }
    b.addr = addr;
    b.mapped = bytes;
    b.fd = fd;
    b.inherited = inherited;
    return addr;
}

bool persistent_block_inherited() {
    Block& b = block();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.inherited;
}

void restart_through_boot_stub() {
    reexec(true, nullptr);
}

void restart_install_reset_hook() {
    set_reset_hook(reset_hook);
    // The code of the console reset that started this run.
    if (const char* text = getenv(kResetCodeVariable)) {
        char* end = nullptr;
        unsigned long code = strtoul(text, &end, 10);
        if (*text && *end == '\0' && code <= 0xFFFFFFFFul) set_reset_code(u32(code));
    }
}

} // namespace platform
