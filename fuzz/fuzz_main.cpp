// The libFuzzer entry points of the fuzz program: every fuzz target is in one table, and one of
// them is chosen before fuzzing starts.
//
// The program's own base name chooses: fuzz_<name> (a link to fuzz_targets) runs target <name>.
// Under any other name, fuzz_targets itself for one, the SHOOTER_FUZZ_TARGET environment variable
// names the target. Without a known name the program lists the targets and exits with status 2
// rather than fuzz nothing. libFuzzer starts its worker processes (-jobs, -fork, -merge) with the
// same program name and environment, so they run the same target.

#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace fuzz_main {

struct Target {
    const char* name;
    fuzz::OneInput one;
    fuzz::SeedWriter seeds;
};

// Filled during static initialisation, in whatever order the objects are initialised: built on
// first use, and never destroyed.
std::vector<Target>& table() {
    static std::vector<Target>* targets = new std::vector<Target>;
    return *targets;
}

const Target* g_chosen = nullptr;

const Target* find(std::string_view name) {
    for (const Target& t : table())
        if (name == t.name) return &t;
    return nullptr;
}

std::string_view base_name(const char* path) {
    std::string_view p = path ? path : "";
    size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

[[noreturn]] void list_and_exit(std::string_view program) {
    std::vector<const char*> names;
    for (const Target& t : table())
        names.push_back(t.name);
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    std::fprintf(stderr,
                 "%.*s: no fuzz target chosen. Run it as fuzz_<name> (a link to fuzz_targets) or set "
                 "SHOOTER_FUZZ_TARGET=<name>. Targets:\n",
                 int(program.size()), program.data());
    for (const char* name : names)
        std::fprintf(stderr, "  %s\n", name);
    std::exit(2);
}

} // namespace fuzz_main

bool fuzz::register_target(const char* name, OneInput one, SeedWriter seeds) {
    if (fuzz_main::find(name)) {
        std::fprintf(stderr, "fuzz target %s is defined twice\n", name);
        std::abort();
    }
    fuzz_main::table().push_back({name, one, seeds});
    return true;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using namespace fuzz_main;
    std::string_view program = base_name(argc && argv && *argc > 0 ? (*argv)[0] : nullptr);
    constexpr std::string_view kPrefix = "fuzz_";
    if (program.substr(0, kPrefix.size()) == kPrefix) g_chosen = find(program.substr(kPrefix.size()));
    if (!g_chosen) {
        if (const char* name = std::getenv("SHOOTER_FUZZ_TARGET")) {
            g_chosen = find(name);
            if (!g_chosen) std::fprintf(stderr, "SHOOTER_FUZZ_TARGET=%s names no fuzz target\n", name);
        }
    }
    if (!g_chosen) list_and_exit(program);
    if (const char* dir = std::getenv("SHOOTER_FUZZ_WRITE_SEEDS")) {
        fuzz::Seeds seeds(dir);
        g_chosen->seeds(seeds);
        std::exit(seeds.failed() ? 1 : 0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_main::g_chosen->one(data, size);
    return 0;
}
