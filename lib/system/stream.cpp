// Chunk streams, the consumer's side: creation and settings, queueing requests, taking and
// releasing chunks, cancelling requests and killing the stream.

#include "lib/system/filesys_private.h"
#include "lib/system/stream_private.h"

#include <cstring>

using namespace stream_detail;

namespace {

// Lays out the stream record, its tables and the ring in caller memory, then works the consumer's
// end of that ring. Queueing links a request record and starts reading if the stream was idle.
// Parsing marks a waiting chunk's size word with its tap; take clears that mark, and give_back
// turns the chunk into a free one that a later refill can reclaim. Once the stream exists, counts
// and pointers change here under the mutex, while calls that start a read or change its priority
// come after it is dropped.
u32 requestCounter; // program-wide: each new request adds 256

STREAMHEADERtag* stream_of(STREAMHANDLE h) {
    if (!h || !h->stream || h->stream->tag != STREAM_TAG) return nullptr;
    return h->stream;
}

// Rounds up to a multiple of 8, so 13 becomes 20 & ~7 = 16 and 16 stays 16.
size_t align8(size_t n) {
    return (n + 7) & ~size_t(7);
}

// Byte offsets from the start of the caller's memory. STREAM_overhead and STREAM_create both take
// them from layout_of, so the size promised and the size used agree.
struct Layout {
    size_t requests, filters, taps, end;
};
Layout layout_of(int requests, int filters, int taps) {
    Layout l;
    l.requests = align8(sizeof(STREAMHEADERtag));
    l.filters = l.requests + align8(static_cast<size_t>(requests) * sizeof(REQUESTSTRUCTtag));
    l.taps = l.filters + align8(static_cast<size_t>(filters) * sizeof(STREAMFILTER));
    l.end = l.taps + static_cast<size_t>(taps) * sizeof(TAPSTRUCTtag);
    return l;
}

// Walks the chunks from the release pointer to the parse pointer in ring order (over the wrap
// marker), calling visit(position, ordinal) for each chunk start and finally for the parse pointer.
// Stops early at a header that cannot be a chunk. Caller holds the mutex.
template <typename Visit> void walk(STREAMHEADERtag* s, Visit visit) {
    u8* p = s->release;
    // A chunk takes at least 8 bytes, so this bounds the steps and a damaged chain cannot loop
    // forever.
    size_t limit = static_cast<size_t>(s->ringEnd - s->ringStart) / kChunkHeader + 2;
    for (size_t ord = 0; ord < limit; ord++) {
        visit(p, ord);
        if (p == s->parse) return;
        // The marker takes an ordinal of its own, and the chain goes on at wrapStart, which can
        // lie past ringStart.
        if (chunk_tag(p) == STREAM_WRAP_TAG) {
            p = s->wrapStart;
            continue;
        }
        u32 size = chunk_size(p);
        if (size < kChunkHeader || size > static_cast<u32>(s->ringEnd - p)) return;
        p += size;
    }
}

// Ordinal of `target` in the walk, or -1.
long ordinal_of(STREAMHEADERtag* s, const u8* target) {
    // Ordinals give age in the ring; addresses do not, because after a wrap newer chunks lie at
    // lower addresses.
    long found = -1;
    walk(s, [&](u8* p, size_t ord) {
        if (found < 0 && p == target) found = static_cast<long>(ord);
    });
    return found;
}

// The tap's next waiting chunk after `p`, or null. Caller holds the mutex.
u8* next_waiting(STREAMHEADERtag* s, TAPSTRUCTtag* tap, u8* p) {
    size_t limit = static_cast<size_t>(s->ringEnd - s->ringStart) / kChunkHeader + 2;
    for (size_t i = 0; i < limit && p != s->parse; i++) {
        if (chunk_tag(p) == STREAM_WRAP_TAG) {
            p = s->wrapStart;
            continue;
        }
        // Taken and freed chunks have 0 in the top byte and taps count from 1, so neither can
        // match here.
        if (static_cast<s32>(chunk_tap(p)) == tap->number) return p;
        u32 size = chunk_size(p);
        if (size < kChunkHeader || size > static_cast<u32>(s->ringEnd - p)) break;
        p += size;
    }
    return nullptr;
}

// Takes the tap's first waiting chunk. Caller holds the mutex.
u8* take(STREAMHEADERtag* s, TAPSTRUCTtag* tap) {
    if (tap->waiting <= 0 || !tap->first) return nullptr;
    u8* p = tap->first;
    u32 size = chunk_size(p);
    // Strips the tap number so the consumer sees a plain size: 0x02000040 for tap 2 becomes 0x40.
    // The chunk still counts in buffered until it is released.
    set_chunk(p, chunk_tag(p), size);
    tap->waiting -= static_cast<s32>(size);
    tap->first = tap->waiting > 0 ? next_waiting(s, tap, p + size) : nullptr;
    if (tap->waiting > 0 && !tap->first) {
        OSReport("STREAM: tap %d lost its waiting chunks\n", static_cast<int>(tap->number));
        tap->waiting = 0;
    }
    return p;
}

// Marks a chunk free and gives its room back. True when the stalled stream should restart; `raise`
// is set when the read in flight should become greedy. Caller holds the mutex.
bool give_back(STREAMHEADERtag* s, u8* p, bool* raise) {
    u32 tag = chunk_tag(p);
    // A chunk that is already free is ignored, so releasing it twice does not lower buffered
    // twice.
    if (tag == STREAM_FREE_TAG || tag == STREAM_WRAP_TAG) return false;
    u32 size = chunk_size(p);
    // Only the tag changes here. make_room moves the release pointer over free chunks later, so
    // chunks may be released in any order, but one still held keeps the room behind it occupied.
    set_chunk(p, STREAM_FREE_TAG, size);
    s32 was = s->buffered;
    s->buffered -= static_cast<s32>(size);
    // Acts only on crossing the level: with level 8000, going from 8100 to 7900 sets the flag,
    // while going from 7900 to 7700 leaves it alone.
    if (was >= s->greedyLevel && s->buffered < s->greedyLevel) {
        s->greedyFlag = 1;
        if (s->state == STREAM_READING) *raise = true;
    }
    if (s->state == STREAM_STALLED) {
        // Set before the mutex is dropped, so a second release no longer sees a stall and only one
        // caller restarts the reading. The refill may stall again if the room is still too small.
        s->state = STREAM_READING;
        return true;
    }
    return false;
}

// Call without the mutex: refill locks it itself and may copy, parse or issue a read. A null op
// means no file operation is in flight to be raised.
void after_give_back(STREAMHEADERtag* s, bool restart, bool raise, FILEOP op) {
    if (raise && op) FILESYS_priorityop(op, s->greedy);
    if (restart) refill(s, s->greedyFlag ? s->greedy : s->relaxed);
}

// The low 8 bits pick the slot and the whole id must match, so the id of an earlier request in the
// same slot finds nothing.
REQUESTSTRUCTtag* find_request(STREAMHEADERtag* s, int id) {
    u32 slot = static_cast<u32>(id) & 0xFF;
    if (static_cast<u32>(id) < 256 || slot >= static_cast<u32>(s->requestCount)) return nullptr;
    REQUESTSTRUCTtag* r = &s->requests[slot];
    return r->id == static_cast<u32>(id) && r->state != REQ_FREE ? r : nullptr;
}

// Takes a free request and queues it at the newest end. Caller holds the mutex.
REQUESTSTRUCTtag* new_request(STREAMHEADERtag* s) {
    REQUESTSTRUCTtag* r = s->freeList;
    if (!r) return nullptr;
    s->freeList = r->newer;
    requestCounter += 256;
    // Skips 0 on overflow, so a live id is at least 256 and never equals the 0 that means failure.
    // With counter 512 and slot 3 the id is 515.
    if (requestCounter == 0) requestCounter = 256;
    u32 index = static_cast<u32>(r - s->requests);
    std::memset(r, 0, sizeof *r);
    r->id = requestCounter | index;
    r->state = REQ_QUEUED;
    r->older = s->newest;
    if (s->newest)
        s->newest->newer = r;
    else
        s->oldest = r;
    s->newest = r;
    return r;
}

// Starts reading when the stream was idle.
void kick(STREAMHEADERtag* s, bool wasIdle, int priority) {
    if (wasIdle) start_next(s, priority);
}

// Cancels request `r` (reading or read completely): frees its chunks from the taps. Returns
// whether the stalled stream should restart. Caller holds the mutex.
bool cancel_locked(STREAMHEADERtag* s, REQUESTSTRUCTtag* r, bool* raise) {
    if (r->state == REQ_QUEUED) {
        free_request(s, r);
        return false;
    }
    // Set first because parse checks it under the mutex before it publishes a chunk; from here on
    // nothing more of this request reaches a tap.
    r->state = REQ_CANCELLED;
    // The release pointer may already have passed the oldest request's dataStart, and a walk
    // starting at release would then never meet it.
    u8* regionStart = r == s->oldest ? s->release : r->dataStart;
    REQUESTSTRUCTtag* next = r->newer;
    // Queued requests have no data in the ring and a null dataStart, so the region ends at the
    // next request that was started, or at the parse pointer.
    while (next && next->state == REQ_QUEUED)
        next = next->newer;
    u8* regionEnd = next ? next->dataStart : s->parse;
    long startOrd = ordinal_of(s, regionStart);
    long endOrd = ordinal_of(s, regionEnd);
    if (startOrd < 0 || endOrd < 0) return false; // the region's data are gone already
    bool restart = false;
    for (int t = 0; t < s->tapCount; t++) {
        TAPSTRUCTtag* tap = &s->taps[t];
        if (tap->waiting <= 0 || !tap->first) continue;
        long firstOrd = ordinal_of(s, tap->first);
        if (firstOrd >= 0 && firstOrd < startOrd) {
            // Older waiting chunks stay; this request's chunks are freed where they lie.
            walk(s, [&](u8* p, size_t ord) {
                long o = static_cast<long>(ord);
                if (o < startOrd || o >= endOrd || p == s->parse) return;
                // Chunks the consumer has taken carry tap 0 and are left alone; they stay valid
                // until released.
                if (chunk_tag(p) == STREAM_WRAP_TAG || static_cast<s32>(chunk_tap(p)) != tap->number) return;
                u32 size = chunk_size(p);
                set_chunk(p, STREAM_FREE_TAG, size);
                tap->waiting -= static_cast<s32>(size);
                s->buffered -= static_cast<s32>(size);
            });
        } else {
            // The tap's first chunk lies in or after the region, so chunks are taken from the
            // front until one falls outside. For ordinals 3 to 6 and a first chunk at 4, those at
            // 4 and 5 go and 6 stays.
            for (;;) {
                long o = tap->first ? ordinal_of(s, tap->first) : -1;
                if (tap->waiting <= 0 || o < startOrd || o >= endOrd) break;
                u8* p = take(s, tap);
                if (!p) break;
                restart = give_back(s, p, raise) || restart;
            }
        }
    }
    return restart;
}

} // namespace

namespace stream_detail {

void free_request(STREAMHEADERtag* s, REQUESTSTRUCTtag* r) {
    if (r->older)
        r->older->newer = r->newer;
    else
        s->oldest = r->newer;
    if (r->newer)
        r->newer->older = r->older;
    else
        s->newest = r->older;
    // With current cleared, start_next searches again from the oldest request instead of following
    // a recycled record.
    if (s->current == r) s->current = nullptr;
    u32 index = static_cast<u32>(r - s->requests);
    std::memset(r, 0, sizeof *r);
    // A bare index is below 256, which find_request refuses, so a free record cannot be found by
    // id.
    r->id = index;
    r->state = REQ_FREE;
    r->newer = s->freeList;
    s->freeList = r;
}

} // namespace stream_detail

int STREAM_overhead(int requests, int filters, int taps) {
    // The extra 32 bytes cover the gap that STREAM_create leaves when it aligns the ring start.
    return static_cast<int>(layout_of(requests, filters, taps).end) + 32;
}

STREAMHANDLE STREAM_create(int requests, int filters, int taps, void* memory, int size) {
    if (requests < 2 || requests > 256 || filters < 1 || filters > 16 || taps < 1 || taps > filters ||
        !memory)
        return nullptr;
    if (reinterpret_cast<uintptr_t>(memory) % 8 != 0) {
        OSReport("STREAM_create: memory must be aligned to 8 bytes\n");
        return nullptr;
    }
    int overhead = STREAM_overhead(requests, filters, taps);
    if (size - overhead < static_cast<int>(STREAM_MIN_RING)) return nullptr;
    u32 room = static_cast<u32>(size - overhead);
    u8* base = static_cast<u8*>(memory);
    Layout l = layout_of(requests, filters, taps);
    std::memset(base, 0, l.end);
    STREAMHEADERtag* s = reinterpret_cast<STREAMHEADERtag*>(base);
    s->requests = reinterpret_cast<REQUESTSTRUCTtag*>(base + l.requests);
    s->requestCount = requests;
    s->filters = reinterpret_cast<STREAMFILTER*>(base + l.filters);
    s->filterCount = filters;
    s->taps = reinterpret_cast<TAPSTRUCTtag*>(base + l.taps);
    s->tapCount = taps;
    uintptr_t tapsEnd = reinterpret_cast<uintptr_t>(base + l.end);
    // Moves up to the next multiple of 32, by 1 to 32 bytes: a table end at 0x100 gives 0x120 and
    // one at 0x11C also gives 0x120.
    s->ringStart = reinterpret_cast<u8*>((tapsEnd + 32) & ~uintptr_t(31));
    s->wrapStart = s->ringStart;
    s->ringEnd = base + size;
    s->state = STREAM_IDLE;
    s->relaxed = STREAM_RELAXED_PRIORITY;
    s->greedy = STREAM_GREEDY_PRIORITY;
    s->release = s->parse = s->fill = s->ringStart;
    // Larger rings read larger blocks, and the ring has room for at least three: 6144 bytes with
    // blocks of 2048, or 16384 with blocks of 4096.
    s->blockSize = room <= 16383    ? 2048
                   : room <= 32767  ? 4096
                   : room <= 65535  ? 8192
                   : room <= 131071 ? 16384
                                    : 32768;
    // Mask 0 and value 0 match every tag, so until filters are set the first one sends everything
    // to tap 1.
    for (int i = 0; i < filters; i++)
        s->filters[i] = STREAMFILTER{0, 0, 1};
    for (int i = 0; i < taps; i++)
        s->taps[i] = TAPSTRUCTtag{s, i + 1, 0, nullptr};
    // Pushed from the last slot down, so slot 0 is handed out first.
    for (int i = requests - 1; i >= 0; i--) {
        s->requests[i].id = static_cast<u32>(i);
        s->requests[i].newer = s->freeList;
        s->freeList = &s->requests[i];
    }
    MUTEX_create(&s->mutex);
    // Written last: stream_of refuses the handle until everything else is in place.
    s->tag = STREAM_TAG;
    return &s->taps[0];
}

int STREAM_setfilter(STREAMHANDLE handle, int filter, u32 mask, u32 value, int target) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s) return 1;
    Lock lock(s);
    // Filters change only while idle, because parse reads them without the mutex.
    if (s->state != STREAM_IDLE || filter < 1 || filter > s->filterCount) return 0;
    if (filter == s->filterCount && (mask != 0 || value != 0)) return 0; // the last one catches all
    if (!(target == STREAM_DISCARD || target == STREAM_DISCARD2 || (target >= 1 && target <= s->tapCount)))
        return 0;
    s->filters[filter - 1] = STREAMFILTER{mask, value, target};
    return 0;
}

STREAMHANDLE STREAM_taphandle(STREAMHANDLE handle, int tap) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s || tap < 1 || tap > s->tapCount) return nullptr;
    return &s->taps[tap - 1];
}

int STREAM_setpriority(STREAMHANDLE handle, int relaxed, int greedy) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s) return 1;
    Lock lock(s);
    // Used from the next request or restart on; an operation already in flight keeps its priority.
    s->relaxed = relaxed;
    s->greedy = greedy;
    return 0;
}

void STREAM_setgreedylevel(STREAMHANDLE handle, int level) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s) return;
    Lock lock(s);
    bool below = s->buffered < s->greedyLevel;
    s->greedyLevel = level;
    // The flag changes only when buffered ends up on the other side of the level, so a state
    // forced by STREAM_setgreedystate survives other changes. With 3000 buffered, raising the
    // level from 0 to 4000 sets it; going on to 5000 does nothing.
    if (below != (s->buffered < level)) s->greedyFlag = s->buffered < level;
}

void STREAM_setgreedystate(STREAMHANDLE handle, int greedy) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s) return;
    FILEOP op = 0;
    {
        Lock lock(s);
        // Holds until buffered next crosses the greedy level. Turning it on also raises a read in
        // flight; turning it off does not lower one.
        s->greedyFlag = greedy;
        if (greedy && s->state == STREAM_READING) op = s->op;
    }
    if (op) FILESYS_priorityop(op, s->greedy);
}

int STREAM_queuefile(STREAMHANDLE handle, const char* name, u32 offset, u32 endTag) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s || !name) return 0;
    // The record's name field has room for 253 characters and the terminator, which the strcpy
    // below relies on.
    if (std::strlen(name) > static_cast<size_t>(kNameMax)) {
        OSReport("STREAM_queuefile: name longer than %d characters: %s\n", kNameMax, name);
        return 0;
    }
    REQUESTSTRUCTtag* r;
    bool wasIdle;
    int priority;
    {
        Lock lock(s);
        r = new_request(s);
        if (!r) return 0;
        r->kind = KIND_FILE;
        std::strcpy(r->name, name);
        r->offsetOrSize = offset;
        r->endTag = endTag;
        wasIdle = s->state == STREAM_IDLE;
        // Claims the start under the mutex, so a request queued meanwhile only joins the list and
        // does not start a second read.
        if (wasIdle) s->state = STREAM_READING;
        priority = s->greedyFlag ? s->greedy : s->relaxed;
    }
    int id = static_cast<int>(r->id);
    kick(s, wasIdle, priority);
    return id;
}

int STREAM_queuemem(STREAMHANDLE handle, const void* block, u32 size, u32 endTag) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s || !block) return 0;
    if (size == 0) {
        // The block's chunks up to and including the first one with the end tag; a size that is
        // no chunk ends the walk and the block is refused.
        const u8* p = static_cast<const u8*>(block);
        // For chunks of 24, 16 and 8 bytes where the third has the end tag, the total becomes 48.
        // The 64-bit sum cannot overflow before the limit check.
        u64 total = 0;
        for (;;) {
            u32 tag = load_le_u32(p + total);
            u32 chunk = load_le_u32(p + total + 4);
            if (chunk < kChunkHeader || (chunk & ~kSizeMask) || total + chunk > 0x7FFFFFFF) {
                OSReport("STREAM_queuemem: chunk at %llu has no usable size\n",
                         static_cast<unsigned long long>(total));
                return 0;
            }
            total += chunk;
            if (tag == endTag) break;
        }
        size = static_cast<u32>(total);
    }
    REQUESTSTRUCTtag* r;
    bool wasIdle;
    {
        Lock lock(s);
        r = new_request(s);
        if (!r) return 0;
        r->kind = KIND_MEMORY;
        // Only the pointer is kept. Refills copy from the block as room appears, so the caller
        // must leave it unchanged until the request has been read.
        r->source = static_cast<const u8*>(block);
        r->offsetOrSize = size;
        r->endTag = endTag;
        wasIdle = s->state == STREAM_IDLE;
        if (wasIdle) s->state = STREAM_READING;
    }
    int id = static_cast<int>(r->id);
    // Priority 0 reaches no file operation: this request is the first to start and is copied from
    // memory, and later ones start with the greedy priority.
    kick(s, wasIdle, 0);
    return id;
}

void* STREAM_get(STREAMHANDLE tap) {
    STREAMHEADERtag* s = stream_of(tap);
    if (!s) return nullptr;
    Lock lock(s);
    // Null means only that nothing waits now; STREAM_isendofstream tells whether more can still
    // come.
    return take(s, tap);
}

void STREAM_release(STREAMHANDLE tap, void* chunk) {
    STREAMHEADERtag* s = stream_of(tap);
    u8* p = static_cast<u8*>(chunk);
    // Refuses null and pointers outside the part of the ring where a header can lie. The tap
    // serves only to find the stream.
    if (!s || p < s->wrapStart || p > s->ringEnd - kChunkHeader) return;
    bool raise = false, restart;
    FILEOP op;
    {
        Lock lock(s);
        restart = give_back(s, p, &raise);
        op = s->op;
    }
    after_give_back(s, restart, raise, op);
}

void STREAM_cancelrequest(STREAMHANDLE handle, int id) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s) return;
    bool raise = false, restart;
    FILEOP op;
    {
        Lock lock(s);
        REQUESTSTRUCTtag* r = find_request(s, id);
        // Unknown, finished and freed, or already cancelled ids do nothing.
        if (!r || r->state == REQ_CANCELLED) return;
        restart = cancel_locked(s, r, &raise);
        op = s->op;
    }
    after_give_back(s, restart, raise, op);
}

void STREAM_kill(STREAMHANDLE handle) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s) return;
    Lock lock(s);
    bool raise = false;
    // Cancelling gives chunks back, which would restart a stalled stream; a killed one stops.
    bool stalled = s->state == STREAM_STALLED;
    // Works from the newest end: queued requests are freed at once, and the one being read is
    // marked cancelled, which ends the loop.
    while (s->newest && (s->newest->state == REQ_QUEUED || s->newest->state == REQ_READING))
        cancel_locked(s, s->newest, &raise);
    while (s->oldest && s->oldest != s->current)
        free_request(s, s->oldest);
    // This record must stay, since the callback of a read in flight still uses it. That callback
    // sees the cancelled state, drops the data and lets start_next set the stream idle.
    if (s->current) s->current->state = REQ_CANCELLED;
    for (int t = 0; t < s->tapCount; t++) {
        s->taps[t].waiting = 0;
        s->taps[t].first = nullptr;
    }
    s->buffered = 0;
    u8* last = nullptr;
    // Frees chunks the consumer still holds as well, so pointers from STREAM_get must not be used
    // after a kill.
    walk(s, [&](u8* p, size_t) {
        if (p == s->parse || chunk_tag(p) == STREAM_WRAP_TAG) return;
        set_chunk(p, STREAM_FREE_TAG, chunk_size(p));
        last = p;
    });
    // A stalled stream has no read in flight, so the pointers can be moved here; otherwise the
    // callback still needs them.
    if (stalled) {
        s->state = STREAM_IDLE;
        // Nothing was parsed since the last wrap, so parsing can return to the aligned ring start.
        // A release pointer still before the wrap marker stays and follows the marker to the new
        // wrapStart.
        if (s->parse == s->wrapStart) {
            if (s->release == s->parse) s->release = s->ringStart;
            s->parse = s->wrapStart = s->ringStart;
        } else if (last) {
            // The last chunk grows so that the next request's data start on a multiple of 32.
            uintptr_t a = reinterpret_cast<uintptr_t>(s->parse);
            u32 pad = static_cast<u32>(((a + 31) & ~uintptr_t(31)) - a);
            // With the parse pointer at an address ending in 0x50 the pad is 16, and a last chunk
            // of 40 bytes becomes 56, which keeps the chain of sizes unbroken.
            if (pad && s->parse + pad <= s->ringEnd - 32) {
                set_chunk(last, STREAM_FREE_TAG, chunk_size(last) + pad);
                s->parse += pad;
            }
        }
        // Drops the unfinished chunk between the parse and fill pointers.
        s->fill = s->parse;
    }
}

void STREAM_destroy(STREAMHANDLE handle) {
    STREAMHEADERtag* s = stream_of(handle);
    if (!s) return;
    STREAM_kill(handle);
    // A read in flight still writes into the ring and its callback locks the mutex, so the mutex
    // and the file must outlive it.
    iFILE_waituntil(
        [](void* data) {
            STREAMHEADERtag* st = static_cast<STREAMHEADERtag*>(data);
            Lock lock(st);
            return st->state != STREAM_READING;
        },
        s);
    s->tag = 0;
    MUTEX_destroy(&s->mutex);
    if (s->openHandle) FILESYS_closesync(s->openHandle, sync_priority);
    s->openHandle = nullptr;
}

int STREAM_gettable(STREAMHANDLE tap) {
    STREAMHEADERtag* s = stream_of(tap);
    // A snapshot taken without the mutex; parsing may add to it right afterwards.
    return s ? tap->waiting : 0;
}

int STREAM_state(STREAMHANDLE handle) {
    STREAMHEADERtag* s = stream_of(handle);
    // A refused handle gives 0, the same value as STREAM_IDLE.
    return s ? s->state : 0;
}

int STREAM_isendofstream(STREAMHANDLE tap) {
    STREAMHEADERtag* s = stream_of(tap);
    // Also 1 before anything is queued. Chunks taken but not yet released do not count as waiting.
    return s && s->state == STREAM_IDLE && tap->waiting == 0 ? 1 : 0;
}

int STREAM_buffersize(STREAMHANDLE handle) {
    STREAMHEADERtag* s = stream_of(handle);
    return s ? static_cast<int>(s->ringEnd - s->ringStart) : 0;
}

int STREAM_errors(STREAMHANDLE handle) {
    STREAMHEADERtag* s = stream_of(handle);
    return s ? s->errors : 0;
}
