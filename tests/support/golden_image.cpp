/*
 * Compares an RGB picture held in memory with its stored PNG and gives the verdict as a gtest
 * result. The picture's size is checked first; then the golden is either written, in update mode,
 * or read and compared. One pass over the pixels gathers the count, the worst difference, the
 * bounding box and the difference map together, and the pixel loop's images reach the disk only
 * once the count exceeds the tolerance.
 */
#include "tests/support/golden_image.h"

#include "platform/image/png_io.h"
#include "tests/support/test_paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace shooter_test {
namespace {

// The box [x0, x1) x [y0, y1) of the golden beside the same box of the picture, a grey column
// between them.
std::vector<u8> golden_region_pair(const std::vector<u8>& expected, const std::vector<u8>& actual, u32 width, u32 x0,
                                   u32 y0, u32 x1, u32 y1, u32* pairWidth) {
    // The box must not be inverted, or the unsigned subtractions wrap. The caller comes here only
    // with at least one differing pixel, so w and h are at least 1. A box 3 wide gives a picture 3
    // + 4 + 3 = 10 wide.
    const u32 w = x1 - x0, h = y1 - y0, gap = 4;
    *pairWidth = 2 * w + gap;
    // Filled with 128 because the loops never write the gap's columns, which therefore stay grey.
    std::vector<u8> out(static_cast<size_t>(*pairWidth) * h * 3, 128);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                const size_t from = (static_cast<size_t>(y0 + y) * width + x0 + x) * 3 + k;
                out[(static_cast<size_t>(y) * *pairWidth + x) * 3 + k] = expected[from];
                out[(static_cast<size_t>(y) * *pairWidth + w + gap + x) * 3 + k] = actual[from];
            }
    return out;
}

} // namespace

bool UpdatingGoldens() {
    const char* update = std::getenv("SHOOTER_UPDATE_GOLDENS");
    // Only the exact text "1" turns updating on; "0", "true" or an empty value still compares.
    return update && std::string(update) == "1";
}

::testing::AssertionResult MatchesGoldenRgb(const std::string& folder, const std::string& name, u32 width, u32 height,
                                            const std::vector<u8>& rgb, GoldenTolerance tolerance) {
    // Comes before the update branch too, so a buffer of the wrong length is never stored as a
    // golden, and the indexing below stays inside rgb.
    if (rgb.size() != static_cast<size_t>(width) * height * 3)
        return ::testing::AssertionFailure() << name << ": the picture holds " << rgb.size() << " bytes, not "
                                             << width << " x " << height << " RGB";
    const std::string golden = std::string(SourceDir()) + "/tests/data/" + folder + "/" + name + ".png";
    std::string error;
    if (UpdatingGoldens()) {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        if (!platform::write_png_rgb(golden, rgb.data(), width, height, &error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    const std::string outDir = std::string(BinaryDir()) + "/" + folder + "-golden-diff";
    u32 gw = 0, gh = 0;
    std::vector<u8> expected;
    if (!platform::read_png_rgb(golden, &expected, &gw, &gh, &error))
        return ::testing::AssertionFailure() << "cannot read golden: " << error
                                             << " (SHOOTER_UPDATE_GOLDENS=1 writes it)";
    // The loop below indexes both pictures with one width, so differing sizes must return here,
    // with no difference map.
    if (gw != width || gh != height) {
        std::filesystem::create_directories(outDir);
        platform::write_png_rgb(outDir + "/" + name + ".actual.png", rgb.data(), width, height, nullptr);
        return ::testing::AssertionFailure() << name << ": golden is " << gw << "x" << gh << ", picture is " << width
                                             << "x" << height << "; see " << outDir;
    }
    std::vector<u8> diff(rgb.size(), 0);
    // The box starts inside out, so the first differing pixel sets all four edges: one at (5, 7)
    // gives x 5 to 6, y 7 to 8, the upper ends exclusive.
    u32 bad = 0, x0 = width, y0 = height, x1 = 0, y1 = 0;
    int worst = 0;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            int d = 0;
            // The largest channel difference counts, not the sum: 3, 0 and 5 give 5.
            for (int k = 0; k < 3; ++k)
                d = std::max(d, std::abs(int(rgb[i + k]) - int(expected[i + k])));
            worst = std::max(worst, d);
            const bool off = d > tolerance.channel;
            // With a channel tolerance of 2, d = 2 gives red 0, green 16 and a quarter of the
            // picture's blue; d = 3 gives red 255, green 24 and no blue.
            diff[i] = static_cast<u8>(off ? 255 : 0);
            diff[i + 1] = static_cast<u8>(std::min(255, d * 8));
            diff[i + 2] = static_cast<u8>(off ? 0 : rgb[i + 2] / 4);
            if (!off) continue;
            ++bad;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    // A pass leaves outDir untouched, so images from an earlier failure may remain there.
    if (bad <= tolerance.pixels) return ::testing::AssertionSuccess();
    std::filesystem::create_directories(outDir);
    platform::write_png_rgb(outDir + "/" + name + ".actual.png", rgb.data(), width, height, nullptr);
    platform::write_png_rgb(outDir + "/" + name + ".diff.png", diff.data(), width, height, nullptr);
    u32 pairWidth = 0;
    const std::vector<u8> pair = golden_region_pair(expected, rgb, width, x0, y0, x1, y1, &pairWidth);
    platform::write_png_rgb(outDir + "/" + name + ".region.png", pair.data(), pairWidth, y1 - y0, nullptr);
    return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than " << tolerance.channel
                                         << " (worst " << worst << ") in the box x " << x0 << ".." << x1 - 1 << ", y "
                                         << y0 << ".." << y1 - 1 << "; golden beside picture in " << outDir << "/"
                                         << name << ".region.png";
}

} // namespace shooter_test
