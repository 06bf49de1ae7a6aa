// The library's main-memory heap and the allocator of the auxiliary audio memory.
#include "lib/audio/sndsys.h"
#include "lib/audio/sndutil.h"

#include "platform/os/os.h"

#include <cstring>

namespace {

// Two first-fit allocators share one scheme: a table of blocks sorted by address, searched gap by
// gap from the bottom. The main heap lives inside the memory given to SNDMEMI_init, with a header
// at the bottom, data above it and 8-byte descriptors growing down from the top. The audio-memory
// allocator keeps its table in a block of that heap, so SNDMEMI_init has to come before
// SNDARAM_init, and SNDARAM_restore before SNDMEMI_restore. SNDARAM_setpool sets the range it
// hands out.
SNDMEMHEADER* s_heap = nullptr;

constexpr int kHeaderBytes = static_cast<int>(sizeof(SNDMEMHEADER));

struct Desc {
    s32 offset; // from the data base
    s32 size;
};

// Descriptor i (0 = the last 8 bytes of the heap, then downward). Read and written bytewise: the
// heap end need not be aligned.
Desc loadDesc(int i) {
    Desc d;
    std::memcpy(&d, s_heap->desc0.get() - i * 8, sizeof d);
    return d;
}
void storeDesc(int i, Desc d) {
    std::memcpy(s_heap->desc0.get() - i * 8, &d, sizeof d);
}

int blockCount() {
    // The header holds the number of blocks negated, so allocating decrements it and freeing
    // increments it.
    return -s_heap->count;
}

s32 roundUp(s32 v, s32 unit) {
    return (v + unit - 1) / unit * unit;
}

} // namespace

void SNDMEMI_init(void* heap, int size) {
    // Header words are accessed in place: start on a word boundary.
    u8* base = static_cast<u8*>(heap);
    if (base != nullptr) {
        const int skip = static_cast<int>((4 - reinterpret_cast<uintptr_t>(base) % 4) % 4);
        base += skip;
        size -= skip;
    }
    if (base == nullptr || size < kHeaderBytes + 64) {
        OSReport("SNDMEMI_init: no usable heap (%p, %d bytes)\n", heap, size);
        s_heap = nullptr;
        return;
    }
    s_heap = reinterpret_cast<SNDMEMHEADER*>(base);
    // Block offsets are multiples of 16, so aligning the base to 16 aligns each returned block as
    // well.
    const uintptr_t data = (reinterpret_cast<uintptr_t>(base) + kHeaderBytes + 15) & ~uintptr_t{15};
    s_heap->database = reinterpret_cast<u8*>(data);
    s_heap->desc0 = base + size - 8;
    s_heap->size = size;
    s_heap->datalimit = size - 47;
    s_heap->lowestfree = size - 15;
    s_heap->count = 0;
}

bool SNDMEMI_constrain(s32* start, s32* end) {
    if (*end > s_heap->datalimit) *end = s_heap->datalimit;
    return *end > *start;
}

void* SNDMEMI_allocz(int size) {
    // Sizes above the heap's are refused before the rounding, which would overflow near the top of
    // int.
    if (s_heap == nullptr || size < 0 || size > s_heap->size) return nullptr;
    const s32 n = roundUp(size, 16);
    const int count = blockCount();

    // First fit by address: before block 0, between blocks, after the last one.
    int insertAt = -1;
    s32 offset = 0;
    for (int i = 0; i <= count; i++) {
        // With blocks at 0 (32 bytes) and 64 (16 bytes), a request for 20 bytes rounds to 32,
        // finds no room before block 0 and takes the gap from 32 to 64 as block 1.
        s32 start = i == 0 ? 0 : loadDesc(i - 1).offset + loadDesc(i - 1).size;
        s32 end = i < count ? loadDesc(i).offset : s_heap->datalimit;
        if (!SNDMEMI_constrain(&start, &end)) continue;
        if (end - start >= n) {
            insertAt = i;
            offset = start;
            break;
        }
    }
    if (insertAt < 0) return nullptr;

    // Copied from the far end so that no descriptor is overwritten before it has moved.
    for (int i = count; i > insertAt; i--)
        storeDesc(i, loadDesc(i - 1));
    storeDesc(insertAt, Desc{offset, n});
    s_heap->count--;
    s_heap->datalimit -= 8;
    const s32 free = s_heap->datalimit - (offset + n);
    if (free < s_heap->lowestfree) s_heap->lowestfree = free;
    return s_heap->database.get() + offset;
}

void SNDMEMI_free(void* p) {
    if (s_heap == nullptr || p == nullptr) return;
    // A pointer that starts no block matches nothing and is ignored.
    const intptr_t offset = static_cast<u8*>(p) - s_heap->database.get();
    const int count = blockCount();
    for (int i = 0; i < count; i++) {
        if (loadDesc(i).offset != offset) continue;
        for (int j = i; j + 1 < count; j++)
            storeDesc(j, loadDesc(j + 1));
        s_heap->count++;
        s_heap->datalimit += 8;
        return;
    }
}

int SNDMEM_gethighwater() {
    if (s_heap == nullptr) return 0;
    return static_cast<int>(static_cast<s64>(s_heap->size - s_heap->lowestfree) * 100 / s_heap->size);
}

int SNDMEMI_restore() {
    const int highwater = SNDMEM_gethighwater();
    s_heap = nullptr;
    return highwater;
}

// --- audio memory -----------------------------------------------------------------------------

SNDARAMSTATE sndaram;

void SNDARAM_init(int maxblocks) {
    SNDSYS_entercritical();
    // The old table goes back to the heap first; if the new one cannot be had, maxblocks is 0 and
    // SNDARAM_alloc returns 0.
    SNDMEMI_free(sndaram.blocks);
    sndaram.blocks = maxblocks > 0 ? static_cast<SNDARAMBLOCK*>(SNDMEMI_allocz(maxblocks * 8)) : nullptr;
    sndaram.maxblocks = static_cast<u16>(sndaram.blocks ? maxblocks : 0);
    sndaram.count = 0;
    SNDSYS_leavecritical();
}

void SNDARAM_setpool(unsigned start, int size) {
    unsigned s = start < 32 ? 32 : start;
    // Start rounds up and end rounds down to 32-byte units: start 100 with size 1000 gives units 4
    // to 34. Unit 0 stays out, so address 0 can mean failure.
    sndaram.poolstart = (s + 31) / 32;
    sndaram.poolend = static_cast<u32>((static_cast<u64>(start) + static_cast<u32>(size)) / 32);
}

bool SNDARAM_constrain(u32* start, u32* end) {
    if (*start < sndaram.poolstart) *start = sndaram.poolstart;
    if (*end > sndaram.poolend) *end = sndaram.poolend;
    return *end > *start;
}

unsigned SNDARAM_alloc(int bytes) {
    if (sndaram.blocks == nullptr || bytes <= 0 || sndaram.count >= sndaram.maxblocks) return 0;
    const u32 length = static_cast<u32>((static_cast<u64>(bytes) + 31) / 32);
    const int count = sndaram.count;
    for (int i = 0; i <= count; i++) {
        u32 start = i == 0 ? sndaram.poolstart : sndaram.blocks[i - 1].start + sndaram.blocks[i - 1].length;
        u32 end = i < count ? sndaram.blocks[i].start : sndaram.poolend;
        // The constrain call must come first: it proves end above start, without which the
        // unsigned difference would wrap.
        if (!SNDARAM_constrain(&start, &end) || end - start < length) continue;
        for (int j = count; j > i; j--)
            sndaram.blocks[j] = sndaram.blocks[j - 1];
        sndaram.blocks[i] = SNDARAMBLOCK{start, length};
        sndaram.count++;
        return start * 32;
    }
    return 0;
}

void SNDARAM_free(unsigned address) {
    const u32 start = address / 32;
    for (int i = 0; i < sndaram.count; i++) {
        if (sndaram.blocks[i].start != start) continue;
        for (int j = i; j + 1 < sndaram.count; j++)
            sndaram.blocks[j] = sndaram.blocks[j + 1];
        sndaram.count--;
        return;
    }
}

void SNDARAM_restore() {
    SNDSYS_entercritical();
    SNDMEMI_free(sndaram.blocks);
    // Cleared so that a later SNDARAM_init does not free the table again.
    sndaram.blocks = nullptr;
    sndaram.count = 0;
    sndaram.maxblocks = 0;
    SNDSYS_leavecritical();
}
