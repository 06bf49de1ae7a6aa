// The game's random generator and the MathFun draws built on it.

#include "lib/system/mathfun.h"

#include <cstdint>

namespace {
uint32_t g_randomState = 1;

// All products are taken in 64 bits with wrap-around, as the console computes them.
int64_t Wrap64(uint64_t v) {
    return static_cast<int64_t>(v);
}
} // namespace

void MathFunSRandom(unsigned seed) {
    // The same seed restarts the same sequence for every draw function here, as they share this
    // state.
    g_randomState = seed;
}

int MathFunRandomUI32Raw() {
    // The full 32-bit state is kept, wrapping modulo 2^32; just the returned value loses its top
    // bit. State 1 yields 1103527590.
    g_randomState = g_randomState * 1103515245u + 12345u;
    return static_cast<int>(g_randomState & 0x7FFFFFFFu);
}

int MathFunRandomSign() {
    return (MathFunRandomUI32Raw() & 2) - 1;
}

int MathFunRandomSignOrZero() {
    const int64_t draw = MathFunRandomUI32Raw();
    // Scaling by 3 / 2^31 gives 0, 1 or 2 before the shift to -1, 0 or 1. The product needs 64
    // bits.
    return static_cast<int>(((draw * 3) >> 31) - 1);
}

long long MathFunRandomI64(long long low, long long high) {
    const uint64_t range = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1u;
    const uint64_t draw = static_cast<uint64_t>(MathFunRandomUI32Raw());
    // Maps the draw onto 0 to range - 1: for 1 to 6, draw 1103527590 gives 3, hence 4. A range up
    // to 2^32 keeps the product below 2^63.
    const int64_t scaled = Wrap64(range * draw) >> 31;
    return Wrap64(static_cast<uint64_t>(low) + static_cast<uint64_t>(scaled));
}

float MathFunRandomReal(float low, float high) {
    const float draw = static_cast<float>(MathFunRandomUI32Raw());
    // The factor is 2^-31. Draws closest to 2^31 round up to it as floats, so high itself can be
    // returned.
    return low + (high - low) * 4.656613e-10f * draw;
}

float MathFunRandomRealSigned(float low, float high) {
    if (low == high) return low;
    const float value = MathFunRandomReal(low, high);
    return value * static_cast<float>(MathFunRandomSign());
}

long long MathFunGetRandomPercent() {
    const int64_t draw = MathFunRandomUI32Raw();
    return (draw * 100) >> 31;
}

bool MathFunTestPercent(long long a, long long b) {
    return a < b;
}
