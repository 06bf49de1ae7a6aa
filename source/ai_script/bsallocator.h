#pragma once
// The fixed-size element pool of the scripting system (`BSUtilObjectInstanceMemoryAllocator`): one
// piece of script memory cut into equal elements, each its payload followed by one link word that
// chains the free elements (a free element's link holds the next free one). Script objects, event
// memory blocks and the instance memory pools take their records from such pools; nothing is
// allocated after `Init`. Constant time; main thread only (the scripting start-up may run on the
// background job thread, never at the same time).
//
// The pool never reads the payload of an element, so a record may live in it while it is free. It
// refuses memory that is not one of its elements; handing it the same element twice is the caller's
// fault (the event blocks guard it with their freed mark).

#include "platform/types.h"

class BSUtilObjectInstanceMemoryAllocator {
public:
    // Bytes from one element to the next: the payload and its link word, rounded up to `alignment`
    // (0: 4).
    static int ComputeElementSize(int size, int alignment);
    // Memory a pool of `count` elements needs: count x stride rounded down to a multiple of 16, plus 16.
    static int ComputeNeededSize(int size, int count, int alignment);

    // Lays `count` elements of `size` bytes over `memory` (which must hold ComputeNeededSize bytes,
    // aligned to `alignment`) and chains them all free in address order.
    void Init(void* memory, int size, int count, int alignment);
    // Chains every element free in address order; the last links to none.
    void MakeHeap();
    // The head of the free list, or null when every element is in use.
    void* GetFreeElement();
    // Puts an element back at the head of the free list; memory the pool does not own is ignored.
    void FreeElement(void* element);
    // True when `address` is the start of one of the pool's elements.
    bool DoWeOwnThisMemory(const void* address) const;
    // Element number of an element of the pool (-1 for other addresses), and the element of a number
    // (null outside the pool).
    int GetIndexOfObject(const void* element) const;
    void* GetObjectByIndex(int index) const;

    u8* Base() const { return m_pBase; }
    int Capacity() const { return m_iCapacity; }
    int InUse() const { return m_iInUse; }
    int PayloadBytes() const { return 4 * m_iPayloadWords; }
    int StrideBytes() const { return 4 * m_iStrideWords; }

private:
    ptr32<u32>& Link(u8* element) const {
        return *reinterpret_cast<ptr32<u32>*>(element + 4 * m_iPayloadWords);
    }

    int m_iPayloadWords = 0;
    int m_iStrideWords = 0;
    int m_iCapacity = 0;
    int m_iInUse = 0;
    int m_iTotalWords = 0;
    u8* m_pBase = nullptr;
    u8* m_pFreeHead = nullptr;
};
