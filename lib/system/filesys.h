#pragma once
// The file system: asynchronous, prioritised file operations over the disc and mounted BIG archives.
//
// Callers issue operations (open, read, close, size, exists, mount and unmount an archive); each
// returns an operation handle at once and never blocks. Operations wait in one queue ordered by
// priority (smaller numbers first, equal numbers in issue order) and are carried out one at a time.
// Each ends with a status (0 pending, 1 succeeded, -1 cancelled, -2 failed) and, when set, a call
// of its completion callback; every operation handle must then be ended by exactly one
// `FILESYS_completeop`, which returns its result and frees the slot.
//
// Threads. Any console thread may issue operations. Completion callbacks run on the thread that ends
// the operation: the read thread for reads, the issuing thread for commands that end at once, and
// the thread that starts the next queued command after one ended. Callbacks may issue operations;
// they must not wait for one (a callback on the read thread would wait for itself).
//
// Names. A name is looked up on the disc first, then (for reading, and always for exists) in every
// mounted archive, most recently mounted first. "archive|entry" searches only the mounted archive
// opened under exactly that name, "|entry" every mounted archive; neither touches the disc.
// Names are limited to 254 characters; longer ones are refused.
//
// Limits. The slots and handles are fixed at initialisation (10 operations, 24 handles at start-up).
// An issue that finds no free operation slot returns the handle 0 (a message says so; 0 is invalid
// everywhere); an open or exists that finds no free handle fails.
//
// Memory: the file system allocates through the callbacks installed with `FILESYS_setmemcallbacks`
// (the engine allocator at start-up); until then an allocation aborts the program.

#include "platform/types.h"

#include <cstdint>

struct HANDLE_def;
typedef HANDLE_def* FILEHANDLE;

// serial x 65536 + command x 256 + slot index; 0 is never a valid operation.
typedef u32 FILEOP;

typedef void* (*FILE_MALLOC_FUNC)(const char* allocId, int size, int flags);
typedef int (*FILE_MFREE_FUNC)(void* memory);
typedef void (*FILE_CALLBACK)(FILEOP op, int status, void* userData);
typedef int (*FILE_ATOMIC_FUNC)(int level, void* data);

// Operation status.
constexpr int FILESYS_STATUS_PENDING = 0;
constexpr int FILESYS_STATUS_DONE = 1;
constexpr int FILESYS_STATUS_CANCELLED = -1;
constexpr int FILESYS_STATUS_FAILED = -2;
constexpr int FILESYS_STATUS_INVALID = -3;

// Open modes: bit 0 reads; with bit 0 clear the low three bits pick a development-host mode.
constexpr int FILE_MODE_READ = 1;
constexpr int FILE_MODE_READWRITE = 0;
constexpr int FILE_MODE_READWRITE_CREATE = 2;
constexpr int FILE_MODE_CREATE = 6;

// Priorities used by the library itself.
constexpr int sync_priority = 100;
constexpr int FILE_HELPER_PRIORITY = 99; // the whole-file helpers' operations after the open
constexpr int FILESYS_THRESHOLD_ALL = 255;

// Options record. `size` announces how many bytes the caller's record holds.
struct FILESYSOPTS {
    s32 size;
    FILE_MALLOC_FUNC allocate;
    FILE_MFREE_FUNC mfree;
    void* readThreadStack;
    s32 readThreadStackSize;
};
extern FILESYSOPTS gFileSysOpts;

// --- set-up -----------------------------------------------------------------------------------
void FILESYS_setmemcallbacks(FILE_MALLOC_FUNC allocate, FILE_MFREE_FUNC mfree);
// Bytes for that many handles and operations (0 means 24 handles, 10 operations; at most 256
// operations, as the slot index is 8 bits).
int FILESYS_overhead(int handles, int reserved, int operations);
int FILESYS_init(int handles, int reserved, int operations); // 0 when already initialised or out of memory
int FILESYS_initadr(int handles, int reserved, int operations, void* memory);
// Waits for the operation being carried out, cancels the queued ones, stops the read thread and
// frees the block.
void FILESYS_restore();
int FILESYS_getopts(FILESYSOPTS* opts);

// --- issuing (each returns the operation handle, 0 when no slot is free) ----------------------
FILEOP FILESYS_open(const char* name, int mode, int priority, void* userData);
FILEOP FILESYS_close(FILEHANDLE handle, int priority, void* userData);
FILEOP FILESYS_read(FILEHANDLE handle, u32 offset, void* buffer, int length, int priority, void* userData);
FILEOP FILESYS_write(FILEHANDLE handle, u32 offset, const void* buffer, int length, int priority,
                     void* userData);
FILEOP FILESYS_size(FILEHANDLE handle, int priority, void* userData);
FILEOP FILESYS_exists(const char* name, int priority, void* userData);
FILEOP FILESYS_addbig(const char* archive, int allocFlags, int priority, void* userData);
FILEOP FILESYS_delbig(FILEHANDLE archive, int priority, void* userData);

// --- controlling ------------------------------------------------------------------------------
int FILESYS_opstatus(FILEOP op); // -3 for an invalid handle
// Sets the callback; when the operation has already ended it is called at once. Called exactly once.
void FILESYS_callbackop(FILEOP op, FILE_CALLBACK callback);
int FILESYS_waitop(FILEOP op); // the final status; -3 for an invalid handle
// The result (open and mount: the handle; close, unmount: 1; read, write: bytes; size: the size;
// exists: 1), 0 when the operation did not succeed; frees the slot. Handles come back as integers.
intptr_t FILESYS_completeop(FILEOP op);
void FILESYS_cancelop(FILEOP op);
void FILESYS_priorityop(FILEOP op, int priority);
int FILESYS_atomic(FILE_ATOMIC_FUNC function, int reserved, int level, void* data);

// --- blocking forms ---------------------------------------------------------------------------
bool FILESYS_opensync(const char* name, int mode, int priority, FILEHANDLE* handle);
int FILESYS_readsync(FILEHANDLE handle, u32 offset, void* buffer, int length, int priority);
int FILESYS_writesync(FILEHANDLE handle, u32 offset, const void* buffer, int length, int priority);
bool FILESYS_closesync(FILEHANDLE handle, int priority);
int FILESYS_sizesync(FILEHANDLE handle, int priority);
bool FILESYS_existssync(const char* name, int priority);
bool FILESYS_addbigsync(const char* archive, int allocFlags, int priority, FILEHANDLE* handle);
bool FILESYS_delbigsync(FILEHANDLE archive, int priority);

// --- whole-file helpers (blocking, inside FILESYS_atomic at level 100) -------------------------
bool FILE_exists(const char* name);
int FILE_size(const char* name); // 0 when the file cannot be opened
int FILE_sizez(const char* name);
// A new buffer of exactly the file's size holding the whole file (allocation id: the name); null
// when the file cannot be opened, cannot be read whole or the allocation fails.
void* FILE_loadz(const char* name, int allocFlags);
// A new buffer holding at least the archive's whole header, checked; null when the file is missing
// or holds no valid BIG header.
void* FILE_loadbigheader(const char* archive, int allocFlags);
