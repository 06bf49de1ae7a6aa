#pragma once
// What a program run leaves behind, read back by the main-road tests: whole files, digest files
// (--frame-digests, "NNNNNN DIGEST" a line) and WAV files (--audio wav:FILE, 16-bit PCM).

#include "platform/types.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace mainroad_test {

inline std::string ReadWholeFile(const std::string& path, bool* found) {
    std::ifstream in(path, std::ios::binary);
    *found = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a file (a digest file's, say).
inline std::vector<std::string> ReadLines(const std::string& path, bool* found) {
    std::istringstream in(ReadWholeFile(path, found));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct Wav {
    int rate = 0, channels = 0;
    std::vector<short> samples;
};

// The format and the samples of a RIFF WAV file; an empty Wav for anything else.
inline Wav ReadWav(const std::string& path) {
    Wav w;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32at = [&](size_t at) { return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24; };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return w;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        const size_t size = u32at(at + 4);
        const size_t body = at + 8;
        if (body + size > b.size()) break;
        if (id == "fmt " && size >= 16) {
            w.channels = b[body + 2] | b[body + 3] << 8;
            w.rate = int(u32at(body + 4));
        } else if (id == "data") {
            for (size_t i = body; i + 1 < body + size; i += 2)
                w.samples.push_back(short(b[i] | b[i + 1] << 8));
        }
        at = body + size + (size & 1);
    }
    return w;
}

} // namespace mainroad_test
