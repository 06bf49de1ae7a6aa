// GXInit: the FIFO and the power-on defaults of every register group.

#include "platform/gx/gx_fifo.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"

#include <cstring>

// Checks and installs the FIFO, resets the shadow state, then brings each register group to its
// default through the public setters, so registers and shadow agree afterwards. The FIFO has to
// come first because those setters send their values through it.
GXFifoObj* GXInit(void* base, u32 size) {
    u8* b = static_cast<u8*>(base);
    u32 addr = gx::mem::address_of(b);
    if (!addr || (addr & 31) || size < 4096 || (size & 31)) {
        gx::misuse(
            "GXInit(%p, %u): the FIFO must be 32-byte aligned console memory, a multiple of 32 bytes of at "
            "least 4 KiB",
            base, size);
        // Without a console address or at least 4 KiB there is nothing to work with. Other
        // breaches are reported and then repaired by trimming the buffer.
        if (!addr || size < 4096) return nullptr;
        // Example: an address ending in 8 skips 24 bytes to the next 32-byte boundary, and a size
        // of 5000 then becomes 4976, rounded down to 4960.
        u32 skip = (32 - (addr & 31)) & 31;
        b += skip;
        size = (size - skip) & ~31u;
    }
    gx::init_fifo(b, size);
    gx::Shadow& s = gx::shadow();
    // Must precede the setters, since several of them (cull mode, copy source, konst selectors)
    // record their value in the shadow and a later reset would lose it.
    s = gx::Shadow{};
    // The eight texture matrix indices are split over two words, 0..3 in A and 4..7 in B. All
    // start at the identity matrix.
    for (u32 t = 0; t < 4; ++t)
        s.mtxIdxA |= gxreg::MTXIDX_TEX_A(t).put(GX_IDENTITY);
    for (u32 t = 4; t < 8; ++t)
        s.mtxIdxB |= gxreg::MTXIDX_TEX_B(t).put(GX_IDENTITY);

    static const GXColor black{0, 0, 0, 0}, white{255, 255, 255, 255};
    Mtx identity;
    PSMTXIdentity(identity);

    // Vertex loader.
    GXClearVtxDesc();
    for (u32 f = 0; f < GX_MAX_VTXFMT; ++f) {
        GXVtxFmt fmt = static_cast<GXVtxFmt>(f);
        GXSetVtxAttrFmt(fmt, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(fmt, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(fmt, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(fmt, GX_VA_CLR1, GX_CLR_RGBA, GX_RGBA8, 0);
        for (u32 t = 0; t < 8; ++t)
            GXSetVtxAttrFmt(fmt, static_cast<GXAttr>(GX_VA_TEX0 + t), GX_TEX_ST, GX_F32, 0);
    }
    GXInvalidateVtxCache();

    // Transform unit.
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXLoadNrmMtxImm(identity, GX_PNMTX0);
    // Both identity slots need real contents, because the texture coordinate generators set up
    // below name GX_IDENTITY as their matrix and GX_PTIDENTITY as their post-transform matrix.
    GXLoadTexMtxImm(identity, GX_IDENTITY, GX_MTX3x4);
    GXLoadTexMtxImm(identity, GX_PTIDENTITY, GX_MTX3x4);
    GXSetCurrentMtx(GX_PNMTX0);
    Mtx44 ortho;
    // Top is 0 and bottom 480, so y grows downwards, and with the 640x480 viewport below one unit
    // is one pixel.
    C_MTXOrtho(ortho, 0.0f, 480.0f, 0.0f, 640.0f, 0.0f, 1.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetViewport(0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 1.0f);
    GXSetScissor(0, 0, 640, 480);
    GXSetNumChans(0);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, black);
    GXSetChanAmbColor(GX_COLOR1A1, black);
    GXSetChanMatColor(GX_COLOR0A0, white);
    GXSetChanMatColor(GX_COLOR1A1, white);
    GXSetNumTexGens(1);
    for (u32 t = 0; t < 8; ++t)
        GXSetTexCoordGen2(static_cast<GXTexCoordID>(t), GX_TG_MTX2x4,
                          static_cast<GXTexGenSrc>(GX_TG_TEX0 + t), GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);

    // Texture environment.
    GXSetNumIndStages(0);
    for (u32 i = 0; i < GX_MAX_INDTEXSTAGE; ++i)
        GXSetIndTexCoordScale(static_cast<GXIndTexStageID>(i), GX_ITS_1, GX_ITS_1);
    GXSetNumTevStages(1);
    // Stages below GX_MAX_TEXMAP use the texture coordinate and map of their own number; the later
    // ones get neither. All are set up although just one stage is switched on, so raising the
    // count finds defined stages.
    for (u32 st = 0; st < GX_MAX_TEVSTAGE; ++st) {
        GXTevStageID stage = static_cast<GXTevStageID>(st);
        bool mapped = st < GX_MAX_TEXMAP;
        GXSetTevOrder(stage, mapped ? static_cast<GXTexCoordID>(st) : GX_TEXCOORD_NULL,
                      mapped ? st : u32(GX_TEXMAP_NULL), GX_COLOR0A0);
        GXSetTevOp(stage, GX_REPLACE);
        GXSetTevKColorSel(stage, GX_TEV_KCSEL_1);
        GXSetTevKAlphaSel(stage, GX_TEV_KASEL_1);
        GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXSetTevDirect(stage);
    }
    for (u32 r = 0; r < 4; ++r)
        GXSetTevColor(static_cast<GXTevRegID>(r), black);
    for (u32 k = 0; k < GX_MAX_KCOLOR; ++k)
        GXSetTevKColor(static_cast<GXTevKColorID>(k), black);
    // Table 0 leaves the channels in place; tables 1 to 3 spread red, green or blue over all three
    // colour channels and keep alpha.
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA);
    GXInvalidateTexAll();

    // Pixel engine.
    GXSetCullMode(GX_CULL_BACK);
    // Both comparisons pass, so no pixel is rejected whatever its alpha.
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetZCompLoc(GX_TRUE);
    GXSetColorUpdate(GX_TRUE);
    GXSetAlphaUpdate(GX_TRUE);
    GXSetDither(GX_TRUE);
    GXSetFog(GX_FOG_NONE, 0.0f, 1.0f, 0.1f, 1.0f, black);
    // A null table is fine here: the table is read only when the adjustment is enabled.
    GXSetFogRangeAdj(GX_FALSE, 0, nullptr);
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);

    // Copies.
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    GXSetDispCopyYScale(1.0f);
    GXSetDispCopyGamma(GX_GM_1_0);
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
    // 0xFFFFFF is the largest 24-bit depth, so with the GX_LEQUAL test above anything drawn after
    // a clear can pass.
    GXSetCopyClear(black, 0xFFFFFF);
    GXSetCopyClamp(static_cast<GXFBClamp>(GX_CLAMP_TOP | GX_CLAMP_BOTTOM));
    GXSetTexCopySrc(0, 0, 640, 480);
    GXSetTexCopyDst(640, 480, GX_TF_RGB565, GX_FALSE);

    return GXGetCPUFifo();
}

// Only the flush setting is kept, in the shadow. The next two tokens are accepted without effect
// and others are reported.
void GXSetMisc(GXMiscToken token, u32 value) {
    switch (token) {
    case GX_MT_XF_FLUSH:
        gx::shadow().miscXfFlush = value;
        break;
    case GX_MT_DL_SAVE_CONTEXT:
    case GX_MT_NULL:
        break;
    default:
        gx::misuse("GXSetMisc(%d): no such setting", token);
        break;
    }
}
