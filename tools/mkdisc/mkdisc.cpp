// mkdisc OUTDIR [--damage NAME]: builds the sample disc that `shooter` runs on by default
// (tools/level/sample_disc.h). With --damage, level 1_1's file or archive entry NAME (for example
// "level.bpd" or "11l1.abk"), or level 1_11's given as "1_11/NAME", is cut to half its length on its
// way to the disc: a disc to see how the game meets a damaged file.

#include "tools/level/sample_disc.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    const bool damage = argc == 4 && std::strcmp(argv[2], "--damage") == 0;
    if (argc != 2 && !damage) {
        std::fprintf(stderr, "usage: %s OUTDIR [--damage NAME]\n", argv[0]);
        return 2;
    }
    try {
        bool found = false;
        tools::level::LevelFileHook hook;
        constexpr const char* kSecondLevel = "1_11/";
        const bool second = damage && std::strncmp(argv[3], kSecondLevel, std::strlen(kSecondLevel)) == 0;
        if (damage) {
            const std::string target = argv[3] + (second ? std::strlen(kSecondLevel) : 0);
            hook = [target, &found](const std::string& name, std::vector<uint8_t>& bytes) {
                if (name != target) return;
                bytes.resize(bytes.size() / 2);
                found = true;
            };
        }
        tools::level::write_sample_disc(argv[1], second ? tools::level::LevelFileHook{} : hook,
                                        second ? hook : tools::level::LevelFileHook{});
        if (damage && !found) {
            std::fprintf(stderr, "mkdisc: level %s has no file %s\n", second ? "1_11" : "1_1",
                         argv[3] + (second ? std::strlen(kSecondLevel) : 0));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkdisc: %s\n", e.what());
        return 1;
    }
    return 0;
}
