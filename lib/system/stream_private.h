#pragma once
// Records of the chunk streams, shared by stream.cpp (the consumer's side) and stream_read.cpp
// (reading and parsing). Nothing else includes this header.

#include "lib/system/filesys.h"
#include "lib/system/mutex.h"
#include "lib/system/stream.h"
#include "platform/bytes.h"

struct STREAMHEADERtag;

namespace stream_detail {

enum : s32 { REQ_FREE = 0, REQ_QUEUED = 1, REQ_READING = 2, REQ_DONE = 3, REQ_CANCELLED = 4 };
enum : s32 { KIND_FILE = 0, KIND_MEMORY = 1 };

constexpr u32 kChunkHeader = 8;
constexpr u32 kSizeMask = 0x00FFFFFF; // the top byte of a waiting chunk's size holds its tap
constexpr int kNameMax = 253;

struct REQUESTSTRUCTtag {
    u32 id; // slot index in the low 8 bits
    s32 state;
    REQUESTSTRUCTtag* older;
    REQUESTSTRUCTtag* newer; // also links the free list
    s32 kind;
    char name[kNameMax + 1];
    const u8* source; // next byte to copy, for a memory block
    u32 offsetOrSize; // file offset to start at; the block's size
    u32 endTag;
    u8* dataStart;
};

struct STREAMFILTER {
    u32 mask;
    u32 value;
    s32 target; // tap number from 1, or -1 / -2 to discard
};

// Chunk headers in the ring, little-endian as in the files.
inline u32 chunk_tag(const u8* p) {
    return load_le_u32(p);
}
inline u32 chunk_word(const u8* p) {
    return load_le_u32(p + 4);
}
inline u32 chunk_size(const u8* p) {
    return chunk_word(p) & kSizeMask;
}
inline u32 chunk_tap(const u8* p) {
    return chunk_word(p) >> 24;
}
inline void set_chunk(u8* p, u32 tag, u32 word) {
    store_le_u32(p, tag);
    store_le_u32(p + 4, word);
}

} // namespace stream_detail

struct TAPSTRUCTtag {
    STREAMHEADERtag* stream;
    s32 number;  // from 1
    s32 waiting; // bytes of chunks waiting for this tap
    u8* first;   // the first waiting chunk
};

struct STREAMHEADERtag {
    u32 tag;
    MUTEX mutex;
    stream_detail::REQUESTSTRUCTtag* requests;
    s32 requestCount;
    stream_detail::STREAMFILTER* filters;
    s32 filterCount;
    TAPSTRUCTtag* taps;
    s32 tapCount;
    u8* ringStart;
    u8* wrapStart;
    u8* ringEnd;
    s32 state;
    s32 relaxed;
    s32 greedy;
    s32 greedyLevel;
    s32 greedyFlag;
    s32 buffered;
    u8* release;
    u8* parse;
    u8* fill;
    stream_detail::REQUESTSTRUCTtag* oldest;
    stream_detail::REQUESTSTRUCTtag* current;
    stream_detail::REQUESTSTRUCTtag* newest;
    stream_detail::REQUESTSTRUCTtag* freeList;
    char openName[256];
    FILEHANDLE openHandle;
    u32 filePos;
    FILEOP op;
    u32 asked;
    u32 blockSize;
    s32 errors;
};

namespace stream_detail {

struct Lock {
    explicit Lock(STREAMHEADERtag* s) : m(&s->mutex) { MUTEX_lock(m); }
    ~Lock() { MUTEX_unlock(m); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    MUTEX* m;
};

// Reading (stream_read.cpp).
void start_next(STREAMHEADERtag* s, int priority);
void refill(STREAMHEADERtag* s, int priority);

// Queue housekeeping (stream.cpp); the caller holds the mutex.
void free_request(STREAMHEADERtag* s, REQUESTSTRUCTtag* r);

// Largest chunk the ring can ever hold whole.
inline u32 max_chunk(const STREAMHEADERtag* s) {
    return static_cast<u32>(s->ringEnd - s->ringStart) - 64;
}

} // namespace stream_detail
