#pragma once
// The rasteriser benchmarks' frames, shared by bench_raster and bench_raster_peer: a 640 x 448 target,
// two 64 x 64 noise textures with four levels, a pixel-space orthographic view (z 0..1 to depth 0..1),
// and the workloads as draw states and vertex lists. Each workload is described once, as what the
// graphics processor is told, and the peer benchmark sets up the same drawing for its own library.

#include "platform/gx/raster/raster.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace raster_bench {

using namespace gx::raster;

constexpr u32 W = 640, H = 448;
constexpr u32 TEX_SIDE = 64, TEX_LEVELS = 4;

// Two noise textures, the same in every run.
inline void noise_textures(Texture& a, Texture& b) {
    std::mt19937 rng(5);
    for (Texture* t : {&a, &b}) {
        t->allocate(TEX_SIDE, TEX_SIDE, TEX_LEVELS);
        for (auto& texel : t->texels)
            texel = rng() | 0xFF000000u;
    }
}

inline Vertex vertex(f32 x, f32 y, f32 z, f32 s, f32 t, u32 colour, u8 alpha = 255) {
    Vertex v;
    v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
    v.colour[0][0] = static_cast<u8>(colour), v.colour[0][1] = static_cast<u8>(colour >> 8);
    v.colour[0][2] = static_cast<u8>(colour >> 16), v.colour[0][3] = alpha;
    v.tex[0][0] = s, v.tex[0][1] = t, v.tex[1][0] = s * 1.7f, v.tex[1][1] = t * 1.3f;
    return v;
}

// How a workload draws.
enum class Look : u8 {
    Nearest,  // one stage, texture x vertex colour, nearest texel, depth test and write
    Blended,  // the same with bilinear filtering, vertex alpha 128, source-alpha blending, no depth write
    Fogged,   // bilinear, depth test and write, linear fog over depth 0..1 (range adjustment on)
    TwoStage, // two stages (the second adds a second texture), mip-mapped bilinear, depth test and write
};

struct Workload {
    const char* name;
    const char* label;
    Look look;
    GXPrimitive prim;
    std::vector<Vertex> vertices;
    bool perTriangle; // report triangles a second (else pixels a second)
};

// Eight full-screen quads, back to front: every pixel shaded eight times. With `slope` the depth runs
// across each quad from left to right (for fog that varies over the screen).
inline std::vector<Vertex> full_screen_quads(u8 alpha, bool slope) {
    std::vector<Vertex> v;
    for (u32 layer = 0; layer < 8; ++layer) {
        const f32 z = 0.9f - 0.1f * layer;
        const f32 zr = slope ? z - 0.08f : z;
        v.push_back(vertex(0, 0, z, 0, 0, 0xFFFFFF, alpha));
        v.push_back(vertex(W, 0, zr, 10, 0, 0xFFFFFF, alpha));
        v.push_back(vertex(W, H, zr, 10, 7, 0xFFFFFF, alpha));
        v.push_back(vertex(0, H, z, 0, 7, 0xFFFFFF, alpha));
    }
    return v;
}

// Two layers of a grid of triangles covering the frame: `count` triangles in all, the second layer in
// front of the first (back to front, so both layers are shaded: 2x overdraw).
inline std::vector<Vertex> triangle_frame(u32 count) {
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

// The workloads every benchmark of the rasteriser's speed runs.
inline std::vector<Workload> workloads() {
    std::vector<Workload> w;
    w.push_back({"opaque_nearest", "8 full-screen quads, nearest, depth test and write", Look::Nearest,
                 GX_QUADS, full_screen_quads(255, false), false});
    w.push_back({"blended", "8 full-screen quads, bilinear, alpha 128 source-alpha blend, depth test only",
                 Look::Blended, GX_QUADS, full_screen_quads(128, false), false});
    w.push_back({"fogged", "8 full-screen quads, bilinear, linear fog over depth, depth test and write",
                 Look::Fogged, GX_QUADS, full_screen_quads(255, true), false});
    w.push_back({"fill_two_stage", "8 full-screen quads, 2 stages, mip-mapped bilinear, depth test",
                 Look::TwoStage, GX_QUADS, full_screen_quads(255, false), false});
    w.push_back({"triangles_20k", "20,000 triangles, 2x overdraw, 2 stages, mip-mapped bilinear",
                 Look::TwoStage, GX_TRIANGLES, triangle_frame(20000), true});
    return w;
}

// Our side: a frame buffer, a rasteriser and the draw state of a look.
struct Setup {
    Efb efb;
    Rasteriser r;
    XfMemory xf;
    Texture tex0, tex1;
    DrawState s;

    explicit Setup(Look look = Look::TwoStage) {
        r.set_target(&efb);
        xf.load_identities();
        xf.posTex[0] = xf.posTex[5] = xf.posTex[10] = 1.0f;
        noise_textures(tex0, tex1);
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
        s.texMaps[0].texture = &tex0;
        s.texMaps[1].texture = &tex1;
        for (u32 i = 0; i < 2; ++i)
            s.texGen[i].source = static_cast<u8>(GX_TG_TEX0 + i);
        s.tev[0] = TevStage();
        s.tev[0].texCoord = 0, s.tev[0].texMap = 0, s.tev[0].channel = GX_COLOR0A0;
        s.tev[0].color = {GX_CC_ZERO, GX_CC_TEXC,    GX_CC_RASC, GX_CC_ZERO, GX_TEV_ADD,
                          GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
        s.tev[0].alpha = {GX_CA_ZERO, GX_CA_TEXA,    GX_CA_RASA, GX_CA_ZERO, GX_TEV_ADD,
                          GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
        s.zEnable = true, s.zFunc = GX_LEQUAL, s.zUpdate = true;
        s.numTexGens = 1;
        s.numTevStages = 1;
        Sampler& sm = s.texMaps[0].sampler;
        switch (look) {
        case Look::Nearest:
            sm.minFilter = sm.magFilter = GX_NEAR;
            break;
        case Look::Blended:
            sm.minFilter = sm.magFilter = GX_LINEAR;
            s.zUpdate = false;
            s.blendMode = GX_BM_BLEND, s.blendSrc = GX_BL_SRCALPHA, s.blendDst = GX_BL_INVSRCALPHA;
            break;
        case Look::Fogged:
            sm.minFilter = sm.magFilter = GX_LINEAR;
            s.fog.type = GX_FOG_ORTHO_LIN;
            s.fog.start = 0, s.fog.end = 1, s.fog.nearZ = 0, s.fog.farZ = 1;
            s.fog.colour[0] = 90, s.fog.colour[1] = 110, s.fog.colour[2] = 140;
            s.fog.rangeAdjust = true;
            s.fog.rangeCentre = W / 2;
            for (u32 i = 0; i < 10; ++i)
                s.fog.rangeTable[i] = static_cast<u16>(256 + 8 * i);
            break;
        case Look::TwoStage:
            s.numTexGens = 2;
            s.numTevStages = 2;
            for (u32 i = 0; i < 2; ++i) {
                s.texMaps[i].sampler.minFilter = GX_LIN_MIP_NEAR;
                s.texMaps[i].sampler.maxLod = TEX_LEVELS - 1;
            }
            s.tev[1] = TevStage();
            s.tev[1].texCoord = 1, s.tev[1].texMap = 1;
            s.tev[1].color = {GX_CC_CPREV, GX_CC_TEXC,    GX_CC_HALF, GX_CC_ZERO, GX_TEV_ADD,
                              GX_TB_ZERO,  GX_CS_SCALE_2, true,       GX_TEVPREV};
            s.tev[1].alpha = {GX_CA_ZERO, GX_CA_ZERO,    GX_CA_ZERO, GX_CA_APREV, GX_TEV_ADD,
                              GX_TB_ZERO, GX_CS_SCALE_1, true,       GX_TEVPREV};
            break;
        }
    }

    void clear() {
        const Texel c = 0xFF000000u;
        const u32 z = DEPTH_MAX;
        efb.fill(0, 0, W, H, &c, &z);
    }
};

} // namespace raster_bench
