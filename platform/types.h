#pragma once
// Fixed-width types used across the code base, and the checked 32-bit address word.
//
// The game keeps addresses in 32-bit words (relocated data, heap headers, display-list calls,
// script stacks). All game memory lies below 4 GiB (the arena is mapped low and programs are
// linked non-PIE), so such a word can hold a host pointer. `ptr32<T>` is the one type for that
// word: it converts to and from `T*` and refuses an address that does not fit.

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;
typedef float f32;
typedef double f64;
typedef int BOOL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace platform {
// Reports an address that cannot be held in a 32-bit word and stops the program: such an address
// means memory was obtained outside the arena, which is a programming error, never a data error.
[[noreturn]] void address_overflow(const void* p);
} // namespace platform

template <typename T> class ptr32 {
public:
    ptr32() = default;
    ptr32(T* p) : m_addr(encode(p)) {}
    static ptr32 from_word(u32 word) {
        ptr32 r;
        r.m_addr = word;
        return r;
    }
    T* get() const { return reinterpret_cast<T*>(static_cast<uintptr_t>(m_addr)); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    u32 word() const { return m_addr; }
    explicit operator bool() const { return m_addr != 0; }

    static bool fits(const void* p) { return reinterpret_cast<uintptr_t>(p) <= 0xFFFFFFFFu; }

private:
    static u32 encode(const void* p) {
        if (!fits(p)) platform::address_overflow(p);
        return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
    }
    u32 m_addr = 0;
};
static_assert(sizeof(ptr32<int>) == 4);

// Marks a loop over bulk data whose branches do not depend on the data (checksums, byte-order
// walks driven by a fixed table): the fuzz builds' coverage instrumentation would only slow it
// down, since there is nothing in it for a fuzzer to explore.
#if defined(__clang__)
#define NO_FUZZ_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NO_FUZZ_COVERAGE
#endif
