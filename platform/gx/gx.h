#pragma once
// The console's graphics-processor interface as the game calls it.
//
// Every call encodes what the hardware would receive into the big-endian command FIFO that `GXInit`
// sets up in the caller's memory (a ring): register loads, transform-unit loads, primitives with
// their vertex data, display-list calls. Raw bytes written through `GXWGFifo` (render methods, skin
// matrices, index lists) go into the same stream. A shadow of the hardware state answers the getters.
// Texture, palette and light objects are plain records filled on the CPU; loading one sends it.
//
// The graphics processor executes the stream (platform/gx/gpu): in the synchronous mode it runs when
// the CPU flushes (`GXFlush`, `GXDrawDone`, a full FIFO) and when a break point moves. It stops at an
// armed break point, raises the break-point interrupt and waits until `GXEnableBreakPt` or
// `GXDisableBreakPt` moves it on; draw-sync tokens raise the draw-sync interrupt when executed.
// Callbacks run as console interrupts (platform::raise_interrupt), never inside the GX call.
//
// Threads: console threads and interrupt handlers, one at a time (the console has one CPU); the
// stream must not be written from two threads at once. `GXDrawDone` blocks the calling console
// thread until the processor has executed everything, waiting for a break-point release if one holds
// the processor (it never deadlocks on a held break point as long as an interrupt releases it).
// Misuse (an id out of range, a primitive with the wrong amount of data) is reported through
// platform::host_error and encoded as far as it is meaningful; nothing is silently corrected.

#include "platform/gx/gx_enums.h"
#include "platform/gx/mtx.h"
#include "platform/types.h"

extern "C++" {

struct GXRenderModeObj; // platform/vi/vi.h

struct GXColor {
    u8 r, g, b, a;
};

struct GXColorS10 {
    s16 r, g, b, a;
};

// Texture object: filled by the GXInitTexObj* calls, sent by GXLoadTexObj.
struct GXTexObj {
    u32 image; // console address of level 0
    u16 width, height;
    u8 format;       // GXTexFmt
    u8 wrapS, wrapT; // GXTexWrapMode
    u8 mipmap;       // GXBool
    u8 minFilter, magFilter;
    u8 minLod, maxLod; // 1/16 steps
    s16 lodBias;       // 1/32 steps
    u8 biasClamp, edgeLod, maxAniso;
    u8 tlut;  // GXTlut of a colour-indexed format
    u8 flags; // internal: initialised, colour-indexed
    u8 pad[9];
};
static_assert(sizeof(GXTexObj) == 32);

struct GXTlutObj {
    u32 data; // console address of the entries
    u16 entries;
    u8 format; // GXTlutFmt
    u8 pad;
};

struct GXLightObj {
    GXColor color;
    f32 a[3];
    f32 k[3];
    f32 pos[3];
    f32 dir[3];
};

// Fog range-adjustment table: ten factors (1/256 steps, 12 bits) across half the screen width.
struct GXFogAdjTable {
    u16 r[10];
};

// The command FIFO: a ring of `size` bytes at `base` in the caller's memory.
struct GXFifoObj {
    u8* base;
    u8* end;
    u32 size;
    u32 reserved[13];
};

typedef void (*GXDrawSyncCallback)(u16 token);
typedef void (*GXDrawDoneCallback)();
typedef void (*GXBreakPtCallback)();

// --- the write-gather port --------------------------------------------------------------------------
// Raw writes into the command stream: `GXWGFifo.u8 = 0x40; GXWGFifo.u32 = address;`. Values are written
// big-endian. While the pipe is redirected (GXRedirectWriteGatherPipe) the same writes go, in order,
// to the redirect destination instead. `copy` and `write8` copy bytes unchanged (the console's
// 8-byte double stores); the redirect counts writes by width for the journal.
struct GXWGPort {
    struct U8 {
        void operator=(::u8 v) const;
    };
    struct S8 {
        void operator=(::s8 v) const;
    };
    struct U16 {
        void operator=(::u16 v) const;
    };
    struct S16 {
        void operator=(::s16 v) const;
    };
    struct U32 {
        void operator=(::u32 v) const;
    };
    struct S32 {
        void operator=(::s32 v) const;
    };
    struct F32 {
        void operator=(::f32 v) const;
    };
    U8 u8;
    S8 s8;
    U16 u16;
    S16 s16;
    U32 u32;
    S32 s32;
    F32 f32;
    void write8(const void* src) const;            // 8 bytes, unchanged
    void copy(const void* src, ::u32 bytes) const; // bytes unchanged, single-byte writes
};
extern GXWGPort GXWGFifo;

// --- initialisation ---------------------------------------------------------------------------------
// `base` must lie in console memory, 32-byte aligned, `size` a multiple of 32 of at least 64 KiB.
// Sends the power-on defaults of every register group (identity matrices at 60 and 125 included).
GXFifoObj* GXInit(void* base, u32 size);
void GXSetMisc(GXMiscToken token, u32 value);

// --- vertex descriptor, formats and arrays ----------------------------------------------------------
void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXGetVtxDesc(GXAttr attr, GXAttrType* type);
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac);
void GXGetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt* cnt, GXCompType* type, u8* frac);
void GXSetArray(GXAttr attr, const void* base, u8 stride);
void GXInvalidateVtxCache();

// --- transform unit -----------------------------------------------------------------------------------
void GXLoadPosMtxImm(const Mtx mtx, u32 id); // id GX_PNMTXn (or any row 0..61)
void GXLoadNrmMtxImm(const Mtx mtx, u32 id); // the upper 3x3 of mtx
void GXLoadNrmMtxImm3x3(const Mtx33 mtx, u32 id);
void GXLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type); // texture or post-transform id
void GXLoadPosMtxIndx(u16 index, u32 id);                            // from the GX_POS_MTX_ARRAY array
void GXLoadNrmMtxIndx3x3(u16 index, u32 id);                         // from the GX_NRM_MTX_ARRAY array
void GXLoadTexMtxIndx(u16 index, u32 id, GXTexMtxType type);         // from the GX_TEX_MTX_ARRAY array
void GXSetCurrentMtx(u32 id);
void GXSetProjection(const Mtx44 mtx, GXProjectionType type);
void GXGetProjectionv(f32 p[7]); // type, then the six parameters
void GXSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz);
// As GXSetViewport; in field 0 (the upper field) the viewport moves up half a line.
void GXSetViewportJitter(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz, u32 field);
void GXGetViewportv(f32 viewport[6]); // left, top, width, height, near, far as last set
void GXSetScissor(u32 left, u32 top, u32 wd, u32 ht);
void GXGetScissor(u32* left, u32* top, u32* wd, u32* ht);

// --- lights and colour channels ---------------------------------------------------------------------
void GXInitLightPos(GXLightObj* lt, f32 x, f32 y, f32 z);
void GXInitLightDir(GXLightObj* lt, f32 nx, f32 ny, f32 nz);   // the direction the light points
void GXInitLightSpot(GXLightObj* lt, f32 cutoff, GXSpotFn fn); // cutoff in degrees, 0 < c <= 90
void GXInitLightDistAttn(GXLightObj* lt, f32 refDistance, f32 refBrightness, GXDistAttnFn fn);
void GXInitLightAttn(GXLightObj* lt, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2);
void GXInitLightColor(GXLightObj* lt, GXColor color);
void GXLoadLightObjImm(const GXLightObj* lt, GXLightID light);

void GXSetNumChans(u8 n);
void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn);
void GXSetChanAmbColor(GXChannelID chan, GXColor color);
void GXSetChanMatColor(GXChannelID chan, GXColor color);

// --- texture coordinate generation ------------------------------------------------------------------
void GXSetNumTexGens(u8 n);
void GXSetTexCoordGen2(GXTexCoordID coord, GXTexGenType type, GXTexGenSrc src, u32 mtx, GXBool normalize,
                       u32 postMtx);
inline void GXSetTexCoordGen(GXTexCoordID coord, GXTexGenType type, GXTexGenSrc src, u32 mtx) {
    GXSetTexCoordGen2(coord, type, src, mtx, GX_FALSE, GX_PTIDENTITY);
}

// --- textures and palettes -------------------------------------------------------------------------
void GXInitTexObj(GXTexObj* obj, void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, GXBool mipmap);
void GXInitTexObjCI(GXTexObj* obj, void* image, u16 width, u16 height, GXCITexFmt format, GXTexWrapMode wrapS,
                    GXTexWrapMode wrapT, GXBool mipmap, u32 tlut);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, f32 minLod, f32 maxLod,
                     f32 lodBias, GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso);
void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT);
void GXInitTexObjTlut(GXTexObj* obj, u32 tlut);
void GXInitTexObjData(GXTexObj* obj, void* image);
u16 GXGetTexObjWidth(const GXTexObj* obj);
u16 GXGetTexObjHeight(const GXTexObj* obj);
GXTexFmt GXGetTexObjFmt(const GXTexObj* obj);
void* GXGetTexObjData(const GXTexObj* obj);
GXTexWrapMode GXGetTexObjWrapS(const GXTexObj* obj);
GXTexWrapMode GXGetTexObjWrapT(const GXTexObj* obj);
GXBool GXGetTexObjMipMap(const GXTexObj* obj);
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);
// Bytes of a tiled texture of that size and format, with levels 0..maxLod when mipmap is set.
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, GXBool mipmap, u8 maxLod);

void GXInitTlutObj(GXTlutObj* obj, void* lut, GXTlutFmt format, u16 entries);
void GXLoadTlut(const GXTlutObj* obj, u32 tlut); // GXTlut slot
void GXInvalidateTexAll();

// --- texture environment -----------------------------------------------------------------------------
void GXSetNumTevStages(u8 n);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, u32 map, GXChannelID color);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out);
void GXSetTevOp(GXTevStageID stage, GXTevMode mode);
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel);
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha);

// Indirect texturing: encoded, decoded and journaled; the rasteriser may not apply it.
void GXSetNumIndStages(u8 n);
void GXSetTevDirect(GXTevStageID stage);
void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format,
                      GXIndTexBiasSel biasSel, GXIndTexMtxID mtxSel, GXIndTexWrap wrapS, GXIndTexWrap wrapT,
                      GXBool addPrev, GXBool utcLod, GXIndTexAlphaSel alphaSel);
void GXSetIndTexOrder(GXIndTexStageID indStage, GXTexCoordID coord, GXTexMapID map);
void GXSetIndTexMtx(GXIndTexMtxID id, const f32 offset[2][3], s8 scaleExp);
void GXSetIndTexCoordScale(GXIndTexStageID indStage, GXIndTexScale scaleS, GXIndTexScale scaleT);
void GXSetTevIndRepeat(GXTevStageID stage);

// --- pixel engine ----------------------------------------------------------------------------------
void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1);
void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op);
void GXSetZMode(GXBool compareEnable, GXCompare func, GXBool updateEnable);
void GXSetZCompLoc(GXBool beforeTex);
void GXSetColorUpdate(GXBool enable);
void GXSetAlphaUpdate(GXBool enable);
void GXSetDither(GXBool enable);
void GXSetCullMode(GXCullMode mode);
void GXGetCullMode(GXCullMode* mode);
void GXSetFog(GXFogType type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor color);
void GXInitFogAdjTable(GXFogAdjTable* table, u16 width, const f32 projMtx[4][4]);
void GXSetFogRangeAdj(GXBool enable, u16 center, const GXFogAdjTable* table);
void GXSetPixelFmt(GXPixelFmt pixelFmt, GXZFmt16 zFmt);

// --- copies ------------------------------------------------------------------------------------------
void GXSetDispCopySrc(u16 left, u16 top, u16 wd, u16 ht);
void GXSetDispCopyDst(u16 wd, u16 ht);
u32 GXSetDispCopyYScale(f32 yScale); // returns the number of external-frame-buffer lines
f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight);
u16 GXGetNumXfbLines(u16 efbHeight, f32 yScale);
void GXSetDispCopyGamma(GXGamma gamma);
void GXSetCopyFilter(GXBool aa, const u8 samplePattern[12][2], GXBool vf, const u8 vfilter[7]);
void GXSetCopyClear(GXColor color, u32 clearZ);
void GXSetCopyClamp(GXFBClamp clamp);
void GXCopyDisp(void* dest, GXBool clear);
void GXSetTexCopySrc(u16 left, u16 top, u16 wd, u16 ht);
void GXSetTexCopyDst(u16 wd, u16 ht, GXTexFmt format, GXBool mipmap);
void GXCopyTex(void* dest, GXBool clear);
// Shrinks a render mode by hor pixels left and right and ver lines top and bottom.
void GXAdjustForOverscan(const GXRenderModeObj* rmin, GXRenderModeObj* rmout, u16 hor, u16 ver);

// --- display lists ---------------------------------------------------------------------------------
// `list` must lie in console memory, 32-byte aligned, nbytes a multiple of 32.
void GXCallDisplayList(const void* list, u32 nbytes);
// Commands between begin and end are written into `list` (size bytes) instead of the FIFO;
// GXEndDisplayList pads to 32 bytes and returns the list's size, or 0 when it overflowed.
void GXBeginDisplayList(void* list, u32 size);
u32 GXEndDisplayList();

// --- synchronisation and the FIFO ----------------------------------------------------------------
void GXSetDrawSync(u16 token);
u16 GXReadDrawSync(); // the last token the processor executed
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback cb);
void GXSetDrawDone();
void GXWaitDrawDone();
void GXDrawDone(); // GXSetDrawDone + GXWaitDrawDone
GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback cb);
void GXFlush();
void GXAbortFrame(); // drops everything not yet executed and the break point
void GXPixModeSync();

GXFifoObj* GXGetCPUFifo();
GXFifoObj* GXGetGPFifo();
void GXGetFifoPtrs(const GXFifoObj* fifo, void** readPtr, void** writePtr);
void* GXGetFifoBase(const GXFifoObj* fifo);
u32 GXGetFifoSize(const GXFifoObj* fifo);
void GXEnableBreakPt(void* breakPt); // an address inside the FIFO, on a command boundary
void GXDisableBreakPt();
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback cb);

// The write-gather pipe writes to `dest` until restored; returns the port to write through.
GXWGPort* GXRedirectWriteGatherPipe(void* dest);
void GXRestoreWriteGatherPipe();

// --- immediate mode ---------------------------------------------------------------------------------
// GXBegin sends the primitive header; the vertex data follows in descriptor order (matrix indices,
// position, normal, colours, texture coordinates), one call per attribute. GXEnd checks that exactly
// the announced amount of data was written.
void GXBegin(GXPrimitive type, GXVtxFmt fmt, u16 nverts);
void GXEnd();

void GXPosition3f32(f32 x, f32 y, f32 z);
void GXPosition3u16(u16 x, u16 y, u16 z);
void GXPosition3s16(s16 x, s16 y, s16 z);
void GXPosition3u8(u8 x, u8 y, u8 z);
void GXPosition3s8(s8 x, s8 y, s8 z);
void GXPosition2f32(f32 x, f32 y);
void GXPosition2u16(u16 x, u16 y);
void GXPosition2s16(s16 x, s16 y);
void GXPosition2u8(u8 x, u8 y);
void GXPosition2s8(s8 x, s8 y);
void GXPosition1x16(u16 index);
void GXPosition1x8(u8 index);

void GXNormal3f32(f32 x, f32 y, f32 z);
void GXNormal3s16(s16 x, s16 y, s16 z);
void GXNormal3s8(s8 x, s8 y, s8 z);
void GXNormal1x16(u16 index);
void GXNormal1x8(u8 index);

void GXColor4u8(u8 r, u8 g, u8 b, u8 a);
void GXColor3u8(u8 r, u8 g, u8 b);
void GXColor1u32(u32 rgba);
void GXColor1u16(u16 packed);
void GXColor1x16(u16 index);
void GXColor1x8(u8 index);

void GXTexCoord2f32(f32 s, f32 t);
void GXTexCoord2s16(s16 s, s16 t);
void GXTexCoord2u16(u16 s, u16 t);
void GXTexCoord2s8(s8 s, s8 t);
void GXTexCoord2u8(u8 s, u8 t);
void GXTexCoord1f32(f32 s);
void GXTexCoord1s16(s16 s);
void GXTexCoord1u16(u16 s);
void GXTexCoord1x16(u16 index);
void GXTexCoord1x8(u8 index);

void GXMatrixIndex1u8(u8 index);

} // extern "C++"
