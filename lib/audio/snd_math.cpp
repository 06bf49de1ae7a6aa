// The library's own sine, cosine and root series, its random generator, the pan table and the
// codecs' allocator hooks.
#include "lib/audio/sndutil.h"
#include "lib/audio/sndvoice.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;

float reduce(float x) {
    while (x > kTwoPi)
        x -= kTwoPi;
    return x;
}

// first - first x^2 / d0 + first x^4 / d1 - ..., term by term in single precision.
float alternatingSeries(float first, float x2, const float (&divisors)[6]) {
    float p = first;
    float sum = first;
    float sign = -1.0f;
    for (float d : divisors) {
        p *= x2;
        sum += sign * p / d;
        sign = -sign;
    }
    return sum;
}

} // namespace

float SNDI_cos(float x) {
    x = reduce(x);
    static constexpr float kDivisors[] = {2.0f, 24.0f, 720.0f, 40320.0f, 3628800.0f, 479001600.0f};
    return alternatingSeries(1.0f, x * x, kDivisors);
}

float SNDI_sin(float x) {
    x = reduce(x);
    static constexpr float kDivisors[] = {6.0f, 120.0f, 5040.0f, 362880.0f, 39916800.0f, 6227020800.0f};
    return alternatingSeries(x, x * x, kDivisors);
}

float SNDI_rootof1plusx(float x) {
    const float t2 = (x / 2.0f) * (-x / 4.0f);
    const float t3 = t2 * (-x / 2.0f);
    const float t4 = t3 * (-0.625f * x);
    const float t5 = t4 * (-0.7f * x);
    const float t6 = t5 * (-0.75f * x);
    const float t7 = t6 * (-0.7857f * x);
    return 1.0f + x / 2.0f + t2 + t3 + t4 + t5 + t6 + t7;
}

// --- random -----------------------------------------------------------------------------------

u32 SNDIrandseed[6];
const u32 SNDIrandseedorig[6] = {0xf22d0e56, 0x883126e9, 0xc624dd2f, 0x0702c49c, 0x9e353f7d, 0x6fdf3b64};

void SNDI_randomseed(unsigned seed) {
    for (int i = 0; i < 6; i++)
        SNDIrandseed[i] = SNDIrandseedorig[i] + seed;
}

// A chain of additions with carry from the last word up to the first, then a counter over the
// words (the last word counting fastest); the first word is the result.
unsigned iSNDrandom() {
    u32* s = SNDIrandseed;
    u64 t = static_cast<u64>(s[5]) + s[4];
    s[4] = static_cast<u32>(t);
    for (int i = 3; i >= 0; i--) {
        t = static_cast<u64>(s[i + 1]) + s[i] + (t >> 32);
        s[i] = static_cast<u32>(t);
    }
    for (int i = 5; i >= 1; i--) {
        if (++s[i] != 0) break;
        if (i == 1) ++s[0];
    }
    return s[0];
}

int randrange(int range) {
    range = range < 0 ? 0 : (range > 65536 ? 65536 : range);
    const int r = static_cast<int>(iSNDrandom() & 0x7fff) - 0x4000;
    return (range * r) >> 14;
}

// --- pan ----------------------------------------------------------------------------------------

u16 sndpantoazimuthtab[128];

namespace {

// The two quarter-sine curves from full left through ahead to full right, then the stored table's
// own values where it departs from them (by up to 6 units).
[[maybe_unused]] const bool s_panBuilt = [] {
    const double quarter = 1.5707963267948966;
    u16* az = sndpantoazimuthtab;
    for (int p = 0; p < 64; p++)
        az[p] = static_cast<u16>(std::lround(65536.0 - 16384.0 * std::sin(quarter * (64 - p) / 64.0)));
    for (int p = 64; p < 128; p++)
        az[p] = static_cast<u16>(std::lround(16383.0 * std::sin(quarter * (p - 64) / 63.0)));
    const struct {
        int pan;
        u16 azimuth;
    } stored[] = {{0, 49152}, {1, 49159},   {32, 53957},   {63, 65135},  {64, 0},
                  {65, 408},  {96, 11723}, {126, 16377}, {127, 16383}};
    for (const auto& row : stored)
        az[row.pan] = row.azimuth;
    return true;
}();

} // namespace

int SNDI_pantoazimuth(int pan) {
    return sndpantoazimuthtab[pan & 127];
}

// --- codecs' allocator --------------------------------------------------------------------------

namespace Snd {

CODANewFn CODANew = nullptr;
CODADeleteFn CODADelete = nullptr;

void CODASetNew(CODANewFn fn) {
    CODANew = fn;
}

void CODASetDelete(CODADeleteFn fn) {
    CODADelete = fn;
}

} // namespace Snd
