// mad: writes a .MAD movie of the moving test picture.
//
//   mad OUT.MAD [--frames N] [--size WxH] [--pattern KINDS] [--quantiser Q] [--fps RATE] [--tone HZ]
//
// KINDS is a repeated pattern of chunk kinds: k key, m predicted and kept, e predicted and dropped
// (default "keem"). Defaults: 60 frames of 320x224, quantiser 4, 30 frames a second, no sound;
// --tone weaves in a sine of that frequency as long as the movie (32 kHz, 16-bit mono).

#include "tools/mad/mad_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: mad OUT.MAD [--frames N] [--size WxH] [--pattern KINDS] [--quantiser Q] [--fps RATE] "
                 "[--tone HZ]\n"
                 "  KINDS: chunk kinds repeated, k key, m kept, e dropped (default keem)\n");
    return 2;
}

bool number(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string out;
    long frames = 60, width = 320, height = 224, quantiser = 4;
    double fps = 30.0;
    double tone = 0.0;
    std::string pattern = "keem";
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--frames" && hasValue) {
            if (!number(argv[++i], 1, 100000, &frames)) return usage();
        } else if (arg == "--size" && hasValue) {
            const char* s = argv[++i];
            const char* x = std::strchr(s, 'x');
            if (x == nullptr || !number(std::string(s, x).c_str(), 16, 65520, &width) ||
                !number(x + 1, 16, 65520, &height) || width % 16 || height % 16) {
                std::fprintf(stderr, "mad: --size wants WxH, multiples of 16 from 16 to 65520\n");
                return 2;
            }
        } else if (arg == "--pattern" && hasValue) {
            pattern = argv[++i];
            if (pattern.empty() || pattern.find_first_not_of("kme") != std::string::npos) return usage();
        } else if (arg == "--quantiser" && hasValue) {
            if (!number(argv[++i], 1, 127, &quantiser)) return usage();
        } else if (arg == "--fps" && hasValue) {
            char* end = nullptr;
            fps = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(fps >= 1.0 && fps <= 240.0)) return usage();
        } else if (arg == "--tone" && hasValue) {
            char* end = nullptr;
            tone = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(tone >= 20.0 && tone <= 16000.0)) return usage();
        } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
            out = arg;
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();

    try {
        tools::mad::Settings settings;
        settings.quantiser = static_cast<int>(quantiser);
        settings.frameTime = tools::mad::frame_time_for(fps);
        tools::mad::Movie movie = tools::mad::encode_movie(static_cast<int>(width), static_cast<int>(height),
                                                           static_cast<int>(frames), pattern, settings);
        std::vector<tools::chunk::Chunk> chunks = movie.chunks;
        if (tone > 0.0)
            chunks = tools::mad::interleave_sound(chunks, fps, tools::mad::tone_request(frames / fps, tone), 32000);
        if (!tools::mad::write_movie_file(out, chunks)) {
            std::fprintf(stderr, "mad: cannot write %s\n", out.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mad: %s\n", e.what());
        return 1;
    }
    return 0;
}
