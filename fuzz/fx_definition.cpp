// Fuzz target: an effects definition from untrusted bytes goes through the check and, when
// accepted, is built on a mixer of two or four outputs (the first byte chooses) and run for a few
// slices over a wet buffer of noise. Nothing may be read outside the definition (an exactly sized
// copy), no pull may recurse without end, and every output stays within 16 bits.

#include "fuzz/fuzz_support.h"
#include "lib/audio/snd.h"
#include "lib/audio/sndfxgraph.h"
#include "lib/audio/sndmix.h"
#include "lib/audio/sndutil.h"
#include "platform/os/host.h"
#include "tools/fxdef/fxdef_writer.h"

#include <cstdlib>
#include <vector>

namespace fuzz_fx_definition {

alignas(16) u8 g_fxFuzzHeap[0x28c00];

void fxFuzzNoLock() {}

} // namespace fuzz_fx_definition

SHOOTER_FUZZ_TARGET(fx_definition, data, size) {
    static bool once = [] {
        platform::set_report_sink([](const char*) {});
        Snd::gMutexLockFn = fxFuzzNoLock; // one thread, and no console booted
        Snd::gMutexUnlockFn = fxFuzzNoLock;
        return true;
    }();
    (void)once;
    if (size < 1 || size > (1u << 16)) return;
    const u8 outputs = (data[0] & 1) ? 4 : 2;
    std::vector<u8> definition(data + 1, data + size);
    SNDMEMI_init(g_fxFuzzHeap, sizeof g_fxFuzzHeap);
    MIXCREATEPARAMS params{32000, 2, outputs, 0, nullptr};
    if (MIX_create(&params) != 0) std::abort();
    MIX_initreverb(32000, definition.empty() ? nullptr : definition.data(), int(definition.size()));
    std::vector<s32> out[SNDMIX_MAXOUTPUTS];
    int* outs[SNDMIX_MAXOUTPUTS] = {};
    for (int c = 0; c < outputs; c++) {
        out[c].assign(SNDMIX_SLICEFRAMES, 0);
        outs[c] = out[c].data();
    }
    u32 seed = 12345;
    for (int slice = 0; slice < 4; slice++) {
        float* wet = MIX_getwetbuffer();
        for (int i = 0; i < SNDMIX_SLICEFRAMES; i++) {
            seed = seed * 1103515245u + 12345u;
            wet[i] = float(s16(seed >> 16));
        }
        MIX_audioslice(outs, SNDMIX_SLICEFRAMES);
        for (int c = 0; c < outputs; c++)
            for (s32 v : out[c])
                if (v < -32767 || v > 32767) std::abort();
    }
    MIX_restorereverb();
    MIX_destroy();
}

SHOOTER_FUZZ_SEEDS(fx_definition, seeds) {
    auto withOutputs = [](u8 outputs, const std::vector<u8>& def) {
        std::vector<u8> seed = {u8(outputs == 4 ? 1 : 0)};
        seed.insert(seed.end(), def.begin(), def.end());
        return seed;
    };
    for (const tools::fxdef::Hostile& h : tools::fxdef::hostile_definitions())
        seeds.add("stereo_" + h.name, withOutputs(2, h.bytes));
    tools::fxdef::Definition all;
    for (int g = 1; g <= 6; g++)
        all.graphs[g - 1] = tools::fxdef::reverb(g == 1 ? 1 : 2);
    seeds.add("every_graph_stereo", withOutputs(2, tools::fxdef::bytes(all)));
    seeds.add("every_graph_four", withOutputs(4, tools::fxdef::bytes(all)));
    tools::fxdef::Definition pairs;
    pairs.revision = 11;
    pairs.graphs[1].modules = {{0, 0}, {5, 0, 900, 300, 256}, {4, 0, 0, 200, 4000}, {9, 0x21}};
    pairs.graphs[1].connections = {{0, 1}, {1, 2}, {2, 3}};
    seeds.add("splitter_pairs", withOutputs(2, tools::fxdef::bytes(pairs)));
}
