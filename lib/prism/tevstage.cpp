// Texture-environment stages: the table of 16 stages and its send.

#include "lib/prism/tevstage.h"

#include "lib/prism/message.h"
#include "platform/gx/gx.h"

namespace Prism {

namespace TevStages {
constinit TevStage gTevStages[kSlots] = {};
constinit unsigned char gNumActiveStages = 1;
constinit int gTevStageDirtyFlag = 1;
constinit int gPS2StyleOverBrightColours = 0;
constinit int gPS2StyleOverBrightAlpha = 0;
} // namespace TevStages

using namespace TevStages;

namespace {

// x1 becomes x2 and x2 becomes x4; x4 and /2 stay.
int Brighter(int scale) {
    return scale == GX_CS_SCALE_1 ? GX_CS_SCALE_2 : scale == GX_CS_SCALE_2 ? GX_CS_SCALE_4 : scale;
}

} // namespace

void TevStage::SetAlphaIn(int a, int b, int c, int d) {
    mAlphaIn[0] = a;
    mAlphaIn[1] = b;
    mAlphaIn[2] = c;
    mAlphaIn[3] = d;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetAlphaOp(int operation, int bias, int scale, bool clamp, int outputRegister) {
    mAlphaOp = operation;
    mAlphaBias = bias;
    mAlphaScale = scale;
    mAlphaClamp = clamp;
    mAlphaOut = outputRegister;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetColourIn(int a, int b, int c, int d) {
    mColourIn[0] = a;
    mColourIn[1] = b;
    mColourIn[2] = c;
    mColourIn[3] = d;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetColourOp(int operation, int bias, int scale, bool clamp, int outputRegister) {
    mColourOp = operation;
    mColourBias = bias;
    mColourScale = scale;
    mColourClamp = clamp;
    mColourOut = outputRegister;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetKAlphaSel(int selection) {
    mKAlphaSel = selection;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetTextureMapAndUVs(int textureMap, int textureCoordinate) {
    mTextureMap = textureMap;
    mTextureCoordinate = textureCoordinate;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetColourSource(int channel) {
    mColourChannel = channel;
    gTevStageDirtyFlag = 1;
}

void TevStage::Use(unsigned slot) const {
    if (slot >= unsigned(kSlots)) {
        PrintMessage(0, "Prism::TevStage::Use: there is no stage slot %u; the stage is not used\n", slot);
        return;
    }
    if (this == &gTevStages[slot]) return;
    gTevStages[slot] = *this;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetNumActiveStages(unsigned char count) {
    if (count < 1 || count > kSlots) {
        PrintMessage(0, "Prism::TevStage::SetNumActiveStages(%u): 1 to %d stages; the number stays %u\n", count,
                     kSlots, gNumActiveStages);
        return;
    }
    gNumActiveStages = count;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetPS2StyleOverBright(bool colours, bool alpha) {
    if ((gPS2StyleOverBrightColours != 0) == colours && (gPS2StyleOverBrightAlpha != 0) == alpha) return;
    gPS2StyleOverBrightColours = colours ? 1 : 0;
    gPS2StyleOverBrightAlpha = alpha ? 1 : 0;
    gTevStageDirtyFlag = 1;
}

void TevStage::ResetToDefault() {
    gTevStages[0] = TevStage();
    for (int i = 1; i < kSlots; ++i) {
        TevStage& s = gTevStages[i];
        s = TevStage();
        s.mTextureMap = i;
        s.mTextureCoordinate = i;
        s.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ONE);
        s.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    }
    gNumActiveStages = 1;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetHardware() {
    if (!gTevStageDirtyFlag) return;
    gTevStageDirtyFlag = 0;
    const int count = gNumActiveStages;
    GXSetNumTevStages(static_cast<u8>(count));
    for (int i = 0; i < count; ++i) {
        const TevStage& s = gTevStages[i];
        const bool last = i == count - 1;
        const int colourScale = last && gPS2StyleOverBrightColours ? Brighter(s.mColourScale) : s.mColourScale;
        const int alphaScale = last && gPS2StyleOverBrightAlpha ? Brighter(s.mAlphaScale) : s.mAlphaScale;
        const auto stage = static_cast<GXTevStageID>(i);
        GXSetTevOrder(stage, static_cast<GXTexCoordID>(s.mTextureCoordinate), static_cast<u32>(s.mTextureMap),
                      static_cast<GXChannelID>(s.mColourChannel));
        GXSetTevAlphaIn(stage, static_cast<GXTevAlphaArg>(s.mAlphaIn[0]), static_cast<GXTevAlphaArg>(s.mAlphaIn[1]),
                        static_cast<GXTevAlphaArg>(s.mAlphaIn[2]), static_cast<GXTevAlphaArg>(s.mAlphaIn[3]));
        GXSetTevAlphaOp(stage, static_cast<GXTevOp>(s.mAlphaOp), static_cast<GXTevBias>(s.mAlphaBias),
                        static_cast<GXTevScale>(alphaScale), s.mAlphaClamp ? GX_TRUE : GX_FALSE,
                        static_cast<GXTevRegID>(s.mAlphaOut));
        GXSetTevColorIn(stage, static_cast<GXTevColorArg>(s.mColourIn[0]), static_cast<GXTevColorArg>(s.mColourIn[1]),
                        static_cast<GXTevColorArg>(s.mColourIn[2]), static_cast<GXTevColorArg>(s.mColourIn[3]));
        GXSetTevColorOp(stage, static_cast<GXTevOp>(s.mColourOp), static_cast<GXTevBias>(s.mColourBias),
                        static_cast<GXTevScale>(colourScale), s.mColourClamp ? GX_TRUE : GX_FALSE,
                        static_cast<GXTevRegID>(s.mColourOut));
        GXSetTevKColorSel(stage, static_cast<GXTevKColorSel>(s.mKColourSel));
        GXSetTevKAlphaSel(stage, static_cast<GXTevKAlphaSel>(s.mKAlphaSel));
    }
}

} // namespace Prism
