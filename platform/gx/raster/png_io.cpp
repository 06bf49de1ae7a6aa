// PNG reading and writing through libpng's simplified interface.

#include "platform/gx/raster/png_io.h"

#include <png.h>

#include <cstring>

namespace gx::raster {

// Converts between RGBA8 pixel buffers and PNG files through libpng's png_image; a read parses the
// header, checks the size, then decodes.
bool write_png_rgba(const std::string& path, u32 width, u32 height, const u8* rgba) {
    if (!rgba || width == 0 || height == 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // The second 0 is the row stride, meaning tightly packed rows: `rgba` must hold width * height
    // * 4 bytes.
    return png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
}

bool read_png_rgba(const std::string& path, u32& width, u32& height, std::vector<u8>& rgba,
                   std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // Bounds the allocation below, since the file supplies the size: 16384 x 16384 x 4 bytes is 1
    // GiB, which still fits in 32 bits.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        if (error) *error = "unreasonable image size";
        return false;
    }
    std::vector<u8> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        if (error) *error = image.message;
        png_image_free(&image);
        return false;
    }
    // Outputs are assigned only after a complete decode, so a failed read leaves the caller's
    // values unchanged.
    width = image.width;
    height = image.height;
    rgba = std::move(pixels);
    return true;
}

} // namespace gx::raster
