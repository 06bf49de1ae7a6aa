#pragma once
// Shared frame of the fuzz targets. A target file writes
//
//   SHOOTER_FUZZ_TARGET(data, size) { ...parse untrusted bytes... }
//   SHOOTER_FUZZ_SEEDS(seeds) { seeds.add("name", bytes_from_a_writer); }
//
// Built as fuzz_<name> it is a libFuzzer target, which also writes its seed corpus (below).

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

} // namespace fuzz

#define SHOOTER_FUZZ_TARGET(data, size)                                                              \
    static void shooter_fuzz_one(const uint8_t* data, size_t size);                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {                              \
        shooter_fuzz_one(d, n);                                                                      \
        return 0;                                                                                    \
    }                                                                                                \
    static void shooter_fuzz_one(const uint8_t* data, size_t size)

// With SHOOTER_FUZZ_WRITE_SEEDS=DIR in its environment the target writes its seed corpus into DIR
// and exits (status 1 if a seed could not be written) instead of fuzzing: one program serves both.
#define SHOOTER_FUZZ_SEEDS(seeds)                                                                    \
    static void shooter_fuzz_seeds(fuzz::Seeds& seeds);                                              \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                            \
        if (const char* dir = std::getenv("SHOOTER_FUZZ_WRITE_SEEDS")) {                             \
            fuzz::Seeds s(dir);                                                                      \
            shooter_fuzz_seeds(s);                                                                   \
            std::exit(s.failed() ? 1 : 0);                                                           \
        }                                                                                            \
        return 0;                                                                                    \
    }                                                                                                \
    static void shooter_fuzz_seeds(fuzz::Seeds& seeds)
