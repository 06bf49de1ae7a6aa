// The azimuth-to-speaker gain table and its equal-power pair law.
#include "lib/audio/sndutil.h"
#include "lib/audio/sndvoice.h"

#include <cmath>

// Turns an azimuth into one gain per speaker through a precomputed table. SNDI_precalcaztospkrvol
// builds a row of 256 gain bytes for each speaker, and SNDI_aztospkrvol picks a column and scales
// it to 0..1. The table has to be rebuilt when the speaker count or angles change.
u8* sndspkrtable = nullptr;

namespace {

int s_tableSpeakers = 0; // speakers the table was built for

constexpr float kTurnToRadians = 6.2831855f / 65535.0f;
constexpr float kHalfPi = 1.5707964f;

int speakerCount() {
    const int n = sndgs.opts.settings.numspeakers;
    return n < 1 ? 1 : (n > SND_MAXSPEAKERS ? SND_MAXSPEAKERS : n);
}

u8 gainByte(float g) {
    // Full gain 1.0 becomes 65535 >> 8 = 255, and 0.5 becomes 128.
    long v = std::lround(g * 65535.0f) >> 8;
    return static_cast<u8>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

// The angle runs from 0 at b to a quarter turn at a, so the squared gains sum to 1 and the
// midpoint gives about 0.707 each. a and b must differ.
void SNDI_equalpower(SNDGAINPAIR* out, int a, int b, int x) {
    const float fa = static_cast<float>(a) * kTurnToRadians;
    const float fb = static_cast<float>(b) * kTurnToRadians;
    const float fx = static_cast<float>(x) * kTurnToRadians;
    const float theta = (fx - fb) / (fa - fb) * kHalfPi;
    out->a = SNDI_sin(theta);
    out->b = SNDI_cos(theta);
}

void SNDI_precalcaztospkrvol() {
    const int n = speakerCount();
    SNDSYS_entercritical();
    SNDMEMI_free(sndspkrtable);
    sndspkrtable = static_cast<u8*>(SNDMEMI_allocz(n * 256));
    SNDSYS_leavecritical();
    if (sndspkrtable == nullptr) return;
    s_tableSpeakers = n;

    int p[SND_MAXSPEAKERS];
    for (int k = 0; k < n; k++)
        p[k] = static_cast<u16>(sndgs.opts.caps.speakerangles[n - 1][k]);
    const int last = n - 1;

    for (int i = 0; i < 256; i++) {
        const int x = i * 256;
        float g[SND_MAXSPEAKERS] = {};
        if (n == 1) {
            sndspkrtable[i] = 127;
            continue;
        }
        SNDGAINPAIR pair;
        // Between the last speaker and the first, across the wrap. With speakers at 8192 and
        // 57344, x = 61440 is a quarter of the way, giving about 0.38 and 0.92.
        if (x > p[0] && x >= p[last]) {
            SNDI_equalpower(&pair, p[0], p[last] - 65535, x - 65535);
            g[0] = pair.a;
            g[last] = pair.b;
        } else if (x > p[0]) {
            for (int k = 0; k < last; k++) {
                if (p[k] <= x && x <= p[k + 1]) {
                    SNDI_equalpower(&pair, p[k], p[k + 1], x);
                    g[k] = pair.a;
                    g[k + 1] = pair.b;
                }
            }
        } else {
            SNDI_equalpower(&pair, p[0], p[last] - 65535, x);
            g[0] = pair.a;
            g[last] = pair.b;
        }
        for (int s = 0; s < n; s++)
            sndspkrtable[s * 256 + i] = gainByte(g[s]);
    }
}

// Wraps negative azimuths, so -8192 becomes column 224. Without a table gains is left untouched
// and only the column is returned.
int SNDI_aztospkrvol(int azimuth, float* gains) {
    const int index = (azimuth & 0xffff) >> 8;
    if (sndspkrtable == nullptr) return index;
    for (int s = 0; s < s_tableSpeakers; s++)
        gains[s] = sndspkrtable[s * 256 + index] / 255.0f;
    return index;
}

void SNDI_freespkrtable() {
    SNDSYS_entercritical();
    SNDMEMI_free(sndspkrtable);
    sndspkrtable = nullptr;
    SNDSYS_leavecritical();
}
