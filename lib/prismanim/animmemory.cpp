// The library's memory, through the graphics library's allocation hooks.

#include "lib/prismanim/animmemory.h"

#include "lib/prism/prism_memory.h"

#include <cstring>

namespace PrismAnim {

void* AnimMalloc(u32 size, const char* label) {
    void* block = PrismInternal::PrismMalloc(size, label);
    if (block) std::memset(block, 0, size);
    return block;
}

void AnimFree(void* block, u32 size) {
    if (block) PrismInternal::PrismFree(block, size);
}

} // namespace PrismAnim
