// The resampler (linear interpolation at a 16.16 step, four samples carried between calls) and
// the float-to-integer converter of the output stage.
#include "lib/audio/sfilter.h"
#include "lib/system/mathfun.h"

#include <cstring>

void rsflc(int n, const float* in, float* out, s32* ipos, u32* fpos, s32 stepint, s32 stepfrac) {
    // The fraction scale is just below 1/65536, as the mixer has always had it.
    const float scale = 1.5258e-5f;
    const u32 step = (static_cast<u32>(stepint) << 16) + static_cast<u32>(stepfrac);
    u32 frac = *fpos >> 16;
    s32 i = *ipos;
    for (int k = 0; k < n; k++) {
        out[k] = in[i] + static_cast<float>(frac) * scale * (in[i + 1] - in[i]);
        frac += step;
        i += static_cast<s32>(frac >> 16);
        frac &= 0xffff;
    }
    *ipos = i;
    *fpos = frac << 16;
}

void SFILTER_rsfinit(RSFSTATE* s, void*, int) {
    SFILTERI_reset(s, SFILTER_rsf, nullptr);
    s->step = 0;
    s->fpos = 0;
    s->kernel = rsflc; // the only kernel on this platform, whatever the flag asks for
    s->primed = 0;
    s->lead = 0;
    std::memset(s->carried, 0, sizeof s->carried);
}

void SFILTER_rsfsetpitch(RSFSTATE* s, u32 step) {
    s->step = step;
}

namespace {

int rsfEnded(RSFSTATE* s, int result) {
    std::memset(s->carried, 0, sizeof s->carried);
    s->primed = 1;
    return result;
}

} // namespace

int SFILTER_rsf(SFILTERHEADER* f, int n, float* a, float* b, int) {
    RSFSTATE* s = static_cast<RSFSTATE*>(f);
    if (n <= 0) return n;
    // The upstream writes its output first and the carried samples go in front afterwards: a
    // Qz-XA source writes two history floats just before its output.
    if (s->step == 0x10000) {
        const int r = s->primed ? SFILTERI_pullinput(f, n, b + 4, a) : SFILTERI_pullinput(f, n + 4, b, a);
        if (r <= 0) return rsfEnded(s, r);
        if (s->primed) std::memcpy(b, s->carried, sizeof s->carried);
        std::memcpy(s->carried, b + n, sizeof s->carried);
        s->primed = 1;
        return n;
    }
    const int need = static_cast<int>((static_cast<u64>(n) * s->step + s->fpos) >> 16);
    if (s->primed) {
        // Nothing new is needed while the position stays inside the carried samples.
        if (need > 0) {
            const int r = SFILTERI_pullinput(f, need, a + 4, b);
            if (r <= 0) return rsfEnded(s, r);
        }
        std::memcpy(a, s->carried, sizeof s->carried);
    } else {
        const int r = SFILTERI_pullinput(f, need + 4, a, b);
        if (r <= 0) return rsfEnded(s, r);
    }
    s32 ipos = 0;
    u32 fpos = static_cast<u32>(s->fpos) << 16;
    s->kernel(n, a, b, &ipos, &fpos, static_cast<s32>(s->step >> 16), static_cast<s32>(s->step & 0xffff));
    s->fpos = static_cast<u16>(fpos >> 16);
    std::memcpy(s->carried, a + ipos, sizeof s->carried);
    s->primed = 1;
    return n;
}

// --- converter ----------------------------------------------------------------------------------

void SFILTER_ft24_32init(FT24_32STATE* s) {
    SFILTERI_reset(s, SFILTER_ft24_32, nullptr);
}

s32 SFILTER_ft24_32sample(float x) {
    const s32 v = MathFunTruncToInt(x);
    return v > 32767 ? 32767 : v < -32767 ? -32767 : v;
}

int SFILTER_ft24_32(SFILTERHEADER* f, int n, float* a, float* b, int) {
    const int r = SFILTERI_pullinput(f, n, a, b);
    if (r <= 0) return r;
    for (int i = 0; i < n; i++) {
        const s32 v = SFILTER_ft24_32sample(a[i]);
        std::memcpy(b + i, &v, sizeof v);
    }
    return r;
}
