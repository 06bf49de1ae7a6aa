// New shapes in memory: the layout, its size, and the allocation.

#include "lib/prism/shape_internal.h"

#include "lib/prism/message.h"
#include "lib/system/mem.h"

#include <climits>
#include <cstdio>
#include <cstring>

// Plans, measures and writes new shapes. One plan, worked out from the arguments alone, fixes
// where the image, palette and blocks go; measuring, writing and allocating each take their
// numbers from it and so agree. Writing fills the members in address order and links each to the
// one before. The only shared state is this hook, and a replacement must return memory that
// MEM_free accepts.
void* (*SHAPE_memallocalign)(const char* name, int size, int align, int offset, int flags) = MEM_allocalign;

namespace {

using namespace PrismInternal::shape;

// Where each part of a new shape goes, and how large the whole is.
struct Layout {
    int kind = 0;
    int width = 0, height = 0;
    u32 flags = 0;
    bool palette = false;
    int paletteKind = 0;
    int colours = 0;
    // Offsets count from the start of the image entry; paletteBytes leaves out the palette's
    // 16-byte header.
    u64 paletteAt = 0, paletteBytes = 0;
    bool dataBlock = false, block = false;
    u64 dataBlockAt = 0, blockAt = 0;
    int dataBlockSize = 0, blockSize = 0;
    u64 total = 0;
    bool linksFit = true; // every chain offset fits its 24 bits
};

Layout Plan(int width, int height, int bpc, int clutBpc, unsigned extraLevels, int oSize, int iSize) {
    Layout l;
    if (bpc == 0) bpc = 32;
    l.kind = SHAPE_type(bpc);
    l.width = width;
    l.height = height;
    l.flags = extraLevels << SHAPE_LEVELSHIFT;
    // An invalid image request adds 0 bytes here, which leaves a total of 16, the header alone.
    l.total = u64(SHAPE_imagesize(width, height, bpc, extraLevels)) + SHAPE_HEADERSIZE;
    u64 last = 0;
    const int bits = SHAPE_bpctobpp(bpc);
    if (bits <= 8 && clutBpc != 0) {
        l.palette = true;
        l.paletteKind = SHAPE_cluttype(clutBpc);
        int paletteBits = Bits(l.paletteKind);
        // 15-bit colours are stored in two bytes each: 256 of them need 512 bytes, not 480.
        if (paletteBits == 15) paletteBits = 16;
        l.colours = GetNumberOfColours(bits);
        // Both headers are 16 bytes, so a palette entry a multiple of 32 after the image entry
        // gives its colours the same 32-byte alignment as the texels. A 64x64 image of 8 bits ends
        // at 4112, its palette goes to 4128, and 256 colours of 16 bits bring the total to 4656.
        l.paletteAt = Round32(l.total);
        l.paletteBytes = u64(l.colours) * paletteBits / 8;
        l.total = l.paletteAt + l.paletteBytes + SHAPE_HEADERSIZE;
        l.linksFit = l.linksFit && FitsChainOffset(s64(l.paletteAt));
        last = l.paletteAt;
    }
    if (oSize > 0) {
        l.dataBlock = true;
        l.dataBlockSize = oSize;
        l.dataBlockAt = l.total;
        l.total += u64(oSize) + 8;
        // The limit of 0x7FFFFF holds for each link, not for the whole shape: a 2048x1024 image of
        // 32 bits fits alone, but not with a block behind it at 8388624.
        l.linksFit = l.linksFit && FitsChainOffset(s64(l.dataBlockAt - last));
        last = l.dataBlockAt;
    }
    if (iSize > 0) {
        l.block = true;
        l.blockSize = iSize;
        l.blockAt = l.total;
        l.total += u64(iSize) + SHAPE_HEADERSIZE;
        l.linksFit = l.linksFit && FitsChainOffset(s64(l.blockAt - last));
    }
    return l;
}

// The cleared header has chain offset 0, so a new member ends the chain until a later one is
// linked to it.
SHAPE* Header(u8* base, u64 at, int kind) {
    auto* entry = reinterpret_cast<SHAPE*>(base + at);
    std::memset(entry, 0, SHAPE_HEADERSIZE);
    entry->kind = static_cast<u8>(kind);
    return entry;
}

} // namespace

int SHAPE_createsize(int width, int height, int bpc, int clutBpc, unsigned extraLevels, int oSize, int iSize) {
    const u64 total = Plan(width, height, bpc, clutBpc, extraLevels, oSize, iSize).total;
    // INT_MAX stands for a total too large for an int, not for a usable size.
    return total > u64(INT_MAX) ? INT_MAX : static_cast<int>(total);
}

SHAPE* SHAPE_createat(void* memory, int width, int height, int bpc, int clutBpc, unsigned extraLevels, int oSize,
                      int iSize) {
    const Layout l = Plan(width, height, bpc, clutBpc, extraLevels, oSize, iSize);
    if (!l.linksFit) return nullptr;
    u8* base = static_cast<u8*>(memory);
    SHAPE* image = Header(base, 0, l.kind);
    image->width = static_cast<s16>(l.width);
    image->height = static_cast<s16>(l.height);
    image->flags = l.flags;
    SHAPE* last = image;
    u64 lastAt = 0;

    if (l.palette) {
        SHAPE* palette = Header(base, l.paletteAt, l.paletteKind);
        palette->width = static_cast<s16>(l.colours);
        palette->height = 1;
        u8* colours = base + l.paletteAt + SHAPE_HEADERSIZE;
        if (l.paletteKind == SHAPE_cluttype(32)) {
            for (int i = 0; i < l.colours; ++i) {
                colours[4 * i] = 0xFF;
                colours[4 * i + 1] = colours[4 * i + 2] = colours[4 * i + 3] = static_cast<u8>(i);
            }
        } else {
            std::memset(colours, 0xFF, l.paletteBytes);
        }
        SetChainOffset(last, s32(l.paletteAt - lastAt));
        last = palette;
        lastAt = l.paletteAt;
    }
    if (l.dataBlock) {
        // No padding precedes a block, so it can start at an odd address; its fields are written
        // bytewise in big-endian order.
        std::memset(base + l.dataBlockAt, 0, u64(l.dataBlockSize) + 8);
        SHAPE* block = reinterpret_cast<SHAPE*>(base + l.dataBlockAt);
        block->kind = SHAPE_DATABLOCK;
        store_be_u32(base + l.dataBlockAt + 4, static_cast<u32>(l.dataBlockSize));
        SetChainOffset(last, s32(l.dataBlockAt - lastAt));
        last = block;
        lastAt = l.dataBlockAt;
    }
    if (l.block) {
        std::memset(base + l.blockAt, 0, u64(l.blockSize) + SHAPE_HEADERSIZE);
        SHAPE* block = reinterpret_cast<SHAPE*>(base + l.blockAt);
        block->kind = SHAPE_BLOCK;
        store_be_u16(base + l.blockAt + 6, SHAPE_BLOCKCOUNTSDATA); // the length stays 0
        SetChainOffset(last, s32(l.blockAt - lastAt));
    }
    return image;
}

SHAPE* SHAPE_create(int width, int height, int bpc, int clutBpc, unsigned extraLevels, int allocFlags, int oSize,
                    int iSize) {
    const Layout l = Plan(width, height, bpc, clutBpc, extraLevels, oSize, iSize);
    // Tested before allocating, because a null from SHAPE_createat afterwards would leave the new
    // memory without an owner.
    if (l.total > u64(INT_MAX) || !l.linksFit) {
        Prism::PrintMessage(0, "SHAPE_create: a %dx%d shape of depth %d does not fit a shape's offsets\n", width, height,
                            bpc);
        return nullptr;
    }
    char name[48];
    // The name shows bpc as passed, so a default depth reads 0. The buffer is local: a hook that
    // keeps the name must copy it.
    std::snprintf(name, sizeof name, "SHP%dx%dx%d", width, height, bpc);
    // The data after the 16-byte header lands on the allocator's 32-byte alignment.
    void* memory = SHAPE_memallocalign(name, static_cast<int>(l.total), 0, SHAPE_HEADERSIZE, allocFlags);
    if (!memory) return nullptr;
    return SHAPE_createat(memory, width, height, bpc, clutBpc, extraLevels, oSize, iSize);
}
