// Texture-environment stages: the table of 16 stages and its send.

#include "lib/prism/tevstage.h"

#include "lib/prism/message.h"
#include "platform/gx/gx.h"

namespace Prism {

namespace TevStages {
// Keeps texture-environment settings in memory and sends them to GX in one go. The setters fill a
// stage's two combiners and its selectors, Use copies the stage into a slot, and SetHardware walks
// the active slots. One dirty flag links them: changes raise it and the send lowers it, so stages
// can be set up repeatedly at little cost. The setters don't check whether their object is in the
// table, so editing a free-standing stage raises the flag too. Assigning the public fields
// directly doesn't raise it.
constinit TevStage gTevStages[kSlots] = {};
constinit unsigned char gNumActiveStages = 1;
// Starts raised, so the first SetHardware sends the table even if nothing was set before it.
constinit int gTevStageDirtyFlag = 1;
constinit int gPS2StyleOverBrightColours = 0;
constinit int gPS2StyleOverBrightAlpha = 0;
} // namespace TevStages

using namespace TevStages;

namespace {

// x1 becomes x2 and x2 becomes x4; x4 and /2 stay.
int Brighter(int scale) {
    // The codes run x1 = 0, x2 = 1, x4 = 2, /2 = 3, so adding one to the code would turn x4 into a
    // halving; hence the explicit cases.
    return scale == GX_CS_SCALE_1 ? GX_CS_SCALE_2 : scale == GX_CS_SCALE_2 ? GX_CS_SCALE_4 : scale;
}

// The array keeps the order a, b, c, d in which SetHardware passes the inputs on.
void SetInputs(TevStage::Combiner& c, int a, int b, int cIn, int d) {
    c.in[0] = a;
    c.in[1] = b;
    c.in[2] = cIn;
    c.in[3] = d;
    gTevStageDirtyFlag = 1;
}

// Leaves the inputs alone, so a combiner's inputs and operation may be set in either order.
void SetOperation(TevStage::Combiner& c, int operation, int bias, int scale, bool clamp, int outputRegister) {
    c.op = operation;
    c.bias = bias;
    c.scale = scale;
    c.clamp = clamp;
    c.out = outputRegister;
    gTevStageDirtyFlag = 1;
}

} // namespace

// Alpha and colour inputs are numbered differently: zero is 7 in the default alpha combiner and 15
// in the colour one. Codes can't be shared between SetAlphaIn and SetColourIn.
void TevStage::SetAlphaIn(int a, int b, int c, int d) {
    SetInputs(mAlpha, a, b, c, d);
}

void TevStage::SetAlphaOp(int operation, int bias, int scale, bool clamp, int outputRegister) {
    SetOperation(mAlpha, operation, bias, scale, clamp, outputRegister);
}

void TevStage::SetColourIn(int a, int b, int c, int d) {
    SetInputs(mColour, a, b, c, d);
}

void TevStage::SetColourOp(int operation, int bias, int scale, bool clamp, int outputRegister) {
    SetOperation(mColour, operation, bias, scale, clamp, outputRegister);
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
    // The slot is unsigned, so a negative number converted to it becomes huge and is refused here
    // too.
    if (slot >= unsigned(kSlots)) {
        PrintMessage(0, "Prism::TevStage::Use: there is no stage slot %u; the stage is not used\n", slot);
        return;
    }
    // Edits made to a table slot through its setters have already raised the flag, so nothing is
    // left to do.
    if (this == &gTevStages[slot]) return;
    // The slot holds a copy; later changes to this stage reach it with another Use.
    gTevStages[slot] = *this;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetNumActiveStages(unsigned char count) {
    // Keeps the count within 1 to 16, which SetHardware relies on for a valid last stage and for
    // staying inside the table.
    if (count < 1 || count > kSlots) {
        PrintMessage(0, "Prism::TevStage::SetNumActiveStages(%u): 1 to %d stages; the number stays %u\n", count,
                     kSlots, gNumActiveStages);
        return;
    }
    gNumActiveStages = count;
    gTevStageDirtyFlag = 1;
}

void TevStage::SetPS2StyleOverBright(bool colours, bool alpha) {
    // The switches are compared as truth values, so repeating the current setting doesn't cause a
    // resend.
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
        // With a, b and c zero, d + (1 - c) a + c b leaves d alone: colour one is white, and alpha
        // is the constant, which the default selection 0 makes 1.0.
        s.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ONE);
        s.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    }
    // Slots 1 to 15 are ready but aren't sent until the number is raised. The overbright switches
    // keep their state.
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
        // The raised scale is a local value and the table keeps its own, so switching overbright
        // off brings the old scale back. With 3 active stages, stage 2 stored at x1 is sent at x2,
        // while stages 0 and 1 go out as stored.
        const int colourScale = last && gPS2StyleOverBrightColours ? Brighter(s.mColour.scale) : s.mColour.scale;
        const int alphaScale = last && gPS2StyleOverBrightAlpha ? Brighter(s.mAlpha.scale) : s.mAlpha.scale;
        const auto stage = static_cast<GXTevStageID>(i);
        const TevStage::Combiner& a = s.mAlpha;
        const TevStage::Combiner& c = s.mColour;
        // GX takes the coordinate before the map, the reverse of SetTextureMapAndUVs.
        GXSetTevOrder(stage, static_cast<GXTexCoordID>(s.mTextureCoordinate), static_cast<u32>(s.mTextureMap),
                      static_cast<GXChannelID>(s.mColourChannel));
        GXSetTevAlphaIn(stage, static_cast<GXTevAlphaArg>(a.in[0]), static_cast<GXTevAlphaArg>(a.in[1]),
                        static_cast<GXTevAlphaArg>(a.in[2]), static_cast<GXTevAlphaArg>(a.in[3]));
        GXSetTevAlphaOp(stage, static_cast<GXTevOp>(a.op), static_cast<GXTevBias>(a.bias),
                        static_cast<GXTevScale>(alphaScale), a.clamp ? GX_TRUE : GX_FALSE, static_cast<GXTevRegID>(a.out));
        GXSetTevColorIn(stage, static_cast<GXTevColorArg>(c.in[0]), static_cast<GXTevColorArg>(c.in[1]),
                        static_cast<GXTevColorArg>(c.in[2]), static_cast<GXTevColorArg>(c.in[3]));
        GXSetTevColorOp(stage, static_cast<GXTevOp>(c.op), static_cast<GXTevBias>(c.bias),
                        static_cast<GXTevScale>(colourScale), c.clamp ? GX_TRUE : GX_FALSE, static_cast<GXTevRegID>(c.out));
        GXSetTevKColorSel(stage, static_cast<GXTevKColorSel>(s.mKColourSel));
        GXSetTevKAlphaSel(stage, static_cast<GXTevKAlphaSel>(s.mKAlphaSel));
    }
}

} // namespace Prism
