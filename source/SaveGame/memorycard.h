#pragma once
// The game's entry to the memory cards: `CMemoryCard`, one object per program run, created by
// `CMemoryCard::Alloc` at start and held in `g_hMemoryCard`, a reference-counted handle. Each
// handle that takes the object adds a reference and drops it when it lets go; the object deletes
// itself when the count reaches 0. The restart between levels drops `g_hMemoryCard`, which releases
// the card library with it.
//
// The class is abstract: every card operation is a pair of virtual operations, an Issue that starts
// an asynchronous step and a Check that polls it (results `CHECK_`). The public operations run such
// a pair as a modal loop on the main thread: the memory-card pop-up is pushed, the loop polls the
// implementation with a `Wait` after each poll (which keeps the game or shell drawing underneath
// and reads the pop-up's answer to a prompt), and the pop-up is popped at the end. The console's
// implementation, over the game's card library, is `CMemoryCardGC` (memorycard_console.h); its card
// devices, one per slot, are `CMCDevice` (mcdevice.h).
//
// The save data is the 50592-byte scratchpad: the profile's card bytes (`ProfileToCardBytes`), the
// CRC-32 of those bytes at 50584 and `SPlayerProfile::VERSION` at 50588, both big-endian. A load is
// taken only when both check, and then goes through `ProfileFromCardBytes`, never a raw copy.
//
// Main thread only.

#include "lib/system/ustr.h"
#include "platform/types.h"

struct SPlayerProfile;

class CMemoryCard {
public:
    // What a Check operation answers.
    enum CheckResult : int {
        CHECK_RUNNING = 0,  // poll again
        CHECK_REPLY = 1,    // a prompt waits for the player's answer
        CHECK_DONE = 2,     // finished
        CHECK_UNUSABLE = 3, // start-up check only: finished, the card cannot be used
        CHECK_AGAIN = 4,    // save and load only: issue the step again from the start
    };

    static constexpr u32 SCRATCHPAD_BYTES = 50592;
    static constexpr u32 GAME_DATA_BYTES = 50584; // one profile's card bytes
    static constexpr u32 CRC_AT = 50584;
    static constexpr u32 VERSION_AT = 50588;
    // The scan's progress text stays up at least this long per device.
    static constexpr int SCAN_SHOW_MS = 1000;
    // A device name or scan text keeps at most this many 16-bit units.
    static constexpr int TEXT_UNITS = 1023;

    // Creates the console implementation.
    static class CMemoryCardHandle Alloc();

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

    // --- the implementation's operations ---------------------------------------------------------
    virtual ~CMemoryCard();
    // Silences (true) or restores the card's own messages while a screen shows the card's state.
    virtual void SetQuiet(bool) {}
    virtual void IssueStart() = 0;
    virtual int CheckStart() = 0;
    virtual void IssueSave(const char* name, unsigned int device) = 0;
    virtual int CheckSave() = 0;
    virtual bool SaveSuccessful() const = 0;
    virtual void IssueLoad(const char* name, unsigned int device) = 0;
    virtual int CheckLoad() = 0;
    virtual bool LoadSuccessful() const = 0;
    virtual void IssueScan(ScanTask& task, const Device* device) = 0;
    virtual int CheckScan() = 0;
    virtual void IssueTRCScan(ScanTask& task, const Device* device) { IssueScan(task, device); }
    virtual int CheckTRCScan() { return CheckScan(); }
    // Sends the player's answer `reply` (0-3) to the card operation; anything else is ignored.
    virtual void ProcessReply(unsigned int reply) = 0;
    virtual unsigned DefaultReply() const = 0;
    virtual bool DeclinedToSave() const = 0;
    virtual bool WasDataWritten() const { return SaveSuccessful(); }

    // --- the front end's operations (each blocks until done) -------------------------------------
    // The start-up check of the cards: true when the card can be used. After a restart between
    // levels nothing is asked (every prompt takes its default answer). Afterwards both devices are
    // refreshed quietly.
    bool OnStartup();
    // The shell became interactive.
    void OnEnterInteractiveMode() {}
    // Writes the profile to its device (an unset device becomes the first available one, stored in
    // the profile): 1 saved and written, 2 saved but not written, -2 declined, -1 not saved.
    int Save(SPlayerProfile& profile);
    // Reads the named profile file of the device into `profile`: true when it was read and its data
    // verified; the profile then names the device and keeps the language in force. On failure the
    // profile is left as it was.
    bool Load(const char* name, unsigned int device, SPlayerProfile& profile);
    // Scans one device (device < 0: every device) for profile files, showing user message 1139
    // with the device's name for at least a second each, and calls the task for each file found.
    void ScanVisibly(ScanTask& task, int device);
    // The scan's progress text: user message 1139 with every '%' and the character after it
    // replaced by the device's name, at most `TEXT_UNITS` units (`out` holds one more). False when
    // the message is missing or empty.
    static bool ScanText(const s16* deviceName, USTR_CHAR* out);
    // Refreshes one device's cached state as a modal step.
    void Cache(Device* device);
    // Shows a text with up to four options on the card pop-up (null options: absent).
    void Display(const USTR_CHAR* text, const USTR_CHAR* op0 = nullptr, const USTR_CHAR* op1 = nullptr,
                 const USTR_CHAR* op2 = nullptr, const USTR_CHAR* op3 = nullptr);

    unsigned GetDeviceCount() const;
    // The device of that index, or null past the count.
    Device* GetDevice(unsigned i);

    // The prompt machinery: asks the player on the pop-up (with minimal interaction the default
    // reply is sent at once); `Wait` is one polling step of a modal operation: it passes on the
    // pop-up's answer (without a pop-up that can be answered, the reply script's or the default
    // reply) and draws one frame.
    void RequestReply();
    static void CancelReplyRequest() { s_bWaitingForReply = false; }
    static bool WaitingForReply() { return s_bWaitingForReply; }
    void Wait();
    // Where no pop-up can be answered, a reply script (tests, fuzzing, a game without its pop-up)
    // may answer each prompt in place of the player: the option for the prompt's text id, or -1
    // for the default reply. Null: the default reply.
    using ReplyScript = int (*)(int textId);
    static void SetReplyScript(ReplyScript script) { s_replyScript = script; }
    // A card operation runs (device polling is skipped meanwhile).
    static bool IsBusy() { return s_bIsBusy; }
    // Prompts are answered at once with the default reply and nothing is shown.
    static void SetMinimalInteraction(bool on) { s_bMinimalInteraction = on; }
    static bool MinimalInteraction() { return s_bMinimalInteraction; }

    // The prompt texts ("data/SaveGame/SaveGame.loc") and the card file's texts
    // ("data/SaveGame/sg_misc.loc") as string databases; null when missing.
    static void* GetTextDatabase() { return s_pTextDatabase; }
    static void* GetMiscTextDatabase() { return s_pMiscTextDatabase; }
    static u8* GetScratchpad();
    static u32 GetScratchpadSize() { return SCRATCHPAD_BYTES; }
    // Whether the scratchpad's CRC and version words match its profile bytes.
    static bool ScratchpadDataOkay();
    // Releases memory of the card library.
    static void Free(void* block);
    // Milliseconds of the main thread's clock since the previous call (0 for the first): what every
    // poll of the card library hands to `GetMessage`.
    static int ElapsedMs();

    void AddRef() { ++m_refCount; }
    void Release();
    int RefCount() const { return m_refCount; }
    // Memory-card objects alive now (tests).
    static int LiveCount();

protected:
    CMemoryCard();
    // The prompt last shown: its text id and option count (0: none).
    int m_promptId = 0;
    int m_promptOptions = 0;

private:
    // Polls `check` (a Check operation) with a `Wait` after each poll until it answers one of the
    // results in `ends` (a bit per result); the last result.
    template <typename Check> int RunModal(Check check, unsigned ends);
    static void PushPopup();
    static void PopPopup();

    int m_refCount = 0;
    void* m_pTextFile = nullptr;
    void* m_pMiscTextFile = nullptr;
    static void* s_pTextDatabase;
    static void* s_pMiscTextDatabase;
    static bool s_bIsBusy;
    static bool s_bWaitingForReply;
    static bool s_bMinimalInteraction;
    static ReplyScript s_replyScript;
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
