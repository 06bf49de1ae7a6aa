// The whole path: GX calls -> command stream -> decoder -> rasteriser executor -> embedded frame
// buffer -> display copy into an external frame buffer (YUV 4:2:2), read back as RGB. Each test runs
// with the processor synchronous and on its own thread: the same goldens, the same pixels.

#include <gtest/gtest.h>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "platform/image/yuv.h"
#include "tests/raster/raster_fixture.h"
#include "tools/gxstream/pixel_setup.h"
#include "tools/texture/texture_writer.h"

#include <cstring>

using namespace raster_test;

namespace {

constexpr u16 kGxW = 128, kGxH = 96;

alignas(32) u8 g_fifo[256 * 1024];
alignas(32) u8 g_xfb[kGxW * kGxH * 2];
alignas(32) u8 g_texture[64 * 1024];
alignas(32) u8 g_copy[64 * 1024];

class ThroughGx : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        platform::gx_shutdown();
        GXInit(g_fifo, sizeof g_fifo);
        platform::gx_set_executor(&m_exec);
        platform::gx_set_threaded(GetParam());
        tools::gxstream::set_up_pixel_drawing(kGxW, kGxH);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }
    void TearDown() override {
        platform::gx_set_executor(nullptr);
        platform::gx_shutdown();
    }

    // Display copy with clear, executed; the external frame buffer read back as RGB.
    std::vector<u8> present() {
        GXDrawDone(); // an earlier copy into the buffer is written before the CPU clears it
        std::memset(g_xfb, 0, sizeof g_xfb);
        GXCopyDisp(g_xfb, GX_TRUE);
        GXDrawDone();
        std::vector<u8> rgb(static_cast<size_t>(kGxW) * kGxH * 3);
        platform::yuv422_to_rgb(g_xfb, kGxW, kGxH, kGxW * 2, rgb.data());
        std::vector<u8> rgba(static_cast<size_t>(kGxW) * kGxH * 4, 255);
        for (size_t i = 0; i < static_cast<size_t>(kGxW) * kGxH; ++i)
            std::copy(&rgb[3 * i], &rgb[3 * i + 3], &rgba[4 * i]);
        return rgba;
    }

    gx::raster::RasterExecutor m_exec;
};

void vertex(f32 x, f32 y, u32 rgba) {
    GXPosition3f32(x, y, 0);
    GXColor1u32(rgba);
}

// The Gouraud triangle of the core goldens (red top, green bottom right, blue bottom left on dark
// grey), drawn with GX calls and seen through the display copy: the same picture after the 4:2:2
// round trip (chroma shared by pixel pairs softens the edges slightly).
TEST_P(ThroughGx, GouraudTriangleInTheExternalFrameBuffer) {
    GXSetCopyClear(GXColor{32, 32, 32, 255}, 0xFFFFFF);
    GXCopyDisp(g_xfb, GX_TRUE); // clears the frame to the copy-clear colour
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    vertex(64, 6, 0xFF0000FF);
    vertex(120, 90, 0x00FF00FF);
    vertex(8, 90, 0x0000FFFF);
    GXEnd();
    const auto rgb = present();
    EXPECT_TRUE(matches_golden("gx_gouraud_triangle", kGxW, kGxH, rgb));
    // The frame buffer itself holds exactly what the core draws.
    XfMemory xf;
    DrawState s = pixel_state(xf, kGxW, kGxH);
    Efb efb;
    const Texel grey = gx::tex::pack_rgba(32, 32, 32, 255);
    efb.fill(0, 0, kGxW, kGxH, &grey, nullptr);
    Rasteriser r;
    r.set_target(&efb);
    const Vertex v[3] = {vtx(64, 6, 0, 0xFF0000FF), vtx(120, 90, 0, 0x00FF00FF), vtx(8, 90, 0, 0x0000FFFF)};
    r.draw(s, GX_TRIANGLES, v, 3);
    // (The executor's frame buffer was cleared by the display copy; compare before clearing.)
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    vertex(64, 6, 0xFF0000FF);
    vertex(120, 90, 0x00FF00FF);
    vertex(8, 90, 0x0000FFFF);
    GXEnd();
    GXDrawDone();
    EXPECT_EQ(capture(m_exec.efb(), kGxW, kGxH), capture(efb, kGxW, kGxH));
}

// A textured quad with fog and a texture copy fed back: the left half shows a 16 x 16 RGB565 picture
// (hue across, brightness down) drawn through a loaded texture object; the frame is then copied into
// a half-size RGB565 texture (box filtered) and that copy is drawn again, smaller, at the right, with
// a blue-grey fog rising towards the right edge of the frame.
TEST_P(ThroughGx, TextureObjectAndTextureCopyFeedback) {
    GXSetCopyClear(GXColor{16, 16, 48, 255}, 0xFFFFFF);
    GXCopyDisp(g_xfb, GX_TRUE);
    std::vector<u8> pic(16 * 16 * 4);
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) {
            u8* p = &pic[4 * (y * 16 + x)];
            p[0] = static_cast<u8>(17 * x), p[1] = static_cast<u8>(17 * y),
            p[2] = static_cast<u8>(255 - 17 * x), p[3] = 255;
        }
    const auto bytes = tools::texture::encode_level(GX_TF_RGB565, 16, 16, pic.data());
    std::memcpy(g_texture, bytes.data(), bytes.size());
    GXTexObj obj;
    GXInitTexObj(&obj, g_texture, 16, 16, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    auto quad = [](f32 x0, f32 y0, f32 x1, f32 y1) {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition3f32(x0, y0, 0), GXColor1u32(0xFFFFFFFF), GXTexCoord2f32(0, 0);
        GXPosition3f32(x1, y0, 0), GXColor1u32(0xFFFFFFFF), GXTexCoord2f32(1, 0);
        GXPosition3f32(x1, y1, 0), GXColor1u32(0xFFFFFFFF), GXTexCoord2f32(1, 1);
        GXPosition3f32(x0, y1, 0), GXColor1u32(0xFFFFFFFF), GXTexCoord2f32(0, 1);
        GXEnd();
    };
    quad(4.25f, 16.25f, 64.25f, 76.25f); // a quarter-pixel offset keeps texel edges off pixel centres
    // Copy the left half (64 x 96) halved into a 32 x 48 RGB565 texture and draw it on the right.
    GXSetTexCopySrc(0, 0, 64, 96);
    GXSetTexCopyDst(32, 48, GX_TF_RGB565, GX_TRUE);
    GXCopyTex(g_copy, GX_FALSE);
    GXTexObj copyObj;
    GXInitTexObj(&copyObj, g_copy, 32, 48, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&copyObj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&copyObj, GX_TEXMAP0);
    // Fog by depth through an orthographic view: the quad's depth rises from left to right.
    GXSetFog(GX_FOG_ORTHO_LIN, 0.0f, 1.0f, 0.0f, 1.0f, GXColor{110, 130, 170, 255});
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(72, 12, 0.0f), GXColor1u32(0xFFFFFFFF), GXTexCoord2f32(0, 0);
    GXPosition3f32(124, 12, 0.9f), GXColor1u32(0xFFFFFFFF), GXTexCoord2f32(1, 0);
    GXPosition3f32(124, 90, 0.9f), GXColor1u32(0xFFFFFFFF), GXTexCoord2f32(1, 1);
    GXPosition3f32(72, 90, 0.0f), GXColor1u32(0xFFFFFFFF), GXTexCoord2f32(0, 1);
    GXEnd();
    const auto rgb = present();
    EXPECT_TRUE(matches_golden("gx_texture_copy_fog", kGxW, kGxH, rgb));
}

// A spot light through the API: GXInitLightDir takes the direction the light points. Aimed down at a
// quad facing it, the light reaches the quad; aimed away, only the (black) ambient colour remains.
TEST_P(ThroughGx, SpotLightShinesWhereGXInitLightDirPoints) {
    Mtx id;
    PSMTXIdentity(id);
    GXLoadNrmMtxImm(id, GX_PNMTX0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{0, 0, 0, 255});
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
    auto lit_centre = [&](f32 dirZ) {
        // 100 units above the quad's centre; the corners are 0.78 off the axis (about 39 degrees).
        GXLightObj light{};
        GXInitLightPos(&light, 64, 48, 100);
        GXInitLightDir(&light, 0, 0, dirZ);
        GXInitLightSpot(&light, 60.0f, GX_SP_COS);
        GXInitLightDistAttn(&light, 0.0f, 0.5f, GX_DA_OFF);
        GXInitLightColor(&light, GXColor{255, 255, 255, 255});
        GXLoadLightObjImm(&light, GX_LIGHT0);
        GXCopyDisp(g_xfb, GX_TRUE);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (const auto& p : {std::pair{0.0f, 0.0f}, {128.0f, 0.0f}, {128.0f, 96.0f}, {0.0f, 96.0f}}) {
            GXPosition3f32(p.first, p.second, 0);
            GXNormal3f32(0, 0, 1);
        }
        GXEnd();
        GXDrawDone();
        return gx::tex::texel_r(m_exec.efb().colour(64, 48));
    };
    // Per vertex: spot (2 cos - 1) = 0.56 times diffuse 0.78, about 112 of 255.
    EXPECT_NEAR(static_cast<int>(lit_centre(-1.0f)), 112, 3) << "pointing at the quad";
    EXPECT_EQ(lit_centre(1.0f), 0u) << "pointing away";
}

INSTANTIATE_TEST_SUITE_P(Modes, ThroughGx, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "Threaded" : "Synchronous";
                         });

} // namespace
