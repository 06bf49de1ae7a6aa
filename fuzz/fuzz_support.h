#pragma once
// Shared frame of the fuzz targets. A target file writes
//
//   SHOOTER_FUZZ_TARGET(data, size) { ...parse untrusted bytes... }
//   SHOOTER_FUZZ_SEEDS(seeds) { seeds.add("name", bytes_from_a_writer); }
//
// Built as fuzz_<name> it is a libFuzzer target; built with SHOOTER_FUZZ_SEEDS_MAIN as
// fuzzseeds_<name> it writes its seed corpus into the folder named on its command line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

#ifdef SHOOTER_FUZZ_SEEDS_MAIN
#define SHOOTER_FUZZ_SEEDS(seeds)                                                                    \
    static void shooter_fuzz_seeds(fuzz::Seeds& seeds);                                              \
    int main(int argc, char** argv) {                                                                \
        if (argc != 2) {                                                                             \
            std::fprintf(stderr, "usage: %s DIR\n", argv[0]);                                        \
            return 2;                                                                                \
        }                                                                                            \
        fuzz::Seeds s(argv[1]);                                                                      \
        shooter_fuzz_seeds(s);                                                                       \
        return s.failed() ? 1 : 0;                                                                   \
    }                                                                                                \
    static void shooter_fuzz_seeds(fuzz::Seeds& seeds)
#else
#define SHOOTER_FUZZ_SEEDS(seeds) [[maybe_unused]] static void shooter_fuzz_seeds(fuzz::Seeds& seeds)
#endif
