#pragma once
// The animation library's memory manager and start-up.
//
// Every `FnAnim` and every array a kind needs comes from the current manager,
// `MemoryPoolManager::gMemoryManager`, and goes back to it: the operations whose names end in Aux
// are virtual and always reached through that pointer, so a subclass installed there (the
// character layer's allocator) sees every creation and deletion. `gDefaultMemoryManager` is the
// library's own manager, kept even when another is installed.
//
// The default manager carves one block of the graphics library's memory ("PrismAnim Memory Pool",
// its size given to `InitAux`) front to back and never gives it back piecewise:
//   - size classes: `NewBlockAux(size)` takes class (size >> 4) & 255, a 4-byte head holding the
//     class and (class + 1) x 16 usable bytes, 4-byte aligned. Requests of 4096 bytes or more are
//     refused (null and a message) instead of wrapping into a small class.
//   - kinds: `NewBlockByIdxAux(kind)` takes a block of the kind's host object rounded up to 16,
//     16-aligned (kinds 0 to 24; 25 lives only in banks).
//   - each class and each kind has a free list, last freed first reused; a free block's first word
//     links to the next. `ResetPoolAux` makes the whole pool free at once, running no destructors.
//   - an exhausted pool refuses the request (null and a message); it never runs past its end.
// Pointer arrays in pool blocks hold 32-bit address words (`ptr32`), so a request of 4 x n bytes
// holds n pointers.
//
// Creation: `NewFnAnimAux(kind)` constructs a pooled object of a built kind (null for a kind not
// built, a bank kind or a kind past 25); `NewFnAnimAux(map)` binds an object to a map a live bank
// accepted (animbank.h): the bank's shared object for kinds 22, 23 and 25, a new pooled one
// otherwise; owner-built kinds (3 to 9) and unknown kinds give null. `DeleteFnAnimAux` runs the
// destructor and recycles the block; bank objects are left alone.
//
// Main thread only; nothing is locked.

#include "lib/prismanim/fnanim.h"

#include <cstddef>

namespace PrismAnim {

class MemoryPoolManager {
public:
    static constexpr u32 kLargestBlock = 4095; // class 255
    static constexpr int kSizeClasses = 256;
    static constexpr int kPooledKinds = 25; // kinds 0 to 24 have blocks of their own

    MemoryPoolManager() = default;
    virtual ~MemoryPoolManager() = default;
    MemoryPoolManager(const MemoryPoolManager&) = delete;
    MemoryPoolManager& operator=(const MemoryPoolManager&) = delete;

    // The manager objects themselves live in the graphics library's memory.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;

    // Takes a pool of `size` bytes (a pool held before is returned first), then ResetPoolAux of
    // the current manager.
    virtual void InitAux(unsigned size);
    // Returns the pool.
    virtual void CleanupAux();
    virtual int GetMemoryPoolUsageAux();
    virtual int GetFreePoolSizeAux();
    virtual void* NewBlockAux(unsigned size);
    virtual void DeleteBlockAux(void* block);
    virtual void* NewBlockByIdxAux(u16 kind);
    virtual void DeleteBlockByIdxAux(u16 kind, void* block);
    virtual FnAnim* NewFnAnimAux(AnimTypeId::Type kind);
    virtual FnAnim* NewFnAnimAux(const AnimMemoryMap* map);
    virtual void DeleteFnAnimAux(FnAnim* anim);
    // One-time preparation of a map after its bank was checked (the bank's constructor runs it
    // for every accepted map, last first; containers for their children). False when the map is
    // not an accepted one or its preparation failed.
    virtual bool InitAnimMemoryMapAux(const AnimMemoryMap* map);
    virtual void ResetPoolAux();

    // The pooled block size of a kind: its host object rounded up to 16; 0 when not built.
    static u32 GetKindBlockSize(int kind);

    static MemoryPoolManager* gMemoryManager;
    static MemoryPoolManager* gDefaultMemoryManager;
};

class Initializer {
public:
    // Starts the library: makes the default manager (current too, unless one is installed), gives
    // it a pool of `poolSize` bytes and registers the "AnimationBank" constructor with the loaders'
    // constructor pool. The second argument is not used.
    static void InitInternal(unsigned poolSize, bool);
    // Undoes InitInternal: withdraws the registration, returns the pool and the default manager,
    // uninstalls the current manager (which its installer owns) and frees the scratch buffers.
    // For tests; the game never stops the library.
    static void ShutdownInternal();
};

} // namespace PrismAnim
