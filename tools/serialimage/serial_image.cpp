// Serialized class image writer.

#include "tools/serialimage/serial_image.h"

#include "platform/bytes.h"
#include "source/system/serialize.h"

#include <cstring>
#include <stdexcept>

namespace tools::serialimage {

// Builds an image in one byte vector that grows through `append`, which aligns and zero-fills each
// new piece. Pieces are named by offset because growth may move the bytes, and the put methods get
// their address from `at`, which throws when a field falls outside. The header is reserved first,
// so with a non-empty header no record has offset 0.
Writer::Writer(u32 headerBytes) {
    append(headerBytes, 4);
}

u32 Writer::append(u32 size, u32 alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        throw std::invalid_argument("serialimage: alignment must be a power of two");
    // With 12 bytes present, 5 more at alignment 8 start at 16 and end at 24. The 64-bit sums let
    // the size check see an overflow.
    const u64 start = (u64{m_bytes.size()} + alignment - 1) & ~u64{alignment - 1};
    const u64 end = start + ((u64{size} + 3) & ~u64{3});
    if (end > 0xFFFFFFFFu) throw std::invalid_argument("serialimage: image larger than 4 GiB");
    m_bytes.resize(end, 0);
    return static_cast<u32>(start);
}

u8* Writer::at(u32 offset, u32 bytes) {
    // Comparing with the remaining bytes avoids the wrap that `offset + bytes` could have.
    if (offset > m_bytes.size() || bytes > m_bytes.size() - offset)
        throw std::out_of_range("serialimage: field outside the image");
    return m_bytes.data() + offset;
}

u32 Writer::record(const char* className, u32 size) {
    return record_hash(HashClassName(className), size);
}

u32 Writer::record_hash(u32 hash, u32 size) {
    // At least 4 bytes, so the class word fits.
    const u32 offset = append(size < 4 ? 4 : size, 4);
    put_be_u32(offset, hash);
    return offset;
}

u32 Writer::block(u32 size, u32 alignment) {
    return append(size, alignment);
}

u32 Writer::string(const std::string& text) {
    // The extra byte is already zero and ends the string.
    const u32 offset = append(static_cast<u32>(text.size()) + 1, 4);
    std::memcpy(at(offset, static_cast<u32>(text.size())), text.data(), text.size());
    return offset;
}

void Writer::put_u8(u32 offset, u8 value) {
    *at(offset, 1) = value;
}
void Writer::put_be_u16(u32 offset, u16 value) {
    store_be_u16(at(offset, 2), value);
}
void Writer::put_be_u32(u32 offset, u32 value) {
    store_be_u32(at(offset, 4), value);
}
void Writer::put_be_f32(u32 offset, f32 value) {
    store_be_f32(at(offset, 4), value);
}
void Writer::put_bytes(u32 offset, const std::vector<u8>& bytes) {
    if (bytes.empty()) return;
    std::memcpy(at(offset, static_cast<u32>(bytes.size())), bytes.data(), bytes.size());
}

} // namespace tools::serialimage
