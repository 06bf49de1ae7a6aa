#pragma once
// Writes chunk files for the chunk streams: each chunk is a 4-byte tag and a 4-byte size, both
// little-endian (the tag's first character is its low byte), then the body; the size counts the
// whole chunk with its 8-byte header. An optional end chunk (tag only, size 8) closes the file.
//
// Hostile fixtures set `size` on a chunk to write a size other than the true one.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tools::chunk {

constexpr uint32_t kHeaderSize = 8;

// The tag of four characters, first character in the low byte ("ABCD" reads A first on disc).
constexpr uint32_t tag(const char (&four)[5]) {
    return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 | uint32_t(uint8_t(four[2])) << 16 |
           uint32_t(uint8_t(four[3])) << 24;
}

struct Chunk {
    Chunk(uint32_t t, std::vector<uint8_t> b, std::optional<uint32_t> s = std::nullopt)
        : tag(t), body(std::move(b)), size(s) {}
    uint32_t tag;
    std::vector<uint8_t> body;
    std::optional<uint32_t> size; // written instead of 8 + body size
};

// The chunks one after another, then the end chunk when `endTag` is given.
std::vector<uint8_t> write(const std::vector<Chunk>& chunks, std::optional<uint32_t> endTag = std::nullopt);

bool write_file(const std::string& path, const std::vector<Chunk>& chunks,
                std::optional<uint32_t> endTag = std::nullopt);

} // namespace tools::chunk
