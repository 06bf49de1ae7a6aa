#pragma once
// PCM generators for tests, sound banks and the sample disc: 16-bit samples of a sine, a sweep,
// seeded noise or silence, and their big-endian bytes (the order DSP voices and banks store).

#include "platform/types.h"

#include <vector>

namespace tools::pcm {

// `amplitude` is a fraction of full scale (32767); samples are rounded to the nearest integer.
std::vector<s16> sine(u32 count, double hz, u32 rate, double amplitude = 0.5, double phase = 0.0);
// A sine whose frequency moves linearly from `fromHz` to `toHz` over the samples.
std::vector<s16> sweep(u32 count, double fromHz, double toHz, u32 rate, double amplitude = 0.5);
// Uniform noise from a small generator of its own: the same seed gives the same samples.
std::vector<s16> noise(u32 count, u32 seed, double amplitude = 0.5);
std::vector<s16> silence(u32 count);

std::vector<u8> big_endian(const std::vector<s16>& samples);

} // namespace tools::pcm
