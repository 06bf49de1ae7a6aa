#pragma once
// Background whole-file loads: a file is read into a new buffer while the caller goes on; the caller
// polls the load and takes the buffer when it is done.
//
// Each load is a chain of file-system operations (open at priority 100; size, reads of 32 KB and
// close at 99), one in flight at a time, so blocking loads interleave with it. Callbacks run on the
// file system's threads; the owner calls these functions from its own console thread. A load is
// identified by its request id (slot index in the low 8 bits, a counter above); a released or
// cancelled id is unknown afterwards.
//
// Buffers come from the file system's allocation callback (allocation id "ASYNCFILEBUF"); the
// caller owns a buffer handed over by `ASYNCFILE_release` and frees it with the file system's free
// callback (`gFileSysOpts.mfree`). A load that found no file, could not get its buffer, or whose
// read failed, ends with nothing: release then hands over no buffer and size 0.

#include "platform/types.h"

constexpr int ASYNCFILE_MAX_REQUESTS = 256;
constexpr int ASYNCFILE_OPEN_PRIORITY = 100;
constexpr int ASYNCFILE_PRIORITY = 99;
constexpr u32 ASYNCFILE_BLOCK = 32768;

// Allocates and links `count` requests (at most 256); nothing when already initialised.
void ASYNCFILE_init(int count, int allocFlags);
// Cancels every load, waits until none has an operation in flight, frees the requests.
void ASYNCFILE_restore();

int ASYNCFILE_load(const char* name, int allocFlags); // the request id; 0 when none is free
int ASYNCFILE_getstatus(int id);                      // 1 nothing in flight any more, 0 loading, -1 unknown
// Waits for the load, hands over the buffer and the bytes loaded, frees the request: 1; -1 for an
// unknown or cancelled id (the outputs then get null and 0).
int ASYNCFILE_release(int id, void** buffer, int* size);
// Stops the load and frees its buffer: 1; -1 for an unknown or already cancelled id.
int ASYNCFILE_cancel(int id);
