#pragma once
// Object pools. Game objects are never allocated from the heap while a level runs: each family
// lives in a fixed pool (`CGameObjectFactory`) sized from the level's settings when the level loads,
// owned by the factory that builds that family (objectfactory.h; weapons and bullets use the same
// class). Main thread, except that the level's fix-up phase sets the pools up on the background job
// thread before anything allocates from them.
//
// Slots. One zero-filled block of count x (object size + header) bytes; each slot is a header
// {owning pool, the object's `IGameObject` part, allocation stamp, spare} followed by the object
// area. The header holds native pointers (a pool may live anywhere, a test's on the stack), so it
// takes 32 bytes here; every object stays 16-byte aligned. Stamp 0 marks a free slot: the allocation counter,
// which numbers allocations across the pool's life (a `Reset` does not rewind it), skips 0 when it wraps.
//
// Objects are built in place by `AllocateGameObject<T>` and destroyed in place by `FreeGameObject`
// (the destructor runs through `IGameObject`; the slot stays in the pool). A free of an object its
// slot no longer holds, or of one from another pool, is refused with a message, so no destructor
// runs twice. Before each allocation a pool with a positive recycle threshold that is at least that
// full asks its oldest object to give itself back (`IGO_Recycle`); the pool itself frees nothing.

#include "platform/types.h"

#include <cstddef>
#include <cstring>
#include <new>

class CGameObjectFactory;

// The slot header in front of every pooled object.
struct alignas(16) SGameObjectSlot {
    CGameObjectFactory* pool;
    class IGameObject* object; // null while the slot is free or being built
    u32 stamp;                 // allocation counter at allocation; 0 = free
    u32 spare;
};

// The pool-membership part of every pooled game object.
class IGameObject {
public:
    IGameObject() = default;
    IGameObject(const IGameObject&) : m_pSlot(nullptr) {}
    IGameObject& operator=(const IGameObject&) { return *this; }
    virtual ~IGameObject() = default;
    // Called by a pool fuller than its recycle threshold on its oldest object; an object that can
    // give its slot back early (a thrown object) does so here.
    virtual void IGO_Recycle() {}

    // Hands the object back to the pool that holds it (its destructor runs in place). An object that
    // lives outside any pool is left alone.
    void IGO_Destroy();

    SGameObjectSlot* IGO_GetSlot() const { return m_pSlot; }

private:
    friend class CGameObjectFactory;
    SGameObjectSlot* m_pSlot = nullptr;
};

class CGameObjectFactory {
public:
    static constexpr int kSlotHeaderBytes = static_cast<int>(sizeof(SGameObjectSlot));

    CGameObjectFactory() = default;
    CGameObjectFactory(const CGameObjectFactory&) = delete;
    CGameObjectFactory& operator=(const CGameObjectFactory&) = delete;
    ~CGameObjectFactory() { Shutdown(); }

    // Replaces any storage by `count` zero-filled slots of `objectSize` bytes (rounded up to 16).
    // A count of 0 or less gives a pool without slots (a negative count with a message); a byte
    // count that does not fit in 32 bits or cannot be allocated gives none either, with
    // "CGameObjectFactory::Init: failed to allocate pool of %d bytes!" and false.
    bool Init(int objectSize, int count, float recycleThreshold);

    // A new T built in the first free slot, or null (a full pool warns). T must derive from
    // IGameObject and fit the pool's object size.
    template <typename T, typename... Args> T* AllocateGameObject(Args&&... args) {
        static_assert(alignof(T) <= 16, "pool slots are 16-byte aligned");
        if (m_slotCount > 0 && sizeof(T) > static_cast<size_t>(m_objectSize)) {
            ReportTooSmall(sizeof(T));
            return nullptr;
        }
        SGameObjectSlot* slot = TakeSlot();
        if (!slot) return nullptr;
        T* object = new (ObjectArea(slot)) T(static_cast<Args&&>(args)...);
        Bind(slot, object);
        return object;
    }

    // Runs the object's destructor in place and frees its slot; null does nothing.
    void FreeGameObject(IGameObject* object);
    // Asks the oldest object to recycle itself when the pool is at least threshold full.
    void CheckRecycleThreshold();
    // Frees every occupied slot, in slot order.
    void FreeAllObjects();
    // Clears every header and sets its owner.
    void InitializePool();
    void Reset() {
        FreeAllObjects();
        InitializePool();
    }
    // Frees every object and releases the storage.
    void Shutdown();

    int GetSlotCount() const { return m_slotCount; }
    int GetUsedCount() const { return m_usedCount; }
    int GetObjectSize() const { return m_objectSize; }
    float GetRecycleThreshold() const { return m_recycleThreshold; }
    u32 GetAllocationCounter() const { return m_allocationCounter; }
    bool HasStorage() const { return m_pStorage != nullptr; }
    // Slot `i`'s header (null outside the pool) and the slot an object occupies (-1 for none).
    SGameObjectSlot* GetSlot(int i) const;
    int SlotIndexOf(const IGameObject* object) const;
    // Sets the allocation counter (tests of the wrap).
    void SetAllocationCounter(u32 value) { m_allocationCounter = value; }

private:
    SGameObjectSlot* TakeSlot();
    void Bind(SGameObjectSlot* slot, IGameObject* object);
    void* ObjectArea(SGameObjectSlot* slot) const { return reinterpret_cast<u8*>(slot) + kSlotHeaderBytes; }
    void ReportTooSmall(size_t bytes) const;

    s32 m_slotCount = 0;
    s32 m_usedCount = 0;
    float m_recycleThreshold = 0.0f;
    s32 m_objectSize = 0;
    u8* m_pStorage = nullptr;
    u32 m_allocationCounter = 0;
};
static_assert(sizeof(SGameObjectSlot) % 16 == 0);
