// The tagged new-expressions of the allocation macros.

#include "source/tl/pvx_memory.h"

#include <climits>

namespace {

// Backs the four tagged `new` operators. Sizes above INT_MAX yield null, since the allocator takes
// an int and the cast would change them. Alignments above 64 are passed on explicitly; smaller
// ones only raise the size to at least the alignment, so 20 bytes aligned to 32 ask for 32, and a
// plain request for 0 bytes asks for 1.
void* tagged_block(std::size_t size, std::size_t align, const char* id) {
    if (size > static_cast<std::size_t>(INT_MAX)) return nullptr;
    if (align > 64)
        return Pvx_allocalign(id, static_cast<int>(size), static_cast<int>(align), PVX_FLAG_CLASSALIGN);
    if (size < align) size = align;
    return Pvx_alloc(id, static_cast<int>(size), PVX_FLAG_CLASSALIGN);
}

} // namespace

void* operator new(std::size_t size, PvxSite site) noexcept {
    return tagged_block(size, 1, site.id);
}
void* operator new[](std::size_t size, PvxSite site) noexcept {
    return tagged_block(size, 1, site.id);
}
void* operator new(std::size_t size, std::align_val_t align, PvxSite site) noexcept {
    return tagged_block(size, static_cast<std::size_t>(align), site.id);
}
void* operator new[](std::size_t size, std::align_val_t align, PvxSite site) noexcept {
    return tagged_block(size, static_cast<std::size_t>(align), site.id);
}
// The site is ignored: plain and aligned blocks go back through the same call.
void operator delete(void* p, PvxSite) noexcept {
    Pvx_free(p);
}
void operator delete[](void* p, PvxSite) noexcept {
    Pvx_free(p);
}
void operator delete(void* p, std::align_val_t, PvxSite) noexcept {
    Pvx_free(p);
}
void operator delete[](void* p, std::align_val_t, PvxSite) noexcept {
    Pvx_free(p);
}
