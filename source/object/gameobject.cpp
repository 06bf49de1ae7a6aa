// Object pools: slots, stamps, recycling and in-place destruction.
#include "source/object/gameobject.h"

#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"

#include <cstdint>

// Hands out fixed-size slots from a single block and takes them back without touching the heap in
// between. An allocation runs the recycle check, takes the first free slot, builds the object
// there and binds the two together. A free goes from the object through its slot header back to
// the owning pool, which checks ownership before running the destructor. The stamp, the object
// pointer and the used count must change together, since the scans and the full-pool test rely on
// them.
void IGameObject::IGO_Destroy() {
    if (m_pSlot && m_pSlot->pool) m_pSlot->pool->FreeGameObject(this);
}

bool CGameObjectFactory::Init(int objectSize, int count, float recycleThreshold) {
    Shutdown();
    m_recycleThreshold = recycleThreshold;
    // Rounds up to a multiple of 16 so that the next header stays aligned: 100 becomes 115, then
    // 112 once the low four bits are cleared.
    const s64 rounded = objectSize > 0 ? (static_cast<s64>(objectSize) + 15) & ~s64(15) : 0;
    m_objectSize = rounded <= INT32_MAX ? static_cast<int>(rounded) : 0;
    // Zeroed before the early returns, so a failed or empty Init leaves a pool whose every
    // allocation is refused.
    m_slotCount = 0;
    m_usedCount = 0;
    if (count < 0)
        DebugMsg("CGameObjectFactory::Init: negative object count %d; the pool has no slots\n", count);
    if (count <= 0) return true;
    // Counted in 64 bits: a count and size whose product passes 32 bits get no pool, not a short one.
    const s64 bytes = static_cast<s64>(count) * (rounded + kSlotHeaderBytes);
    if (objectSize <= 0 || rounded > INT32_MAX || bytes > INT32_MAX) {
        DebugMsg("CGameObjectFactory::Init: failed to allocate pool of %lld bytes!\n",
                 static_cast<long long>(bytes));
        m_objectSize = 0;
        return false;
    }
    m_pStorage = static_cast<u8*>(PVX_ALLOC(static_cast<int>(bytes)));
    if (!m_pStorage) {
        DebugMsg("CGameObjectFactory::Init: failed to allocate pool of %d bytes!\n", static_cast<int>(bytes));
        return false;
    }
    // Must precede InitializePool, which reaches the headers through GetSlot and its bound on this
    // count.
    m_slotCount = count;
    InitializePool();
    return true;
}

SGameObjectSlot* CGameObjectFactory::GetSlot(int i) const {
    if (!m_pStorage || i < 0 || i >= m_slotCount) return nullptr;
    // The stride is object area plus header: with 112-byte objects and 32-byte headers, slot 2
    // starts at byte 288.
    return reinterpret_cast<SGameObjectSlot*>(
        m_pStorage + static_cast<size_t>(i) * (static_cast<size_t>(m_objectSize) + kSlotHeaderBytes));
}

int CGameObjectFactory::SlotIndexOf(const IGameObject* object) const {
    // Free slots hold a null object, so a null argument would otherwise match the first of them.
    if (!object) return -1;
    for (int i = 0; i < m_slotCount; ++i)
        if (GetSlot(i)->object == object) return i;
    return -1;
}

// Runs no destructors, so live objects must be freed first, as Reset does.
void CGameObjectFactory::InitializePool() {
    for (int i = 0; i < m_slotCount; ++i) {
        SGameObjectSlot* slot = GetSlot(i);
        *slot = SGameObjectSlot{this, nullptr, 0, 0};
    }
    m_usedCount = 0;
}

void CGameObjectFactory::CheckRecycleThreshold() {
    // Written as a negation so that a NaN threshold also turns recycling off.
    if (!(m_recycleThreshold > 0.0f) || m_slotCount <= 0) return;
    // Reaching the threshold is enough: at 0.75, 15 used of 20 recycles, 14 does not.
    if (static_cast<float>(m_usedCount) / static_cast<float>(m_slotCount) < m_recycleThreshold) return;
    SGameObjectSlot* oldest = nullptr;
    for (int i = 0; i < m_slotCount; ++i) {
        SGameObjectSlot* slot = GetSlot(i);
        if (slot->stamp != 0 && slot->object && (!oldest || slot->stamp < oldest->stamp)) oldest = slot;
    }
    if (oldest) oldest->object->IGO_Recycle();
}

SGameObjectSlot* CGameObjectFactory::TakeSlot() {
    // Comes before the full test, so a slot given back at once can serve this very allocation.
    CheckRecycleThreshold();
    if (m_usedCount >= m_slotCount) {
        DebugMsg("Warning: CGameObjectFactory::AllocateGameObject: max number of objects (%d) are already "
                 "allocated.\n",
                 m_slotCount);
        return nullptr;
    }
    for (int i = 0; i < m_slotCount; ++i) {
        SGameObjectSlot* slot = GetSlot(i);
        if (slot->stamp != 0) continue;
        ++m_usedCount;
        // Stamp 0 means a free slot, so the counter never hands it out.
        if (++m_allocationCounter == 0) ++m_allocationCounter;
        // Stamped before construction, so a constructor that allocates from the same pool gets a
        // different slot.
        slot->stamp = m_allocationCounter;
        slot->object = nullptr;
        std::memset(ObjectArea(slot), 0, static_cast<size_t>(m_objectSize));
        return slot;
    }
    return nullptr;
}

// Runs after the constructor, which sets m_pSlot to null and would wipe an earlier binding.
void CGameObjectFactory::Bind(SGameObjectSlot* slot, IGameObject* object) {
    slot->object = object;
    object->m_pSlot = slot;
}

void CGameObjectFactory::ReportTooSmall(size_t bytes) const {
    DebugMsg(
        "CGameObjectFactory::AllocateGameObject: an object of %zu bytes does not fit slots of %d bytes\n",
        bytes, m_objectSize);
}

void CGameObjectFactory::FreeGameObject(IGameObject* object) {
    if (!object) return;
    SGameObjectSlot* slot = object->m_pSlot;
    const bool ours =
        slot && slot->pool == this && m_pStorage && reinterpret_cast<u8*>(slot) >= m_pStorage &&
        reinterpret_cast<u8*>(slot) < m_pStorage + static_cast<size_t>(m_slotCount) *
                                                       (static_cast<size_t>(m_objectSize) + kSlotHeaderBytes);
    if (!ours || slot->object != object || slot->stamp == 0) {
        DebugMsg("CGameObjectFactory::FreeGameObject: %p is not an object of this pool; not freed\n",
                 static_cast<void*>(object));
        return;
    }
    // The header is cleared first, so a destructor that frees the object again is refused.
    slot->object = nullptr;
    slot->stamp = 0;
    --m_usedCount;
    object->~IGameObject();
}

void CGameObjectFactory::FreeAllObjects() {
    for (int i = 0; i < m_slotCount; ++i) {
        SGameObjectSlot* slot = GetSlot(i);
        if (slot->stamp != 0 && slot->object)
            FreeGameObject(slot->object);
        else if (slot->stamp != 0) {
            // A slot taken but not yet bound has no object to destroy, so only its stamp and count
            // are undone.
            slot->stamp = 0;
            --m_usedCount;
        }
    }
}

void CGameObjectFactory::Shutdown() {
    if (!m_pStorage) return;
    // Destructors need the block their objects live in, so they run before it is released.
    FreeAllObjects();
    PVX_FREE(m_pStorage);
    m_pStorage = nullptr;
    m_slotCount = 0;
    m_usedCount = 0;
}
