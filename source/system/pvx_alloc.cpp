// The engine allocator: start-up, the small-block pools and the routes to the heaps.

#include "source/system/pvx_alloc.h"

#include "lib/system/mem.h"
#include "lib/system/mem_poison.h"
#include "platform/os/os.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

MemPool g_smallPool[g_numSmallPools];
char* VMStartLoc = nullptr;
char* VMEndLoc = nullptr;

namespace {

// Block size in words and block count of each pool, smallest first.
struct PoolShape {
    int blockWords;
    int blockCount;
};
constexpr PoolShape kPoolShapes[g_numSmallPools] = {{1, 928}, {2, 544}, {4, 3328}, {8, 3680}, {16, 5088}};
constexpr const char* kPoolId = "source/system/sys_mempool:39";
constexpr u8 kPoolFill = 0xAA;

// Per pool: every map word below this one is known to be full, so the scan for the first free
// block (from word 0, bit 0) may start here.
int g_poolScanFrom[g_numSmallPools];

// The address range all pools lie in (empty until the pools are built), and each pool's blocks.
std::atomic<uintptr_t> g_poolsLo{0};
std::atomic<uintptr_t> g_poolsHi{0};
uintptr_t g_poolStart[g_numSmallPools];
uintptr_t g_poolBytes[g_numSmallPools];

constinit thread_local int g_classid = 0;
constinit thread_local const char* g_memLabel = nullptr;

// Start-up states. Allocations made while the start-up runs (by the operating-system layer it
// boots, on this or another thread) are served from the start-up heap.
enum : int { INIT_NONE, INIT_BOOT_HEAP, INIT_RUNNING, INIT_DONE };
std::atomic<int> g_initState{INIT_NONE};

// Start-up heap (class 1). Static data, so below 4 GiB like the arena.
alignas(64) u8 g_bootHeap[2u << 20];

// The auxiliary RAM the audio system keeps for itself; the virtual-memory window is 8 MiB less this.
constexpr u32 kAuxRamReservedBase = 0x4000;
constexpr u32 kVMWindowBytes = (8u << 20) - kAuxRamReservedBase;
constexpr u32 kVMWindowAlign = 32;

void out_of_memory(const char* what, int size) {
    std::printf("\nMEMORY ALLOCATION ERROR: %s failed for %d bytes. Out of memory?\n\n", what, size);
    std::fflush(stdout);
}

// A heap block with the engine allocator's placement rules: the low-end bit 0x80 is removed, and a
// request above 256 bytes goes to the top unless that bit was given.
void* heap_alloc(const char* id, int size, int align, int flags, int classid, const char* what) {
    int heapFlags = flags & ~PVX_FLAG_LOW;
    if (size > 256 && !(flags & PVX_FLAG_LOW)) heapFlags |= PVX_FLAG_TOP;
    void* p = MEM_allocalign(id, size, align, 0, classid | heapFlags);
    if (!p) {
        out_of_memory(what, size);
        return nullptr;
    }
    std::memset(p, 0, static_cast<size_t>(size));
    return p;
}

// Any allocation before the main heap exists.
void* boot_alloc(const char* id, int size, int align) {
    void* p = MEM_allocalign(id, size, align, 0, PVX_BOOT_CLASS);
    if (!p) {
        out_of_memory("MEM_alloc", size);
        return nullptr;
    }
    std::memset(p, 0, static_cast<size_t>(size));
    return p;
}

void build_pools() {
    for (int i = 0; i < g_numSmallPools; ++i) {
        MemPool& pool = g_smallPool[i];
        pool.blockWords = kPoolShapes[i].blockWords;
        pool.blockCount = kPoolShapes[i].blockCount;
        pool.bitmapWords = pool.blockCount / 32;
        const int blockBytes = pool.blockCount * pool.blockSize();
        u8* storage = static_cast<u8*>(
            heap_alloc(kPoolId, blockBytes + pool.bitmapWords * 4, 64, PVX_FLAG_CLASSALIGN, 0, "MEM_alloc"));
        if (!storage) {
            pool.blockCount = 0;
            pool.bitmapWords = 0;
            continue;
        }
        pool.storage = storage;
        pool.bitmap = reinterpret_cast<u32*>(storage + blockBytes);
        std::memset(storage, kPoolFill, static_cast<size_t>(blockBytes));
        pool.Reset();
    }
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < g_numSmallPools; ++i) {
        const MemPool& pool = g_smallPool[i];
        if (!pool.storage) continue;
        g_poolStart[i] = reinterpret_cast<uintptr_t>(pool.storage);
        g_poolBytes[i] = size_t(pool.blockCount) * size_t(pool.blockSize());
        lo = std::min(lo, g_poolStart[i]);
        hi = std::max(hi, g_poolStart[i] + g_poolBytes[i]);
    }
    if (hi) {
        g_poolsHi.store(hi, std::memory_order_relaxed);
        g_poolsLo.store(lo, std::memory_order_release);
    }
}

void run_mallocinit() {
    // The start-up heap first, so that the operating-system layer's own set-up can allocate.
    MEMCLASS_create(PVX_BOOT_CLASS, "BOOT", g_bootHeap, sizeof g_bootHeap, 32, 32, 0, false, false, true);
    g_initState.store(INIT_RUNNING, std::memory_order_release);

    OSInit();
    SetupVM();
    u8* hi = static_cast<u8*>(OSGetArenaHi());
    u8* lo = static_cast<u8*>(OSGetArenaLo());
    // The console started its disc, video and controller services here. On this host they depend on
    // the program's options (disc directory, TV format, input script), parsed in `main` after the
    // static constructors that make the first allocation, so the host entry point starts them
    // (platform/host) before the game runs.
    long long bytes = hi > lo ? static_cast<long long>(hi - lo) : 0;
    if (bytes > INT_MAX) bytes = INT_MAX & ~63;
    if (MEM_initadr(lo, static_cast<int>(bytes))) {
        // The heap owns the arena now: later arena requests must fail rather than overlap it.
        OSSetArenaLo(lo + bytes);
    } else {
        std::printf("\nMEMORY ALLOCATION ERROR: no main heap over the arena %p-%p\n\n",
                    static_cast<void*>(lo), static_cast<void*>(hi));
        std::fflush(stdout);
    }
    build_pools();
    // CALL SITE: the graphics library's allocation hooks (CScreenPrism::MemInit) are installed here
    // once the screen exists.
    g_initState.store(INIT_DONE, std::memory_order_release);
}

// Runs the start-up if nobody has; returns once allocation may go on (to the start-up heap while
// the start-up still runs).
void start_memory() {
    int expected = INIT_NONE;
    if (g_initState.compare_exchange_strong(expected, INIT_BOOT_HEAP, std::memory_order_acq_rel)) {
        run_mallocinit();
        return;
    }
    while (g_initState.load(std::memory_order_acquire) == INIT_BOOT_HEAP)
        std::this_thread::yield();
}

inline bool memory_ready() {
    if (g_initState.load(std::memory_order_acquire) == INIT_DONE) [[likely]]
        return true;
    start_memory();
    return g_initState.load(std::memory_order_acquire) == INIT_DONE;
}

int first_pool_for(int size) {
    if (size <= 4) return 0;
    if (size <= 8) return 1;
    if (size <= 16) return 2;
    if (size <= 32) return 3;
    return 4;
}

// Who touches the pools' free maps. Console threads hold the one CPU in turn: the operating system
// runs exactly one at a time and hands the CPU over with full synchronisation, so on a console thread
// (or in an interrupt handler, which runs on the CPU too) the maps need no lock. Host threads never
// touch them: their small requests go to the heap, and a pool block they free is pushed onto its
// pool's lock-free list of remote frees, which the next console allocation from that pool applies.
inline bool on_console_cpu() {
    return OSGetCurrentThread() != nullptr;
}

// Per pool: the address of the last block pushed by a host thread; each block on the list holds the
// address of the next in its first word.
std::atomic<u32> g_remoteFrees[g_numSmallPools];

constexpr int kPoolShift[g_numSmallPools] = {2, 3, 4, 5, 6}; // log2 of the block sizes

size_t block_index(int i, const void* block) {
    return static_cast<size_t>(static_cast<const u8*>(block) - g_smallPool[i].storage) >> kPoolShift[i];
}

// Marks a block free in its map. On the CPU only. 0 (reported) when it was free already.
int release_block(int i, size_t index, const void* shown) {
    MemPool& pool = g_smallPool[i];
    const size_t j = index / 32;
    const u32 bit = 1u << (index % 32);
    if (pool.bitmap[j] & bit) [[unlikely]] {
        std::fprintf(stderr, "Pvx_free: refused %p: its %d-byte pool block is free already (freed twice)\n",
                     shown, pool.blockSize());
        return 0;
    }
    mem_poison(pool.storage + (index << kPoolShift[i]), static_cast<size_t>(pool.blockSize()));
    pool.bitmap[j] |= bit;
    --pool.inUse;
    if (static_cast<int>(j) < g_poolScanFrom[i]) g_poolScanFrom[i] = static_cast<int>(j);
    return 1;
}

// Applies the frees host threads pushed since. A block pushed twice ends the walk at its second
// visit (reported as freed twice), so a list tied into a loop by a double free cannot hang here.
void apply_remote_frees(int i) {
    u32 list = g_remoteFrees[i].exchange(0, std::memory_order_acquire);
    const MemPool& pool = g_smallPool[i];
    while (list) {
        u8* block = reinterpret_cast<u8*>(static_cast<uintptr_t>(list));
        const size_t index = block_index(i, block);
        u32 next = 0;
        // A block that is free already (pushed twice) holds no link any more.
        if (!(pool.bitmap[index / 32] & (1u << (index % 32)))) std::memcpy(&next, block, sizeof next);
        if (!release_block(i, index, block)) break;
        list = next;
    }
}

// The first free block of the first pool, from the smallest that fits, that has one.
void* alloc_small(int size, int* poolIndex) {
    for (int i = first_pool_for(size); i < g_numSmallPools; ++i) {
        if (g_remoteFrees[i].load(std::memory_order_relaxed)) apply_remote_frees(i);
        MemPool& pool = g_smallPool[i];
        for (int j = g_poolScanFrom[i]; j < pool.bitmapWords; ++j) {
            const u32 bits = pool.bitmap[j];
            if (!bits) continue;
            const int k = __builtin_ctz(bits);
            pool.bitmap[j] = bits & (bits - 1);
            ++pool.inUse;
            g_poolScanFrom[i] = j;
            u8* p = pool.storage + (static_cast<size_t>(j * 32 + k) << kPoolShift[i]);
            mem_unpoison(p, static_cast<size_t>(pool.blockSize()));
            *poolIndex = i;
            return p;
        }
        g_poolScanFrom[i] = pool.bitmapWords;
    }
    return nullptr;
}

int pool_of(const void* block) {
    // One test rejects everything outside the pools (most frees); the low bound is published last.
    const uintptr_t lo = g_poolsLo.load(std::memory_order_acquire);
    if (reinterpret_cast<uintptr_t>(block) - lo >= g_poolsHi.load(std::memory_order_relaxed) - lo) return -1;
    for (int i = 0; i < g_numSmallPools; ++i)
        if (reinterpret_cast<uintptr_t>(block) - g_poolStart[i] < g_poolBytes[i]) return i;
    return -1;
}

// Clears a pool block with stores of its fixed size.
void zero_block(int i, void* p) {
    switch (i) {
    case 0:
        std::memset(p, 0, 4);
        break;
    case 1:
        std::memset(p, 0, 8);
        break;
    case 2:
        std::memset(p, 0, 16);
        break;
    case 3:
        std::memset(p, 0, 32);
        break;
    default:
        std::memset(p, 0, 64);
        break;
    }
}

// Frees the pool block that holds `block` (which may point inside it).
int free_small(int i, void* block) {
    const size_t index = block_index(i, block);
    if (on_console_cpu()) return release_block(i, index, block);
    u8* start = g_smallPool[i].storage + (index << kPoolShift[i]);
    const u32 self = static_cast<u32>(reinterpret_cast<uintptr_t>(start));
    u32 head = g_remoteFrees[i].load(std::memory_order_relaxed);
    do {
        std::memcpy(start, &head, sizeof head);
    } while (!g_remoteFrees[i].compare_exchange_weak(head, self, std::memory_order_release,
                                                     std::memory_order_relaxed));
    return 1;
}

} // namespace

void MemPool::Reset() {
    for (int j = 0; j < bitmapWords; ++j)
        bitmap[j] = 0xFFFFFFFFu;
    inUse = 0;
    const int i = static_cast<int>(this - g_smallPool);
    if (i >= 0 && i < g_numSmallPools) g_poolScanFrom[i] = 0;
    mem_poison(storage, static_cast<size_t>(blockCount) * static_cast<size_t>(blockSize()));
}

void mallocinit() {
    memory_ready();
}

bool Pvx_meminitialized() {
    return g_initState.load(std::memory_order_acquire) == INIT_DONE;
}

int SetupVM() {
    void* window = OSAllocFromArenaHi(kVMWindowBytes, kVMWindowAlign);
    VMStartLoc = static_cast<char*>(window);
    VMEndLoc = window ? static_cast<char*>(window) + kVMWindowBytes : nullptr;
    return 1;
}

void* Pvx_alloc(const char* id, int size, int flags) {
    if (!memory_ready()) [[unlikely]]
        return boot_alloc(id, size, 64);
    if (static_cast<unsigned>(size) <= static_cast<unsigned>(g_maxSmallSize) && on_console_cpu()) {
        int pool = 0;
        if (void* p = alloc_small(size, &pool)) {
            // The whole block, so that a block resized within its pool's size reads zero too.
            zero_block(pool, p);
            return p;
        }
    }
    return heap_alloc(id, size, 64, flags, g_classid, "MEM_alloc");
}

void* Pvx_allocalign(const char* id, int size, int align, int flags) {
    const int alignment = align < 64 ? 64 : align;
    if (!memory_ready()) [[unlikely]]
        return boot_alloc(id, size, alignment);
    return heap_alloc(id, size, alignment, flags, g_classid, "MEM_allocalign");
}

int Pvx_free(void* block) {
    if (!block) return 1;
    const int pool = pool_of(block);
    if (pool >= 0) return free_small(pool, block);
    return MEM_free(block);
}

void* Pvx_realloc(const char* id, void* block, int size, int flags) {
    if (!block) return Pvx_alloc(id, size, flags);
    const int pool = pool_of(block);
    const int old = pool >= 0 ? g_smallPool[pool].blockSize() : MEM_size(block);
    if (old < 0) return nullptr;
    if (old == size) return block;
    void* fresh = Pvx_alloc(id, size, flags);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, static_cast<size_t>(size < old ? size : old));
    Pvx_free(block);
    return fresh;
}

int Pvx_setclassid(int classid) {
    const int previous = g_classid;
    g_classid = classid;
    return previous;
}

void Pvx_setallocid(const char* id) {
    g_memLabel = id;
}
const char* Pvx_getallocid() {
    return g_memLabel;
}

void* Pvx_charfill(void* dst, int count, int value) {
    if (dst && count > 0) std::memset(dst, value & 0xFF, static_cast<size_t>(count));
    return dst;
}

void Pvx_intfill(void* dst, unsigned bytes, int value) {
    if (!dst) return;
    u8* d = static_cast<u8*>(dst);
    const u32 v = static_cast<u32>(value);
    for (unsigned i = 0; i < bytes / 4; ++i)
        std::memcpy(d + i * 4, &v, 4);
}
