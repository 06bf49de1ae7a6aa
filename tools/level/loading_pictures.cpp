// The sample disc's loading pictures.
#include "tools/level/loading_pictures.h"

#include "tools/shape/shape_writer.h"

#include <cmath>
#include <cstddef>

namespace tools::level {

namespace {

// Paints each picture pixel by pixel into a row-major RGBA buffer, four bytes a pixel, then hands
// it to one_picture, which converts it to texels and returns the bytes of a shape file with one
// named entry. The level picture and the bar take their colours from public functions of the
// position, so a change there alters both the file and what other callers get.
constexpr int kBarWidth = 64, kBarHeight = 8;
constexpr int kBadgeSize = 32;

// The buffer must hold width * height * 4 bytes. The swizzled flag comes from the image header
// itself, so the texel order agrees with what the header says.
std::vector<uint8_t> one_picture(const char* name, uint8_t kind, int width, int height,
                                 const std::vector<uint8_t>& rgba) {
    tools::shape::Entry entry;
    entry.name = name;
    entry.image = tools::shape::image(kind, static_cast<int16_t>(width), static_cast<int16_t>(height));
    entry.image.data = tools::shape::texels(kind, width, height, rgba, 0, entry.image.swizzled);
    return tools::shape::write({entry});
}

} // namespace

void level_picture_colour(int x, int y, uint8_t rgb[3]) {
    constexpr int kHorizon = 300;
    if (y >= kHorizon && y < kHorizon + 4) {
        rgb[0] = 232, rgb[1] = 216, rgb[2] = 176;
        return;
    }
    if (y < kHorizon) {
        // Dusk: dark blue at the top to a warm orange at the horizon.
        const float t = static_cast<float>(y) / kHorizon;
        // Halfway down, y 150 gives t 0.5 and the colour 124, 76, 68.
        rgb[0] = static_cast<uint8_t>(24 + t * 200);
        rgb[1] = static_cast<uint8_t>(32 + t * 88);
        rgb[2] = static_cast<uint8_t>(96 - t * 56);
        return;
    }
    // The field: dark olive furrows.
    const bool furrow = ((x + 2 * y) / 24) % 2 == 0;
    // Bands are 24 pixels wide and shift two pixels left per row: at y 304, x 0 gives 608 / 24 =
    // 25, odd, so the darker shade.
    rgb[0] = furrow ? 48 : 40;
    rgb[1] = furrow ? 56 : 46;
    rgb[2] = 24;
}

void load_bar_colour(int x, uint8_t rgb[3]) {
    // Dividing by 63 lets the last column reach t = 1, colour 248, 176, 16.
    const float t = static_cast<float>(x) / (kBarWidth - 1);
    rgb[0] = static_cast<uint8_t>(160 + t * 88);
    rgb[1] = static_cast<uint8_t>(16 + t * 160);
    rgb[2] = 16;
}

std::vector<uint8_t> level_loading_picture_file() {
    std::vector<uint8_t> rgba(size_t(kLoadPictureWidth) * kLoadPictureHeight * 4);
    for (int y = 0; y < kLoadPictureHeight; ++y)
        for (int x = 0; x < kLoadPictureWidth; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kLoadPictureWidth + x) * 4];
            // Sets only the first three bytes of the pixel; alpha follows separately.
            level_picture_colour(x, y, p);
            p[3] = 255;
        }
    return one_picture("ld11", tools::shape::RGB565, kLoadPictureWidth, kLoadPictureHeight, rgba);
}

std::vector<uint8_t> return_picture_file() {
    std::vector<uint8_t> rgba;
    constexpr int kSize = 64;
    for (int i = 0; i < kSize * kSize; ++i) rgba.insert(rgba.end(), {40, 48, 56, 255});
    return one_picture("retn", tools::shape::RGB565, kSize, kSize, rgba);
}

std::vector<uint8_t> load_bar_file() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kBarHeight; ++y)
        for (int x = 0; x < kBarWidth; ++x) {
            uint8_t rgb[3];
            load_bar_colour(x, rgb);
            rgba.insert(rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
        }
    return one_picture("lbar", tools::shape::RGBA8, kBarWidth, kBarHeight, rgba);
}

std::vector<uint8_t> citation_file() {
    std::vector<uint8_t> rgba;
    // The centre, 15.5, falls between pixels 15 and 16, which keeps the badge symmetric. Even the
    // middle of an edge is about 15.508 away, so the outermost pixels are all clear.
    const float c = (kBadgeSize - 1) * 0.5f;
    for (int y = 0; y < kBadgeSize; ++y)
        for (int x = 0; x < kBadgeSize; ++x) {
            const float d = std::hypot(static_cast<float>(x) - c, static_cast<float>(y) - c);
            if (d > 15.5f)
                rgba.insert(rgba.end(), {0, 0, 0, 0});
            else if (d > 13.0f)
                rgba.insert(rgba.end(), {150, 110, 20, 255}); // the rim
            else if (d > 5.0f)
                rgba.insert(rgba.end(), {240, 200, 60, 255}); // gold
            else
                rgba.insert(rgba.end(), {200, 30, 30, 255}); // the red centre
        }
    return one_picture("cite", tools::shape::RGBA8, kBadgeSize, kBadgeSize, rgba);
}

} // namespace tools::level
