// The split read: which transfer comes next and what each arrival copies.

#include "lib/system/disc_device.h"

#include "platform/os/os.h"

#include <cstring>

namespace {

u32 round_up(u32 v) {
    return (v + FILE_READ_ALIGN - 1) & ~(FILE_READ_ALIGN - 1);
}
u8* round_up(u8* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<u8*>((a + FILE_READ_ALIGN - 1) & ~static_cast<uintptr_t>(FILE_READ_ALIGN - 1));
}
u8* round_down(u8* p) {
    return reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(p) &
                                 ~static_cast<uintptr_t>(FILE_READ_ALIGN - 1));
}

void finish(FILEREAD_def* r, bool failed) {
    r->failed = r->failed || failed;
    r->state = FILE_READ_FINISHED;
}

void issue(FILEREAD_def* r, int state, void* destination, u32 length, u32 offset) {
    r->state = state;
    if (!r->transfer(r->context, destination, length, offset)) {
        OSReport("disc read: transfer of %u bytes at %u refused\n", length, offset);
        // A refused transfer reports no arrival, so the read has to end here; an owner waiting for
        // one would wait forever.
        finish(r, true);
    }
}

// What follows a head copy, a direct read or a bounce chunk.
void next(FILEREAD_def* r) {
    // The cursor meets dstAlignedUp only when destination and file offset are misaligned alike.
    // Offset 40, destination 8 past a multiple of 32, length 100: the head copies 24 bytes, 64 go
    // direct, and the last 12 bounce.
    if (r->dstCursor == r->dstAlignedUp && r->dstCursor < r->dstEndAlignedDown) {
        issue(r, FILE_READ_DIRECT, r->dstCursor, static_cast<u32>(r->dstEndAlignedDown - r->dstCursor),
              r->fileCursor);
    } else if (r->dstCursor < r->dstEnd) {
        u32 left = static_cast<u32>(r->dstEnd - r->dstCursor);
        // The transfer is rounded up to 32 while chunkCopy counts the wanted bytes: with 20010
        // left, 16384 are read and copied, then 3648 are read and 3626 copied.
        u32 chunk = round_up(left);
        if (chunk > FILE_BOUNCE_CHUNK) chunk = FILE_BOUNCE_CHUNK;
        r->chunkCopy = left < FILE_BOUNCE_CHUNK ? left : FILE_BOUNCE_CHUNK;
        issue(r, FILE_READ_BOUNCE, r->bounce, chunk, r->fileCursor);
    } else {
        finish(r, false);
    }
}

void advance(FILEREAD_def* r, u32 n) {
    r->dstCursor += n;
    r->fileCursor += n;
}

} // namespace

void FILE_splitstart(FILEREAD_def* r, u8* bounce, void* destination, u32 offset, u32 length,
                     FILE_TRANSFER_FUNC transfer, void* context) {
    u8* d = static_cast<u8*>(destination);
    r->destination = d;
    r->offset = offset;
    r->bounce = bounce;
    r->transfer = transfer;
    r->context = context;
    r->failed = false;
    r->chunkCopy = 0;
    r->dstCursor = d;
    r->fileCursor = offset;
    r->length = length;
    r->dstAlignedUp = round_up(d);
    r->dstEnd = d + length;
    r->dstEndAlignedDown = round_down(r->dstEnd);
    r->headMisalign = offset & (FILE_READ_ALIGN - 1);
    r->headRemainder = FILE_READ_ALIGN - r->headMisalign;

    if (length == 0) {
        finish(r, false);
    } else if (length < FILE_READ_ALIGN) {
        // Even a short read can straddle a 32-byte boundary: offset 60, length 10 gives base 32
        // and a transfer of 64 bytes, with the wanted ones starting at 28 in the bounce buffer.
        u32 base = offset - r->headMisalign;
        issue(r, FILE_READ_SMALL, bounce, round_up(offset + length - base), base);
    } else if (r->headMisalign != 0) {
        // The length is at least 32 here, so copying headRemainder bytes (1 to 31) cannot run past
        // the destination's end.
        issue(r, FILE_READ_HEAD, bounce, FILE_READ_ALIGN, offset - r->headMisalign);
    } else {
        next(r);
    }
}

void FILE_splitcontinue(FILEREAD_def* r, bool ok) {
    if (r->state == FILE_READ_FINISHED || r->state == FILE_READ_IDLE) return;
    if (!ok) {
        finish(r, true);
        return;
    }
    switch (r->state) {
    case FILE_READ_SMALL:
        std::memcpy(r->dstCursor, r->bounce + r->headMisalign, r->length);
        advance(r, r->length);
        finish(r, false);
        return;
    case FILE_READ_HEAD:
        std::memcpy(r->dstCursor, r->bounce + r->headMisalign, r->headRemainder);
        advance(r, r->headRemainder);
        break;
    case FILE_READ_DIRECT: {
        u32 n = static_cast<u32>(r->dstEndAlignedDown - r->dstCursor);
        // The transfer writes memory behind the CPU's data cache, so stale lines are dropped
        // before anyone reads the buffer. Both ends are multiples of 32, so no neighbouring bytes
        // share a dropped line.
        DCInvalidateRange(r->dstCursor, n);
        advance(r, n);
        break;
    }
    case FILE_READ_BOUNCE:
        std::memcpy(r->dstCursor, r->bounce, r->chunkCopy);
        advance(r, r->chunkCopy);
        break;
    }
    next(r);
}
