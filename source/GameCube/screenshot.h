#pragma once
// Tiled high-resolution screenshots. A capture renders one frame several times, each time with the
// view shifted by a fraction of the view port (one screen-sized tile of a square grid) and, with
// several samples per pixel, by a sub-pixel step (a regular grid or Poisson-disc positions), so
// that a development host can assemble a picture larger or smoother than the screen.
//
// The program never starts or steps a capture: a host writes the globals below (tests do too).
// The frame update asks `ScreenshotIsActive` (the simulation stands still while a capture runs) and
// the draw context shifts its view by `GetScreenshotViewportOffsets`. Settings that mean nothing
// are harmless: with fewer than two tiles the tile grid has side 1, and a Poisson sample index
// outside `g_poissonNumSamples` (or no sample array) adds no sample offset. Main thread.

#include "platform/types.h"

// One Poisson-disc sample position, in pixels of the sample pattern.
struct ScreenshotSample {
    f32 x;
    f32 y;
};

extern u32 g_shotsToSend;          // tiles of the capture (a square number); 0: no capture
extern u32 g_curShot;              // tile being rendered
extern u32 g_samplesPerPixel;      // samples per pixel (a square number on the regular grid)
extern u32 g_curSamplesPerPixel;   // sample being rendered
extern const ScreenshotSample* g_poissonDiscSamples; // Poisson-disc positions, or null
extern s32 g_poissonNumSamples;    // number of Poisson-disc positions; 0: regular grid
extern f32 g_pixelWidth;           // width of the sample pattern in pixels

// True while `g_curShot` < `g_shotsToSend`.
bool ScreenshotIsActive();
// The view-port offset of the current tile and sample, as fractions of the view port (x to the
// right, y negative downwards): (0, 0) for a single tile with one sample.
void GetScreenshotViewportOffsets(float& x, float& y);
