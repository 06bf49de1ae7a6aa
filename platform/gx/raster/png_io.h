#pragma once
// PNG files of RGBA8 images (bytes R, G, B, A per pixel, rows top to bottom), for golden frames,
// frame dumps and debugging. Any thread; files only, no state.

#include "platform/types.h"

#include <string>
#include <vector>

namespace gx::raster {

bool write_png_rgba(const std::string& path, u32 width, u32 height, const u8* rgba);
// Reads any PNG as RGBA8; false (and `error` set) when the file cannot be read or is not a PNG.
bool read_png_rgba(const std::string& path, u32& width, u32& height, std::vector<u8>& rgba,
                   std::string* error = nullptr);

} // namespace gx::raster
