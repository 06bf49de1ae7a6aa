// Transform unit: matrices, projection, viewport, scissor, lights, colour channels and texture
// coordinate generation.

#include "platform/gx/gx_fifo.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"

#include <cmath>

using namespace gxreg;
using gx::cpu;
using gx::f32_bits;
using gx::shadow;

// Turns matrices, view settings, lights and texture generator choices into words sent through
// cpu(). Immediate matrix loads are flattened by load_rows, while indexed loads send an index, a
// word count and a target address. Values that share a register with others, or that a getter
// returns later, are also kept in shadow(). Lights take two steps: the GXInitLight functions fill
// the caller's object, and its contents are sent when GXLoadLightObjImm is called. Arguments that
// fail a check are reported through gx::misuse, after which the call is dropped or goes on with a
// clamped value.
static void load_rows(u32 addr, const f32* m, u32 rows, u32 cols, u32 stride) {
    // Twelve words hold the largest block passed in, three rows of four; a larger rows * cols
    // would run past the array.
    u32 w[12];
    u32 n = 0;
    // The stride is counted in floats and may exceed cols. With cols 3 and stride 4, row 1 starts
    // at m[4] and m[3] is never sent.
    for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < cols; ++c)
            w[n++] = f32_bits(m[r * stride + c]);
    cpu().xf(static_cast<u16>(addr), w, n);
}

void GXLoadPosMtxImm(const Mtx mtx, u32 id) {
    // The id counts rows of four words, not whole matrices, so id 3 starts at word 12. Three rows
    // from id 61 end exactly at row 64, which makes 61 the last id that fits.
    if (id > 61) {
        gx::misuse("GXLoadPosMtxImm to matrix %u: past the matrix memory; ignored", id);
        return;
    }
    load_rows(GX_XF_MTX_BASE + id * 4, &mtx[0][0], 3, 4, 4);
}

void GXLoadNrmMtxImm(const Mtx mtx, u32 id) {
    // Normal ids count rows of three words. Id 29 starts at word 87 and its nine words end at word
    // 96, the end of 32 such rows.
    if (id > 29) {
        gx::misuse("GXLoadNrmMtxImm to matrix %u: past the normal memory; ignored", id);
        return;
    }
    // Three columns at stride 4 leave out the translation, which must not act on normals.
    load_rows(GX_XF_NRM_BASE + id * 3, &mtx[0][0], 3, 3, 4);
}

void GXLoadNrmMtxImm3x3(const Mtx33 mtx, u32 id) {
    if (id > 29) {
        gx::misuse("GXLoadNrmMtxImm3x3 to matrix %u: past the normal memory; ignored", id);
        return;
    }
    // Mtx33 has no translation column, so stride 3 reads nine adjacent floats and gives the same
    // packed layout as GXLoadNrmMtxImm.
    load_rows(GX_XF_NRM_BASE + id * 3, &mtx[0][0], 3, 3, 3);
}

void GXLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type) {
    // A type other than GX_MTX2x4 loads three rows. The count feeds the bounds tests below: a 2x4
    // matrix may start at row 62, a three-row one no later than 61.
    u32 rows = type == GX_MTX2x4 ? 2 : 3;
    u32 addr;
    // Ids from GX_PTTEXMTX0 up are rebased to the start of the post-transform memory. Lower ids
    // use the same memory as GXLoadPosMtxImm, so a texture matrix overwrites a position matrix
    // whose rows it overlaps.
    if (id >= GX_PTTEXMTX0) {
        if (id - GX_PTTEXMTX0 + rows > 64) {
            gx::misuse("GXLoadTexMtxImm to post-transform matrix %u: past the memory; ignored", id);
            return;
        }
        addr = GX_XF_POST_BASE + (id - GX_PTTEXMTX0) * 4;
    } else {
        if (id + rows > 64) {
            gx::misuse("GXLoadTexMtxImm to matrix %u: past the matrix memory; ignored", id);
            return;
        }
        addr = GX_XF_MTX_BASE + id * 4;
    }
    load_rows(addr, &mtx[0][0], rows, 4, 4);
}

// The matrix itself is not in the stream, so the array element must already hold count consecutive
// words: 12 for a position matrix, 9 for a normal matrix without translation, 8 or 12 for a
// texture matrix.
static void load_indexed(u8 op, u16 index, u32 addr, u32 count) {
    encode_xf_indexed(cpu(), op, index, count, addr);
}

void GXLoadPosMtxIndx(u16 index, u32 id) {
    load_indexed(CMD_LOAD_INDX_POS, index, id * 4, 12);
}
void GXLoadNrmMtxIndx3x3(u16 index, u32 id) {
    load_indexed(CMD_LOAD_INDX_NRM, index, GX_XF_NRM_BASE + id * 3, 9);
}
void GXLoadTexMtxIndx(u16 index, u32 id, GXTexMtxType type) {
    u32 addr = id >= GX_PTTEXMTX0 ? GX_XF_POST_BASE + (id - GX_PTTEXMTX0) * 4 : id * 4;
    load_indexed(CMD_LOAD_INDX_TEX, index, addr, type == GX_MTX2x4 ? 8 : 12);
}

void GXSetCurrentMtx(u32 id) {
    gx::Shadow& s = shadow();
    // This register also holds the matrix indices of texture coordinates 0 to 3, written by
    // GXSetTexCoordGen2. Clearing just the position field in the shadow copy keeps them intact
    // when the whole word is sent.
    s.mtxIdxA = (s.mtxIdxA & ~MTXIDX_POS.put(~0u)) | MTXIDX_POS.put(id);
    cpu().xf1(XF_MTX_INDEX_A, s.mtxIdxA);
}

void GXSetProjection(const Mtx44 m, GXProjectionType type) {
    gx::Shadow& s = shadow();
    f32* p = s.projection;
    // Slot 0 keeps the type as a float and the next six the matrix entries, which is the layout
    // GXGetProjectionv returns.
    p[0] = static_cast<f32>(type);
    p[1] = m[0][0];
    p[3] = m[1][1];
    p[5] = m[2][2];
    p[6] = m[2][3];
    // Off-centre terms multiply z in a perspective matrix (column 2) but are plain offsets in an
    // orthographic one (column 3). Both go into slots 2 and 4, so those slots can't be read
    // without the type.
    if (type == GX_PERSPECTIVE) {
        p[2] = m[0][2];
        p[4] = m[1][2];
    } else {
        p[2] = m[0][3];
        p[4] = m[1][3];
    }
    u32 w[7];
    for (int i = 0; i < 6; ++i)
        w[i] = f32_bits(p[i + 1]);
    // The register block takes the type last, while the shadow has it first; that is why the loop
    // above reads from i + 1.
    w[6] = type == GX_ORTHOGRAPHIC ? 1 : 0;
    cpu().xf(XF_PROJECTION, w, 7);
}

void GXGetProjectionv(f32 p[7]) {
    for (int i = 0; i < 7; ++i)
        p[i] = shadow().projection[i];
}

void GXSetViewportJitter(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz, u32 field) {
    // Field 0 moves the viewport up half a line. The moved value is the one stored, so after top 0
    // with field 0 GXGetViewportv returns -0.5.
    if (field == 0) top -= 0.5f;
    f32* v = shadow().viewport;
    v[0] = left, v[1] = top, v[2] = wd, v[3] = ht, v[4] = nearz, v[5] = farz;
    u32 w[6];
    for (int i = 0; i < 6; ++i)
        w[i] = f32_bits(v[i]);
    cpu().xf(XF_VIEWPORT, w, 6);
}

void GXSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz) {
    // A nonzero field skips the half-line shift.
    GXSetViewportJitter(left, top, wd, ht, nearz, farz, 1);
}

void GXGetViewportv(f32 viewport[6]) {
    for (int i = 0; i < 6; ++i)
        viewport[i] = shadow().viewport[i];
}

void GXSetScissor(u32 left, u32 top, u32 wd, u32 ht) {
    u32* s = shadow().scissor;
    // The shadow keeps the caller's values before clamping, so GXGetScissor returns what was asked
    // for even when the registers hold less.
    s[0] = left, s[1] = top, s[2] = wd, s[3] = ht;
    // The second corner lies one past the last column and row: left 0 with width 640 gives 640,
    // not 639.
    u32 r = left + wd, b = top + ht;
    if (left > 4095 || top > 4095 || r > 4095 || b > 4095)
        gx::misuse("GXSetScissor(%u, %u, %u, %u): coordinates above 4095 are clamped", left, top, wd, ht);
    auto c = [](u32 v) { return v > 4095 ? 4095u : v; };
    cpu().bp(BP_SCISSOR_TL, XY_X.put(c(left)) | XY_Y.put(c(top)));
    cpu().bp(BP_SCISSOR_BR, XY_X.put(c(r)) | XY_Y.put(c(b)));
}

void GXGetScissor(u32* left, u32* top, u32* wd, u32* ht) {
    const u32* s = shadow().scissor;
    *left = s[0], *top = s[1], *wd = s[2], *ht = s[3];
}

// --- lights ----------------------------------------------------------------------------------------------

void GXInitLightPos(GXLightObj* lt, f32 x, f32 y, f32 z) {
    lt->pos[0] = x, lt->pos[1] = y, lt->pos[2] = z;
}

// The caller gives the direction the light points; the light object and the light's registers hold
// it negated (towards the light), the form the hardware's spot cosine uses.
void GXInitLightDir(GXLightObj* lt, f32 nx, f32 ny, f32 nz) {
    lt->dir[0] = -nx, lt->dir[1] = -ny, lt->dir[2] = -nz;
}

void GXInitLightSpot(GXLightObj* lt, f32 cutoff, GXSpotFn fn) {
    // At cutoff 0 the cosine is 1 and the divisors below become zero; switching to GX_SP_OFF first
    // leaves the constant 1, 0, 0, meaning no spot falloff.
    if (cutoff <= 0.0f || cutoff > 90.0f) fn = GX_SP_OFF;
    f32 cr = std::cos(cutoff * 3.14159265f / 180.0f);
    f32 a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    f32 d = (1.0f - cr) * (1.0f - cr);
    // The coefficients form a0 + a1*c + a2*c*c, where c is the cosine of the angle off the light's
    // axis and cr its value at the cutoff. The worked numbers below use 60 degrees, so cr is 0.5
    // and d is 0.25.
    switch (fn) {
    case GX_SP_FLAT:
        // Equals 1000 * (c - cr): zero at the edge and so steep that it passes 1 almost at once
        // inside the cone.
        a0 = -1000.0f * cr;
        a1 = 1000.0f;
        break;
    case GX_SP_COS:
        // Linear in c: -1 + 2c gives 0 at the edge and 1 on the axis.
        a0 = -cr / (1.0f - cr);
        a1 = 1.0f / (1.0f - cr);
        break;
    case GX_SP_COS2:
        a1 = -cr / (1.0f - cr);
        a2 = 1.0f / (1.0f - cr);
        break;
    case GX_SP_SHARP:
        // With -3, 8 and -4 the curve is 0 at the edge, 0.75 at c = 0.75 and 1 on the axis, rising
        // fastest near the edge.
        a0 = cr * (cr - 2.0f) / d;
        a1 = 2.0f / d;
        a2 = -1.0f / d;
        break;
    case GX_SP_RING1:
        // With -8, 24 and -16 the result is 0 both at the edge and on the axis and peaks at 1
        // halfway, at c = 0.75, which makes a ring.
        a0 = -4.0f * cr / d;
        a1 = 4.0f * (1.0f + cr) / d;
        a2 = -4.0f / d;
        break;
    case GX_SP_RING2:
        // Equals 1 - 2 * (c - cr)^2 / d, so the peak of 1 lies at the cutoff angle itself and the
        // value drops towards the axis.
        a0 = 1.0f - 2.0f * cr * cr / d;
        a1 = 4.0f * cr / d;
        a2 = -2.0f / d;
        break;
    default:
        break;
    }
    lt->a[0] = a0, lt->a[1] = a1, lt->a[2] = a2;
}

void GXInitLightDistAttn(GXLightObj* lt, f32 refDistance, f32 refBrightness, GXDistAttnFn fn) {
    // A brightness of 0 would divide by zero, and 1 or more would mean no falloff; both end as the
    // constant 1, 0, 0.
    if (refDistance < 0.0f || refBrightness <= 0.0f || refBrightness >= 1.0f) fn = GX_DA_OFF;
    f32 k0 = 1.0f, k1 = 0.0f, k2 = 0.0f;
    f32 q = 1.0f - refBrightness;
    // Brightness is 1 / (k0 + k1*x + k2*x*x) at distance x, and each curve is solved to give
    // refBrightness at refDistance. For 0.5 at 10, gentle has k1 = 0.1, medium 0.05 and 0.005,
    // steep k2 = 0.01; the divisor is 2 each time.
    switch (fn) {
    case GX_DA_GENTLE:
        k1 = q / (refBrightness * refDistance);
        break;
    case GX_DA_MEDIUM:
        k1 = 0.5f * q / (refBrightness * refDistance);
        k2 = 0.5f * q / (refBrightness * refDistance * refDistance);
        break;
    case GX_DA_STEEP:
        k2 = q / (refBrightness * refDistance * refDistance);
        break;
    default:
        break;
    }
    lt->k[0] = k0, lt->k[1] = k1, lt->k[2] = k2;
}

void GXInitLightAttn(GXLightObj* lt, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2) {
    // Replaces both coefficient sets, so earlier results of GXInitLightSpot and
    // GXInitLightDistAttn are lost.
    lt->a[0] = a0, lt->a[1] = a1, lt->a[2] = a2;
    lt->k[0] = k0, lt->k[1] = k1, lt->k[2] = k2;
}

void GXInitLightColor(GXLightObj* lt, GXColor color) {
    lt->color = color;
}

void GXLoadLightObjImm(const GXLightObj* lt, GXLightID light) {
    u32 bits = static_cast<u32>(light);
    // A light id is a bit mask. Clearing the lowest set bit with bits & (bits - 1) leaves
    // something when two or more lights are combined, and those are refused.
    if (bits == 0 || bits > GX_LIGHT7 || (bits & (bits - 1))) {
        gx::misuse("GXLoadLightObjImm to light 0x%x: not one light; ignored", bits);
        return;
    }
    // The bit position is the light number: 0x10 gives 4, the fifth block of light registers.
    u32 n = static_cast<u32>(__builtin_ctz(bits));
    // Words not filled in below go out as zero.
    u32 w[GX_XF_LIGHT_WORDS] = {};
    w[LIGHT_COLOR] =
        (u32(lt->color.r) << 24) | (u32(lt->color.g) << 16) | (u32(lt->color.b) << 8) | lt->color.a;
    for (u32 i = 0; i < 3; ++i) {
        w[LIGHT_A + i] = f32_bits(lt->a[i]);
        w[LIGHT_K + i] = f32_bits(lt->k[i]);
        w[LIGHT_POS + i] = f32_bits(lt->pos[i]);
        w[LIGHT_DIR + i] = f32_bits(lt->dir[i]);
    }
    cpu().xf(static_cast<u16>(GX_XF_LIGHT_BASE + n * GX_XF_LIGHT_WORDS), w, GX_XF_LIGHT_WORDS);
}

// --- channels --------------------------------------------------------------------------------------------

void GXSetNumChans(u8 n) {
    if (n > 2) gx::misuse("GXSetNumChans(%u): at most 2", n);
    cpu().xf1(XF_NUM_CHANS, n > 2 ? 2 : n);
}

void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn) {
    u32 w = CHAN_ENABLE.put(enable ? 1 : 0) | CHAN_AMBSRC.put(ambSrc) | CHAN_MATSRC.put(matSrc) |
            CHAN_LIGHTS.put(lightMask) | CHAN_DIFFFN.put(diffFn) | CHAN_ATTNFN.put(attnFn);
    switch (chan) {
    case GX_COLOR0:
    case GX_COLOR1:
    case GX_ALPHA0:
    case GX_ALPHA1:
        // Relies on the four single channels being numbered in the order of their control
        // registers.
        cpu().xf1(static_cast<u16>(XF_CHAN_CTRL + chan), w);
        break;
    case GX_COLOR0A0:
        // A combined channel has no register of its own; the same word goes to the colour and the
        // alpha control.
        cpu().xf1(XF_CHAN_CTRL + GX_CHAN_COLOR0, w);
        cpu().xf1(XF_CHAN_CTRL + GX_CHAN_ALPHA0, w);
        break;
    case GX_COLOR1A1:
        cpu().xf1(XF_CHAN_CTRL + GX_CHAN_COLOR1, w);
        cpu().xf1(XF_CHAN_CTRL + GX_CHAN_ALPHA1, w);
        break;
    default:
        gx::misuse("GXSetChanCtrl(%d): no such channel", chan);
        break;
    }
}

// Colour and alpha of a channel share one RGBA word, so words must point to the shadow pair
// matching reg0. Setting GX_ALPHA0 to 0x80 over 0x11223344 sends 0x11223380.
static void set_chan_color(u32* words, u16 reg0, GXChannelID chan, GXColor c) {
    u32 rgb = (u32(c.r) << 24) | (u32(c.g) << 16) | (u32(c.b) << 8);
    u32 idx;
    u32 mask; // bits replaced
    switch (chan) {
    case GX_COLOR0:
        idx = 0, mask = 0xFFFFFF00u;
        break;
    case GX_COLOR1:
        idx = 1, mask = 0xFFFFFF00u;
        break;
    case GX_ALPHA0:
        idx = 0, mask = 0xFFu;
        break;
    case GX_ALPHA1:
        idx = 1, mask = 0xFFu;
        break;
    case GX_COLOR0A0:
        idx = 0, mask = 0xFFFFFFFFu;
        break;
    case GX_COLOR1A1:
        idx = 1, mask = 0xFFFFFFFFu;
        break;
    default:
        gx::misuse("channel colour for channel %d: no such channel", chan);
        return;
    }
    words[idx] = (words[idx] & ~mask) | ((rgb | c.a) & mask);
    cpu().xf1(static_cast<u16>(reg0 + idx), words[idx]);
}

void GXSetChanAmbColor(GXChannelID chan, GXColor color) {
    set_chan_color(shadow().amb, XF_AMB0, chan, color);
}
void GXSetChanMatColor(GXChannelID chan, GXColor color) {
    set_chan_color(shadow().mat, XF_MAT0, chan, color);
}

// --- texture coordinate generation -------------------------------------------------------------------------

void GXSetNumTexGens(u8 n) {
    if (n > 8) gx::misuse("GXSetNumTexGens(%u): at most 8", n);
    cpu().xf1(XF_NUM_TEXGENS, n > 8 ? 8 : n);
}

void GXSetTexCoordGen2(GXTexCoordID coord, GXTexGenType type, GXTexGenSrc src, u32 mtx, GXBool normalize,
                       u32 postMtx) {
    if (coord >= GX_MAX_TEXCOORD) {
        gx::misuse("GXSetTexCoordGen2(%d): no such coordinate", coord);
        return;
    }
    u32 bumpSrc = 0, bumpLight = 0;
    if (type >= GX_TG_BUMP0 && type <= GX_TG_BUMP7) {
        bumpLight = type - GX_TG_BUMP0;
        // A bump source outside coordinates 0 to 6 falls back to 0. For other generator types both
        // bump fields stay zero.
        bumpSrc = src >= GX_TG_TEXCOORD0 && src <= GX_TG_TEXCOORD6 ? src - GX_TG_TEXCOORD0 : 0;
    }
    cpu().xf1(static_cast<u16>(XF_TEXGEN + coord), TEXGEN_TYPE.put(type) | TEXGEN_SRC.put(src) |
                                                       TEXGEN_BUMP_SRC.put(bumpSrc) |
                                                       TEXGEN_BUMP_LIGHT.put(bumpLight));
    cpu().xf1(static_cast<u16>(XF_TEXGEN_POST + coord),
              POST_MTX.put(postMtx) | POST_NORMALIZE.put(normalize ? 1 : 0));
    gx::Shadow& s = shadow();
    // Matrix indices are split over two registers, coordinates 0 to 3 in A and 4 to 7 in B. Each
    // is merged in the shadow first, since A also carries the position index from GXSetCurrentMtx.
    if (coord < 4) {
        Field f = MTXIDX_TEX_A(coord);
        s.mtxIdxA = (s.mtxIdxA & ~f.put(~0u)) | f.put(mtx);
        cpu().xf1(XF_MTX_INDEX_A, s.mtxIdxA);
    } else {
        Field f = MTXIDX_TEX_B(coord);
        s.mtxIdxB = (s.mtxIdxB & ~f.put(~0u)) | f.put(mtx);
        cpu().xf1(XF_MTX_INDEX_B, s.mtxIdxB);
    }
}
