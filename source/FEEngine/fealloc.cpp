// Front-end allocations: tagged, zero-filled, and never null.
#include "source/FEEngine/fealloc.h"

#include <climits>
#include <cstring>

// Pvx_alloc takes an int, so a size above INT_MAX is turned down here, before the cast could
// change its value.
void* FEAllocOrNull(const char* id, std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) return nullptr;
    return Pvx_alloc(id, static_cast<int>(size), FE_ALLOC_FLAGS);
}

void* FEAlloc(const char* id, std::size_t size) {
    void* p = FEAllocOrNull(id, size);
    // Covers both refusals, the oversized request and the allocator's own null. FEStrDup writes to
    // the result without testing it.
    if (!p) Pvx_outofmemory(id, size);
    return p;
}

char* FEStrDup(const char* id, const char* s) {
    if (!s) return nullptr;
    // Counts the terminator, so "abc" takes and copies 4 bytes.
    const std::size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(FEAlloc(id, n));
    std::memcpy(copy, s, n);
    return copy;
}

void* operator new(std::size_t size, FESite site) {
    return FEAlloc(site.id, size);
}
void* operator new[](std::size_t size, FESite site) {
    return FEAlloc(site.id, size);
}
void operator delete(void* p, FESite) noexcept {
    Pvx_free(p);
}
void operator delete[](void* p, FESite) noexcept {
    Pvx_free(p);
}
