#pragma once
// Memory of the graphics library. Every allocation goes through two replaceable hooks,
// `PrismInternal::PrismMalloc(size, label)` and `PrismInternal::PrismFree(pointer, size)`, so that a
// game can account for it; a free always passes the size that was allocated. The defaults take
// memory from the system heap (`MEM_allocz`, not cleared, 32-byte aligned) and give it back with
// `MEM_free`. `Prism::Device::SetNewOverride`/`SetDeleteOverride` replace them, before anything of
// the library allocates.
//
// A null result is a refusal: every caller checks it. Classes of the library derive from
// `PrismInternal::PrismAllocated`, whose `new` goes through the hook (null on failure, and then no
// constructor runs) and whose sized `delete` hands the object's size back.
//
// Main thread (the hooks themselves may be called from any thread the installed functions allow).

#include <cstddef>

namespace PrismInternal {

typedef void* (*MallocHook)(unsigned size, const char* label);
typedef void (*FreeHook)(void* pointer, unsigned size);

void* DefaultMalloc(unsigned size, const char* label);
void DefaultFree(void* pointer, unsigned size);

extern MallocHook PrismMalloc;
extern FreeHook PrismFree;

class PrismAllocated {
public:
    static void* operator new(std::size_t size) noexcept { return PrismMalloc(unsigned(size), nullptr); }
    static void* operator new(std::size_t size, const char* label) noexcept {
        return PrismMalloc(unsigned(size), label);
    }
    static void operator delete(void* p, std::size_t size) noexcept {
        if (p) PrismFree(p, unsigned(size));
    }
    static void operator delete(void* p, const char*) noexcept { // a constructor that threw
        if (p) PrismFree(p, 0);
    }
};

} // namespace PrismInternal
