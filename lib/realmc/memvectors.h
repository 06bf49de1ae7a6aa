#pragma once
// Where the memory-card library gets its memory: the game's functions, installed by
// `Interface::CreateInstance` (on every call). The library has no way on without its buffers, so an
// allocation that comes back empty stops the program with an out-of-memory report (through the
// system library's abort, `REAL_abortmessage`).
//
// Installed from the game's thread before the card thread exists; read by both threads after.

#include "lib/realmc/cardtypes.h"

namespace Realmc {

extern MemAllocFunc gpMemAlloc;
extern MemFreeFunc gpMemFree;
extern MemAllocSizeFunc gpMemAllocSize; // default: DefaultSizeAlloc
extern MemFreeSizeFunc gpMemFreeSize;   // default: DefaultSizeFree

// The sized pair's defaults: forward to the plain pair (the size is not passed on).
void* DefaultSizeAlloc(const char* tag, int size, int alignment, int offset, int flags);
void DefaultSizeFree(void* block, int size);

void SetMemVectors(MemAllocFunc alloc, MemFreeFunc free);
void SetSizeMemVectors(MemAllocSizeFunc alloc, MemFreeSizeFunc free);

// Never null: an empty result (or no function installed) stops the program.
void* AllocateMem(const char* tag, int size, int alignment, int offset, int flags);
void* AllocateMemSize(const char* tag, int size, int alignment, int offset, int flags);
void FreeMem(void* block);
void FreeMemSize(void* block, int size);

// The stop itself, for allocations made through a configuration's own functions.
void* CheckAllocation(void* block, const char* tag, int size);

} // namespace Realmc
