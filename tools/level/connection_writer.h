#pragma once
// Writes a co-op level's compartment connection file (source/ai_script/compartmentlinks.h): 32
// little-endian masks, mask i with bit j set when compartment j borders compartment i. Also a
// cut-short and a lengthened file, for tests of the reader's refusals and of what it ignores.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tools::level {

using ConnectionMasks = std::array<uint32_t, 32>;

// The 128-byte file.
std::vector<uint8_t> ConnectionFile(const ConnectionMasks& masks);
// The same file cut to its first `bytes` bytes (at most 128).
std::vector<uint8_t> ConnectionFileShort(const ConnectionMasks& masks, size_t bytes);
// The same file followed by `extra` bytes of 0xA5.
std::vector<uint8_t> ConnectionFileLong(const ConnectionMasks& masks, size_t extra);

// Masks with each listed border set both ways (a joins b and b joins a).
ConnectionMasks ConnectionMasksBothWays(const std::vector<std::pair<int, int>>& borders);

} // namespace tools::level
