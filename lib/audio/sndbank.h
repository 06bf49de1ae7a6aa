#pragma once
// Sound banks: a header of tagged patches (`BANKVER5`, read in place, big-endian) followed by the
// sample data those patches play. Adding a bank puts its sample data into audio memory and keeps
// only the header in main memory (software voices read their data from the header, so it stays
// there too); patches are then played by bank handle (the bank table's slot) and patch index.
//
// Image layout: bytes 6-7 the patch count N; 8-11 the header size H (everything that stays in main
// memory, from byte 0); 12-15 the sample data size D; 16-19 the data offset (the data starts at H
// + this offset); from byte 20, N patch offsets, each relative to its own word (0: no patch).
//
// A bank comes from disc and is untrusted: it is checked whole against its size before it is used
// (SNDBANKI_checkbank: N, H, D and the data offset against the image, every patch offset inside H,
// every patch by SNDI_checkpatch, every DSP timbre's data inside the audio-memory block). A
// refused bank is reported and never added. After that the bank is read in place.
//
// The asynchronous loader streams a bank from a file in pieces through four buffers in the
// caller's work area: its first phase runs as a server client of the library (the game's main
// thread, from SNDSYS_service), its second as a 100 Hz client on the driver thread, both with the
// library lock held. One load runs at a time.
//
// Every call takes the library lock where it touches the table or voices; the callers are the
// game's main thread (and, for the loader's second phase, the driver thread).

#include "lib/audio/sndpatch.h"

constexpr int SNDBANK_FIXEDBYTES = 20;
constexpr int SNDBANK_TRANSFERBYTES = 4096;  // SNDbankadd's pieces into audio memory
constexpr int SNDBANK_MAXPIECE = 0x6000;     // the loader's largest piece
constexpr int SNDBANK_LOADRECORDBYTES = 268; // the loader's record; its buffers follow
constexpr int SNDBANK_LOADSLOTS = 4;
constexpr int SND_ERR_FILE = -19;            // a file could not be read
constexpr int SND_ERR_BUSY = -18;            // a bank being added or loaded

// A bank image in memory.
struct BANKVER5 {
    u8 bytes[SNDBANK_FIXEDBYTES];
};

// The numbers of a bank image's fixed header (read big-endian).
struct SNDBANKINFO {
    u32 patches;    // N
    u32 header;     // H
    u32 data;       // D
    u32 dataoffset;
};
SNDBANKINFO SNDBANKI_info(const void* image);

// Checks a bank image of `bytes` bytes: 0, or -1 with a message naming `name`, what is wrong and
// where. `headerOnly`: the image holds the header (H bytes) without its sample data (the loader's
// case, whose data went straight to audio memory); the data offset is then not read.
int SNDBANKI_checkbank(const void* image, u32 bytes, const char* name, bool headerOnly = false);

// Adds a bank held in memory (`bytes` bytes from `image`): 7 (it has sample data or a data
// offset), 8 (header only), -1 (refused by the check), -6 (no audio memory), -9 (no free slot;
// *handle is -9 too and nothing changes). The caller keeps the image in memory until it copies
// the header elsewhere with SNDbankheadercopy.
int SNDbankadd(int* handle, BANKVER5* image, unsigned bytes);
int SNDbankheadersize(int handle);                // H, or -8
int SNDbankheadercopy(void* destination, int handle); // makes the copy the bank's image; 0 or -8
// Removes a bank: its voices stopped, its user data reported (kind 2), its audio memory freed.
// -1 removes every held bank (0); a busy or unknown one gives -8.
int SNDbankremove(int handle);
int SNDBANKI_valid(int handle); // 0 held and idle, -18 busy, -8 free or out of range
void* SNDBANKI_getppatch(BANKVER5* image, int index); // null when beyond N or without a patch
int SNDBANK_play(int handle, int index, SNDPLAYOPTS* opts); // a voice handle, or -8 / the play's error
int SNDBANK_patchinfo(int handle, int index, SNDSAMPLEFORMAT* format, SNDSAMPLEATTR* attr, SNDSAMPLEDESC* desc);
void SNDBANKI_userdatacallback(SNDIPATCHHEADER* header, int kind);
// The audio-memory address of a held bank's sample data (0 when none).
unsigned SNDBANKI_aramaddress(int handle);

// --- the asynchronous loader ------------------------------------------------------------------

typedef void* (*SNDBANKALLOCFN)(int bytes);

enum : u8 { SNDBANKREAD_FREE = 0, SNDBANKREAD_ISSUED = 1, SNDBANKREAD_DONE = 2, SNDBANKREAD_SENDING = 3 };

struct SNDBANKREADSLOT {
    u32 read;     // file operation
    s32 transfer; // audio-memory transfer key, -1 none
    u8* buffer;
    u32 length;   // bytes asked of the read
    u8 state;
};

// Placed at the start of the caller's work area.
struct SNDBANKLOAD {
    u8 service; // the first phase is a server client
    u8 abort;
    u8 opened;
    u8 flag;
    u8 polling; // the second phase is a 100 Hz client
    u8 closed;  // a close was issued
    u32 open;
    u32 close;
    u8* headermemory;
    SNDBANKALLOCFN allocate;
    u32 fileoffset;
    void* file; // FILEHANDLE
    u32 headertaken; // bytes of the current piece the header used
    u32 total;       // H + D
    u32 headerleft;
    u32 aram;
    u32 aramissued;
    u32 sampleleft;
    u32 header;      // H
    u32 data;        // D
    u16 piece;
    s16 slot;
    u16 issued;
    u16 completed;
    u16 handed;
    u16 finished;
    SNDBANKREADSLOT reads[SNDBANK_LOADSLOTS];
};
static_assert(sizeof(SNDBANKLOAD) <= SNDBANK_LOADRECORDBYTES - 64, "the record must end before buffer 0");

struct SNDBANKLOADER {
    SNDBANKLOAD* current; // null: no load running
    s32 priority;         // of the loader's file operations
    s32 result;           // of the last load: 0, -19, -6, -1
};
extern SNDBANKLOADER sndbas;

// Starts loading the bank at `offset` in `file`: the bank handle while the load runs, or the
// load's result when it ended at once; -9 when no bank slot is free (nothing started), -18 while
// another load runs, -6 when the work area cannot hold four pieces.
int SNDBANK_asyncload(const char* file, int offset, void* work, int workBytes, SNDBANKALLOCFN allocate);
int SNDBANK_asyncdone();                 // 0 running, 1 the last load succeeded, else its error
void SNDBANK_asyncpriority(int priority); // re-prioritises the running load's operations
void SNDBANK_asyncabort();               // the running load gives up (its result becomes -1)
int SNDBANKI_piecesize(int workBytes);   // (work - 460) / 4, at most 0x6000, a multiple of 64
// Resets the loader (the library's host reset).
void SNDBANKI_hostreset();
