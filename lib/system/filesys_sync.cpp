// Blocking forms of the file operations, and the whole-file helpers built on them.

#include "lib/system/big.h"
#include "lib/system/filesys_private.h"

#include <cstring>

namespace {

// Issues nothing itself: waits for `op` and completes it. 0 for an operation that could not be
// issued.
intptr_t finish(FILEOP op) {
    // A zero result is therefore ambiguous to the callers: the operation was never issued, or it
    // ended with 0.
    if (!op) return 0;
    FILESYS_waitop(op);
    return FILESYS_completeop(op);
}

// A transfer cut into blocks of at most 32 KB, each issued from the previous one's callback.
struct Transfer {
    bool write;
    FILEHANDLE handle;
    u32 offset;
    u8* buffer;
    u32 remaining;
    // Size of the block in flight; block_done compares the bytes moved with it to notice a short
    // transfer.
    u32 asked;
    // Bytes moved so far, which becomes the result even when a later block fails.
    int total;
    int priority;
    bool busy; // a block is outstanding
};

void block_done(FILEOP op, int status, void* data);

// Issues the next block with t as user data, which block_done gets back as its data. 70000 bytes
// go out as blocks of 32768, 32768 and 4464.
void issue_block(Transfer* t) {
    t->asked = t->remaining < FILE_BLOCK ? t->remaining : FILE_BLOCK;
    t->busy = true;
    FILEOP op =
        t->write ? FILESYS_write(t->handle, t->offset, t->buffer, static_cast<int>(t->asked), t->priority, t)
                 : FILESYS_read(t->handle, t->offset, t->buffer, static_cast<int>(t->asked), t->priority, t);
    // No operation means no callback will come, so the transfer must end here or the waiting
    // thread would never see busy cleared.
    if (!op) {
        t->remaining = 0;
        t->busy = false;
        return;
    }
    FILESYS_callbackop(op, block_done);
}

// Books the finished block, then either ends the transfer or issues the next block from the
// advanced offset and buffer.
void block_done(FILEOP op, int status, void* data) {
    Transfer* t = static_cast<Transfer*>(data);
    u32 moved = static_cast<u32>(FILESYS_completeop(op));
    t->offset += moved;
    t->buffer += moved;
    t->total += static_cast<int>(moved);
    // Capped at what remains, because the unsigned count would wrap below zero.
    t->remaining -= moved <= t->remaining ? moved : t->remaining;
    // A short block ends the transfer like a failure does: going on would leave a gap in the data.
    if (status != FILESYS_STATUS_DONE || moved < t->asked || t->remaining == 0) {
        t->remaining = 0;
        // Must be the last access to t: once the waiting thread sees this, transfer returns and
        // its local Transfer is gone.
        t->busy = false;
        return;
    }
    issue_block(t);
}

// Wait condition for iFILE_waituntil; takes FileMutex itself to read busy.
bool transfer_done(void* data) {
    OSLockMutex(&FileMutex);
    bool done = !static_cast<Transfer*>(data)->busy;
    OSUnlockMutex(&FileMutex);
    return done;
}

int transfer(bool write, FILEHANDLE handle, u32 offset, void* buffer, int length, int priority) {
    // Also keeps a negative length from turning into a huge unsigned count below.
    if (length <= 0) return 0;
    Transfer t{write, handle,   offset, static_cast<u8*>(buffer), static_cast<u32>(length), 0,
               0,     priority, false};
    // An invalid handle is not dereferenced for its size; the request then goes on to FILESYS_read
    // unclamped.
    if (!write && iFILE_validhandle(handle)) {
        // Reads stop at the end of the file.
        u32 left = offset < handle->size ? handle->size - offset : 0;
        // With a size of 100000 and an offset of 90000, a read of 32768 is cut to 10000 bytes. An
        // offset at or past the end leaves 0.
        if (t.remaining > left) t.remaining = left;
        if (t.remaining == 0) return 0;
    }
    issue_block(&t);
    // The callbacks write into the local t, so this frame must stay alive until no block is
    // outstanding.
    iFILE_waituntil(transfer_done, &t);
    return t.total;
}

// The whole-file helpers run inside an atomic section at level 100.
struct SizeJob {
    const char* name;
    int size;
};

int size_job(int, void* data) {
    SizeJob* job = static_cast<SizeJob*>(data);
    FILEHANDLE h = nullptr;
    // On a failed open job->size keeps the 0 set by FILE_size.
    if (!FILESYS_opensync(job->name, FILE_MODE_READ, sync_priority, &h)) return 0;
    job->size = FILESYS_sizesync(h, FILE_HELPER_PRIORITY);
    FILESYS_closesync(h, FILE_HELPER_PRIORITY);
    return 1;
}

int exists_job(int, void* data) {
    return FILESYS_existssync(static_cast<const char*>(data), sync_priority) ? 1 : 0;
}

struct LoadJob {
    const char* name;
    int flags;
    void* buffer;
};

int load_job(int, void* data) {
    LoadJob* job = static_cast<LoadJob*>(data);
    FILEHANDLE h = nullptr;
    if (!FILESYS_opensync(job->name, FILE_MODE_READ, sync_priority, &h)) return 0;
    int size = FILESYS_sizesync(h, FILE_HELPER_PRIORITY);
    void* buffer = iFILE_malloc(job->name, size, job->flags);
    if (buffer) {
        int got = FILESYS_readsync(h, 0, buffer, size, FILE_HELPER_PRIORITY);
        // A partly filled buffer is never handed out: anything but the full size frees it and
        // gives null.
        if (got != size) {
            OSReport("FILE_loadz: %s: read %d of %d bytes\n", job->name, got, size);
            iFILE_mfree(buffer);
            buffer = nullptr;
        }
    } else {
        OSReport("FILE_loadz: %s: no memory for %d bytes\n", job->name, size);
    }
    FILESYS_closesync(h, FILE_HELPER_PRIORITY);
    job->buffer = buffer;
    return buffer != nullptr;
}

// Loads an archive's header in one or two reads, since its length is known only after the first
// bytes have been parsed. The file is closed again and only the header buffer survives.
int bigheader_job(int, void* data) {
    LoadJob* job = static_cast<LoadJob*>(data);
    FILEHANDLE h = nullptr;
    if (!FILESYS_opensync(job->name, FILE_MODE_READ, sync_priority, &h)) return 0;
    u32 archiveSize = h->size;
    u8* buffer = static_cast<u8*>(iFILE_malloc(job->name, FILE_BIGHEADER_FIRST, job->flags));
    u32 got = 0;
    BigLayout layout;
    if (buffer) {
        // An archive shorter than this first read gives fewer bytes, so the parsing below goes by
        // got and not by the buffer size.
        got = static_cast<u32>(FILESYS_readsync(h, 0, buffer, FILE_BIGHEADER_FIRST, FILE_HELPER_PRIORITY));
        // A header claiming to be larger than the archive is refused before its size is used for
        // an allocation.
        if (!BIG_layout(buffer, got, &layout) || layout.headerSize > archiveSize) {
            OSReport("FILE_loadbigheader: %s: no BIG archive\n", job->name);
            iFILE_mfree(buffer);
            buffer = nullptr;
        }
    }
    // The buffer is tested first because layout is filled in only when there was one.
    if (buffer && layout.headerSize > FILE_BIGHEADER_FIRST) {
        u8* whole =
            static_cast<u8*>(iFILE_malloc(job->name, static_cast<int>(layout.headerSize), job->flags));
        if (whole) {
            std::memcpy(whole, buffer, got);
            // For a header of 5000 bytes and a full first read, 2296 bytes remain, read at offset
            // 2704.
            u32 rest = layout.headerSize - got;
            got += static_cast<u32>(
                FILESYS_readsync(h, got, whole + got, static_cast<int>(rest), FILE_HELPER_PRIORITY));
        }
        iFILE_mfree(buffer);
        // If the larger allocation failed this is null, and the job fails after closing the file.
        buffer = whole;
    }
    // Gets the bytes really read, so a short second read shows up here as a got below the header
    // size.
    if (buffer && !BIG_checkheader(buffer, got, archiveSize, job->name)) {
        iFILE_mfree(buffer);
        buffer = nullptr;
    }
    FILESYS_closesync(h, FILE_HELPER_PRIORITY);
    job->buffer = buffer;
    return buffer != nullptr;
}

} // namespace

// --- blocking forms ---------------------------------------------------------------------------

bool FILESYS_opensync(const char* name, int mode, int priority, FILEHANDLE* handle) {
    FILEHANDLE h = reinterpret_cast<FILEHANDLE>(finish(FILESYS_open(name, mode, priority, nullptr)));
    // Stored on failure too, so the caller's handle becomes null.
    if (handle) *handle = h;
    return h != nullptr;
}

// Returns the bytes moved, which may be fewer than length at the end of the file or after a
// failure.
int FILESYS_readsync(FILEHANDLE handle, u32 offset, void* buffer, int length, int priority) {
    return transfer(false, handle, offset, buffer, length, priority);
}

int FILESYS_writesync(FILEHANDLE handle, u32 offset, const void* buffer, int length, int priority) {
    // The cast only serves the buffer field shared with reads; with write set, the bytes go to
    // FILESYS_write alone.
    return transfer(true, handle, offset, const_cast<void*>(buffer), length, priority);
}

bool FILESYS_closesync(FILEHANDLE handle, int priority) {
    return finish(FILESYS_close(handle, priority, nullptr)) != 0;
}

int FILESYS_sizesync(FILEHANDLE handle, int priority) {
    return static_cast<int>(finish(FILESYS_size(handle, priority, nullptr)));
}

bool FILESYS_existssync(const char* name, int priority) {
    return finish(FILESYS_exists(name, priority, nullptr)) != 0;
}

bool FILESYS_addbigsync(const char* archive, int allocFlags, int priority, FILEHANDLE* handle) {
    FILEHANDLE h =
        reinterpret_cast<FILEHANDLE>(finish(FILESYS_addbig(archive, allocFlags, priority, nullptr)));
    if (handle) *handle = h;
    return h != nullptr;
}

bool FILESYS_delbigsync(FILEHANDLE archive, int priority) {
    return finish(FILESYS_delbig(archive, priority, nullptr)) != 0;
}

// --- whole-file helpers -------------------------------------------------------------------------

bool FILE_exists(const char* name) {
    return FILESYS_atomic(exists_job, 0, sync_priority, const_cast<char*>(name)) != 0;
}

// Gives 0 for a file that cannot be opened as well as for an empty one; FILE_exists tells them
// apart.
int FILE_size(const char* name) {
    SizeJob job{name, 0};
    FILESYS_atomic(size_job, 0, sync_priority, &job);
    return job.size;
}

int FILE_sizez(const char* name) {
    return FILE_size(name);
}

// The buffer passes to the caller, as nothing here keeps it. Null means the open, the allocation
// or the read failed.
void* FILE_loadz(const char* name, int allocFlags) {
    LoadJob job{name, allocFlags, nullptr};
    FILESYS_atomic(load_job, 0, sync_priority, &job);
    return job.buffer;
}

// Does not mount the archive. The buffer holds 2704 bytes, or exactly the header size when that is
// larger.
void* FILE_loadbigheader(const char* archive, int allocFlags) {
    LoadJob job{archive, allocFlags, nullptr};
    FILESYS_atomic(bigheader_job, 0, sync_priority, &job);
    return job.buffer;
}
