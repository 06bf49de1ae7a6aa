#pragma once
// Skinning of the skin render methods ("Kvt3_Skin_LitTextureObjectFog",
// "Kvt3_PlayerSkin_LitTextureObjectFog"): the bone matrices of each weight group blended, taken
// into view space and written straight into the graphics processor's position and normal matrix
// memory, one slot per group; each vertex of the primitive's display list names its slot with a
// direct matrix index (3 x slot).
//
// Data, all big-endian as model objects and the registered variables hold them:
//   - weight record (16 bytes): floats w0, w1, w2 whose lowest 8 bits are at the same time the bone
//     numbers b0, b1, b2 (the weights lose those mantissa bits); the fourth word is not read;
//   - palette: 4 x 4 float matrices of 64 bytes indexed by bone number, in the processor's
//     column-vector layout (row r = output coordinate r, fourth column the translation);
//   - model-view: the library's row-vector 4 x 4 matrix.
//
// `SkinGeneratePosAndNormalMatrices(weights, count, palette, modelView)`, record i:
//   B = palette[b0] when w1 is exactly 0.0 (unweighted), else w0 P[b0] + w1 P[b1] + w2 P[b2];
//   G = rows 0-2 of transpose(modelView) x B;
//   raw FIFO writes: 0x10 0x00 0x0B 0x00, the byte 12 i, G's 12 floats row by row (position matrix
//   i), then 0x10 0x00 0x08 0x04, the byte 9 i, G's upper-left 3 x 3 (normal matrix i at
//   0x400 + 9 i; the position matrix's own 3 x 3, no inverse).
// It trusts its input: callers check it first with `SkinUsableRecords`.
//
// `SkinUsableRecords(weights, count, paletteCount)` is what a draw may use: the hardware has ten
// position/normal slots (an eleventh would overwrite the texture matrices behind them), so a count
// above 10 uses 10; a count of 0 or below, or a bone number (b0 always, b1 and b2 when w1 is not
// 0.0) at or past `paletteCount`, answers 0 and the primitive is skipped. The first refusal of each
// kind is reported (counters below, reset by tests).
//
// Main thread only; the FIFO writes of one primitive are never interleaved with other commands.

#include "platform/gx/gx.h"
#include "platform/types.h"

namespace RenderMethods {

constexpr int kSkinSlots = 10;
constexpr unsigned kWeightRecordSize = 16;
constexpr unsigned kPaletteMatrixSize = 64;

struct SkinConstants {
    GXWGPort* fifo;        // the command FIFO's raw write path
    u32 positionHeader;    // transform-unit load of 12 words (address in the next byte)
    u32 normalHeader;      // transform-unit load of 9 words at 0x0400 (address in the next byte)
};
extern const SkinConstants skin_constants;

void SkinGeneratePosAndNormalMatrices(const void* weights, int count, const void* palette, const void* modelView);
// One record: the blended, view-space 3 x 4 matrix G of `record` (row-major).
void SkinGenerateMatrices(const u8* record, const u8* palette, const float modelView[4][4], float out[3][4]);
// The plain form of SkinGenerateMatrices, in double precision, for checking the one above.
void SkinGenerateMatricesReference(const u8* record, const u8* palette, const float modelView[4][4],
                                   double out[3][4]);

int SkinUsableRecords(const void* weights, int count, int paletteCount);
extern int gSkinCountsCut;      // counts above 10 drawn as 10
extern int gSkinCountsRefused;  // counts of 0 or below
extern int gSkinBonesRefused;   // bone numbers past the palette

} // namespace RenderMethods
