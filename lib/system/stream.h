#pragma once
// Chunk streams: a sequence of chunked files and memory blocks read into a ring buffer in caller
// memory and handed out chunk by chunk through taps, so that a consumer (streamed sound, movies)
// plays while the rest is still being read.
//
// A chunk is a 4-byte tag and a 4-byte size, both little-endian, then the body; the size counts
// the 8-byte header. Filters route each chunk by its tag (tag & mask == value) to a tap or discard
// it; by default everything goes to tap 1. Chunks are used in place in the ring: the consumer takes
// one with `STREAM_get`, uses it, and gives its room back with `STREAM_release`.
//
// Reads go through the file system at two priorities: the relaxed one (150) and, while the bytes
// waiting in the ring are below the greedy level, the greedy one (50). One read is in flight per
// stream; when the ring has no room for the next block the stream stalls until a chunk is released.
//
// Threads. Queueing, taking and releasing run on the consumer's console thread; reads end and are
// parsed on the file system's threads. The stream's mutex guards the requests, the tap counts and
// the pointers that both sides move.
//
// Bad data. A chunk whose size has bits in its top byte, is below 8, or could never fit in the ring
// ends its request: it is handed on as an 8-byte chunk carrying the request's end tag, and the
// stream counts an error (`STREAM_errors`). A queued file that cannot be opened is skipped (a
// message says so, and the stream counts an error).
//
// Handles are tap handles (`STREAM_create` returns tap 1's); any tap handle names its stream. A
// handle whose stream lacks the stream tag is refused: 0 or null (1 from `STREAM_setfilter` and
// `STREAM_setpriority`).

#include "platform/types.h"

struct TAPSTRUCTtag;
typedef TAPSTRUCTtag* STREAMHANDLE;

constexpr u32 STREAM_TAG = 0x4D525453;
constexpr u32 STREAM_FREE_TAG = 0xFFFFFFFE; // a released or discarded chunk
constexpr u32 STREAM_WRAP_TAG = 0xFFFFFFFF; // the wrap marker (size 8)
constexpr u32 STREAM_MIN_RING = 6144;
constexpr int STREAM_RELAXED_PRIORITY = 150;
constexpr int STREAM_GREEDY_PRIORITY = 50;

enum : int { STREAM_IDLE = 0, STREAM_READING = 1, STREAM_STALLED = 2 };
constexpr int STREAM_DISCARD = -1; // filter targets that drop the chunk
constexpr int STREAM_DISCARD2 = -2;

int STREAM_overhead(int requests, int filters, int taps);
// requests 2-256, filters 1-16, taps 1 to filters; null when a count is out of range or fewer than
// 6144 bytes remain for the ring.
STREAMHANDLE STREAM_create(int requests, int filters, int taps, void* memory, int size);
int STREAM_setfilter(STREAMHANDLE handle, int filter, u32 mask, u32 value, int target);
STREAMHANDLE STREAM_taphandle(STREAMHANDLE handle, int tap);
int STREAM_setpriority(STREAMHANDLE handle, int relaxed, int greedy);
void STREAM_setgreedylevel(STREAMHANDLE handle, int level);
void STREAM_setgreedystate(STREAMHANDLE handle, int greedy);

// Each returns the request id, 0 when no request record is free (or the block is unusable).
int STREAM_queuefile(STREAMHANDLE handle, const char* name, u32 offset, u32 endTag);
// size 0: the block's chunks are walked up to and including the first one with the end tag.
int STREAM_queuemem(STREAMHANDLE handle, const void* block, u32 size, u32 endTag);

void* STREAM_get(STREAMHANDLE tap); // the tap's next chunk (its header), or null
void STREAM_release(STREAMHANDLE tap, void* chunk);
void STREAM_cancelrequest(STREAMHANDLE handle, int id);
void STREAM_kill(STREAMHANDLE handle);
// Kills the stream, waits for the read in flight, closes the open file; the memory is the
// caller's again.
void STREAM_destroy(STREAMHANDLE handle);

int STREAM_gettable(STREAMHANDLE tap); // bytes waiting for the tap
int STREAM_state(STREAMHANDLE handle);
int STREAM_isendofstream(STREAMHANDLE tap);
int STREAM_buffersize(STREAMHANDLE handle);
int STREAM_errors(STREAMHANDLE handle); // corrupt chunks met and files skipped
