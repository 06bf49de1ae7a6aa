#pragma once
// The animation library's memory manager in the character layer (see animation.h for its place).
//
// Two pools of one layout: blocks of multiples of 16 bytes, each with a 16-byte header (word 0:
// bit 31 in use, bits 0-29 the block size including header and footer; words 1 and 2: the previous
// and next free block while free; word 3 reserved), the payload from 16 bytes on, and a footer (the
// block's last word: the block's start). Words are native 32-bit words; addresses are `ptr32`. The
// free list is kept in address order. A request takes n + 20 bytes rounded up to 16, first fit; a
// free block whose rest would be below 32 bytes is handed out whole, otherwise the request is cut
// from the block's top end. A freed block merges with the free blocks it touches. A free of
// anything but the payload of a block in use is ignored with a message.
//
// The allocator serves the main pool first, then (raising the overflow flag) the overflow pool,
// then the heap ("AnimationAllocator Overflow"). While `Animation::Update` compacts (the compacting
// flag), blocks of the pools are not given back one by one: the pools are about to be reset.
// Main thread.

#include "lib/prismanim/memorypool.h"
#include "source/Character/animation.h"

namespace Norv {
namespace Character {

class AnimationPool : public Resource {
public:
    static constexpr u32 kHeader = 16;
    static constexpr u32 kFooter = 4;
    static constexpr u32 kSmallestRest = 32;
    static constexpr u32 kInUse = 0x80000000u;
    static constexpr u32 kSizeMask = 0x3FFFFFFFu;

    // `size` is rounded down to a multiple of 16.
    explicit AnimationPool(u32 size);
    ~AnimationPool() override;

    // The payload of a block of at least n bytes, or null when none fits.
    void* Alloc(u32 n);
    void Free(void* p);
    // One free block covering the pool.
    void Reset();

    bool Contains(const void* p) const;
    u8* Start() const { return m_pStart; }
    u32 Size() const { return m_size; }
    u32 GetResetCount() const { return m_resets; }

    // Tests: the block sizes of the free list in list order, and of every block in address order
    // (negative for blocks in use).
    std::vector<u32> FreeBlockSizes() const;
    std::vector<int> BlockMap() const;
    u32 BytesInUse() const;

private:
    u32 Header(const u8* block) const;
    void SetBlock(u8* block, u32 header);
    u8* NextFree(const u8* block) const;
    u8* PrevFree(const u8* block) const;
    void SetNextFree(u8* block, u8* next);
    void SetPrevFree(u8* block, u8* prev);
    void Unlink(u8* block);
    bool IsBlockInUse(const u8* block) const;

    u8* m_pStart = nullptr;
    u32 m_size = 0;
    u8* m_pFree = nullptr;
    u32 m_resets = 0;
};

class Animation::Allocator : public PrismAnim::MemoryPoolManager {
public:
    // Twice the console's pools: host animation objects are larger.
    static constexpr u32 kMainPoolBytes = 0x38000;
    static constexpr u32 kOverflowPoolBytes = 0x10000;

    // Starts the animation library (a default manager with a token pool) and installs this one.
    Allocator();
    ~Allocator() override;

    void InitAux(unsigned) override {}
    void CleanupAux() override {}
    int GetMemoryPoolUsageAux() override { return 0; }
    int GetFreePoolSizeAux() override { return 0; }
    void* NewBlockAux(unsigned size) override;
    void DeleteBlockAux(void* block) override;
    void* NewBlockByIdxAux(u16 kind) override;
    void DeleteBlockByIdxAux(u16 kind, void* block) override;
    void ResetPoolAux() override {}

    // Both pools empty, both flags clear.
    void Reset();

    AnimationPool* Main() const { return m_main.Get(); }
    AnimationPool* Overflow() const { return m_overflow.Get(); }
    bool m_bOverflow = false;
    bool m_bCompacting = false;

private:
    Resource::Pointer<AnimationPool> m_main;
    Resource::Pointer<AnimationPool> m_overflow;
};

} // namespace Character
} // namespace Norv
