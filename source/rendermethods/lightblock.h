#pragma once
// The directional lights of the mesh and skin render methods: the 112-byte light block the light
// code fills for the object about to be drawn (registered as "g_pKVTLightBlock"), big-endian floats:
// directions of lights 0-2 at byte offsets 0, 16, 32 (x, y, z; the fourth value is not read),
// their colours at 48, 64, 80 (red, green, blue on a 0 to 1 scale; the fourth not read), the
// ambient colour at 96 (red, green, blue; the fourth not read).
//
// `LoadLightBlock` sets up the lighting of colour channel 0 from it:
//   - one colour channel; the material register of colour 0 with alpha 0 white (255, 255, 255, 255);
//   - its ambient register = each ambient component x 255, truncated, low 8 bits, alpha 255;
//   - each light whose colour is not exactly (0, 0, 0): colour components x 255 truncated to their
//     low 8 bits (not clamped: 1.2 gives 50), alpha 255, position (R x direction) x 2^20 with R the
//     view matrix whose last row is (0, 0, 0, 1), so that the light acts as a directional one;
//     loaded as hardware light i (0-2). Lights of colour (0, 0, 0) are skipped.
// It answers the mask of the hardware lights loaded; the caller sets the channel controls. A null
// block loads nothing and leaves the ambient register black; a null view matrix is the identity.
//
// While a model object is drawn, the block is read only when its 112 bytes lie inside the object or
// inside the registered variable it names ("g_pKVTLightBlock"): any other variable a hostile object
// binds may be smaller. Such a block reads as null (counted in gForeignLightBlocks, the first
// reported).
//
// Main thread, inside a computation block.

#include "platform/types.h"

namespace RenderMethods {

constexpr unsigned kLightBlockSize = 112;

u32 LoadLightBlock(const void* lightSources, const void* viewMatrix);
extern int gForeignLightBlocks;

} // namespace RenderMethods
