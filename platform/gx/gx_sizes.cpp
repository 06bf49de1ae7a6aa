// Vertex, texture and copy sizes, and the decoder's power-on state.

#include "platform/gx/gx_internal.h"
#include "platform/gx/texture/texture.h"

#include <cstring>

namespace gx {

// Matrix indices count one byte each, since the descriptor allows them only as direct or absent.
// An invalid component type adds nothing, so the result can fall short without an error. Direct
// XYZ floats, an 8-bit normal index, a direct GX_RGBA8 colour and direct S and T as GX_S16 give 12
// + 1 + 4 + 4 = 21.
u32 vertex_size(const u8 vcd[GX_VA_MAX_ATTR], const GxVtxFmt& fmt) {
    u32 size = 0;
    for (u32 a = GX_VA_PNMTXIDX; a <= GX_VA_TEX7MTXIDX; ++a)
        if (vcd[a] != GX_NONE) size += 1;
    for (u32 a = GX_VA_POS; a <= GX_VA_TEX7; ++a) {
        u32 mode = vcd[a];
        if (mode == GX_NONE) continue;
        const GxAttrFmt& f = fmt.attr[a];
        // Used only for indexed attributes; a direct one gets 2 here too, but its branches ignore
        // it.
        u32 index = mode == GX_INDEX8 ? 1 : 2;
        if (a == GX_VA_NRM) {
            // Direct data carries all nine components for either NBT count, whereas indexed data
            // has three indices only for GX_NRM_NBT3; plain NBT shares one.
            if (mode == GX_DIRECT)
                size += (f.cnt == GX_NRM_XYZ ? 3 : 9) * comp_size(f.type);
            else
                size += (f.cnt >= GX_NRM_NBT3 ? 3 : 1) * index;
        } else if (mode != GX_DIRECT) {
            size += index;
        } else if (a == GX_VA_CLR0 || a == GX_VA_CLR1) {
            size += color_size(f.type);
        } else if (a == GX_VA_POS) {
            size += (f.cnt == GX_POS_XY ? 2 : 3) * comp_size(f.type);
        } else {
            size += (f.cnt == GX_TEX_S ? 1 : 2) * comp_size(f.type);
        }
    }
    return size;
}

u32 tex_size(u32 width, u32 height, u32 format, u32 levels) {
    const tex::TileLayout* t = tex::tile_layout(format);
    if (!t) return 0;
    const u32 tw = t->tileW, th = t->tileH, tb = t->tileBytes;
    // Summed in 64 bits so that the clamp at the end can see an overflow; a wrapped total would
    // pass for a small texture.
    u64 total = 0;
    for (u32 l = 0; l < levels; ++l) {
        u32 w = width >> l, h = height >> l;
        if (w == 0) w = 1;
        if (h == 0) h = 1;
        // Partial tiles occupy whole ones: with 4x4 tiles of 32 bytes, a 10x6 level takes 3 * 2 *
        // 32 = 192 bytes.
        total += u64((w + tw - 1) / tw) * ((h + th - 1) / th) * tb;
        // Levels requested past 1x1 add nothing, and stopping here keeps the shifts below 32
        // however large `levels` is.
        if (w == 1 && h == 1) break;
    }
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(total);
}

u32 tex_full_levels(u32 width, u32 height) {
    u32 levels = 1;
    // Eleven levels are the chain of 1024, the largest size the 10-bit size fields hold; 64x16
    // gives 7, the short side staying at 1.
    while ((width > 1 || height > 1) && levels < 11) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

u32 xfb_lines(u32 efbHeight, u32 yScale) {
    if (yScale == 0 || efbHeight == 0) return 0;
    // Rounds up, so a partial last line counts: 448 lines at yScale 240 give 114688 / 240 = 477.9,
    // hence 478.
    return (efbHeight * 256u + yScale - 1) / yScale;
}

} // namespace gx

void gx_state_reset(GxPipelineState& st) {
    // Plain data apart from the palette pointers: clear field by field through assignment.
    for (auto& t : st.tlut)
        t = GxTlut{};
    std::memset(static_cast<void*>(st.mtxMem), 0, sizeof st.mtxMem);
    std::memset(static_cast<void*>(st.nrmMem), 0, sizeof st.nrmMem);
    std::memset(static_cast<void*>(st.postMem), 0, sizeof st.postMem);
    for (auto& l : st.lights)
        l = GxLight{};
    st.posMtxIdx = GX_PNMTX0;
    for (auto& t : st.texMtxIdx)
        t = GX_IDENTITY;
    st.projection = GxProjection{};
    st.projection.type = GX_ORTHOGRAPHIC;
    for (int i = 0; i < 4; ++i)
        st.projection.matrix[i][i] = 1.0f;
    // Parameters 0, 2 and 4 are the orthographic scales and must match the matrix diagonal set
    // above.
    st.projection.params[0] = st.projection.params[2] = st.projection.params[4] = 1.0f;
    st.viewport = GxViewport{0, 0, 640, 480, 0, 1};
    st.numChans = 0;
    for (auto& c : st.ambColor)
        c = GxColor8{0, 0, 0, 0};
    for (auto& c : st.matColor)
        c = GxColor8{255, 255, 255, 255};
    for (auto& c : st.chan)
        c = GxChannelCtrl{false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE};
    st.numTexGens = 0;
    for (u32 i = 0; i < 8; ++i)
        st.texGen[i] =
            GxTexGen{GX_TG_MTX2x4, static_cast<u8>(GX_TG_TEX0 + i), GX_IDENTITY, false, GX_PTIDENTITY, 0, 0};
    // Zero is GX_NONE, so no attribute is present until a descriptor is loaded.
    std::memset(st.vcd, 0, sizeof st.vcd);
    std::memset(static_cast<void*>(st.vtxFmt), 0, sizeof st.vtxFmt);
    std::memset(st.arrayBase, 0, sizeof st.arrayBase);
    std::memset(st.arrayStride, 0, sizeof st.arrayStride);
    st.cullMode = GX_CULL_NONE;
    st.scissor = GxScissor{0, 0, 640, 480};
    for (auto& m : st.texMap)
        m = GxTexMap{};
    st.numTevStages = 1;
    for (auto& t : st.tev) {
        t = GxTevStage{};
        // Zero would name a real coordinate, map or channel, so the null ids are set explicitly
        // after the clearing.
        t.texCoord = GX_TEXCOORD_NULL;
        t.texMap = GX_TEXMAP_NULL;
        t.channel = GX_COLOR_NULL;
        // With a, b and c zero, input d passes the previous result through unchanged.
        t.colorIn[0] = t.colorIn[1] = t.colorIn[2] = GX_CC_ZERO;
        t.colorIn[3] = GX_CC_CPREV;
        t.alphaIn[0] = t.alphaIn[1] = t.alphaIn[2] = GX_CA_ZERO;
        t.alphaIn[3] = GX_CA_APREV;
        t.colorClamp = t.alphaClamp = true;
    }
    for (auto& r : st.tevReg)
        r = GxColor10{0, 0, 0, 0};
    for (auto& k : st.kColor)
        k = GxColor8{0, 0, 0, 0};
    st.swapTable[0] = GxSwapTable{GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA};
    st.swapTable[1] = GxSwapTable{GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA};
    st.swapTable[2] = GxSwapTable{GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA};
    st.swapTable[3] = GxSwapTable{GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA};
    st.numIndStages = 0;
    for (auto& s : st.indStage)
        s = GxIndStage{};
    for (auto& m : st.indMtx)
        m = GxIndMtx{};
    st.alphaCompare = GxAlphaCompare{GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
    st.blend = GxBlend{GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY};
    st.zMode = GxZMode{true, GX_LEQUAL, true};
    st.zCompBeforeTex = true;
    st.colorUpdate = st.alphaUpdate = true;
    st.dither = true;
    st.pixelFmt = GX_PF_RGB8_Z24;
    st.zFmt = GX_ZC_LINEAR;
    st.fog = GxFog{};
    st.copy = GxCopySettings{};
    st.copy.dispSrcWidth = 640;
    st.copy.dispSrcHeight = 480;
    st.copy.dispDstWidth = 640;
    st.copy.yScale = 256;
    st.copy.xfbLines = 480;
    // The largest 24-bit depth, so anything drawn after a clear passes GX_LEQUAL.
    st.copy.clearZ = 0xFFFFFF;
}
