// The scripting system's fixed-size element pool.
#include "source/ai_script/bsallocator.h"

namespace {

// Even a zero or negative size gets one word, so the link never falls on the element's first
// bytes; 5 bytes give 2 words.
int bsallocator_payload_words(int size) {
    return size > 0 ? (size + 3) / 4 : 1;
}

} // namespace

int BSUtilObjectInstanceMemoryAllocator::ComputeElementSize(int size, int alignment) {
    int stride = 4 * bsallocator_payload_words(size) + 4;
    // The padding goes after the link, which stays directly behind the payload: 13 bytes at
    // alignment 16 make 16 + 4 = 20, rounded up to 32.
    if (alignment > 4) stride = (stride + alignment - 1) / alignment * alignment;
    return stride;
}

int BSUtilObjectInstanceMemoryAllocator::ComputeNeededSize(int size, int count, int alignment) {
    long long bytes = static_cast<long long>(ComputeElementSize(size, alignment)) * (count > 0 ? count : 0);
    // The 16 is added even to an exact multiple, so the result always covers the elements: 60
    // bytes give 48 + 16 = 64.
    return static_cast<int>(bytes / 16 * 16 + 16);
}

void BSUtilObjectInstanceMemoryAllocator::Init(void* memory, int size, int count, int alignment) {
    m_iPayloadWords = bsallocator_payload_words(size);
    m_iStrideWords = ComputeElementSize(size, alignment) / 4;
    // Null memory or a count of zero or less leaves an empty pool, from which GetFreeElement
    // returns null.
    m_iCapacity = memory && count > 0 ? count : 0;
    m_iTotalWords = m_iStrideWords * m_iCapacity;
    m_pBase = static_cast<u8*>(memory);
    MakeHeap();
}

void BSUtilObjectInstanceMemoryAllocator::MakeHeap() {
    m_iInUse = 0;
    m_pFreeHead = m_iCapacity ? m_pBase : nullptr;
    for (int i = 0; i < m_iCapacity; i++) {
        u8* element = m_pBase + 4 * m_iStrideWords * i;
        Link(element) = i + 1 < m_iCapacity ? reinterpret_cast<u32*>(element + 4 * m_iStrideWords) : nullptr;
    }
}

void* BSUtilObjectInstanceMemoryAllocator::GetFreeElement() {
    if (m_iInUse >= m_iCapacity || !m_pFreeHead) return nullptr;
    u8* element = m_pFreeHead;
    // The next free element must be read before the link is cleared below, or the rest of the
    // chain would be lost.
    m_pFreeHead = reinterpret_cast<u8*>(Link(element).get());
    Link(element) = nullptr;
    m_iInUse++;
    return element;
}

void BSUtilObjectInstanceMemoryAllocator::FreeElement(void* element) {
    if (!DoWeOwnThisMemory(element)) return;
    u8* e = static_cast<u8*>(element);
    // Last in, first out: the element freed here is the next one handed out.
    Link(e) = reinterpret_cast<u32*>(m_pFreeHead);
    m_pFreeHead = e;
    if (m_iInUse > 0) m_iInUse--;
}

bool BSUtilObjectInstanceMemoryAllocator::DoWeOwnThisMemory(const void* address) const {
    return GetIndexOfObject(address) >= 0;
}

int BSUtilObjectInstanceMemoryAllocator::GetIndexOfObject(const void* element) const {
    uintptr_t at = reinterpret_cast<uintptr_t>(element), base = reinterpret_cast<uintptr_t>(m_pBase);
    uintptr_t stride = 4 * static_cast<uintptr_t>(m_iStrideWords);
    // The order matters: the zero stride is caught before the modulo, and a lower address, null
    // included, before the unsigned subtraction can wrap. A remainder means an address inside an
    // element.
    if (!m_pBase || !stride || at < base || (at - base) % stride) return -1;
    uintptr_t index = (at - base) / stride;
    return index < static_cast<uintptr_t>(m_iCapacity) ? static_cast<int>(index) : -1;
}

void* BSUtilObjectInstanceMemoryAllocator::GetObjectByIndex(int index) const {
    if (index < 0 || index >= m_iCapacity) return nullptr;
    return m_pBase + 4 * m_iStrideWords * index;
}
