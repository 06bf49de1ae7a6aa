// The animation memory: the pools' blocks and the manager the animation library allocates through.
#include "source/Character/animation_allocator.h"

#include "lib/system/mem.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <cstring>

namespace Norv {
namespace Character {

namespace {

// Hands out animation memory from two fixed pools, with the heap behind them. A pool is a run of
// adjoining blocks, each with a size and an in-use bit in its first word and its own address in
// its footer. Free blocks are also linked in address order through words inside them. Alloc cuts
// from the first one that fits, and Free uses the footers to find its place in the list and merge
// neighbours. The allocator tries the main pool, the overflow pool and then the heap, and its
// overflow flag tells Animation::Update to repack.
u32 LoadWord(const u8* at) {
    u32 v;
    std::memcpy(&v, at, 4);
    return v;
}

void StoreWord(u8* at, u32 v) {
    std::memcpy(at, &v, 4);
}

u8* LoadAddress(const u8* at) {
    // Addresses are kept as 32-bit words through ptr32, so a link or a footer takes 4 bytes
    // whatever the size of a native pointer.
    return ptr32<u8>::from_word(LoadWord(at)).get();
}

void StoreAddress(u8* at, u8* address) {
    StoreWord(at, ptr32<u8>(address).word());
}

constexpr const char kOverflowId[] = "AnimationAllocator Overflow";

} // namespace

// --- AnimationPool -------------------------------------------------------------------------------

AnimationPool::AnimationPool(u32 size) {
    // Rounded down to a multiple of 16, so 1000 bytes become 992. All block sizes in the pool are
    // multiples of 16.
    size &= ~15u;
    m_pStart = static_cast<u8*>(MEM_allocalign("Animation Memory Pool", int(size), 32, 0, 0));
    if (!m_pStart) {
        DebugMsg("Animation Memory Pool: %u bytes cannot be had; every request goes further\n", size);
        return;
    }
    m_size = size;
    Reset();
    // Reset has just counted itself, and the set-up is not meant to show in the count.
    m_resets = 0;
}

AnimationPool::~AnimationPool() {
    if (m_pStart) MEM_free(m_pStart);
}

u32 AnimationPool::Header(const u8* block) const {
    return LoadWord(block);
}

void AnimationPool::SetBlock(u8* block, u32 header) {
    StoreWord(block, header);
    // The size is masked out first because the header may carry the in-use bit. The footer holds
    // the block's start, which lets Free step down from the block above.
    StoreAddress(block + (header & kSizeMask) - kFooter, block);
}

u8* AnimationPool::NextFree(const u8* block) const {
    // The link words are read just for blocks on the free list: the previous one at byte 4, the
    // next one at byte 8.
    return LoadAddress(block + 8);
}

u8* AnimationPool::PrevFree(const u8* block) const {
    return LoadAddress(block + 4);
}

void AnimationPool::SetNextFree(u8* block, u8* next) {
    StoreAddress(block + 8, next);
}

void AnimationPool::SetPrevFree(u8* block, u8* prev) {
    StoreAddress(block + 4, prev);
}

void AnimationPool::Unlink(u8* block) {
    u8* prev = PrevFree(block);
    u8* next = NextFree(block);
    // Without a predecessor the block is the head of the list. Its own links stay as they were, so
    // it must be reused or absorbed at once.
    if (prev)
        SetNextFree(prev, next);
    else
        m_pFree = next;
    if (next) SetPrevFree(next, prev);
}

void AnimationPool::Reset() {
    if (!m_pStart) return;
    // The whole pool becomes one free block, and whatever was handed out before is forgotten
    // without being freed.
    SetBlock(m_pStart, m_size);
    SetPrevFree(m_pStart, nullptr);
    SetNextFree(m_pStart, nullptr);
    StoreWord(m_pStart + 12, 0);
    m_pFree = m_pStart;
    ++m_resets;
}

bool AnimationPool::Contains(const void* p) const {
    const u8* b = static_cast<const u8*>(p);
    return m_pStart && b >= m_pStart && b <= m_pStart + m_size;
}

void* AnimationPool::Alloc(u32 n) {
    // Checked before the sum below, which could otherwise wrap round to a small size.
    if (n > kSizeMask - kHeader - kFooter) return nullptr;
    // Rounded up to a multiple of 16: a total of 33 bytes takes 48.
    const u32 need = (n + kHeader + kFooter + 15u) & ~15u;
    for (u8* block = m_pFree; block; block = NextFree(block)) {
        const u32 size = Header(block) & kSizeMask;
        if (size < need) continue;
        // A rest this small is not split off. The caller gets the whole block, and the header
        // keeps the full size so that Free returns all of it. The footer already holds the right
        // address.
        if (size - need < kSmallestRest) {
            Unlink(block);
            StoreWord(block, size | kInUse);
            return block + kHeader;
        }
        // Cut from the top: the free block keeps its place in the list.
        SetBlock(block, size - need);
        // Cutting 64 bytes from a free block of 1024 leaves 960 free at the old address and puts
        // the used block at offset 960.
        u8* used = block + (size - need);
        SetBlock(used, need | kInUse);
        return used + kHeader;
    }
    return nullptr;
}

bool AnimationPool::IsBlockInUse(const u8* block) const {
    // The range is checked before the header is read, and the size before the footer is, so no
    // read leaves the pool.
    if (block < m_pStart || block + kHeader + kFooter > m_pStart + m_size) return false;
    if (size_t(block - m_pStart) % 16) return false;
    const u32 header = Header(block);
    const u32 size = header & kSizeMask;
    if (!(header & kInUse) || (header & 0x40000000u) || size < kHeader + kFooter || size % 16 ||
        size > u32(m_pStart + m_size - block))
        return false;
    // The footer must lead back to the block. This rejects most pointers into the middle of a
    // block, where the words rarely agree.
    return LoadAddress(block + size - kFooter) == block;
}

void AnimationPool::Free(void* p) {
    if (!p || !Contains(p)) return;
    u8* block = static_cast<u8*>(p) - kHeader;
    if (!IsBlockInUse(block)) {
        DebugMsg("Animation Memory Pool: %p is no block in use; not freed\n", p);
        return;
    }
    u32 size = Header(block) & kSizeMask;
    // Clears the in-use bit. The footer needs no change, as it holds an address and no state.
    StoreWord(block, size);

    // The nearest free block below, found through the footers of the blocks in between.
    u8* below = nullptr;
    for (u8* at = block; at > m_pStart;) {
        // The word just below a block is the footer of its lower neighbour. The walk passes over
        // used blocks, so it takes longer the more of them lie in between.
        u8* lower = LoadAddress(at - kFooter);
        if (lower < m_pStart || lower >= at) break; // cannot happen in an intact pool
        if (!(Header(lower) & kInUse)) {
            below = lower;
            break;
        }
        at = lower;
    }
    // Linking in after the nearest free block below keeps the list in address order. That is why
    // the two list neighbours are the only candidates for merging.
    u8* next = below ? NextFree(below) : m_pFree;
    SetPrevFree(block, below);
    SetNextFree(block, next);
    if (below)
        SetNextFree(below, block);
    else
        m_pFree = block;
    if (next) SetPrevFree(next, block);

    // With 64 free bytes at offset 0, 32 being freed at 64 and 128 free at 96, this step makes a
    // block of 96 and the next one makes 224. The block and size are updated in between so that
    // the second test sees the merged block.
    if (below && below + (Header(below) & kSizeMask) == block) {
        Unlink(block);
        SetBlock(below, (Header(below) & kSizeMask) + size);
        block = below;
        size = Header(block) & kSizeMask;
    }
    if (next && block + size == next) {
        Unlink(next);
        SetBlock(block, size + (Header(next) & kSizeMask));
    }
}

std::vector<u32> AnimationPool::FreeBlockSizes() const {
    std::vector<u32> sizes;
    for (u8* block = m_pFree; block; block = NextFree(block))
        sizes.push_back(Header(block) & kSizeMask);
    return sizes;
}

std::vector<int> AnimationPool::BlockMap() const {
    std::vector<int> map;
    for (u8* block = m_pStart; block && block < m_pStart + m_size;) {
        const u32 header = Header(block);
        const u32 size = header & kSizeMask;
        // A size of 0 would keep the walk on the same block for ever.
        if (size == 0) break;
        // The sign carries the state: 960 free bytes followed by 64 in use give 960, -64.
        map.push_back(header & kInUse ? -int(size) : int(size));
        block += size;
    }
    return map;
}

u32 AnimationPool::BytesInUse() const {
    u32 used = 0;
    // Whole blocks are counted, with their header, footer and rounding, so the sum is more than
    // the callers asked for.
    for (int size : BlockMap())
        if (size < 0) used += u32(-size);
    return used;
}

// --- Animation::Allocator ------------------------------------------------------------------------

Animation::Allocator::Allocator() {
    PrismAnim::Initializer::InitInternal(8, true);
    // The library is started before its manager is replaced. The destructor puts the default
    // manager back, unless another one has been installed meanwhile.
    gMemoryManager = this;
    m_main = new AnimationPool(kMainPoolBytes);
    m_overflow = new AnimationPool(kOverflowPoolBytes);
}

Animation::Allocator::~Allocator() {
    if (gMemoryManager == this) gMemoryManager = gDefaultMemoryManager;
}

void* Animation::Allocator::NewBlockAux(unsigned size) {
    if (void* p = m_main->Alloc(size)) return p;
    // Set as soon as the main pool refuses, even if the overflow pool can help, because the next
    // Update should pack everything into the main pool again.
    m_bOverflow = true;
    if (void* p = m_overflow->Alloc(size)) return p;
    // Also keeps the conversion to int below from turning negative.
    if (size > 0x3FFFFFFFu) {
        DebugMsg("%s: a block of %u bytes is refused\n", kOverflowId, size);
        return nullptr;
    }
    return Pvx_allocalign(kOverflowId, int(size), 64, 0);
}

void Animation::Allocator::DeleteBlockAux(void* block) {
    if (!block) return;
    // The address alone tells where a block came from. Whatever lies in neither pool goes back to
    // the heap.
    for (AnimationPool* pool : {m_main.Get(), m_overflow.Get()})
        if (pool->Contains(block)) {
            if (!m_bCompacting) pool->Free(block);
            return;
        }
    Pvx_free(block);
}

void* Animation::Allocator::NewBlockByIdxAux(u16 kind) {
    const u32 size = GetKindBlockSize(kind);
    // A kind with no block size gets null without touching the pools or setting the overflow flag.
    return size ? NewBlockAux(size) : nullptr;
}

void Animation::Allocator::DeleteBlockByIdxAux(u16, void* block) {
    DeleteBlockAux(block);
}

void Animation::Allocator::Reset() {
    m_main->Reset();
    m_overflow->Reset();
    // Cleared once the pools are empty, so the flag reports just the allocations made after this
    // reset.
    m_bOverflow = false;
    m_bCompacting = false;
}

} // namespace Character
} // namespace Norv
