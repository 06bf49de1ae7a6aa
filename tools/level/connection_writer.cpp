/*
 * Turns 32 compartment masks into the bytes of a connection file and builds such masks from a list
 * of borders. The shortened and lengthened forms both start from the normal file, so the byte
 * layout is set in one place.
 */
#include "tools/level/connection_writer.h"

#include <stdexcept>

namespace tools::level {

std::vector<uint8_t> ConnectionFile(const ConnectionMasks& masks) {
    std::vector<uint8_t> bytes;
    bytes.reserve(masks.size() * 4);
    // Shifting puts the low byte first on any host: 0x00000102 becomes 02 01 00 00.
    for (uint32_t m : masks)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(m >> shift));
    return bytes;
}

std::vector<uint8_t> ConnectionFileShort(const ConnectionMasks& masks, size_t bytes) {
    std::vector<uint8_t> file = ConnectionFile(masks);
    // Only ever shortens; a larger count leaves the file whole.
    if (bytes < file.size()) file.resize(bytes);
    return file;
}

std::vector<uint8_t> ConnectionFileLong(const ConnectionMasks& masks, size_t extra) {
    std::vector<uint8_t> file = ConnectionFile(masks);
    file.insert(file.end(), extra, 0xA5);
    return file;
}

ConnectionMasks ConnectionMasksBothWays(const std::vector<std::pair<int, int>>& borders) {
    ConnectionMasks masks{};
    for (const auto& [a, b] : borders) {
        // Checked before use, since the ids index the array and set the shift. A border listed
        // twice changes nothing, as the bits are ORed.
        if (a < 0 || a >= 32 || b < 0 || b >= 32) throw std::runtime_error("compartment id outside 0-31");
        masks[static_cast<size_t>(a)] |= 1u << b;
        masks[static_cast<size_t>(b)] |= 1u << a;
    }
    return masks;
}

} // namespace tools::level
