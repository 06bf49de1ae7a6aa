// The recursive filters and the gain stage: one-pole low-pass, two-pole resonator, amplifier and
// the echo (a Schroeder all-pass over a delay line).
#include "lib/audio/sfilter.h"
#include "lib/audio/sndutil.h"
#include "platform/os/os.h"

#include <cstring>

namespace {

// Keeps the recursions away from denormal numbers when the input falls silent.
constexpr float kSfilterBias = 1e-20f;

} // namespace

// --- one-pole low-pass --------------------------------------------------------------------------

void SFILTER_createLPFRC(LPFRCSTATE* s) {
    SFILTERI_reset(s, SFILTER_lpfRC, nullptr);
    s->y = 0.0f;
    // With a at 1 and b at 0 the signal passes unchanged until SFILTER_modifyLPFRC is called.
    s->a = 1.0f;
    s->b = 0.0f;
}

void SFILTER_modifyLPFRC(LPFRCSTATE* s, const s32* words) {
    const float x = 2.0f * static_cast<float>(words[0]) / static_cast<float>(words[1]);
    // A gain word of 256 is 1.0. With 6000 at 48000, x is 0.25, so a is 0.25 and b 0.75. The gain
    // scales the feedback as well: a word of 128 gives 0.125 and 0.375, which brings the level at
    // 0 Hz to 0.2.
    const float gain = static_cast<float>(words[2]) / 256.0f;
    s->a = x * gain;
    s->b = (1.0f - x) * gain;
}

int SFILTER_lpfRC(SFILTERHEADER* f, int n, float* a, float* b, int) {
    LPFRCSTATE* s = static_cast<LPFRCSTATE*>(f);
    const int r = SFILTERI_pullinput(f, n, a, b);
    if (r <= 0) return r;
    // The last output carries over between slices, and changing the coefficients does not reset
    // it, so the signal runs on without a jump to zero.
    float y = s->y;
    for (int i = 0; i < n; i++) {
        y = s->a * a[i] + s->b * y;
        b[i] = y;
    }
    s->y = y;
    return r;
}

// --- resonator ----------------------------------------------------------------------------------

void SFILTER_createRESON(RESONSTATE* s) {
    SFILTERI_reset(s, SFILTER_reson, nullptr);
    // A centre of 0 makes resonatorPasses true, so an unset resonator copies its input.
    s->rate = s->centre = s->bandwidth = 0;
    s->r = s->cospsi = s->gain = 0.0f;
    s->y1 = s->y2 = 0.0f;
}

namespace {

bool resonatorPasses(const RESONSTATE* s) {
    // At this bandwidth r would be 1 - 2 = -1, putting the poles on the unit circle, where the
    // recursion no longer dies away. A centre outside the range from 0 to half the rate is also
    // passed through; the 64-bit product keeps the doubling from overflowing.
    return static_cast<float>(s->bandwidth) >= 2.0f * static_cast<float>(s->rate) / SFILTER_PI || s->centre <= 0 ||
           2 * static_cast<s64>(s->centre) >= s->rate;
}

} // namespace

void SFILTER_modifyRESON(RESONSTATE* s, const s32* words) {
    // The words carry 8 fraction bits, which are dropped here.
    s->centre = words[0] >> 8;
    s->rate = words[1] >> 8;
    s->bandwidth = words[2] >> 8;
    // The old coefficients stay, but SFILTER_reson makes the same test on the stored fields and
    // does not use them.
    if (resonatorPasses(s)) return;
    const float rate = static_cast<float>(s->rate);
    // A bandwidth of 480 at 48000 gives r of about 0.969; a narrower band brings r nearer 1 and
    // makes the ringing longer.
    const float r = 1.0f - SFILTER_PI * static_cast<float>(s->bandwidth) / rate;
    const float theta = 2.0f * SFILTER_PI * static_cast<float>(s->centre) / rate;
    // The peak of a two-pole filter does not lie exactly at the pole angle, so the angle is
    // corrected to put the peak at the centre frequency.
    const float cospsi = (2.0f * r / (1.0f + r * r)) * SNDI_cos(theta);
    s->r = r;
    s->cospsi = cospsi;
    // The factor 1 - r * r and the sine of the pole angle bring the peak to 1, so the gain word
    // alone sets the level there, with 256 as 1.0.
    s->gain = (1.0f - r * r) * (static_cast<float>(words[3]) / 256.0f) * SNDI_rootof1plusx(-(cospsi * cospsi));
}

// resonx87: y = g (x + bias) + 2 r cos(psi) y1 - r^2 y2.
int SFILTER_reson(SFILTERHEADER* f, int n, float* a, float* b, int) {
    RESONSTATE* s = static_cast<RESONSTATE*>(f);
    const int result = SFILTERI_pullinput(f, n, a, b);
    if (result <= 0) return result;
    if (resonatorPasses(s)) {
        std::memmove(b, a, sizeof(float) * n);
        return result;
    }
    const float c1 = 2.0f * s->r * s->cospsi;
    const float c2 = s->r * s->r;
    const float g = s->gain;
    float y1 = s->y1, y2 = s->y2;
    for (int i = 0; i < n; i++) {
        const float y = g * (a[i] + kSfilterBias) + c1 * y1 - c2 * y2;
        // y2 has to take the old y1 before y1 is overwritten.
        y2 = y1;
        y1 = y;
        b[i] = y;
    }
    s->y1 = y1;
    s->y2 = y2;
    return result;
}

// --- amplifier ----------------------------------------------------------------------------------

void SFILTER_createAMPLF(AMPLFSTATE* s) {
    SFILTERI_reset(s, SFILTER_amplf, nullptr);
    s->gain = 1.0f;
}

void SFILTER_modifyAMPLF(AMPLFSTATE* s, const s32* words) {
    // 256 leaves the level alone, 128 halves it and 512 doubles it; the result is not clipped in
    // this stage.
    s->gain = static_cast<float>(words[0]) / 256.0f;
}

int SFILTER_amplf(SFILTERHEADER* f, int n, float* a, float* b, int) {
    AMPLFSTATE* s = static_cast<AMPLFSTATE*>(f);
    const int r = SFILTERI_pullinput(f, n, a, b);
    if (r <= 0) return r;
    for (int i = 0; i < n; i++)
        b[i] = s->gain * a[i];
    return r;
}

// --- echo ---------------------------------------------------------------------------------------

void SFILTER_createECHO(ECHOSTATE* s) {
    SFILTERI_reset(s, SFILTER_echo, SFILTER_echorestore);
    // These must be null before the first SFILTER_modifyECHO, which frees whatever raw points to.
    s->delay = nullptr;
    s->raw = nullptr;
    s->position = 0;
    s->length = 0;
    s->g = s->minusg = 0.0f;
}

void SFILTER_modifyECHO(ECHOSTATE* s, const s32* words) {
    // The feedback is halved as an integer before it is scaled.
    s->g = static_cast<float>(words[0] / 2) * (1.0f / 127.0f);
    // A word of 127 becomes 63 and g about 0.496; 126 gives the same value.
    s->minusg = -s->g;
    // The old line is freed before the new one is requested, so any change, even of the feedback
    // alone, restarts the echo from silence.
    SFILTER_echorestore(s);
    const int length = SNDI_findmult16(words[1] >> 8, words[2] >> 8);
    // The 16 spare bytes leave room to move the start up to a 16-byte boundary, which takes 15 at
    // most. The sum is 64-bit so that a long delay cannot wrap before the size test.
    const s64 bytes = static_cast<s64>(length) * static_cast<s64>(sizeof(float)) + 16;
    void* raw = bytes <= 0x7fffffff ? SNDMEMI_allocz(static_cast<int>(bytes)) : nullptr;
    if (!raw) {
        OSReport("SFILTER_modifyECHO: no room for a %d-sample delay in the audio heap; the echo passes the "
                 "signal\n",
                 length);
        return;
    }
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 15) & ~static_cast<uintptr_t>(15);
    // The heap must get back the address it gave out, so raw is kept beside the aligned pointer.
    s->raw = raw;
    s->delay = reinterpret_cast<float*>(aligned);
    s->length = length;
    std::memset(s->delay, 0, sizeof(float) * static_cast<size_t>(length));
}

int SFILTER_echo(SFILTERHEADER* f, int n, float* a, float* b, int) {
    ECHOSTATE* s = static_cast<ECHOSTATE*>(f);
    const int r = SFILTERI_pullinput(f, n, a, b);
    if (r <= 0) return r;
    // There is no line before the first modify, after a failed allocation or after
    // SFILTER_echorestore.
    if (!s->delay) {
        std::memmove(b, a, sizeof(float) * n);
        return r;
    }
    float* delay = s->delay;
    const float g = s->g, minusg = s->minusg;
    int pos = s->position;
    // Runs that end at the end of the delay line, then wrap.
    for (int done = 0; done < n;) {
        // With a length of 1000, a position of 900 and n at 256, the first run is 100 samples and
        // the second 156, leaving the position at 156.
        const int run = n - done < s->length - pos ? n - done : s->length - pos;
        for (int i = 0; i < run; i++) {
            const float d = delay[pos + i];
            // The line stores input plus feedback, and the output subtracts g times that value.
            // Together this is -g * x + (1 - g * g) * d, which keeps the level equal at all
            // frequencies; using different gains in the two places would colour the sound.
            const float w = a[done + i] + g * d + kSfilterBias;
            b[done + i] = d + minusg * w;
            delay[pos + i] = w;
        }
        done += run;
        pos += run;
        if (pos >= s->length) pos = 0;
    }
    s->position = pos;
    return r;
}

void SFILTER_echorestore(SFILTERHEADER* f) {
    ECHOSTATE* s = static_cast<ECHOSTATE*>(f);
    // Clearing the pointers after the free lets this run again without effect; g and minusg are
    // kept.
    if (s->raw) SNDMEMI_free(s->raw);
    s->raw = nullptr;
    s->delay = nullptr;
    s->length = 0;
    s->position = 0;
}
