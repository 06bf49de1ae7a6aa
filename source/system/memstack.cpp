// The stack allocator over one engine-allocator block.

#include "source/system/memstack.h"

#include "source/system/pvx_alloc.h"

#include <cstdint>

// The initializers of m_top and m_capacity read m_base, so m_base must stay the first member
// declared.
MemStack::MemStack(int capacity)
    : m_base(static_cast<char*>(Pvx_alloc("source/system/sys_memstack:7", capacity, PVX_FLAG_CLASSALIGN))),
      m_top(m_base), m_capacity(m_base ? capacity : 0) {}

MemStack::~MemStack() {
    if (m_base) Pvx_free(m_base);
}

void* MemStack::Alloc(int size, int align) {
    if (!m_base || size < 0 || align < 0 || (align & (align - 1)) != 0) return nullptr;
    uintptr_t p = reinterpret_cast<uintptr_t>(m_top);
    // Rounds up by clearing the low bits and adding one step: with align 16, 0x1024 becomes
    // 0x1020, then 0x1030.
    if (align > 1 && (p & uintptr_t(align - 1)) != 0) p = (p & ~uintptr_t(align - 1)) + uintptr_t(align);
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_base);
    // Padding skipped for alignment uses up capacity as well.
    if (p - base + uintptr_t(size) > uintptr_t(m_capacity)) return nullptr;
    m_top = reinterpret_cast<char*>(p + uintptr_t(size));
    return reinterpret_cast<void*>(p);
}
