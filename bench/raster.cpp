// Rasteriser speed at 640 x 448: fill rate (textured, two stages, depth test) and a frame of 20,000
// textured triangles with 2x overdraw, each reported against the 33.4 ms budget of a frame at 30
// frames a second (target for the triangle frame: under 10 ms on one core). The reference pixel
// path is timed on the same frame for comparison.

#include "platform/gx/raster/raster.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace gx::raster;

namespace {

constexpr u32 W = 640, H = 448;
constexpr double FRAME_BUDGET_MS = 33.4;

struct Setup {
    Efb efb;
    Rasteriser r;
    XfMemory xf;
    Texture tex0, tex1;
    DrawState s;

    Setup() {
        r.set_target(&efb);
        xf.load_identities();
        xf.posTex[0] = xf.posTex[5] = xf.posTex[10] = 1.0f;
        // Two 64 x 64 textures with four levels each (noise and a gradient).
        std::mt19937 rng(5);
        for (Texture* t : {&tex0, &tex1}) {
            t->allocate(64, 64, 4);
            for (auto& texel : t->texels)
                texel = rng() | 0xFF000000u;
        }
        s.xf = &xf;
        s.projectionType = GX_ORTHOGRAPHIC;
        // Pixel space, z 0..1 to depth 0..1.
        s.projection[0] = 2.0f / W, s.projection[1] = -1.0f;
        s.projection[2] = -2.0f / H, s.projection[3] = 1.0f;
        s.projection[4] = 1.0f, s.projection[5] = -1.0f;
        s.viewport = {0, 0, static_cast<f32>(W), static_cast<f32>(H), 0, 1};
        s.scissor = {0, 0, static_cast<s32>(W), static_cast<s32>(H)};
        s.numChans = 1;
        s.chan[0].matFromVertex = true;
        s.chan[1].matFromVertex = true;
        s.numTexGens = 2;
        s.texMaps[0].texture = &tex0;
        s.texMaps[1].texture = &tex1;
        for (u32 i = 0; i < 2; ++i) {
            s.texGen[i].source = static_cast<u8>(GX_TG_TEX0 + i);
            s.texMaps[i].sampler.minFilter = GX_LIN_MIP_NEAR;
            s.texMaps[i].sampler.maxLod = 3;
        }
        s.numTevStages = 2;
        s.tev[0] = TevStage();
        s.tev[0].texCoord = 0, s.tev[0].texMap = 0, s.tev[0].channel = GX_COLOR0A0;
        s.tev[0].color = {GX_CC_ZERO, GX_CC_TEXC,    GX_CC_RASC, GX_CC_ZERO, GX_TEV_ADD,
                          GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
        s.tev[0].alpha = {GX_CA_ZERO, GX_CA_TEXA,    GX_CA_RASA, GX_CA_ZERO, GX_TEV_ADD,
                          GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
        s.tev[1] = TevStage();
        s.tev[1].texCoord = 1, s.tev[1].texMap = 1;
        s.tev[1].color = {GX_CC_CPREV, GX_CC_TEXC,    GX_CC_HALF, GX_CC_ZERO, GX_TEV_ADD,
                          GX_TB_ZERO,  GX_CS_SCALE_2, true,       GX_TEVPREV};
        s.tev[1].alpha = {GX_CA_ZERO, GX_CA_ZERO,    GX_CA_ZERO, GX_CA_APREV, GX_TEV_ADD,
                          GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
        s.zEnable = true, s.zFunc = GX_LEQUAL, s.zUpdate = true;
    }

    void clear() {
        const Texel c = 0xFF000000u;
        const u32 z = DEPTH_MAX;
        efb.fill(0, 0, W, H, &c, &z);
    }
};

Vertex vertex(f32 x, f32 y, f32 z, f32 s, f32 t, u32 colour) {
    Vertex v;
    v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
    v.colour[0][0] = static_cast<u8>(colour), v.colour[0][1] = static_cast<u8>(colour >> 8);
    v.colour[0][2] = static_cast<u8>(colour >> 16), v.colour[0][3] = 255;
    v.tex[0][0] = s, v.tex[0][1] = t, v.tex[1][0] = s * 1.7f, v.tex[1][1] = t * 1.3f;
    return v;
}

// Two layers of a grid of triangles covering the frame: `count` triangles in all, the second layer in
// front of the first (back to front, so both layers are shaded: 2x overdraw).
std::vector<Vertex> triangle_frame(u32 count) {
    std::vector<Vertex> v;
    const u32 perLayer = count / 2;
    // cells * 2 triangles = perLayer, cells arranged at the frame's aspect.
    const f64 cells = perLayer / 2.0;
    const u32 cols = static_cast<u32>(std::sqrt(cells * W / H) + 0.5);
    const u32 rows = static_cast<u32>(cells / cols + 0.5);
    const f32 cw = static_cast<f32>(W) / cols, ch = static_cast<f32>(H) / rows;
    for (u32 layer = 0; layer < 2; ++layer) {
        const f32 z = layer ? 0.25f : 0.75f;
        for (u32 r = 0; r < rows; ++r)
            for (u32 c = 0; c < cols; ++c) {
                const f32 x0 = c * cw, y0 = r * ch, x1 = x0 + cw, y1 = y0 + ch;
                const f32 s0 = c / 16.0f, t0 = r / 16.0f, s1 = (c + 1) / 16.0f, t1 = (r + 1) / 16.0f;
                const u32 col = 0x404040u + (c * 37 + r * 11) % 0xBFBFBFu;
                v.push_back(vertex(x0, y0, z, s0, t0, col));
                v.push_back(vertex(x1, y0, z, s1, t0, col));
                v.push_back(vertex(x1, y1, z, s1, t1, col));
                v.push_back(vertex(x0, y0, z, s0, t0, col));
                v.push_back(vertex(x1, y1, z, s1, t1, col));
                v.push_back(vertex(x0, y1, z, s0, t1, col));
            }
    }
    return v;
}

void report(benchmark::State& state, u64 pixels, u64 triangles) {
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

void BM_FillRate(benchmark::State& state) {
    Setup su;
    // Eight full-screen quads, back to front: every pixel shaded eight times.
    std::vector<Vertex> v;
    for (u32 layer = 0; layer < 8; ++layer) {
        const f32 z = 0.9f - 0.1f * layer;
        v.push_back(vertex(0, 0, z, 0, 0, 0xFFFFFF));
        v.push_back(vertex(W, 0, z, 10, 0, 0xFFFFFF));
        v.push_back(vertex(W, H, z, 10, 7, 0xFFFFFF));
        v.push_back(vertex(0, H, z, 0, 7, 0xFFFFFF));
    }
    u64 pixels = 0;
    for (auto _ : state) {
        su.clear();
        su.r.reset_stats();
        su.r.draw(su.s, GX_QUADS, v.data(), static_cast<u32>(v.size()));
        pixels += su.r.stats().pixelsWritten;
    }
    report(state, pixels, 0);
    // A full frame at this fill rate, as a share of the 30 Hz budget.
    const double perFrame = static_cast<double>(W) * H * 2; // 2x overdraw
    state.counters["frame_2x_ms"] =
        benchmark::Counter(static_cast<double>(pixels) / (perFrame * 1000.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("8 layers of 640x448, 2 stages, mip-mapped bilinear, depth test");
}
BENCHMARK(BM_FillRate)->Unit(benchmark::kMillisecond);

void triangles(benchmark::State& state, bool reference) {
    Setup su;
    const u32 count = static_cast<u32>(state.range(0));
    const std::vector<Vertex> v = triangle_frame(count);
    u64 pixels = 0, tris = 0;
    for (auto _ : state) {
        su.clear();
        su.r.reset_stats();
        if (reference)
            su.r.draw_reference(su.s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        else
            su.r.draw(su.s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        pixels += su.r.stats().pixelsWritten;
        tris += su.r.stats().triangles;
    }
    report(state, pixels, tris);
    state.counters["budget_%"] =
        benchmark::Counter(FRAME_BUDGET_MS / 1000.0 / 100.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(reference ? "reference path" : "fast path; target < 10 ms per frame");
}

void BM_TriangleFrame(benchmark::State& state) {
    triangles(state, false);
}
// The same with the fast path held to SSE2 (where the processor has AVX2, the default uses it).
void BM_TriangleFrameSse2(benchmark::State& state) {
    const VectorIsa isa = vector_isa();
    set_vector_isa(VectorIsa::Sse2);
    triangles(state, false);
    set_vector_isa(isa);
}
void BM_TriangleFrameReference(benchmark::State& state) {
    triangles(state, true);
}
BENCHMARK(BM_TriangleFrame)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleFrameSse2)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleFrameReference)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
