#pragma once
// A pool of objects in one block of slots, each slot an object's storage and a link, with a used and
// a free list. A slot comes from the head of the free list (slot order after `Init` or `Reset`) and
// goes to the head of the used list; a slot given back leaves the used list and becomes the free
// list's head. The pool hands out storage: the caller builds the object in it and ends it before
// giving the slot back. The block is freed only by `Shutdown`. Main thread.

#include "source/tl/pvx_memory.h"

template <typename T> class TSlotPool {
public:
    TSlotPool() = default;
    TSlotPool(const TSlotPool&) = delete;
    TSlotPool& operator=(const TSlotPool&) = delete;

    // Takes a block of `capacity` slots unless it has one, then makes every slot free; false when
    // memory runs out.
    bool Init(int capacity) {
        if (!m_pBlock) {
            m_pBlock = static_cast<Slot*>(PVX_ALLOCALIGN(static_cast<int>(sizeof(Slot)) * capacity, 16));
            if (!m_pBlock) {
                m_capacity = m_numUsed = 0;
                m_pUsed = m_pFree = nullptr;
                return false;
            }
            m_capacity = capacity;
        }
        Reset();
        return true;
    }
    // Frees the block (every object must have ended).
    void Shutdown() {
        PVX_FREE(m_pBlock);
        m_pBlock = m_pUsed = m_pFree = nullptr;
        m_capacity = m_numUsed = 0;
    }
    // Every slot free, in slot order; the used list empty. Runs no destructor.
    void Reset() {
        m_pUsed = m_pFree = nullptr;
        m_numUsed = 0;
        for (int i = m_capacity - 1; i >= 0; --i) {
            m_pBlock[i].next = m_pFree;
            m_pFree = &m_pBlock[i];
        }
    }
    // A free slot's storage, now used; null when none is free.
    void* Alloc() {
        Slot* slot = m_pFree;
        if (!slot) return nullptr;
        m_pFree = slot->next;
        slot->next = m_pUsed;
        m_pUsed = slot;
        ++m_numUsed;
        return slot->storage;
    }
    // Gives the slot of `object` back; false (nothing changes) when it is not a used slot.
    bool Release(const T* object) {
        for (Slot** link = &m_pUsed; *link; link = &(*link)->next) {
            Slot* slot = *link;
            if (slot->Object() != object) continue;
            *link = slot->next;
            slot->next = m_pFree;
            m_pFree = slot;
            --m_numUsed;
            return true;
        }
        return false;
    }
    // True when `object` is the object of a used slot.
    bool IsUsed(const T* object) const {
        for (Slot* slot = m_pUsed; slot; slot = slot->next)
            if (slot->Object() == object) return true;
        return false;
    }
    // The object of a used slot, the newest first; null past the last.
    T* UsedAt(int index) const {
        Slot* slot = m_pUsed;
        for (int i = 0; slot && i < index; ++i)
            slot = slot->next;
        return slot ? slot->Object() : nullptr;
    }
    // Calls fn(T&) for every used slot, the newest first; fn may not take or give slots.
    template <typename Fn> void ForEachUsed(Fn fn) {
        for (Slot* slot = m_pUsed; slot; slot = slot->next)
            fn(*slot->Object());
    }

    int NumUsed() const { return m_numUsed; }
    int Capacity() const { return m_capacity; }
    bool IsReady() const { return m_pBlock != nullptr; }

private:
    struct Slot {
        alignas(T) unsigned char storage[sizeof(T)];
        Slot* next;
        T* Object() { return reinterpret_cast<T*>(storage); }
    };
    static_assert(alignof(T) <= 16, "the block is 16-byte aligned");

    Slot* m_pBlock = nullptr;
    Slot* m_pUsed = nullptr;
    Slot* m_pFree = nullptr;
    int m_capacity = 0;
    int m_numUsed = 0;
};
