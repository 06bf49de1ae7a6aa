#pragma once
// The main of a benchmark program whose benchmarks run on the console's main thread (they allocate
// as the game does, switch console threads, or take interrupts from host threads): boots the OS layer
// with `config` and runs every benchmark there.

#include "lib/prism/message.h"
#include "platform/os/host.h"

#include <benchmark/benchmark.h>

inline int console_benchmark_main(int argc, char** argv, const platform::OsConfig& config = {}) {
    // The standard output carries the benchmarks' report alone (valid JSON with
    // --benchmark_format=json): the graphics library's messages go to the error output.
    Prism::gMessageOutput = stderr;
    platform::os_boot(config);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    return platform::run_console_main(
        [](int, char**) {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            return 0;
        },
        argc, argv);
}
