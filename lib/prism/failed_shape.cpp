// The dummy shape file, generated at compile time.

#include "lib/prism/failed_shape.h"

namespace PrismInternal {

namespace {

constexpr unsigned kEntry = 48;
constexpr unsigned kTexels = kEntry + 16;
constexpr unsigned kLongName = 16448;
constexpr unsigned kSide = 64;

consteval std::array<unsigned char, kFailedShapeSize> MakeFailedShape() {
    std::array<unsigned char, kFailedShapeSize> f{};
    auto put32be = [&](unsigned at, unsigned v) {
        f[at] = static_cast<unsigned char>(v >> 24);
        f[at + 1] = static_cast<unsigned char>(v >> 16);
        f[at + 2] = static_cast<unsigned char>(v >> 8);
        f[at + 3] = static_cast<unsigned char>(v);
    };
    auto text = [&](unsigned at, const char* s) {
        for (unsigned i = 0; s[i]; ++i)
            f[at + i] = static_cast<unsigned char>(s[i]);
    };

    // File header: magic, size (little-endian), one entry, the writer's tag; the directory.
    text(0, "SHPG");
    f[4] = kFailedShapeSize & 0xFF;
    f[5] = (kFailedShapeSize >> 8) & 0xFF;
    put32be(8, 1);
    text(12, "G354");
    text(16, "fail");
    put32be(20, kEntry);

    // The image: RGBA8 (22), chained to the long name, 64 x 64, tiled, no further levels.
    put32be(kEntry, (22u << 24) | (kLongName - kEntry));
    put32be(kEntry + 4, (kSide << 16) | kSide);
    put32be(kEntry + 12, 0x20000000u);
    // 4 x 4 tiles, row by row; each tile holds the A,R pairs of its 16 texels, then the G,B pairs.
    for (unsigned y = 0; y < kSide; ++y) {
        for (unsigned x = 0; x < kSide; ++x) {
            const int d = static_cast<int>(x) - static_cast<int>(y);
            const int e = static_cast<int>(x + y) - static_cast<int>(kSide - 1);
            const bool cross = (d >= -1 && d <= 1) || (e >= -1 && e <= 1);
            const unsigned char r = cross ? 255 : 219, g = cross ? 255 : 1, b = cross ? 255 : 2;
            const unsigned tile = (y / 4) * (kSide / 4) + x / 4;
            const unsigned k = (y % 4) * 4 + x % 4;
            const unsigned at = kTexels + tile * 64;
            f[at + 2 * k] = 255;
            f[at + 2 * k + 1] = r;
            f[at + 32 + 2 * k] = g;
            f[at + 32 + 2 * k + 1] = b;
        }
    }

    // The long name, padded with NULs to the end of the file.
    f[kLongName] = 'p';
    text(kLongName + 4, "failed");
    return f;
}

} // namespace

alignas(32) constinit const std::array<unsigned char, kFailedShapeSize> failed_shape = MakeFailedShape();

} // namespace PrismInternal
