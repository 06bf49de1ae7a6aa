// mkdisc OUTDIR: builds the sample disc that `shooter` runs on by default (tools/level/sample_disc.h).

#include "tools/level/sample_disc.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    try {
        tools::level::write_sample_disc(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkdisc: %s\n", e.what());
        return 1;
    }
    return 0;
}
