// Audio RAM (a host mapping with a guard page after it) and the transfer queue: copies at posting,
// completions as interrupts, held completions for tests.
#include "platform/audio/ar.h"

#include "platform/audio/audio_host.h"
#include "platform/audio/audio_internal.h"
#include "platform/os/console_memory.h"
#include "platform/os/host.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace platform::audio_detail {
namespace {

// The bytes below belong to the DSP; the driver's pool starts above them.
constexpr u32 kBaseAddress = 0x4000;

u8* map_aram() {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, ARAM_SIZE + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) {
        host_error("audio: cannot map %u bytes of audio RAM", ARAM_SIZE);
        std::abort();
    }
    // A read past the end faults instead of reading a neighbour's memory.
    mprotect(static_cast<u8*>(p) + ARAM_SIZE, page, PROT_NONE);
    return static_cast<u8*>(p);
}

struct Pending {
    ARQRequest* request;
    u64 serial;
    OSTime release; // 0: at the next switch point; > 0: at that time; < 0: only by removal
};

struct Queue {
    std::vector<Pending> pending;
    u64 nextSerial = 1;
    bool raised = false; // a delivery interrupt is on its way
    OSAlarm alarm{};     // the next held completion whose time comes
    bool alarmCreated = false;
    u32 holdCount = 0;
    OSTime holdTicks = 0;
    ArqCounts counts;
};

Queue& queue() {
    static Queue q;
    return q;
}

void deliver(void*);

void deliver_at_alarm(OSAlarm*, OSContext*) {
    deliver(nullptr);
}

// Runs the completions that are due, high priority first, each in posting order; then arms the
// alarm for the next held one.
void deliver(void*) {
    Queue& q = queue();
    q.raised = false;
    for (;;) {
        OSTime now = host_time();
        int best = -1;
        for (size_t i = 0; i < q.pending.size(); ++i) {
            const Pending& p = q.pending[i];
            if (p.release < 0 || p.release > now) continue;
            if (best < 0) {
                best = int(i);
                continue;
            }
            const Pending& b = q.pending[size_t(best)];
            bool higher = p.request->priority == ARQ_PRIORITY_HIGH && b.request->priority != ARQ_PRIORITY_HIGH;
            bool sameClass = (p.request->priority == ARQ_PRIORITY_HIGH) == (b.request->priority == ARQ_PRIORITY_HIGH);
            if (higher || (sameClass && p.serial < b.serial)) best = int(i);
        }
        if (best < 0) break;
        ARQRequest* r = q.pending[size_t(best)].request;
        q.pending.erase(q.pending.begin() + best);
        ++q.counts.completed;
        if (r->callback) r->callback(r);
    }
    OSTime next = 0;
    for (const Pending& p : q.pending)
        if (p.release > 0 && (next == 0 || p.release < next)) next = p.release;
    if (next) {
        if (!q.alarmCreated) {
            OSCreateAlarm(&q.alarm);
            q.alarmCreated = true;
        }
        OSSetAbsAlarm(&q.alarm, next, deliver_at_alarm);
    }
}

bool is_pending(const ARQRequest* r) {
    for (const Pending& p : queue().pending)
        if (p.request == r) return true;
    return false;
}

} // namespace

u8* aram() {
    static u8* bytes = map_aram();
    return bytes;
}

void aram_clear() {
    madvise(aram(), ARAM_SIZE, MADV_DONTNEED); // private anonymous pages read as zero again
}

void arq_reset() {
    Queue& q = queue();
    if (q.alarmCreated) OSCancelAlarm(&q.alarm);
    q.pending.clear();
    q.holdCount = 0;
    q.holdTicks = 0;
    q.counts = ArqCounts{};
    // A delivery interrupt already raised finds nothing to do.
}

} // namespace platform::audio_detail

namespace platform {

u8* aram_bytes() {
    return audio_detail::aram();
}

ArqCounts arq_counts() {
    return audio_detail::queue().counts;
}

void arq_hold_completions(u32 count, OSTime ticks) {
    audio_detail::Queue& q = audio_detail::queue();
    q.holdCount = count;
    q.holdTicks = ticks;
}

} // namespace platform

using namespace platform;
using namespace platform::audio_detail;

u32 ARInit(u32*, u32) {
    aram();
    return kBaseAddress;
}

u32 ARGetBaseAddress() {
    return kBaseAddress;
}

void ARQInit() {
    queue().pending.reserve(128);
}

void ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, u32 source, u32 destination,
                    u32 length, ARQCallback callback) {
    if (!request) {
        host_error("ARQPostRequest: no request record; refused");
        return;
    }
    Queue& q = queue();
    if (is_pending(request)) {
        host_error("ARQPostRequest: request %p (owner %u) is still pending; ignored", static_cast<void*>(request),
                   request->owner);
        return;
    }
    request->owner = owner;
    request->type = type;
    request->priority = priority;
    request->source = source;
    request->destination = destination;
    request->length = length;
    request->callback = callback;
    ++q.counts.posted;

    const u8* from = length ? console_memory::readable(source, length) : nullptr;
    if (type != ARQ_TYPE_MRAM_TO_ARAM) {
        host_error("ARQPostRequest: type %u is not main memory to audio RAM; not copied", type);
        ++q.counts.refused;
    } else if (u64(destination) + length > ARAM_SIZE || (length && !from)) {
        host_error("ARQPostRequest: %u bytes from 0x%08x to audio RAM 0x%08x lie outside %s; not copied", length,
                   source, destination, u64(destination) + length > ARAM_SIZE ? "audio RAM" : "console memory");
        ++q.counts.refused;
    } else {
        if (length) memcpy(aram() + destination, from, length);
        ++q.counts.copied;
    }

    OSTime release = 0;
    if (q.holdCount > 0) {
        --q.holdCount;
        release = q.holdTicks > 0 ? host_time() + q.holdTicks : -1;
    }
    q.pending.push_back({request, q.nextSerial++, release});
    // Held ones get their alarm from the delivery interrupt (setting it here would be a switch point).
    if (release >= 0 && !q.raised) {
        q.raised = true;
        raise_interrupt(deliver, nullptr);
    }
}

void ARQRemoveRequest(ARQRequest* request) {
    Queue& q = queue();
    for (size_t i = 0; i < q.pending.size(); ++i) {
        if (q.pending[i].request == request) {
            q.pending.erase(q.pending.begin() + long(i));
            ++q.counts.removed;
            return;
        }
    }
}
