// Fuzz target: a time-stretch table from untrusted bytes goes through the stretcher's check and,
// when accepted, stretches a noise source at a ratio and in request sizes the first bytes choose.
// Nothing may be read outside the table (an exactly sized copy) or the buffers, no request may ask
// its source for more than a work buffer holds, and every sample stays finite.

#include "fuzz/fuzz_support.h"
#include "lib/audio/timestretch.h"
#include "platform/os/host.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/stretch/stretch_writer.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace fuzz_stretch_table {

// The source below the stretcher: noise, and a check that no pull exceeds a work buffer.
struct StretchFuzzSource : SFILTERHEADER {
    u32 seed;
};

int stretchFuzzPull(SFILTERHEADER* f, int n, float*, float* b, int) {
    if (n <= 0 || n > SFILTER_WORKFLOATS) std::abort();
    auto* s = static_cast<StretchFuzzSource*>(f);
    for (int i = 0; i < n; i++) {
        s->seed = s->seed * 1664525u + 1013904223u;
        b[i] = float(s16(s->seed >> 16));
    }
    return n;
}

} // namespace fuzz_stretch_table

SHOOTER_FUZZ_TARGET(stretch_table, data, size) {
    static bool once = [] {
        platform::set_report_sink([](const char*) {});
        return true;
    }();
    (void)once;
    if (size < 4 || size > (1u << 16)) return;
    const int mult = data[0] << 8 | data[1];
    const u8 steps = data[2];
    const u8 pitchish = data[3];
    std::vector<u8> table(data + 4, data + size);
    static TIMESTRETCHSTATE s;
    if (SFILTER_timestretchinit(&s, table.empty() ? nullptr : table.data(), int(table.size()), -1) != 0)
        return;
    SFILTER_timestretchsetratio(&s, mult);
    StretchFuzzSource source{};
    SFILTERI_reset(&source, stretchFuzzPull, nullptr);
    source.seed = 7;
    s.input1 = &source;
    static std::vector<float> a(SFILTER_WORKFLOATS + 2), b(SFILTER_WORKFLOATS + 2);
    for (int i = 0; i < 40; i++) {
        const int n = 1 + (steps * 37 + i * (pitchish | 1)) % 644; // up to a resampler's largest pull
        const int r = SFILTER_timestretch(&s, n, a.data() + 2, b.data() + 2, 0);
        if (r < 0) break;
        if (r > n) std::abort();
        for (int k = 0; k < r; k++)
            if (!std::isfinite(b[size_t(k) + 2])) std::abort();
    }
}

SHOOTER_FUZZ_SEEDS(stretch_table, seeds) {
    auto seedOf = [](int mult, u8 steps, u8 pitch, const std::vector<u8>& table) {
        std::vector<u8> seed = {u8(mult >> 8), u8(mult), steps, pitch};
        seed.insert(seed.end(), table.begin(), table.end());
        return seed;
    };
    for (const tools::stretch::Hostile& h : tools::stretch::hostile_tables())
        seeds.add(h.name, seedOf(6144, 3, 5, h.bytes));
    const std::vector<s16> tone = tools::pcm::sweep(6000, 100, 1200, 32000, 0.6);
    for (int length : {2, 60, 200, 510}) {
        const std::vector<u8> t = tools::stretch::bytes(tools::stretch::analyse(tone, length));
        seeds.add("analysed_" + std::to_string(length) + "_half", seedOf(2048, 17, 3, t));
        seeds.add("analysed_" + std::to_string(length) + "_double", seedOf(8192, 200, 9, t));
    }
}
