// Relocatable images: writing, relocation and placement.

#include "tools/anim/image_writer.h"

#include <algorithm>
#include <cstring>

namespace tools::anim {

// The listed words hold image offsets, so adding the address of `dst` turns them into addresses:
// offset 0x40 placed at 0x1000 becomes 0x1040. Only the copy changes, so one image can be placed
// many times.
void Image::PlaceAt(u8* dst) const {
    if (!bytes.empty()) std::memcpy(dst, bytes.data(), bytes.size());
    const u32 base = ptr32<u8>(dst).word();
    for (u32 at : pointers)
        store_be_u32(dst + at, base + load_be_u32(dst + at));
}

// Unlisting the offset first keeps PlaceAt from adding the base to the raw value.
void Image::SetRawWord(size_t offset, u32 value) {
    pointers.erase(std::remove(pointers.begin(), pointers.end(), u32(offset)), pointers.end());
    store_be_u32(bytes.data() + offset, value);
}

// SetRawWord drops an earlier entry, so the offset is listed once; listed twice, it would get the
// base added twice.
void Image::SetPointer(size_t offset, u32 target) {
    SetRawWord(offset, target);
    pointers.push_back(u32(offset));
}

PlacedImage::PlacedImage(const Image& image) : m_bytes(image.bytes.size()) {
    image.PlaceAt(m_bytes.data());
}

u32 PlacedImage::address(size_t offset) const {
    return ptr32<const u8>(m_bytes.data()).word() + u32(offset);
}

ImageWriter::ImageWriter(const Image& image) : m_pointers(image.pointers) {
    m_out.put_bytes(image.bytes.data(), image.bytes.size());
}

void ImageWriter::put_pointer(size_t target) {
    m_pointers.push_back(u32(m_out.size()));
    m_out.put_be_u32(u32(target));
}

void ImageWriter::patch_pointer(size_t at, size_t target) {
    m_out.patch_be_u32(at, u32(target));
    if (std::find(m_pointers.begin(), m_pointers.end(), u32(at)) == m_pointers.end())
        m_pointers.push_back(u32(at));
}

Image ImageWriter::take() {
    Image image;
    image.bytes = m_out.take();
    image.pointers = std::move(m_pointers);
    // A moved-from vector has no promised contents, so it is cleared.
    m_pointers.clear();
    return image;
}

} // namespace tools::anim
