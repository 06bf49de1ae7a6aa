#pragma once
// The memory-card object as the core sees it (the card operations themselves come with the saved
// games code): one object per program run, created by `CMemoryCard::Alloc` at start and held in
// `g_hMemoryCard`, a reference-counted handle. Each handle that takes the object adds a reference
// and drops it when it lets go; the object deletes itself when the count reaches 0. The restart
// between levels drops `g_hMemoryCard`.
//
// The card layer also writes `KvtLoader::m_bResetAllowed` (0 while an operation must not be cut by
// a reset). Main thread.

class CMemoryCard {
public:
    static class CMemoryCardHandle Alloc();

    // The start-up check of the cards, once per program start (later calls answer true at once).
    // No card is examined yet: the check reports success.
    bool OnStartup();

    void AddRef() { ++m_refCount; }
    void Release();
    int RefCount() const { return m_refCount; }

    // Memory-card objects alive now (tests).
    static int LiveCount();

private:
    CMemoryCard();
    ~CMemoryCard();
    int m_refCount;
    bool m_bStartupDone;
};

class CMemoryCardHandle {
public:
    CMemoryCardHandle() = default;
    CMemoryCardHandle(decltype(nullptr)) {}
    explicit CMemoryCardHandle(CMemoryCard* card) : m_card(card) {
        if (m_card) m_card->AddRef();
    }
    CMemoryCardHandle(const CMemoryCardHandle& other) : CMemoryCardHandle(other.m_card) {}
    CMemoryCardHandle& operator=(const CMemoryCardHandle& other) {
        CMemoryCardHandle copy(other);
        Swap(copy);
        return *this;
    }
    ~CMemoryCardHandle() {
        if (m_card) m_card->Release();
    }

    CMemoryCard* operator->() const { return m_card; }
    CMemoryCard* Get() const { return m_card; }
    explicit operator bool() const { return m_card != nullptr; }

private:
    void Swap(CMemoryCardHandle& other) {
        CMemoryCard* card = m_card;
        m_card = other.m_card;
        other.m_card = card;
    }
    CMemoryCard* m_card = nullptr;
};

extern CMemoryCardHandle g_hMemoryCard;
