#pragma once
// The graphics state most end-to-end tests start from, set through the GX interface (so that the
// interface's own records of the vertex format agree with what the processor receives): after
// GXInit, drawing in pixel coordinates over a width x height frame. Header-only: a test that links
// only the host layer can use it.

#include "platform/gx/gx.h"
#include "platform/gx/mtx.h"

namespace tools::gxstream {

// Viewport and scissor over the frame; an orthographic projection with (0, 0) at the top left and
// depth 0 to 1; identity position matrix 0; one colour channel taken from the vertex colour and
// passed through one stage untextured; no depth test, blending or culling. Vertex format 0 has
// direct f32 positions (x, y, z) and direct RGBA8 colours. Display copies take the whole frame at
// scale 1.
inline void set_up_pixel_drawing(u16 width, u16 height) {
    GXSetViewport(0, 0, width, height, 0, 1);
    GXSetScissor(0, 0, width, height);
    Mtx44 p;
    C_MTXOrtho(p, 0, height, 0, width, 0, -1);
    GXSetProjection(p, GX_ORTHOGRAPHIC);
    Mtx id;
    PSMTXIdentity(id);
    GXLoadPosMtxImm(id, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXSetCullMode(GX_CULL_NONE);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetDispCopySrc(0, 0, width, height);
    GXSetDispCopyDst(width, height);
    GXSetDispCopyYScale(1.0f);
}

} // namespace tools::gxstream
