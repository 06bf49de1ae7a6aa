#pragma once
// The split read of the disc device: a read of any length, at any file offset, into any buffer,
// carried out as disc transfers that each move a multiple of 32 bytes from a 32-byte-aligned file
// offset into a 32-byte-aligned destination.
//
// Transfers go straight into the caller's buffer where it shares the file offset's alignment; the
// unaligned head and tail, and everything when the alignments differ, pass through a 32 KB bounce
// buffer in chunks of at most 16 KB. A bounce transfer may reach past the wanted bytes (and past the
// file's end); only the wanted bytes are copied.
//
// The record is driven by one owner (the read thread): `FILE_splitstart` issues the first transfer,
// and each time the transfer in flight has arrived the owner calls `FILE_splitcontinue`, which copies
// what arrived and issues the next one, until the state is finished. The transfer function is the
// disc's asynchronous read in the device and a logging fake in tests. A transfer that fails, or that
// the transfer function refuses, finishes the read as failed: the caller never sees stale bytes
// reported as read.

#include "platform/types.h"

enum : int {
    FILE_READ_IDLE = 0,
    FILE_READ_SMALL = 1,  // fewer than 32 bytes, through the bounce buffer
    FILE_READ_HEAD = 2,   // the misaligned head, through the bounce buffer
    FILE_READ_DIRECT = 3, // straight into the caller's buffer
    FILE_READ_BOUNCE = 4, // a chunk through the bounce buffer
    FILE_READ_FINISHED = 5,
};

constexpr u32 FILE_READ_ALIGN = 32;
constexpr u32 FILE_BOUNCE_SIZE = 32768;
constexpr u32 FILE_BOUNCE_CHUNK = 16384;

// Issues one transfer of `length` bytes from file offset `offset` into `destination`; true when the
// transfer was accepted (its arrival is reported later), false when it was refused.
typedef bool (*FILE_TRANSFER_FUNC)(void* context, void* destination, u32 length, u32 offset);

struct FILEREAD_def {
    int state;
    u8* dstCursor;    // next byte of the caller's buffer to fill
    u32 fileCursor;   // file offset that belongs to dstCursor
    u32 length;       // bytes asked for
    u8* dstAlignedUp; // first multiple of 32 at or after the destination
    u8* dstEnd;       // destination + length
    u8* dstEndAlignedDown;
    u32 headMisalign;  // file offset - file offset rounded down to 32
    u32 headRemainder; // 32 - headMisalign
    u32 chunkCopy;     // bytes the bounce chunk in flight will copy
    bool failed;
    // The request as handed over.
    u8* destination;
    u32 offset;
    u8* bounce; // 32 KB, 32-byte aligned
    FILE_TRANSFER_FUNC transfer;
    void* context;
};

void FILE_splitstart(FILEREAD_def* read, u8* bounce, void* destination, u32 offset, u32 length,
                     FILE_TRANSFER_FUNC transfer, void* context);
// The transfer in flight has arrived (`ok`) or failed.
void FILE_splitcontinue(FILEREAD_def* read, bool ok);
