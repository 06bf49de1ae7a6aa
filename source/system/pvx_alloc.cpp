// The engine allocator: start-up, the small-block pools and the routes to the heaps.

#include "source/system/pvx_alloc.h"
#include "source/system/program.h"

#include "lib/system/mem.h"
#include "lib/system/mem_poison.h"
#include "source/system/prism_memory.h"
#include "platform/os/os.h"

#include <algorithm>
#include <iterator>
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
// The co-op program's pools: no pool larger than the one above (the free stacks are sized by those).
constexpr PoolShape kCoopPoolShapes[g_numSmallPools] = {{1, 256}, {2, 256}, {4, 1536}, {8, 3072}, {16, 2560}};
constexpr const char* kPoolId = "source/system/sys_mempool:39";
constexpr u8 kPoolFill = 0xAA;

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

// --- pool state ------------------------------------------------------------------------------------
//
// Each pool keeps, beside the free map of its MemPool, a free list: in front, the one block freed
// last ("cached", see PoolHot), which the next allocation hands out again while it is still warm in
// the cache; behind it, a stack of the indices of the other free blocks. Blocks on the stack have
// their map bit set and their byte in g_stacked set; the cached block has neither, so that the
// common free and allocation touch neither the map nor the stack, and a free needs one byte to
// refuse a block that is free already. A free block's own bytes are never written (they stay
// poisoned in sanitizer builds); only a host thread's remote free writes a link into its block.

// What only the slow paths need, per pool.
struct PoolCold {
    uintptr_t start; // first block (0 when the pool could not be built)
    u16* slots;      // indices of the blocks on the stack; slots[count - 1] is handed out next
    u8* stacked;     // 1 per block while it is on the stack
    u32 count;       // blocks on the stack
};
PoolCold g_cold[g_numSmallPools];

constexpr int kPoolShift[g_numSmallPools] = {2, 3, 4, 5, 6}; // log2 of the block sizes

constexpr int kTotalBlocks = [] {
    int n = 0;
    for (const PoolShape& shape : kPoolShapes)
        n += shape.blockCount;
    return n;
}();
static_assert([] {
    for (int i = 0; i < g_numSmallPools; ++i)
        if (kCoopPoolShapes[i].blockCount > kPoolShapes[i].blockCount || kCoopPoolShapes[i].blockCount % 32 != 0)
            return false;
    return true;
}(), "the co-op pools fit the free stacks and keep whole bitmap words");
static_assert(std::all_of(std::begin(kPoolShapes), std::end(kPoolShapes),
                          [](const PoolShape& shape) { return shape.blockCount <= 65536; }),
              "block indices are kept in 16 bits");
u16 g_freeSlots[kTotalBlocks]; // the stacks of all pools, one after the other
u8 g_stacked[kTotalBlocks];

// The pools take about 500 KiB; the granule map covers up to 1 MiB.
constexpr size_t kMaxGranules = size_t(1) << (20 - pvx_pool::kGranuleShift);

} // namespace

namespace pvx_pool {
PoolHot g_hot[g_numSmallPools];
std::atomic<uintptr_t> g_lo{0};
std::atomic<uintptr_t> g_span{0};
u8 g_poolAt[kMaxGranules];
} // namespace pvx_pool

namespace {

using pvx_pool::g_hot;
using pvx_pool::PoolHot;

void build_pools() {
    for (int i = 0; i < g_numSmallPools; ++i) {
        MemPool& pool = g_smallPool[i];
        pool.blockWords = kPoolShapes[i].blockWords;
        pool.blockCount = PvxPoolBlockCount(i, IsCoopProgram());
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
    for (const MemPool& pool : g_smallPool) {
        if (!pool.storage) continue;
        lo = std::min(lo, reinterpret_cast<uintptr_t>(pool.storage));
        hi = std::max(hi,
                      reinterpret_cast<uintptr_t>(pool.storage) + size_t(pool.blockCount) * pool.blockSize());
    }
    if (!hi) return;
    if (((hi - lo) >> pvx_pool::kGranuleShift) > kMaxGranules) {
        // The heap placed the pools far apart: everything goes to the heap.
        std::printf("\nMEMORY ALLOCATION ERROR: the small-block pools spread over %lu bytes; not used\n\n",
                    static_cast<unsigned long>(hi - lo));
        std::fflush(stdout);
        for (int i = 0; i < g_numSmallPools; ++i) {
            g_hot[i].cached = 0;
            g_cold[i].count = 0;
        }
        return;
    }
    for (int i = 0; i < g_numSmallPools; ++i) {
        const MemPool& pool = g_smallPool[i];
        if (!pool.storage) continue;
        const uintptr_t first = reinterpret_cast<uintptr_t>(pool.storage) - lo;
        std::memset(pvx_pool::g_poolAt + (first >> pvx_pool::kGranuleShift), i + 1,
                    (size_t(pool.blockCount) * pool.blockSize()) >> pvx_pool::kGranuleShift);
        g_hot[i].stacked = reinterpret_cast<uintptr_t>(g_cold[i].stacked) - (first >> kPoolShift[i]);
    }
    pvx_pool::g_lo.store(lo, std::memory_order_relaxed);
    pvx_pool::g_span.store(hi - lo, std::memory_order_release);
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
    // The graphics library allocates through the engine allocator from its first allocation on.
    Prism_installMemory();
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

// --- who may touch the pools -----------------------------------------------------------------------
//
// Console threads hold the one CPU in turn: the operating system runs exactly one at a time and
// hands the CPU over with full synchronisation, so on a console thread (or in an interrupt handler,
// which runs on the CPU too) the pools need no lock. Host threads never touch them: their small
// requests go to the heap, and a pool block they free is pushed onto its pool's lock-free list of
// remote frees, which the next console allocation from that pool applies.
//
// A host thread that runs a console thread does so from its start until the console thread ends,
// and no other host thread ever becomes one, so a yes is kept in t_onCpu. Once the console thread
// has ended, its host thread still runs the destructors of its thread_local objects, while another
// console thread may hold the CPU: ConsoleLife forgets the yes at that point, so that those
// destructors free like a host thread. (The destructors of thread_local objects that the thread
// constructed after its first pool operation run before ConsoleLife's, in reverse order of
// construction; a console thread that ends while others go on must not keep small blocks in such
// objects.)

struct ConsoleLife {
    ~ConsoleLife() { pvx_pool::t_onCpu = false; }
};

bool ask_on_cpu() {
    // Null on a host thread, and in a handler that runs while the CPU is idle: no yes is kept then.
    if (OSGetCurrentThread() == nullptr) return false;
    static thread_local ConsoleLife life;
    (void)life;
    pvx_pool::t_onCpu = true;
    return true;
}

inline bool on_console_cpu() {
    return pvx_pool::t_onCpu || ask_on_cpu();
}

// --- pool operations (on the CPU unless said otherwise) -----------------------------------------------

inline size_t block_index(int i, uintptr_t block) {
    return (block - g_cold[i].start) >> kPoolShift[i];
}

// The cached block of pool i, 0 when none.
inline uintptr_t cached_block(int i) {
    return g_hot[i].cached & g_hot[i].mask;
}

inline bool is_free(int i, uintptr_t block) {
    return g_cold[i].stacked[block_index(i, block)] || cached_block(i) == block;
}

[[gnu::noinline, gnu::cold]] int report_double_free(int i, const void* shown) {
    std::fprintf(stderr, "Pvx_free: refused %p: its %d-byte pool block is free already (freed twice)\n",
                 shown, g_smallPool[i].blockSize());
    return 0;
}

// Moves the cached block of pool i onto its stack.
inline void push_cached(int i) {
    PoolCold& cold = g_cold[i];
    const size_t index = block_index(i, g_hot[i].cached);
    g_smallPool[i].bitmap[index / 32] |= 1u << (index % 32);
    cold.stacked[index] = 1;
    cold.slots[cold.count++] = static_cast<u16>(index);
    g_hot[i].cached = 0;
}

// Frees the block of pool i that holds `shown` (which may point inside it). 0 (reported) when it is
// free already.
inline int release_block(int i, const void* shown) {
    PoolHot& hot = g_hot[i];
    const uintptr_t block = reinterpret_cast<uintptr_t>(shown) & hot.mask;
    if (is_free(i, block)) [[unlikely]]
        return report_double_free(i, shown);
    if (hot.cached) push_cached(i);
    hot.cached = block;
    --g_smallPool[i].inUse;
    mem_poison(reinterpret_cast<void*>(block), size_t(1) << hot.shift);
    return 1;
}

// Applies the frees host threads pushed since. A block pushed twice ends the walk at its second
// visit (reported as freed twice), so a list tied into a loop by a double free cannot hang here.
[[gnu::noinline]] void apply_remote_frees(int i) {
    u32 list = g_hot[i].remote.exchange(0, std::memory_order_acquire);
    while (list) {
        const uintptr_t block = list;
        u32 next = 0;
        // A block that is free already (pushed twice) holds no link any more.
        if (!is_free(i, block)) std::memcpy(&next, reinterpret_cast<void*>(block), sizeof next);
        if (!release_block(i, reinterpret_cast<void*>(block))) break;
        list = next;
    }
}

// Hands out `block` of pool i, zero-filled.
inline void* hand_out(int i, uintptr_t block) {
    ++g_smallPool[i].inUse;
    u8* p = reinterpret_cast<u8*>(block);
    mem_unpoison(p, size_t(1) << g_hot[i].shift);
    pvx_pool::zero_block(g_hot[i], p);
    return p;
}

// Hands out the block on top of the stack of pool i (which is not empty).
inline void* pop_block(int i) {
    PoolCold& cold = g_cold[i];
    const u32 index = cold.slots[--cold.count];
    g_smallPool[i].bitmap[index / 32] &= ~(1u << (index % 32));
    cold.stacked[index] = 0;
    return hand_out(i, cold.start + (uintptr_t(index) << kPoolShift[i]));
}

// A block from pool `first` or, when it is full, from the next larger pool that has one, after the
// frees that host threads handed back; null when all are full.
inline void* alloc_small(int first) {
    for (int i = first; i < g_numSmallPools; ++i) {
        PoolHot& hot = g_hot[i];
        if (hot.remote.load(std::memory_order_relaxed)) apply_remote_frees(i);
        if (const uintptr_t block = cached_block(i)) {
            hot.cached = 0;
            return hand_out(i, block);
        }
        if (g_cold[i].count) return pop_block(i);
    }
    return nullptr;
}

// The pool whose blocks hold `block`, or -1; any thread.
int pool_of(const void* block) {
    const uintptr_t span = pvx_pool::g_span.load(std::memory_order_acquire);
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(block) - pvx_pool::g_lo.load(std::memory_order_relaxed);
    if (offset >= span) return -1;
    return int(pvx_pool::g_poolAt[offset >> pvx_pool::kGranuleShift]) - 1;
}

// A pool block freed on a host thread: onto its pool's list of remote frees.
int free_remote(int i, const void* shown) {
    PoolHot& hot = g_hot[i];
    const uintptr_t block = reinterpret_cast<uintptr_t>(shown) & hot.mask;
    const u32 self = static_cast<u32>(block);
    u32 head = hot.remote.load(std::memory_order_relaxed);
    do {
        std::memcpy(reinterpret_cast<void*>(block), &head, sizeof head);
    } while (
        !hot.remote.compare_exchange_weak(head, self, std::memory_order_release, std::memory_order_relaxed));
    return 1;
}

} // namespace

namespace pvx_pool {

constinit thread_local bool t_onCpu = false;

void* alloc_from_stack(size_t i, const char* id, int size, int flags) {
    // No remote frees here means that the cached block was missing.
    if (!g_hot[i].remote.load(std::memory_order_relaxed) && g_cold[i].count) [[likely]]
        return pop_block(int(i));
    return alloc_other(id, size, flags);
}

int free_to_stack(size_t i, void* block) {
    return release_block(int(i), block);
}

// A small request on the CPU whose pool is empty or has remote frees to apply, a small request on
// a host thread, a larger request, and everything before the pools exist.
void* alloc_other(const char* id, int size, int flags) {
    if (!memory_ready()) [[unlikely]]
        return boot_alloc(id, size, 64);
    if (static_cast<unsigned>(size) <= static_cast<unsigned>(g_maxSmallSize) && on_console_cpu())
        if (void* p = alloc_small(int(pvx_pool::pool_for(std::max(size, 1))))) return p;
    return heap_alloc(id, size, 64, flags, g_classid, "MEM_alloc");
}

// Null, heap blocks, and pool blocks freed on host threads or before this thread has asked whether
// it is a console thread.
int free_other(void* block) {
    const int i = pool_of(block);
    if (i >= 0) return on_console_cpu() ? release_block(i, block) : free_remote(i, block);
    if (!block) return 1;
    return MEM_free(block);
}

} // namespace pvx_pool

void MemPool::Reset() {
    for (int j = 0; j < bitmapWords; ++j)
        bitmap[j] = 0xFFFFFFFFu;
    inUse = 0;
    mem_poison(storage, static_cast<size_t>(blockCount) * static_cast<size_t>(blockSize()));
    const int i = static_cast<int>(this - g_smallPool);
    if (i < 0 || i >= g_numSmallPools) return;
    // Every block on the stack, the lowest handed out first.
    size_t first = 0;
    for (int k = 0; k < i; ++k)
        first += size_t(kPoolShapes[k].blockCount);
    const int count = std::min(blockCount, kPoolShapes[i].blockCount);
    PoolCold& cold = g_cold[i];
    cold.start = reinterpret_cast<uintptr_t>(storage);
    cold.slots = g_freeSlots + first;
    cold.stacked = g_stacked + first;
    cold.count = static_cast<u32>(count);
    for (int k = 0; k < count; ++k) {
        cold.slots[k] = static_cast<u16>(count - 1 - k);
        cold.stacked[k] = 1;
    }
    PoolHot& hot = g_hot[i];
    const int bytes = blockSize();
    hot.cached = 0;
    hot.shift = static_cast<u8>(kPoolShift[i]);
    hot.mask = ~uintptr_t(bytes - 1);
    if (bytes >= 16) {
        for (int k = 0; k < 3; ++k)
            hot.zero[k] = static_cast<u8>(std::min(16 * (k + 1), bytes - 16));
    } else {
        hot.zero[0] = static_cast<u8>(bytes - 4);
    }
}

void mallocinit() {
    memory_ready();
}

int PvxPoolBlockCount(int pool, bool coop) {
    if (pool < 0 || pool >= g_numSmallPools) return 0;
    return (coop ? kCoopPoolShapes : kPoolShapes)[pool].blockCount;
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

void* Pvx_allocalign(const char* id, int size, int align, int flags) {
    const int alignment = align < 64 ? 64 : align;
    if (!memory_ready()) [[unlikely]]
        return boot_alloc(id, size, alignment);
    return heap_alloc(id, size, alignment, flags, g_classid, "MEM_allocalign");
}

void* Pvx_realloc(const char* id, void* block, int size, int flags) {
    if (!block) return Pvx_alloc(id, size, flags);
    const int pool = pool_of(block);
    const int old = pool >= 0 ? g_smallPool[pool].blockSize() : MEM_size(block);
    if (old < 0) return nullptr;
    if (old == size) return block;
    // A pointer inside a pool block has only the rest of the block behind it.
    const int readable =
        pool >= 0 ? old - int(reinterpret_cast<uintptr_t>(block) & (uintptr_t(old) - 1)) : old;
    void* fresh = Pvx_alloc(id, size, flags);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, static_cast<size_t>(std::min(size, readable)));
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
