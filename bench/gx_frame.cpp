// A whole frame through the graphics processor, synchronous and on its own thread: the CPU encodes the
// 20,000-triangle frame of bench/raster_frames.h through the GX calls (direct vertices in batches of
// 200 triangles, two textures, two stages, a display copy at the end), and the processor decodes and
// rasterises it. Reported per frame: the synchronous frame (encoding and execution one after the
// other), the threaded frame, the CPU side's encoding alone (the console thread's processor time in
// the threaded mode) and the execution (synchronous frame less the encoding), each the best of five
// rounds; and the overlap: the share of frames whose next frame the CPU had encoded completely while
// the processor was still executing them (each frame ends with a draw-sync token of its number).

#include "bench/console_main.h"
#include "bench/raster_frames.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "tools/texture/texture_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

using namespace raster_bench;

namespace {

// Room for a whole frame of direct vertices (about 2 MB), so that the CPU can encode the next frame
// while the processor executes this one.
constexpr u32 FIFO_BYTES = 4u << 20;
constexpr u32 BATCH_VERTICES = 600;

f64 seconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<f64>(ts.tv_sec) + static_cast<f64>(ts.tv_nsec) * 1e-9;
}

u8* console_memory(size_t bytes) {
    // Global allocations come from the console arena (below 4 GiB); align to 32 for the processor.
    u8* p = new u8[bytes + 32];
    return reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t(31));
}

struct Frame {
    u8* fifo = nullptr;
    u8* xfb = nullptr;
    u8* texels[2] = {};
    GXTexObj tex[2] = {};
    std::vector<Vertex> vertices = triangle_frame(20000);

    Frame() {
        fifo = console_memory(FIFO_BYTES);
        xfb = console_memory(W * H * 2);
        Texture t[2];
        noise_textures(t[0], t[1]);
        for (u32 k = 0; k < 2; ++k) {
            // Level 0's RGBA bytes (red first); the writer makes the levels below by halving.
            std::vector<u8> rgba(TEX_SIDE * TEX_SIDE * 4);
            std::memcpy(rgba.data(), t[k].level(0), rgba.size());
            const std::vector<u8> tiled =
                tools::texture::encode_mipmapped(GX_TF_RGBA8, TEX_SIDE, TEX_SIDE, rgba.data(), TEX_LEVELS);
            texels[k] = console_memory(tiled.size());
            std::memcpy(texels[k], tiled.data(), tiled.size());
        }
    }

    // The state of the two-stage look (bench/raster_frames.h) through the GX calls.
    void set_up() {
        GXInit(fifo, FIFO_BYTES);
        GXSetViewport(0, 0, W, H, 0, 1);
        GXSetScissor(0, 0, W, H);
        Mtx44 p = {};
        p[0][0] = 2.0f / W, p[0][3] = -1.0f, p[1][1] = -2.0f / H, p[1][3] = 1.0f, p[2][2] = 1.0f,
        p[2][3] = -1.0f, p[3][3] = 1.0f;
        GXSetProjection(p, GX_ORTHOGRAPHIC);
        Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        GXLoadPosMtxImm(identity, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTexGens(2);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);
        for (u32 k = 0; k < 2; ++k) {
            GXInitTexObj(&tex[k], texels[k], TEX_SIDE, TEX_SIDE, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_TRUE);
            GXInitTexObjLOD(&tex[k], GX_LIN_MIP_NEAR, GX_LINEAR, 0, TEX_LEVELS - 1, 0, GX_FALSE, GX_FALSE,
                            GX_ANISO_1);
            GXLoadTexObj(&tex[k], static_cast<GXTexMapID>(GX_TEXMAP0 + k));
        }
        GXSetNumTevStages(2);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
        GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_HALF, GX_CC_ZERO);
        GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetDispCopySrc(0, 0, W, H);
        GXSetDispCopyDst(W, H);
        GXSetDispCopyYScale(1.0f);
        GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
        // The first frame starts on a cleared buffer.
        GXCopyDisp(xfb, GX_TRUE);
        GXDrawDone();
    }

    // One frame: the triangles, then the display copy that clears for the next, then a flush.
    // Frame `number` (from 1), ending with a draw-sync token of its number.
    void encode(u16 number) {
        const size_t total = vertices.size();
        for (size_t first = 0; first < total; first += BATCH_VERTICES) {
            const u32 n = static_cast<u32>(std::min<size_t>(BATCH_VERTICES, total - first));
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<u16>(n));
            for (u32 i = 0; i < n; ++i) {
                const Vertex& v = vertices[first + i];
                GXPosition3f32(v.pos[0], v.pos[1], v.pos[2]);
                GXColor1u32(static_cast<u32>(v.colour[0][0]) << 24 | static_cast<u32>(v.colour[0][1]) << 16 |
                            static_cast<u32>(v.colour[0][2]) << 8 | v.colour[0][3]);
                GXTexCoord2f32(v.tex[0][0], v.tex[0][1]);
                GXTexCoord2f32(v.tex[1][0], v.tex[1][1]);
            }
            GXEnd();
        }
        GXSetDrawSync(number);
        GXCopyDisp(xfb, GX_TRUE);
        GXFlush();
    }
};

void BM_FrameThroughTheProcessor(benchmark::State& state) {
    static Frame frame;
    gx::raster::RasterExecutor& executor = gx::raster::install();
    // A smoke run (under CTest) draws two frames each way, once.
    const bool smoke = std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
    const u32 FRAMES = smoke ? 2 : 8, ROUNDS = smoke ? 1 : 5;
    // The best of several rounds of each: the machine may be busy with other work.
    f64 syncMs = 1e30, threadedMs = 1e30, encodeMs = 1e30;
    u32 followers = 0, overlapped = 0; // frames encoded after another, and of those while it executed
    for (auto _ : state) {
        for (u32 round = 0; round < ROUNDS; ++round) {
            // Synchronous: encoding and execution one after the other.
            platform::gx_set_threaded(false);
            frame.set_up();
            f64 t0 = seconds(CLOCK_MONOTONIC);
            for (u32 k = 0; k < FRAMES; ++k)
                frame.encode(static_cast<u16>(k + 1));
            GXDrawDone();
            syncMs = std::min(syncMs, (seconds(CLOCK_MONOTONIC) - t0) * 1e3 / FRAMES);
            // Threaded: the processor executes a frame while the CPU encodes the next.
            platform::gx_set_threaded(true);
            frame.set_up();
            t0 = seconds(CLOCK_MONOTONIC);
            const f64 c0 = seconds(CLOCK_THREAD_CPUTIME_ID);
            for (u32 k = 0; k < FRAMES; ++k) {
                frame.encode(static_cast<u16>(k + 1));
                // Frame k + 1 is encoded: was frame k still executing (its token not yet reached)?
                if (k > 0) {
                    ++followers;
                    overlapped += GXReadDrawSync() < k;
                }
            }
            encodeMs = std::min(encodeMs, (seconds(CLOCK_THREAD_CPUTIME_ID) - c0) * 1e3 / FRAMES);
            GXDrawDone();
            threadedMs = std::min(threadedMs, (seconds(CLOCK_MONOTONIC) - t0) * 1e3 / FRAMES);
            platform::gx_set_threaded(false);
        }
    }
    const f64 executeMs = std::max(0.0, syncMs - encodeMs);
    state.counters["sync_ms"] = syncMs;
    state.counters["threaded_ms"] = threadedMs;
    state.counters["encode_ms"] = encodeMs;
    state.counters["execute_ms"] = executeMs;
    state.counters["overlap_%"] = followers ? 100.0 * overlapped / followers : 0.0;
    state.SetLabel("20,000 triangles, direct vertices, 2 stages, best of 5 rounds; " +
                   std::to_string(executor.rasteriser().stats().triangles) + " triangles drawn");
}
BENCHMARK(BM_FrameThroughTheProcessor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The benchmarks run on the console's main thread: the processor's thread raises its interrupts there.
int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
