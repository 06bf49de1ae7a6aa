// Tile and sample offsets of a tiled screenshot.
#include "source/GameCube/screenshot.h"

u32 g_shotsToSend = 0;
u32 g_curShot = 0;
u32 g_samplesPerPixel = 1;
u32 g_curSamplesPerPixel = 0;
const ScreenshotSample* g_poissonDiscSamples = nullptr;
s32 g_poissonNumSamples = 0;
f32 g_pixelWidth = 1.0f;

namespace {

// The largest r with r * r <= n.
u32 IntegerSquareRoot(u32 n) {
    // Tries each bit from the highest down and keeps it while the square still fits: for 10, bits
    // 8 and 4 fail, 2 and then 3 pass, giving 3.
    u32 r = 0;
    for (u32 bit = 1u << 15; bit != 0; bit >>= 1) {
        const u32 trial = r | bit;
        if (u64(trial) * trial <= n) r = trial;
    }
    return r;
}

} // namespace

bool ScreenshotIsActive() {
    return g_curShot < g_shotsToSend;
}

void GetScreenshotViewportOffsets(float& x, float& y) {
    x = 0.0f;
    y = 0.0f;
    // The side of the tile grid; a capture of fewer than two tiles is one tile.
    u32 side = 1;
    if (g_shotsToSend >= 2) {
        side = IntegerSquareRoot(g_shotsToSend);
        // Tiles run row by row: tile 5 of 9 has side 3, column 2 and row 1, so the offset is (2/3,
        // -1/3).
        x = static_cast<float>(g_curShot % side) / static_cast<float>(side);
        y = -static_cast<float>(g_curShot / side) / static_cast<float>(side);
    }
    // Past this point there are at least two samples, so the root `m` below is at least 1 and can
    // be divided by.
    if (g_samplesPerPixel < 2) return;

    float dx = 0.0f;
    float dy = 0.0f;
    if (g_poissonNumSamples != 0) {
        if (!g_poissonDiscSamples || g_poissonNumSamples < 0 ||
            g_curSamplesPerPixel >= static_cast<u32>(g_poissonNumSamples))
            return;
        const ScreenshotSample& s = g_poissonDiscSamples[g_curSamplesPerPixel];
        const float w = g_pixelWidth;
        if (w < 1.0f) {
            dx = s.x * w;
            dy = -s.y * w;
        } else {
            const float h = (w - 1.0f) * 0.5f;
            dx = s.x * w - h;
            dy = -s.y * w - h;
        }
    } else {
        // Sample 3 of 4 has `m` 2 and gives (0.5, -0.5).
        const u32 m = IntegerSquareRoot(g_samplesPerPixel);
        dx = static_cast<float>(g_curSamplesPerPixel % m) / static_cast<float>(m);
        dy = -static_cast<float>(g_curSamplesPerPixel / m) / static_cast<float>(m);
    }
    // The sample step shrinks with the tile: in tile 5 of 9, sample 3 of 4 adds 1/6 to x, giving
    // 5/6.
    x += dx / static_cast<float>(side);
    y += dy / static_cast<float>(side);
}
