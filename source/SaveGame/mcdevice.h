#pragma once
// The console's card devices: one `CMCDevice` per card slot (slot A index 0, slot B index 1). A
// device caches the slot's display name, status and free space; a refresh (`IssueCache` and
// `CheckCache`, run as a modal step by `CMemoryCard::Cache`) asks the card library for the slot's
// name and runs its card-information check, whose prompts set the status. The polling (`Poll`)
// probes both slots each time a menu asks and refreshes the slots whose probe result changed.
//
// Status texts are user messages of the pop-up message table, read from the disc: they are formats
// with the free space as arguments, but only integer conversions up to the status's argument count
// are applied; any other format is shown as it stands. Main thread only.

#include "lib/realmc/realmc.h"
#include "source/SaveGame/memorycard.h"

class CMCDevice : public CMemoryCard::Device {
public:
    // Statuses (`GetStatus`).
    enum Status : int {
        STATUS_READY = 0,     // card present and usable
        STATUS_NO_CARD = 1,   // no card (the initial status)
        STATUS_DAMAGED = 2,   // the card is damaged
        STATUS_UNFORMATTED = 3, // the card must be formatted
        STATUS_FOREIGN = 4,   // not a memory card
    };
    // The pop-up message table's texts of the statuses 0-4.
    static constexpr int STATUS_TEXTS[5] = {1138, 1146, 1144, 1145, 1143};
    static constexpr int NAME_UNITS = 1023; // the longest slot name kept
    static constexpr int STATUS_TEXT_BYTES = 512;

    // Binds both devices to the library: each with its slot, status 1, an empty name, no free
    // space and both flags clear.
    static void Init(Realmc::Interface* library);
    static unsigned GetCount() { return 2; }
    // The device of that slot; null past the count.
    static CMCDevice* GetDevice(unsigned index);

    // The menus' polling of both slots (skipped while a card operation runs): each slot's probe is
    // compared with the last; a forced poll refreshes both devices quietly and reports no change,
    // otherwise each changed slot (slot A first) is refreshed as just put in and the change is
    // reported by `TakeChangeOfState`. A busy probe (-1) is never a change.
    static void Poll(bool force);
    // Whether a poll saw a slot change since the last call; the answer clears it.
    static bool TakeChangeOfState();

    const s16* GetName() const override { return reinterpret_cast<const s16*>(m_name); }
    unsigned GetIndex() const override;
    bool IsAvailable() const override { return true; }
    bool WasJustInserted() const override;
    bool WasJustRemoved() const override;
    void GetStats(unsigned int& freeBlocks, unsigned int& freeFiles) const override;
    int GetStatus() const override { return m_status; }
    const s16* GetStatusText() const override;
    void IssueCache() override;
    int CheckCache() override;
    bool IsSelectable() const override { return true; }

private:
    void Invalidate(bool removed);
    void Cache(bool inserted);

    Realmc::Interface* m_pLibrary = nullptr;
    Realmc::CardID m_card{};
    int m_status = STATUS_NO_CARD;
    int m_statusBefore = STATUS_NO_CARD; // the status when the refresh was issued
    USTR_CHAR m_name[NAME_UNITS + 1] = {};
    u32 m_freeBlocks = 0;
    u32 m_freeFiles = 0;
    mutable bool m_bJustInserted = false;
    mutable bool m_bJustRemoved = false;
};

// A status text: `format` (UTF-8 from the disc) with its integer conversions (%d, %i, %u, %x, %X,
// with flags, width and precision, and %%) filled from `args`, into `out` (`outSize` bytes,
// always terminated, cut at a character boundary). A format with any other conversion, or with more
// conversions than `argCount`, is copied as it stands. Returns `out`.
char* FormatCardStatus(const char* format, const u32* args, int argCount, char* out, int outSize);

// A slot's display name from the library's text (may be null or coded): substituted, as UTF-8
// widened one byte per unit, at most `CMCDevice::NAME_UNITS` units, " " when empty. `out` holds
// `NAME_UNITS + 1` units.
void CardSlotName(const u16* name, USTR_CHAR* out);
