#pragma once
// The command stream of the graphics processor: opcodes, register numbers and field layouts, defined
// once. The API shim encodes with these descriptions, the decoder and the journal decode with them,
// and fixture writers (tools/) that build display lists use them too.
//
// Stream commands (all multi-byte values big-endian):
//   0x00                         NOP (padding)
//   0x08 reg:8 value:32          CP (vertex loader) register load
//   0x10 count-1:16 addr:16 w*   XF (transform unit) load of `count` 32-bit words at `addr`
//   0x20/0x28/0x30/0x38 index:16 (n-1:4 addr:12)
//                                XF load of n words from the position-matrix / normal-matrix /
//                                texture-matrix / light array (CP arrays 12..15) element `index`
//   0x40 addr:32 size:32         call a display list
//   0x48                         invalidate the vertex cache
//   0x61 reg:8 value:24          BP (pixel, texture and copy) register load
//   0x80..0xBF count:16 vertex*  primitive; bits 3..7 the primitive (GXPrimitive), bits 0..2 the vertex
//                                format; the vertices follow in descriptor order
// Addresses wider than a BP value go as two loads: BP_ADDR_HI latches bits 16..31, and the register
// that takes the address carries bits 0..15.
//
// Numbers and layouts past the opcodes, the transform-unit memory map and the enumerations are this
// layer's own.

#include "platform/types.h"

namespace gxreg {

// A bit field inside a register value.
struct Field {
    u8 shift;
    u8 width;
    constexpr u32 mask() const { return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u); }
    constexpr u32 get(u32 v) const { return (v >> shift) & mask(); }
    constexpr u32 put(u32 x) const { return (x & mask()) << shift; }
    // Sign-extended read of a two's-complement field.
    constexpr s32 gets(u32 v) const {
        u32 x = get(v);
        u32 sign = 1u << (width - 1);
        return static_cast<s32>(x ^ sign) - static_cast<s32>(sign);
    }
};

// --- opcodes ------------------------------------------------------------------------------------------
constexpr u8 CMD_NOP = 0x00;
constexpr u8 CMD_LOAD_CP = 0x08;
constexpr u8 CMD_LOAD_XF = 0x10;
constexpr u8 CMD_LOAD_INDX_POS = 0x20;
constexpr u8 CMD_LOAD_INDX_NRM = 0x28;
constexpr u8 CMD_LOAD_INDX_TEX = 0x30;
constexpr u8 CMD_LOAD_INDX_LIGHT = 0x38;
constexpr u8 CMD_CALL_DL = 0x40;
constexpr u8 CMD_INVAL_VTX = 0x48;
constexpr u8 CMD_LOAD_BP = 0x61;
constexpr u8 CMD_PRIM_MASK = 0xF8; // primitive = byte & mask, vertex format = byte & 7
constexpr u8 CMD_VAT_MASK = 0x07;

constexpr u32 LEN_CP = 6;
constexpr u32 LEN_XF_HEADER = 5;
constexpr u32 LEN_INDX = 5;
constexpr u32 LEN_CALL_DL = 9;
constexpr u32 LEN_BP = 5;
constexpr u32 LEN_PRIM_HEADER = 3;

constexpr Field INDX_ADDR{0, 12};
constexpr Field INDX_COUNT_M1{12, 4};

// --- CP registers -------------------------------------------------------------------------------------
// Attribute format of (vertex format f, attribute a), a = GX_VA_POS..GX_VA_TEX7: register 12f + a - 9.
constexpr u8 CP_VAT_BASE = 0x00; // .. 0x5F
constexpr u8 cp_vat(u32 fmt, u32 attr) {
    return static_cast<u8>(CP_VAT_BASE + fmt * 12 + (attr - 9));
}
constexpr Field VAT_CNT{0, 2};
constexpr Field VAT_TYPE{2, 3};
constexpr Field VAT_FRAC{5, 5};

// Vertex descriptor: 2 bits (GXAttrType) per attribute; matrix indices are 1 bit (direct or none).
constexpr u8 CP_VCD_LO = 0x60; // bit 0 PNMTXIDX, bits 1..8 TEX0..7MTXIDX, POS 9-10, NRM 11-12,
                               // CLR0 13-14, CLR1 15-16
constexpr u8 CP_VCD_HI = 0x61; // TEXn at bits 2n..2n+1
constexpr Field VCD_MTXIDX(u32 attr) {
    return Field{static_cast<u8>(attr), 1};
} // attr 0..8
constexpr Field VCD_POS{9, 2};
constexpr Field VCD_NRM{11, 2};
constexpr Field VCD_CLR0{13, 2};
constexpr Field VCD_CLR1{15, 2};
constexpr Field VCD_TEX(u32 n) {
    return Field{static_cast<u8>(2 * n), 2};
}

// Arrays: index i = attribute - GX_VA_POS (0..11), then 12..15 the position-matrix, normal-matrix,
// texture-matrix and light arrays (GX_POS_MTX_ARRAY..GX_LIGHT_ARRAY).
constexpr u8 CP_ARRAY_BASE = 0xA0;   // + i: 32-bit console address
constexpr u8 CP_ARRAY_STRIDE = 0xB0; // + i: stride in bytes (8 bits)

// --- XF registers (addresses 0x1000 and up) -------------------------------------------------------
constexpr u16 XF_REG_BASE = 0x1000;
constexpr u16 XF_NUM_CHANS = 0x1009;
constexpr u16 XF_AMB0 = 0x100A; // RGBA, red in the top byte
constexpr u16 XF_AMB1 = 0x100B;
constexpr u16 XF_MAT0 = 0x100C;
constexpr u16 XF_MAT1 = 0x100D;
constexpr u16 XF_CHAN_CTRL = 0x100E; // + GxChannelIndex (colour 0, colour 1, alpha 0, alpha 1)
constexpr Field CHAN_MATSRC{0, 1};
constexpr Field CHAN_ENABLE{1, 1};
constexpr Field CHAN_AMBSRC{2, 1};
constexpr Field CHAN_DIFFFN{3, 2};
constexpr Field CHAN_ATTNFN{5, 2};
constexpr Field CHAN_LIGHTS{7, 8};
constexpr u16 XF_MTX_INDEX_A = 0x1018; // position id, texture ids 0..3
constexpr u16 XF_MTX_INDEX_B = 0x1019; // texture ids 4..7
constexpr Field MTXIDX_POS{0, 6};
constexpr Field MTXIDX_TEX_A(u32 n) {
    return Field{static_cast<u8>(6 + 6 * n), 6};
} // n 0..3
constexpr Field MTXIDX_TEX_B(u32 n) {
    return Field{static_cast<u8>(6 * (n - 4)), 6};
} // n 4..7
constexpr u16 XF_VIEWPORT = 0x101A;   // 6 floats: left, top, width, height, near, far
constexpr u16 XF_PROJECTION = 0x1020; // 6 floats, then the type
constexpr u16 XF_PROJECTION_TYPE = 0x1026;
constexpr u16 XF_NUM_TEXGENS = 0x103F;
constexpr u16 XF_TEXGEN = 0x1040; // + coordinate
constexpr Field TEXGEN_TYPE{0, 4};
constexpr Field TEXGEN_SRC{4, 5};
constexpr Field TEXGEN_BUMP_SRC{9, 3};
constexpr Field TEXGEN_BUMP_LIGHT{12, 3};
constexpr u16 XF_TEXGEN_POST = 0x1050; // + coordinate
constexpr Field POST_MTX{0, 7};
constexpr Field POST_NORMALIZE{8, 1};
constexpr u16 XF_REG_END = 0x1058;

// Light memory: light n at 0x600 + 16n: 3 unused words, colour, a0 a1 a2, k0 k1 k2, px py pz, dx dy dz.
constexpr u32 LIGHT_COLOR = 3;
constexpr u32 LIGHT_A = 4;
constexpr u32 LIGHT_K = 7;
constexpr u32 LIGHT_POS = 10;
constexpr u32 LIGHT_DIR = 13;

// --- BP registers ------------------------------------------------------------------------------------
constexpr u8 BP_NUM_TEV = 0x00; // stages - 1
constexpr Field NUM_TEV_M1{0, 4};
constexpr u8 BP_NUM_IND = 0x01;
constexpr u8 BP_CULL = 0x02;
constexpr u8 BP_SCISSOR_TL = 0x03; // left 0..11, top 12..23
constexpr u8 BP_SCISSOR_BR = 0x04; // right, bottom (exclusive)
constexpr Field XY_X{0, 12};
constexpr Field XY_Y{12, 12};
constexpr u8 BP_ALPHA_COMPARE = 0x05;
constexpr Field AC_COMP0{0, 3};
constexpr Field AC_REF0{3, 8};
constexpr Field AC_OP{11, 2};
constexpr Field AC_COMP1{13, 3};
constexpr Field AC_REF1{16, 8};
constexpr u8 BP_BLEND = 0x06;
constexpr Field BLEND_MODE{0, 3};
constexpr Field BLEND_SRC{3, 3};
constexpr Field BLEND_DST{6, 3};
constexpr Field BLEND_LOGIC{9, 4};
constexpr u8 BP_COLOR_UPDATE = 0x07;
constexpr u8 BP_ALPHA_UPDATE = 0x08;
constexpr u8 BP_DITHER = 0x09;
constexpr u8 BP_ZMODE = 0x0A;
constexpr Field Z_ENABLE{0, 1};
constexpr Field Z_FUNC{1, 3};
constexpr Field Z_UPDATE{4, 1};
constexpr u8 BP_ZCOMPLOC = 0x0B;
constexpr u8 BP_PIXEL_FMT = 0x0C;
constexpr Field PIX_FMT{0, 3};
constexpr Field PIX_ZFMT{3, 3};
constexpr u8 BP_TEX_INVALIDATE = 0x0D;
constexpr u8 BP_DRAW_SYNC = 0x0E; // token, raises the draw-sync interrupt
constexpr u8 BP_DRAW_DONE = 0x0F; // raises the draw-done interrupt
constexpr u8 BP_IND_ORDER = 0x10; // + indirect stage: coordinate 0..3, map 4..7
constexpr Field IND_COORD{0, 4};
constexpr Field IND_MAP{4, 4};
constexpr u8 BP_IND_SCALE = 0x14; // + indirect stage: s 0..3, t 4..7
constexpr Field IND_SCALE_S{0, 4};
constexpr Field IND_SCALE_T{4, 4};
constexpr u8 BP_IND_MTX = 0x18; // + 3 * matrix + column: rows 0 and 1 as s1.10, 2 bits of (exp + 17)
constexpr Field INDMTX_M0{0, 11};
constexpr Field INDMTX_M1{11, 11};
constexpr Field INDMTX_EXP{22, 2};
constexpr u8 BP_PIXMODE_SYNC = 0x21;
constexpr u8 BP_ADDR_HI = 0x22;    // bits 16..31 of the next address
constexpr u8 BP_SWAP_TABLE = 0x23; // + table: r 0..1, g 2..3, b 4..5, a 6..7
constexpr Field SWAP_CH(u32 c) {
    return Field{static_cast<u8>(2 * c), 2};
}
constexpr u8 BP_FOG_TYPE = 0x27;
constexpr u8 BP_FOG_COLOR = 0x28; // r 16..23, g 8..15, b 0..7
constexpr u8 BP_FOG_PARAM = 0x29; // + 2k (bits 16..31 of float k) and + 2k + 1 (bits 0..15):
                                  // k = 0 start, 1 end, 2 near, 3 far
constexpr u8 BP_FOG_RANGE = 0x31; // enable 0, centre 1..16
constexpr Field FOGR_ENABLE{0, 1};
constexpr Field FOGR_CENTER{1, 16};
constexpr u8 BP_FOG_RANGE_K = 0x32;    // + i: table entries 2i (0..11) and 2i + 1 (12..23)
constexpr u8 BP_SAMPLE_PATTERN = 0x37; // + k: pairs 3k..3k+2, x and y 4 bits each
constexpr u8 BP_LOAD_TLUT = 0x3B;      // slot 0..4, format 5..6, entries - 1 7..20
constexpr Field TLUT_SLOT{0, 5};
constexpr Field TLUT_FMT{5, 2};
constexpr Field TLUT_COUNT_M1{7, 14};
constexpr u8 BP_LOAD_TLUT_ADDR = 0x3C; // address bits 0..15; performs the load
constexpr u8 BP_TEV_ORDER = 0x40;      // + stage
constexpr Field ORDER_COORD{0, 4};     // 15 = none
constexpr Field ORDER_MAP{4, 4};       // 15 = none
constexpr Field ORDER_ENABLE{8, 1};
constexpr Field ORDER_CHAN{9, 4};    // 15 = none
constexpr u8 BP_TEV_COLOR_IN = 0x50; // + stage: a b c d, 4 bits each
constexpr Field CIN(u32 i) {
    return Field{static_cast<u8>(4 * i), 4};
}
constexpr u8 BP_TEV_COLOR_OP = 0x60; // + stage
constexpr Field OP_OP{0, 4};
constexpr Field OP_BIAS{4, 2};
constexpr Field OP_SCALE{6, 2};
constexpr Field OP_CLAMP{8, 1};
constexpr Field OP_OUT{9, 2};
constexpr u8 BP_TEV_ALPHA_IN = 0x70; // + stage: a b c d, 3 bits each
constexpr Field AIN(u32 i) {
    return Field{static_cast<u8>(3 * i), 3};
}
constexpr u8 BP_TEV_ALPHA_OP = 0x80; // + stage, as the colour operation
constexpr u8 BP_TEV_KSEL = 0x90;     // + stage: colour 0..4, alpha 5..9
constexpr Field KSEL_C{0, 5};
constexpr Field KSEL_A{5, 5};
constexpr u8 BP_TEV_SWAP = 0xA0; // + stage: rasterised 0..1, texture 2..3
constexpr Field SWAP_RAS{0, 2};
constexpr Field SWAP_TEX{2, 2};
constexpr u8 BP_TEV_IND = 0xB0; // + stage
constexpr Field TIND_STAGE{0, 2};
constexpr Field TIND_FORMAT{2, 2};
constexpr Field TIND_BIAS{4, 3};
constexpr Field TIND_ALPHA{7, 2};
constexpr Field TIND_MTX{9, 4};
constexpr Field TIND_WRAPS{13, 3};
constexpr Field TIND_WRAPT{16, 3};
constexpr Field TIND_ADDPREV{19, 1};
constexpr Field TIND_UTCLOD{20, 1};
constexpr u8 BP_TEV_REG_RA = 0xC0; // + register: r 0..10, a 11..21 (signed)
constexpr u8 BP_TEV_REG_BG = 0xC4; // + register: b 0..10, g 11..21 (signed)
constexpr Field REG_LO{0, 11};
constexpr Field REG_HI{11, 11};
constexpr u8 BP_KCOLOR_RA = 0xC8; // + constant: r 0..7, a 8..15
constexpr u8 BP_KCOLOR_BG = 0xCC; // + constant: b 0..7, g 8..15
constexpr Field K_LO{0, 8};
constexpr Field K_HI{8, 8};
constexpr u8 BP_DISP_SRC_TL = 0xD0; // XY
constexpr u8 BP_DISP_SRC_WH = 0xD1; // XY (width, height)
constexpr u8 BP_DISP_DST = 0xD2;    // stride in pixels
constexpr u8 BP_DISP_YSCALE = 0xD3; // 256 / scale, 1..512 (10 bits)
constexpr u8 BP_TEX_SRC_TL = 0xD4;
constexpr u8 BP_TEX_SRC_WH = 0xD5;
constexpr u8 BP_TEX_DST_WH = 0xD6;
constexpr u8 BP_TEX_DST_FMT = 0xD7; // format 0..7, mipmap 8
constexpr Field TEXDST_FMT{0, 8};
constexpr Field TEXDST_MIP{8, 1};
constexpr u8 BP_CLEAR_AR = 0xD8; // a 0..7, r 8..15
constexpr u8 BP_CLEAR_GB = 0xD9; // g 0..7, b 8..15
constexpr u8 BP_CLEAR_Z = 0xDA;
constexpr u8 BP_COPY_FILTER0 = 0xDB; // aa 0, vf 1, coefficients 0..2 at 2, 8, 14 (6 bits)
constexpr u8 BP_COPY_FILTER1 = 0xDC; // coefficients 3..6 at 0, 6, 12, 18
constexpr Field CF_AA{0, 1};
constexpr Field CF_VF{1, 1};
constexpr Field CF0_COEF(u32 i) {
    return Field{static_cast<u8>(2 + 6 * i), 6};
} // i 0..2
constexpr Field CF1_COEF(u32 i) {
    return Field{static_cast<u8>(6 * (i - 3)), 6};
} // i 3..6
constexpr u8 BP_COPY_GAMMA = 0xDD;
constexpr u8 BP_COPY_CLAMP = 0xDE;
constexpr u8 BP_COPY_EXEC = 0xDF; // address bits 0..15, texture copy 16, clear 17
constexpr Field COPY_ADDR_LO{0, 16};
constexpr Field COPY_TEX{16, 1};
constexpr Field COPY_CLEAR{17, 1};
constexpr u8 BP_TEX_BASE = 0xE0; // + 4 * map + k
constexpr u8 TEX_MODE0 = 0;      // wrap, filters, bias
constexpr u8 TEX_MODE1 = 1;      // lod range, palette, mipmap
constexpr u8 TEX_IMAGE = 2;      // size and format
constexpr u8 TEX_ADDR = 3;       // address bits 0..15; performs the load
constexpr u8 bp_tex(u32 map, u32 k) {
    return static_cast<u8>(BP_TEX_BASE + 4 * map + k);
}
constexpr Field TM0_WRAPS{0, 2};
constexpr Field TM0_WRAPT{2, 2};
constexpr Field TM0_MAG{4, 1};
constexpr Field TM0_MIN{5, 3};
constexpr Field TM0_EDGELOD{8, 1};
constexpr Field TM0_BIASCLAMP{9, 1};
constexpr Field TM0_ANISO{10, 2};
constexpr Field TM0_BIAS{12, 10}; // signed, 1/32 steps
constexpr Field TM1_MINLOD{0, 8}; // 1/16 steps
constexpr Field TM1_MAXLOD{8, 8};
constexpr Field TM1_TLUT{16, 5};
constexpr Field TM1_MIPMAP{21, 1};
constexpr Field TIMG_WIDTH_M1{0, 10};
constexpr Field TIMG_HEIGHT_M1{10, 10};
constexpr Field TIMG_FORMAT{20, 4};
constexpr Field ADDR_LO{0, 16};

constexpr u32 NONE4 = 15; // "none" in a 4-bit id field

// --- command encoders ---------------------------------------------------------------------------------
// The bytes of each command, written to any `out` with put8, put16 and put32 (big-endian): the API
// shim's FIFO and the command-stream writer of tools/gxstream.
template <typename Out> void encode_cp(Out& out, u8 reg, u32 value) {
    out.put8(CMD_LOAD_CP);
    out.put8(reg);
    out.put32(value);
}
template <typename Out> void encode_bp(Out& out, u8 reg, u32 value) {
    out.put8(CMD_LOAD_BP);
    out.put32((u32(reg) << 24) | (value & 0xFFFFFF));
}
// A 32-bit address: BP_ADDR_HI latches bits 16..31, then `reg` takes bits 0..15 and `otherBits`.
template <typename Out> void encode_bp_addr(Out& out, u8 reg, u32 addr, u32 otherBits) {
    encode_bp(out, BP_ADDR_HI, addr >> 16);
    encode_bp(out, reg, (addr & 0xFFFF) | otherBits);
}
// Nothing for no words.
template <typename Out> void encode_xf(Out& out, u16 addr, const u32* words, u32 count) {
    if (count == 0) return;
    out.put8(CMD_LOAD_XF);
    out.put16(static_cast<u16>(count - 1));
    out.put16(addr);
    for (u32 i = 0; i < count; ++i)
        out.put32(words[i]);
}
template <typename Out> void encode_xf_indexed(Out& out, u8 opcode, u16 index, u32 count, u32 addr) {
    out.put8(opcode);
    out.put16(index);
    out.put16(static_cast<u16>(INDX_COUNT_M1.put(count - 1) | INDX_ADDR.put(addr)));
}
template <typename Out> void encode_call_list(Out& out, u32 addr, u32 size) {
    out.put8(CMD_CALL_DL);
    out.put32(addr);
    out.put32(size);
}
// A primitive's header; the vertices follow.
template <typename Out> void encode_primitive(Out& out, u32 primitive, u32 vtxFmt, u16 vertices) {
    out.put8(static_cast<u8>((primitive & CMD_PRIM_MASK) | (vtxFmt & CMD_VAT_MASK)));
    out.put16(vertices);
}

} // namespace gxreg
