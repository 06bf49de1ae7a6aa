#pragma once
// Shared frame of the fuzz targets. fuzz/<name>.cpp writes
//
//   namespace fuzz_<name> { ...its helpers... }
//   SHOOTER_FUZZ_TARGET(<name>, data, size) { ...parse untrusted bytes... }
//   SHOOTER_FUZZ_SEEDS(<name>, seeds) { seeds.add("name", bytes_from_a_writer); }
//
// Every target is linked into one libFuzzer program, `fuzz_targets`; the two macros define the
// target's functions in namespace fuzz_<name> (where its helpers are found unqualified) and enter
// them in the program's table of targets under <name>, the file's base name. fuzz/fuzz_main.cpp
// holds the libFuzzer entry points: the program runs the target its own name chooses (the build
// makes fuzz_<name> a link to fuzz_targets) or, run as fuzz_targets, the one SHOOTER_FUZZ_TARGET
// names.
//
// The fuzz sources share unity batches: a file keeps its helpers in its own namespace, and defines
// no macro or `using` at file scope that the next file of the batch would see.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

class Seeds {
public:
    explicit Seeds(std::string dir) : m_dir(std::move(dir)) {}
    void add(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = m_dir + "/" + name;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        } else {
            std::fprintf(stderr, "fuzzseeds: cannot write %s\n", path.c_str());
            m_failed = true;
        }
    }
    bool failed() const { return m_failed; }

private:
    std::string m_dir;
    bool m_failed = false;
};

using OneInput = void (*)(const uint8_t* data, size_t size);
using SeedWriter = void (*)(Seeds& seeds);

// Enters a target in the program's table (during static initialisation, through the macros below).
// A name entered twice stops the program: one of the two could never be run.
bool register_target(const char* name, OneInput one, SeedWriter seeds);

} // namespace fuzz

#define SHOOTER_FUZZ_TARGET(name, data, size)                                                        \
    namespace fuzz_##name {                                                                          \
    void shooter_fuzz_one(const uint8_t* data, size_t size);                                         \
    void shooter_fuzz_seeds(::fuzz::Seeds& seeds);                                                   \
    [[maybe_unused]] const bool shooter_fuzz_registered =                                            \
        ::fuzz::register_target(#name, shooter_fuzz_one, shooter_fuzz_seeds);                        \
    }                                                                                                \
    void fuzz_##name::shooter_fuzz_one(const uint8_t* data, size_t size)

// With SHOOTER_FUZZ_WRITE_SEEDS=DIR in its environment the program writes the chosen target's seed
// corpus into DIR and exits (status 1 if a seed could not be written) instead of fuzzing.
#define SHOOTER_FUZZ_SEEDS(name, seeds) void fuzz_##name::shooter_fuzz_seeds(::fuzz::Seeds& seeds)
