// The DSP ADPCM encoder: a search over predictor and scale per frame.
#include "tools/adpcm/adpcm_encoder.h"

#include <cmath>
#include <cstring>

namespace tools::adpcm {
namespace {

// 2048 = 1.0: no prediction, the previous sample, a straight line, and damped resonances from low to
// high frequencies.
constexpr s16 kCoefs[16] = {0, 0, 2048, 0, 4096, -2048, 3968, -1984, 3584, -1600, 3072, -1536, 1024, -1024, -1024, 0};

struct Trial {
    // After an early stop the entries past the stopping sample are left over from an earlier
    // trial, so a Trial may be kept only when its error came out below the limit it was given.
    u8 nibbles[dsp_adpcm::kFrameSamples];
    s16 out[dsp_adpcm::kFrameSamples];
    s64 error;
};

// Encodes one frame with the given predictor and scale from history y1, y2; stops early once the
// error reaches `limit`.
void try_frame(const s16* x, u32 predictor, u32 scale, s32 y1, s32 y2, s64 limit, Trial& t) {
    const s32 c1 = kCoefs[2 * predictor], c2 = kCoefs[2 * predictor + 1];
    const f64 unit = f64(2048) * f64(1u << scale);
    t.error = 0;
    for (u32 i = 0; i < dsp_adpcm::kFrameSamples; ++i) {
        s64 prediction = s64(c1) * y1 + s64(c2) * y2;
        // Solves for the code that would land on x: what the prediction leaves over, in steps of
        // 2^scale. With predictor 0, scale 4 and x = 100 that is 100 / 16 = 6.25, so the guess is
        // 6 and the loop tries 5, 6 and 7.
        s32 guess = s32(std::lround((f64(x[i]) * 2048.0 - f64(prediction)) / unit));
        s32 bestN = 0, bestY = 0;
        s64 bestE = -1;
        for (s32 n = guess - 1; n <= guess + 1; ++n) {
            // Codes are signed four-bit values; a guess of 20 turns all three candidates into 7.
            s32 c = n < -8 ? -8 : n > 7 ? 7 : n;
            s32 y = dsp_adpcm::decode_sample(c, scale, c1, c2, y1, y2);
            s64 e = s64(y - x[i]) * (y - x[i]);
            if (bestE < 0 || e < bestE) {
                bestE = e;
                bestN = c;
                bestY = y;
            }
        }
        t.nibbles[i] = u8(bestN & 15);
        t.out[i] = s16(bestY);
        t.error += bestE;
        if (t.error >= limit) return;
        // The history takes the decoded sample, not the input, because that is what a decoder will
        // have; feeding x here would let the two drift apart.
        y2 = y1;
        y1 = bestY;
    }
}

} // namespace

const s16* default_coefs() {
    return kCoefs;
}

std::vector<u8> Encoded::coef_block() const {
    std::vector<u8> block(dsp_adpcm::kCoefBlockBytes);
    dsp_adpcm::write_coefs(coefs, block.data());
    return block;
}

Encoded encode(const s16* samples, u32 count, long loopStart) {
    Encoded e;
    e.sampleCount = count;
    memcpy(e.coefs, kCoefs, sizeof kCoefs);
    const u32 frames = dsp_adpcm::frames_for(count);
    e.data.assign(size_t(frames) * dsp_adpcm::kFrameBytes, 0);
    e.decoded.assign(size_t(frames) * dsp_adpcm::kFrameSamples, 0);
    s32 y1 = 0, y2 = 0;
    for (u32 f = 0; f < frames; ++f) {
        s16 x[dsp_adpcm::kFrameSamples] = {};
        for (u32 i = 0; i < dsp_adpcm::kFrameSamples && f * dsp_adpcm::kFrameSamples + i < count; ++i)
            x[i] = samples[f * dsp_adpcm::kFrameSamples + i];
        Trial best{}, t{};
        best.error = -1;
        u8 header = 0;
        for (u32 predictor = 0; predictor < 8; ++predictor) {
            for (u32 scale = 0; scale < 16; ++scale) {
                // Passing the best error so far lets a losing trial stop early. Ties keep the
                // earlier predictor and scale, as the comparison below is strict.
                try_frame(x, predictor, scale, y1, y2, best.error < 0 ? INT64_MAX : best.error, t);
                if (best.error < 0 || t.error < best.error) {
                    best = t;
                    header = u8((predictor << 4) | scale);
                }
            }
        }
        u8* out = e.data.data() + size_t(f) * dsp_adpcm::kFrameBytes;
        out[0] = header;
        // The first sample of a pair goes in the high half: codes 3 and -1 (stored as 15) give
        // 0x3F.
        for (u32 i = 0; i < dsp_adpcm::kFrameSamples; i += 2)
            out[1 + i / 2] = u8((best.nibbles[i] << 4) | best.nibbles[i + 1]);
        memcpy(e.decoded.data() + size_t(f) * dsp_adpcm::kFrameSamples, best.out, sizeof best.out);
        y1 = best.out[dsp_adpcm::kFrameSamples - 1];
        y2 = best.out[dsp_adpcm::kFrameSamples - 2];
    }
    if (!e.data.empty()) e.initialPredScale = e.data[0];
    if (loopStart >= 0 && u64(loopStart) < count) {
        u32 l = u32(loopStart);
        // For a loop start of 16 this is frame 16 / 14 = 1, so the header at byte 8, with
        // decoded[15] and decoded[14] as history.
        e.loop.predScale = e.data[size_t(l / dsp_adpcm::kFrameSamples) * dsp_adpcm::kFrameBytes];
        e.loop.y1 = l >= 1 ? e.decoded[l - 1] : 0;
        e.loop.y2 = l >= 2 ? e.decoded[l - 2] : 0;
    }
    e.decoded.resize(count);
    return e;
}

} // namespace tools::adpcm
