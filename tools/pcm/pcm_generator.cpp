// PCM generators.
#include "tools/pcm/pcm_generator.h"

#include <cmath>

namespace tools::pcm {

namespace {

// Rounds before clamping: an input of 49150.5 becomes 49151 and then 32767, where a bare cast to
// 16 bits would wrap it to a negative sample.
s16 pcmClamp(double v) {
    const long r = std::lround(v);
    return static_cast<s16>(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
}

constexpr double kTwoPi = 6.283185307179586;

} // namespace

std::vector<s16> sine(u32 count, double hz, u32 rate, double amplitude, double phase) {
    std::vector<s16> out(count);
    for (u32 i = 0; i < count; ++i)
        out[i] = pcmClamp(32767.0 * amplitude * std::sin(phase + kTwoPi * hz * i / rate));
    return out;
}

std::vector<s16> sweep(u32 count, double fromHz, double toHz, u32 rate, double amplitude) {
    std::vector<s16> out(count);
    double phase = 0.0;
    for (u32 i = 0; i < count; ++i) {
        out[i] = pcmClamp(32767.0 * amplitude * std::sin(phase));
        // Dividing by count - 1 takes the ratio from 0 to 1 over the samples; a single sample
        // divides by 1 instead of 0.
        const double hz = fromHz + (toHz - fromHz) * i / (count > 1 ? count - 1 : 1);
        // The phase is accumulated, so a change of frequency bends the wave without a jump between
        // samples.
        phase += kTwoPi * hz / rate;
    }
    return out;
}

std::vector<s16> noise(u32 count, u32 seed, double amplitude) {
    std::vector<s16> out(count);
    // Seed 0 starts from state 1, since a state of 0 would stay 0 through the shifts below.
    u32 x = seed * 2654435761u + 1;
    for (u32 i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = pcmClamp(32767.0 * amplitude * (static_cast<double>(x) / 4294967295.0 * 2.0 - 1.0));
    }
    return out;
}

std::vector<s16> silence(u32 count) {
    return std::vector<s16>(count, 0);
}

std::vector<u8> big_endian(const std::vector<s16>& samples) {
    std::vector<u8> out;
    out.reserve(samples.size() * 2);
    for (s16 s : samples) {
        // High byte first: -2 is 0xFFFE and gives FF, then FE.
        out.push_back(static_cast<u8>(static_cast<u16>(s) >> 8));
        out.push_back(static_cast<u8>(s));
    }
    return out;
}

} // namespace tools::pcm
