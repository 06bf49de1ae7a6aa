// The graphics library's allocation hooks and their defaults.

#include "lib/prism/prism_memory.h"

#include "lib/system/mem.h"

namespace PrismInternal {

void* DefaultMalloc(unsigned size, const char* label) {
    return MEM_allocz(label, static_cast<int>(size), 0);
}

void DefaultFree(void* pointer, unsigned) {
    MEM_free(pointer);
}

constinit MallocHook PrismMalloc = DefaultMalloc;
constinit FreeHook PrismFree = DefaultFree;

} // namespace PrismInternal
