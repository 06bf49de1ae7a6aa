// Pixel engine (alpha compare, blending, depth, culling, fog, pixel format) and the copies out of the
// embedded frame buffer.

#include "platform/gx/gx_fifo.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"
#include "platform/vi/vi.h"

#include <cmath>

using namespace gxreg;
using gx::cpu;
using gx::f32_bits;
using gx::shadow;

// Both comparisons, their references and the operator share one register, so every call replaces
// the whole test; there is no way to change one half alone.
void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1) {
    cpu().bp(BP_ALPHA_COMPARE, AC_COMP0.put(comp0) | AC_REF0.put(ref0) | AC_OP.put(op) | AC_COMP1.put(comp1) |
                                   AC_REF1.put(ref1));
}

void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op) {
    cpu().bp(BP_BLEND, BLEND_MODE.put(type) | BLEND_SRC.put(src) | BLEND_DST.put(dst) | BLEND_LOGIC.put(op));
}

void GXSetZMode(GXBool compareEnable, GXCompare func, GXBool updateEnable) {
    // GXBool may hold any non-zero value, so flags are reduced to 0 or 1 before they are packed
    // beside other fields.
    cpu().bp(BP_ZMODE,
             Z_ENABLE.put(compareEnable ? 1 : 0) | Z_FUNC.put(func) | Z_UPDATE.put(updateEnable ? 1 : 0));
}

void GXSetZCompLoc(GXBool beforeTex) {
    cpu().bp(BP_ZCOMPLOC, beforeTex ? 1 : 0);
}
void GXSetColorUpdate(GXBool enable) {
    cpu().bp(BP_COLOR_UPDATE, enable ? 1 : 0);
}
void GXSetAlphaUpdate(GXBool enable) {
    cpu().bp(BP_ALPHA_UPDATE, enable ? 1 : 0);
}
void GXSetDither(GXBool enable) {
    cpu().bp(BP_DITHER, enable ? 1 : 0);
}

void GXSetCullMode(GXCullMode mode) {
    // The shadow copy lets GXGetCullMode answer without reading anything back from the command
    // stream. Both places take the same two masked bits.
    shadow().cull = static_cast<u8>(mode & 3);
    cpu().bp(BP_CULL, mode & 3);
}

void GXGetCullMode(GXCullMode* mode) {
    *mode = static_cast<GXCullMode>(shadow().cull);
}

void GXSetPixelFmt(GXPixelFmt pixelFmt, GXZFmt16 zFmt) {
    cpu().bp(BP_PIXEL_FMT, PIX_FMT.put(pixelFmt) | PIX_ZFMT.put(zFmt));
}

void GXPixModeSync() {
    cpu().bp(BP_PIXMODE_SYNC, 0);
}

// --- fog -----------------------------------------------------------------------------------------------

void GXSetFog(GXFogType type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor color) {
    cpu().bp(BP_FOG_TYPE, type & 15);
    f32 params[4] = {startZ, endZ, nearZ, farZ};
    // Each float is sent as its raw bits in two 16-bit halves, high half first, in the order
    // start, end, near, far. 1.0f is 0x3F800000, so it goes out as 0x3F80 and then 0x0000.
    for (u32 k = 0; k < 4; ++k) {
        u32 bits = f32_bits(params[k]);
        cpu().bp(static_cast<u8>(BP_FOG_PARAM + 2 * k), bits >> 16);
        cpu().bp(static_cast<u8>(BP_FOG_PARAM + 2 * k + 1), bits & 0xFFFF);
    }
    // The colour's alpha is not sent.
    cpu().bp(BP_FOG_COLOR, (u32(color.r) << 16) | (u32(color.g) << 8) | color.b);
}

// Entry i is the range factor (1/256 steps) at 32 * (i + 1) pixels from the centre of a viewport of
// the given width: the distance to a point on that column is its depth times this factor.
void GXInitFogAdjTable(GXFogAdjTable* table, u16 width, const f32 projMtx[4][4]) {
    // For a perspective matrix 1 / m[0][0] is the tangent of half the horizontal view angle.
    // Otherwise `xs` is 0, which makes every factor 1.0, stored as 256.
    f32 xs = projMtx[3][3] == 0.0f && projMtx[0][0] != 0.0f ? 1.0f / projMtx[0][0] : 0.0f; // perspective only
    f32 half = width > 0 ? width * 0.5f : 1.0f;
    for (u32 i = 0; i < 10; ++i) {
        // Position as a fraction of the half width: for a width of 640, entry 0 lies at 0.1 and
        // entry 9 at 1.0, the viewport's edge.
        f32 ndc = 32.0f * static_cast<f32>(i + 1) / half;
        f32 t = ndc * xs;
        f32 factor = std::sqrt(1.0f + t * t);
        u32 v = static_cast<u32>(factor * 256.0f);
        // With xs = 1, entry 0 is sqrt(1.01) * 256, stored as 257, and entry 9 is sqrt(2) * 256,
        // stored as 362. The cap of 4095 is just under a factor of 16.
        table->r[i] = static_cast<u16>(v > 4095 ? 4095 : v);
    }
}

void GXSetFogRangeAdj(GXBool enable, u16 center, const GXFogAdjTable* table) {
    // The ten factors go out two to a register, the even entry in the X field and the odd one in
    // Y. They are sent before the register that enables the adjustment.
    if (enable && table)
        for (u32 i = 0; i < 5; ++i)
            cpu().bp(static_cast<u8>(BP_FOG_RANGE_K + i),
                     XY_X.put(table->r[2 * i]) | XY_Y.put(table->r[2 * i + 1]));
    cpu().bp(BP_FOG_RANGE, FOGR_ENABLE.put(enable ? 1 : 0) | FOGR_CENTER.put(center));
}

// --- copies ----------------------------------------------------------------------------------------------

void GXSetDispCopySrc(u16 left, u16 top, u16 wd, u16 ht) {
    // Kept because GXSetDispCopyYScale needs the source height, `dispSrc[3]`, to work out its line
    // count. Set the source before the scale.
    u16* s = shadow().dispSrc;
    s[0] = left, s[1] = top, s[2] = wd, s[3] = ht;
    cpu().bp(BP_DISP_SRC_TL, XY_X.put(left) | XY_Y.put(top));
    cpu().bp(BP_DISP_SRC_WH, XY_X.put(wd) | XY_Y.put(ht));
}

void GXSetDispCopyDst(u16 wd, u16 /*ht*/) {
    // Only reported: the width is still sent. The height parameter is ignored.
    if (wd & 15) gx::misuse("GXSetDispCopyDst: width %u is not a multiple of 16", wd);
    cpu().bp(BP_DISP_DST, wd & 0xFFF);
}

u16 GXGetNumXfbLines(u16 efbHeight, f32 yScale) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // scales.
    if (!(yScale > 0.0f)) return 0;
    // The scaler works with 256 / scale rounded to a whole number: 1.0 gives 256, 2.0 gives 128
    // and 0.5 gives 512, the largest step allowed.
    u32 s = static_cast<u32>(256.0f / yScale + 0.5f);
    return static_cast<u16>(gx::xfb_lines(efbHeight, s > 512 ? 512 : s));
}

f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight) {
    if (efbHeight == 0 || xfbHeight == 0 || efbHeight == xfbHeight) return 1.0f;
    // The smallest 256/scale step whose line count does not pass xfbHeight.
    u32 s = (256u * efbHeight + xfbHeight - 1) / xfbHeight;
    if (s < 1) s = 1;
    if (s > 512) s = 512; // the scaler halves at most
    // Example: 448 lines to 480 gives a step of 239 and a scale of about 1.071.
    // GXSetDispCopyYScale rounds that back to the same 239.
    return 256.0f / static_cast<f32>(s);
}

u32 GXSetDispCopyYScale(f32 yScale) {
    // A scale that is zero, negative or NaN becomes 256, meaning unscaled, without a report. A
    // positive one out of range is reported and clamped: 0.25 would need 1024 and gets 512.
    u32 s = yScale > 0.0f ? static_cast<u32>(256.0f / yScale + 0.5f) : 256u;
    if (s < 1 || s > 512) {
        gx::misuse("GXSetDispCopyYScale(%g): outside the scaler's range", static_cast<double>(yScale));
        s = s < 1 ? 1 : 512;
    }
    shadow().yScale = s;
    cpu().bp(BP_DISP_YSCALE, s);
    // The result is the number of frame-buffer lines for the source height last given to
    // GXSetDispCopySrc.
    return gx::xfb_lines(shadow().dispSrc[3], s);
}

void GXSetDispCopyGamma(GXGamma gamma) {
    cpu().bp(BP_COPY_GAMMA, gamma & 3);
}

void GXSetCopyFilter(GXBool aa, const u8 samplePattern[12][2], GXBool vf, const u8 vfilter[7]) {
    static const u8 kCentre[12][2] = {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                      {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}};
    // The default weights use the three middle taps and add up to 64 (21 + 22 + 21).
    static const u8 kNoFilter[7] = {0, 0, 21, 22, 21, 0, 0};
    // The pattern and coefficients are stored as given; the two flags say whether they apply.
    const u8(*sp)[2] = samplePattern ? samplePattern : kCentre;
    const u8* vc = vfilter ? vfilter : kNoFilter;
    for (u32 k = 0; k < 4; ++k) {
        u32 v = 0;
        // Each register takes three sample positions of 8 bits, x in the low four and y in the
        // high four. The default of {6, 6} three times packs to 0x666666.
        for (u32 j = 0; j < 3; ++j)
            v |= (u32(sp[3 * k + j][0] & 15) << (8 * j)) | (u32(sp[3 * k + j][1] & 15) << (8 * j + 4));
        cpu().bp(static_cast<u8>(BP_SAMPLE_PATTERN + k), v);
    }
    // The two flags travel with coefficients 0 to 2; coefficients 3 to 6 fill the second register.
    u32 f0 = CF_AA.put(aa ? 1 : 0) | CF_VF.put(vf ? 1 : 0);
    for (u32 i = 0; i < 3; ++i)
        f0 |= CF0_COEF(i).put(vc[i]);
    u32 f1 = 0;
    for (u32 i = 3; i < 7; ++i)
        f1 |= CF1_COEF(i).put(vc[i]);
    cpu().bp(BP_COPY_FILTER0, f0);
    cpu().bp(BP_COPY_FILTER1, f1);
}

void GXSetCopyClear(GXColor color, u32 clearZ) {
    // The clear colour needs two registers, alpha with red and blue with green, with the second of
    // each pair starting at bit 8.
    cpu().bp(BP_CLEAR_AR, color.a | (u32(color.r) << 8));
    cpu().bp(BP_CLEAR_GB, color.g | (u32(color.b) << 8));
    cpu().bp(BP_CLEAR_Z, clearZ & 0xFFFFFF);
}

void GXSetCopyClamp(GXFBClamp clamp) {
    cpu().bp(BP_COPY_CLAMP, clamp & 3);
}

void GXCopyDisp(void* dest, GXBool clear) {
    u32 addr = gx::mem::address_of(dest);
    // The copy is dropped altogether when the destination has no console address, so the requested
    // clear does not happen either.
    if (!addr) {
        gx::misuse("GXCopyDisp to memory outside console memory; ignored");
        return;
    }
    // This write asks for the copy itself, using the source, size, scale and filter registers sent
    // before it; set those first. GXCopyTex writes the same register and differs by its COPY_TEX
    // bit.
    cpu().bp_addr(BP_COPY_EXEC, addr, COPY_CLEAR.put(clear ? 1 : 0));
}

void GXSetTexCopySrc(u16 left, u16 top, u16 wd, u16 ht) {
    cpu().bp(BP_TEX_SRC_TL, XY_X.put(left) | XY_Y.put(top));
    cpu().bp(BP_TEX_SRC_WH, XY_X.put(wd) | XY_Y.put(ht));
}

void GXSetTexCopyDst(u16 wd, u16 ht, GXTexFmt format, GXBool mipmap) {
    cpu().bp(BP_TEX_DST_WH, XY_X.put(wd) | XY_Y.put(ht));
    cpu().bp(BP_TEX_DST_FMT, TEXDST_FMT.put(format) | TEXDST_MIP.put(mipmap ? 1 : 0));
}

void GXCopyTex(void* dest, GXBool clear) {
    u32 addr = gx::mem::address_of(dest);
    if (!addr) {
        gx::misuse("GXCopyTex to memory outside console memory; ignored");
        return;
    }
    cpu().bp_addr(BP_COPY_EXEC, addr, COPY_TEX.put(1) | COPY_CLEAR.put(clear ? 1 : 0));
}

void GXAdjustForOverscan(const GXRenderModeObj* rmin, GXRenderModeObj* rmout, u16 hor, u16 ver) {
    // Input and output may be the same object: each field below is read before it is overwritten.
    if (rmin != rmout) *rmout = *rmin;
    // In single-field mode the buffer holds one field, so `ver` lines go from each end of the
    // picture at half the count: `ver` in total instead of twice that.
    u32 lines = rmin->xFBmode == VI_XFBMODE_SF ? ver : 2u * ver; // frame-buffer lines taken off
    // Stops at zero, because a plain u16 subtraction would wrap to a huge size.
    auto less = [](u16 v, u32 d) { return static_cast<u16>(v > d ? v - d : 0); };
    rmout->fbWidth = less(rmin->fbWidth, 2u * hor);
    rmout->efbHeight = less(rmin->efbHeight, lines);
    rmout->xfbHeight = less(rmin->xfbHeight, lines);
    rmout->viWidth = less(rmin->viWidth, 2u * hor);
    rmout->viHeight = less(rmin->viHeight, 2u * ver);
    // Moving the origin by one margin while the size loses two keeps the picture centred: with
    // `hor` 16, a width of 640 becomes 608 and starts 16 further right.
    rmout->viXOrigin = static_cast<u16>(rmin->viXOrigin + hor);
    rmout->viYOrigin = static_cast<u16>(rmin->viYOrigin + ver);
}
