// mkdisc OUTDIR [--damage [LEVEL/]NAME]: builds the sample disc that `shooter` runs on by default
// (tools/level/sample_disc.h). With --damage, a level's file or archive entry NAME is cut to half its
// length on its way to the disc: level 1_1's when no level is given (for example "level.bpd" or
// "11l1.abk"), otherwise that of LEVEL, one of the disc's levels ("1_11/level.bpd" for the
// campaign's second level, "2_1/..." for the match's arena, "5_1/compartments.cnx" for the co-op
// level, "1_16/..." for the front end). A disc to see how the game meets a damaged file.

#include "tools/level/sample_disc.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    const bool damage = argc == 4 && std::strcmp(argv[2], "--damage") == 0;
    if (argc != 2 && !damage) {
        std::fprintf(stderr, "usage: %s OUTDIR [--damage [LEVEL/]NAME]\n", argv[0]);
        return 2;
    }
    try {
        bool found = false;
        tools::level::SampleLevelHooks hooks;
        std::string level = "1_1", target = damage ? argv[3] : "";
        if (const size_t slash = target.find('/'); damage && slash != std::string::npos) {
            level = target.substr(0, slash);
            target = target.substr(slash + 1);
            bool known = false;
            for (const char* name : tools::level::kSampleLevels) known = known || level == name;
            if (!known) {
                std::fprintf(stderr, "mkdisc: the sample disc has no level %s (it has", level.c_str());
                for (const char* name : tools::level::kSampleLevels) std::fprintf(stderr, " %s", name);
                std::fprintf(stderr, ")\n");
                return 2;
            }
        }
        if (damage)
            hooks[level] = [target, &found](const std::string& name, std::vector<uint8_t>& bytes) {
                if (name != target) return;
                bytes.resize(bytes.size() / 2);
                found = true;
            };
        tools::level::write_sample_disc(argv[1], hooks);
        if (damage && !found) {
            std::fprintf(stderr, "mkdisc: level %s has no file %s\n", level.c_str(), target.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkdisc: %s\n", e.what());
        return 1;
    }
    return 0;
}
