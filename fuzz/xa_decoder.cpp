// Fuzz target: Qz-XA runs from untrusted bytes. The first bytes choose the sample count, the
// starting history and the sizes of the decode steps; the rest is the run, fed in one or two parts
// from buffers of exactly their size. Nothing may be read past the bytes fed or written past the
// samples asked for (plus the two history floats in front), and every sample stays finite and
// bounded (the filters are stable and the values at most 16 bits scaled).

#include "fuzz/fuzz_support.h"
#include "lib/audio/sndxa.h"
#include "tools/xa/xa_encoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_xa_decoder {

void decodePart(Snd::CQzXABLKDecf& d, const uint8_t* bytes, size_t size, int samples, const uint8_t* steps) {
    std::vector<u8> run(bytes, bytes + size); // exactly the bytes fed
    if (d.Feed(run.empty() ? reinterpret_cast<u8*>(&d) : run.data(), int(run.size()), samples) != 0) std::abort();
    std::vector<float> out(size_t(samples) + 2);
    float* p = out.data() + 2;
    int total = 0;
    for (int i = 0;; i++) {
        const int want = 1 + steps[i % 8] % 61;
        const int got = d.Decode(&p, want);
        if (got < 0 || got > want) std::abort();
        if (got == 0) break;
        p += got;
        total += got;
    }
    if (total != samples) std::abort();
    for (float v : out)
        if (!std::isfinite(v) || std::fabs(v) > 1e9f) std::abort();
}

} // namespace fuzz_xa_decoder

SHOOTER_FUZZ_TARGET(xa_decoder, data, size) {
    if (size < 12 || size > (1u << 16)) return;
    const int samples = (data[0] | (data[1] << 8)) % 4000;
    const size_t split = (data[2] | (data[3] << 8)) % (size - 11 + 1);
    const uint8_t* steps = data + 4;
    const uint8_t* run = data + 12;
    const size_t runSize = size - 12;
    Snd::CQzXABLKDecf d;
    const Snd::XAFSTATE start = {float(s8(data[2])) * 256.0f, float(s8(data[3])) * 256.0f};
    d.SetState(&start);
    const size_t first = split < runSize ? split : runSize;
    decodePart(d, run, first, samples / 2, steps);
    decodePart(d, run + first, runSize - first, samples - samples / 2, steps);
}

SHOOTER_FUZZ_SEEDS(xa_decoder, seeds) {
    auto seedOf = [](int samples, const std::vector<u8>& run, size_t split) {
        std::vector<u8> seed = {u8(samples), u8(samples >> 8), u8(split), u8(split >> 8), 1, 27, 28, 29, 3, 60, 55, 0};
        seed.insert(seed.end(), run.begin(), run.end());
        return seed;
    };
    std::vector<s16> tone(28 * 30);
    for (size_t i = 0; i < tone.size(); i++)
        tone[i] = s16(12000 * std::sin(i * 0.07) + 3000 * std::sin(i * 0.9));
    const tools::xa::Encoded plain = tools::xa::encode(tone);
    seeds.add("tone", seedOf(int(tone.size()), plain.data, 15 * 15));
    tools::xa::Options withRaw;
    withRaw.rawBlocks = {0, 7, 8};
    const tools::xa::Encoded mixed = tools::xa::encode(tone, withRaw);
    seeds.add("raw_blocks", seedOf(int(tone.size()), mixed.data, 61));
    std::vector<u8> damaged = plain.data;
    damaged[15 * 4] = 0x5c; // filter 5
    seeds.add("bad_filter", seedOf(int(tone.size()), damaged, 0));
    seeds.add("short", seedOf(int(tone.size()) + 100, std::vector<u8>(plain.data.begin(), plain.data.begin() + 100), 50));
}
