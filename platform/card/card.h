#pragma once
// The console's memory-card interface as the game calls it: two slots (channel 0 = slot A,
// 1 = slot B), each empty, holding a memory card, or holding some other device.
//
// A card is a file on the host (`card_host.h`: "slot_a.card" and "slot_b.card" in the card
// directory; its layout is `card_image.h`). It has a sector size (8192 bytes, or 16384 on a larger
// card), a sector count and 127 directory entries, numbered 0-126; a file keeps its number for its
// life. Files take whole sectors (`CARDCreate` rounds the size up); free space is counted in bytes
// of free sectors and in free entries.
//
// Calls. Every call blocks the calling thread (a console thread; a host thread may call too) and
// returns a CARD_RESULT_ code. Calls run one at a time behind one console mutex; by default they
// take no console time (a test can give reads and writes a delay per sector, `card_faults.h`, during
// which the caller sleeps and other threads run). `CARDProbeEx` is the exception: it never waits for
// a running call, is cheap, and may come from any thread at any moment (menus poll it).
//
// Mounting. `CARDMount` reads the card's image and checks it. A card that is unformatted or whose
// image does not check out mounts with CARD_RESULT_BROKEN, a card formatted for another character
// encoding with CARD_RESULT_ENCODING; such a card counts as mounted (so that it can be formatted),
// but every file call on it answers the same result until `CARDFormat`. Calls that need a mount
// answer CARD_RESULT_NOCARD without one, and after the card was pulled out. A damaged image is never
// written to: only `CARDFormat` replaces it, with a new image renamed over the old one.
//
// Pulling a mounted card out raises the detach callback given to `CARDMount` as an interrupt, once,
// with (channel, CARD_RESULT_NOCARD); the card is then unmounted. A call that was working on the card
// stops at the next sector and answers CARD_RESULT_NOCARD; what it had written stays written.
//
// Ownership. Every file created here carries CARD_GAME_CODE and CARD_MAKER_CODE (the running
// program's). Calls that find a file by name (`CARDOpen`, `CARDCreate`'s test for an existing name,
// `CARDDelete`, `CARDRename`) see only files with those codes, so a file of another game with the
// same name is never touched; calls by number answer CARD_RESULT_NOPERM for another game's file
// (except `CARDGetStatus`, which shows every entry that is not marked CARD_ATTR_NO_PERMISSION).
//
// Durability. A call that changes the card leaves the image consistent on disk when it returns:
// data sectors first, then the directory and allocation map (kept twice; the newer sound copy wins
// when the image is read), each flushed. `CARDWrite` stamps the file's modification time after its
// data is on disk.
//
// Names are 1-32 bytes (a name of exactly 32 bytes is stored without a terminator); a longer name
// gives CARD_RESULT_NAMETOOLONG. Reads and writes may start and end anywhere inside the file's
// allocated length (CARD_RESULT_LIMIT beyond it). Misuse that the console would not survive (a bad
// channel or file number, a null record or buffer) is reported with `platform::host_error` and
// answered with CARD_RESULT_FATAL_ERROR.

#include "platform/types.h"

extern "C++" {

constexpr s32 CARD_RESULT_READY = 0;
constexpr s32 CARD_RESULT_BUSY = -1;
constexpr s32 CARD_RESULT_WRONGDEVICE = -2;
constexpr s32 CARD_RESULT_NOCARD = -3;
constexpr s32 CARD_RESULT_NOFILE = -4;
constexpr s32 CARD_RESULT_IOERROR = -5;
constexpr s32 CARD_RESULT_BROKEN = -6;
constexpr s32 CARD_RESULT_EXIST = -7;
constexpr s32 CARD_RESULT_NOENT = -8;
constexpr s32 CARD_RESULT_INSSPACE = -9;
constexpr s32 CARD_RESULT_NOPERM = -10;
constexpr s32 CARD_RESULT_LIMIT = -11;
constexpr s32 CARD_RESULT_NAMETOOLONG = -12;
constexpr s32 CARD_RESULT_ENCODING = -13;
constexpr s32 CARD_RESULT_CANCELED = -14;
constexpr s32 CARD_RESULT_FATAL_ERROR = -128;

constexpr s32 CARD_SLOT_A = 0;
constexpr s32 CARD_SLOT_B = 1;
constexpr s32 CARD_NUM_CHANS = 2;
constexpr s32 CARD_MAX_FILE = 127;
constexpr s32 CARD_FILENAME_MAX = 32;
constexpr u32 CARD_WORKAREA_SIZE = 40960; // what `CARDMount` expects to be handed (not written here)

// The codes of the running program, stamped on every file it creates (the disc's identity,
// `DVD_GAME_CODE` and `DVD_MAKER_CODE`; the save code compares found files against this pair).
constexpr char CARD_GAME_CODE[5] = "SHTE";
constexpr char CARD_MAKER_CODE[3] = "01";

// File attributes (`CARDStat::attributes`, `CARDSetAttributes`).
constexpr u8 CARD_ATTR_PUBLIC = 0x04;
constexpr u8 CARD_ATTR_NO_COPY = 0x08;
constexpr u8 CARD_ATTR_NO_MOVE = 0x10;
constexpr u8 CARD_ATTR_NO_PERMISSION = 0x20; // `CARDGetStatus` answers CARD_RESULT_NOPERM

// `CARDStat::bannerFormat`: the banner's format in bits 0-1, the icon animation in bit 2.
constexpr u8 CARD_STAT_BANNER_NONE = 0;
constexpr u8 CARD_STAT_BANNER_C8 = 1;
constexpr u8 CARD_STAT_BANNER_RGB5A3 = 2;
constexpr u8 CARD_STAT_BANNER_MASK = 3;
constexpr u8 CARD_STAT_ANIM_LOOP = 0x00;
constexpr u8 CARD_STAT_ANIM_BOUNCE = 0x04;
// `CARDStat::iconFormat` and `iconSpeed`: two bits per icon, icon i in bits 2i and 2i+1.
constexpr u16 CARD_STAT_ICON_NONE = 0;
constexpr u16 CARD_STAT_ICON_C8 = 1;
constexpr u16 CARD_STAT_ICON_RGB5A3 = 2;
constexpr u16 CARD_STAT_SPEED_END = 0;
constexpr u16 CARD_STAT_SPEED_FAST = 1;
constexpr u16 CARD_STAT_SPEED_MIDDLE = 2;
constexpr u16 CARD_STAT_SPEED_SLOW = 3;
constexpr u32 CARD_NO_ADDRESS = 0xFFFFFFFFu; // iconAddr / commentAddr: the file has none

// Called as an interrupt when a mounted card is pulled out: (channel, CARD_RESULT_NOCARD).
typedef void (*CARDCallback)(s32 chan, s32 result);

// An open file, owned by the caller; filled by the open and create calls.
struct CARDFileInfo {
    s32 chan;   // -1 once closed
    s32 fileNo; // directory entry, 0-126
    s32 offset; // not used by the calls: each read and write names its offset
    s32 length; // allocated bytes (whole sectors)
    u16 iBlock; // first sector: tells a reopened entry from the file this record was opened on
    u16 padding;
};

// The status of a directory entry (`CARDGetStatus`, `CARDSetStatus`).
struct CARDStat {
    char fileName[CARD_FILENAME_MAX]; // not terminated when it is 32 bytes long
    u32 length;                       // allocated bytes (whole sectors)
    u32 time;                         // last create or write, seconds since 2000-01-01 00:00
    u8 gameName[4];
    u8 company[2];
    u8 bannerFormat; // CARD_STAT_BANNER_ | CARD_STAT_ANIM_
    u8 attributes;   // CARD_ATTR_
    u32 iconAddr;    // file offset of the banner and icons, or CARD_NO_ADDRESS
    u16 iconFormat;  // CARD_STAT_ICON_, two bits per icon
    u16 iconSpeed;   // CARD_STAT_SPEED_, two bits per icon
    u32 commentAddr; // file offset of the two 32-byte comment lines, or CARD_NO_ADDRESS
};

void CARDInit(); // idempotent

// What sits in the slot: READY (a card; `memSize` gets its size in megabits and `sectorSize` its
// sector size, either may be null), NOCARD, WRONGDEVICE (another device), or BUSY (only when a
// test injects it).
s32 CARDProbeEx(s32 chan, s32* memSize, s32* sectorSize);

// `workArea` (CARD_WORKAREA_SIZE bytes) is required as on the console; the host keeps its own state.
s32 CARDMount(s32 chan, void* workArea, CARDCallback detachCallback);
s32 CARDCheck(s32 chan);
s32 CARDUnmount(s32 chan);

s32 CARDGetSectorSize(s32 chan, u32* size);
s32 CARDFreeBlocks(s32 chan, s32* bytesNotUsed, s32* filesNotUsed);
s32 CARDFormat(s32 chan);

s32 CARDCreate(s32 chan, const char* fileName, u32 size, CARDFileInfo* fileInfo);
s32 CARDOpen(s32 chan, const char* fileName, CARDFileInfo* fileInfo);
s32 CARDFastOpen(s32 chan, s32 fileNo, CARDFileInfo* fileInfo);
s32 CARDClose(CARDFileInfo* fileInfo);
inline s32 CARDGetFileNo(const CARDFileInfo* fileInfo) {
    return fileInfo->fileNo;
}

s32 CARDRead(CARDFileInfo* fileInfo, void* addr, s32 length, s32 offset);
s32 CARDWrite(CARDFileInfo* fileInfo, const void* addr, s32 length, s32 offset);

s32 CARDDelete(s32 chan, const char* fileName);
s32 CARDFastDelete(s32 chan, s32 fileNo);
s32 CARDRename(s32 chan, const char* oldName, const char* newName);

s32 CARDGetStatus(s32 chan, s32 fileNo, CARDStat* stat);
// Sets the banner format, icon address, formats and speeds and the comment address; the other
// fields of `stat` are not used. Addresses must lie inside the file (CARD_RESULT_LIMIT).
s32 CARDSetStatus(s32 chan, s32 fileNo, const CARDStat* stat);
s32 CARDSetAttributes(s32 chan, s32 fileNo, u8 attr);

} // extern "C++"
