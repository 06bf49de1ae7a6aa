#pragma once
// The decoded state of the graphics processor, as the command decoder builds it from the stream, and
// the decoded vertex. The rasteriser (platform/gx/raster) executes draws against these records; the
// journal keeps snapshots of them for tests. This header is a stable seam between the decoder and the
// rasteriser: fields are added, never renamed or reordered in meaning.
//
// Everything here is plain decoded data in host byte order except where a field says otherwise
// (texel and palette bytes stay big-endian, as the hardware reads them). Matrices are in the
// hardware's column-vector form: row r of a 3x4 matrix produces output coordinate r, column 3 is the
// translation. All enumerated fields hold the codes of gx_enums.h.
//
// Threads: the decoder owns the live state; an executor receives it by const reference for the length
// of one call and must copy whatever it keeps.

#include "platform/gx/gx_enums.h"

#include <memory>
#include <vector>

// One of the seven primitive opcodes (vertex format bits stripped).
inline bool gx_is_primitive(u32 prim) {
    switch (prim) {
    case GX_QUADS:
    case GX_TRIANGLES:
    case GX_TRIANGLESTRIP:
    case GX_TRIANGLEFAN:
    case GX_LINES:
    case GX_LINESTRIP:
    case GX_POINTS:
        return true;
    default:
        return false;
    }
}

struct GxColor8 {
    u8 r, g, b, a;
};

// Texture-environment colour registers hold signed 11-bit components (-1024..1023).
struct GxColor10 {
    s16 r, g, b, a;
};

// --- transform unit ------------------------------------------------------------------------------
// Matrix memory: 64 rows of 4 words (position and texture matrices; id n occupies rows n..n+2, or
// n..n+1 for a 2x4 texture matrix). Normal memory: 32 rows of 3 words (the normal matrix of position
// matrix id n occupies rows n..n+2). Post-transform memory: 64 rows of 4 words (id 64 + k at row k).
constexpr u32 GX_XF_MTX_BASE = 0x000;
constexpr u32 GX_XF_MTX_WORDS = 256;
constexpr u32 GX_XF_NRM_BASE = 0x400;
constexpr u32 GX_XF_NRM_WORDS = 96;
constexpr u32 GX_XF_POST_BASE = 0x500;
constexpr u32 GX_XF_POST_WORDS = 256;
constexpr u32 GX_XF_LIGHT_BASE = 0x600;
constexpr u32 GX_XF_LIGHT_WORDS = 16; // per light, 8 lights
constexpr u32 GX_MAX_LIGHTS = 8;

struct GxLight {
    GxColor8 color;
    f32 a[3];   // angular attenuation a0 + a1 cos + a2 cos^2
    f32 k[3];   // distance attenuation k0 + k1 d + k2 d^2
    f32 pos[3]; // view space
    f32 dir[3]; // view space, negated: towards the light (spot); for specular lights the half-angle vector
};

struct GxChannelCtrl {
    bool lighting; // false: the material colour passes unlit
    u8 ambSrc;     // GXColorSrc
    u8 matSrc;     // GXColorSrc
    u8 lightMask;  // bit n = light n
    u8 diffuseFn;  // GXDiffuseFn
    u8 attnFn;     // GXAttnFn
};

// Channel records in the order of the transform unit: colour 0, colour 1, alpha 0, alpha 1.
enum GxChannelIndex { GX_CHAN_COLOR0 = 0, GX_CHAN_COLOR1 = 1, GX_CHAN_ALPHA0 = 2, GX_CHAN_ALPHA1 = 3 };

struct GxTexGen {
    u8 type;        // GXTexGenType
    u8 src;         // GXTexGenSrc
    u8 mtx;         // GXTexMtx id (the current texture matrix of this coordinate)
    bool normalize; // normalise before the post-transform
    u8 postMtx;     // GXPTTexMtx id
    u8 bumpSource;  // GX_TG_BUMPn: the source coordinate (GX_TG_TEXCOORDn - 12)
    u8 bumpLight;   // GX_TG_BUMPn: the light number
};

struct GxProjection {
    u8 type;          // GXProjectionType
    f32 params[6];    // as sent: perspective p[0][0], p[0][2], p[1][1], p[1][2], p[2][2], p[2][3];
                      // orthographic p[0][0], p[0][3], p[1][1], p[1][3], p[2][2], p[2][3]
    f32 matrix[4][4]; // the full matrix rebuilt from the parameters
};

struct GxViewport {
    f32 left, top, width, height; // pixels; top already moved by the field jitter
    f32 nearZ, farZ;              // depth range 0..1
};

struct GxScissor {
    u16 left, top, width, height;
};

// --- vertex loader --------------------------------------------------------------------------------
struct GxAttrFmt {
    u8 cnt;  // GXCompCnt
    u8 type; // GXCompType
    u8 frac; // fraction bits of integer positions and texture coordinates
};

struct GxVtxFmt {
    GxAttrFmt attr[GX_VA_MAX_ATTR]; // indexed by GXAttr; GX_VA_POS..GX_VA_TEX7 are meaningful
};

// --- textures --------------------------------------------------------------------------------------
struct GxTexMap {
    bool loaded;                 // a texture object was loaded into this map
    u32 imageAddr;               // console address of level 0
    const u8* image;             // the same memory, checked readable for imageBytes; null when it is not
    u32 imageBytes;              // bytes of all levels the sampling settings can reach (big-endian, tiled)
    u16 width, height;           // level 0
    u8 format;                   // GXTexFmt (colour-indexed formats included)
    bool mipmap;                 // the image holds a level chain
    u8 wrapS, wrapT;             // GXTexWrapMode
    u8 minFilter;                // GXTexFilter
    u8 magFilter;                // GX_NEAR or GX_LINEAR
    f32 minLod, maxLod, lodBias; // as quantised by the hardware: 1/16 and 1/32 steps
    bool biasClamp, edgeLod;
    u8 maxAniso; // GXAnisotropy
    u8 tlut;     // GXTlut slot of a colour-indexed format
};

struct GxTlut {
    bool loaded;
    u8 format; // GXTlutFmt
    u16 entries;
    u32 sourceAddr; // where the palette was loaded from
    // The entries as loaded (big-endian 16-bit each): a load copies the palette into the processor's
    // own memory, so later writes to the source do not change it.
    std::shared_ptr<const std::vector<u8>> data;
};

// --- texture environment -----------------------------------------------------------------------
struct GxTevIndirect {
    u8 indStage; // GXIndTexStageID
    u8 format;   // GXIndTexFormat
    u8 biasSel;  // GXIndTexBiasSel
    u8 alphaSel; // GXIndTexAlphaSel
    u8 mtxSel;   // GXIndTexMtxID
    u8 wrapS;    // GXIndTexWrap
    u8 wrapT;
    bool addPrev; // add the previous stage's coordinate
    bool utcLod;  // unmodified coordinates for the level of detail
};

struct GxTevStage {
    u8 texCoord;    // 0..7, or GX_TEXCOORD_NULL
    u8 texMap;      // 0..7, or GX_TEXMAP_NULL
    bool texEnable; // the stage samples its map (false for a null map or one with GX_TEX_DISABLE)
    u8 channel;     // GXChannelID: GX_COLOR0A0, GX_COLOR1A1, GX_ALPHA_BUMP, GX_ALPHA_BUMPN, GX_COLOR_ZERO
                    // or GX_COLOR_NULL
    u8 colorIn[4];  // GXTevColorArg a, b, c, d
    u8 colorOp;     // GXTevOp
    u8 colorBias;   // GXTevBias
    u8 colorScale;  // GXTevScale
    bool colorClamp;
    u8 colorOut;   // GXTevRegID
    u8 alphaIn[4]; // GXTevAlphaArg a, b, c, d
    u8 alphaOp;
    u8 alphaBias;
    u8 alphaScale;
    bool alphaClamp;
    u8 alphaOut;
    u8 kColorSel; // GXTevKColorSel
    u8 kAlphaSel; // GXTevKAlphaSel
    u8 rasSwap;   // GXTevSwapSel for the rasterised colour
    u8 texSwap;   // GXTevSwapSel for the texture colour
    GxTevIndirect ind;
};

struct GxSwapTable {
    u8 r, g, b, a; // GXTevColorChan feeding each output component
};

struct GxIndStage {
    u8 texCoord; // GXTexCoordID
    u8 texMap;   // GXTexMapID
    u8 scaleS;   // GXIndTexScale
    u8 scaleT;
};

struct GxIndMtx {
    f32 m[2][3];
    s8 scaleExp;
};

// --- pixel engine ------------------------------------------------------------------------------------
struct GxAlphaCompare {
    u8 comp0, ref0; // GXCompare, reference 0..255
    u8 op;          // GXAlphaOp
    u8 comp1, ref1;
};

struct GxBlend {
    u8 mode;    // GXBlendMode
    u8 src;     // GXBlendFactor
    u8 dst;     // GXBlendFactor
    u8 logicOp; // GXLogicOp
};

struct GxZMode {
    bool enable; // compare
    u8 func;     // GXCompare
    bool update; // write
};

struct GxFog {
    u8 type; // GXFogType
    f32 startZ, endZ, nearZ, farZ;
    GxColor8 color;
    bool rangeAdjust;
    u16 rangeCenter; // screen x of the centre
    u16 rangeTable[10];
};

// --- copies ---------------------------------------------------------------------------------------
struct GxCopySettings {
    // Display copy (embedded frame buffer -> external frame buffer, YUV 4:2:2).
    u16 dispSrcLeft, dispSrcTop, dispSrcWidth, dispSrcHeight;
    u16 dispDstWidth; // external frame buffer stride in pixels
    u16 yScale;       // 256 / vertical scale (1..512, 256 = 1:1)
    u16 xfbLines;     // lines written by a display copy with this scale
    u8 gamma;         // GXGamma
    u8 clamp;         // GXFBClamp bits
    bool aa;          // anti-aliased source
    u8 samplePattern[12][2];
    bool vfilterEnable;
    u8 vfilter[7]; // vertical filter coefficients (sum 64 for unit gain)
    // Texture copy (embedded frame buffer -> texture in memory).
    u16 texSrcLeft, texSrcTop, texSrcWidth, texSrcHeight;
    u16 texDstWidth, texDstHeight; // texture size (after the optional halving)
    u8 texFormat;                  // GXTexFmt of the destination (copy formats included)
    bool texMipmap;                // box-filter the source to half size
    // Both copies.
    GxColor8 clearColor;
    u32 clearZ; // 24 bits
};

// --- the whole decoded state -------------------------------------------------------------------------
struct GxPipelineState {
    // Transform unit.
    f32 mtxMem[GX_XF_MTX_WORDS];
    f32 nrmMem[GX_XF_NRM_WORDS];
    f32 postMem[GX_XF_POST_WORDS];
    GxLight lights[GX_MAX_LIGHTS];
    u8 posMtxIdx;    // current position/normal matrix id (GX_PNMTXn)
    u8 texMtxIdx[8]; // current texture matrix id per coordinate (GX_TEXMTXn or GX_IDENTITY)
    GxProjection projection;
    GxViewport viewport;
    u8 numChans;
    GxColor8 ambColor[2];
    GxColor8 matColor[2];
    GxChannelCtrl chan[4]; // GxChannelIndex
    u8 numTexGens;
    GxTexGen texGen[8];

    // Vertex loader (already applied to the vertices of a draw; kept for inspection).
    u8 vcd[GX_VA_MAX_ATTR]; // GXAttrType per GXAttr (GX_VA_NBT shares GX_VA_NRM's entry)
    GxVtxFmt vtxFmt[GX_MAX_VTXFMT];
    u32 arrayBase[16]; // GX_VA_POS - 9 .. GX_VA_TEX7 - 9, then the four matrix/light arrays
    u8 arrayStride[16];

    // Set-up and rasteriser.
    u8 cullMode; // GXCullMode
    GxScissor scissor;

    // Textures.
    GxTexMap texMap[8];
    GxTlut tlut[GX_MAX_TLUT];

    // Texture environment.
    u8 numTevStages; // 1..16
    GxTevStage tev[16];
    GxColor10 tevReg[4]; // GXTevRegID: PREV, REG0, REG1, REG2
    GxColor8 kColor[4];
    GxSwapTable swapTable[4];
    u8 numIndStages;
    GxIndStage indStage[4];
    GxIndMtx indMtx[3];

    // Pixel engine.
    GxAlphaCompare alphaCompare;
    GxBlend blend;
    GxZMode zMode;
    bool zCompBeforeTex; // depth test before texturing
    bool colorUpdate, alphaUpdate, dither;
    u8 pixelFmt; // GXPixelFmt
    u8 zFmt;     // GXZFmt16
    GxFog fog;

    // Copies.
    GxCopySettings copy;

    // Matrix access by id, clamped to the memory so that any id reads inside it.
    const f32* posMatrix(u32 id) const { return &mtxMem[(id > 61 ? 61 : id) * 4]; } // 3x4
    const f32* texMatrix(u32 id) const { return &mtxMem[(id > 61 ? 61 : id) * 4]; } // 2x4 or 3x4
    const f32* nrmMatrix(u32 id) const { return &nrmMem[(id > 29 ? 29 : id) * 3]; } // 3x3
    const f32* postMatrix(u32 id) const {                                           // 3x4
        u32 row = id < 64 ? 0 : id - 64;
        return &postMem[(row > 61 ? 61 : row) * 4];
    }
};

// Reset values: what the decoder holds before any command (the power-on state; GXInit then sends
// its own defaults through the stream).
void gx_state_reset(GxPipelineState& st);

// --- decoded vertices ------------------------------------------------------------------------------
// Presence bits of `DecodedVertex::attrs`: bit n = GXAttr n (GX_VA_NBT sets bit 25 and fills the
// binormal and tangent as well as the normal).
struct DecodedVertex {
    f32 pos[3]; // object space (z = 0 for GX_POS_XY)
    f32 nrm[3];
    f32 binrm[3];
    f32 tangent[3];
    GxColor8 clr[2];
    f32 tex[8][2]; // t = 0 for GX_TEX_S
    u8 pnmtxIdx;   // position/normal matrix id for this vertex (the current one unless sent)
    u8 texMtxIdx[8];
    u32 attrs;
};
