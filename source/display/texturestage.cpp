// The flat 2-D set-up (see texturestage.h).
#include "source/display/texturestage.h"

#include "lib/prism/tevstage.h"

// Sends its state straight to the hardware. Zero in the stage's first three inputs cancels their
// blend term, so the fourth, the texel, comes out unchanged.
void UseTextureColourState(GXBlendMode mode, GXBlendFactor source, GXBlendFactor destination) {
    Prism::TevStage stage;
    stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    stage.Use(0);
    Prism::TevStage::SetNumActiveStages(1);
    Prism::TevStage::SetHardware();
    GXSetNumChans(1);
    GXSetCullMode(GX_CULL_NONE);
    // The logic operation only has an effect in logic mode.
    GXSetBlendMode(mode, source, destination, mode == GX_BM_BLEND ? GX_LO_CLEAR : GX_LO_COPY);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}
