// Block decoding of DSP ADPCM frames.
#include "platform/audio/dsp_adpcm.h"

namespace dsp_adpcm {

// Walks the data frame by frame, reloading the scale and coefficient pair from each header, and
// stops at `count` or when the next frame no longer fits whole in `bytes`. For 20 samples, 16
// bytes give 14 and then 6, while 12 bytes give just the first 14.
size_t decode(const u8* data, size_t bytes, const s16 coefs[16], State& state, s16* out, size_t count) {
    size_t done = 0;
    s32 y1 = state.y1, y2 = state.y2;
    for (size_t frame = 0; done < count && (frame + 1) * kFrameBytes <= bytes; ++frame) {
        const u8* f = data + frame * kFrameBytes;
        const u8 header = f[0];
        const u32 scale = scale_of(header);
        const s32 c1 = coefs[2 * predictor_of(header)], c2 = coefs[2 * predictor_of(header) + 1];
        state.predScale = header;
        const size_t n = count - done < kFrameSamples ? count - done : kFrameSamples;
        for (size_t i = 0; i < n; ++i) {
            s32 y = decode_sample(nibble_of(f[1 + i / 2], u32(i & 1)), scale, c1, c2, y1, y2);
            y2 = y1;
            y1 = y;
            out[done + i] = s16(y);
        }
        done += n;
    }
    state.y1 = s16(y1);
    state.y2 = s16(y2);
    return done;
}

} // namespace dsp_adpcm
