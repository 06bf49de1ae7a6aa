// Texture and palette objects, texture loads, and the texture environment (indirect stages included).

#include "platform/gx/gx_fifo.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"

#include <cmath>
#include <cstdio>

using namespace gxreg;
using gx::cpu;
using gx::shadow;

using gx::gpu;

namespace {

// Set by init_tex and tested by GXLoadTexObj, which can then tell a zeroed object from one that
// went through an init call.
constexpr u8 TEXOBJ_INIT = 1;
// Marks a colour-index texture, one that needs a palette slot. Only GXInitTexObjCI sets it.
constexpr u8 TEXOBJ_CI = 2;

// The direct formats are numbered without gaps up to GX_TF_RGBA8. The indexed and compressed ones
// sit apart, so they are tested one by one.
bool valid_tex_format(u32 f) {
    return f <= GX_TF_RGBA8 || f == GX_TF_C4 || f == GX_TF_C8 || f == GX_TF_C14X2 || f == GX_TF_CMPR;
}

void note_texobj(const char* what, const GXTexObj* obj) {
    // Without a journal the function leaves before any formatting, so object setup costs nothing
    // extra in a normal run.
    if (!gpu().journal) return;
    GxJournalEntry e{GXJ_CPU};
    char buf[160];
    // The stored fixed-point values are turned back into plain numbers: level of detail is in 1/16
    // steps and bias in 1/32 steps.
    std::snprintf(buf, sizeof buf,
                  "texobj %s %s %ux%u fmt=%u wrap=%u,%u mip=%u min=%u mag=%u lod=%g..%g bias=%g tlut=%u",
                  what, gpu().journal->address(obj->image).c_str(), obj->width, obj->height, obj->format,
                  obj->wrapS, obj->wrapT, obj->mipmap, obj->minFilter, obj->magFilter, obj->minLod / 16.0,
                  obj->maxLod / 16.0, obj->lodBias / 32.0, obj->tlut);
    e.note = buf;
    gpu().note(std::move(e));
}

// Shared by both init calls. Its checks only report: a bad size or format is still stored, so
// callers get a filled object in every case.
void init_tex(GXTexObj* obj, void* image, u16 width, u16 height, u32 format, GXTexWrapMode wrapS,
              GXTexWrapMode wrapT, GXBool mipmap) {
    *obj = GXTexObj{};
    // The object keeps a console address, not a host pointer. A null image is accepted without a
    // report so that the data can be supplied later through GXInitTexObjData.
    obj->image = gx::mem::address_of(image);
    if (image && !obj->image) gx::misuse("GXInitTexObj: image outside console memory");
    if (width == 0 || height == 0 || width > 1024 || height > 1024)
        gx::misuse("GXInitTexObj: size %ux%u outside 1..1024", width, height);
    if (!valid_tex_format(format)) gx::misuse("GXInitTexObj: format %u is not a texture format", format);
    obj->width = width;
    obj->height = height;
    obj->format = static_cast<u8>(format);
    obj->wrapS = static_cast<u8>(wrapS);
    obj->wrapT = static_cast<u8>(wrapT);
    obj->mipmap = mipmap ? 1 : 0;
    obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
    obj->magFilter = GX_LINEAR;
    obj->minLod = 0;
    u32 levels = gx::tex_full_levels(width, height);
    // The largest level in 1/16 steps: a chain of 7 levels gives (7 - 1) * 16 = 96, which is 6.0.
    // Without mipmaps the range stays at level 0.
    obj->maxLod = mipmap ? static_cast<u8>((levels - 1) * 16) : 0;
    // This assigns the flags rather than adding to them, so further flags have to be set after
    // init_tex returns.
    obj->flags = TEXOBJ_INIT;
}

} // namespace

void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, GXBool mipmap) {
    init_tex(obj, image, width, height, format, wrapS, wrapT, mipmap);
    note_texobj("init", obj);
}

void GXInitTexObjCI(GXTexObj* obj, void* image, u16 width, u16 height, GXCITexFmt format, GXTexWrapMode wrapS,
                    GXTexWrapMode wrapT, GXBool mipmap, u32 tlut) {
    init_tex(obj, image, width, height, format, wrapS, wrapT, mipmap);
    obj->flags |= TEXOBJ_CI;
    // A slot that does not exist is reported and replaced by slot 0, so the stored number is
    // always below GX_MAX_TLUT.
    obj->tlut = static_cast<u8>(tlut < GX_MAX_TLUT ? tlut : 0);
    if (tlut >= GX_MAX_TLUT) gx::misuse("GXInitTexObjCI: palette slot %u does not exist", tlut);
    note_texobj("init", obj);
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, f32 minLod, f32 maxLod,
                     f32 lodBias, GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso) {
    auto lod = [](f32 v) {
        // Also catches NaN, which fails every comparison and would have no defined conversion to
        // an integer.
        if (!(v > 0.0f)) return u8(0);
        if (v > 10.0f) v = 10.0f;
        // Rounds to the nearest 1/16: 2.5 becomes 40. The cap of 10.0 gives 160, so the result
        // fits in a byte.
        return static_cast<u8>(v * 16.0f + 0.5f);
    };
    // The negated test sends NaN to the lower limit, so lround below gets a finite number.
    if (!(lodBias >= -4.0f)) lodBias = -4.0f;
    if (lodBias > 3.99f) lodBias = 3.99f;
    obj->minFilter = static_cast<u8>(minFilter);
    // Magnification has no mipmap levels to choose between, so anything other than GX_NEAR is
    // taken as GX_LINEAR.
    obj->magFilter = magFilter == GX_NEAR ? GX_NEAR : GX_LINEAR;
    obj->minLod = lod(minLod);
    obj->maxLod = lod(maxLod);
    long bias = std::lround(lodBias * 32.0f); // 1/32 steps: -4 .. 3.96875
    // The upper limit matters: 3.99 * 32 is 127.68 and rounds to 128, one past the top step, so it
    // is brought back to 127.
    obj->lodBias = static_cast<s16>(bias < -128 ? -128 : bias > 127 ? 127 : bias);
    obj->biasClamp = biasClamp ? 1 : 0;
    obj->edgeLod = edgeLod ? 1 : 0;
    obj->maxAniso = static_cast<u8>(maxAniso <= GX_ANISO_4 ? maxAniso : GX_ANISO_4);
    note_texobj("lod", obj);
}

void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT) {
    obj->wrapS = static_cast<u8>(wrapS);
    obj->wrapT = static_cast<u8>(wrapT);
    note_texobj("wrap", obj);
}

void GXInitTexObjTlut(GXTexObj* obj, u32 tlut) {
    // Unlike GXInitTexObjCI, a bad slot leaves the object as it was, keeping its earlier palette.
    if (tlut >= GX_MAX_TLUT) {
        gx::misuse("GXInitTexObjTlut: palette slot %u does not exist", tlut);
        return;
    }
    obj->tlut = static_cast<u8>(tlut);
    note_texobj("tlut", obj);
}

void GXInitTexObjData(GXTexObj* obj, void* image) {
    // Only the address changes. Size, format, mipmap and filter settings stay, so the new image
    // has to have the same layout as the old one.
    obj->image = gx::mem::address_of(image);
    if (image && !obj->image) gx::misuse("GXInitTexObjData: image outside console memory");
}

u16 GXGetTexObjWidth(const GXTexObj* obj) {
    return obj->width;
}
u16 GXGetTexObjHeight(const GXTexObj* obj) {
    return obj->height;
}
GXTexFmt GXGetTexObjFmt(const GXTexObj* obj) {
    return static_cast<GXTexFmt>(obj->format);
}
void* GXGetTexObjData(const GXTexObj* obj) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(obj->image));
}
GXTexWrapMode GXGetTexObjWrapS(const GXTexObj* obj) {
    return static_cast<GXTexWrapMode>(obj->wrapS);
}
GXTexWrapMode GXGetTexObjWrapT(const GXTexObj* obj) {
    return static_cast<GXTexWrapMode>(obj->wrapT);
}
GXBool GXGetTexObjMipMap(const GXTexObj* obj) {
    return obj->mipmap;
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map) {
    // The map number selects the registers written below, so a bad one ends the call before
    // anything is sent.
    if (map >= GX_MAX_TEXMAP) {
        gx::misuse("GXLoadTexObj into map %d: no such map", map);
        return;
    }
    // Reported, but the load goes on with whatever the object holds.
    if (!(obj->flags & TEXOBJ_INIT))
        gx::misuse("GXLoadTexObj of a texture object that was never initialised");
    u32 m0 = TM0_WRAPS.put(obj->wrapS) | TM0_WRAPT.put(obj->wrapT) | TM0_MAG.put(obj->magFilter) |
             TM0_MIN.put(obj->minFilter) | TM0_EDGELOD.put(obj->edgeLod) | TM0_BIASCLAMP.put(obj->biasClamp) |
             TM0_ANISO.put(obj->maxAniso) | TM0_BIAS.put(static_cast<u32>(obj->lodBias));
    u32 m1 = TM1_MINLOD.put(obj->minLod) | TM1_MAXLOD.put(obj->maxLod) | TM1_TLUT.put(obj->tlut) |
             TM1_MIPMAP.put(obj->mipmap);
    // Sizes are sent minus one, so 1024 goes out as 1023. A size of zero is sent as 0 because
    // subtracting from it would wrap.
    u32 w = obj->width ? obj->width - 1u : 0u, h = obj->height ? obj->height - 1u : 0u;
    u32 img = TIMG_WIDTH_M1.put(w) | TIMG_HEIGHT_M1.put(h) | TIMG_FORMAT.put(obj->format);
    // The object's fields are copied into the command stream at this point. Changing the object
    // later has no effect on the map until it is loaded again.
    cpu().bp(bp_tex(map, TEX_MODE0), m0);
    cpu().bp(bp_tex(map, TEX_MODE1), m1);
    cpu().bp(bp_tex(map, TEX_IMAGE), img);
    cpu().bp_addr(bp_tex(map, TEX_ADDR), obj->image, 0);
}

u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, GXBool mipmap, u8 maxLod) {
    u32 levels = 1;
    if (mipmap) {
        levels = gx::tex_full_levels(width, height);
        // `maxLod` counts whole levels here, not sixteenths: 3 asks for levels 0 to 3, four in
        // all. The full chain is the upper limit, and without mipmaps `maxLod` is ignored.
        if (maxLod + 1u < levels) levels = maxLod + 1u;
    }
    return gx::tex_size(width, height, format, levels);
}

void GXInitTlutObj(GXTlutObj* obj, void* lut, GXTlutFmt format, u16 entries) {
    *obj = GXTlutObj{};
    obj->data = gx::mem::address_of(lut);
    if (lut && !obj->data) gx::misuse("GXInitTlutObj: palette outside console memory");
    // Only reported; the count is stored as given and GXLoadTlut brings it into range when the
    // palette is loaded.
    if (entries == 0 || entries > 16384) gx::misuse("GXInitTlutObj: %u entries outside 1..16384", entries);
    obj->entries = entries;
    obj->format = static_cast<u8>(format);
    if (gpu().journal) {
        GxJournalEntry e{GXJ_CPU};
        e.note = "tlutobj init " + gpu().journal->address(obj->data) + " fmt=" + std::to_string(format) +
                 " n=" + std::to_string(entries);
        gpu().note(std::move(e));
    }
}

void GXLoadTlut(const GXTlutObj* obj, u32 tlut) {
    if (tlut >= GX_MAX_TLUT) {
        gx::misuse("GXLoadTlut into slot %u: no such slot", tlut);
        return;
    }
    // The count is sent minus one, so it must be at least 1: 256 entries go out as 255, and an
    // object with no entries loads one.
    u32 n = obj->entries ? obj->entries : 1u;
    if (n > 16384) n = 16384;
    cpu().bp(BP_LOAD_TLUT, TLUT_SLOT.put(tlut) | TLUT_FMT.put(obj->format) | TLUT_COUNT_M1.put(n - 1));
    cpu().bp_addr(BP_LOAD_TLUT_ADDR, obj->data, 0);
}

void GXInvalidateTexAll() {
    cpu().bp(BP_TEX_INVALIDATE, 0);
}

// --- texture environment ---------------------------------------------------------------------------------

static bool stage_ok(u32 stage, const char* what) {
    // The stage setters add the stage number to a base register, so an invalid stage would land on
    // some other register. They leave without sending anything when this returns false.
    if (stage < GX_MAX_TEVSTAGE) return true;
    gx::misuse("%s for stage %u: no such stage", what, stage);
    return false;
}

void GXSetNumTevStages(u8 n) {
    if (n < 1 || n > 16) {
        gx::misuse("GXSetNumTevStages(%u): 1..16", n);
        // A bad count is clamped and still sent, so 0 becomes one stage. The register holds the
        // count minus one, 0 to 15.
        n = n < 1 ? 1 : 16;
    }
    cpu().bp(BP_NUM_TEV, NUM_TEV_M1.put(n - 1u));
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, u32 map, GXChannelID color) {
    if (!stage_ok(stage, "GXSetTevOrder")) return;
    u32 m = map & 0xFF;
    // `map` carries the map number in its low byte and GX_TEX_DISABLE as a flag above it.
    // GX_TEXMAP3 | GX_TEX_DISABLE therefore keeps map 3 in the order but turns the texture off for
    // this stage.
    bool enable = !(map & GX_TEX_DISABLE) && m != GX_TEXMAP_NULL;
    u32 c = coord == GX_TEXCOORD_NULL ? NONE4 : (coord & 7);
    u32 mapField = m == GX_TEXMAP_NULL ? NONE4 : (m & 7);
    // A null channel and any number past GX_ALPHA_BUMPN both end up as NONE4, with no report.
    u32 chan = color == GX_COLOR_NULL ? NONE4 : (color <= GX_ALPHA_BUMPN ? u32(color) : NONE4);
    cpu().bp(static_cast<u8>(BP_TEV_ORDER + stage),
             ORDER_COORD.put(c) | ORDER_MAP.put(mapField) | ORDER_ENABLE.put(enable) | ORDER_CHAN.put(chan));
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
    if (!stage_ok(stage, "GXSetTevColorIn")) return;
    cpu().bp(static_cast<u8>(BP_TEV_COLOR_IN + stage),
             CIN(0).put(a) | CIN(1).put(b) | CIN(2).put(c) | CIN(3).put(d));
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d) {
    if (!stage_ok(stage, "GXSetTevAlphaIn")) return;
    cpu().bp(static_cast<u8>(BP_TEV_ALPHA_IN + stage),
             AIN(0).put(a) | AIN(1).put(b) | AIN(2).put(c) | AIN(3).put(d));
}

// Colour and alpha operations have the same field layout, so one packer serves both setters and
// only the register differs.
static u32 tev_op(GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out) {
    return OP_OP.put(op) | OP_BIAS.put(bias) | OP_SCALE.put(scale) | OP_CLAMP.put(clamp ? 1 : 0) |
           OP_OUT.put(out);
}

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out) {
    if (!stage_ok(stage, "GXSetTevColorOp")) return;
    cpu().bp(static_cast<u8>(BP_TEV_COLOR_OP + stage), tev_op(op, bias, scale, clamp, out));
}

void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out) {
    if (!stage_ok(stage, "GXSetTevAlphaOp")) return;
    cpu().bp(static_cast<u8>(BP_TEV_ALPHA_OP + stage), tev_op(op, bias, scale, clamp, out));
}

void GXSetTevOp(GXTevStageID stage, GXTevMode mode) {
    if (!stage_ok(stage, "GXSetTevOp")) return;
    // Stage 0 takes the rasterised colour where later stages take the previous stage's result.
    GXTevColorArg cin = stage == GX_TEVSTAGE0 ? GX_CC_RASC : GX_CC_CPREV;
    GXTevAlphaArg ain = stage == GX_TEVSTAGE0 ? GX_CA_RASA : GX_CA_APREV;
    switch (mode) {
    case GX_MODULATE:
        // A stage computes d + (1 - c) * a + c * b. With a and d zero this leaves texture times
        // incoming colour, and alpha works the same way.
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_TEXC, cin, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, ain, GX_CA_ZERO);
        break;
    case GX_DECAL:
        // Texture alpha mixes from the incoming colour to the texture colour: at 0 the incoming
        // colour stays, at 1 the texture covers it. The incoming alpha passes through d unchanged.
        GXSetTevColorIn(stage, cin, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, ain);
        break;
    case GX_BLEND:
        // The texture colour is the mixing weight, channel by channel, between the incoming colour
        // and one. Alpha is multiplied as in GX_MODULATE.
        GXSetTevColorIn(stage, cin, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, ain, GX_CA_ZERO);
        break;
    case GX_REPLACE:
        // Only d is used, so the result is the texture and the incoming colour plays no part.
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
        break;
    case GX_PASSCLR:
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, cin);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, ain);
        break;
    default:
        gx::misuse("GXSetTevOp(%d): no such mode", mode);
        // Leaves before the operations are sent, so an unknown mode changes nothing in the stage.
        return;
    }
    // Every mode shares this plain, clamped sum. Writing to GX_TEVPREV is what lets the next stage
    // pick the result up as CPREV and APREV.
    GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

void GXSetTevColorS10(GXTevRegID reg, GXColorS10 c) {
    if (reg > GX_TEVREG2) {
        gx::misuse("GXSetTevColor(%d): no such register", reg);
        return;
    }
    // Registers hold signed 11-bit values, so 2000 becomes 1023 and -3000 becomes -1024.
    auto s11 = [](s16 v) { return static_cast<u32>(v < -1024 ? -1024 : v > 1023 ? 1023 : v); };
    // A colour takes two registers, red with alpha and blue with green. One call therefore always
    // sends all four channels.
    cpu().bp(static_cast<u8>(BP_TEV_REG_RA + reg), REG_LO.put(s11(c.r)) | REG_HI.put(s11(c.a)));
    cpu().bp(static_cast<u8>(BP_TEV_REG_BG + reg), REG_LO.put(s11(c.b)) | REG_HI.put(s11(c.g)));
}

void GXSetTevColor(GXTevRegID reg, GXColor c) {
    // Bytes run from 0 to 255, well inside the signed range, so the clamp in GXSetTevColorS10
    // never alters them.
    GXSetTevColorS10(reg, GXColorS10{c.r, c.g, c.b, c.a});
}

void GXSetTevKColor(GXTevKColorID id, GXColor c) {
    if (id >= GX_MAX_KCOLOR) {
        gx::misuse("GXSetTevKColor(%d): no such constant", id);
        return;
    }
    cpu().bp(static_cast<u8>(BP_KCOLOR_RA + id), K_LO.put(c.r) | K_HI.put(c.a));
    cpu().bp(static_cast<u8>(BP_KCOLOR_BG + id), K_LO.put(c.b) | K_HI.put(c.g));
}

static void send_ksel(u32 stage) {
    // Both selectors of a stage share a register. The shadow supplies the one that was not
    // changed, as sending a single selector would overwrite the other.
    cpu().bp(static_cast<u8>(BP_TEV_KSEL + stage),
             KSEL_C.put(shadow().kColorSel[stage]) | KSEL_A.put(shadow().kAlphaSel[stage]));
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel) {
    if (!stage_ok(stage, "GXSetTevKColorSel")) return;
    // Update the shadow before send_ksel, which reads its values from there.
    shadow().kColorSel[stage] = static_cast<u8>(sel & 31);
    send_ksel(stage);
}

void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel) {
    if (!stage_ok(stage, "GXSetTevKAlphaSel")) return;
    shadow().kAlphaSel[stage] = static_cast<u8>(sel & 31);
    send_ksel(stage);
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel) {
    if (!stage_ok(stage, "GXSetTevSwapMode")) return;
    cpu().bp(static_cast<u8>(BP_TEV_SWAP + stage), SWAP_RAS.put(rasSel) | SWAP_TEX.put(texSel));
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha) {
    if (table >= GX_MAX_TEVSWAP) {
        gx::misuse("GXSetTevSwapModeTable(%d): no such table", table);
        return;
    }
    // Each argument names the source channel for one output channel. GXInit's table 1, for
    // example, gives red, red, red, alpha and so shows red as grey.
    cpu().bp(static_cast<u8>(BP_SWAP_TABLE + table),
             SWAP_CH(0).put(red) | SWAP_CH(1).put(green) | SWAP_CH(2).put(blue) | SWAP_CH(3).put(alpha));
}

// --- indirect texturing ----------------------------------------------------------------------------------

void GXSetNumIndStages(u8 n) {
    if (n > 4) gx::misuse("GXSetNumIndStages(%u): at most 4", n);
    // Zero is a valid count here, so it is sent as it is, unlike the stage count, which is stored
    // minus one.
    cpu().bp(BP_NUM_IND, n > 4 ? 4 : n);
}

void GXSetTevDirect(GXTevStageID stage) {
    if (!stage_ok(stage, "GXSetTevDirect")) return;
    // Clearing the whole register removes the stage's matrix, wrap and add-previous settings in
    // one write, so nothing of an earlier GXSetTevIndirect remains.
    cpu().bp(static_cast<u8>(BP_TEV_IND + stage), 0);
}

void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format,
                      GXIndTexBiasSel biasSel, GXIndTexMtxID mtxSel, GXIndTexWrap wrapS, GXIndTexWrap wrapT,
                      GXBool addPrev, GXBool utcLod, GXIndTexAlphaSel alphaSel) {
    if (!stage_ok(stage, "GXSetTevIndirect")) return;
    // All settings of the stage sit in one register and are replaced together; a caller changing
    // one must pass the others again.
    cpu().bp(static_cast<u8>(BP_TEV_IND + stage),
             TIND_STAGE.put(indStage) | TIND_FORMAT.put(format) | TIND_BIAS.put(biasSel) |
                 TIND_ALPHA.put(alphaSel) | TIND_MTX.put(mtxSel) | TIND_WRAPS.put(wrapS) |
                 TIND_WRAPT.put(wrapT) | TIND_ADDPREV.put(addPrev ? 1 : 0) | TIND_UTCLOD.put(utcLod ? 1 : 0));
}

void GXSetTevIndRepeat(GXTevStageID stage) {
    // With the matrix off and both wraps at GX_ITW_0 the stage contributes no coordinates of its
    // own, and `addPrev` brings in those of the stage before. It is therefore of use only after an
    // indirect stage.
    GXSetTevIndirect(stage, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_0, GX_ITW_0, GX_TRUE,
                     GX_FALSE, GX_ITBA_OFF);
}

void GXSetIndTexOrder(GXIndTexStageID indStage, GXTexCoordID coord, GXTexMapID map) {
    if (indStage >= GX_MAX_INDTEXSTAGE) {
        gx::misuse("GXSetIndTexOrder(%d): no such indirect stage", indStage);
        return;
    }
    cpu().bp(static_cast<u8>(BP_IND_ORDER + indStage), IND_COORD.put(coord & 7) | IND_MAP.put(map & 7));
}

void GXSetIndTexCoordScale(GXIndTexStageID indStage, GXIndTexScale scaleS, GXIndTexScale scaleT) {
    if (indStage >= GX_MAX_INDTEXSTAGE) {
        gx::misuse("GXSetIndTexCoordScale(%d): no such indirect stage", indStage);
        return;
    }
    cpu().bp(static_cast<u8>(BP_IND_SCALE + indStage), IND_SCALE_S.put(scaleS) | IND_SCALE_T.put(scaleT));
}

void GXSetIndTexMtx(GXIndTexMtxID id, const f32 offset[2][3], s8 scaleExp) {
    u32 m;
    // Only the three static matrices can be loaded. The selector's other values, such as
    // GX_ITM_OFF, have no storage and are refused.
    switch (id) {
    case GX_ITM_0:
        m = 0;
        break;
    case GX_ITM_1:
        m = 1;
        break;
    case GX_ITM_2:
        m = 2;
        break;
    default:
        gx::misuse("GXSetIndTexMtx(%d): not a loadable matrix", id);
        return;
    }
    // The exponent is stored with 17 added, so that -17..46 maps to 0..63, six bits. Values
    // outside are reported and clamped.
    s32 e = scaleExp + 17;
    if (e < 0 || e > 63) {
        gx::misuse("GXSetIndTexMtx: scale exponent %d outside -17..46", scaleExp);
        e = e < 0 ? 0 : 63;
    }
    auto q = [](f32 v) {
        // Entries have ten fraction bits: 0.5 becomes 512. 1.0 would be 1024 and is held at 1023,
        // so larger factors have to come from the scale exponent.
        long x = std::lround(v * 1024.0f);
        return static_cast<u32>(x < -1024 ? -1024 : x > 1023 ? 1023 : x);
    };
    // Each matrix fills three registers, one per column, each with both rows' entries and two bits
    // of the exponent, lowest first. A `scaleExp` of 1 gives e = 18, sent as 2, 0 and 1 (2 + 0 * 4
    // + 1 * 16).
    for (u32 col = 0; col < 3; ++col)
        cpu().bp(static_cast<u8>(BP_IND_MTX + 3 * m + col),
                 INDMTX_M0.put(q(offset[0][col])) | INDMTX_M1.put(q(offset[1][col])) |
                     INDMTX_EXP.put(static_cast<u32>(e) >> (2 * col)));
}
