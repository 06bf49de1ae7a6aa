// The 9-tap symmetric FIR kernel, its windowed-sinc design and the low-, high- and band-pass
// filters built on it.
#include "lib/audio/sfilter.h"
#include "lib/audio/sndutil.h"
#include "platform/os/os.h"

#include <cmath>
#include <cstring>

// Shapes a signal with nine symmetric taps, held as five coefficients because each outer pair
// shares one. The create functions clear coefficients and history, so a filter gives silence until
// its modify function has turned the control words into band edges and had calcFIRCoeffs design
// the taps. The process functions go through runFir, which pulls the input into a and filters it
// into b. The history carries the last eight samples from slice to slice, and a redesign leaves it
// alone, so a filter can be retuned while it plays.
void SNDI_fir8init(SNDFIRSTATE* s) {
    std::memset(s->h, 0, sizeof s->h);
    std::memset(s->c, 0, sizeof s->c);
}

void SNDI_fir8(SNDFIRSTATE* s, int n, const float* in, float* out) {
    const float c0 = s->c[0], c1 = s->c[1], c2 = s->c[2], c3 = s->c[3], c4 = s->c[4];
    float* h = s->h;
    for (int i = 0; i < n; i++) {
        const float x = in[i];
        // h[0] is the previous input and h[7] the one eight samples back, so c4 weights the sample
        // four back and the output lags the input by four samples.
        const float y = c0 * (x + h[7]) + c1 * (h[0] + h[6]) + c2 * (h[1] + h[5]) + c3 * (h[2] + h[4]) + c4 * h[3];
        // Shifts from the old end down; the other direction would copy h[0] into every place.
        for (int j = 7; j > 0; j--)
            h[j] = h[j - 1];
        h[0] = x;
        out[i] = y;
    }
}

void calcFIRCoeffs(SNDFIRSTATE* s, int type) {
    float* c = s->c;
    std::memset(c, 0, sizeof s->c);
    if (type != SNDFIR_LOWPASS && type != SNDFIR_HIGHPASS && type != SNDFIR_BANDPASS) return;
    // The limit is written back to the state, so f1 may differ afterwards from what the modify
    // function stored.
    if (type != SNDFIR_LOWPASS && s->f1 > 0.8f) s->f1 = 0.8f;
    const float f1 = s->f1, f2 = s->f2;

    // The ideal taps: c[4] the centre, c[4 - k] k taps away from it.
    c[4] = type == SNDFIR_LOWPASS ? f2 : type == SNDFIR_HIGHPASS ? f1 : f2 - f1;
    // A low-pass at f2 = 0.5 gives a centre of 0.5, then about 0.318, 0, -0.106 and 0 going
    // outwards. The band-pass tap is the difference of two low-pass taps, with the sines turned
    // into a product.
    for (int k = 1; k <= 4; k++) {
        const float kpi = static_cast<float>(k) * SFILTER_PI;
        float tap;
        if (type == SNDFIR_LOWPASS)
            tap = SNDI_sin(kpi * f2) / kpi;
        else if (type == SNDFIR_HIGHPASS)
            tap = SNDI_sin(kpi * f1) / kpi;
        else
            tap = 2.0f * SNDI_sin((f2 - f1) * kpi / 2.0f) * SNDI_cos((f2 + f1) * kpi / 2.0f) / kpi;
        c[4 - k] = tap;
    }

    // Hamming window; the high-pass takes the low-pass prototype at f1 with the window negated and
    // adds a unit impulse at the centre (spectral inversion). s sums the taps with the signs of
    // the frequency the design is normalised at (0 Hz, or half the rate for the high-pass).
    float sum = 0.0f;
    for (int n = 0; n <= 4; n++) {
        // At n = 0 the cosine is 1 and the outermost tap shrinks to 0.08 of its value; at n = 4 it
        // is -1 and the centre keeps its full size.
        const float cosine = SNDI_cos(static_cast<float>(n) * SFILTER_PI / 4.0f);
        if (type == SNDFIR_HIGHPASS) {
            c[n] *= 0.46f * cosine - 0.54f;
            sum += (n % 2 == 0) ? c[n] : -c[n];
        } else {
            c[n] *= 0.54f - 0.46f * cosine;
            sum += c[n];
        }
    }
    if (type == SNDFIR_HIGHPASS) {
        c[4] += 1.0f;
        sum += 1.0f;
    }

    // The sum holds each outer tap once though it is used twice, so doubling it counts the centre
    // once too often. For the low-pass at 0.5, 2 * 0.753 - 0.5 gives about 1.005, and dividing by
    // that makes the gain 1 at 0 Hz.
    const float g = std::fabs(2.0f * sum - c[4]);
    // Written as a negated test so that NaN fails it too. A low-pass with a cutoff of 0 has all
    // taps 0 and ends here.
    if (!(g > 0.0f) || !std::isfinite(g)) {
        OSReport("calcFIRCoeffs: type %d at %g, %g has no pass band; the filter is silent\n", type,
                 static_cast<double>(f1), static_cast<double>(f2));
        std::memset(c, 0, sizeof s->c);
        return;
    }
    for (int n = 0; n <= 4; n++)
        c[n] /= g;
}

namespace {

// Gives the frequency as a fraction of half the rate: 6000 at 48000 is 0.25.
float firFraction(s32 frequency, s32 rate) {
    return 2.0f * static_cast<float>(frequency) / static_cast<float>(rate);
}

void createFir(SFILTERHEADER* f, SNDFIRSTATE* fir, SFILTERPROCESSFN process) {
    SFILTERI_reset(f, process, nullptr);
    SNDI_fir8init(fir);
    fir->f1 = fir->f2 = 0.0f;
}

int runFir(SFILTERHEADER* f, SNDFIRSTATE* fir, int n, float* a, float* b) {
    const int r = SFILTERI_pullinput(f, n, a, b);
    // Returns before the history is touched when the input ends or fails.
    if (r <= 0) return r;
    SNDI_fir8(fir, n, a, b);
    return r;
}

} // namespace

void SFILTER_createLPFFIR8(LPFSTATE* s) {
    createFir(s, &s->fir, SFILTER_lpfFIR8);
}

void SFILTER_modifyLPFFIR8(LPFSTATE* s, const s32* words) {
    s->fir.f2 = firFraction(words[0], words[1]);
    calcFIRCoeffs(&s->fir, SNDFIR_LOWPASS);
}

int SFILTER_lpfFIR8(SFILTERHEADER* f, int n, float* a, float* b, int) {
    return runFir(f, &static_cast<LPFSTATE*>(f)->fir, n, a, b);
}

void SFILTER_createHPFFIR8(HPFSTATE* s) {
    createFir(s, &s->fir, SFILTER_hpfFIR8);
}

void SFILTER_modifyHPFFIR8(HPFSTATE* s, const s32* words) {
    s->fir.f1 = firFraction(words[0], words[1]);
    calcFIRCoeffs(&s->fir, SNDFIR_HIGHPASS);
}

int SFILTER_hpfFIR8(SFILTERHEADER* f, int n, float* a, float* b, int) {
    return runFir(f, &static_cast<HPFSTATE*>(f)->fir, n, a, b);
}

void SFILTER_createBPFFIR8(BPFSTATE* s) {
    createFir(s, &s->fir, SFILTER_bpfFIR8);
}

void SFILTER_modifyBPFFIR8(BPFSTATE* s, const s32* words) {
    // The words are the lower edge, the upper edge and the rate, in that order.
    s->fir.f1 = firFraction(words[0], words[2]);
    s->fir.f2 = firFraction(words[1], words[2]);
    calcFIRCoeffs(&s->fir, SNDFIR_BANDPASS);
}

int SFILTER_bpfFIR8(SFILTERHEADER* f, int n, float* a, float* b, int) {
    return runFir(f, &static_cast<BPFSTATE*>(f)->fir, n, a, b);
}
