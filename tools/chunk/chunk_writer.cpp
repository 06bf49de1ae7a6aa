// Chunk file writer.

#include "tools/chunk/chunk_writer.h"

#include <cstdio>
#include <stdexcept>

namespace tools::chunk {

namespace {
// Turns chunks into bytes, tag and size as little-endian words before each body, and can save
// them. `write_file` builds everything through `write` before it opens the path, so the throw for
// an oversized chunk leaves an existing file untouched.
void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

std::vector<uint8_t> write(const std::vector<Chunk>& chunks, std::optional<uint32_t> endTag) {
    std::vector<uint8_t> out;
    for (const Chunk& c : chunks) {
        uint64_t size = kHeaderSize + c.body.size();
        if (size > 0xFFFFFFFFu) throw std::invalid_argument("chunk writer: chunk larger than 4 GiB");
        put_le32(out, c.tag);
        put_le32(out, c.size ? *c.size : static_cast<uint32_t>(size));
        out.insert(out.end(), c.body.begin(), c.body.end());
    }
    if (endTag) {
        put_le32(out, *endTag);
        put_le32(out, kHeaderSize);
    }
    return out;
}

bool write_file(const std::string& path, const std::vector<Chunk>& chunks, std::optional<uint32_t> endTag) {
    std::vector<uint8_t> bytes = write(chunks, endTag);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and the close counts too, since buffered bytes
    // may fail only then.
    return std::fclose(f) == 0 && ok;
}

} // namespace tools::chunk
