#pragma once
// The samples of a 16-bit PCM WAV file as the programs write it (--audio wav:FILE), and the loudness
// of a stretch of it (all of it, or of one steady tone in it), for the main-road tests that listen to
// a run.

#include "platform/types.h"
#include "tests/mainroad/file_bytes.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mainroad_test {

// The left and right samples of a 16-bit PCM WAV file, interleaved; empty when it is not one.
struct Wav {
    int rate = 0, channels = 0;
    std::vector<short> samples;
};

inline Wav ReadWav(const std::string& path) {
    Wav w;
    std::vector<unsigned char> b;
    ReadFileBytes(path, &b);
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

// RMS in dBFS of the seconds [from, to) of the file, both channels (-200 for silence or nothing).
inline double WavRms(const Wav& w, double from, double to) {
    if (!w.rate || !w.channels) return -200.0;
    const size_t frames = w.samples.size() / size_t(w.channels);
    const size_t a = std::min(frames, size_t(std::max(0.0, from) * w.rate));
    const size_t z = std::min(frames, size_t(std::max(0.0, to) * w.rate));
    double sum = 0.0;
    for (size_t i = a * size_t(w.channels); i < z * size_t(w.channels); i++) {
        const double v = double(w.samples[i]) / 32768.0;
        sum += v * v;
    }
    const size_t n = (z - a) * size_t(w.channels);
    return n && sum > 0.0 ? 10.0 * std::log10(sum / double(n)) : -200.0;
}

// The level in dBFS of the steady tone of `hz` in the seconds [from, to) of the file, both channels
// mixed: the RMS a sine of that frequency alone would have (-200 for nothing). Over a few seconds
// its band is a fraction of a hertz wide, so a quiet tone (the music) stands out of loud noise (a
// fight) that would drown it in the plain RMS.
inline double WavToneDb(const Wav& w, double from, double to, double hz) {
    if (!w.rate || !w.channels) return -200.0;
    const size_t frames = w.samples.size() / size_t(w.channels);
    const size_t a = std::min(frames, size_t(std::max(0.0, from) * w.rate));
    const size_t z = std::min(frames, size_t(std::max(0.0, to) * w.rate));
    if (z <= a) return -200.0;
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / w.rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t f = a; f < z; f++) {
        double v = 0.0;
        for (int c = 0; c < w.channels; c++)
            v += double(w.samples[f * size_t(w.channels) + size_t(c)]) / 32768.0;
        const double s0 = v / w.channels + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2);
    const double rms = std::sqrt(power) * 2.0 / double(z - a) / std::sqrt(2.0);
    return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
}

} // namespace mainroad_test
