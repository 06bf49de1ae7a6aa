// The memory vectors of the card library.

#include "lib/realmc/memvectors.h"

#include "lib/system/real.h"

namespace Realmc {

// Routes the library's memory requests through four replaceable function pointers, a plain pair
// and a sized pair. Until SetSizeMemVectors replaces them, the sized defaults look up the plain
// pointers at each call, so installing the plain pair serves both. Both Allocate functions pass
// their result through CheckAllocation.
MemAllocFunc gpMemAlloc = nullptr;
MemFreeFunc gpMemFree = nullptr;
MemAllocSizeFunc gpMemAllocSize = DefaultSizeAlloc;
MemFreeSizeFunc gpMemFreeSize = DefaultSizeFree;

void* DefaultSizeAlloc(const char* tag, int size, int alignment, int offset, int flags) {
    return gpMemAlloc ? gpMemAlloc(tag, size, alignment, offset, flags) : nullptr;
}

void DefaultSizeFree(void* block, int) {
    if (gpMemFree) gpMemFree(block);
}

void SetMemVectors(MemAllocFunc alloc, MemFreeFunc free) {
    // A block is released through whichever free function is installed at that moment, so
    // replacing the pair while blocks are live needs compatible functions.
    gpMemAlloc = alloc;
    gpMemFree = free;
}

void SetSizeMemVectors(MemAllocSizeFunc alloc, MemFreeSizeFunc free) {
    gpMemAllocSize = alloc;
    gpMemFreeSize = free;
}

void* CheckAllocation(void* block, const char* tag, int size) {
    // A null block stops the program even when size is 0.
    if (!block) REAL_abortmessage("%s: out of memory for %d bytes; stopping", tag ? tag : "memory card", size);
    return block;
}

void* AllocateMem(const char* tag, int size, int alignment, int offset, int flags) {
    void* block = gpMemAlloc ? gpMemAlloc(tag, size, alignment, offset, flags) : nullptr;
    return CheckAllocation(block, tag, size);
}

void* AllocateMemSize(const char* tag, int size, int alignment, int offset, int flags) {
    void* block = gpMemAllocSize ? gpMemAllocSize(tag, size, alignment, offset, flags) : nullptr;
    return CheckAllocation(block, tag, size);
}

void FreeMem(void* block) {
    if (gpMemFree) gpMemFree(block);
}

void FreeMemSize(void* block, int size) {
    if (gpMemFreeSize) gpMemFreeSize(block, size);
}

} // namespace Realmc
