#pragma once
// The console's disc interface as the game calls it: path lookup, open and close, prioritised
// asynchronous reads, drive status, disc identity and disc change.
//
// Callers are console threads. Records (`DVDFileInfo`, `DVDCommandBlock`, `DVDDiskID`) are owned by
// the caller and must stay alive until a command on them has completed or been cancelled.
// Reads follow the console's transfer rules: the destination and the length are multiples of 32
// bytes and the file offset a multiple of 4. A request that breaks a rule (or names a bad file record,
// a busy command block or a priority outside 0..3) is reported with `platform::host_error` and
// refused with FALSE; nothing is corrected silently. A read may reach past the end of the file (the
// last 32-byte block, or a bounce chunk): those bytes read as zero. A read whose offset lies past the
// file's end is refused.
//
// The drive (a host thread) serves commands one at a time in priority order, 0 highest .. 3 lowest,
// first come first served within a priority. Completion callbacks run as interrupts on the CPU
// (never on the drive thread), in the order the drive finished the commands. While a command is
// queued or in transfer the drive holds the virtual clock, so time does not jump past a read in
// flight; while the drive is stopped by a forced fault (cover open, no disc ...) it does not.
//
// The host mounts one or two directories as the game's discs (`platform/dvd/dvd_host.h`); names
// are looked up case-insensitively (ASCII letters only), components separated by '/', a leading '/'
// allowed. Entry numbers are stable for the run.

#include "platform/types.h"

extern "C++" {

// Drive and command-block states.
constexpr s32 DVD_STATE_FATAL_ERROR = -1;
constexpr s32 DVD_STATE_END = 0;
constexpr s32 DVD_STATE_BUSY = 1;
constexpr s32 DVD_STATE_WAITING = 2;
constexpr s32 DVD_STATE_COVER_CLOSED = 3;
constexpr s32 DVD_STATE_NO_DISK = 4;
constexpr s32 DVD_STATE_COVER_OPEN = 5;
constexpr s32 DVD_STATE_WRONG_DISK = 6;
constexpr s32 DVD_STATE_MOTOR_STOPPED = 7;
constexpr s32 DVD_STATE_PAUSING = 8;
constexpr s32 DVD_STATE_IGNORED = 9;
constexpr s32 DVD_STATE_CANCELED = 10;
constexpr s32 DVD_STATE_RETRY = 11;

// Results passed to callbacks and returned by the blocking calls (a read returns its length).
constexpr s32 DVD_RESULT_GOOD = 0;
constexpr s32 DVD_RESULT_FATAL_ERROR = -1;
constexpr s32 DVD_RESULT_IGNORED = -2;
constexpr s32 DVD_RESULT_CANCELED = -3;

constexpr s32 DVD_MIN_TRANSFER_SIZE = 32;

// The identity of the game's discs (values of this build). Disc 0 is the first directory mounted,
// disc 1 the second.
constexpr char DVD_GAME_CODE[5] = "SHTE";
constexpr char DVD_MAKER_CODE[3] = "01";
constexpr u8 DVD_GAME_VERSION = 0;

struct DVDDiskID {
    char gameName[4];
    char company[2];
    u8 diskNumber;
    u8 gameVersion;
    u8 streaming;
    u8 streamingBufSize;
    u8 padding[22];
};
static_assert(sizeof(DVDDiskID) == 32);

struct DVDCommandBlock;
typedef void (*DVDCBCallback)(s32 result, DVDCommandBlock* block);

struct DVDCommandBlock {
    DVDCommandBlock* next; // not used by the host drive (it keeps its own queue)
    DVDCommandBlock* prev;
    u32 command;
    s32 state;
    u32 offset;
    u32 length;
    void* addr;
    u32 currTransferSize;
    u32 transferredSize;
    DVDDiskID* id;
    DVDCBCallback callback;
    void* userData;
};

struct DVDFileInfo;
typedef void (*DVDCallback)(s32 result, DVDFileInfo* fileInfo);

struct DVDFileInfo {
    DVDCommandBlock cb; // first: the read's command block
    u32 startAddr;      // the entry number on the host
    u32 length;         // file length in bytes
    DVDCallback callback;
};

void DVDInit(); // idempotent; the host mounts the discs before the game runs

// -1 when the name is not a file on the current disc.
s32 DVDConvertPathToEntrynum(const char* path);
BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo);
BOOL DVDOpen(const char* path, DVDFileInfo* fileInfo);
BOOL DVDClose(DVDFileInfo* fileInfo);
inline u32 DVDGetLength(const DVDFileInfo* fileInfo) {
    return fileInfo->length;
}

BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback,
                      s32 prio);
inline BOOL DVDReadAsync(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback) {
    return DVDReadAsyncPrio(fileInfo, addr, length, offset, callback, 2);
}
// Blocking read from a console thread: the length read, or a negative DVD_RESULT_.
s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio);
inline s32 DVDRead(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset) {
    return DVDReadPrio(fileInfo, addr, length, offset, 2);
}

// Cancels a queued or running command. A running transfer finishes first and its data is not
// reported; the callback gets DVD_RESULT_CANCELED. The asynchronous form returns FALSE for a block
// that is not a command of the drive; the blocking form waits until the block is settled and
// returns 0 (or -1 when it was not a command).
BOOL DVDCancelAsync(DVDCommandBlock* block, DVDCBCallback callback);
s32 DVDCancel(DVDCommandBlock* block);

s32 DVDGetDriveStatus();
s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block);
inline s32 DVDGetFileInfoStatus(const DVDFileInfo* fileInfo) {
    return DVDGetCommandBlockStatus(&fileInfo->cb);
}

DVDDiskID* DVDGetCurrentDiskID();
// Asks for the disc named by `id`. It completes when that disc is in the drive: at once on the host
// when it is mounted; otherwise the drive reports a wrong disc until the command is cancelled.
BOOL DVDChangeDiskAsync(DVDCommandBlock* block, DVDDiskID* id, DVDCBCallback callback);
s32 DVDChangeDisk(DVDCommandBlock* block, DVDDiskID* id);

// With automatic messaging on, a fatal drive error is reported on the host console and the drive
// stops for good (the console shows its own error screen and halts).
void DVDSetAutoFatalMessaging(BOOL enable);

} // extern "C++"
