#pragma once
// The sound file a program run writes with --audio wav:FILE, read back for the tests that listen to
// it: 16-bit PCM samples, interleaved.

#include "platform/types.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mainroad_test {

// The samples of a 16-bit PCM WAV file, interleaved; empty when it is not one.
struct Wav {
    int rate = 0, channels = 0;
    std::vector<short> samples;
};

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
