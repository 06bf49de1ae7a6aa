// Memory primitives of the heap library: pattern fill, clear, copy and move.

#include "lib/system/mem.h"
#include "platform/bytes.h"

#include <cstdint>
#include <cstring>

void MEM_fill(void* dst, int value, int count) {
    if (!dst || count <= 0) return;
    u8* d = static_cast<u8*>(dst);
    size_t n = static_cast<size_t>(count);
    const u32 pattern = static_cast<u32>(value);
    const u8 lowByte = static_cast<u8>(pattern);
    const u16 lowHalf = static_cast<u16>(pattern);

    // Up to a 4-byte boundary: the low byte at an odd address, then the low half-word.
    if ((reinterpret_cast<uintptr_t>(d) & 1) && n >= 1) {
        *d++ = lowByte;
        --n;
    }
    if ((reinterpret_cast<uintptr_t>(d) & 2) && n >= 2) {
        store_be_u16(d, lowHalf);
        d += 2;
        n -= 2;
    }
    // Whole words, big-endian, from the 4-byte boundary on.
    if (!(reinterpret_cast<uintptr_t>(d) & 3)) {
        const size_t words = n / 4;
        if (pattern == lowByte * 0x01010101u) {
            std::memset(d, lowByte, words * 4);
        } else {
            for (size_t i = 0; i < words; ++i)
                store_be_u32(d + i * 4, pattern);
        }
        d += words * 4;
        n -= words * 4;
    }
    // Tail: the low half-word, then the low byte.
    if (n >= 2) {
        store_be_u16(d, lowHalf);
        d += 2;
        n -= 2;
    }
    if (n >= 1) *d = lowByte;
}

void MEM_clear(void* dst, int count) {
    if (dst && count > 0) std::memset(dst, 0, static_cast<size_t>(count));
}

// Both copy correctly whatever the overlap: a forward copy over a destination above its source
// would smear the first bytes over the whole range.
void MEM_copy(void* dst, const void* src, int count) {
    if (count <= 0 || dst == src || !dst || !src) return;
    std::memmove(dst, src, static_cast<size_t>(count));
}

void MEM_move(void* dst, const void* src, int count) {
    MEM_copy(dst, src, count);
}
