// The default memory manager: pool, size classes, kind blocks, free lists, and creation and
// deletion of animations by kind and by map.

#include "lib/prismanim/memorypool.h"

#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/animmemory.h"
#include "lib/prismanim/animprint.h"

#include <cstring>

namespace PrismAnim {

// Carves pooled memory front to back for animation objects and small arrays, and recycles freed
// blocks through one free list per size class and one per kind. The pool state sits at file level,
// so manager objects share it, and `InitAux` has to supply the pool before a block can be carved.
// Creation and deletion of animations go back through `gMemoryManager` for their blocks, so an
// installed subclass is used even when the call began in this class. An animation's destructor
// runs before its block joins a free list, because the list link overwrites the block's first
// word.
MemoryPoolManager* MemoryPoolManager::gMemoryManager = nullptr;
MemoryPoolManager* MemoryPoolManager::gDefaultMemoryManager = nullptr;

namespace {

// Pool state of the default manager.
u8* gMemoryPool = nullptr;
// First byte not yet carved. It moves only forward until a reset; freed blocks go to the lists and
// never lower it.
u8* gMemoryPoolFree = nullptr;
u32 gMemoryPoolSize = 0;
u8* gFreeList[MemoryPoolManager::kPooledKinds];
u8* gSizeFreeList[MemoryPoolManager::kSizeClasses];

// The class word sits directly before the address handed out, which is where `DeleteBlockAux`
// looks for it.
constexpr u32 kHead = 4;

// Block heads and free-list links are native 32-bit words.
u32 Word(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void SetWord(u8* p, u32 v) {
    std::memcpy(p, &v, 4);
}

// Free lists link through a 32-bit address word at the start of each free block.
u8* Pop(u8*& head) {
    // The link is read before the block leaves the list. Nothing is cleared, so a reused block
    // still holds old bytes.
    u8* block = head;
    if (block) head = ptr32<u8>::from_word(Word(block)).get();
    return block;
}

void Push(u8*& head, u8* block) {
    SetWord(block, ptr32<u8>(head).word());
    head = block;
}

// Room for `bytes` bytes at `at`, inside the pool.
bool Fits(const u8* at, u32 bytes) {
    // The sum is taken in 64 bits so that a large request cannot wrap around and appear to fit.
    return gMemoryPool && u64(at - gMemoryPool) + bytes <= gMemoryPoolSize;
}

// A block the pool gave out: kind blocks may start at the pool's start, size blocks after a head.
bool InPool(const void* p, u32 head) {
    const u8* b = static_cast<const u8*>(p);
    return gMemoryPool && b >= gMemoryPool + head && b < gMemoryPoolFree;
}

} // namespace

void* MemoryPoolManager::operator new(std::size_t size) noexcept {
    // Being noexcept, a null result makes the new expression yield null without running the
    // constructor.
    return AnimMalloc(u32(size), "PrismAnim Memory Manager");
}

void MemoryPoolManager::operator delete(void* p, std::size_t size) noexcept {
    // The virtual destructor makes `size` that of the most derived class, matching what was
    // allocated.
    if (p) AnimFree(p, u32(size));
}

u32 MemoryPoolManager::GetKindBlockSize(int kind) {
    if (kind < 0 || kind >= kPooledKinds) return 0;
    const KindOps* ops = GetKindOps(kind);
    // Rounds up to a multiple of 16: a size of 100 gives 115 & ~15 = 112.
    return ops && ops->construct ? (ops->size + 15u) & ~15u : 0;
}

void MemoryPoolManager::InitAux(unsigned size) {
    if (gMemoryPool) CleanupAux();
    gMemoryPool = static_cast<u8*>(AnimMalloc(size, "PrismAnim Memory Pool"));
    // A failed allocation leaves size 0 and a null pool, so `Fits` refuses each later request.
    gMemoryPoolSize = gMemoryPool ? size : 0;
    if (!gMemoryPool)
        Print("PrismAnim Memory Pool: %u bytes cannot be allocated; every block will be refused\n", size);
    (gMemoryManager ? gMemoryManager : this)->ResetPoolAux();
}

void MemoryPoolManager::CleanupAux() {
    if (gMemoryPool) AnimFree(gMemoryPool, gMemoryPoolSize);
    gMemoryPool = nullptr;
    gMemoryPoolSize = 0;
    // Runs after the pool is cleared, so the carving pointer becomes null and no free list keeps a
    // link into returned memory.
    ResetPoolAux();
}

int MemoryPoolManager::GetMemoryPoolUsageAux() {
    // Counts everything carved since the last reset: heads, alignment gaps and blocks now waiting
    // in free lists.
    return int(gMemoryPoolFree - gMemoryPool);
}

int MemoryPoolManager::GetFreePoolSizeAux() {
    return int(gMemoryPoolSize) - (gMemoryManager ? gMemoryManager : this)->GetMemoryPoolUsageAux();
}

void MemoryPoolManager::ResetPoolAux() {
    gMemoryPoolFree = gMemoryPool;
    std::memset(gFreeList, 0, sizeof gFreeList);
    std::memset(gSizeFreeList, 0, sizeof gSizeFreeList);
}

void* MemoryPoolManager::NewBlockAux(unsigned size) {
    if (size > kLargestBlock) {
        Print("PrismAnim Memory Pool: a block of %u bytes is past the largest size class; refused\n", size);
        return nullptr;
    }
    // A size of 40 gives class 2: 48 usable bytes, 52 carved. A size of 16 already falls in class
    // 1, and 4095 in class 255 with 4096 usable bytes.
    const u32 cls = (size >> 4) & 255;
    // A recycled block keeps the head written when it was first carved, so its class needs no
    // rewriting. This can succeed even when the pool is exhausted.
    if (u8* block = Pop(gSizeFreeList[cls])) return block;
    const u32 bytes = (cls + 1) * 16 + kHead;
    if (!Fits(gMemoryPoolFree, bytes)) {
        Print("PrismAnim Memory Pool: exhausted (%u of %u bytes used), a block of %u bytes refused\n",
              u32(gMemoryPoolFree - gMemoryPool), gMemoryPoolSize, size);
        return nullptr;
    }
    u8* head = gMemoryPoolFree;
    SetWord(head, cls);
    gMemoryPoolFree += bytes;
    return head + kHead;
}

void MemoryPoolManager::DeleteBlockAux(void* block) {
    if (!block) return;
    if (!InPool(block, kHead)) {
        Print("PrismAnim Memory Pool: a block at %p that the pool never gave out is not taken back\n", block);
        return;
    }
    u8* b = static_cast<u8*>(block);
    // `block` must be the exact address `NewBlockAux` returned, since the class comes from the
    // word before it. The mask keeps the index inside the table.
    Push(gSizeFreeList[Word(b - kHead) & 255], b);
}

void* MemoryPoolManager::NewBlockByIdxAux(u16 kind) {
    const u32 size = GetKindBlockSize(kind);
    // Size 0 also covers kinds past the pooled range, so `gFreeList` is indexed only after this
    // test.
    if (size == 0) return nullptr;
    if (u8* block = Pop(gFreeList[kind])) return block;
    u8* at = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(gMemoryPoolFree) + 15u) & ~uintptr_t(15));
    if (!Fits(at, size)) {
        Print("PrismAnim Memory Pool: exhausted (%u of %u bytes used), an animation of kind %u refused\n",
              u32(gMemoryPoolFree - gMemoryPool), gMemoryPoolSize, kind);
        return nullptr;
    }
    // Moved only once the block is known to fit, so a refused request does not use up the
    // alignment gap.
    gMemoryPoolFree = at + size;
    return at;
}

void MemoryPoolManager::DeleteBlockByIdxAux(u16 kind, void* block) {
    if (!block || kind >= kPooledKinds) return;
    if (!InPool(block, 0)) {
        Print("PrismAnim Memory Pool: a block at %p that the pool never gave out is not taken back\n", block);
        return;
    }
    // Kind blocks carry no head: `kind` must be the one the block was taken for, or a later object
    // could get a block of the wrong size.
    Push(gFreeList[kind], static_cast<u8*>(block));
}

FnAnim* MemoryPoolManager::NewFnAnimAux(AnimTypeId::Type kind) {
    if (kind >= AnimTypeId::NumTypes || GetKindOrigin(kind) == KindOrigin::Bank) return nullptr;
    const KindOps* ops = GetKindOps(kind);
    if (!ops || !ops->construct) return nullptr;
    void* block = gMemoryManager->NewBlockByIdxAux(kind);
    return block ? ops->construct(block) : nullptr;
}

FnAnim* MemoryPoolManager::NewFnAnimAux(const AnimMemoryMap* map) {
    if (!map || !AnimBank::IsAccepted(map)) return nullptr;
    const int kind = map->GetType();
    FnAnim* anim = nullptr;
    switch (GetKindOrigin(kind)) {
    case KindOrigin::Owner:
        return nullptr;
    case KindOrigin::Bank:
        // Relies on the acceptance test above: the bank found here is used without a null check.
        anim = AnimBank::FindByMap(map)->GetBankObject(map);
        break;
    case KindOrigin::Pool:
        anim = gMemoryManager->NewFnAnimAux(AnimTypeId::Type(kind));
        break;
    }
    // The cast requires that each kind created from a map derives from `FnAnimMemoryMap`;
    // owner-built kinds have already returned.
    if (anim) static_cast<FnAnimMemoryMap*>(anim)->SetAnimMemoryMap(map);
    return anim;
}

void MemoryPoolManager::DeleteFnAnimAux(FnAnim* anim) {
    if (!anim) return;
    // Read while the object is still alive; it is needed again after the destructor has run.
    const AnimTypeId::Type kind = anim->GetType();
    if (GetKindOrigin(kind) == KindOrigin::Bank) return;
    anim->~FnAnim();
    gMemoryManager->DeleteBlockByIdxAux(kind, anim);
}

bool MemoryPoolManager::InitAnimMemoryMapAux(const AnimMemoryMap* map) {
    AnimBank* bank = map ? AnimBank::FindByMap(map) : nullptr;
    if (!bank) {
        Print("PrismAnim: no bank checked the map at %p; not prepared\n", static_cast<const void*>(map));
        return false;
    }
    return bank->PrepareMap(map);
}

} // namespace PrismAnim
