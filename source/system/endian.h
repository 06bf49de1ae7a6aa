#pragma once
// In-place byte reversal for loaders that swap the words of a little-endian image after loading it
// whole. Each overload reverses the bytes of its value's width and returns the same reference; a
// float's bits are swapped as raw bits, never converted. Pure functions, any thread.

#include "platform/types.h"

#include <bit>

inline unsigned int& ChangeEndian(unsigned int& v) {
    v = __builtin_bswap32(v);
    return v;
}
inline int& ChangeEndian(int& v) {
    v = static_cast<int>(__builtin_bswap32(static_cast<unsigned int>(v)));
    return v;
}
inline float& ChangeEndian(float& v) {
    v = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<unsigned int>(v)));
    return v;
}
inline unsigned short& ChangeEndian(unsigned short& v) {
    v = __builtin_bswap16(v);
    return v;
}
inline short& ChangeEndian(short& v) {
    v = static_cast<short>(__builtin_bswap16(static_cast<unsigned short>(v)));
    return v;
}
