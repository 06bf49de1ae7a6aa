// Mapping table of the low 4 GiB, read from /proc/self/maps.

#include "platform/os/console_memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Tells whether a 32-bit address range can be read or written by looking it up in a cached copy of
// the process's mappings. The public queries lock the single table and go through `find`, which
// answers hits from the cache and reloads it on a miss once the copy is more than 5 ms old.
// `restrict_to` puts one fixed range in place of the mappings until it is lifted.
#define SHOOTER_ASAN_SHADOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHOOTER_ASAN_SHADOW 1
#endif
#endif

namespace platform::console_memory {
namespace {

#if SHOOTER_ASAN_SHADOW
constexpr unsigned long long kAsanLowShadowBegin = 0x7fff8000ull;
constexpr unsigned long long kAsanLowShadowEnd = 0x8fff7000ull;
#endif

// Half-open: `end` is the first address past the run. It can be 0x100000000, which needs more than
// 32 bits.
struct Range {
    u64 start, end;
    bool write;
};

struct Table {
    std::mutex mutex;
    u64 onlyStart = 0, onlyEnd = 0; // restriction, when onlyEnd is not 0
    std::vector<Range> ranges;      // sorted, readable only, adjacent ones with equal rights merged
    std::chrono::steady_clock::time_point loaded{};
    bool everLoaded = false;
};

Table& table() {
    static Table t;
    return t;
}

void load(Table& t) {
    // Cleared and time-stamped before the file is opened, so a failed open leaves an empty table
    // that refuses addresses, and the retry waits like any other reload.
    t.ranges.clear();
    t.loaded = std::chrono::steady_clock::now();
    t.everLoaded = true;
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long a = 0, b = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%llx-%llx %7s", &a, &b, perms) != 3) continue;
        if (perms[0] != 'r' || a >= 0x100000000ull) continue;
        b = std::min<unsigned long long>(b, 0x100000000ull);
#if SHOOTER_ASAN_SHADOW
        // The address sanitizer's low shadow is mapped readable, but an instrumented load from it
        // faults: it is never console memory.
        if (a < kAsanLowShadowEnd && b > kAsanLowShadowBegin) {
            // A mapping that straddles the shadow is split: the part below is stored here, and the
            // part above goes on through the normal path with `a` raised.
            if (a < kAsanLowShadowBegin) t.ranges.push_back({a, kAsanLowShadowBegin, perms[1] == 'w'});
            if (b > kAsanLowShadowEnd)
                a = kAsanLowShadowEnd;
            else
                continue;
        }
#endif
        bool w = perms[1] == 'w';
        // Runs with different rights stay apart, so a read-only 0x1000-0x2000 followed by a
        // writable 0x2000-0x3000 gives two entries and keeps `write` exact for both.
        if (!t.ranges.empty() && t.ranges.back().end == a && t.ranges.back().write == w)
            t.ranges.back().end = b;
        else
            t.ranges.push_back({a, b, w});
    }
    std::fclose(f);
    std::sort(t.ranges.begin(), t.ranges.end(),
              [](const Range& x, const Range& y) { return x.start < y.start; });
}

// The merged readable run [start, end) containing addr with at least the rights asked for; false
// when there is none.
bool find(Table& t, u64 addr, bool write, u64& start, u64& end) {
    // A restriction answers alone: the mappings are not consulted and `write` makes no difference.
    if (t.onlyEnd) {
        if (addr < t.onlyStart || addr >= t.onlyEnd) return false;
        start = t.onlyStart;
        end = t.onlyEnd;
        return true;
    }
    auto lookup = [&]() {
        // Finds the first run starting above `addr`; only the one before it can contain the
        // address. With runs at 0x1000 and 0x5000, address 0x4000 picks the first, and the `end`
        // test then decides.
        auto it = std::upper_bound(t.ranges.begin(), t.ranges.end(), addr,
                                   [](u64 a, const Range& r) { return a < r.start; });
        if (it == t.ranges.begin()) return false;
        --it;
        if (addr >= it->end || (write && !it->write)) return false;
        start = it->start;
        end = it->end;
        // Extend across adjacent mappings with the rights needed.
        for (auto next = it + 1; next != t.ranges.end() && next->start == end && (!write || next->write);
             ++next)
            end = next->end;
        return true;
    };
    if (t.everLoaded && lookup()) return true;
    auto now = std::chrono::steady_clock::now();
    // Limits the cost of repeated misses: within 5 ms of the last load a miss is final and the
    // file is not parsed again.
    if (!t.everLoaded || now - t.loaded > std::chrono::milliseconds(5)) {
        load(t);
        return lookup();
    }
    return false;
}

bool check(u32 addr, u32 size, bool write) {
    // Null is refused whatever is mapped or restricted.
    if (addr == 0) return false;
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    u64 start = 0, end = 0;
    if (!find(t, addr, write, start, end)) return false;
    // Summed in 64 bits so it cannot wrap: 0xFFFFFFF0 + 0x20 is 0x100000010, past any mapped end,
    // where 32 bits would give 0x10 and pass.
    if (static_cast<u64>(addr) + size <= end) return true;
    if (t.onlyEnd) return false;
    // The range may run into a mapping that appeared since the table was read.
    auto now = std::chrono::steady_clock::now();
    // `find` may have hit in an old copy without reloading; if it has just reloaded, this test
    // fails and the file is not read twice.
    if (now - t.loaded > std::chrono::milliseconds(5)) {
        load(t);
        if (find(t, addr, write, start, end) && static_cast<u64>(addr) + size <= end) return true;
    }
    return false;
}

} // namespace

void restrict_to(const void* base, u32 size) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.onlyStart = reinterpret_cast<uintptr_t>(base);
    // Size 0 lifts the restriction, as `onlyEnd` at 0 means none.
    t.onlyEnd = size ? t.onlyStart + size : 0;
}

const u8* readable(u32 addr, u32 size) {
    return check(addr, size, false) ? reinterpret_cast<const u8*>(static_cast<uintptr_t>(addr)) : nullptr;
}

u8* writable(u32 addr, u32 size) {
    return check(addr, size, true) ? reinterpret_cast<u8*>(static_cast<uintptr_t>(addr)) : nullptr;
}

u32 readable_extent(u32 addr) {
    if (addr == 0) return 0;
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    u64 start = 0, end = 0;
    if (!find(t, addr, false, start, end)) return 0;
    // For mappings the difference always fits, with `addr` at least 1 and `end` at most
    // 0x100000000; a restricted range may end higher, hence the clamp.
    return static_cast<u32>(std::min<u64>(end - addr, 0xFFFFFFFFu));
}

} // namespace platform::console_memory
