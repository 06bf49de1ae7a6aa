// The file system's core: set-up, operation slots and handles, the priority queue, the command
// starter, ending, completing, cancelling and waiting.

#include "lib/system/big.h"
#include "lib/system/filesys_private.h"
#include "lib/system/real.h"
#include "lib/system/synctask.h"
#include "lib/system/thread.h"

#include <cstring>

namespace {

// Stands in until FILESYS_setmemcallbacks supplies an allocator. If the abort returns, the null
// result makes FILESYS_init report out of memory and fail.
void* DefaultFILE_malloc(const char*, int, int) {
    REAL_abortmessage("DefaultFILE_malloc - must set memory callbacks with FILESYS_setopts.\n");
    return nullptr;
}

int DefaultFILE_mfree(void*) {
    REAL_abortmessage("DefaultFILE_mfree - must set memory callbacks with FILESYS_setopts.\n");
    return 0;
}

bool gInitialised;
void* gOwnBlock; // the block FILESYS_init allocated (null after FILESYS_initadr)
// Set-up does not reset it, so an operation id kept across a FILESYS_restore does not match a new
// operation before the counter has come round again.
u16 gSerial;     // last serial handed out

// Threads waiting in iFILE_waituntil; woken whenever an operation ends.
OSThreadQueue gWaiters;

void counts(int* handles, int* operations) {
    if (*handles <= 0) *handles = FILE_DEFAULT_HANDLES;
    if (*operations <= 0) *operations = FILE_DEFAULT_OPERATIONS;
}

// The handle array follows the operations in one block, so their size is rounded up to the
// handles' alignment. FILESYS_overhead and FILESYS_initadr must both use this figure.
size_t operations_bytes(int operations) {
    size_t n = static_cast<size_t>(operations) * sizeof(FILEOPERATION_def);
    return (n + alignof(HANDLE_def) - 1) / alignof(HANDLE_def) * alignof(HANDLE_def);
}

const char* command_name(u8 command) {
    switch (command) {
    case FILE_CMD_OPEN:
        return "open";
    case FILE_CMD_CLOSE:
        return "close";
    case FILE_CMD_READ:
        return "read";
    case FILE_CMD_WRITE:
        return "write";
    case FILE_CMD_SIZE:
        return "size";
    case FILE_CMD_EXISTS:
        return "exists";
    case FILE_CMD_MOUNT:
        return "mount";
    case FILE_CMD_UNMOUNT:
        return "unmount";
    default:
        return "?";
    }
}

// Inserts after every queued operation whose priority number is at most the new one's, so equal
// priorities keep their issue order. Caller holds FileMutex.
void enqueue(FILEOPERATION_def* op) {
    // `at` points at the link to change, so the head needs no special case. With priorities 1, 5,
    // 5 queued, a new 3 goes after the 1 and a new 5 goes last.
    FILEOPERATION_def** at = &gFileDevice.queue;
    while (*at && (*at)->priority <= op->priority)
        at = &(*at)->next;
    op->next = *at;
    *at = op;
    gFileDevice.queued++;
}

// Takes `op` out of the queue; false when it is not queued. Caller holds FileMutex.
bool dequeue(FILEOPERATION_def* op) {
    for (FILEOPERATION_def** at = &gFileDevice.queue; *at; at = &(*at)->next) {
        if (*at == op) {
            *at = op->next;
            op->next = nullptr;
            gFileDevice.queued--;
            return true;
        }
    }
    // The active operation gets here too: the starter took it off the queue before carrying it
    // out.
    return false;
}

bool is_queued(const FILEOPERATION_def* op) {
    for (const FILEOPERATION_def* q = gFileDevice.queue; q; q = q->next)
        if (q == op) return true;
    return false;
}

void clear_op(FILEOPERATION_def* op) {
    // The slot number is part of every id made for this record and is written only at set-up, so
    // it has to survive the clearing.
    u8 slot = op->slot;
    std::memset(op, 0, sizeof *op);
    op->slot = slot;
}

// A handle that is freed while its file is still open on a device is closed first, so that a
// cancelled or failed open never leaves a disc file open behind it.
void release_handle(HANDLE_def* h) {
    // An archive entry has no device file of its own; it reads through the archive's handle, which
    // must stay open for the other entries.
    if (h->kind == FILE_KIND_DISC || h->kind == FILE_KIND_HOST) closefile(h);
    iFILE_freehandle(h);
}

// --- carrying out the commands ----------------------------------------------------------------

void end_now(FILEOPERATION_def*, bool success) {
    // Ends a command that needed no transfer, on the calling thread and with its callback. The
    // completion works on gFileDevice.active, so the operation passed here has to be the active
    // one.
    iFILE_CommandCompleteCallback(success ? 1 : 0);
}

// Serves both open and exists. A null handle means that issuing already failed, over the name or
// for want of a handle, and op->error says which.
void do_open(FILEOPERATION_def* op) {
    HANDLE_def* h = op->handle;
    bool exists = op->command == FILE_CMD_EXISTS;
    if (!h) {
        end_now(op, false);
        return;
    }
    const char* name = h->name;
    bool found = false;
    if (const char* bar = std::strchr(name, '|')) {
        // "archive|entry": only that archive; "|entry": every archive; never the disc.
        char archive[FILE_NAME_SIZE];
        // The part before the bar is shorter than the whole name in the handle, so it fits the
        // array together with its NUL.
        size_t n = static_cast<size_t>(bar - name);
        std::memcpy(archive, name, n);
        archive[n] = 0;
        found = iFILE_searcharchives(h, n ? archive : nullptr, bar + 1);
    } else {
        // The device is tried first, so a loose file hides an archive entry of the same name. An
        // open for writing never falls back to the archives, which are read only through their
        // entries.
        int mode = exists ? FILE_MODE_READ : static_cast<int>(op->argument);
        if (openfile(name, mode, h)) {
            found = true;
            if (exists)
                closefile(h);
            else
                h->size = getfilesize(h);
        } else if (exists || (mode & 1)) {
            found = iFILE_searcharchives(h, nullptr, name);
        }
    }
    // An exists hands out no handle: the answer moves to `argument` and the handle goes back at
    // once. A file that is not found ends the operation as failed, for which FILESYS_completeop
    // returns 0.
    if (exists) {
        iFILE_freehandle(h);
        op->handle = nullptr;
        op->argument = found ? 1 : 0;
    }
    end_now(op, found);
}

void do_close(FILEOPERATION_def* op) {
    HANDLE_def* h = op->handle;
    if (!iFILE_validhandle(h)) {
        op->error = FILE_ERR_BADHANDLE;
        end_now(op, false);
        return;
    }
    if (iFILE_mountuses(h)) {
        // A mounted archive's own handle is closed only by unmounting: closing it here would
        // leave the archive's entries reading through a freed handle.
        OSReport("FILESYS_close: \"%s\" is a mounted archive; unmount it instead\n", h->name);
        op->error = FILE_ERR_ARCHIVECLOSE;
        end_now(op, false);
        return;
    }
    // The handle is freed even when the device reports a failed close, so the caller must not use
    // it again whatever the status says.
    if (h->kind != FILE_KIND_BIGENTRY && closefile(h) != 0) op->error = FILE_ERR_UNMOUNT;
    iFILE_freehandle(h);
    op->handle = nullptr;
    end_now(op, op->error == FILE_ERR_NONE);
}

void do_read(FILEOPERATION_def* op) {
    HANDLE_def* h = op->handle;
    if (!iFILE_validhandle(h)) {
        op->error = FILE_ERR_BADHANDLE;
        end_now(op, false);
        return;
    }
    // Lengths clipped to nothing by FILESYS_read end here as a success, without waking the read
    // thread.
    if (op->length <= 0) {
        end_now(op, true);
        return;
    }
    if (h->kind == FILE_KIND_BIGENTRY) {
        // Entry offsets are relative to the entry: offset 100 in an entry that starts at 4096
        // reads the archive at 4196. Neither form of the read ends the operation here; the read
        // thread does so once the bytes have arrived.
        readfile(h->mount->archive, op->buffer, h->entryOffset + op->argument, static_cast<u32>(op->length));
    } else {
        readfile(h, op->buffer, op->argument, static_cast<u32>(op->length));
    }
}

void do_write(FILEOPERATION_def* op) {
    HANDLE_def* h = op->handle;
    if (!iFILE_validhandle(h)) {
        op->error = FILE_ERR_BADHANDLE;
        end_now(op, false);
        return;
    }
    if (op->length <= 0) {
        end_now(op, true);
        return;
    }
    // Writing happens on the calling thread and is finished when writefile returns. Handles that
    // are not host files are refused by the device layer with -1.
    if (writefile(h, op->buffer, op->argument, static_cast<u32>(op->length)) < 0) {
        op->error = FILE_ERR_DEVICE;
        end_now(op, false);
        return;
    }
    end_now(op, true);
}

void do_size(FILEOPERATION_def* op) {
    if (!iFILE_validhandle(op->handle)) {
        op->error = FILE_ERR_BADHANDLE;
        end_now(op, false);
        return;
    }
    // Reports the size kept in the handle without asking the device. A write that grows the file
    // shows up here only after FILESYS_completeop has been called for it.
    op->argument = op->handle->size;
    end_now(op, true);
}

// Runs with the operation active and FileMutex released. Each path must lead to exactly one
// completion, at once or from the read thread; without it `active` stays set and the queue stands
// still.
void carry_out(FILEOPERATION_def* op) {
    switch (op->command) {
    case FILE_CMD_OPEN:
    case FILE_CMD_EXISTS:
        do_open(op);
        break;
    case FILE_CMD_CLOSE:
        do_close(op);
        break;
    case FILE_CMD_READ:
        do_read(op);
        break;
    case FILE_CMD_WRITE:
        do_write(op);
        break;
    case FILE_CMD_SIZE:
        do_size(op);
        break;
    case FILE_CMD_MOUNT:
    case FILE_CMD_UNMOUNT:
        // Nothing is left to do for these two except ending them; an error recorded in the
        // operation beforehand decides the outcome.
        end_now(op, op->error == FILE_ERR_NONE);
        break;
    default:
        end_now(op, false);
        break;
    }
}

// Handles the blocking forms and whole-file helpers wait with.
struct OpWait {
    FILEOP op;
};
bool op_ended(void* data) {
    FileLock lock;
    FILEOPERATION_def* s = iFILE_findop(static_cast<OpWait*>(data)->op);
    // An id that no longer matches counts as ended, so a waiter does not hang when another thread
    // completes the operation first.
    return !s || s->status != FILESYS_STATUS_PENDING;
}

// Lets the main thread wake without any operation having ended; the sleeper tests its condition
// again.
void wake_alarm(OSAlarm*, OSContext*) {
    OSWakeupThread(&gWaiters);
}

} // namespace

FILESYSOPTS gFileSysOpts = {sizeof(FILESYSOPTS), DefaultFILE_malloc, DefaultFILE_mfree, nullptr, 0};
FILEDEVICE_def gFileDevice;
OSMutex FileMutex;

// --- helpers shared with the other files --------------------------------------------------------

FILEOP iFILE_opid(const FILEOPERATION_def* op) {
    // Serial in the upper 16 bits, then command, then slot: serial 3, command 2, slot 5 give
    // 0x00030205. Serials start at 1, so 0 is free to mean "not issued".
    return (static_cast<u32>(op->serial) << 16) | (static_cast<u32>(op->command) << 8) | op->slot;
}

// Serial and command must both match, so an id whose slot has been reused finds nothing. Callers
// hold FileMutex, and the pointer may be relied on only while they do.
FILEOPERATION_def* iFILE_findop(FILEOP op) {
    if (!gInitialised || op == 0) return nullptr;
    u32 slot = op & 0xFF;
    if (slot >= static_cast<u32>(gFileDevice.operationCount)) return nullptr;
    FILEOPERATION_def* s = &gFileDevice.operations[slot];
    if (s->command == FILE_CMD_FREE || s->serial != (op >> 16) || s->command != ((op >> 8) & 0xFF))
        return nullptr;
    return s;
}

FILEOPERATION_def* iFILE_reserveop(u8 command, int priority, void* userData) {
    if (!gInitialised) {
        OSReport("FILESYS: %s issued before FILESYS_init\n", command_name(command));
        return nullptr;
    }
    FileLock lock;
    // A slot stays taken after its operation ends, until FILESYS_completeop clears it. Operations
    // that are never completed therefore use up the table.
    for (int i = 0; i < gFileDevice.operationCount; i++) {
        FILEOPERATION_def* op = &gFileDevice.operations[i];
        if (op->command != FILE_CMD_FREE) continue;
        clear_op(op);
        // Serial 0 is skipped when the 16-bit counter wraps from 0xFFFF, which keeps every id
        // nonzero.
        if (++gSerial == 0) gSerial = 1;
        op->serial = gSerial;
        op->command = command;
        op->priority = priority;
        op->userData = userData;
        return op;
    }
    OSReport("FILESYS: no free operation slot for a %s (all %d in use)\n", command_name(command),
             gFileDevice.operationCount);
    return nullptr;
}

HANDLE_def* iFILE_reservehandle(const char* name) {
    FileLock lock;
    for (int i = 0; i < gFileDevice.handleCount; i++) {
        HANDLE_def* h = &gFileDevice.handles[i];
        if (h->inUse) continue;
        // Clearing the record first also terminates the name, since strncpy adds no NUL when it
        // fills its whole count.
        std::memset(h, 0, sizeof *h);
        h->inUse = 1;
        std::strncpy(h->name, name, FILE_NAME_SIZE - 1);
        h->hostFd = -1;
        return h;
    }
    OSReport("FILESYS: no free handle for \"%s\" (all %d in use)\n", name, gFileDevice.handleCount);
    return nullptr;
}

// Only the record is cleared; a file still open on a device has to be closed before this, as
// release_handle does.
void iFILE_freehandle(HANDLE_def* h) {
    FileLock lock;
    std::memset(h, 0, sizeof *h);
    h->hostFd = -1;
}

bool iFILE_validhandle(const HANDLE_def* h) {
    if (!h || !gInitialised) return false;
    const HANDLE_def* first = gFileDevice.handles;
    // The range is tested before the handle is read, so a pointer from outside the table is
    // rejected without being followed.
    if (h < first || h >= first + gFileDevice.handleCount) return false;
    return h->inUse != 0;
}

void* iFILE_malloc(const char* allocId, int size, int flags) {
    return gFileSysOpts.allocate(allocId, size, flags);
}
void iFILE_mfree(void* memory) {
    if (memory) gFileSysOpts.mfree(memory);
}

// Callers must not hold FileMutex: completion needs it to set the status that `done` looks for.
// `done` may be called many times, also with interrupts off, so it should be short and change
// nothing.
void iFILE_waituntil(bool (*done)(void* data), void* data) {
    while (!done(data)) {
        if (!THREAD_iscurrent(THREAD_MAIN)) {
            THREAD_yield(10);
            continue;
        }
        // The main thread polls the synchronous tasks, then sleeps until an operation ends (or a
        // millisecond passes, so that the tasks keep being polled).
        SYNCTASK_run(0);
        if (done(data)) break;
        OSAlarm alarm;
        OSCreateAlarm(&alarm);
        // With interrupts off, nothing can end the operation or fire the alarm between the last
        // test and going to sleep; otherwise that wake-up would be lost. Sleeping lets other
        // threads run.
        BOOL level = OSDisableInterrupts();
        OSSetAlarm(&alarm, OSMillisecondsToTicks(1), wake_alarm);
        if (!done(data)) OSSleepThread(&gWaiters);
        OSRestoreInterrupts(level);
        // The alarm lives on this stack frame, so it must be out of the system's list before the
        // loop goes round.
        OSCancelAlarm(&alarm);
    }
}

// --- the command starter and the end of an operation ----------------------------------------

void iFILE_ExecCommand(FILEOPERATION_def* op) {
    // Queues `op`, if given, and starts the head when the device is free. Null just looks for
    // work, as after a completion or a threshold change. Choosing and marking the active operation
    // under one lock keeps two threads from starting two.
    FILEOPERATION_def* take = nullptr;
    {
        FileLock lock;
        if (op) enqueue(op);
        if (gFileDevice.active) return;
        FILEOPERATION_def* head = gFileDevice.queue;
        // The head has the lowest priority number, so when it lies above the threshold everything
        // behind it does too. With threshold 10, a head of 20 stays queued.
        if (head && head->priority <= gFileDevice.threshold) {
            dequeue(head);
            gFileDevice.active = head;
            take = head;
        }
    }
    // Carried out after the lock is released, on whichever thread called: the issuer's, or the one
    // that completed the previous operation. The command may run the user's callback before it
    // returns.
    if (take) carry_out(take);
}

void iFILE_CommandCompleteCallback(int success) {
    FILE_CALLBACK callback;
    FILEOP id;
    int status;
    void* userData;
    {
        FileLock lock;
        FILEOPERATION_def* op = gFileDevice.active;
        // A completion with no active operation has nothing to report and is dropped.
        if (!op) return;
        // Cancelling wins over the device's result. An open that succeeded but was cancelled keeps
        // its handle until FILESYS_completeop closes it.
        status = op->cancel ? FILESYS_STATUS_CANCELLED
                 : success  ? FILESYS_STATUS_DONE
                            : FILESYS_STATUS_FAILED;
        op->status = status;
        // Cleared before the callback runs, so that the callback can issue operations and have
        // them start. Everything the callback needs is copied first, because it may complete this
        // operation and free its slot.
        gFileDevice.active = nullptr;
        callback = op->callback;
        userData = op->userData;
        id = iFILE_opid(op);
        gFileDevice.callbackDepth++;
    }
    // Waiters are woken before the callback is called, so a thread in FILESYS_waitop may go on
    // while the callback is still running.
    OSWakeupThread(&gWaiters);
    if (callback) callback(id, status, userData);
    int depth;
    {
        FileLock lock;
        depth = --gFileDevice.callbackDepth;
    }
    // Only the outermost completion looks for more work. If a callback issues an operation that
    // ends at once, the depth goes to 2 and back to 1, and the inner call leaves the queue to the
    // outer one.
    if (depth == 0) iFILE_ExecCommand(nullptr);
}

// --- set-up -------------------------------------------------------------------------------------

void FILESYS_setmemcallbacks(FILE_MALLOC_FUNC allocate, FILE_MFREE_FUNC mfree) {
    // Passing null puts the aborting default back.
    gFileSysOpts.allocate = allocate ? allocate : DefaultFILE_malloc;
    gFileSysOpts.mfree = mfree ? mfree : DefaultFILE_mfree;
}

// FILESYS_initadr clears exactly this many bytes, so a caller bringing its own memory must supply
// at least that. The middle argument has no effect.
int FILESYS_overhead(int handles, int, int operations) {
    counts(&handles, &operations);
    if (operations > FILE_MAX_OPERATIONS) operations = FILE_MAX_OPERATIONS;
    return static_cast<int>(operations_bytes(operations) + static_cast<size_t>(handles) * sizeof(HANDLE_def));
}

int FILESYS_init(int handles, int reserved, int operations) {
    if (gInitialised) return 0;
    void* block = iFILE_malloc("File Sys", FILESYS_overhead(handles, reserved, operations), 0);
    if (!block) {
        OSReport("FILESYS_init: out of memory\n");
        return 0;
    }
    if (!FILESYS_initadr(handles, reserved, operations, block)) {
        iFILE_mfree(block);
        return 0;
    }
    // Recorded after FILESYS_initadr, which sets gOwnBlock to null for memory owned by the caller.
    gOwnBlock = block;
    return 1;
}

int FILESYS_initadr(int handles, int, int operations, void* memory) {
    if (gInitialised || !memory) return 0;
    counts(&handles, &operations);
    // An id holds its slot in eight bits, so the limit must not exceed 256 operations.
    if (operations > FILE_MAX_OPERATIONS) {
        OSReport("FILESYS_initadr: %d operations asked, %d at most\n", operations, FILE_MAX_OPERATIONS);
        operations = FILE_MAX_OPERATIONS;
    }
    std::memset(&gFileDevice, 0, sizeof gFileDevice);
    gFileDevice.operationCount = operations;
    gFileDevice.handleCount = handles;
    gFileDevice.threshold = FILESYS_THRESHOLD_ALL;
    // One block holds both tables, operations first. The memory has to stay valid until
    // FILESYS_restore is done with it.
    gFileDevice.operations = static_cast<FILEOPERATION_def*>(memory);
    gFileDevice.handles = reinterpret_cast<HANDLE_def*>(static_cast<u8*>(memory) +
                                                        operations_bytes(static_cast<int>(operations)));
    std::memset(memory, 0, static_cast<size_t>(FILESYS_overhead(handles, 0, operations)));
    for (int i = 0; i < operations; i++)
        gFileDevice.operations[i].slot = static_cast<u8>(i);
    for (int i = 0; i < handles; i++)
        gFileDevice.handles[i].hostFd = -1;
    OSInitMutex(&FileMutex);
    OSInitThreadQueue(&gWaiters);
    gOwnBlock = nullptr;
    gInitialised = true;
    initfiledev();
    return 1;
}

void FILESYS_restore() {
    if (!gInitialised) return;
    // Cancel what waits in the queue, and let the operation being carried out finish: the read
    // thread may still be filling a caller's buffer.
    {
        FileLock lock;
        // A threshold this low keeps the completion of the active operation from starting another
        // one while the system shuts down.
        gFileDevice.threshold = -0x7FFFFFFF;
        // The head is read afresh each time round, so an operation queued by one of these
        // callbacks is cancelled as well. The callbacks run with FileMutex held, which its owner
        // may lock again.
        while (FILEOPERATION_def* op = gFileDevice.queue) {
            dequeue(op);
            op->status = FILESYS_STATUS_CANCELLED;
            if (op->callback) op->callback(iFILE_opid(op), FILESYS_STATUS_CANCELLED, op->userData);
        }
    }
    struct Idle {
        static bool done(void*) {
            FileLock lock;
            return gFileDevice.active == nullptr;
        }
    };
    // The lock has been released by now; the completion being waited for needs it. Archives and
    // the read thread may go only once no read uses them.
    iFILE_waituntil(Idle::done, nullptr);
    iFILE_unmountall();
    killfiledev();
    gInitialised = false;
    if (gOwnBlock) iFILE_mfree(gOwnBlock);
    gOwnBlock = nullptr;
    std::memset(&gFileDevice, 0, sizeof gFileDevice);
}

// The caller sets `size` to the room it has. A smaller structure gets only the leading bytes, a
// larger one is filled up with zeros, and a size of 0 or less leaves it untouched but still
// returns 1.
int FILESYS_getopts(FILESYSOPTS* opts) {
    if (!opts) return 0;
    s32 size = opts->size;
    if (size <= 0) return 1;
    if (static_cast<size_t>(size) <= sizeof(FILESYSOPTS)) {
        std::memcpy(opts, &gFileSysOpts, static_cast<size_t>(size));
    } else {
        std::memset(opts, 0, static_cast<size_t>(size));
        std::memcpy(opts, &gFileSysOpts, sizeof(FILESYSOPTS));
    }
    return 1;
}

// --- issuing --------------------------------------------------------------------------------------

namespace {

// An open or exists: a slot, a handle holding the name, then the starter. A name too long for a
// handle, or no free handle, makes the operation fail when it is carried out.
FILEOP issue_named(u8 command, const char* name, int mode, int priority, void* userData) {
    FILEOPERATION_def* op = iFILE_reserveop(command, priority, userData);
    if (!op) return 0;
    op->argument = static_cast<u32>(mode);
    // A name of 254 characters is accepted and one of 255 is not. The operation is still queued
    // and gets an id, so the caller learns of the failure through status and callback; 0 is
    // returned only when no slot was reserved.
    if (!name || std::strlen(name) > BIG_NAME_MAX) {
        OSReport("FILESYS_%s: name %s\n", command_name(command),
                 name ? "longer than 254 characters" : "missing");
        op->error = FILE_ERR_NAME;
    } else if (!(op->handle = iFILE_reservehandle(name))) {
        op->error = FILE_ERR_NOHANDLE;
    }
    // Taken before the start, because the operation may already have ended when the starter
    // returns.
    FILEOP id = iFILE_opid(op);
    iFILE_ExecCommand(op);
    return id;
}

FILEOP issue_handle(u8 command, FILEHANDLE handle, u32 argument, void* buffer, int length, int priority,
                    void* userData) {
    FILEOPERATION_def* op = iFILE_reserveop(command, priority, userData);
    if (!op) return 0;
    // The handle is not checked here but when the command is carried out, since a close queued
    // ahead of this one may free it in between.
    op->handle = handle;
    op->argument = argument;
    op->buffer = buffer;
    op->length = length;
    FILEOP id = iFILE_opid(op);
    iFILE_ExecCommand(op);
    return id;
}

} // namespace

FILEOP FILESYS_open(const char* name, int mode, int priority, void* userData) {
    return issue_named(FILE_CMD_OPEN, name, mode, priority, userData);
}

FILEOP FILESYS_exists(const char* name, int priority, void* userData) {
    return issue_named(FILE_CMD_EXISTS, name, FILE_MODE_READ, priority, userData);
}

FILEOP FILESYS_close(FILEHANDLE handle, int priority, void* userData) {
    return issue_handle(FILE_CMD_CLOSE, handle, 0, nullptr, 0, priority, userData);
}

FILEOP FILESYS_read(FILEHANDLE handle, u32 offset, void* buffer, int length, int priority, void* userData) {
    // Clip to the bytes that remain after the offset (none when it lies at or past the end).
    if (iFILE_validhandle(handle) && length > 0) {
        // With a size of 1000, a read of 300 at 900 becomes 100 bytes, and one at 1000 becomes
        // none. The clipped length is also what FILESYS_completeop returns.
        u32 size = handle->size;
        u32 left = offset < size ? size - offset : 0;
        if (static_cast<u32>(length) > left) length = static_cast<int>(left);
    }
    return issue_handle(FILE_CMD_READ, handle, offset, buffer, length, priority, userData);
}

FILEOP FILESYS_write(FILEHANDLE handle, u32 offset, const void* buffer, int length, int priority,
                     void* userData) {
    // Reads and writes share one buffer field, hence the cast; writefile takes the bytes as const.
    // The length is not clipped, as a write may extend the file.
    return issue_handle(FILE_CMD_WRITE, handle, offset, const_cast<void*>(buffer), length, priority,
                        userData);
}

FILEOP FILESYS_size(FILEHANDLE handle, int priority, void* userData) {
    return issue_handle(FILE_CMD_SIZE, handle, 0, nullptr, 0, priority, userData);
}

// --- controlling ----------------------------------------------------------------------------------

int FILESYS_opstatus(FILEOP op) {
    FileLock lock;
    FILEOPERATION_def* s = iFILE_findop(op);
    return s ? s->status : FILESYS_STATUS_INVALID;
}

void FILESYS_callbackop(FILEOP op, FILE_CALLBACK callback) {
    int status;
    void* userData;
    {
        FileLock lock;
        FILEOPERATION_def* s = iFILE_findop(op);
        if (!s) return;
        // Status and callback are handled under the same lock as in the completion, so a callback
        // is neither missed nor run twice when the operation ends at this moment. For one that has
        // ended, it runs here on the caller's thread.
        if (s->status == FILESYS_STATUS_PENDING) {
            s->callback = callback;
            return;
        }
        status = s->status;
        userData = s->userData;
    }
    if (callback) callback(op, status, userData);
}

int FILESYS_waitop(FILEOP op) {
    OpWait w{op};
    // Waiting does not free the slot; FILESYS_completeop is still needed afterwards. An unknown id
    // returns at once as invalid.
    iFILE_waituntil(op_ended, &w);
    return FILESYS_opstatus(op);
}

// Turns the ended operation into its result and frees the slot, after which the id is dead.
// Failed, cancelled and unknown operations give 0, as does one the device is still working on,
// which keeps its slot.
intptr_t FILESYS_completeop(FILEOP op) {
    FileLock lock;
    FILEOPERATION_def* s = iFILE_findop(op);
    if (!s) return 0;
    intptr_t result = 0;
    if (s->status == FILESYS_STATUS_DONE) {
        switch (s->command) {
        case FILE_CMD_OPEN:
        case FILE_CMD_MOUNT:
            result = reinterpret_cast<intptr_t>(s->handle);
            break;
        case FILE_CMD_CLOSE:
        case FILE_CMD_UNMOUNT:
            result = s->status;
            break;
        case FILE_CMD_READ:
            result = s->length > 0 ? s->length : 0;
            break;
        case FILE_CMD_WRITE:
            result = s->length > 0 ? s->length : 0;
            // A write past the end grows the recorded size: 50 bytes at 80 in a file of 100 make
            // it 130.
            if (iFILE_validhandle(s->handle) && s->argument + static_cast<u32>(result) > s->handle->size)
                s->handle->size = s->argument + static_cast<u32>(result);
            break;
        case FILE_CMD_SIZE:
        case FILE_CMD_EXISTS:
            result = static_cast<intptr_t>(s->argument);
            break;
        }
    } else if (s->status != FILESYS_STATUS_PENDING) {
        // A failed or cancelled open gives its handle back; so does a mount whose archive is not
        // (or no longer) mounted under that handle.
        // (An exists cancelled before it ran still holds the handle its name was kept in.)
        if ((s->command == FILE_CMD_OPEN || s->command == FILE_CMD_EXISTS) && iFILE_validhandle(s->handle))
            release_handle(s->handle);
        if (s->command == FILE_CMD_MOUNT && iFILE_validhandle(s->handle) && !iFILE_mountuses(s->handle))
            release_handle(s->handle);
    } else if (gFileDevice.active == s) {
        // The device is still working on it: the slot must outlive the operation.
        OSReport("FILESYS_completeop: the %s being carried out cannot be completed yet\n",
                 command_name(s->command));
        return 0;
    } else {
        // Completed before it ended: take it out of the queue and forget it.
        OSReport("FILESYS_completeop: %s completed while still pending\n", command_name(s->command));
        // The operation leaves the queue without its callback being called, unlike in
        // FILESYS_cancelop.
        dequeue(s);
        if ((s->command == FILE_CMD_OPEN || s->command == FILE_CMD_EXISTS) && iFILE_validhandle(s->handle))
            release_handle(s->handle);
    }
    clear_op(s);
    return result;
}

void FILESYS_cancelop(FILEOP op) {
    FILE_CALLBACK callback = nullptr;
    void* userData = nullptr;
    FileLock lock;
    FILEOPERATION_def* s = iFILE_findop(op);
    // A close or unmount always runs, since dropping it would leave its file or archive open.
    if (!s || s->command == FILE_CMD_CLOSE || s->command == FILE_CMD_UNMOUNT) return;
    if (gFileDevice.active == s) {
        // A transfer under way is not interrupted, so the buffer must stay valid until the
        // operation ends; the flag only changes the status it ends with.
        s->cancel = 1;
    } else if (dequeue(s)) {
        s->status = FILESYS_STATUS_CANCELLED;
        callback = s->callback;
        userData = s->userData;
        OSWakeupThread(&gWaiters);
        if (callback) callback(op, FILESYS_STATUS_CANCELLED, userData);
    } else if (s->status != FILESYS_STATUS_PENDING) {
        // Cancelling after the end makes FILESYS_completeop return 0 and give back an opened
        // handle. The callback has had its turn and is not called again.
        s->status = FILESYS_STATUS_CANCELLED;
    }
}

void FILESYS_priorityop(FILEOP op, int priority) {
    FileLock lock;
    FILEOPERATION_def* s = iFILE_findop(op);
    if (!s) return;
    int old = s->priority;
    s->priority = priority;
    // Taking it out and inserting it again restores the queue's order and puts it behind others of
    // the new priority. Alone in the queue, or already active, it has no place to change.
    if (gFileDevice.queued > 1 && old != priority && is_queued(s)) {
        dequeue(s);
        enqueue(s);
    }
}

// While `function` runs, only operations with a priority number up to `level` can start; one
// already active carries on. The old threshold is put back afterwards, so calls may be nested.
int FILESYS_atomic(FILE_ATOMIC_FUNC function, int, int level, void* data) {
    int saved;
    {
        FileLock lock;
        saved = gFileDevice.threshold;
        gFileDevice.threshold = level;
    }
    int result = function ? function(level, data) : 0;
    {
        FileLock lock;
        gFileDevice.threshold = saved;
    }
    // Operations held back by the level would otherwise wait for the next issue or completion
    // before starting.
    iFILE_ExecCommand(nullptr);
    return result;
}
