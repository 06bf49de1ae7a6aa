// Vertex descriptor, attribute formats, arrays and immediate-mode primitives.

#include "platform/gx/gx_fifo.h"
#include "platform/gx/gx_memory.h"
#include "platform/gx/gx_regs.h"

using namespace gxreg;
using gx::cpu;
using gx::shadow;

namespace gx {

// Holds the shadow state shared by the API and sends vertex layouts and vertex data through cpu().
// Descriptor and format calls update the shadow and then write registers, and GXBegin uses that
// same shadow to work out how many bytes the vertices should take. The attribute calls that follow
// append raw values without checking them against the layout; GXEnd compares the total instead.
// The layout must therefore be complete before GXBegin, and the values must follow it in order and
// width.
Shadow& shadow() {
    // Being local to the function, the object is built on first use, so static initialisers
    // elsewhere can call shadow() in whatever order they run.
    static Shadow s{};
    return s;
}

u32 shadow_vertex_size(u32 fmt) {
    // The mask keeps the index within the eight formats.
    return vertex_size(shadow().vcd, shadow().vat[fmt & 7]);
}

} // namespace gx

static void vcd_words(u32& lo, u32& hi) {
    const u8* d = shadow().vcd;
    lo = hi = 0;
    // A matrix index is either present or absent, so it takes a flag, while the other attributes
    // store their full type.
    for (u32 a = GX_VA_PNMTXIDX; a <= GX_VA_TEX7MTXIDX; ++a)
        lo |= VCD_MTXIDX(a).put(d[a] != GX_NONE);
    lo |= VCD_POS.put(d[GX_VA_POS]) | VCD_NRM.put(d[GX_VA_NRM]) | VCD_CLR0.put(d[GX_VA_CLR0]) |
          VCD_CLR1.put(d[GX_VA_CLR1]);
    for (u32 n = 0; n < 8; ++n)
        hi |= VCD_TEX(n).put(d[GX_VA_TEX0 + n]);
}

void GXClearVtxDesc() {
    std::memset(shadow().vcd, 0, sizeof shadow().vcd);
    u32 lo, hi;
    vcd_words(lo, hi);
    cpu().cp(CP_VCD_LO, lo);
    cpu().cp(CP_VCD_HI, hi);
}

void GXSetVtxDesc(GXAttr attr, GXAttrType type) {
    // NBT is another name for the normal slot and is mapped before the range check. The type is
    // copied back to the NBT entry below, but the register words are built from the normal entry.
    if (attr == GX_VA_NBT) attr = GX_VA_NRM;
    if (attr > GX_VA_TEX7 || type > GX_INDEX16) {
        gx::misuse("GXSetVtxDesc(%d, %d): no such attribute or type", attr, type);
        return;
    }
    if (attr <= GX_VA_TEX7MTXIDX && type != GX_NONE && type != GX_DIRECT) {
        gx::misuse("GXSetVtxDesc: matrix indices are direct only; sent as direct");
        type = GX_DIRECT;
    }
    u8* d = shadow().vcd;
    d[attr] = static_cast<u8>(type);
    if (attr == GX_VA_NRM) d[GX_VA_NBT] = static_cast<u8>(type);
    u32 lo, hi;
    // A register write replaces the whole word, so both are rebuilt from the full shadow and the
    // one containing this attribute is sent.
    vcd_words(lo, hi);
    if (attr >= GX_VA_TEX0)
        cpu().cp(CP_VCD_HI, hi);
    else
        cpu().cp(CP_VCD_LO, lo);
}

void GXGetVtxDesc(GXAttr attr, GXAttrType* type) {
    if (attr == GX_VA_NBT) attr = GX_VA_NRM;
    *type = attr <= GX_VA_TEX7 ? static_cast<GXAttrType>(shadow().vcd[attr]) : GX_NONE;
}

void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac) {
    if (attr == GX_VA_NBT) {
        attr = GX_VA_NRM;
        // Naming the attribute NBT already asks for three vectors, so a plain XYZ count is raised
        // to match; other counts pass through.
        if (cnt == GX_NRM_XYZ) cnt = GX_NRM_NBT;
    }
    if (fmt >= GX_MAX_VTXFMT || attr < GX_VA_POS || attr > GX_VA_TEX7) {
        gx::misuse("GXSetVtxAttrFmt(%d, %d): no such format or attribute", fmt, attr);
        return;
    }
    if (frac > 31) {
        gx::misuse("GXSetVtxAttrFmt: fraction %u above 31; sent as 31", frac);
        frac = 31;
    }
    GxAttrFmt& f = shadow().vat[fmt].attr[attr];
    // Count and type are cut to their field widths before storing, so the getter returns what the
    // register received, not the raw arguments.
    f = GxAttrFmt{static_cast<u8>(cnt & 3), static_cast<u8>(type & 7), frac};
    cpu().cp(cp_vat(fmt, attr), VAT_CNT.put(f.cnt) | VAT_TYPE.put(f.type) | VAT_FRAC.put(f.frac));
}

void GXGetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt* cnt, GXCompType* type, u8* frac) {
    if (attr == GX_VA_NBT) attr = GX_VA_NRM;
    // An invalid query still fills the outputs, with three floats and no fraction, so callers
    // never read unset values.
    if (fmt >= GX_MAX_VTXFMT || attr < GX_VA_POS || attr > GX_VA_TEX7) {
        *cnt = GX_POS_XYZ;
        *type = GX_F32;
        *frac = 0;
        return;
    }
    const GxAttrFmt& f = shadow().vat[fmt].attr[attr];
    *cnt = static_cast<GXCompCnt>(f.cnt);
    *type = static_cast<GXCompType>(f.type);
    *frac = f.frac;
}

void GXSetArray(GXAttr attr, const void* base, u8 stride) {
    if (attr == GX_VA_NBT) attr = GX_VA_NRM;
    if (attr < GX_VA_POS || attr > GX_LIGHT_ARRAY) {
        gx::misuse("GXSetArray(%d): no such array", attr);
        return;
    }
    u32 addr = gx::mem::address_of(base);
    // A null base raises no report. A non-null one with no console address does, yet both
    // registers are still written.
    if (base && !addr) gx::misuse("GXSetArray: array outside console memory");
    cpu().cp(static_cast<u8>(CP_ARRAY_BASE + (attr - GX_VA_POS)), addr);
    cpu().cp(static_cast<u8>(CP_ARRAY_STRIDE + (attr - GX_VA_POS)), stride);
}

void GXInvalidateVtxCache() {
    cpu().put8(CMD_INVAL_VTX);
}

// --- immediate mode ----------------------------------------------------------------------------------------

void GXBegin(GXPrimitive type, GXVtxFmt fmt, u16 nverts) {
    gx::Shadow& s = shadow();
    // Closes a primitive left open, so its byte count is checked before the counters below are
    // overwritten.
    if (s.inBegin) GXEnd();
    if (fmt >= GX_MAX_VTXFMT) {
        gx::misuse("GXBegin with vertex format %d", fmt);
        fmt = GX_VTXFMT0;
    }
    encode_primitive(cpu(), type, fmt, nverts);
    // With no vertices there is nothing to check, so the primitive isn't marked open and GXEnd
    // returns early.
    s.inBegin = nverts != 0;
    // Taken after encode_primitive so that the command header isn't counted as vertex data.
    s.beginStart = cpu().total_written();
    // The size is fixed here: 3 vertices of 16 bytes expect 48, and later descriptor changes don't
    // alter that. Widening first keeps the product from overflowing.
    s.beginBytes = u64(nverts) * gx::shadow_vertex_size(fmt);
}

void GXEnd() {
    gx::Shadow& s = shadow();
    // Makes a second GXEnd, or one without GXBegin, do nothing.
    if (!s.inBegin) return;
    s.inBegin = false;
    u64 written = cpu().total_written() - s.beginStart;
    // Compares totals alone, so two attributes swapped or given in another type of equal size go
    // unnoticed.
    if (written != s.beginBytes)
        gx::misuse("GXEnd: %llu bytes of vertex data written where the descriptor needs %llu",
                   static_cast<unsigned long long>(written), static_cast<unsigned long long>(s.beginBytes));
    gx::gpu().nudge();
}

// Components go out in x, y, z order, 12 bytes here. No tag marks them as a position, so the
// descriptor alone decides how they are read.
void GXPosition3f32(f32 x, f32 y, f32 z) {
    cpu().putf32(x);
    cpu().putf32(y);
    cpu().putf32(z);
}
void GXPosition3u16(u16 x, u16 y, u16 z) {
    cpu().put16(x);
    cpu().put16(y);
    cpu().put16(z);
}
void GXPosition3s16(s16 x, s16 y, s16 z) {
    // The cast keeps the bit pattern: -1 goes out as 0xFFFF.
    GXPosition3u16(static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(z));
}
void GXPosition3u8(u8 x, u8 y, u8 z) {
    cpu().put8(x);
    cpu().put8(y);
    cpu().put8(z);
}
void GXPosition3s8(s8 x, s8 y, s8 z) {
    GXPosition3u8(static_cast<u8>(x), static_cast<u8>(y), static_cast<u8>(z));
}
void GXPosition2f32(f32 x, f32 y) {
    cpu().putf32(x);
    cpu().putf32(y);
}
void GXPosition2u16(u16 x, u16 y) {
    cpu().put16(x);
    cpu().put16(y);
}
void GXPosition2s16(s16 x, s16 y) {
    GXPosition2u16(static_cast<u16>(x), static_cast<u16>(y));
}
void GXPosition2u8(u8 x, u8 y) {
    cpu().put8(x);
    cpu().put8(y);
}
void GXPosition2s8(s8 x, s8 y) {
    GXPosition2u8(static_cast<u8>(x), static_cast<u8>(y));
}
// Sends an index into the array set by GXSetArray; its width must match the descriptor, GX_INDEX16
// here and GX_INDEX8 for the 8-bit form.
void GXPosition1x16(u16 index) {
    cpu().put16(index);
}
void GXPosition1x8(u8 index) {
    cpu().put8(index);
}

void GXNormal3f32(f32 x, f32 y, f32 z) {
    // Normals are written just like positions, so the position writers are reused.
    GXPosition3f32(x, y, z);
}
void GXNormal3s16(s16 x, s16 y, s16 z) {
    GXPosition3s16(x, y, z);
}
void GXNormal3s8(s8 x, s8 y, s8 z) {
    GXPosition3s8(x, y, z);
}
void GXNormal1x16(u16 index) {
    cpu().put16(index);
}
void GXNormal1x8(u8 index) {
    cpu().put8(index);
}

void GXColor4u8(u8 r, u8 g, u8 b, u8 a) {
    // Red takes the top byte: 1, 2, 3, 4 sends the same word as GXColor1u32(0x01020304).
    cpu().put32((u32(r) << 24) | (u32(g) << 16) | (u32(b) << 8) | a);
}
void GXColor3u8(u8 r, u8 g, u8 b) {
    // Three bytes with no alpha and no padding.
    cpu().put8(r);
    cpu().put8(g);
    cpu().put8(b);
}
void GXColor1u32(u32 rgba) {
    cpu().put32(rgba);
}
void GXColor1u16(u16 packed) {
    cpu().put16(packed);
}
void GXColor1x16(u16 index) {
    cpu().put16(index);
}
void GXColor1x8(u8 index) {
    cpu().put8(index);
}

void GXTexCoord2f32(f32 s, f32 t) {
    // Two components in the same form as a two-component position.
    GXPosition2f32(s, t);
}
void GXTexCoord2s16(s16 s, s16 t) {
    GXPosition2s16(s, t);
}
void GXTexCoord2u16(u16 s, u16 t) {
    GXPosition2u16(s, t);
}
void GXTexCoord2s8(s8 s, s8 t) {
    GXPosition2s8(s, t);
}
void GXTexCoord2u8(u8 s, u8 t) {
    GXPosition2u8(s, t);
}
void GXTexCoord1f32(f32 s) {
    cpu().putf32(s);
}
void GXTexCoord1s16(s16 s) {
    cpu().put16(static_cast<u16>(s));
}
void GXTexCoord1u16(u16 s) {
    cpu().put16(s);
}
void GXTexCoord1x16(u16 index) {
    cpu().put16(index);
}
void GXTexCoord1x8(u8 index) {
    cpu().put8(index);
}

void GXMatrixIndex1u8(u8 index) {
    // One byte, as matrix indices are always direct; they come before the position in each vertex.
    cpu().put8(index);
}
