// The bank manager: the game's bank numbers over the audio library's bank table.
#include "source/sound/bankman.h"

#include "source/sound/soundentry.h"

#include "lib/audio/sndbank.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <cstring>

// Maps bank numbers to the audio library's handles: a bank is added to the library, its handle is
// filed under its number, and lookups then pick a handle through an entry's bank mask. File and
// Forget keep handle, header copy and count in step, so adding or dropping a bank goes through
// them. A file load is started by one call and then has to be polled with GetAsyncLoadStatus:
// until a poll sees the end, or the loading bank is removed, m_loading stays set and banks 1 to 30
// are left out of lookups.
#define BANKMAN_STRING2(x) #x
// The extra step lets __LINE__ expand to its number first; # applied directly would give the text
// "__LINE__".
#define BANKMAN_STRING(x) BANKMAN_STRING2(x)
#define BANKMAN_HERE "source/sound/bankman.cpp:" BANKMAN_STRING(__LINE__)

BankMan::BankMan() : m_count(0), m_loading(false), m_lastLoad(-1) {
    for (int i = 0; i < BANKMAN_SLOTS; i++) {
        m_handles[i] = BANKMAN_NOHANDLE;
        m_headers[i] = nullptr;
    }
}

// Expects an empty slot: filing over a bank would count it twice and lose its header copy, so the
// callers remove the old bank first.
void BankMan::File(int bank, int handle, void* header) {
    m_handles[bank] = handle;
    m_headers[bank] = header;
    m_count++;
}

// Clears only the manager's side; the library's bank must already be released. The count drops
// unconditionally, so call it once per filed bank.
void BankMan::Forget(int bank) {
    if (m_headers[bank]) Pvx_free(m_headers[bank]);
    m_headers[bank] = nullptr;
    m_handles[bank] = BANKMAN_NOHANDLE;
    m_count--;
}

int BankMan::AddSoundBank(unsigned char* image, unsigned bytes) {
    // The old script bank goes before the new image is tried, so a refused image leaves slot 31
    // empty.
    if (m_handles[UBER_BANK_SCRIPT] >= 0) RemoveSoundBank(m_handles[UBER_BANK_SCRIPT]);
    int handle = -1;
    const int r = SNDbankadd(&handle, reinterpret_cast<BANKVER5*>(image), bytes);
    if (r < 0) {
        DebugMsg("sound: bank 31 refused (%d)\n", r);
        return r;
    }
    const int header = SNDbankheadersize(handle);
    void* copy = Pvx_alloc(BANKMAN_HERE, header, 0);
    if (copy == nullptr) {
        DebugMsg("sound: bank 31: no memory for its %d-byte header\n", header);
        SNDbankremove(handle);
        return SND_ERR_NOMEMORY;
    }
    SNDbankheadercopy(copy, handle);
    File(UBER_BANK_SCRIPT, handle, copy);
    DebugMsg("sound: bank 31 added as handle %d (%d header bytes, %u sample bytes in audio memory)\n", handle,
             header, SNDBANKI_info(copy).data);
    return handle;
}

int BankMan::LoadAsyncSoundBank(int bank, const char* file, void* work, int workBytes, Allocate allocate) {
    // One file load at a time, because m_loading and m_lastLoad can describe only one.
    if (m_loading || bank < UBER_BANK_LOAD_FIRST || bank > UBER_BANK_LOAD_LAST) return -1;
    if (m_handles[bank] >= 0) RemoveSoundBank(m_handles[bank]);
    const int handle = SNDBANK_asyncload(file, 0, work, workBytes, allocate);
    if (handle < 0) return handle;
    // Filed before the load has finished, so that RemoveSoundBank can find the handle and abort
    // the load.
    File(bank, handle, nullptr);
    m_loading = true;
    m_lastLoad = bank;
    DebugMsg("sound: bank %d loading from %s as handle %d\n", bank, file, handle);
    return handle;
}

int BankMan::LoadAsyncSoundBank(int bank, unsigned char* image, unsigned bytes, Allocate allocate) {
    if (bank < UBER_BANK_LOAD_FIRST || bank > UBER_BANK_LOAD_LAST) return -1;
    if (m_handles[bank] >= 0) RemoveSoundBank(m_handles[bank]);
    int handle = -1;
    const int r = SNDbankadd(&handle, reinterpret_cast<BANKVER5*>(image), bytes);
    if (r < 0) {
        DebugMsg("sound: bank %d refused (%d)\n", bank, r);
        return r;
    }
    const int header = SNDbankheadersize(handle);
    void* copy = allocate ? allocate(header) : nullptr;
    if (copy == nullptr) {
        DebugMsg("sound: bank %d: no memory for its %d-byte header\n", bank, header);
        SNDbankremove(handle);
        return -1;
    }
    SNDbankheadercopy(copy, handle);
    // The header memory came from the caller's allocate, so it is not filed: Forget would hand it
    // to Pvx_free.
    File(bank, handle, nullptr);
    DebugMsg("sound: bank %d added as handle %d (%d header bytes, %u sample bytes in audio memory)\n", bank, handle,
             header, SNDBANKI_info(copy).data);
    return handle;
}

int BankMan::GetAsyncLoadStatus() {
    if (!m_loading) return 0;
    const int done = SNDBANK_asyncdone();
    if (done == 0) return 1;
    // Cleared for success and failure alike, so each outcome is reported by one poll and the next
    // returns 0.
    m_loading = false;
    if (done == 1) {
        DebugMsg("sound: bank %d loaded as handle %d\n", m_lastLoad, m_handles[m_lastLoad]);
        return 2;
    }
    // The loader gave the slot back: the handle names nothing any more.
    DebugMsg("sound: bank %d failed to load (%d)\n", m_lastLoad, done);
    if (m_lastLoad >= 0 && m_handles[m_lastLoad] >= 0) Forget(m_lastLoad);
    return -1;
}

// Tests only for a filed handle, so a bank still loading already counts.
bool BankMan::GetAsyncIsLoaded(EUberBankTypes bank) const {
    return bank >= 0 && bank < BANKMAN_SLOTS && m_handles[bank] >= 0;
}

// The lowest bank number wins. With mask 0x5 (banks 1 and 3), slot 1 empty and no load running,
// bank 1 adds one to m_skippedBanks and bank 3's handle is returned. Banks passed over because of
// a load are not counted.
int BankMan::GetBankHandle(SoundEntryBank& entry) const {
    for (int bank = 1; bank <= UBER_BANK_STREAM; bank++) {
        if ((entry.m_bankMask & (1u << (bank - 1))) == 0) continue;
        if (m_loading && bank <= UBER_BANK_LOAD_LAST) continue;
        if (m_handles[bank] >= 0) return m_handles[bank];
        entry.m_skippedBanks++;
    }
    return BANKMAN_NOHANDLE;
}

void BankMan::RemoveSoundBank(int handle) {
    for (int bank = 1; bank < BANKMAN_SLOTS; bank++) {
        // The sign test keeps a "no handle" argument of -12 from matching the empty slots.
        if (m_handles[bank] != handle || handle < 0) continue;
        if (m_loading && bank == m_lastLoad) {
            SNDBANK_asyncabort(); // the loader gives its slot back itself
            m_loading = false;
        } else {
            SNDbankremove(handle);
        }
        Forget(bank);
        DebugMsg("sound: bank %d removed (handle %d)\n", bank, handle);
        return;
    }
}

void BankMan::RemoveSoundBanks() {
    for (int bank = 1; bank < BANKMAN_SLOTS; bank++)
        if (m_handles[bank] >= 0) RemoveSoundBank(m_handles[bank]);
}
