/*
 * Names the numbers that pass between drawing code, the encoded command stream and whatever reads
 * that stream back. The enums are unscoped, so their names share one scope and convert to integers
 * for packing, while turning an integer back into an enum needs a cast. Some enums hold several
 * overlapping numberings, so a value has meaning only beside the attribute, combiner or factor it
 * was set for. Others are built from bit fields or fixed steps that callers can compute with, so
 * renumbering one entry can break arithmetic as well as the stored stream. The MAX names that
 * close a run from zero are counts for sizing arrays, and the 0xFF names lie outside those arrays.
 */
#pragma once
// Every numeric code of the graphics-processor interface, defined once. The API (gx.h), the command
// stream encoder and decoder, the journal and the rasteriser all use these names.
//
// Values the game's data and code depend on (attribute numbers, component counts and types, texture
// and palette formats, texture-environment arguments, blend factors, compare functions, matrix slots
// 60 and 125, primitive opcodes) are fixed; the remaining codes are this layer's own and stable.

#include "platform/types.h"

extern "C++" {

// A plain byte, not bool: storing 2 keeps 2, which is true in a condition yet unequal to GX_TRUE.
typedef u8 GXBool;
constexpr GXBool GX_FALSE = 0;
constexpr GXBool GX_TRUE = 1;
constexpr GXBool GX_DISABLE = 0;
constexpr GXBool GX_ENABLE = 1;

// --- vertex attributes ------------------------------------------------------------------------------
typedef enum _GXAttr {
    // Ascending attribute number is also the order in which a vertex's components follow one
    // another in the stream: matrix indices, position, normal, colours, texture coordinates.
    GX_VA_PNMTXIDX = 0,
    GX_VA_TEX0MTXIDX = 1,
    GX_VA_TEX1MTXIDX = 2,
    GX_VA_TEX2MTXIDX = 3,
    GX_VA_TEX3MTXIDX = 4,
    GX_VA_TEX4MTXIDX = 5,
    GX_VA_TEX5MTXIDX = 6,
    GX_VA_TEX6MTXIDX = 7,
    GX_VA_TEX7MTXIDX = 8,
    GX_VA_POS = 9,
    GX_VA_NRM = 10,
    GX_VA_CLR0 = 11,
    GX_VA_CLR1 = 12,
    GX_VA_TEX0 = 13,
    GX_VA_TEX1 = 14,
    GX_VA_TEX2 = 15,
    GX_VA_TEX3 = 16,
    GX_VA_TEX4 = 17,
    GX_VA_TEX5 = 18,
    GX_VA_TEX6 = 19,
    GX_VA_TEX7 = 20,
    // 21 to 24 name arrays for indexed matrix and light loads, not vertex components. They
    // continue the run that starts at GX_VA_POS, so attribute minus 9 numbers the arrays from 0 to
    // 15 (GX_LIGHT_ARRAY: 24 - 9 = 15).
    GX_POS_MTX_ARRAY = 21,
    GX_NRM_MTX_ARRAY = 22,
    GX_TEX_MTX_ARRAY = 23,
    GX_LIGHT_ARRAY = 24,
    // Normal, binormal and tangent together. It takes the normal's place in the vertex despite its
    // higher number, which is why Shadow::vcd keeps it equal to GX_VA_NRM.
    GX_VA_NBT = 25,
    GX_VA_MAX_ATTR = 26,
    // Ends attribute lists. It must be tested before indexing, because a table of GX_VA_MAX_ATTR
    // entries stops at 25.
    GX_VA_NULL = 0xFF
} GXAttr;

// Fits two bits. GX_DIRECT puts the data itself in the vertex; the indexed types put one or two
// bytes there that select an element of the attribute's array.
typedef enum _GXAttrType { GX_NONE = 0, GX_DIRECT = 1, GX_INDEX8 = 2, GX_INDEX16 = 3 } GXAttrType;

// Four numberings in one type, chosen by the attribute: 1 means XYZ for a position, NBT for a
// normal, RGBA for a colour and ST for a texture coordinate.
typedef enum _GXCompCnt {
    GX_POS_XY = 0,
    GX_POS_XYZ = 1,
    GX_NRM_XYZ = 0,
    GX_NRM_NBT = 1,
    // The same nine components as GX_NRM_NBT, but indexed data carries a separate index for each
    // of the three vectors, so the vertex grows by two more indices.
    GX_NRM_NBT3 = 2,
    GX_CLR_RGB = 0,
    GX_CLR_RGBA = 1,
    GX_TEX_S = 0,
    GX_TEX_ST = 1
} GXCompCnt;

// Two numberings: 0 to 4 for numeric components, 0 to 5 for packed colours. Value 3 is two bytes
// per component as GX_S16 but two bytes for a whole colour as GX_RGBA4. Colour sizes for 0 to 5
// are 2, 3, 4, 2, 3 and 4 bytes.
typedef enum _GXCompType {
    GX_U8 = 0,
    GX_S8 = 1,
    GX_U16 = 2,
    GX_S16 = 3,
    GX_F32 = 4,
    GX_RGB565 = 0,
    GX_RGB8 = 1,
    GX_RGBX8 = 2,
    GX_RGBA4 = 3,
    GX_RGBA6 = 4,
    GX_RGBA8 = 5
} GXCompType;

typedef enum _GXVtxFmt {
    GX_VTXFMT0 = 0,
    GX_VTXFMT1,
    GX_VTXFMT2,
    GX_VTXFMT3,
    GX_VTXFMT4,
    GX_VTXFMT5,
    GX_VTXFMT6,
    GX_VTXFMT7,
    GX_MAX_VTXFMT
} GXVtxFmt;

// Primitive opcodes; the low 3 bits of the command byte carry the vertex format.
typedef enum _GXPrimitive {
    // Each opcode is a multiple of 8, leaving room for the format: triangles in format 2 are 0x90
    // | 2 = 0x92, and masking with 0xF8 and 7 splits them again.
    GX_QUADS = 0x80,
    GX_TRIANGLES = 0x90,
    GX_TRIANGLESTRIP = 0x98,
    GX_TRIANGLEFAN = 0xA0,
    GX_LINES = 0xA8,
    GX_LINESTRIP = 0xB0,
    GX_POINTS = 0xB8
} GXPrimitive;

// --- matrices -----------------------------------------------------------------------------------
// Position/normal matrix n sits at row 3n of the transform unit's matrix memory; texture matrices
// follow the ten position matrices; 60 is the identity. Post-transform matrices have ids 64 + 3k.
typedef enum _GXPosNrmMtx {
    // The value is the starting row, not the matrix number, so loops step by 3. A row holds four
    // floats; matrix 9 fills rows 27 to 29, directly below GX_TEXMTX0.
    GX_PNMTX0 = 0,
    GX_PNMTX1 = 3,
    GX_PNMTX2 = 6,
    GX_PNMTX3 = 9,
    GX_PNMTX4 = 12,
    GX_PNMTX5 = 15,
    GX_PNMTX6 = 18,
    GX_PNMTX7 = 21,
    GX_PNMTX8 = 24,
    GX_PNMTX9 = 27
} GXPosNrmMtx;

typedef enum _GXTexMtx {
    // Texture matrices share row numbering with the position matrices, so n is at 30 + 3n:
    // GX_TEXMTX4 = 30 + 12 = 42. The last one ends at row 59, just before the identity.
    GX_TEXMTX0 = 30,
    GX_TEXMTX1 = 33,
    GX_TEXMTX2 = 36,
    GX_TEXMTX3 = 39,
    GX_TEXMTX4 = 42,
    GX_TEXMTX5 = 45,
    GX_TEXMTX6 = 48,
    GX_TEXMTX7 = 51,
    GX_TEXMTX8 = 54,
    GX_TEXMTX9 = 57,
    GX_IDENTITY = 60
} GXTexMtx;

typedef enum _GXPTTexMtx {
    GX_PTTEXMTX0 = 64,
    GX_PTTEXMTX1 = 67,
    GX_PTTEXMTX2 = 70,
    GX_PTTEXMTX3 = 73,
    GX_PTTEXMTX4 = 76,
    GX_PTTEXMTX5 = 79,
    GX_PTTEXMTX6 = 82,
    GX_PTTEXMTX7 = 85,
    GX_PTTEXMTX8 = 88,
    GX_PTTEXMTX9 = 91,
    GX_PTTEXMTX10 = 94,
    GX_PTTEXMTX11 = 97,
    GX_PTTEXMTX12 = 100,
    GX_PTTEXMTX13 = 103,
    GX_PTTEXMTX14 = 106,
    GX_PTTEXMTX15 = 109,
    GX_PTTEXMTX16 = 112,
    GX_PTTEXMTX17 = 115,
    GX_PTTEXMTX18 = 118,
    GX_PTTEXMTX19 = 121,
    // Breaks the 3k step, which would give 124. Counted from 64 it is row 61, so its three rows
    // are 61 to 63, the end of a 64-row memory.
    GX_PTIDENTITY = 125
} GXPTTexMtx;

// Says how many rows are loaded, three or two. A matrix loaded as 2x4 leaves the third row of its
// slot as it was.
typedef enum _GXTexMtxType { GX_MTX3x4 = 0, GX_MTX2x4 = 1 } GXTexMtxType;

typedef enum _GXProjectionType { GX_PERSPECTIVE = 0, GX_ORTHOGRAPHIC = 1 } GXProjectionType;

// --- texture coordinate generation ------------------------------------------------------------
typedef enum _GXTexCoordID {
    GX_TEXCOORD0 = 0,
    GX_TEXCOORD1,
    GX_TEXCOORD2,
    GX_TEXCOORD3,
    GX_TEXCOORD4,
    GX_TEXCOORD5,
    GX_TEXCOORD6,
    GX_TEXCOORD7,
    GX_MAX_TEXCOORD,
    GX_TEXCOORD_NULL = 0xFF
} GXTexCoordID;

typedef enum _GXTexGenType {
    GX_TG_MTX3x4 = 0,
    GX_TG_MTX2x4 = 1,
    // Bump entries are 2 + light number, so GX_TG_BUMP5 is 7 and light 7 ends at 9, right before
    // GX_TG_SRTG.
    GX_TG_BUMP0 = 2,
    GX_TG_BUMP1,
    GX_TG_BUMP2,
    GX_TG_BUMP3,
    GX_TG_BUMP4,
    GX_TG_BUMP5,
    GX_TG_BUMP6,
    GX_TG_BUMP7,
    GX_TG_SRTG = 10
} GXTexGenType;

typedef enum _GXTexGenSrc {
    GX_TG_POS = 0,
    GX_TG_NRM = 1,
    GX_TG_BINRM = 2,
    GX_TG_TANGENT = 3,
    GX_TG_TEX0 = 4,
    GX_TG_TEX1,
    GX_TG_TEX2,
    GX_TG_TEX3,
    GX_TG_TEX4,
    GX_TG_TEX5,
    GX_TG_TEX6,
    GX_TG_TEX7,
    // Reads a coordinate generated earlier, 12 + n, unlike GX_TG_TEX0 and its successors, which
    // read vertex input. The run stops at 6 because coordinate 7 is generated last and has no
    // later one to feed.
    GX_TG_TEXCOORD0 = 12,
    GX_TG_TEXCOORD1,
    GX_TG_TEXCOORD2,
    GX_TG_TEXCOORD3,
    GX_TG_TEXCOORD4,
    GX_TG_TEXCOORD5,
    GX_TG_TEXCOORD6,
    GX_TG_COLOR0 = 19,
    GX_TG_COLOR1 = 20
} GXTexGenSrc;

// --- colour channels and lights ----------------------------------------------------------------
typedef enum _GXChannelID {
    GX_COLOR0 = 0,
    GX_COLOR1 = 1,
    GX_ALPHA0 = 2,
    GX_ALPHA1 = 3,
    // 4 + n addresses a colour and alpha pair at once: GX_COLOR1A1 (5) stands for GX_COLOR1 (1)
    // and GX_ALPHA1 (3). Code that indexes per-channel state must split it first.
    GX_COLOR0A0 = 4,
    GX_COLOR1A1 = 5,
    GX_COLOR_ZERO = 6,
    GX_ALPHA_BUMP = 7,
    GX_ALPHA_BUMPN = 8,
    GX_COLOR_NULL = 0xFF
} GXChannelID;

typedef enum _GXColorSrc { GX_SRC_REG = 0, GX_SRC_VTX = 1 } GXColorSrc;

// Bits rather than indices, so lights can be or-ed into a mask: lights 0 and 3 give 0x009. Light n
// is 1 << n; GX_MAX_LIGHT is the bit past the last light, not a count, and GX_LIGHT_NULL is the
// empty mask.
typedef enum _GXLightID {
    GX_LIGHT0 = 0x001,
    GX_LIGHT1 = 0x002,
    GX_LIGHT2 = 0x004,
    GX_LIGHT3 = 0x008,
    GX_LIGHT4 = 0x010,
    GX_LIGHT5 = 0x020,
    GX_LIGHT6 = 0x040,
    GX_LIGHT7 = 0x080,
    GX_MAX_LIGHT = 0x100,
    GX_LIGHT_NULL = 0
} GXLightID;

typedef enum _GXDiffuseFn { GX_DF_NONE = 0, GX_DF_SIGN = 1, GX_DF_CLAMP = 2 } GXDiffuseFn;

// Zero selects specular attenuation here, so zero-filled state does not mean "none".
typedef enum _GXAttnFn { GX_AF_SPEC = 0, GX_AF_SPOT = 1, GX_AF_NONE = 2 } GXAttnFn;

typedef enum _GXSpotFn {
    GX_SP_OFF = 0,
    GX_SP_FLAT = 1,
    GX_SP_COS = 2,
    GX_SP_COS2 = 3,
    GX_SP_SHARP = 4,
    GX_SP_RING1 = 5,
    GX_SP_RING2 = 6
} GXSpotFn;

typedef enum _GXDistAttnFn {
    GX_DA_OFF = 0,
    GX_DA_GENTLE = 1,
    GX_DA_MEDIUM = 2,
    GX_DA_STEEP = 3
} GXDistAttnFn;

// --- textures and palettes ---------------------------------------------------------------------
typedef enum _GXTexMapID {
    GX_TEXMAP0 = 0,
    GX_TEXMAP1,
    GX_TEXMAP2,
    GX_TEXMAP3,
    GX_TEXMAP4,
    GX_TEXMAP5,
    GX_TEXMAP6,
    GX_TEXMAP7,
    GX_MAX_TEXMAP,
    // Fills the low byte, leaving bit 8 free for GX_TEX_DISABLE: map 3 with sampling off is 0x103,
    // and masking with 0xFF gives the map back.
    GX_TEXMAP_NULL = 0xFF,
    GX_TEX_DISABLE = 0x100 // or-ed into a map id: the stage does not sample
} GXTexMapID;

typedef enum _GXTexFmt {
    GX_TF_I4 = 0x0,
    GX_TF_I8 = 0x1,
    GX_TF_IA4 = 0x2,
    GX_TF_IA8 = 0x3,
    GX_TF_RGB565 = 0x4,
    GX_TF_RGB5A3 = 0x5,
    GX_TF_RGBA8 = 0x6,
    GX_TF_CMPR = 0xE,
    // Colour-indexed formats (GXCITexFmt) share the numbering.
    GX_TF_C4 = 0x8,
    GX_TF_C8 = 0x9,
    GX_TF_C14X2 = 0xA,
    // Formats of texture copies only (the copy converts the frame buffer into them).
    GX_TF_Z8 = 0x11,
    // The low four bits repeat the colour format with the same texel size: 0x13 pairs with
    // GX_TF_IA8 (3), and 0x16 with GX_TF_RGBA8 (6).
    GX_TF_Z16 = 0x13,
    GX_TF_Z24X8 = 0x16,
    GX_CTF_R4 = 0x20,
    GX_CTF_RA4 = 0x22,
    GX_CTF_RA8 = 0x23,
    GX_CTF_A8 = 0x27,
    GX_CTF_R8 = 0x28,
    GX_CTF_G8 = 0x29,
    GX_CTF_B8 = 0x2A,
    GX_CTF_RG8 = 0x2B,
    GX_CTF_GB8 = 0x2C,
    // Depth copies into bytes of the depth value: 4 bits, the middle or low byte, the low 16 bits.
    GX_CTF_Z4 = 0x30,
    // Depth variants are the colour copy code plus 0x10: 0x39 matches GX_CTF_G8 (0x29) and 0x3A
    // matches GX_CTF_B8 (0x2A), the middle and low bytes of a 24-bit value.
    GX_CTF_Z8M = 0x39,
    GX_CTF_Z8L = 0x3A,
    GX_CTF_Z16L = 0x3C
} GXTexFmt;

// An alias, not a distinct type: the compiler will not stop a direct-colour format being passed
// where an indexed one is wanted.
typedef GXTexFmt GXCITexFmt;

typedef enum _GXTlutFmt { GX_TL_IA8 = 0, GX_TL_RGB565 = 1, GX_TL_RGB5A3 = 2 } GXTlutFmt;

// Palette slots: 16 of up to 256 entries, 4 large ones of up to 1024 entries.
typedef enum _GXTlut {
    GX_TLUT0 = 0,
    GX_TLUT1,
    GX_TLUT2,
    GX_TLUT3,
    GX_TLUT4,
    GX_TLUT5,
    GX_TLUT6,
    GX_TLUT7,
    GX_TLUT8,
    GX_TLUT9,
    GX_TLUT10,
    GX_TLUT11,
    GX_TLUT12,
    GX_TLUT13,
    GX_TLUT14,
    GX_TLUT15,
    // Large slots continue the same numbering, so a slot number of 16 or more tells the size
    // class, and GX_MAX_TLUT comes to 20.
    GX_BIGTLUT0 = 16,
    GX_BIGTLUT1,
    GX_BIGTLUT2,
    GX_BIGTLUT3,
    GX_MAX_TLUT
} GXTlut;

typedef enum _GXTexWrapMode { GX_CLAMP = 0, GX_REPEAT = 1, GX_MIRROR = 2, GX_MAX_TEXWRAPMODE } GXTexWrapMode;

// Bit 0 is linear filtering within a level; value >> 1 is 0 for no mipmaps, 1 for the nearest
// level and 2 for blending two levels. GX_LIN_MIP_NEAR is 3: linear, nearest level. Magnification
// takes just the first two.
typedef enum _GXTexFilter {
    GX_NEAR = 0,
    GX_LINEAR = 1,
    GX_NEAR_MIP_NEAR = 2,
    GX_LIN_MIP_NEAR = 3,
    GX_NEAR_MIP_LIN = 4,
    GX_LIN_MIP_LIN = 5
} GXTexFilter;

typedef enum _GXAnisotropy { GX_ANISO_1 = 0, GX_ANISO_2 = 1, GX_ANISO_4 = 2, GX_MAX_ANISOTROPY } GXAnisotropy;

// --- texture environment -----------------------------------------------------------------------
typedef enum _GXTevStageID {
    GX_TEVSTAGE0 = 0,
    GX_TEVSTAGE1,
    GX_TEVSTAGE2,
    GX_TEVSTAGE3,
    GX_TEVSTAGE4,
    GX_TEVSTAGE5,
    GX_TEVSTAGE6,
    GX_TEVSTAGE7,
    GX_TEVSTAGE8,
    GX_TEVSTAGE9,
    GX_TEVSTAGE10,
    GX_TEVSTAGE11,
    GX_TEVSTAGE12,
    GX_TEVSTAGE13,
    GX_TEVSTAGE14,
    GX_TEVSTAGE15,
    GX_MAX_TEVSTAGE
} GXTevStageID;

typedef enum _GXTevMode {
    GX_MODULATE = 0,
    GX_DECAL = 1,
    GX_BLEND = 2,
    GX_REPLACE = 3,
    GX_PASSCLR = 4
} GXTevMode;

// From 0 to 11, even values are a colour and the next odd value is the same source's alpha spread
// over all three channels: GX_CC_TEXC is 8, GX_CC_TEXA is 9.
typedef enum _GXTevColorArg {
    GX_CC_CPREV = 0,
    GX_CC_APREV = 1,
    GX_CC_C0 = 2,
    GX_CC_A0 = 3,
    GX_CC_C1 = 4,
    GX_CC_A1 = 5,
    GX_CC_C2 = 6,
    GX_CC_A2 = 7,
    GX_CC_TEXC = 8,
    GX_CC_TEXA = 9,
    GX_CC_RASC = 10,
    GX_CC_RASA = 11,
    GX_CC_ONE = 12,
    GX_CC_HALF = 13,
    GX_CC_KONST = 14,
    GX_CC_ZERO = 15
} GXTevColorArg;

// Numbered apart from the colour arguments: texture alpha is 4 here but 9 there, and zero is 7
// rather than 15. There is no "one" argument; a constant one comes through GX_CA_KONST.
typedef enum _GXTevAlphaArg {
    GX_CA_APREV = 0,
    GX_CA_A0 = 1,
    GX_CA_A1 = 2,
    GX_CA_A2 = 3,
    GX_CA_TEXA = 4,
    GX_CA_RASA = 5,
    GX_CA_KONST = 6,
    GX_CA_ZERO = 7
} GXTevAlphaArg;

// Compare operations (8..15) ignore bias and scale and compute d + ((a OP b) ? c : 0).
typedef enum _GXTevOp {
    GX_TEV_ADD = 0,
    GX_TEV_SUB = 1,
    // Bit 3 marks a comparison, bits 1 and 2 choose the width and bit 0 chooses equality: 13 = 8 +
    // 4 + 1 is BGR24, equal.
    GX_TEV_COMP_R8_GT = 8,
    GX_TEV_COMP_R8_EQ = 9,
    GX_TEV_COMP_GR16_GT = 10,
    GX_TEV_COMP_GR16_EQ = 11,
    GX_TEV_COMP_BGR24_GT = 12,
    GX_TEV_COMP_BGR24_EQ = 13,
    GX_TEV_COMP_RGB8_GT = 14,
    GX_TEV_COMP_RGB8_EQ = 15,
    // Shares 14 and 15 with the RGB8 comparisons. The combiner decides: per channel in the colour
    // combiner, on alpha in the alpha combiner.
    GX_TEV_COMP_A8_GT = 14,
    GX_TEV_COMP_A8_EQ = 15
} GXTevOp;

typedef enum _GXTevBias { GX_TB_ZERO = 0, GX_TB_ADDHALF = 1, GX_TB_SUBHALF = 2 } GXTevBias;

// Values 0 to 2 are left shifts, but 3 halves, so computing 1 << value would give 8 instead of one
// half.
typedef enum _GXTevScale {
    GX_CS_SCALE_1 = 0,
    GX_CS_SCALE_2 = 1,
    GX_CS_SCALE_4 = 2,
    GX_CS_DIVIDE_2 = 3
} GXTevScale;

// Register r is colour argument 2r, its alpha 2r + 1, and alpha argument r: GX_TEVREG1 (2) gives
// GX_CC_C1 (4), GX_CC_A1 (5) and GX_CA_A1 (2).
typedef enum _GXTevRegID { GX_TEVPREV = 0, GX_TEVREG0 = 1, GX_TEVREG1 = 2, GX_TEVREG2 = 3 } GXTevRegID;

typedef enum _GXTevKColorID {
    GX_KCOLOR0 = 0,
    GX_KCOLOR1,
    GX_KCOLOR2,
    GX_KCOLOR3,
    GX_MAX_KCOLOR
} GXTevKColorID;

typedef enum _GXTevKColorSel {
    // Fractions run downwards as (8 - value) / 8, so 3 is 5/8. The quarter names below repeat
    // these values, 3/4 being 6/8 = 2, so a switch cannot list both.
    GX_TEV_KCSEL_8_8 = 0x00,
    GX_TEV_KCSEL_7_8 = 0x01,
    GX_TEV_KCSEL_6_8 = 0x02,
    GX_TEV_KCSEL_5_8 = 0x03,
    GX_TEV_KCSEL_4_8 = 0x04,
    GX_TEV_KCSEL_3_8 = 0x05,
    GX_TEV_KCSEL_2_8 = 0x06,
    GX_TEV_KCSEL_1_8 = 0x07,
    GX_TEV_KCSEL_1 = 0x00,
    GX_TEV_KCSEL_3_4 = 0x02,
    GX_TEV_KCSEL_1_2 = 0x04,
    GX_TEV_KCSEL_1_4 = 0x06,
    GX_TEV_KCSEL_K0 = 0x0C,
    GX_TEV_KCSEL_K1 = 0x0D,
    GX_TEV_KCSEL_K2 = 0x0E,
    GX_TEV_KCSEL_K3 = 0x0F,
    // Single channels are 0x10 + 4 * channel + register, with channels numbered as in
    // GXTevColorChan: blue of K2 is 0x10 + 8 + 2 = 0x1A.
    GX_TEV_KCSEL_K0_R = 0x10,
    GX_TEV_KCSEL_K1_R = 0x11,
    GX_TEV_KCSEL_K2_R = 0x12,
    GX_TEV_KCSEL_K3_R = 0x13,
    GX_TEV_KCSEL_K0_G = 0x14,
    GX_TEV_KCSEL_K1_G = 0x15,
    GX_TEV_KCSEL_K2_G = 0x16,
    GX_TEV_KCSEL_K3_G = 0x17,
    GX_TEV_KCSEL_K0_B = 0x18,
    GX_TEV_KCSEL_K1_B = 0x19,
    GX_TEV_KCSEL_K2_B = 0x1A,
    GX_TEV_KCSEL_K3_B = 0x1B,
    GX_TEV_KCSEL_K0_A = 0x1C,
    GX_TEV_KCSEL_K1_A = 0x1D,
    GX_TEV_KCSEL_K2_A = 0x1E,
    GX_TEV_KCSEL_K3_A = 0x1F
} GXTevKColorSel;

// Matches the colour selectors except that 0x0C to 0x0F are absent, since a whole RGB constant
// cannot feed one alpha value.
typedef enum _GXTevKAlphaSel {
    GX_TEV_KASEL_8_8 = 0x00,
    GX_TEV_KASEL_7_8 = 0x01,
    GX_TEV_KASEL_6_8 = 0x02,
    GX_TEV_KASEL_5_8 = 0x03,
    GX_TEV_KASEL_4_8 = 0x04,
    GX_TEV_KASEL_3_8 = 0x05,
    GX_TEV_KASEL_2_8 = 0x06,
    GX_TEV_KASEL_1_8 = 0x07,
    GX_TEV_KASEL_1 = 0x00,
    GX_TEV_KASEL_3_4 = 0x02,
    GX_TEV_KASEL_1_2 = 0x04,
    GX_TEV_KASEL_1_4 = 0x06,
    GX_TEV_KASEL_K0_R = 0x10,
    GX_TEV_KASEL_K1_R = 0x11,
    GX_TEV_KASEL_K2_R = 0x12,
    GX_TEV_KASEL_K3_R = 0x13,
    GX_TEV_KASEL_K0_G = 0x14,
    GX_TEV_KASEL_K1_G = 0x15,
    GX_TEV_KASEL_K2_G = 0x16,
    GX_TEV_KASEL_K3_G = 0x17,
    GX_TEV_KASEL_K0_B = 0x18,
    GX_TEV_KASEL_K1_B = 0x19,
    GX_TEV_KASEL_K2_B = 0x1A,
    GX_TEV_KASEL_K3_B = 0x1B,
    GX_TEV_KASEL_K0_A = 0x1C,
    GX_TEV_KASEL_K1_A = 0x1D,
    GX_TEV_KASEL_K2_A = 0x1E,
    GX_TEV_KASEL_K3_A = 0x1F
} GXTevKAlphaSel;

typedef enum _GXTevSwapSel {
    GX_TEV_SWAP0 = 0,
    GX_TEV_SWAP1,
    GX_TEV_SWAP2,
    GX_TEV_SWAP3,
    GX_MAX_TEVSWAP
} GXTevSwapSel;

typedef enum _GXTevColorChan {
    GX_CH_RED = 0,
    GX_CH_GREEN = 1,
    GX_CH_BLUE = 2,
    GX_CH_ALPHA = 3
} GXTevColorChan;

// --- indirect texturing (recorded and decoded; the rasteriser may leave it out) -----------------
typedef enum _GXIndTexStageID {
    GX_INDTEXSTAGE0 = 0,
    GX_INDTEXSTAGE1,
    GX_INDTEXSTAGE2,
    GX_INDTEXSTAGE3,
    GX_MAX_INDTEXSTAGE
} GXIndTexStageID;

typedef enum _GXIndTexFormat { GX_ITF_8 = 0, GX_ITF_5 = 1, GX_ITF_4 = 2, GX_ITF_3 = 3 } GXIndTexFormat;

// A mask of S = 1, T = 2 and U = 4: GX_ITB_SU is 1 + 4 = 5.
typedef enum _GXIndTexBiasSel {
    GX_ITB_NONE = 0,
    GX_ITB_S = 1,
    GX_ITB_T = 2,
    GX_ITB_ST = 3,
    GX_ITB_U = 4,
    GX_ITB_SU = 5,
    GX_ITB_TU = 6,
    GX_ITB_STU = 7
} GXIndTexBiasSel;

typedef enum _GXIndTexAlphaSel {
    GX_ITBA_OFF = 0,
    GX_ITBA_S = 1,
    GX_ITBA_T = 2,
    GX_ITBA_U = 3
} GXIndTexAlphaSel;

// The low two bits are the matrix number plus one; adding 4 or 8 selects the S or T form.
// GX_ITM_S1 is 4 + 2 = 6, and 4 and 8 stay unnamed because they would carry no matrix.
typedef enum _GXIndTexMtxID {
    GX_ITM_OFF = 0,
    GX_ITM_0 = 1,
    GX_ITM_1 = 2,
    GX_ITM_2 = 3,
    GX_ITM_S0 = 5,
    GX_ITM_S1 = 6,
    GX_ITM_S2 = 7,
    GX_ITM_T0 = 9,
    GX_ITM_T1 = 10,
    GX_ITM_T2 = 11
} GXIndTexMtxID;

// For 1 to 5 the wrap size is 512 >> value, so 3 gives 64. The ends do not follow this: 0 leaves
// the coordinate unwrapped and 6 reduces it to zero.
typedef enum _GXIndTexWrap {
    GX_ITW_OFF = 0,
    GX_ITW_256 = 1,
    GX_ITW_128 = 2,
    GX_ITW_64 = 3,
    GX_ITW_32 = 4,
    GX_ITW_16 = 5,
    GX_ITW_0 = 6
} GXIndTexWrap;

typedef enum _GXIndTexScale {
    GX_ITS_1 = 0,
    GX_ITS_2 = 1,
    GX_ITS_4 = 2,
    GX_ITS_8 = 3,
    GX_ITS_16 = 4,
    GX_ITS_32 = 5,
    GX_ITS_64 = 6,
    GX_ITS_128 = 7,
    GX_ITS_256 = 8
} GXIndTexScale;

// --- pixel engine --------------------------------------------------------------------------------
typedef enum _GXCompare {
    GX_NEVER = 0,
    GX_LESS = 1,
    GX_EQUAL = 2,
    GX_LEQUAL = 3,
    GX_GREATER = 4,
    GX_NEQUAL = 5,
    GX_GEQUAL = 6,
    GX_ALWAYS = 7
} GXCompare;

typedef enum _GXAlphaOp { GX_AOP_AND = 0, GX_AOP_OR = 1, GX_AOP_XOR = 2, GX_AOP_XNOR = 3 } GXAlphaOp;

typedef enum _GXBlendMode {
    GX_BM_NONE = 0,
    GX_BM_BLEND = 1,
    GX_BM_LOGIC = 2,
    GX_BM_SUBTRACT = 3,
    GX_BM_MAX = 4
} GXBlendMode;

// Bit 0 turns a factor into its complement, GX_BL_SRCALPHA (4) into GX_BL_INVSRCALPHA (5). Values
// 2 and 3 mean the other operand's colour, so their reading depends on whether they are set as
// source or destination factor.
typedef enum _GXBlendFactor {
    GX_BL_ZERO = 0,
    GX_BL_ONE = 1,
    GX_BL_SRCCLR = 2,
    GX_BL_INVSRCCLR = 3,
    GX_BL_SRCALPHA = 4,
    GX_BL_INVSRCALPHA = 5,
    GX_BL_DSTALPHA = 6,
    GX_BL_INVDSTALPHA = 7,
    GX_BL_DSTCLR = 2,   // as a source factor
    GX_BL_INVDSTCLR = 3 // as a source factor
} GXBlendFactor;

// The value is the truth table: bit 0 is the result for source 1 and destination 1, bit 1 for 1
// and 0, bit 2 for 0 and 1, bit 3 for 0 and 0. XOR sets bits 1 and 2, giving 6.
typedef enum _GXLogicOp {
    GX_LO_CLEAR = 0,
    GX_LO_AND = 1,
    GX_LO_REVAND = 2,
    GX_LO_COPY = 3,
    GX_LO_INVAND = 4,
    GX_LO_NOOP = 5,
    GX_LO_XOR = 6,
    GX_LO_OR = 7,
    GX_LO_NOR = 8,
    GX_LO_EQUIV = 9,
    GX_LO_INV = 10,
    GX_LO_REVOR = 11,
    GX_LO_INVCOPY = 12,
    GX_LO_INVOR = 13,
    GX_LO_NAND = 14,
    GX_LO_SET = 15
} GXLogicOp;

typedef enum _GXCullMode {
    GX_CULL_NONE = 0,
    GX_CULL_FRONT = 1,
    GX_CULL_BACK = 2,
    GX_CULL_ALL = 3
} GXCullMode;

// Bit 3 marks an orthographic projection and the low three bits the curve: GX_FOG_ORTHO_EXP2 is 8
// + 5 = 0x0D. The short names at the end are the perspective forms.
typedef enum _GXFogType {
    GX_FOG_NONE = 0x00,
    GX_FOG_PERSP_LIN = 0x02,
    GX_FOG_PERSP_EXP = 0x04,
    GX_FOG_PERSP_EXP2 = 0x05,
    GX_FOG_PERSP_REVEXP = 0x06,
    GX_FOG_PERSP_REVEXP2 = 0x07,
    GX_FOG_ORTHO_LIN = 0x0A,
    GX_FOG_ORTHO_EXP = 0x0C,
    GX_FOG_ORTHO_EXP2 = 0x0D,
    GX_FOG_ORTHO_REVEXP = 0x0E,
    GX_FOG_ORTHO_REVEXP2 = 0x0F,
    GX_FOG_LIN = GX_FOG_PERSP_LIN,
    GX_FOG_EXP = GX_FOG_PERSP_EXP,
    GX_FOG_EXP2 = GX_FOG_PERSP_EXP2,
    GX_FOG_REVEXP = GX_FOG_PERSP_REVEXP,
    GX_FOG_REVEXP2 = GX_FOG_PERSP_REVEXP2
} GXFogType;

// Of these, GX_PF_RGBA6_Z24 is the one that stores alpha, so blending with destination alpha
// depends on it.
typedef enum _GXPixelFmt {
    GX_PF_RGB8_Z24 = 0,
    GX_PF_RGBA6_Z24 = 1,
    GX_PF_RGB565_Z16 = 2,
    GX_PF_Z24 = 3,
    GX_PF_Y8 = 4,
    GX_PF_U8 = 5,
    GX_PF_V8 = 6,
    GX_PF_YUV420 = 7
} GXPixelFmt;

typedef enum _GXZFmt16 { GX_ZC_LINEAR = 0, GX_ZC_NEAR = 1, GX_ZC_MID = 2, GX_ZC_FAR = 3 } GXZFmt16;

// --- copies ----------------------------------------------------------------------------------------
typedef enum _GXGamma { GX_GM_1_0 = 0, GX_GM_1_7 = 1, GX_GM_2_2 = 2 } GXGamma;

// Top and bottom are separate bits; clamping both edges is 3, which has no name and needs a cast.
typedef enum _GXFBClamp { GX_CLAMP_NONE = 0, GX_CLAMP_TOP = 1, GX_CLAMP_BOTTOM = 2 } GXFBClamp;

// --- miscellany ------------------------------------------------------------------------------------
typedef enum _GXMiscToken { GX_MT_NULL = 0, GX_MT_XF_FLUSH = 1, GX_MT_DL_SAVE_CONTEXT = 2 } GXMiscToken;

constexpr u32 GX_XF_FLUSH_NONE = 0;
// A value to go with GX_MT_XF_FLUSH, kept as u32 because such a setting is passed as a plain
// number.
constexpr u32 GX_XF_FLUSH_SAFE = 8;

} // extern "C++"
