#pragma once
// PNG files of 8-bit RGB pictures: the presenter's frame dumps and the tests' golden frames.
// Safe on any thread. Reading accepts any PNG the library understands (converted to 8-bit RGB,
// alpha dropped); a malformed file is refused with a message, never a crash.

#include "platform/types.h"

#include <string>
#include <vector>

namespace platform {

// Writes through a temporary file renamed into place, so a reader never sees half a picture.
bool write_png_rgb(const std::string& path, const u8* rgb, u32 width, u32 height, std::string* error);
bool read_png_rgb(const std::string& path, std::vector<u8>* rgb, u32* width, u32* height, std::string* error);

} // namespace platform
