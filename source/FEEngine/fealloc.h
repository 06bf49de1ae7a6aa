#pragma once
// Memory of the front-end engine. Every allocation is tagged with the source position of the call
// ("source/FEEngine/felist:40") and taken from the engine allocator with the front end's flags
// (256), zero-filled. The engine never tests for null: these helpers stop the program with the
// allocator's out-of-memory report instead, as the global operator new does.
//
//   void* p = FE_ALLOC(size);      Pvx_free(p);
//   T* t = FE_NEW(T)(args...);     delete t;
//   T* a = FE_NEW_ARRAY(T, n);     delete[] a;
//
// Main thread (the front end runs nowhere else).

#include "source/tl/pvx_memory.h"

#include <cstddef>

constexpr int FE_ALLOC_FLAGS = 256;

// Zero-filled block of size bytes; never null.
void* FEAlloc(const char* id, std::size_t size);
// The same, or null when memory runs out (after the allocator's message): for callers that turn a
// refusal into a fallback, such as a string table read from disc.
void* FEAllocOrNull(const char* id, std::size_t size);
// A private copy of a string, null for null.
char* FEStrDup(const char* id, const char* s);

struct FESite {
    const char* id;
};
void* operator new(std::size_t size, FESite site);
void* operator new[](std::size_t size, FESite site);
void operator delete(void* p, FESite site) noexcept;   // only called when a constructor throws
void operator delete[](void* p, FESite site) noexcept; // likewise

#define FE_ALLOC(size) FEAlloc(PVX_SOURCE_ID, (size))
#define FE_STRDUP(s) FEStrDup(PVX_SOURCE_ID, (s))
#define FE_NEW(T) new (FESite{PVX_SOURCE_ID}) T
#define FE_NEW_ARRAY(T, count) new (FESite{PVX_SOURCE_ID}) T[count]
