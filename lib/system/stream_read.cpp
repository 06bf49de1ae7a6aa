// Reading a stream: starting the next request, making room in the ring (wrapping an unfinished
// chunk to the wrap start), reading a block, and splitting what arrived into chunks for the taps.
// Runs on the file system's threads (and on the consumer's when a request starts or a stalled
// stream restarts).

#include "lib/system/stream_private.h"

#include "platform/os/os.h"

#include <cstring>

using namespace stream_detail;

namespace {

void read_done(FILEOP op, int status, void* data);
void open_done(FILEOP op, int status, void* data);

bool in_ring_range(const STREAMHEADERtag* s, const u8* b, const u8* from, const u8* to) {
    if (from <= to) return b >= from && b < to;
    return (b >= from && b < s->ringEnd) || (b >= s->ringStart && b < to);
}

void count_error(STREAMHEADERtag* s, const char* what, const REQUESTSTRUCTtag* r) {
    OSReport("STREAM: %s in request %u (%s)\n", what, r ? r->id : 0u,
             r && r->kind == KIND_FILE ? r->name : "memory block");
    s->errors++;
}

// Splits the bytes between the parse and the fill pointer into chunks. True when the chunk with
// the request's end tag was met.
bool parse(STREAMHEADERtag* s, REQUESTSTRUCTtag* r) {
    while (s->fill - s->parse >= static_cast<ptrdiff_t>(kChunkHeader)) {
        u8* p = s->parse;
        u32 tag = chunk_tag(p);
        u32 size = chunk_word(p);
        // A size that cannot be a chunk would stop the stream for good (below 8 it never
        // advances, above the ring it never fits): the request ends here, with its end tag.
        if ((size & ~kSizeMask) || size < kChunkHeader || size > max_chunk(s)) {
            if (size < kChunkHeader || size > max_chunk(s)) count_error(s, "corrupt chunk size", r);
            tag = r->endTag;
            size = kChunkHeader;
            set_chunk(p, tag, size);
        }
        if (s->fill - p < static_cast<ptrdiff_t>(size)) break;
        bool end = tag == r->endTag;
        if (end) {
            // Pad to a multiple of 32, so that the next request's data start aligned.
            uintptr_t a = reinterpret_cast<uintptr_t>(p) + size;
            size += static_cast<u32>(((a + 31) & ~uintptr_t(31)) - a);
            set_chunk(p, tag, size);
        }
        int target = -2;
        if (tag == STREAM_FREE_TAG || tag == STREAM_WRAP_TAG) {
            // The ring's own markers cannot be data: such a chunk is dropped.
            count_error(s, "chunk with a reserved tag", r);
        } else {
            for (int i = 0; i < s->filterCount; i++) {
                if ((tag & s->filters[i].mask) == s->filters[i].value) {
                    target = s->filters[i].target;
                    break;
                }
            }
        }
        if (target < 0) {
            Lock lock(s);
            if (r->state != REQ_CANCELLED) {
                set_chunk(p, STREAM_FREE_TAG, size);
                s->parse += size;
            }
        } else {
            set_chunk(p, tag, size | static_cast<u32>(target) << 24);
            Lock lock(s);
            if (r->state != REQ_CANCELLED) {
                TAPSTRUCTtag* tap = &s->taps[target - 1];
                if (tap->waiting == 0) tap->first = p;
                tap->waiting += static_cast<s32>(size);
                s32 was = s->buffered;
                s->buffered += static_cast<s32>(size);
                s->parse += size;
                if (was < s->greedyLevel && s->buffered >= s->greedyLevel) s->greedyFlag = 0;
            }
        }
        if (r->state == REQ_CANCELLED) return false;
        if (end) return true;
    }
    return false;
}

// The stream has stalled with nothing in use: no release will ever come, so the unfinished chunk
// at the parse pointer can never be completed. It ends the request.
bool deadlocked(STREAMHEADERtag* s) {
    return s->release == s->parse && s->fill - s->parse >= static_cast<ptrdiff_t>(kChunkHeader);
}

enum class Room { Ready, Stalled, Stuck };

// Steps 1-4 of a refill under the mutex: advance the release pointer, free finished requests, and
// find room for a block (wrapping when the end of the ring is near).
Room make_room(STREAMHEADERtag* s, REQUESTSTRUCTtag* r, s64* roomOut) {
    Lock lock(s);
    while (s->release != s->parse) {
        u32 tag = chunk_tag(s->release);
        if (tag == STREAM_WRAP_TAG) {
            s->release = s->wrapStart;
        } else if (tag == STREAM_FREE_TAG) {
            u32 size = chunk_size(s->release);
            if (size < kChunkHeader || size > static_cast<u32>(s->ringEnd - s->release)) break;
            s->release += size;
        } else {
            break;
        }
    }
    while (s->oldest && s->oldest->newer && s->oldest->newer->state >= REQ_READING &&
           !in_ring_range(s, s->oldest->newer->dataStart - 1, s->release, s->fill))
        free_request(s, s->oldest);

    s64 block = s->blockSize;
    s64 room;
    if (s->release > s->fill) {
        room = s->release - s->fill - 33;
    } else {
        room = s->ringEnd - s->fill - 32;
        if (room < block) {
            s64 unfinished = s->fill - s->parse;
            s64 need = unfinished + 1 + (r->kind == KIND_FILE ? 32 : 0);
            if (s->release - s->wrapStart < need) {
                s->state = STREAM_STALLED;
                return deadlocked(s) ? Room::Stuck : Room::Stalled;
            }
            u8* wrap = s->ringStart;
            if (unfinished % 32 != 0 && r->kind == KIND_FILE) wrap += 32 - unfinished % 32;
            std::memmove(wrap, s->parse, static_cast<size_t>(unfinished));
            u8* oldParse = s->parse;
            bool nothingInUse = s->release == oldParse;
            set_chunk(oldParse, STREAM_WRAP_TAG, kChunkHeader);
            s->wrapStart = wrap;
            s->parse = wrap;
            s->fill = wrap + unfinished;
            if (nothingInUse) {
                s->release = wrap;
                room = s->ringEnd - s->fill - 32;
            } else {
                room = s->release - s->fill - 1;
            }
        }
    }
    if (room < block) {
        s->state = STREAM_STALLED;
        return deadlocked(s) ? Room::Stuck : Room::Stalled;
    }
    *roomOut = room;
    return Room::Ready;
}

// What arrived (n bytes; `ok` false for a failed file read) is counted and parsed. True when the
// caller should refill again; otherwise the next request has been started.
bool read_end(STREAMHEADERtag* s, u32 n, bool ok) {
    REQUESTSTRUCTtag* r = s->current;
    if (!r) {
        start_next(s, s->greedy);
        return false;
    }
    bool through;
    if (r->kind == KIND_FILE) {
        if (!ok) count_error(s, "read failed", r);
        through = !ok || n < s->asked;
    } else {
        through = s->filePos + n >= r->offsetOrSize;
    }
    s->filePos += n;
    s->fill += n;
    bool complete = parse(s, r);
    if (r->state != REQ_CANCELLED && !through && !complete) return true;
    if (r->state != REQ_CANCELLED) {
        Lock lock(s);
        if (r->state != REQ_CANCELLED) r->state = REQ_DONE;
    }
    start_next(s, s->greedy);
    return false;
}

// The request can never finish (see `deadlocked`): its unfinished chunk becomes its end.
void end_stuck_request(STREAMHEADERtag* s, REQUESTSTRUCTtag* r) {
    count_error(s, "chunk larger than the ring can hold", r);
    set_chunk(s->parse, r->endTag, kChunkHeader);
    s->fill = s->parse + kChunkHeader;
    {
        Lock lock(s);
        s->state = STREAM_READING;
    }
    s->asked = 0;
    parse(s, r);
    {
        Lock lock(s);
        if (r->state != REQ_CANCELLED) r->state = REQ_DONE;
    }
    start_next(s, s->greedy);
}

void issue_open(STREAMHEADERtag* s, int priority) {
    FILEOP op = FILESYS_open(s->openName, FILE_MODE_READ, priority, s);
    s->op = op;
    if (!op) {
        open_done(0, FILESYS_STATUS_FAILED, s);
        return;
    }
    FILESYS_callbackop(op, open_done);
}

void close_done(FILEOP op, int, void* data) {
    STREAMHEADERtag* s = static_cast<STREAMHEADERtag*>(data);
    FILESYS_completeop(op);
    s->op = 0;
    s->openHandle = nullptr;
    issue_open(s, s->greedy);
}

void open_done(FILEOP op, int, void* data) {
    STREAMHEADERtag* s = static_cast<STREAMHEADERtag*>(data);
    FILEHANDLE h = op ? reinterpret_cast<FILEHANDLE>(FILESYS_completeop(op)) : nullptr;
    s->op = 0;
    REQUESTSTRUCTtag* r = s->current;
    if (!r) {
        if (h) s->openHandle = h;
        start_next(s, s->greedy);
        return;
    }
    if (!h) {
        // Skip the file and go on with the next request.
        count_error(s, "file cannot be opened; skipped", r);
        s->openName[0] = 0;
        {
            Lock lock(s);
            if (r->state != REQ_CANCELLED) r->state = REQ_DONE;
        }
        start_next(s, s->greedy);
        return;
    }
    s->openHandle = h;
    if (r->state == REQ_CANCELLED) {
        start_next(s, s->greedy);
        return;
    }
    refill(s, s->greedy);
}

void read_done(FILEOP op, int status, void* data) {
    STREAMHEADERtag* s = static_cast<STREAMHEADERtag*>(data);
    u32 n = static_cast<u32>(FILESYS_completeop(op));
    s->op = 0;
    if (read_end(s, n, status == FILESYS_STATUS_DONE || status == FILESYS_STATUS_CANCELLED))
        refill(s, s->greedy);
}

} // namespace

namespace stream_detail {

void start_next(STREAMHEADERtag* s, int priority) {
    REQUESTSTRUCTtag* r;
    {
        Lock lock(s);
        r = s->current ? s->current : s->oldest;
        while (r && r->state != REQ_QUEUED)
            r = r->newer;
        if (!r) {
            s->state = STREAM_IDLE;
            return;
        }
        s->current = r;
        r->state = REQ_READING;
        r->dataStart = s->parse;
        s->state = STREAM_READING;
    }
    s->fill = s->parse; // an unfinished chunk of the previous request is dropped
    if (r->kind == KIND_MEMORY) {
        s->filePos = 0;
        refill(s, priority);
        return;
    }
    s->filePos = r->offsetOrSize;
    if (s->openHandle && std::strcmp(r->name, s->openName) == 0) {
        refill(s, priority);
        return;
    }
    std::strncpy(s->openName, r->name, sizeof s->openName - 1);
    s->openName[sizeof s->openName - 1] = 0;
    if (s->openHandle) {
        FILEOP op = FILESYS_close(s->openHandle, priority, s);
        s->op = op;
        if (op) {
            FILESYS_callbackop(op, close_done);
            return;
        }
        s->openHandle = nullptr; // no slot to close it: let it go and open the new one
    }
    issue_open(s, priority);
}

void refill(STREAMHEADERtag* s, int priority) {
    for (;;) {
        REQUESTSTRUCTtag* r = s->current;
        if (!r || r->state == REQ_CANCELLED) {
            // A restart after the request was cancelled: go on with the next one.
            start_next(s, s->greedy);
            return;
        }
        s64 room = 0;
        Room result = make_room(s, r, &room);
        if (result == Room::Stalled) return;
        if (result == Room::Stuck) {
            end_stuck_request(s, r);
            return;
        }
        if (r->kind == KIND_FILE) {
            s->asked = s->blockSize;
            FILEOP op =
                FILESYS_read(s->openHandle, s->filePos, s->fill, static_cast<int>(s->blockSize), priority, s);
            s->op = op;
            if (!op) {
                if (read_end(s, 0, false)) continue;
                return;
            }
            FILESYS_callbackop(op, read_done);
            return;
        }
        u32 left = r->offsetOrSize - s->filePos;
        u32 n = room < static_cast<s64>(left) ? static_cast<u32>(room) : left;
        std::memcpy(s->fill, r->source, n);
        r->source += n;
        if (!read_end(s, n, true)) return;
        priority = s->greedy;
    }
}

} // namespace stream_detail
