// Object pools: slots, stamps, recycling and in-place destruction.
#include "source/object/gameobject.h"

#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"

#include <cstring>

void IGameObject::IGO_Destroy() {
    if (m_pSlot && m_pSlot->pool) m_pSlot->pool->FreeGameObject(this);
}

bool CGameObjectFactory::Init(int objectSize, int count, float recycleThreshold) {
    Shutdown();
    m_recycleThreshold = recycleThreshold;
    m_objectSize = (objectSize + 15) & ~15;
    if (count <= 0) {
        if (count < 0) DebugMsg("CGameObjectFactory::Init: negative pool size %d\n", count);
        return true;
    }
    const long long bytes = static_cast<long long>(count) * (m_objectSize + kSlotHeaderBytes);
    if (bytes > 0x7FFFFFFF) {
        DebugMsg("CGameObjectFactory::Init: failed to allocate pool of %d bytes!\n", -1);
        return false;
    }
    m_pStorage = static_cast<u8*>(Pvx_allocalign("CGameObjectFactory", static_cast<int>(bytes), 16, 0));
    if (!m_pStorage) {
        DebugMsg("CGameObjectFactory::Init: failed to allocate pool of %d bytes!\n", static_cast<int>(bytes));
        return false;
    }
    std::memset(m_pStorage, 0, static_cast<size_t>(bytes));
    m_slotCount = count;
    InitializePool();
    return true;
}

SGameObjectSlot* CGameObjectFactory::GetSlot(int i) const {
    if (!m_pStorage || i < 0 || i >= m_slotCount) return nullptr;
    return reinterpret_cast<SGameObjectSlot*>(m_pStorage + static_cast<size_t>(i) * (m_objectSize + kSlotHeaderBytes));
}

int CGameObjectFactory::SlotIndexOf(const IGameObject* object) const {
    for (int i = 0; i < m_slotCount; ++i)
        if (object && GetSlot(i)->object == object) return i;
    return -1;
}

void CGameObjectFactory::InitializePool() {
    for (int i = 0; i < m_slotCount; ++i) {
        SGameObjectSlot* slot = GetSlot(i);
        *slot = SGameObjectSlot{};
        slot->pool = this;
    }
    m_usedCount = 0;
}

void CGameObjectFactory::CheckRecycleThreshold() {
    if (m_recycleThreshold <= 0.0f || m_slotCount <= 0) return;
    if (static_cast<float>(m_usedCount) / static_cast<float>(m_slotCount) < m_recycleThreshold) return;
    SGameObjectSlot* oldest = nullptr;
    for (int i = 0; i < m_slotCount; ++i) {
        SGameObjectSlot* slot = GetSlot(i);
        if (slot->stamp && slot->object && (!oldest || slot->stamp < oldest->stamp)) oldest = slot;
    }
    if (oldest) oldest->object->IGO_Recycle();
}

SGameObjectSlot* CGameObjectFactory::TakeSlot() {
    CheckRecycleThreshold();
    if (m_usedCount >= m_slotCount) {
        DebugMsg("Warning: CGameObjectFactory::AllocateGameObject: max number of objects (%d) are already allocated.\n",
                 m_slotCount);
        return nullptr;
    }
    for (int i = 0; i < m_slotCount; ++i) {
        SGameObjectSlot* slot = GetSlot(i);
        if (slot->stamp) continue;
        if (++m_allocationCounter == 0) ++m_allocationCounter;
        slot->stamp = m_allocationCounter;
        slot->object = nullptr;
        std::memset(ObjectArea(slot), 0, static_cast<size_t>(m_objectSize));
        ++m_usedCount;
        return slot;
    }
    return nullptr;
}

void CGameObjectFactory::Bind(SGameObjectSlot* slot, IGameObject* object) {
    slot->object = object;
    object->m_pSlot = slot;
}

void CGameObjectFactory::ReportTooSmall(size_t bytes) const {
    DebugMsg("CGameObjectFactory: an object of %zu bytes does not fit the pool's %d\n", bytes, m_objectSize);
}

void CGameObjectFactory::FreeGameObject(IGameObject* object) {
    if (!object) return;
    SGameObjectSlot* slot = object->m_pSlot;
    if (!slot || slot->pool != this || slot->object != object) {
        DebugMsg("CGameObjectFactory::FreeGameObject: %p is not an object of this pool\n", static_cast<void*>(object));
        return;
    }
    object->~IGameObject();
    slot->object = nullptr;
    slot->stamp = 0;
    --m_usedCount;
}

void CGameObjectFactory::FreeAllObjects() {
    for (int i = 0; i < m_slotCount; ++i) {
        SGameObjectSlot* slot = GetSlot(i);
        if (slot->stamp && slot->object) FreeGameObject(slot->object);
    }
}

void CGameObjectFactory::Shutdown() {
    if (!m_pStorage) return;
    FreeAllObjects();
    Pvx_free(m_pStorage);
    m_pStorage = nullptr;
    m_slotCount = 0;
    m_usedCount = 0;
}
