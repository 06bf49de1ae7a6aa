#pragma once
// Writes relocation-table images (".rtc", layout in source/system/rtcfile.h): a 24-byte header
// (bytes 0-11 zero, the image size at 12, the section count at 16, zero at 20), the entries
// {key, offset, size} sorted by key, then each section's bytes on a 4-byte boundary. For tests,
// fuzz seeds and the sample disc.

#include <cstdint>
#include <vector>

namespace tools::rtc {

struct Section {
    uint32_t key = 0;
    std::vector<uint8_t> data;
};

// Sections are written in key order whatever order they are given in.
std::vector<uint8_t> write(std::vector<Section> sections);

} // namespace tools::rtc
