// The registry of external frame buffers whose picture is still to be written.
#include "platform/vi/xfb.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

// Deferred pictures wait in four slots under one mutex, at most one per destination address. A
// slot is in use exactly while its producer is non-null: xfb_defer fills it, and writing,
// replacement or xfb_take empties it.
constexpr int kMaxPending = 4;

struct Pending {
    u8* dest = nullptr;
    size_t bytes = 0;
    XfbProducer* producer = nullptr;
    // Clock value at deferral; the smallest among used slots marks the oldest picture.
    u64 age = 0;
};

struct Registry {
    std::mutex mutex;
    Pending pending[kMaxPending];
    u64 clock = 0;
    // Atomic because xfb_realised_count reads it without the mutex.
    std::atomic<u64> realised{0};
};

Registry& registry() {
    static Registry* r = new Registry; // a retrace may still come while the program exits
    return *r;
}

// The caller holds the mutex and has checked that p has a producer.
void write_and_clear(Registry& r, Pending& p) {
    p.producer->write(p.dest, p.bytes);
    delete p.producer;
    p = Pending{};
    r.realised.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void xfb_defer(u8* dest, size_t bytes, XfbProducer* producer) {
    if (!producer) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Pending* slot = nullptr;
    for (Pending& p : r.pending) {
        if (p.producer && p.dest == dest) {
            delete p.producer; // superseded before anyone looked at it
            p = Pending{};
        }
    }
    for (Pending& p : r.pending)
        if (!p.producer && !slot) slot = &p;
    // All slots are taken: with ages 5, 3, 6 and 4, the picture aged 3 is written now and its slot
    // reused.
    if (!slot) {
        slot = &r.pending[0];
        for (Pending& p : r.pending)
            if (p.age < slot->age) slot = &p;
        write_and_clear(r, *slot);
    }
    *slot = Pending{dest, bytes, producer, ++r.clock};
}

// Ownership passes to the caller, and the emptied slot keeps a later xfb_realise from writing that
// picture.
XfbProducer* xfb_take(u8* dest) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (Pending& p : r.pending) {
        if (p.producer && p.dest == dest) {
            XfbProducer* producer = p.producer;
            p = Pending{};
            return producer;
        }
    }
    return nullptr;
}

// Matches only the exact start address given to xfb_defer, not one inside the buffer.
void xfb_realise(const u8* xfb) {
    if (!xfb) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (Pending& p : r.pending)
        if (p.producer && p.dest == xfb) write_and_clear(r, p);
}

void xfb_realise_all() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (Pending& p : r.pending)
        if (p.producer) write_and_clear(r, p);
}

u64 xfb_realised_count() {
    return registry().realised.load(std::memory_order_relaxed);
}

} // namespace platform
