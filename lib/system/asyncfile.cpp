// Background whole-file loads: the chain open -> size -> allocate -> reads of 32 KB -> close, run
// by the completion callbacks of the file system.

#include "lib/system/asyncfile.h"

#include "lib/system/filesys_private.h"
#include "lib/system/mutex.h"

#include <cstring>

namespace {

// Marks a buffer still to be allocated once the size is known.
void* const kWantBuffer = reinterpret_cast<void*>(1);

// Loads whole files through a fixed array of requests, each moved along by the callback of its
// last operation. `ASYNCFILE_load` takes a request from the head of a free queue and issues the
// open; `open_done`, `size_done` and `read_done` issue the next step through `chain`, and
// `close_done` ends in `finish`. Once an id is handed out, a zero `operation` means that its load
// has ended, and polling and waiting both rest on that. The mutex guards the queue and
// `operation`. After a release or cancel, the request returns to the queue once nothing is in
// flight.
struct REQUESTSTRUCTtag {
    u32 id; // slot index below 256 while free
    REQUESTSTRUCTtag* next;
    u32 loaded;
    // Set when `ASYNCFILE_release` starts to wait; from then on that call alone puts the request
    // back in the queue.
    u32 released;
    u32 cancelled;
    void* buffer;
    void (*completion)(int id); // not used
    FILEOP operation;
    FILEHANDLE handle;
    u32 offset;
    s32 remaining; // the allocation flags until the size is known
    u8* cursor;
    bool failed; // the load ended without a usable buffer (no memory, failed read)
};

REQUESTSTRUCTtag* request;
int numrequests;
REQUESTSTRUCTtag* freeHead;
REQUESTSTRUCTtag* freeTail;
MUTEX mutex;
u32 requestidcounter;
bool initialised;

struct AsyncLock {
    AsyncLock() { MUTEX_lock(&mutex); }
    ~AsyncLock() { MUTEX_unlock(&mutex); }
    AsyncLock(const AsyncLock&) = delete;
    AsyncLock& operator=(const AsyncLock&) = delete;
};

// The marker is not real memory, so it must not reach `mfree` or the caller.
bool has_buffer(const REQUESTSTRUCTtag* r) {
    return r->buffer && r->buffer != kWantBuffer;
}

// The low 8 bits pick the slot, then the whole id must match, so an id from an earlier load in the
// same slot is refused. Caller holds the mutex.
REQUESTSTRUCTtag* find(int id) {
    if (!initialised || id < 256) return nullptr;
    u32 slot = static_cast<u32>(id) & 0xFF;
    if (slot >= static_cast<u32>(numrequests) || request[slot].id != static_cast<u32>(id)) return nullptr;
    return &request[slot];
}

// Back to the tail of the free queue; a cancelled request's buffer goes with it. Caller holds the
// mutex.
void free_request(REQUESTSTRUCTtag* r) {
    if (r->cancelled && has_buffer(r)) gFileSysOpts.mfree(r->buffer);
    r->buffer = nullptr;
    r->operation = 0;
    // An id below 256 makes the old one unknown to `find`.
    r->id = static_cast<u32>(r - request);
    r->next = nullptr;
    if (freeTail)
        freeTail->next = r;
    else
        freeHead = r;
    freeTail = r;
}

void finish(REQUESTSTRUCTtag* r) {
    AsyncLock lock;
    r->operation = 0;
    // A cancelled load has no one left to collect it, so it is recycled here. A waiting release
    // still reads the request and frees it itself. Callers must not touch `r` afterwards.
    if (r->cancelled && !r->released) free_request(r);
}

// Issues the next operation of the chain with `done` as its callback; a failure to issue ends the
// load.
void chain(REQUESTSTRUCTtag* r, FILEOP op, FILE_CALLBACK done) {
    if (!op) {
        r->failed = true;
        if (r->handle && iFILE_validhandle(r->handle)) {
            // No operation slot for the next step: close the file at once, without an operation.
            OSReport("ASYNCFILE: load %u: no operation slot, load abandoned\n", r->id);
            if (r->handle->kind == FILE_KIND_DISC || r->handle->kind == FILE_KIND_HOST) closefile(r->handle);
            iFILE_freehandle(r->handle);
        }
        r->handle = nullptr;
        // The buffer goes before `finish`, because clearing `operation` lets a waiting release go
        // on and look at it.
        if (has_buffer(r)) gFileSysOpts.mfree(r->buffer);
        r->buffer = nullptr;
        r->loaded = 0;
        finish(r);
        return;
    }
    {
        AsyncLock lock;
        // Stored before the callback is attached: the callback may already put the next operation
        // here, and a later store would overwrite it.
        r->operation = op;
    }
    FILESYS_callbackop(op, done);
}

void close_done(FILEOP op, int, void* data) {
    FILESYS_completeop(op);
    REQUESTSTRUCTtag* r = static_cast<REQUESTSTRUCTtag*>(data);
    r->handle = nullptr;
    finish(r);
}

void close_file(REQUESTSTRUCTtag* r) {
    chain(r, FILESYS_close(r->handle, ASYNCFILE_PRIORITY, r), close_done);
}

// A load that ends with nothing: its buffer is freed now.
void fail(REQUESTSTRUCTtag* r, const char* why) {
    OSReport("ASYNCFILE: load %u: %s\n", r->id, why);
    r->failed = true;
    if (has_buffer(r)) gFileSysOpts.mfree(r->buffer);
    r->buffer = nullptr;
    r->cursor = nullptr;
    r->loaded = 0;
}

void read_done(FILEOP op, int status, void* data) {
    REQUESTSTRUCTtag* r = static_cast<REQUESTSTRUCTtag*>(data);
    u32 n = static_cast<u32>(FILESYS_completeop(op));
    r->loaded += n;
    r->cursor += n;
    if (status == FILESYS_STATUS_FAILED) fail(r, "read failed");
    // A full block means there may be more; a shorter one ends the load. A file of 70000 bytes
    // comes as 32768, 32768 and 4464; one of 65536 bytes takes a third read to find its end.
    if (status == FILESYS_STATUS_DONE && n == ASYNCFILE_BLOCK && !r->cancelled) {
        r->offset += ASYNCFILE_BLOCK;
        r->remaining -= static_cast<s32>(ASYNCFILE_BLOCK);
        int next = r->remaining < static_cast<s32>(ASYNCFILE_BLOCK) ? r->remaining
                                                                    : static_cast<int>(ASYNCFILE_BLOCK);
        chain(r, FILESYS_read(r->handle, r->offset, r->cursor, next, ASYNCFILE_PRIORITY, r), read_done);
        return;
    }
    close_file(r);
}

void size_done(FILEOP op, int status, void* data) {
    REQUESTSTRUCTtag* r = static_cast<REQUESTSTRUCTtag*>(data);
    intptr_t size = FILESYS_completeop(op);
    // When the size query failed, `buffer` still holds the marker, so release hands over nothing.
    if (r->cancelled || status != FILESYS_STATUS_DONE) {
        close_file(r);
        return;
    }
    if (size < 0 || size >= 0x7FFFFFFF) {
        fail(r, "file too large");
        close_file(r);
        return;
    }
    int flags = r->remaining;
    r->buffer = gFileSysOpts.allocate("ASYNCFILEBUF", static_cast<int>(size), flags);
    if (!r->buffer) {
        fail(r, "no memory for the buffer");
        close_file(r);
        return;
    }
    // The field held the allocation flags until now. It becomes a ceiling, not the file's size:
    // after 65535 full blocks 32767 bytes remain, so the next request is shorter than a block and
    // must be the last.
    r->remaining = 0x7FFFFFFF;
    r->cursor = static_cast<u8*>(r->buffer);
    r->offset = 0;
    chain(r, FILESYS_read(r->handle, 0, r->cursor, ASYNCFILE_BLOCK, ASYNCFILE_PRIORITY, r), read_done);
}

void open_done(FILEOP op, int, void* data) {
    REQUESTSTRUCTtag* r = static_cast<REQUESTSTRUCTtag*>(data);
    r->handle = reinterpret_cast<FILEHANDLE>(FILESYS_completeop(op));
    // Nothing was opened, so there is nothing to close. Release later returns 1 with a null
    // buffer.
    if (!r->handle) {
        finish(r);
        return;
    }
    if (r->cancelled) {
        close_file(r);
        return;
    }
    chain(r, FILESYS_size(r->handle, ASYNCFILE_PRIORITY, r), size_done);
}

bool nothing_in_flight(void* data) {
    AsyncLock lock;
    return static_cast<REQUESTSTRUCTtag*>(data)->operation == 0;
}

bool none_in_flight(void*) {
    AsyncLock lock;
    for (int i = 0; i < numrequests; i++)
        if (request[i].operation) return false;
    return true;
}

} // namespace

void ASYNCFILE_init(int count, int allocFlags) {
    // The slot index has to fit the low 8 bits of an id, hence the upper limit.
    if (initialised || count <= 0 || count > ASYNCFILE_MAX_REQUESTS) return;
    request = static_cast<REQUESTSTRUCTtag*>(
        gFileSysOpts.allocate("ASYNCFILE", static_cast<int>(count * sizeof(REQUESTSTRUCTtag)), allocFlags));
    if (!request) {
        OSReport("ASYNCFILE_init: out of memory\n");
        return;
    }
    // Zeroed flags and buffers let `free_request` link the slots below without freeing anything.
    std::memset(request, 0, count * sizeof(REQUESTSTRUCTtag));
    numrequests = count;
    freeHead = freeTail = nullptr;
    MUTEX_create(&mutex);
    for (int i = 0; i < count; i++) {
        free_request(&request[i]);
    }
    initialised = true;
}

void ASYNCFILE_restore() {
    if (!initialised) return;
    // The cancels run while `initialised` is still set, because `find` knows no id without it. The
    // wait then keeps the array in place for callbacks still to come.
    for (int i = 0; i < numrequests; i++)
        if (request[i].id >= 256) ASYNCFILE_cancel(static_cast<int>(request[i].id));
    iFILE_waituntil(none_in_flight, nullptr);
    initialised = false;
    gFileSysOpts.mfree(request);
    request = nullptr;
    numrequests = 0;
    freeHead = freeTail = nullptr;
    MUTEX_destroy(&mutex);
}

int ASYNCFILE_load(const char* name, int allocFlags) {
    if (!initialised) return 0;
    REQUESTSTRUCTtag* r;
    {
        AsyncLock lock;
        r = freeHead;
        if (!r) return 0;
        freeHead = r->next;
        if (!freeHead) freeTail = nullptr;
        // Steps of 256 leave room for the slot: the first load, in slot 0, gets 256, and the next,
        // in slot 1, gets 512 | 1 = 513. Zero is skipped because ids below 256 mark free slots.
        requestidcounter += 256;
        if (requestidcounter == 0) requestidcounter = 256;
        r->id = requestidcounter | static_cast<u32>(r - request);
        r->next = nullptr;
        r->remaining = allocFlags;
        r->loaded = r->released = r->cancelled = 0;
        r->failed = false;
        r->buffer = kWantBuffer;
        r->cursor = nullptr;
        r->handle = nullptr;
        r->offset = 0;
        r->completion = nullptr;
        r->operation = 0;
    }
    int id = static_cast<int>(r->id);
    FILEOP op = FILESYS_open(name, FILE_MODE_READ, ASYNCFILE_OPEN_PRIORITY, r);
    if (!op) {
        AsyncLock lock;
        r->buffer = nullptr;
        free_request(r);
        return 0;
    }
    {
        AsyncLock lock;
        r->operation = op;
    }
    FILESYS_callbackop(op, open_done);
    return id;
}

int ASYNCFILE_getstatus(int id) {
    AsyncLock lock;
    REQUESTSTRUCTtag* r = find(id);
    if (!r) return -1;
    // A load that ended with nothing also gives 1; only release shows the difference.
    return r->operation == 0 ? 1 : 0;
}

int ASYNCFILE_release(int id, void** buffer, int* size) {
    if (buffer) *buffer = nullptr;
    if (size) *size = 0;
    REQUESTSTRUCTtag* r;
    {
        AsyncLock lock;
        r = find(id);
        if (!r || r->cancelled) return -1;
        r->released = 1;
    }
    // The mutex is not held here, because `finish` needs it to clear `operation`.
    iFILE_waituntil(nothing_in_flight, r);
    AsyncLock lock;
    if (r->cancelled) {
        // Cancelled by another thread while this one waited: nothing to hand over.
        free_request(r);
        return -1;
    }
    if (has_buffer(r) && !r->failed) {
        // `cursor` has moved on by `loaded` bytes, so this is the start of the buffer.
        if (buffer) *buffer = r->cursor - r->loaded;
        if (size) *size = static_cast<int>(r->loaded);
    }
    r->buffer = nullptr;
    free_request(r);
    return 1;
}

int ASYNCFILE_cancel(int id) {
    FILEOP op;
    {
        AsyncLock lock;
        REQUESTSTRUCTtag* r = find(id);
        if (!r || r->cancelled) return -1;
        op = r->operation;
        // The load has ended and a release is about to collect it, so the buffer goes to that
        // caller.
        if (!op && r->released) return -1;
        r->cancelled = 1;
        // No callback is left to run `finish`, so the request is freed here; `cancelled`, set just
        // above, makes `free_request` free the unclaimed buffer too.
        if (!op) {
            free_request(r);
            return 1;
        }
    }
    // The request stays in use for now: the callbacks see the flag and close the file if it is
    // open, then `finish` or the waiting release frees the request.
    FILESYS_cancelop(op);
    return 1;
}
