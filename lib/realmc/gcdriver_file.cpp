// The card driver's files: sizes, open and close, the header, the buffered read and write, seeking,
// and the headerless shared record files.

#include "lib/realmc/gcdriver.h"

#include "lib/realmc/gcdriver_busy.h"
#include "platform/bytes.h"
#include "platform/os/os.h"

#include <algorithm>
#include <cstring>

namespace Realmc {

using gcdriver_busy::CardCall;
using gcdriver_busy::RetryBusy;

namespace {

// Keeps card files behind descriptors whose position is a sector offset plus a place inside that
// sector. Files with a header share one sector buffer: ClaimBuffer hands it from file to file,
// ReadThrough and WriteFile move bytes through it, and Flush or WriteSector puts them on the card.
// OpenFile writes or checks the header before it hands out a handle; CloseFile flushes, closes and
// then stores the status record. Files of the shared class have neither header nor buffer: their
// calls branch to the NGCLedger functions, which transfer directly at the card library's own file
// offset.
u32 SaturateU32(u64 v) {
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(v);
}

// Bytes are sign-extended before they are added, and the sum wraps at 32 bits: from 0, the bytes
// 0x01 and 0xFF give 0. The running sum is passed in, so a header summed in pieces gives the same
// value as in one pass.
u32 AddSignedBytes(u32 sum, const u8* bytes, u32 count) {
    for (u32 i = 0; i < count; ++i)
        sum += u32(s32(s8(bytes[i])));
    return sum;
}

// Leaves out the 4 checksum bytes, which GetFileBlocks adds. A null description still counts the
// fixed part, because both picture sizes are then 0.
u64 HeaderBytes(const FileInfo* info) {
    return u64(GCDriver::HEADER_FIXED) + GCDriver::GetBannerSize(info) + GCDriver::GetIconSize(info);
}

} // namespace

// --- sizes ---------------------------------------------------------------------------------------

u32 GCDriver::GetBannerSize(const FileInfo* info) {
    if (!info || !info->banner) return 0;
    return info->banner->format == PICTURE_RGB5A3 ? BANNER_RGB5A3_BYTES : BANNER_C8_BYTES;
}

u32 GCDriver::GetIconSize(const FileInfo* info) {
    if (!info || !info->icons || info->icons->count <= 0) return 0;
    u32 each = info->icons->format == PICTURE_RGB5A3 ? ICON_RGB5A3_BYTES : ICON_C8_BYTES;
    // Multiplied in 64 bits, so a huge icon count saturates instead of wrapping to a small size.
    return SaturateU32(u64(info->icons->count) * each);
}

// The payload starts behind the header and its 4-byte checksum. The block count rounds up with
// those 4 bytes included: for 8192-byte sectors, header plus data of 8188 gives 16383 / 8192 = 1
// block, and 8189 gives 16384 / 8192 = 2.
u32 GCDriver::GetFileBlocks(const CardID&, const FileInfo* info, u32* dataOffset) {
    u64 header = HeaderBytes(info);
    if (dataOffset) *dataOffset = SaturateU32(header + 4);
    u64 data = info ? info->dataSize : 0;
    return SaturateU32((header + data + mSectorSize + 3) / mSectorSize);
}

// Answers the payload size from the description given at opening, not the length of the file on
// the card; a handle that is not open gives 0.
u32 GCDriver::GetOpenFileSize(OpenFileDescriptor* handle) {
    GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
    return d && d->mInUse ? d->mInfo.dataSize : 0;
}

// --- open and close ------------------------------------------------------------------------------

s32 GCDriver::OpenFile(const CardID& card, const FileInfo* info, FileOpenMode mode, OpenFileDescriptor** handle) {
    // Cleared first, so that every failing return below leaves the caller with a null handle.
    if (handle) *handle = nullptr;
    if (!info || !info->name) {
        OSReport("GCDriver::OpenFile: no file description\n");
        return DRV_FATAL;
    }
    GcFileDescriptor* d = FindFreeFileDescriptor();
    if (!d) return DRV_FATAL;
    d->Init(card, *info, mode);
    bool create = (mode & CmnFileDescriptor::MODE_CREATE) != 0;
    CARDFileInfo* fi = &d->mFileInfo;

    s32 r;
    if (card.fileClass == FILE_CLASS_SHARED) {
        if (create) {
            // NGCLedgerCreate answers with the card library's result, so it is converted here.
            r = ConvertCardResult(NGCLedgerCreate(d));
        } else {
            // CARDFastOpen takes a file number, so the name is looked up first; a failed lookup
            // skips the open and becomes the result.
            s32 number = -1;
            r = FindFileNumber(info->name, &number);
            if (r == DRV_READY) r = CardCall([&] { return CARDFastOpen(card.channel, number, fi); });
        }
    } else {
        // Needed for an existing file too: mDataOffset tells VerifyHeaderChecksum where the
        // checksum lies and Seek where the payload starts. It comes from the caller's description,
        // so banner and icons must be described as they were when the file was created.
        u32 blocks = GetFileBlocks(card, info, &d->mDataOffset);
        if (create) {
            // A file of the same name is replaced; only an input/output error stops the create.
            r = DeleteFile(card, info);
            if (r != DRV_IOERROR) {
                u32 bytes = SaturateU32(u64(blocks) * mSectorSize);
                r = CardCall([&] { return CARDCreate(card.channel, info->name, bytes, fi); });
            }
        } else {
            r = CardCall([&] { return CARDOpen(card.channel, info->name, fi); });
        }
    }
    // Nothing is open and the buffer is not claimed yet, so clearing the descriptor is enough.
    if (r != DRV_READY) {
        d->Clear();
        return r;
    }

    // WriteFile and ReadFile refuse a descriptor without mInUse and treat one without mHasHeader
    // as a shared record file, so both flags are set before the header is touched.
    d->mInUse = true;
    d->mFileNumber = CARDGetFileNo(fi);
    r = CardCall([&] { return CARDGetStatus(card.channel, d->mFileNumber, &d->mStat); });
    if (r == DRV_READY && card.fileClass != FILE_CLASS_SHARED) {
        d->mHasHeader = true;
        if (create)
            r = WriteHeaderData(d) != DRV_READY ? DRV_FATAL : DRV_READY;
        else
            r = VerifyHeaderChecksum(d);
    }
    // The card file is open by now and the header code may own the sector buffer, hence CARDClose
    // and FreeDescriptor. The close's own result is dropped in favour of the first error.
    if (r != DRV_READY) {
        RetryBusy([&] { return CARDClose(fi); });
        FreeDescriptor(d);
        return r;
    }
    if (handle) *handle = d;
    return DRV_READY;
}

// The descriptor is freed whatever the result, so the handle is finished even when the close
// reports a failure.
s32 GCDriver::CloseFile(OpenFileDescriptor* handle) {
    GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
    if (!d || !d->mInUse) return DRV_FATAL;
    s32 result;
    if (!d->mHasHeader) {
        result = NGCLedgerClose(d);
    } else if (d->mOpenMode & CmnFileDescriptor::MODE_CREATE) {
        // The last sector holds the end of the payload: a failure to write it is the close's.
        s32 flushed = Flush(d);
        // A good last flush does not cover earlier ones: a failure recorded when another file took
        // the buffer surfaces here.
        if (flushed == DRV_READY) flushed = d->mWriteError;
        s32 closed = CardCall([&] { return CARDClose(&d->mFileInfo); });
        // The status is stored by channel and file number once the file is closed. A flush error
        // takes precedence over a close or status error in the result.
        if (closed == DRV_READY && SetHeaderInfo(d) != 0) closed = DRV_FATAL;
        result = flushed != DRV_READY ? flushed : closed;
    } else {
        // WriteFile refuses files opened without MODE_CREATE, so there is nothing buffered to
        // flush.
        result = CardCall([&] { return CARDClose(&d->mFileInfo); });
    }
    FreeDescriptor(d);
    return result;
}

// Ownership must go with the descriptor. Otherwise its next use for another file would pass for
// the buffer's owner, and ClaimBuffer would not ask for a reload.
void GCDriver::FreeDescriptor(GcFileDescriptor* d) {
    if (mBufferOwner == d) mBufferOwner = nullptr;
    d->Clear();
}

// Rebuilds the whole status record from the description, discarding what CARDGetStatus read. The
// comment address is 4 because the size word comes first; the pictures start behind the fixed
// header. Answers 0 or -1, not a driver result.
s32 GCDriver::SetHeaderInfo(GcFileDescriptor* d) {
    CARDStat& st = d->mStat;
    std::memset(&st, 0, sizeof st);
    st.commentAddr = 4;
    st.iconAddr = HEADER_FIXED;
    const FileInfo& info = d->mInfo;
    if (info.banner)
        st.bannerFormat = info.banner->format == PICTURE_RGB5A3 ? CARD_STAT_BANNER_RGB5A3 : CARD_STAT_BANNER_C8;
    if (const IconInfo* icons = info.icons) {
        // The animation flag shares the field with the banner format, so it is added rather than
        // assigned.
        if (icons->animation == ICON_ANIM_BOUNCE) st.bannerFormat |= CARD_STAT_ANIM_BOUNCE;
        // The status record has two bits per icon for eight icons.
        s32 count = std::min<s32>(icons->count, ICON_MAX);
        for (s32 i = 0; i < count; ++i) {
            u16 format = icons->format == PICTURE_RGB5A3 ? CARD_STAT_ICON_RGB5A3 : CARD_STAT_ICON_C8;
            u16 speed = icons->speeds[i] == ICON_SPEED_SLOW   ? CARD_STAT_SPEED_SLOW
                        : icons->speeds[i] == ICON_SPEED_FAST ? CARD_STAT_SPEED_FAST
                                                              : CARD_STAT_SPEED_MIDDLE;
            // Icon i takes bits 2i and 2i + 1: icon 3 is shifted by 6, and eight icons fill the 16
            // bits.
            st.iconFormat = u16(st.iconFormat | format << (2 * i));
            st.iconSpeed = u16(st.iconSpeed | speed << (2 * i));
        }
    }
    s32 r = RetryBusy([&] { return CARDSetStatus(d->mCard.channel, d->mFileNumber, &st); });
    return r == CARD_RESULT_READY ? 0 : -1;
}

// --- the header ----------------------------------------------------------------------------------

s32 GCDriver::WriteHeaderData(GcFileDescriptor* d) {
    // The order is fixed: size word, two comment lines, banner, icons, checksum.
    // VerifyHeaderChecksum sums the same bytes in the same order.
    const FileInfo& info = d->mInfo;
    u32 sum = 0;
    bool failed = false;
    // A null source makes WriteFile store zeros, which add nothing to the sum, so skipping them
    // keeps the checksum right. A failure is remembered while the later parts are still attempted.
    auto put = [&](const void* bytes, u32 count) {
        int done = 0;
        if (bytes) sum = AddSignedBytes(sum, static_cast<const u8*>(bytes), count);
        if (WriteFile(d, bytes, int(count), &done) != DRV_READY || u32(done) != count) failed = true;
    };

    u8 word[4];
    store_be_u32(word, info.dataSize);
    put(word, 4);
    const char* comments[2] = {info.comment1, info.comment2};
    const s32 lengths[2] = {info.comment1Length, info.comment2Length};
    for (int i = 0; i < 2; ++i) {
        // Each line takes its full width: short text is padded with zeros, and longer text is cut
        // without a terminator.
        u8 line[COMMENT_BYTES] = {};
        if (comments[i] && lengths[i] > 0)
            std::memcpy(line, comments[i], std::min<u32>(u32(lengths[i]), COMMENT_BYTES));
        put(line, COMMENT_BYTES);
    }
    if (info.banner) put(info.banner->data, GetBannerSize(&info));
    if (u32 icons = GetIconSize(&info)) put(info.icons->data, icons);
    // The sum is stored before put adds these four bytes to it, so the checksum does not cover
    // itself.
    store_be_u32(word, sum);
    put(word, 4);
    return failed ? DRV_FATAL : DRV_READY;
}

// Sums everything before the stored checksum straight from the sector buffer, then reads that
// checksum from where the first read stopped. On success the position is therefore at the first
// payload byte.
s32 GCDriver::VerifyHeaderChecksum(GcFileDescriptor* d) {
    u32 header = d->mDataOffset - 4;
    u32 sum = 0;
    int done = 0;
    s32 r = ReadThrough(d, header, &done,
                        [&](const u8* piece, u32 count) { sum = AddSignedBytes(sum, piece, count); });
    if (r != DRV_READY) return r;
    u8 stored[4];
    r = ReadFile(d, stored, 4, &done);
    if (r != DRV_READY) return r;
    if (load_be_u32(stored) != sum) {
        OSReport("GCDriver: %.32s: header checksum 0x%08x, stored 0x%08x\n", d->mInfo.name, sum, load_be_u32(stored));
        return DRV_BROKEN;
    }
    // The size word is not read back: reads go by the description's size, each within the file's
    // own sectors (`ReadThrough`).
    return DRV_READY;
}

// --- buffered read and write ---------------------------------------------------------------------

s32 GCDriver::ClaimBuffer(GcFileDescriptor* d) {
    // The buffer belongs to one file at a time. A previous owner's unsaved sector is written
    // before the change, and its failure stops the newcomer as well. Both sides are marked for
    // reload, since the buffer no longer holds, or does not yet hold, their sector.
    if (mBufferOwner == d) return DRV_READY;
    if (mBufferOwner) {
        if (mBufferOwner->mDirty) {
            s32 r = Flush(mBufferOwner);
            if (r != DRV_READY) return r;
        }
        mBufferOwner->mReload = true;
    }
    mBufferOwner = d;
    d->mReload = true;
    return DRV_READY;
}

// Hands the wanted bytes to `take` in pieces that stay inside one sector. With 8192-byte sectors,
// 500 bytes from position 8000 come as 192 and then 308.
template <typename Take> s32 GCDriver::ReadThrough(GcFileDescriptor* d, u32 wanted, int* done, Take take) {
    s32 r = ClaimBuffer(d);
    // Loading the next sector would overwrite unsaved bytes, so they go to the card first.
    if (r == DRV_READY && d->mDirty) r = Flush(d);
    u32 moved = 0;
    u64 length = u32(std::max(d->mFileInfo.length, 0));
    while (r == DRV_READY && moved < wanted) {
        u64 position = u64(d->mSectorOffset) + d->mBufferPos;
        // Reaching the end of the file answers DRV_LIMIT even when some bytes were delivered;
        // `done` tells how many.
        if (position >= length) {
            r = DRV_LIMIT;
            break;
        }
        if (d->mReload) {
            r = CardCall([&] { return CARDRead(&d->mFileInfo, mSectorBuffer, s32(mSectorSize), s32(d->mSectorOffset)); });
            if (r != DRV_READY) break;
            d->mReload = false;
        }
        u32 piece = std::min<u64>({mSectorSize - d->mBufferPos, wanted - moved, length - position});
        take(mSectorBuffer + d->mBufferPos, piece);
        d->mBufferPos += piece;
        moved += piece;
        // The next sector is just marked for loading, so a read that ends on a sector boundary
        // costs no extra card read.
        if (d->mBufferPos == mSectorSize) {
            d->mSectorOffset += mSectorSize;
            d->mBufferPos = 0;
            d->mReload = true;
        }
    }
    if (done) *done = int(moved);
    return r;
}

s32 GCDriver::ReadFile(OpenFileDescriptor* handle, void* buffer, int bytes, int* done) {
    if (done) *done = 0;
    GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
    if (!d || !d->mInUse) return DRV_FATAL;
    if (!d->mHasHeader) return NGCLedgerRead(d, buffer, bytes, done);
    u8* out = static_cast<u8*>(buffer);
    return ReadThrough(d, bytes > 0 ? u32(bytes) : 0, done, [&](const u8* piece, u32 count) {
        if (!out) return; // skipping
        std::memcpy(out, piece, count);
        out += count;
    });
}

s32 GCDriver::WriteSector(GcFileDescriptor* d) {
    s32 r = CardCall([&] { return CARDWrite(&d->mFileInfo, mSectorBuffer, s32(mSectorSize), s32(d->mSectorOffset)); });
    if (r != DRV_READY) return r; // the bytes stay buffered: a later flush tries again
    d->mDirty = false;
    d->mSectorOffset += mSectorSize;
    d->mBufferPos = 0;
    d->mReload = true;
    return DRV_READY;
}

s32 GCDriver::WriteFile(OpenFileDescriptor* handle, const void* buffer, int bytes, int* done) {
    if (done) *done = 0;
    GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
    if (!d || !d->mInUse) return DRV_FATAL;
    if (!d->mHasHeader) return NGCLedgerWrite(d, buffer, bytes, done);
    // Files are written front to back after they are created; one opened for reading is not.
    if (!(d->mOpenMode & CmnFileDescriptor::MODE_CREATE)) return DRV_NOPERM;
    s32 r = ClaimBuffer(d);
    const u8* in = static_cast<const u8*>(buffer);
    u32 wanted = bytes > 0 ? u32(bytes) : 0;
    u64 length = u32(std::max(d->mFileInfo.length, 0));
    u32 copied = 0;
    u32 inSector = 0; // bytes of this call in the sector being filled
    u32 lost = 0;     // this call's bytes in a sector that failed to reach the card
    while (r == DRV_READY) {
        // Checked before the exit test, so a write that exactly fills a sector also sends it to
        // the card. A full sector left over from a failed write is tried again here.
        if (d->mBufferPos == mSectorSize) {
            r = WriteSector(d);
            if (r != DRV_READY) {
                // With 8192-byte sectors and 8000 bytes buffered, a 500-byte write copies 192; if
                // WriteSector then fails, 192 are lost and `done` is 0.
                lost = inSector;
                break;
            }
            inSector = 0;
        }
        if (copied == wanted) break;
        u64 position = u64(d->mSectorOffset) + d->mBufferPos;
        if (position >= length) {
            r = DRV_LIMIT;
            break;
        }
        if (d->mReload) {
            // A new sector starts zero-filled; one entered in the middle keeps its earlier bytes.
            if (d->mBufferPos == 0) {
                std::memset(mSectorBuffer, 0, mSectorSize);
            } else {
                r = CardCall([&] { return CARDRead(&d->mFileInfo, mSectorBuffer, s32(mSectorSize), s32(d->mSectorOffset)); });
                if (r != DRV_READY) break;
            }
            d->mReload = false;
        }
        u32 piece = std::min<u64>({mSectorSize - d->mBufferPos, wanted - copied, length - position});
        // A null source writes zeros, the counterpart of skipping in ReadFile.
        if (in)
            std::memcpy(mSectorBuffer + d->mBufferPos, in + copied, piece);
        else
            std::memset(mSectorBuffer + d->mBufferPos, 0, piece);
        d->mBufferPos += piece;
        d->mDirty = true;
        copied += piece;
        inSector += piece;
    }
    // Bytes count as done once written, or buffered without error; a sector that failed to reach
    // the card takes this call's bytes in it along.
    if (done) *done = int(copied - lost);
    return r;
}

// Writes the whole sector even when it is partly filled. The position stays inside it, so later
// bytes go into the same sector and it is written again.
s32 GCDriver::Flush(GcFileDescriptor* d) {
    if (!d->mDirty) return DRV_READY;
    // Behind the payload's end (and behind what was written) the file holds zeros.
    u64 payloadEnd = u64(d->mDataOffset) + d->mInfo.dataSize;
    if (payloadEnd < u64(d->mSectorOffset) + mSectorSize) {
        // Clearing starts at the later of payload end and position. With the sector at 8192 and
        // the payload ending at 10000, a position of 1500 clears from 1808, and a position of 2000
        // clears from 2000.
        u32 from = payloadEnd > d->mSectorOffset ? u32(payloadEnd - d->mSectorOffset) : 0;
        from = std::max(from, d->mBufferPos);
        std::memset(mSectorBuffer + from, 0, mSectorSize - from);
    }
    s32 r = CardCall([&] { return CARDWrite(&d->mFileInfo, mSectorBuffer, s32(mSectorSize), s32(d->mSectorOffset)); });
    // Cleared on failure too, which frees the buffer for other files. The sector is not tried
    // again; mWriteError keeps the error for CloseFile, and the reload fetches what the card
    // holds.
    d->mDirty = false;
    if (r != DRV_READY) {
        d->mWriteError = r;
        d->mReload = true;
        return r;
    }
    // A full buffer here is one that WriteSector failed to write earlier; now that it is stored,
    // the position moves on.
    if (d->mBufferPos == mSectorSize) {
        d->mSectorOffset += mSectorSize;
        d->mBufferPos = 0;
        d->mReload = true;
    }
    return DRV_READY;
}

s32 GCDriver::FlushWriteBuffer(OpenFileDescriptor* handle) {
    GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
    if (!d || !d->mInUse) return DRV_FATAL;
    return Flush(d);
}

s32 GCDriver::Seek(OpenFileDescriptor* handle, int offset, SeekFrom from) {
    GcFileDescriptor* d = ConvertFileHandleToDescriptor(handle);
    if (!d || !d->mInUse) return DRV_FATAL;
    if (!d->mHasHeader) return NGCLedgerSeek(d, offset, from);
    // Flush writes at mSectorOffset, so unsaved bytes must go out before the position changes.
    if (d->mDirty) {
        s32 r = Flush(d);
        if (r != DRV_READY) return r;
    }
    s64 target;
    switch (from) {
    case SEEK_FROM_START:
        // Callers count from the payload, so the header's length is added.
        target = s64(offset) + d->mDataOffset;
        break;
    case SEEK_FROM_CURRENT:
        target = s64(d->mSectorOffset) + d->mBufferPos + offset;
        break;
    default:
        // Here the offset counts backwards: with a payload of 1000 bytes, an offset of 100 leads
        // to payload byte 900.
        target = s64(d->mInfo.dataSize) + d->mDataOffset - offset;
        break;
    }
    // The bounds are those of the whole file, header and padding included. A target equal to the
    // length is refused, and a refusal leaves the position as it was.
    if (target < 0 || target >= s64(std::max(d->mFileInfo.length, 0))) return DRV_LIMIT;
    // Split into sector start and remainder: with 8192-byte sectors, 10000 becomes 8192 and 1808.
    d->mSectorOffset = u32(target - target % mSectorSize);
    d->mBufferPos = u32(target % mSectorSize);
    d->mReload = true;
    return DRV_READY;
}

// --- shared record files -------------------------------------------------------------------------

s32 GCDriver::NGCLedgerCreate(GcFileDescriptor* d) {
    // The size is passed on as described, with no header added and no rounding to sectors.
    s32 r = RetryBusy([&] { return CARDCreate(d->mCard.channel, d->mInfo.name, d->mInfo.dataSize, &d->mFileInfo); });
    if (r == CARD_RESULT_READY) {
        d->mCreateResult = 0;
        d->mHasHeader = false;
        return r;
    }
    // mCreateResult gets a code of its own for the failure, while the function still returns the
    // card library's result.
    switch (r) {
    case CARD_RESULT_FATAL_ERROR:
        d->mCreateResult = -1;
        break;
    case CARD_RESULT_NAMETOOLONG:
        d->mCreateResult = -7;
        break;
    case CARD_RESULT_INSSPACE:
        d->mCreateResult = -6;
        break;
    case CARD_RESULT_NOENT:
        d->mCreateResult = -5;
        break;
    case CARD_RESULT_EXIST:
        d->mCreateResult = -4;
        break;
    case CARD_RESULT_IOERROR:
        d->mCreateResult = -8;
        break;
    case CARD_RESULT_NOCARD:
        d->mCreateResult = -2;
        break;
    default:
        d->mCreateResult = -10;
        break;
    }
    return r;
}

// The position is the card library's file offset itself; a target outside the file leaves it
// unchanged.
s32 GCDriver::NGCLedgerSeek(GcFileDescriptor* d, int offset, SeekFrom from) {
    s64 target = d->mFileInfo.offset;
    if (from == SEEK_FROM_START)
        target = offset;
    else if (from == SEEK_FROM_CURRENT)
        target += offset;
    if (target < 0 || target >= d->mFileInfo.length) return DRV_LIMIT;
    d->mFileInfo.offset = s32(target);
    return DRV_READY;
}

s32 GCDriver::NGCLedgerRead(GcFileDescriptor* d, void* buffer, int bytes, int* done) {
    // The request goes to the card as it is, with no splitting and no buffer between. The offset
    // moves on after a success.
    s32 r = CardCall([&] { return CARDRead(&d->mFileInfo, buffer, bytes, d->mFileInfo.offset); });
    if (r == DRV_READY) {
        d->mFileInfo.offset += bytes;
        if (done) *done = bytes;
        return DRV_READY;
    }
    // Running past the end counts as success with 0 bytes, so callers recognise the end by `done`.
    if (r == DRV_LIMIT) {
        if (done) *done = 0;
        return DRV_READY;
    }
    if (done) *done = bytes;
    return DRV_FATAL;
}

s32 GCDriver::NGCLedgerWrite(GcFileDescriptor* d, const void* buffer, int bytes, int* done) {
    s32 r = CardCall([&] { return CARDWrite(&d->mFileInfo, buffer, bytes, d->mFileInfo.offset); });
    if (r == DRV_READY) {
        d->mFileInfo.offset += bytes;
        if (done) *done = bytes;
        return DRV_READY;
    }
    // Refused permission and a passed limit both answer DRV_READY, so the caller must look at
    // `done`: -1 for the first, 0 for the second.
    if (done) *done = r == DRV_NOPERM ? -1 : 0;
    return r == DRV_NOPERM || r == DRV_LIMIT ? DRV_READY : r;
}

s32 GCDriver::NGCLedgerClose(GcFileDescriptor* d) {
    return CardCall([&] { return CARDClose(&d->mFileInfo); });
}

} // namespace Realmc
