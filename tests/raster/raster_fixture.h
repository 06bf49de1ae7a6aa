#pragma once
// Small helpers for the rasteriser tests: a draw state in pixel coordinates, vertices, textures from
// the writers, and golden-image comparison.

#include "platform/gx/raster/copy.h"
#include "platform/gx/raster/raster.h"

#include <string>
#include <vector>

namespace raster_test {

using namespace gx::raster;

// Orthographic projection of the box left..right, top..bottom (y down), depths near..far, in the
// graphics processor's parameter form.
void ortho_params(f32 top, f32 bottom, f32 left, f32 right, f32 nearZ, f32 farZ, f32* p);
// Perspective projection: vertical field of view in degrees, aspect, near and far.
void perspective_params(f32 fovY, f32 aspect, f32 nearZ, f32 farZ, f32* p);

// A state for a w x h target: identity position matrix 0, pixel-space orthographic projection where
// z 0..1 maps to depth 0..1, one colour channel passing the vertex colour, one stage passing it.
DrawState pixel_state(XfMemory& xf, u32 w, u32 h);
// Stage 0 set up as texture x rasterised colour from map 0 / coordinate 0 (one generator, identity).
void modulate_texture(DrawState& s, const Texture* texture);

Vertex vtx(f32 x, f32 y, f32 z, u32 rgba = 0xFFFFFFFF, f32 s = 0, f32 t = 0);

// Builds a texture of `format` from an RGBA8 image through the writer and the decoder.
Texture texture_from_rgba(u32 format, u32 w, u32 h, const std::vector<u8>& rgba, u32 levels = 1);

// The top-left w x h of the frame buffer as RGBA8 bytes with alpha forced to 255.
std::vector<u8> capture(const Efb& efb, u32 w, u32 h);

// Compares an image with tests/data/raster/<name>.png: every channel within `tolerance`. On a
// mismatch it writes <name>.actual.png and <name>.diff.png into the build directory and fails with a
// message. With SHOOTER_UPDATE_GOLDENS=1 it (re)writes the golden instead.
::testing::AssertionResult matches_golden(const std::string& name, u32 w, u32 h, const std::vector<u8>& rgba,
                                          int tolerance = 2);

} // namespace raster_test
