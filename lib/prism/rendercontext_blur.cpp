// Motion blur: the texture of the previous frame, the quad that blends it over this frame, and the
// copy of the frame into it.

#include "lib/prism/geoprimstate.h"
#include "lib/prism/message.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"

#include "lib/system/mathfun.h"
#include "lib/system/mem.h"

namespace Prism {

using namespace PrismInternal;

namespace {

// A 16-bit image in the processor's tiled layout, as the texture copy writes it.
SHAPE* NewMotionBlurShape(int width, int height) {
    SHAPE* shape = SHAPE_create(width, height, 16, 0, 0, 0, 0, 0);
    if (!shape) {
        PrintMessage(0, "Prism::RenderContext: no memory for a %dx%d motion-blur texture\n", width, height);
        return nullptr;
    }
    shape->flags = shape->flags.get() | SHAPE_FLAG_SWIZZLED;
    return shape;
}

// The weights add up to 64, which the copy hardware counts as 1.0, so the blur keeps the
// brightness of the picture.
constexpr u8 kBlurFilter[7] = {9, 9, 9, 10, 9, 9, 9};

} // namespace

// A texture is made here even for amount 0. Later calls with the same flag change nothing but the
// amount. When an allocation fails the settings are still stored, and the users of the texture
// check for null.
void RenderContextExtension::EnableMotionBlur(float amount, bool halfRes) {
    RenderContext* c = mpContext;
    int width = 0, height = 0;
    c->MotionBlurSize(halfRes, width, height);
    if (!c->mpMotionBlurTAR) {
        if (SHAPE* shape = NewMotionBlurShape(width, height)) {
            c->mpMotionBlurTAR = new TAR(shape);
            if (!c->mpMotionBlurTAR) {
                PrintMessage(0, "Prism::RenderContext: no memory for the motion-blur texture reference\n");
                MEM_free(shape);
            }
        }
    } else if (halfRes != c->mMotionBlurHalfRes) {
        if (SHAPE* shape = NewMotionBlurShape(width, height)) {
            // The frame in flight may still blend from the old image and copy into it.
            if (gFrameBuffersInitialized) GXDrawDone();
            // The old image must be fetched before the swap, since afterwards the TAR no longer
            // leads to it and it could not be freed.
            const SHAPE* old = c->mpMotionBlurTAR->GetShape();
            c->mpMotionBlurTAR->SwapShape(shape);
            MEM_free(const_cast<SHAPE*>(old));
        }
    }
    c->mMotionBlurAmount = amount;
    c->mMotionBlurHalfRes = halfRes;
}

void RenderContextExtension::GetEFBAsTAR(TAR* texture, bool clear, bool sync, bool blurFilter) {
    if (!texture || !texture->GetShape()) return;
    RenderContext* c = mpContext;
    // Before SetupFrameBuffers there is no active mode, so the context's own copy stands in.
    GXRenderModeObj& mode = c->mpRenderMode ? *c->mpRenderMode : c->mRenderMode;
    GXSetCopyFilter(mode.aa, mode.sample_pattern, blurFilter ? GX_TRUE : GX_FALSE, blurFilter ? kBlurFilter : mode.vfilter);
    GXCopyTex(const_cast<u8*>(SHAPE_data(texture->GetShape())), clear ? GX_TRUE : GX_FALSE);
    // The filter is hardware state shared with the display copy, so the mode's own filter has to
    // be back before EndFrame queues GXCopyDisp.
    GXSetCopyFilter(mode.aa, mode.sample_pattern, GX_TRUE, mode.vfilter);
    if (sync) GXPixModeSync();
}

} // namespace Prism

namespace PrismInternal {

using namespace Prism;

void RenderContextPrivate::MotionBlurSize(bool halfRes, int& width, int& height) const {
    width = halfRes ? static_cast<int>(mWidth * 0.5f) : static_cast<int>(mWidth);
    height = halfRes ? static_cast<int>(mHeight * 0.5f) : static_cast<int>(mHeight);
}

void RenderContextPrivate::DrawMotionBlurPoly() {
    // For example, amount 0.5 gives alpha 112, so the old frame weighs 112/255, about 0.44. The OR
    // below needs alpha to fit in 8 bits, which holds for amounts up to about 1.13.
    const unsigned alpha = static_cast<unsigned>(MathFunTruncToInt(mMotionBlurAmount * 224.0f));
    if (alpha == 0 || !mpMotionBlurTAR) return;
    const u32 colour = 0xFFFFFF00u | alpha; // white, translucent

    mpMotionBlurTAR->Use();
    TevStage stage;
    stage.Use(0);
    TevStage::SetNumActiveStages(1);
    TevStage::SetHardware();
    GXSetNumChans(1);
    TARExtension::SetNumTexGens(1);
    TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
    GeoPrimStateExtension::SetCurrentVertex(0x5200, GX_DIRECT);
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT5, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT5, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetCullMode(GX_CULL_NONE);
    Mtx44 ortho;
    // Top is 0 and bottom is the frame height, so the vertices below are given in pixels with y
    // running down.
    C_MTXOrtho(ortho, 0.0f, mHeight, 0.0f, mWidth, 0.0f, -1.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetCurrentMtx(GX_IDENTITY);
    // With lighting off and the vertex as colour source, the alpha in `colour` reaches the blender
    // unlit.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
    GXSetZCompLoc(GX_FALSE);
    // The quad must cover the frame whatever depth is stored there and leave that depth alone.
    // EndFrame turns depth testing and writing on again.
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);

    // Each vertex must send position, colour and texture coordinate in this order, and exactly
    // four must follow, or the processor misreads the commands behind them. Coordinates 0 to 1
    // stretch a half-size image over the full frame.
    GXBegin(GX_QUADS, GX_VTXFMT5, 4);
    GXPosition3f32(0.0f, 0.0f, 0.0f);
    GXColor1u32(colour);
    GXTexCoord2f32(0.0f, 0.0f);
    GXPosition3f32(mWidth, 0.0f, 0.0f);
    GXColor1u32(colour);
    GXTexCoord2f32(1.0f, 0.0f);
    GXPosition3f32(mWidth, mHeight, 0.0f);
    GXColor1u32(colour);
    GXTexCoord2f32(1.0f, 1.0f);
    GXPosition3f32(0.0f, mHeight, 0.0f);
    GXColor1u32(colour);
    GXTexCoord2f32(0.0f, 1.0f);
    GXEnd();

    GeoPrimStateExtension::gStateInitialized = 0; // the next primitive state sends everything
}

} // namespace PrismInternal
