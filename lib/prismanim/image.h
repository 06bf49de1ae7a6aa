#pragma once
// Pointer words of loaded images. The loader leaves every pointer of a bank or model object as a
// big-endian 32-bit console address; on this host that is the address of the byte in memory (all
// game memory lies below 4 GiB). Before the library follows one it turns it into an offset inside
// the image it was loaded with, and refuses it when the bytes it names do not lie wholly inside.

#include "platform/bytes.h"

#include <cstdint>

namespace PrismAnim {

// The offset in `image` of `bytes` bytes at console address `word`; false when they are not all
// inside (an image above 4 GiB holds no address at all). No overflow for any inputs.
inline bool AddressToOffset(const ByteView& image, u32 word, u64 bytes, size_t& offset) {
    const u64 base = reinterpret_cast<uintptr_t>(image.data());
    if (image.data() == nullptr || word < base) return false;
    const u64 at = word - base;
    if (at > image.size() || bytes > image.size() - at) return false;
    offset = size_t(at);
    return true;
}

} // namespace PrismAnim
