// The global operators new and delete of the whole program, routed through the engine allocator.
//
// Alignment: a block of n bytes is aligned to min(n rounded up to a power of two, 64) or better
// (pool blocks are aligned to their block size, heap blocks to 64 bytes), which is what any object
// that fits needs; aligned new asks for its alignment explicitly. Out of memory: the allocator has
// printed its message; the throwing forms then stop the program (the game uses no exceptions and
// a new-expression must not go on with null), the nothrow forms return null.

#include "source/system/pvx_alloc.h"
#include "source/system/pvx_newhook.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

// Referenced from the link line of every program that links the game library, so that this object
// is always linked: its definitions then replace the C++ library's and the sanitizer runtime's
// (which are weak and would otherwise satisfy every reference before this archive is searched).
extern "C" {
extern const int pvx_operators_linked;
const int pvx_operators_linked = 1;
}

std::atomic<PvxNewHook> g_pvxNewHook{nullptr};

namespace {

void* new_block(std::size_t size, std::size_t align, const char* name) {
    if (PvxNewHook hook = g_pvxNewHook.load(std::memory_order_relaxed)) [[unlikely]]
        hook(size);
    if (size > static_cast<std::size_t>(INT_MAX)) {
        std::printf("\nMEMORY ALLOCATION ERROR: MEM_alloc failed for %zu bytes. Out of memory?\n\n", size);
        std::fflush(stdout);
        return nullptr;
    }
    const char* label = Pvx_getallocid();
    if (!label) label = name;
    if (align > 64)
        return Pvx_allocalign(label, static_cast<int>(size), static_cast<int>(align), PVX_FLAG_CLASSALIGN);
    // A pool block at least as large as the alignment is aligned to it.
    if (size < align) size = align;
    return Pvx_alloc(label, static_cast<int>(size), PVX_FLAG_CLASSALIGN);
}

void* new_or_stop(std::size_t size, std::size_t align, const char* name) {
    void* p = new_block(size, align, name);
    if (!p) Pvx_outofmemory(name, size);
    return p;
}

} // namespace

void Pvx_outofmemory(const char* who, std::size_t size) {
    std::fprintf(stderr, "%s: out of memory for %zu bytes; stopping\n", who, size);
    std::abort();
}

void* operator new(std::size_t size) {
    return new_or_stop(size, 1, "operator new");
}
void* operator new[](std::size_t size) {
    return new_or_stop(size, 1, "operator new[]");
}
void* operator new(std::size_t size, std::align_val_t align) {
    return new_or_stop(size, static_cast<std::size_t>(align), "operator new");
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return new_or_stop(size, static_cast<std::size_t>(align), "operator new[]");
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return new_block(size, 1, "operator new");
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return new_block(size, 1, "operator new[]");
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return new_block(size, static_cast<std::size_t>(align), "operator new");
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return new_block(size, static_cast<std::size_t>(align), "operator new[]");
}

void operator delete(void* p) noexcept {
    Pvx_free(p);
}
void operator delete[](void* p) noexcept {
    Pvx_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Pvx_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Pvx_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Pvx_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Pvx_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    Pvx_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    Pvx_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Pvx_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Pvx_free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Pvx_free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Pvx_free(p);
}
