#pragma once
// The card fuzz targets' folder for their card images: made once per process under /dev/shm when
// there is one (every change of a card flushes its image, so a memory file system keeps fuzzing
// fast), else under the system's temporary folder, and removed at exit. Making it also boots the
// host's operating system layer on the virtual clock, which the card host needs.

#include "platform/os/host.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

// `tag` names the folder ("shooter-fuzz-<tag>-XXXXXX"); only the first call's tag counts.
inline const std::string& card_dir(const char* tag) {
    static const std::string* dir = [tag] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / ("shooter-fuzz-" + std::string(tag) + "-XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) std::abort();
        platform::OsConfig config;
        config.clock = platform::ClockMode::Virtual;
        platform::os_boot(config);
        // Never destroyed, so that the clean-up at exit can still name it.
        return new std::string(name.data());
    }();
    static const bool cleanUp = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(*dir, ignored);
    }) == 0;
    (void)cleanUp;
    return *dir;
}

} // namespace fuzz
