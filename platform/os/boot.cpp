// Start-up of the layer, the arena and the low memory that console threads' host stacks use.
//
// Everything here may run before `main` (the engine allocator's first call boots the layer from a
// static constructor), so the state is constant-initialised and nothing allocates with operator
// new: the arena and the stacks come from mmap.

#include "platform/os/kernel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

#if defined(SHOOTER_SANITIZE) || defined(__SANITIZE_ADDRESS__)
#define OS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OS_SANITIZED 1
#endif
#endif
#ifndef OS_SANITIZED
#define OS_SANITIZED 0
#endif

namespace platform {
namespace os_detail {

constinit Kernel g_k;
constinit thread_local OSThreadImpl* tls_impl = nullptr;
constinit thread_local bool tls_irq = false;

namespace {

constinit KernelLock s_bootLock;

constexpr size_t PAGE = 4096;
// Under AddressSanitizer everything from 0x7fff8000 up to far above 4 GiB is shadow memory.
constexpr uintptr_t LOW_LIMIT = OS_SANITIZED ? 0x7fff0000u : 0x100000000ull;

struct FreeStack {
    u8* base;
    size_t bytes;
};
constexpr int MAX_FREE_STACKS = 64;
constinit FreeStack s_freeStacks[MAX_FREE_STACKS] = {};
constinit int s_freeStackCount = 0;

bool below_limit(const void* p, size_t bytes) {
    return reinterpret_cast<uintptr_t>(p) + bytes <= LOW_LIMIT;
}

u64 round_up(u64 v, u64 a) {
    return (v + a - 1) & ~(a - 1);
}

} // namespace

void* map_low(size_t bytes, bool reportFailure) {
    constexpr int prot = PROT_READ | PROT_WRITE;
    constexpr int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* p = mmap(nullptr, bytes, prot, flags | MAP_32BIT, -1, 0);
    if (p != MAP_FAILED) {
        if (below_limit(p, bytes)) return p;
        munmap(p, bytes);
    }
    // MAP_32BIT only searches the second GiB: look for room elsewhere below the limit.
    for (uintptr_t a = 0x10000000u; a + bytes <= LOW_LIMIT; a += 0x1000000u) {
        p = mmap(reinterpret_cast<void*>(a), bytes, prot, flags | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) continue;
        if (reinterpret_cast<uintptr_t>(p) == a) return p;
        munmap(p, bytes); // an old kernel took the address as a hint only
    }
    if (reportFailure) host_error("OS: cannot map %zu bytes below 4 GiB (%s)", bytes, std::strerror(errno));
    return nullptr;
}

size_t host_stack_bytes(bool mainThread) {
    // The console main thread runs the game's main (and the tests), so it gets a host-sized stack;
    // other console threads get a generous multiple of their console stacks.
    if (mainThread) return (OS_SANITIZED ? 16u : 8u) << 20;
    return (OS_SANITIZED ? 2u : 1u) << 20;
}

u8* take_host_stack(size_t bytes) {
    for (int i = 0; i < s_freeStackCount; ++i) {
        if (s_freeStacks[i].bytes == bytes) {
            u8* base = s_freeStacks[i].base;
            s_freeStacks[i] = s_freeStacks[--s_freeStackCount];
            return base;
        }
    }
    void* p = map_low(bytes, true);
    if (!p) return nullptr;
    mprotect(p, PAGE, PROT_NONE); // overflow faults instead of running into a neighbour
    return static_cast<u8*>(p);
}

void give_host_stack(u8* stack, size_t bytes) {
    if (!stack) return;
    if (s_freeStackCount < MAX_FREE_STACKS) {
        s_freeStacks[s_freeStackCount++] = {stack, bytes};
        return;
    }
    munmap(stack, bytes);
}

} // namespace os_detail

using namespace os_detail;

void os_boot(const OsConfig& config) {
    s_bootLock.lock();
    if (!g_k.booted.load(std::memory_order_acquire)) {
        u64 bytes = round_up(config.arenaBytes ? config.arenaBytes : OsConfig{}.arenaBytes, PAGE);
        void* arena = bytes <= 0xC0000000ull ? map_low(bytes, true) : nullptr;
        if (!arena) {
            host_error("OS: the arena of %llu bytes cannot be mapped below 4 GiB",
                       static_cast<unsigned long long>(bytes));
            std::abort();
        }
        {
            Guard g;
            g_k.arenaBase = static_cast<u8*>(arena);
            g_k.arenaSize = bytes;
            g_k.arenaLo = g_k.arenaBase;
            g_k.arenaHi = g_k.arenaBase + bytes;
            init_clock(config.clock);
        }
        g_k.booted.store(true, std::memory_order_release);
    } else {
        Guard g;
        if (config.clock != g_k.clock) {
            if (g_k.consoleStarted)
                host_error("OS: the clock mode cannot change once console threads have run");
            else
                init_clock(config.clock);
        }
        if (round_up(config.arenaBytes, PAGE) != g_k.arenaSize)
            host_error("OS: the arena is already mapped with %llu bytes; %llu bytes asked later",
                       static_cast<unsigned long long>(g_k.arenaSize),
                       static_cast<unsigned long long>(config.arenaBytes));
    }
    s_bootLock.unlock();
}

bool os_booted() {
    return g_k.booted.load(std::memory_order_acquire);
}

ClockMode clock_mode() {
    return g_k.clock;
}

[[noreturn]] void address_overflow(const void* p) {
    host_error("address %p does not fit in a 32-bit word: memory was obtained outside the arena", p);
    std::abort();
}

} // namespace platform

using namespace platform;
using namespace platform::os_detail;

void OSInit() {
    if (!os_booted()) os_boot(OsConfig{});
}

void* OSGetArenaLo() {
    OSInit();
    Guard g;
    return g_k.arenaLo;
}

void* OSGetArenaHi() {
    OSInit();
    Guard g;
    return g_k.arenaHi;
}

void OSSetArenaLo(void* addr) {
    OSInit();
    Guard g;
    g_k.arenaLo = static_cast<u8*>(addr);
}

void OSSetArenaHi(void* addr) {
    OSInit();
    Guard g;
    g_k.arenaHi = static_cast<u8*>(addr);
}

namespace {
u32 checked_align(const char* who, u32 align) {
    if (align == 0) return 1;
    if ((align & (align - 1)) == 0) return align;
    u32 a = 1;
    while (a < align && a < 0x80000000u)
        a <<= 1;
    host_error("%s: alignment %u is not a power of two; using %u", who, align, a);
    return a;
}
} // namespace

// Both ends refuse a request that would cross the other end (the pieces would overlap) and
// return null.
void* OSAllocFromArenaLo(u32 size, u32 align) {
    OSInit();
    align = checked_align("OSAllocFromArenaLo", align);
    Guard g;
    uintptr_t lo = reinterpret_cast<uintptr_t>(g_k.arenaLo);
    uintptr_t hi = reinterpret_cast<uintptr_t>(g_k.arenaHi);
    uintptr_t p = (lo + align - 1) & ~uintptr_t(align - 1);
    uintptr_t end = (p + size + align - 1) & ~uintptr_t(align - 1);
    if (p < lo || end < p || end > hi) {
        g.unlock();
        host_error("OSAllocFromArenaLo: %u bytes do not fit in the arena", size);
        return nullptr;
    }
    g_k.arenaLo = reinterpret_cast<u8*>(end);
    return reinterpret_cast<void*>(p);
}

void* OSAllocFromArenaHi(u32 size, u32 align) {
    OSInit();
    align = checked_align("OSAllocFromArenaHi", align);
    Guard g;
    uintptr_t lo = reinterpret_cast<uintptr_t>(g_k.arenaLo);
    uintptr_t hi = reinterpret_cast<uintptr_t>(g_k.arenaHi) & ~uintptr_t(align - 1);
    if (hi < lo || hi - lo < size) {
        g.unlock();
        host_error("OSAllocFromArenaHi: %u bytes do not fit in the arena", size);
        return nullptr;
    }
    uintptr_t p = (hi - size) & ~uintptr_t(align - 1);
    if (p < lo) {
        g.unlock();
        host_error("OSAllocFromArenaHi: %u bytes do not fit in the arena", size);
        return nullptr;
    }
    g_k.arenaHi = reinterpret_cast<u8*>(p);
    return reinterpret_cast<void*>(p);
}
