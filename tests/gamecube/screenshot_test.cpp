// Tile and sample offsets of tiled screenshots, and the guards for settings that mean nothing.
#include "source/GameCube/screenshot.h"

#include <gtest/gtest.h>

namespace {

// The capture state is a set of globals that the tests write directly. TearDown puts back the
// defaults, which the first test checks, so the tests can run in any order.
class Screenshot : public ::testing::Test {
protected:
    void TearDown() override {
        g_shotsToSend = 0;
        g_curShot = 0;
        g_samplesPerPixel = 1;
        g_curSamplesPerPixel = 0;
        g_poissonDiscSamples = nullptr;
        g_poissonNumSamples = 0;
        g_pixelWidth = 1.0f;
    }
    static std::pair<float, float> Offsets() {
        // No expected offset is -9, so an output left unwritten shows up as a failure.
        float x = -9.0f;
        float y = -9.0f;
        GetScreenshotViewportOffsets(x, y);
        return {x, y};
    }
};

TEST_F(Screenshot, InitiallyNoCaptureAndNoOffset) {
    EXPECT_EQ(g_shotsToSend, 0u);
    EXPECT_EQ(g_samplesPerPixel, 1u);
    EXPECT_EQ(g_pixelWidth, 1.0f);
    EXPECT_FALSE(ScreenshotIsActive());
    EXPECT_EQ(Offsets(), std::make_pair(0.0f, 0.0f));
}

TEST_F(Screenshot, ACaptureIsActiveUntilItsLastTile) {
    // Tiles count from 0, so nine tiles are 0 to 8 and a current tile of 9 means the capture is
    // over.
    g_shotsToSend = 9;
    for (u32 tile = 0; tile < 9; ++tile) {
        g_curShot = tile;
        EXPECT_TRUE(ScreenshotIsActive()) << tile;
    }
    g_curShot = 9;
    EXPECT_FALSE(ScreenshotIsActive());
}

TEST_F(Screenshot, TilesAndRegularSamples) {
    // Tiles and samples both lie on square grids, row by row, with y going down. Tile 5 of 9 is
    // column 2, row 1, giving (2/3, -1/3). Sample 3 of 4 is half a tile along both axes, so with a
    // tile side of 2 it adds (0.25, -0.25).
    const struct {
        u32 tiles, tile, samples, sample;
        float x, y;
    } cases[] = {
        {9, 5, 1, 0, 2.0f / 3.0f, -1.0f / 3.0f},
        {9, 0, 1, 0, 0.0f, 0.0f},
        {9, 8, 1, 0, 2.0f / 3.0f, -2.0f / 3.0f},
        {4, 0, 4, 3, 0.25f, -0.25f},
        {4, 3, 4, 1, 0.5f + 0.25f, -0.5f},
        {10, 4, 1, 0, 1.0f / 3.0f, -1.0f / 3.0f}, // not a square: the side is its whole root
        {1, 0, 4, 3, 0.5f, -0.5f},                 // one tile: side 1
        {0, 0, 4, 2, 0.0f, -0.5f},                 // no tiles: side 1, not a division by zero
        {0, 0, 9, 7, 1.0f / 3.0f, -2.0f / 3.0f},
    };
    for (const auto& c : cases) {
        g_shotsToSend = c.tiles;
        g_curShot = c.tile;
        g_samplesPerPixel = c.samples;
        g_curSamplesPerPixel = c.sample;
        const auto [x, y] = Offsets();
        EXPECT_FLOAT_EQ(x, c.x) << c.tiles << " tiles, tile " << c.tile << ", sample " << c.sample;
        EXPECT_FLOAT_EQ(y, c.y) << c.tiles << " tiles, tile " << c.tile << ", sample " << c.sample;
    }
}

TEST_F(Screenshot, PoissonSamplesScaleByThePixelWidth) {
    static const ScreenshotSample samples[] = {{0.1f, 0.2f}, {0.5f, 0.25f}, {0.9f, 0.7f}};
    g_poissonDiscSamples = samples;
    g_poissonNumSamples = 3;
    g_samplesPerPixel = 3;
    g_shotsToSend = 4;
    g_curShot = 1; // (0.5, 0)
    g_curSamplesPerPixel = 1;

    // Sample 1 is (0.5, 0.25). Times the width 0.5 that is (0.25, 0.125), and the division by 2 is
    // the tile side.
    g_pixelWidth = 0.5f; // narrower than a pixel: scaled only
    auto [x, y] = Offsets();
    EXPECT_FLOAT_EQ(x, 0.5f + 0.25f / 2.0f);
    EXPECT_FLOAT_EQ(y, -0.125f / 2.0f);

    g_pixelWidth = 3.0f; // wider: scaled and centred, h = 1
    std::tie(x, y) = Offsets();
    EXPECT_FLOAT_EQ(x, 0.5f + (1.5f - 1.0f) / 2.0f);
    EXPECT_FLOAT_EQ(y, (-0.75f - 1.0f) / 2.0f);
}

TEST_F(Screenshot, APoissonIndexOutsideTheSamplesAddsNothing) {
    static const ScreenshotSample samples[] = {{0.1f, 0.2f}};
    g_shotsToSend = 9;
    g_curShot = 4; // (1/3, -1/3)
    g_samplesPerPixel = 4;
    g_poissonNumSamples = 1;
    // On the regular grid, sample 1 of 4 would add 1/6 to x. The plain tile offset shows that a
    // bad index does not fall back to that grid.
    g_curSamplesPerPixel = 1; // past the one sample
    g_poissonDiscSamples = samples;
    EXPECT_EQ(Offsets(), std::make_pair(1.0f / 3.0f, -1.0f / 3.0f));
    g_curSamplesPerPixel = 0;
    g_poissonDiscSamples = nullptr; // no array
    EXPECT_EQ(Offsets(), std::make_pair(1.0f / 3.0f, -1.0f / 3.0f));
    g_poissonDiscSamples = samples;
    // Index 0 is below any positive count, so the count must be compared as signed: read as
    // unsigned, -2 would be huge and let the index through.
    g_poissonNumSamples = -2;
    EXPECT_EQ(Offsets(), std::make_pair(1.0f / 3.0f, -1.0f / 3.0f));
}

} // namespace
