#pragma once
// The game's bank manager: maps the game's bank numbers to the audio library's bank handles. Bank
// numbers 1 to 30 are load banks (the one-shot banks of a level), 31 the script bank (the banks
// the level loader hands over), 32 stands for the level's stream archive. Banks are filed per
// level and all removed at the level's end. Main thread.

#include "platform/types.h"

enum EUberBankTypes : int {
    UBER_BANK_LOAD_FIRST = 1,
    UBER_BANK_LOAD_LAST = 30,
    UBER_BANK_SCRIPT = 31,
    UBER_BANK_STREAM = 32,
};
constexpr int BANKMAN_SLOTS = 33;        // indexed by bank number; 0 unused
constexpr int BANKMAN_NOHANDLE = -12;    // the game layer's "no handle"

class SoundEntryBank;

class BankMan {
public:
    typedef void* (*Allocate)(int bytes);

    BankMan();
    // Adds a bank held in memory (`bytes` bytes; the caller may free it afterwards: the header is
    // copied) as bank 31: its handle, or the library's error (nothing kept), or SND_ERR_NOMEMORY
    // without memory for the header copy.
    int AddSoundBank(unsigned char* image, unsigned bytes);
    // Starts loading a bank file as bank `bank` (1-30): the handle while it loads, -1 while another
    // load runs or for another bank number, or the library's error.
    int LoadAsyncSoundBank(int bank, const char* file, void* work, int workBytes, Allocate allocate);
    // Adds a bank held in memory as bank `bank` (1-30), its header copied into memory from
    // `allocate`: the handle, -1 for another bank number or without memory, or the library's error.
    int LoadAsyncSoundBank(int bank, unsigned char* image, unsigned bytes, Allocate allocate);
    // 0 no load running, 1 running, 2 finished, -1 failed (the last two end the load).
    int GetAsyncLoadStatus();
    bool GetAsyncIsLoaded(EUberBankTypes bank) const;
    // The first filed handle among the entry's banks (load banks passed over while a load runs);
    // each bank of the mask without a handle counts as skipped. -12 when none.
    int GetBankHandle(SoundEntryBank& entry) const;
    void RemoveSoundBank(int handle);
    void RemoveSoundBanks();

    int m_handles[BANKMAN_SLOTS];
    void* m_headers[BANKMAN_SLOTS]; // header copies this manager owns
    int m_count;
    bool m_loading;
    int m_lastLoad;

private:
    void File(int bank, int handle, void* header);
    void Forget(int bank);
};
