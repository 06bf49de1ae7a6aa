// Motion blur: the texture (made once, its shape replaced when the half-resolution flag changes), the
// quad's alpha, the copy of each frame into the texture, and a frame through the rasteriser that shows
// the previous frame blended over it.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/geoprimstate.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "lib/system/mem.h"
#include "platform/gx/raster/executor.h"
#include "platform/image/yuv.h"

#include <cstdlib>

namespace prism_test {
namespace {

// Drives whole frames through the context and checks the graphics commands they leave in the
// journal or, in the last test, the picture that reaches the screen. Frame begins a frame, lets
// Fill paint it if asked, ends it and waits for the retrace; the copying and blending happen
// inside the context's own frame calls. The effect needs history: a copy made while the picture is
// still black does not count, the next one does, and the frame after that is the first to blend.
// The order of frames and of calls to Take therefore matters.
class MotionBlur : public DeviceTest {
protected:
    void TearDown() override {
        // The rasteriser test installs an executor that is a local of the test body and is gone by
        // now, so it is detached before the base teardown runs.
        platform::gx_set_executor(nullptr);
        Prism::TevStage::ResetToDefault();
        DeviceTest::TearDown();
    }
    // One frame, optionally filled with a colour (0xRRGGBBAA), released at the next retrace.
    void Frame(u32 fill = 0) {
        context->BeginFrame();
        // Zero means no quad at all, so an opaque black fill has to be passed as 0x000000FF.
        if (fill) Fill(fill);
        context->EndFrame();
        NextRetrace();
    }
    // A flat quad over the whole frame.
    void Fill(u32 colour) {
        GXSetNumChans(1);
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        // 0x1200 is bit 9 (position) plus bit 12 (colour 0), matching the two values sent for each
        // corner below.
        Prism::GeoPrimStateExtension::SetCurrentVertex(0x1200, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetCullMode(GX_CULL_NONE);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
        Mtx44 ortho;
        // Top is 0 and bottom 448, so the corners are given in pixels with y running downwards.
        C_MTXOrtho(ortho, 0.0f, 448.0f, 0.0f, 640.0f, 0.0f, -1.0f);
        GXSetProjection(ortho, GX_ORTHOGRAPHIC);
        GXSetCurrentMtx(GX_IDENTITY);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        const float corners[4][2] = {{0, 0}, {640, 0}, {640, 448}, {0, 448}};
        for (const auto& c : corners) {
            GXPosition3f32(c[0], c[1], 0.0f);
            GXColor1u32(colour);
        }
        GXEnd();
        // The GX calls above go past the library's own record of the state, so the record is
        // marked stale and not relied on by the next primitive.
        Prism::GeoPrimStateExtension::gStateInitialized = 0;
    }
    // Null until blur is first enabled. Ask again after each EnableMotionBlur, because the TAR
    // stays while its shape may be replaced.
    const SHAPE* Texture() const {
        return context->mpMotionBlurTAR ? context->mpMotionBlurTAR->GetShape() : nullptr;
    }
};

TEST_F(MotionBlur, TheTextureIsKeptOrItsShapeReplaced) {
    context->EnableMotionBlur(0.5f, true);
    Prism::TAR* tar = context->mpMotionBlurTAR;
    ASSERT_NE(tar, nullptr);
    const SHAPE* half = Texture();
    EXPECT_EQ(half->kind, 20) << "16-bit";
    EXPECT_EQ(half->width, 320);
    EXPECT_EQ(half->height, 224);
    EXPECT_EQ(half->flags.get(), 0x20000000u) << "tiled";
    // A 16-byte header and two bytes a texel: 16 + 143360 = 143376 bytes.
    EXPECT_EQ(MEM_size(half), 16 + 320 * 224 * 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(SHAPE_data(half)) % 32, 0u);
    EXPECT_EQ(context->mMotionBlurAmount, 0.5f);
    EXPECT_TRUE(context->mMotionBlurHalfRes);

    context->EnableMotionBlur(0.8f, true);
    EXPECT_EQ(context->mpMotionBlurTAR, tar);
    EXPECT_EQ(Texture(), half) << "a change of amount keeps the texture";

    // From here on half points at the replaced shape and must not be read.
    context->EnableMotionBlur(0.8f, false);
    EXPECT_EQ(context->mpMotionBlurTAR, tar);
    const SHAPE* full = Texture();
    EXPECT_EQ(full->width, 640);
    EXPECT_EQ(full->height, 448);
    EXPECT_EQ(full->flags.get(), 0x20000000u);
    // The whole journal is compared, so this also shows that creating the texture and changing the
    // amount did not wait for the processor.
    EXPECT_EQ(Take(GXJ_DRAW_DONE | GXJ_ERROR), "draw done\n") << "the old image is let go only when the processor is done";
}

TEST_F(MotionBlur, EachFrameIsCopiedHalvedAndThePreviousOneBlendedOver) {
    context->EnableMotionBlur(0.5f, true);
    journal.name_region(Texture(), 16 + 320 * 224 * 2, "blur");
    Frame(); // black frames end with the first release
    const std::string first = Take(GXJ_BP | GXJ_COPY_TEX | GXJ_DRAW);
    // The source is the full 640 x 448 frame; the copy halves it to 320 x 224, which at two bytes
    // a texel gives the 143360 bytes below. The offset 0x10 steps over the shape's header.
    EXPECT_EQ(CountOf(first, "bp texcopy.src.wh 640 448\n"), 1u) << first;
    EXPECT_EQ(CountOf(first, "bp texcopy.fmt 0x04 mip=1\n"), 1u) << "RGB565, halved";
    EXPECT_EQ(CountOf(first, "copy tex blur+0x10 clear=0 bytes=143360\n"), 1u);
    EXPECT_EQ(CountOf(first, "draw "), 0u) << "no previous frame yet";
    EXPECT_FALSE(context->mMotionBlurValid) << "the picture was still black";

    Frame();
    EXPECT_TRUE(context->mMotionBlurValid);
    // The frame before made the first valid copy but had nothing to blend. Only this one draws the
    // quad, so four vertices are counted over both frames.
    Frame();
    const std::string blended = Take(GXJ_DRAW);
    EXPECT_EQ(CountOf(blended, "clr0=ffffff70"), 4u) << "0.5 x 224 = 112\n" << blended;
    EXPECT_EQ(CountOf(blended, "tex0=(1 1)"), 1u);

    // The amount is scaled by 224, not 255, so even at 1.0 the new frame keeps 31/255 of its
    // weight.
    context->EnableMotionBlur(1.0f, true);
    Frame();
    EXPECT_EQ(CountOf(Take(GXJ_DRAW), "clr0=ffffffe0"), 4u) << "224";

    // 0.99 / 224 x 224 is just under 1 and is cut to alpha 0, the largest kind of amount that
    // still draws nothing.
    context->EnableMotionBlur(0.99f / 224.0f, true);
    Frame();
    EXPECT_EQ(CountOf(Take(GXJ_DRAW | GXJ_COPY_TEX), "draw "), 0u) << "alpha 0 draws nothing";
    EXPECT_TRUE(context->mMotionBlurValid) << "the frame is still copied";

    context->EnableMotionBlur(0.0f, true);
    Frame();
    EXPECT_FALSE(context->mMotionBlurValid);
    EXPECT_EQ(CountOf(Take(GXJ_COPY_TEX), "copy tex"), 0u);
}

TEST_F(MotionBlur, ACopyNeverWritesMoreThanTheTextureHolds) {
    context->SetSize(320.0f, 224.0f);
    context->EnableMotionBlur(0.5f, false); // a 320 x 224 texture
    // The frame grows after the texture was made. A copy of the full 640 x 448 would write 573440
    // bytes into room for 143360, so the source must be cut to the texture's size.
    context->SetSize(640.0f, 448.0f);
    Frame();
    const std::string sent = Take(GXJ_BP | GXJ_COPY_TEX);
    EXPECT_EQ(CountOf(sent, "bp texcopy.src.wh 320 224\n"), 1u) << sent;
    EXPECT_EQ(CountOf(sent, "bytes=143360\n"), 1u);
}

TEST_F(MotionBlur, TheBlurFilterIsUsedForOneCopyOnly) {
    context->EnableMotionBlur(0.5f, true);
    context->GetEFBAsTAR(context->mpMotionBlurTAR, true, true, true);
    const std::string sent = Take(GXJ_BP | GXJ_COPY_TEX);
    // The seven weights are nearly even and add up to 64. The registers act on whatever copy
    // follows them, so they must come before this copy and be put back after it, or the next copy
    // would be blurred too.
    const size_t blur = sent.find("bp copyfilter.0 aa=0 vf=1 9 9 9\nbp copyfilter.1 10 9 9 9\n");
    const size_t copy = sent.find("copy tex ");
    const size_t restored = sent.find("bp copyfilter.0 aa=0 vf=1 0 0 21\n");
    EXPECT_NE(blur, std::string::npos) << sent;
    EXPECT_LT(blur, copy);
    EXPECT_LT(copy, restored);
    EXPECT_EQ(CountOf(sent, "clear=1"), 1u);

    context->GetEFBAsTAR(context->mpMotionBlurTAR, false, false, false);
    EXPECT_EQ(CountOf(Take(GXJ_BP), "bp copyfilter.0 aa=0 vf=0 "), 1u) << "filtering off, the mode's filter passed";
}

TEST_F(MotionBlur, TheRasterisedFrameShowsThePreviousOneBlendedIn) {
    gx::raster::RasterExecutor executor;
    platform::gx_set_executor(&executor);
    context->EnableMotionBlur(0.5f, false);
    Frame(0x0000FFFF); // blue, still black on screen
    Frame(0xFF0000FF); // red: copied, and from now on blended into the next
    Frame(0x0000FFFF); // blue with the red frame at 112/255 over it
    // The processor must have finished the last copy before its pixels are read.
    GXDrawDone();

    void* xfb = nullptr;
    GXRenderModeObj* mode = nullptr;
    context->GetXFBInformation(xfb, mode);
    std::vector<u8> rgb(size_t(640) * mode->xfbHeight * 3);
    // The frame buffer is YUV 4:2:2 with two bytes a pixel, hence a row of 640 * 2 bytes.
    platform::yuv422_to_rgb(static_cast<const u8*>(xfb), 640, mode->xfbHeight, 640 * 2, rgb.data());
    const u8* centre = &rgb[(size_t(mode->xfbHeight / 2) * 640 + 320) * 3];
    const int a = 112;
    // Red comes to 112 and blue to 143. The margin of 8 allows for rounding in the 16-bit texture
    // and in the conversion to YUV and back.
    EXPECT_NEAR(centre[0], 255 * a / 255, 8);
    EXPECT_NEAR(centre[1], 0, 8);
    EXPECT_NEAR(centre[2], 255 * (255 - a) / 255, 8);
}

} // namespace
} // namespace prism_test
