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
//
// The card devices (`CMemoryCard::Device`, one per slot) are the console's `CMCDevice`
// (mcdevice.h); the modal refresh they need (`Cache`, the reply and prompt machinery, the busy and
// quiet flags) is here. The screens' other card operations (the devices they are handed and their
// polling, the profile scan, loading and saving a profile) are placeholders until the rest of the
// card front end exists: two devices (the slots) that are never available or selectable, a scan
// that finds no file, a load that fails and a save that fails (-1). What they answer is
// `g_MemoryCardPlaceholder`, which tests change and read.

#include "lib/system/ustr.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace Realmc {
class InterfaceImp;
class Message;
}

struct SPlayerProfile;

// What the placeholder card operations answer, and what they were asked.
struct SMemoryCardPlaceholder {
    struct File {
        std::string name;
        unsigned device;
        std::vector<u8> payload; // what a load reads (the card payload of a profile); empty: unreadable
    };
    // One slot: a card is in it; a poll reports it just put in / pulled out (the flags stay until
    // the screen asks the device).
    struct Slot {
        bool available = false;
        bool justInserted = false;
        bool justRemoved = false;
    };
    std::vector<File> files; // the profile files a scan finds
    Slot slots[2];
    bool selectable = false;    // every device can take a save
    bool changeOfState = false; // what the next ChangeOfState answers
    int saveResult = -1;        // what Save answers (1 or 2: saved)
    bool quiet = false;         // the card's own messages are silenced
    // Asked so far.
    int scans = 0;
    int saves = 0;
    int loads = 0;
    int updates = 0;
    int forcedUpdates = 0;
    const SPlayerProfile* lastSaved = nullptr;
};
extern SMemoryCardPlaceholder g_MemoryCardPlaceholder;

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

    // The profile scan's callback, called once for every profile file found, before the scan
    // returns.
    class ScanTask {
    public:
        virtual ~ScanTask() = default;
        virtual void Execute(const char* file, unsigned int device) = 0;
    };

    // A card device: one slot, its display name, status and free space as last refreshed.
    class Device {
    public:
        // The slot's display name (16-bit text, terminated).
        virtual const s16* GetName() const = 0;
        virtual unsigned GetIndex() const = 0;
        virtual bool IsAvailable() const = 0;
        // Whether the last poll found a card put in / pulled out; each answer clears its flag.
        virtual bool WasJustInserted() const = 0;
        virtual bool WasJustRemoved() const = 0;
        virtual void GetStats(unsigned int& freeBlocks, unsigned int& freeFiles) const = 0;
        virtual int GetStatus() const = 0;
        // The status as a text for display (16-bit, terminated).
        virtual const s16* GetStatusText() const = 0;
        // One refresh of the cached state: issue, then poll until it answers 2.
        virtual void IssueCache() = 0;
        virtual int CheckCache() = 0;
        // A profile may be saved to it.
        virtual bool IsSelectable() const = 0;
        virtual ~Device() = default;

        // The menus' polling of both slots: `force` refreshes both devices without reporting a
        // change.
        static void Update(bool force);
        // Whether a poll since the last call saw a slot change; the answer clears the flag.
        static bool ChangeOfState();
    };

    static constexpr unsigned NUM_DEVICES = 2; // slots A and B
    unsigned GetDeviceCount() const { return NUM_DEVICES; }
    // The device of that index, or null past the count.
    Device* GetDevice(unsigned i);

    // Refreshes one device's cached state as a modal step: busy while it runs, the device's
    // `IssueCache`, then `CheckCache` with a `Wait` after each poll until it answers 2.
    void Cache(Device* device);
    // A card operation runs (device polling is skipped meanwhile).
    static bool IsBusy() { return s_bIsBusy; }
    // Prompts are answered at once with the default reply and nothing is shown.
    static void SetMinimalInteraction(bool on) { s_bMinimalInteraction = on; }
    static bool MinimalInteraction() { return s_bMinimalInteraction; }
    // The card's prompts are shown (not silenced by `SetQuiet`).
    static bool IsVerbose() { return s_bVerbose; }
    // The library, for the card devices.
    Realmc::InterfaceImp* Library() const { return m_pLibrary; }

    // The prompt machinery: asks the player (or, with minimal interaction or without a pop-up,
    // answers the default reply at once); `Wait` is one polling step of a modal operation.
    void RequestReply();
    void CancelReplyRequest() { m_bWaitingForReply = false; }
    bool WaitingForReply() const { return m_bWaitingForReply; }
    void Wait();
    // Sends the library option `reply` (0-3); anything else is ignored.
    void ProcessReply(unsigned reply);
    unsigned DefaultReply() const { return m_defaultReply; }
    void SetDefaultReply(unsigned reply) { m_defaultReply = reply; }
    // Shows a library prompt (coded texts substituted) on the card pop-up; logged without one.
    void DisplayTRCMessage(const Realmc::Message& message);
    // Scans one device (-1: every device) for profile files, showing its progress, and calls the
    // task for each one found.
    void ScanVisibly(ScanTask& task, int device);
    // Writes the profile to its device: 1 or 2 when saved, anything else when not.
    int Save(SPlayerProfile& profile);
    // Reads the named profile file of the device into `profile`: true when it was read and its data
    // verified (the profile then names the device); on failure the profile is left as it was.
    bool Load(const char* name, unsigned int device, SPlayerProfile& profile);
    // The shell became interactive.
    void OnEnterInteractiveMode() {}
    // Silences (true) or restores the card's own messages while a screen shows the card's state.
    void SetQuiet(bool quiet);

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
    bool m_bWaitingForReply = false;
    unsigned m_defaultReply = 1;
    static bool s_bIsBusy;
    static bool s_bMinimalInteraction;
    static bool s_bVerbose;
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
