// The task pools: blocks, free list, the heap fallback and the ten pools of the task kinds.
#include "source/Character/taskpool.h"

#include "lib/system/mem.h"
#include "source/Character/blend.h"
#include "source/Character/playback.h"
#include "source/Character/sequence.h"
#include "source/Character/task.h"
#include "source/Character/transition.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <cstring>

namespace Norv {
namespace Character {

PoolAllocator* PoolAllocator::m_pHead = nullptr;

namespace {

constexpr unsigned kSmallestBlock = 12;

unsigned PoolWord(const u8* at) {
    u32 v;
    std::memcpy(&v, at, 4);
    return v;
}

void SetPoolWord(u8* at, u32 v) {
    std::memcpy(at, &v, 4);
}

} // namespace

PoolAllocator::PoolAllocator(const char* name, unsigned int size) : m_name(name) {
    m_size = (size + 11u) / 12u * 12u;
    mallocinit();
    // The block starts 4 bytes past an 8-byte boundary: payloads of 8-byte multiples stay aligned.
    m_pBase = static_cast<u8*>(MEM_allocalign(name, int(m_size), 8, 4, 0));
    if (m_pBase && m_size >= kSmallestBlock) {
        SetPoolWord(m_pBase, m_size);
        SetLinks(m_pBase, nullptr, nullptr);
        m_pFree = m_pBase;
    } else if (!m_pBase) {
        DebugMsg("%s: %u bytes cannot be had; every request goes to the heap\n", name, m_size);
    }
    m_pNext = m_pHead;
    if (m_pHead) m_pHead->m_pPrev = this;
    m_pHead = this;
}

PoolAllocator::~PoolAllocator() {
    if (m_pBase) MEM_free(m_pBase);
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        m_pHead = m_pNext;
    if (m_pNext) m_pNext->m_pPrev = m_pPrev;
}

u8* PoolAllocator::NextFree(const u8* block) const {
    return ptr32<u8>::from_word(PoolWord(block + 8)).get();
}

u8* PoolAllocator::PrevFree(const u8* block) const {
    return ptr32<u8>::from_word(PoolWord(block + 4)).get();
}

void PoolAllocator::SetLinks(u8* block, u8* prev, u8* next) {
    SetPoolWord(block + 4, ptr32<u8>(prev).word());
    SetPoolWord(block + 8, ptr32<u8>(next).word());
}

bool PoolAllocator::Contains(const void* p) const {
    const u8* b = static_cast<const u8*>(p);
    return m_pBase && b >= m_pBase && b < m_pBase + m_size;
}

void* PoolAllocator::Alloc(unsigned int n) {
    // A block must hold its free-list links once it comes back: at least 12 bytes.
    unsigned need = n > 0xFFFFFFF0u ? 0xFFFFFFFCu : (n + 4u + 3u) & ~3u;
    if (need < kSmallestBlock) need = kSmallestBlock;
    for (u8* block = m_pFree; block; block = NextFree(block)) {
        const unsigned size = PoolWord(block);
        if (size < need) continue;
        u8* prev = PrevFree(block);
        u8* next = NextFree(block);
        if (size - need >= kSmallestBlock) {
            // The rest takes the block's place in the free list.
            u8* rest = block + need;
            SetPoolWord(rest, size - need);
            SetLinks(rest, prev, next);
            if (prev)
                SetLinks(prev, PrevFree(prev), rest);
            else
                m_pFree = rest;
            if (next) SetLinks(next, rest, NextFree(next));
            SetPoolWord(block, need);
        } else {
            if (prev)
                SetLinks(prev, PrevFree(prev), next);
            else
                m_pFree = next;
            if (next) SetLinks(next, prev, NextFree(next));
        }
        m_used += PoolWord(block);
        if (m_used > m_peak) m_peak = m_used;
        return block + 4;
    }
    DebugMsg("\n!!!! ALLOCATION FAILURE !!!!\n\n");
    DebugMsg("The animation system failed to allocate from a pool.\n");
    DebugMsg("Please contact your friendly neighborhood engineer\n");
    DebugMsg("and have them increase the proper memory pool.\n\n");
    DebugMsg("Pool Information:\n");
    Dump();
    if (need > 0x7FFFFFFFu) return nullptr;
    return Pvx_alloc(m_name, int(need), 0);
}

bool PoolAllocator::IsBlockInUse(const u8* block) const {
    // Blocks tile the pool from its start.
    const u8* end = m_pBase + m_size;
    const u8* at = m_pBase;
    while (at < block) {
        const unsigned size = PoolWord(at);
        if (size < kSmallestBlock || size % 4 || size > unsigned(end - at)) return false;
        at += size;
    }
    if (at != block) return false;
    for (const u8* f = m_pFree; f; f = NextFree(f))
        if (f == block) return false;
    return true;
}

void PoolAllocator::Free(void* p) {
    if (!p) return;
    if (!Contains(p)) {
        Pvx_free(p);
        return;
    }
    u8* block = static_cast<u8*>(p) - 4;
    if (block < m_pBase || !IsBlockInUse(block)) {
        DebugMsg("%s: %p is no block in use; not freed\n", m_name, p);
        return;
    }
    SetLinks(block, nullptr, m_pFree);
    if (m_pFree) SetLinks(m_pFree, block, NextFree(m_pFree));
    m_pFree = block;
    m_used -= PoolWord(block);
}

void PoolAllocator::Dump() const {
    DebugMsg("\t%23s:  U: %5d (%5d) / %5d.  F: %5d (%5d).\n", m_name, int(m_used), int(m_peak), int(m_size),
             int(m_size - m_used), int(m_size - m_peak));
}

void* PoolAllocator::AllocObject(size_t size) {
    if (size > 0x7FFFFFF0u) return nullptr;
    const unsigned block = (unsigned(size) + 4u + 7u) & ~7u;
    return Alloc(block - 4u);
}

unsigned int PoolAllocator::BytesFor(unsigned int count, size_t objectSize) {
    return count * ((unsigned(objectSize) + 4u + 7u) & ~7u);
}

std::vector<unsigned int> PoolAllocator::FreeBlockSizes() const {
    std::vector<unsigned int> sizes;
    for (const u8* f = m_pFree; f; f = NextFree(f))
        sizes.push_back(PoolWord(f));
    return sizes;
}

// --- the pools of the task kinds -----------------------------------------------------------------
//
// Each holds the console's number of objects of its kind (the console's pool bytes divided by the
// kind's 32-bit size over its 52-byte task base), sized by the kind's host object. For a kind not
// built yet the host object is taken as its task base plus twice the console's own fields (pointers
// are 8 bytes here).

namespace {

constexpr size_t HostTaskBytes(unsigned consoleBytes) {
    return sizeof(Task) + 2u * (consoleBytes - 52u);
}

} // namespace

PoolAllocator g_PlaybackPool("Task Pool (Playback)", PoolAllocator::BytesFor(160, sizeof(Playback)));
PoolAllocator g_SequencePool("Task Pool (Sequence)", PoolAllocator::BytesFor(112, sizeof(Sequence)));
PoolAllocator g_TransitionPool("Task Pool (Transition)", PoolAllocator::BytesFor(128, sizeof(Transition)));
PoolAllocator g_JumpPool("Task Pool (Jump)", PoolAllocator::BytesFor(96, HostTaskBytes(68)));
PoolAllocator g_TurnPool("Task Pool (Turn)", PoolAllocator::BytesFor(76, sizeof(Turn)));
PoolAllocator g_MessagePool("Task Pool (Message)", PoolAllocator::BytesFor(72, HostTaskBytes(60)));
PoolAllocator g_LinearBlendPool("Task Pool (LinearBlend)", PoolAllocator::BytesFor(32, sizeof(LinearBlend)));
PoolAllocator g_StateIteratorPool("StateIterator Pool", PoolAllocator::BytesFor(64, HostTaskBytes(56)));
PoolAllocator g_MatrixBlendPool("Task Pool (MatrixBlend)", PoolAllocator::BytesFor(16, sizeof(MatrixBlend)));
PoolAllocator g_SentinelPool("Task Pool (Sentinel)", PoolAllocator::BytesFor(16, sizeof(Sentinel)));

} // namespace Character
} // namespace Norv
