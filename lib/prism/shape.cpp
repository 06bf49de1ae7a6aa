// Shape files: the bits-per-texel table, directory names, chain walks and sizes.

#include "lib/prism/shape_internal.h"

#include "lib/system/mem.h"

#include <climits>
#include <cstring>

namespace {

using namespace PrismInternal::shape;

// Reads shape files in place: a directory of four-byte names and offsets leads to entries, and
// each entry can start a chain of attachments such as a palette, hotspots or a long name. Lookups
// walk that chain through FindInChain and SHAPE_next. SHAPE_size measures an entry by its
// attachment fields, its packed stream or the sum of its mipmap levels from DataBytes. Sums run in
// 64 bits and are narrowed to int last. The bits-per-texel table, built at compile time, supplies
// the depths.
constexpr struct BppTable {
    unsigned char bits[128] = {};
    constexpr BppTable() {
        const int pairs[][2] = {
            {1, 4},    {2, 8},    {3, 15},   {4, 24},   {5, 32},   {6, 16},   {16, 4},   {17, 8},   {18, 8},
            {19, 16},  {20, 16},  {21, 15},  {22, 32},  {24, 4},   {25, 8},   {26, 16},  {28, 12},  {30, 4},
            {32, 15},  {33, 32},  {34, 24},  {36, 24},  {41, 16},  {42, 32},  {44, 32},  {45, 15},  {46, 32},
            {48, 16},  {49, 16},  {50, 15},  {51, 32},  {56, 32},  {57, 15},  {64, 4},   {65, 8},   {66, 15},
            {67, 24},  {88, 4},   {89, 8},   {90, 15},  {91, 16},  {92, 16},  {93, 24},  {94, 32},  {96, 4},
            {97, 8},   {98, 8},   {100, 8},  {101, 16}, {102, 24}, {103, 16}, {104, 16}, {106, 32}, {108, 12},
            {109, 16}, {120, 16}, {121, 4},  {122, 4},  {123, 8},  {125, 32}, {126, 15}, {127, 24},
        };
        // Numbers not listed keep 0 bits, for which DataBytes finds no bytes in a row or tile.
        for (const auto& p : pairs)
            bits[p[0]] = static_cast<unsigned char>(p[1]);
    }
} kBpp;

// Clamps rather than wraps, so an oversized total comes out as INT_MAX and not as a negative size.
int Saturate(u64 v) {
    return v > static_cast<u64>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// Zero and negative extents give 0 tiles; otherwise a started tile counts in full, so 9 texels in
// tiles of 4 make 3.
u64 CeilDiv(s64 v, s64 d) {
    return v <= 0 ? 0 : static_cast<u64>((v + d - 1) / d);
}

// The first member of the chain (the entry included) that `match` accepts, within SHAPE_MAXCHAIN steps.
template <typename Match> const SHAPE* FindInChain(const SHAPE* entry, Match match) {
    // The step limit ends the walk even if the offsets form a loop; the result is then null, as
    // for a chain without a match.
    for (int step = 0; entry && step < SHAPE_MAXCHAIN; ++step) {
        if (match(entry)) return entry;
        entry = SHAPE_next(entry);
    }
    return nullptr;
}

} // namespace

// ROW(i) expands to eight consecutive entries, so the sixteen rows cover all 128 types and the
// public table cannot drift from kBpp.
const unsigned char shapetypetobpp[128] = {
#define B(i) kBpp.bits[i]
#define ROW(i) B(i), B(i + 1), B(i + 2), B(i + 3), B(i + 4), B(i + 5), B(i + 6), B(i + 7)
    ROW(0),  ROW(8),  ROW(16), ROW(24), ROW(32), ROW(40),  ROW(48),  ROW(56),
    ROW(64), ROW(72), ROW(80), ROW(88), ROW(96), ROW(104), ROW(112), ROW(120),
#undef ROW
#undef B
};

namespace PrismInternal::shape {

// Counts whole hardware tiles of 32 bytes, or 64 for 32-bit texels. A 10 x 10 level at 8 bits is 2
// x 3 tiles, 192 bytes. Other depths give 0, so 15 bits must be turned into 16 by the caller.
u64 TiledLevelBytes(int bits, s64 w, s64 h) {
    switch (bits) {
    case 32:
        return CeilDiv(w, 4) * CeilDiv(h, 4) * 64;
    case 16:
        return CeilDiv(w, 4) * CeilDiv(h, 4) * 32;
    case 8:
        return CeilDiv(w, 8) * CeilDiv(h, 4) * 32;
    case 4:
        return CeilDiv(w, 8) * CeilDiv(h, 8) * 32;
    default:
        return 0;
    }
}

u64 DataBytes(int kind, s64 width, s64 height, u64 extraLevels, bool swizzled, bool stopAtOne) {
    int bits = Bits(kind);
    // A 15-bit texel occupies two bytes.
    if (bits == 15) bits = 16;
    const s64 w = width > 0 ? width : 0;
    const s64 h = height > 0 ? height : 0;
    if (swizzled) {
        u64 sum = 0;
        for (u64 i = 0; i <= extraLevels; ++i) {
            // Shifting a 64-bit value by 64 or more is undefined, so levels from 63 on are taken
            // as empty.
            const s64 wi = i < 63 ? w >> i : 0;
            const s64 hi = i < 63 ? h >> i : 0;
            // Swizzled levels are not held at a minimum of 1 as the linear ones below are: 8 x 2
            // counts 8 x 2 and 4 x 1, then stops at 2 x 0.
            if (wi == 0 || hi == 0) break; // this level and every further one hold no tiles
            sum += TiledLevelBytes(bits, wi, hi);
        }
        return sum;
    }
    const bool cmpr = (kind & 0x7F) == 30;
    u64 sum = 0;
    for (u64 i = 0; i <= extraLevels; ++i) {
        s64 wi = i < 63 ? w >> i : 0;
        s64 hi = i < 63 ? h >> i : 0;
        if (wi < 1) wi = 1;
        if (hi < 1) hi = 1;
        const bool oneByOne = wi == 1 && hi == 1;
        if (cmpr) {
            // Kind 30 is counted in whole 8 x 8 blocks, so even its 1 x 1 level takes 8 rows of 4
            // bytes, 32 in all.
            wi = (wi + 7) & ~s64(7);
            hi = (hi + 7) & ~s64(7);
        }
        const u64 rowBytes = static_cast<u64>((wi * bits + 7) / 8);
        // Each level starts on a 32-byte boundary, but the last one is not padded. At 8 bits, 5 x
        // 3 with one extra level is 15 bytes, rounded to 32, plus 2 for the 2 x 1 level: 34.
        sum = Round32(sum) + static_cast<u64>(hi) * rowBytes;
        if (oneByOne) {
            if (stopAtOne) break;
            // Every further level is the same 1 x 1 level on the next 32-byte boundary.
            const u64 rest = extraLevels - i;
            const u64 level = static_cast<u64>(hi) * rowBytes;
            // Gives in one step what the loop would reach, however large extraLevels is. All but
            // the last remaining level take a full 32 bytes: a sum of 34 with three more levels of
            // 2 bytes gives 64 + 64 + 2 = 130.
            if (rest > 0 && level > 0) sum = Round32(sum) + 32 * (rest - 1) + level;
            break;
        }
    }
    return sum;
}

// Returns the length of an attachment from its own fields, or -1 for other kinds, which tells
// SHAPE_size to measure the entry as an image.
s64 AttachmentBytes(const SHAPE* entry) {
    const u8* p = reinterpret_cast<const u8*>(entry);
    switch (entry->kind) {
    case SHAPE_DATABLOCK:
        return 8 + s64(load_be_u32(p + 4));
    case SHAPE_BLOCK:
        return 16 + ((load_be_u16(p + 6) & SHAPE_BLOCKCOUNTSDATA) ? s64(load_be_u16(p + 4)) : 0);
    case SHAPE_LONGNAME:
        // Four bytes before the text plus its terminator make 5: a name of 4 characters takes 9
        // bytes.
        return s64(std::strlen(reinterpret_cast<const char*>(p + 4))) + 5;
    case SHAPE_HOTSPOTS: {
        // The count is read as signed, so a negative one leaves only the 8 header bytes.
        const s64 count = static_cast<s32>(load_be_u32(p + 4));
        return count > 0 ? 8 * count + 8 : 8;
    }
    default:
        return -1;
    }
}

} // namespace PrismInternal::shape

// --- directory -----------------------------------------------------------------------------------

char* SHAPE_name(const void* shapeFile, int index, char* out) {
    const auto* file = static_cast<const ShapeFile*>(shapeFile);
    if (index < 0 || index >= file->count.get()) {
        std::memset(out, 0, 4);
        return out;
    }
    const auto* dir = reinterpret_cast<const ShapeDirEntry*>(file + 1);
    // Copies exactly four bytes and adds no terminator, so `out` is not a C string unless the
    // caller provides a fifth zero byte.
    std::memcpy(out, dir[index].name, 4);
    return out;
}

SHAPE* SHAPE_entry(const void* shapeFile, int index) {
    const auto* file = static_cast<const ShapeFile*>(shapeFile);
    if (index < 0 || index >= file->count.get()) return nullptr;
    const auto* dir = reinterpret_cast<const ShapeDirEntry*>(file + 1);
    // Offsets count from the start of the file, not from the directory. The result points into the
    // caller's buffer.
    return reinterpret_cast<SHAPE*>(const_cast<u8*>(static_cast<const u8*>(shapeFile)) + dir[index].offset.get());
}

// --- entries -------------------------------------------------------------------------------------

int SHAPE_depth(const SHAPE* entry) {
    return Bits(entry->kind);
}

bool SHAPE_isclut(int kind) {
    switch (kind) {
    case 32: case 33: case 34: case 36: case 41: case 42: case 44: case 45: case 46:
    case 48: case 49: case 50: case 51: case 56:
        return true;
    default:
        return false;
    }
}

const SHAPE* SHAPE_next(const SHAPE* entry) {
    // The offset is relative to this entry, and 0 marks the end of the chain.
    const s32 offset = ChainOffset(entry);
    return offset ? reinterpret_cast<const SHAPE*>(reinterpret_cast<const u8*>(entry) + offset) : nullptr;
}

const SHAPE* SHAPE_clut(const SHAPE* entry) {
    // The walk begins with the entry itself, so passing a palette returns that same palette.
    return FindInChain(entry, [](const SHAPE* e) { return SHAPE_isclut(e->kind); });
}

const void* SHAPE_hotspots(const SHAPE* entry) {
    const SHAPE* e = FindInChain(entry, [](const SHAPE* m) { return m->kind == SHAPE_HOTSPOTS; });
    return e ? reinterpret_cast<const u8*>(e) + 8 : nullptr;
}

const char* SHAPE_longname(const SHAPE* entry) {
    const SHAPE* e = FindInChain(entry, [](const SHAPE* m) { return m->kind == SHAPE_LONGNAME; });
    return e ? reinterpret_cast<const char*>(e) + 4 : nullptr;
}

const u8* SHAPE_data(const SHAPE* entry) {
    const u8* p = reinterpret_cast<const u8*>(entry);
    // For an indirect entry, the word after the header is a signed offset from the entry's start
    // to the data.
    if (entry->flags.get() & SHAPE_FLAG_INDIRECT) return p + static_cast<s32>(load_be_u32(p + SHAPE_HEADERSIZE));
    return p + SHAPE_HEADERSIZE;
}

int SHAPE_size(const SHAPE* entry) {
    if (!entry) return 0;
    const s64 attachment = AttachmentBytes(entry);
    // Attachments must be dealt with first, as their bytes do not hold a width and height to
    // compute from.
    if (attachment >= 0) return Saturate(static_cast<u64>(attachment));
    if (entry->kind & SHAPE_COMPRESSED) {
        // A checked stream ends inside its file, so the bound only stops the walk's arithmetic.
        int packed = 0;
        const int declared = sizeqpack(SHAPE_data(entry), INT_MAX, &packed);
        if (declared <= 0 || packed < 0) return 0;
        // The size is what the entry takes up in the file, so the packed length counts; the
        // declared size only serves to reject a bad stream.
        return Saturate(u64(packed) + SHAPE_HEADERSIZE);
    }
    return SHAPE_size(entry->kind, entry->width, entry->height, ExtraLevels(entry),
                      (entry->flags.get() & SHAPE_FLAG_SWIZZLED) != 0);
}

int SHAPE_size(int kind, int width, int height, unsigned extraLevels, int swizzled) {
    const u64 data = DataBytes(kind, width, height, extraLevels, swizzled != 0);
    // No data gives 0 rather than a bare header size, so callers can take 0 as unknown or empty.
    return data ? Saturate(data + SHAPE_HEADERSIZE) : 0;
}

int SHAPE_type(int bpc) {
    switch (bpc) {
    case 4:
        return 24;
    case 8:
        return 25;
    case 15:
    case 555:
    case 1555:
    case 3555:
        return 21;
    case 16:
    case 565:
        return 20;
    case 0:
    case 32:
    case 8888:
        return 22;
    default:
        return 0;
    }
}

int SHAPE_bpctobpp(int bpc) {
    // Goes through the type, so 565 becomes type 20 and 16 bits, while an unknown value becomes
    // type 0 and 0 bits.
    return kBpp.bits[SHAPE_type(bpc)];
}

int SHAPE_cluttype(int clutBpc) {
    switch (clutBpc) {
    case 15:
        return 50;
    case 16:
        return 49;
    case 32:
        return 51;
    default:
        return 0;
    }
}

int GetNumberOfColours(int bits) {
    // Only 4-bit and 8-bit indices have a palette size; other depths return 0.
    return bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

int SHAPE_imagesize(int width, int height, int bpc, unsigned extraLevels) {
    const int bits = SHAPE_bpctobpp(bpc);
    if (width < 1 || width > 65536 || height < 1 || height > 65536) return 0;
    // The sides alone would allow 65536 x 65536 texels, so the product is formed in 64 bits and
    // limited as well.
    if (s64(width) * height > 1000000000) return 0;
    if (SHAPE_type(bits) == 0) return 0;
    const u64 bytes = DataBytes(SHAPE_type(bpc), width, height, extraLevels, false, true);
    // A size too large for int is reported as 0, a failure, where SHAPE_size would return INT_MAX.
    return bytes > static_cast<u64>(INT_MAX) ? 0 : static_cast<int>(bytes);
}

// Covers a single level without the header: 5 x 5 rounds up to 2 x 2 tiles of 64 bytes, 256 in
// all.
int SHAPE_swizzlesize32(int width, int height) {
    return Saturate(TiledLevelBytes(32, width, height));
}
int SHAPE_swizzlesize16(int width, int height) {
    return Saturate(TiledLevelBytes(16, width, height));
}
int SHAPE_swizzlesize8(int width, int height) {
    return Saturate(TiledLevelBytes(8, width, height));
}
int SHAPE_swizzlesize4(int width, int height) {
    return Saturate(TiledLevelBytes(4, width, height));
}
