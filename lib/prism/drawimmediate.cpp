// Immediate-mode Gouraud drawing (placeholder: straight through the graphics processor interface).

#include "lib/prism/drawimmediate.h"

#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "platform/gx/gx.h"

namespace Prism {

namespace {

// Sends one batch of positions and colours as `type` (types the hardware lacks as points).
void DrawBatch(PrimitiveType type, const GeoPrimState& state, const COORD3* coords, const Colour* colours, int count) {
    if (count <= 0) return;
    state.Use();
    GXSetCurrentMtx(GX_IDENTITY);
    GeoPrimStateExtension::SetCurrentVertex(0x1200, GX_DIRECT); // position, colour 0
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT6, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT6, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    TevStage stage; // the vertex colour as it is
    stage.SetColourIn(15, 15, 15, 10);
    stage.SetAlphaIn(7, 7, 7, 5);
    stage.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
    stage.Use(0);
    TevStage::SetNumActiveStages(1);
    TevStage::SetHardware();
    TARExtension::SetNumTexGens(0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    const GXPrimitive primitive = type < 0 ? GX_POINTS : static_cast<GXPrimitive>(type);
    GXBegin(primitive, GX_VTXFMT6, static_cast<u16>(count));
    for (int i = 0; i < count; ++i) {
        GXPosition3f32(coords[i].x, coords[i].y, coords[i].z);
        GXColor1u32(colours[i]);
    }
    GXEnd();
}

} // namespace

DrawGouraud::DrawGouraud() : mCoords(), mColours() {}

bool DrawGouraud::Init() {
    mState.SetPrimitiveType(mType);
    mPending = 0;
    return true;
}

void DrawGouraud::Begin(PrimitiveType type) {
    if (type != mType) {
        InternalFlush();
        mType = type;
        mState.SetPrimitiveType(type);
    }
}

void DrawGouraud::AddVertex(const COORD3& position, const Colour& colour) {
    if (mPending == kBatch) {
        InternalFlush();
        const int carried = mType == PT_TRIANGLESTRIP ? 2 : mType == PT_LINESTRIP ? 1 : 0;
        for (int i = 0; i < carried; ++i) {
            mCoords[i] = mCoords[kBatch - carried + i];
            mColours[i] = mColours[kBatch - carried + i];
        }
        mPending = carried;
    }
    mCoords[mPending] = position;
    mColours[mPending] = colour;
    ++mPending;
}

void DrawGouraud::End() {
    InternalFlush();
}

void DrawGouraud::InternalFlush() {
    DrawBatch(mType, mState, mCoords, mColours, mPending);
    mPending = 0;
}

} // namespace Prism
