// Decoded vertices per second: an indexed triangle list with position (s16), normal (s8), colour
// (RGBA8) and one texture coordinate (s16), 16-bit indices into big-endian arrays, decoded from a
// display-list buffer with the null back end (no journal, no executor).

#include "platform/gx/decoder.h"
#include "platform/gx/gx_regs.h"
#include "tools/gxstream/command_writer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr u32 kElements = 4096;
constexpr u32 kVertices = 60000; // one primitive command

// Console memory: static data of a non-PIE program lies below 4 GiB.
alignas(32) u8 g_pos[kElements * 6];
alignas(32) u8 g_nrm[kElements * 3];
alignas(32) u8 g_clr[kElements * 4];
alignas(32) u8 g_tex[kElements * 4];

u32 addr(const void* p) {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

std::vector<u8> build_stream() {
    std::mt19937 rng(12345);
    for (u8& v : g_pos)
        v = static_cast<u8>(rng());
    for (u8& v : g_nrm)
        v = static_cast<u8>(rng());
    for (u8& v : g_clr)
        v = static_cast<u8>(rng());
    for (u8& v : g_tex)
        v = static_cast<u8>(rng());
    using namespace gxreg;
    tools::gxstream::CommandWriter b;
    b.cp(CP_VCD_LO, VCD_POS.put(GX_INDEX16) | VCD_NRM.put(GX_INDEX16) | VCD_CLR0.put(GX_INDEX16));
    b.cp(CP_VCD_HI, VCD_TEX(0).put(GX_INDEX16));
    b.cp(cp_vat(0, GX_VA_POS), VAT_CNT.put(GX_POS_XYZ) | VAT_TYPE.put(GX_S16) | VAT_FRAC.put(8));
    b.cp(cp_vat(0, GX_VA_NRM), VAT_CNT.put(GX_NRM_XYZ) | VAT_TYPE.put(GX_S8) | VAT_FRAC.put(6));
    b.cp(cp_vat(0, GX_VA_CLR0), VAT_CNT.put(GX_CLR_RGBA) | VAT_TYPE.put(GX_RGBA8));
    b.cp(cp_vat(0, GX_VA_TEX0), VAT_CNT.put(GX_TEX_ST) | VAT_TYPE.put(GX_S16) | VAT_FRAC.put(10));
    const u8* arrays[4] = {g_pos, g_nrm, g_clr, g_tex};
    const u8 strides[4] = {6, 3, 4, 4};
    const u8 index[4] = {0, 1, 2, 4}; // array numbers of pos, nrm, clr0, tex0
    for (int i = 0; i < 4; ++i) {
        b.cp(static_cast<u8>(CP_ARRAY_BASE + index[i]), addr(arrays[i]));
        b.cp(static_cast<u8>(CP_ARRAY_STRIDE + index[i]), strides[i]);
    }
    b.draw(GX_TRIANGLES, GX_VTXFMT0, kVertices);
    for (u32 v = 0; v < kVertices; ++v)
        for (int a = 0; a < 4; ++a)
            b.put_be_u16(static_cast<u16>(rng() % kElements));
    b.pad32();
    return b.take();
}

void BM_DecodeIndexedTriangles(benchmark::State& state) {
    static const std::vector<u8> stream = build_stream();
    GxDecoder decoder;
    for (auto _ : state) {
        decoder.decode_buffer(stream.data(), stream.size(), 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_DecodeIndexedTriangles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
