// File benchmarks: name lookup in a BIG header of 10,000 entries, and reading a 64 MiB file from
// the host disc through the file system compared with plain reads of the same file.
//
// Runs on the console's main thread on the real clock (the file system's reads are carried out by
// its read thread and the drive), with a disc in a temporary directory.

#include "lib/system/big.h"
#include "lib/system/filesys.h"
#include "lib/system/thread.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/host.h"
#include "source/system/pvx_alloc.h"
#include "tools/big/big_writer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr u32 kBigFile = 64u << 20;

std::filesystem::path g_disc;
u8* g_buffer; // 32-byte aligned, in the arena

std::vector<uint8_t> archive_of(int n, std::vector<std::string>* names) {
    std::vector<tools::big::Entry> entries;
    for (int i = 0; i < n; i++) {
        std::string name = "data\\level\\object_" + std::to_string(i * 7919 % 100000) + ".gsh";
        names->push_back(name);
        entries.push_back({name, {}});
    }
    return tools::big::write(entries);
}

void BM_BigLookup(benchmark::State& state) {
    std::vector<std::string> names;
    std::vector<uint8_t> archive = archive_of(10000, &names);
    // The first, a middle, the last entry, and a name that is not there (a whole walk).
    const char* which[] = {names.front().c_str(), names[5000].c_str(), names.back().c_str(),
                           "data\\missing.gsh"};
    const char* name = which[state.range(0)];
    for (auto _ : state) {
        int offset = 0, size = 0;
        benchmark::DoNotOptimize(BIG_locateentryz(archive.data(), name, 0, &offset, &size));
    }
    state.SetLabel(state.range(0) == 0   ? "first"
                   : state.range(0) == 1 ? "middle"
                   : state.range(0) == 2 ? "last"
                                         : "missing");
}
BENCHMARK(BM_BigLookup)->DenseRange(0, 3);

double plain_read_seconds() {
    auto t0 = std::chrono::steady_clock::now();
    FILE* f = std::fopen((g_disc / "big.bin").string().c_str(), "rb");
    if (!f) return 0;
    size_t got = 0;
    while (got < kBigFile) {
        size_t n = std::fread(g_buffer + got, 1, 32768, f);
        if (n == 0) break;
        got += n;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(g_buffer[got - 1]);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A benchmark whose set-up failed says so instead of measuring nothing.
bool have_buffer(benchmark::State& state) {
    if (!g_buffer) state.SkipWithError("no 64 MiB read buffer in console memory");
    return g_buffer != nullptr;
}

void BM_PlainRead64MiB(benchmark::State& state) {
    if (!have_buffer(state)) return;
    for (auto _ : state)
        plain_read_seconds();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBigFile);
}
BENCHMARK(BM_PlainRead64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The disc layer alone: blocking disc reads of 32 KB, the block size of the file system's
// blocking reads, straight into the buffer.
void BM_DiscRead64MiB(benchmark::State& state) {
    if (!have_buffer(state)) return;
    DVDFileInfo fi;
    if (!DVDOpen("big.bin", &fi)) {
        state.SkipWithError("cannot open big.bin");
        return;
    }
    for (auto _ : state) {
        for (u32 at = 0; at < kBigFile; at += 32768) {
            if (DVDRead(&fi, g_buffer + at, 32768, static_cast<s32>(at)) != 32768) {
                state.SkipWithError("short read");
                break;
            }
        }
    }
    DVDClose(&fi);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBigFile);
}
BENCHMARK(BM_DiscRead64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// misalign 0: the buffer shares the file offset's alignment (direct transfers); 4: it does not
// (everything through the bounce buffer).
void BM_FilesysRead64MiB(benchmark::State& state) {
    if (!have_buffer(state)) return;
    u32 misalign = static_cast<u32>(state.range(0));
    FILEHANDLE h = nullptr;
    if (!FILESYS_opensync("big.bin", FILE_MODE_READ, 50, &h)) {
        state.SkipWithError("cannot open big.bin");
        return;
    }
    double filesys = 0, plain = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int got = FILESYS_readsync(h, 0, g_buffer + misalign, static_cast<int>(kBigFile - misalign), 50);
        filesys += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (got != static_cast<int>(kBigFile - misalign)) {
            state.SkipWithError("short read");
            break;
        }
        state.PauseTiming();
        plain += plain_read_seconds();
        state.ResumeTiming();
    }
    FILESYS_closesync(h, 50);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBigFile);
    // Time through the file system over time of plain reads: 1.0 would cost nothing.
    state.counters["vs_plain"] = plain > 0 ? filesys / plain : 0;
}
BENCHMARK(BM_FilesysRead64MiB)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void* bench_alloc(const char*, int size, int) {
    return std::calloc(1, static_cast<size_t>(size));
}
int bench_free(void* p) {
    std::free(p);
    return 1;
}

int run(int, char**) {
    THREAD_init();
    g_disc =
        std::filesystem::temp_directory_path() / ("bench_files_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(g_disc);
    {
        std::vector<uint8_t> bytes(kBigFile);
        std::mt19937 rng(5);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
        FILE* f = std::fopen((g_disc / "big.bin").string().c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "bench_files: cannot write the test file\n");
            return 1;
        }
        std::fclose(f);
    }
    std::string error;
    if (!platform::dvd_mount(g_disc.string(), "", &error)) {
        std::fprintf(stderr, "bench_files: %s\n", error.c_str());
        return 1;
    }
    // From the engine allocator: the arena itself is all heap by now.
    g_buffer = static_cast<u8*>(Pvx_allocalign("bench_files", static_cast<int>(kBigFile + 64), 32, 0));
    if (g_buffer) plain_read_seconds(); // warm the host's cache: every run then reads the same way
    FILESYS_setmemcallbacks(bench_alloc, bench_free);
    FILESYS_init(0, 1200, 0);
    benchmark::RunSpecifiedBenchmarks();
    FILESYS_restore();
    Pvx_free(g_buffer);
    platform::dvd_unmount();
    std::filesystem::remove_all(g_disc);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    platform::OsConfig config;
    config.clock = platform::ClockMode::Real;
    platform::os_boot(config);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    return platform::run_console_main(run, argc, argv);
}
