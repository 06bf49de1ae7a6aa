// Fuzz target: QUILL runs from untrusted bytes, in both codec versions. The first bytes choose the
// version, the reset flags, the sample count and the sizes of the decode steps; the rest is the
// run, fed in two parts from buffers of exactly their size. Nothing may be read past the bytes fed
// or written past the samples asked for, and every step must deliver what it was asked for.

#include "fuzz/fuzz_support.h"
#include "lib/audio/sndql.h"
#include "tools/quill/quill_writer.h"

#include <cstdlib>
#include <vector>

namespace fuzz_quill_decoder {

void decodeQuillPart(Snd::CQLBLKDecf& d, const uint8_t* bytes, size_t size, int samples, bool reset,
                     const uint8_t* steps) {
    std::vector<u8> run(bytes, bytes + size); // exactly the bytes fed
    const Snd::QLFSTATE state = {0, 0, reset ? 1 : 0};
    d.SetState(&state, 0);
    if (d.Feed(run.empty() ? reinterpret_cast<u8*>(&d) : run.data(), int(run.size()), samples) != 0) std::abort();
    std::vector<float> out(static_cast<size_t>(samples));
    float* p = out.data();
    int left = samples;
    for (int i = 0;; i++) {
        const int want = 1 + steps[i % 8] * 3;
        const int got = d.Decode(&p, want);
        if (got != (want < left ? want : left)) std::abort();
        if (got == 0) break;
        p += got;
        left -= got;
    }
}

} // namespace fuzz_quill_decoder

SHOOTER_FUZZ_TARGET(quill_decoder, data, size) {
    if (size < 12 || size > (1u << 16)) return;
    Snd::CQLBLKDecf d;
    d.SetCodecVersion(data[0] & 1);
    const int samples = (data[1] | (data[2] << 8)) % 6000;
    const uint8_t* steps = data + 3;
    const uint8_t* run = data + 12;
    const size_t runSize = size - 12;
    const size_t first = data[11] == 0 ? runSize : runSize * data[11] / 256;
    decodeQuillPart(d, run, first, samples, true, steps);
    decodeQuillPart(d, run + first, runSize - first, samples / 3, data[0] & 2, steps);
}

SHOOTER_FUZZ_SEEDS(quill_decoder, seeds) {
    auto seedOf = [](int version, int samples, const std::vector<u8>& run, u8 split) {
        std::vector<u8> seed = {u8(version), u8(samples), u8(samples >> 8), 0, 33, 143, 7, 200, 99, 1, 250, split};
        seed.insert(seed.end(), run.begin(), run.end());
        return seed;
    };
    for (int version = 0; version < 2; version++) {
        for (int interpolated = 0; interpolated < 2; interpolated++) {
            const tools::quill::Stream s = tools::quill::random_stream(u32(31 + 2 * version + interpolated), 8, version,
                                                                       interpolated != 0);
            const char* names[2][2] = {{"v0", "v0_interpolated"}, {"v1", "v1_interpolated"}};
            seeds.add(names[version][interpolated], seedOf(version, 8 * 432, tools::quill::write(s), 0));
        }
    }
    tools::quill::Stream damaged = tools::quill::random_stream(40, 4, 1, false);
    damaged.frames[1].sub[0].lag = 250;
    tools::quill::Patch p;
    p.offset = 420;
    p.count = 40;
    p.samples.assign(40, 1234);
    damaged.frames[2].patch = p;
    seeds.add("v1_damaged_split", seedOf(1, 4 * 432, tools::quill::write(damaged), 128));
}
