#pragma once
// Helpers shared by the allocator tests.

#include "source/system/pvx_alloc.h"

#include <cstdint>

namespace memory_test {

// An address as a number, for alignment and ordering checks.
inline uintptr_t a(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// The small-block pool holding `p`, or -1.
inline int pool_holding(const void* p) {
    for (int i = 0; i < g_numSmallPools; ++i)
        if (g_smallPool[i].contains(p)) return i;
    return -1;
}

} // namespace memory_test
