#pragma once
// The memory-card object as the core sees it (the save and load operations come with the card
// front end): one object per program run, created by `CMemoryCard::Alloc` at start and held in
// `g_hMemoryCard`, a reference-counted handle. Each handle that takes the object adds a reference
// and drops it when it lets go; the object deletes itself when the count reaches 0. The restart
// between levels drops `g_hMemoryCard`, which releases the card library with it.
//
// The object owns the game's card library interface (lib/realmc), created with the engine
// allocator and given the prompt texts of "data/SaveGame/SaveGame.loc".
//
// The card layer also writes `KvtLoader::m_bResetAllowed` (0 while an operation must not be cut by
// a reset). Main thread.

namespace Realmc {
class InterfaceImp;
}

class CMemoryCard {
public:
    static class CMemoryCardHandle Alloc();

    // The start-up check of the cards, once per object (later calls answer the first result at
    // once): the library's start-game check for the game's save file, polled on the calling thread
    // every 16 ms until it ends. Until the card front end shows them, every prompt is logged and
    // answered "continue without saving" where it is offered, else with its first option; a file
    // found on the card is not counted as free space. True when the card is ready for saving.
    bool OnStartup();
    // The result of the last start-up check (the library's start-game result), -1 before one ran.
    int StartupResult() const { return m_startupResult; }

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
    int m_startupResult;
    Realmc::InterfaceImp* m_pLibrary;
    void* m_pTextFile;     // the prompt database as loaded
    void* m_pTextDatabase; // the same, validated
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
