#pragma once
// Marks memory that no caller may touch (free heap space, slack behind blocks, free pool blocks) for
// the address sanitizer, so that sanitizer builds catch use after free and overruns in every object
// the engine allocator hands out. No operation in other builds.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define MEM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEM_ASAN 1
#endif
#endif

#if defined(MEM_ASAN)
#include <sanitizer/asan_interface.h>

inline void mem_poison(const void* p, size_t n) {
    __asan_poison_memory_region(p, n);
}
inline void mem_unpoison(const void* p, size_t n) {
    __asan_unpoison_memory_region(p, n);
}
// True when any byte of [p, p + n) is marked.
inline bool mem_poisoned(const void* p, size_t n) {
    return __asan_region_is_poisoned(const_cast<void*>(p), n) != nullptr;
}
#else
inline void mem_poison(const void*, size_t) {}
inline void mem_unpoison(const void*, size_t) {}
inline bool mem_poisoned(const void*, size_t) {
    return false;
}
#endif
