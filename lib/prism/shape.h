#pragma once
// Shape files (".gsh", magic "SHPG"): the texture container of the graphics library. A file is a
// directory of named entries; each entry (a `SHAPE`) is an image in one of the graphics processor's
// texture formats, optionally followed by a chain of attachments (a palette, a long name, hotspots,
// data blocks). Files are loaded whole and used in place: nothing is converted, and texture objects
// point straight at the texel data inside the loaded file, which must therefore stay in memory (at a
// 32-byte aligned address) while any texture reference or registered name uses it.
//
// Layout (big-endian, except the file size, which is little-endian):
//   file header  "SHPG", size (LE u32), entry count N (s32), tool tag (4 characters)
//   directory    N x {four-character name padded with spaces, s32 offset of the entry from the file start}
//   entry        kind (u8; bit 7: QPack-compressed data), next (s24: offset from this entry to the next
//                member of its chain, may be negative; 0 ends the chain), width (s16), height (s16),
//                4 bytes not interpreted, flags (u32: bits 12-15 mip levels after the first, bit 28
//                data indirect through the word at +16, bit 29 tiled ("swizzled") layout), data at +16
//   attachments  'p' long name (NUL-terminated text at +4), '|' hotspots (s32 count at +4, 8-byte
//                records from +8), 'o' data block (u32 length at +4, bytes from +8), 'i' block (u16
//                length at +4, u16 flags at +6: with 0x10 the length counts bytes after 16 header bytes)
//
// Untrusted files: whoever loads a shape file checks it once with `SHAPE_checkfile` (a whole file) or
// `SHAPE_checkentry` (one entry inside the bounds of the data that holds it); a file that fails is
// reported and must not be used. The other operations then trust what they read. Checked: the magic,
// the stored size against the loaded size, the directory, every directory offset and chain member
// inside, chains without cycles and at most `SHAPE_MAXCHAIN` members long, sides not negative,
// indirect data offsets, attachment lengths, counts and terminators, every image's and palette's data
// extent (QPack streams through `sizeqpack`, bounded by the file), and the palette tables texture
// references read. Chain walks stop after `SHAPE_MAXCHAIN` steps in any case.
//
// Created shapes (`SHAPE_create`) come from the system heap through the hook `SHAPE_memallocalign`
// and belong to the caller. Any thread: the operations keep no state beyond that hook.

#include "platform/bytes.h"

// One entry header, as stored.
struct SHAPE {
    u8 kind;
    u8 next[3]; // signed 24-bit offset to the next member of the chain
    BigEndian<s16> width;
    BigEndian<s16> height;
    BigEndian<u16> reserved[2];
    BigEndian<u32> flags;
};
static_assert(sizeof(SHAPE) == 16 && alignof(SHAPE) == 1);

// The file header, as stored; the directory follows.
struct ShapeFile {
    char magic[4];
    LittleEndian<u32> size;
    BigEndian<s32> count;
    char tag[4];
};
static_assert(sizeof(ShapeFile) == 16);

struct ShapeDirEntry {
    char name[4];
    BigEndian<s32> offset;
};
static_assert(sizeof(ShapeDirEntry) == 8);

constexpr int SHAPE_HEADERSIZE = 16;
constexpr u32 SHAPE_FLAG_INDIRECT = 0x10000000u;
constexpr u32 SHAPE_FLAG_SWIZZLED = 0x20000000u;
constexpr int SHAPE_LEVELSHIFT = 12; // flags bits 12-15: mip levels after the first
constexpr int SHAPE_COMPRESSED = 0x80;
constexpr int SHAPE_LONGNAME = 'p';
constexpr int SHAPE_HOTSPOTS = '|';
constexpr int SHAPE_DATABLOCK = 'o';
constexpr int SHAPE_BLOCK = 'i';
constexpr int SHAPE_BLOCKCOUNTSDATA = 0x10; // flag of an 'i' block
constexpr int SHAPE_MAXCHAIN = 256;         // members of one chain, the entry itself included

// Bits per texel of each kind (bit 7 cleared); 0 marks an unknown kind.
extern const unsigned char shapetypetobpp[128];

// --- directory -----------------------------------------------------------------------------------

// The four name bytes of directory entry `index` into `out` (no terminator added), or four zero bytes
// when the index is negative or not below the entry count. Returns `out`.
char* SHAPE_name(const void* shapeFile, int index, char* out);
// The entry directory entry `index` points at; null when the index is out of range.
SHAPE* SHAPE_entry(const void* shapeFile, int index);

// --- entries ---------------------------------------------------------------------------------------

int SHAPE_depth(const SHAPE* entry); // bits per texel of its kind (bit 7 ignored)
bool SHAPE_isclut(int kind);         // the palette kinds 32, 33, 34, 36, 41, 42, 44, 45, 46, 48-51, 56
// The first member of the entry's chain (the entry included) that is a palette; null when none or
// when the entry is null.
const SHAPE* SHAPE_clut(const SHAPE* entry);
// The records (entry + 8) of the first '|' member of the chain; null when none.
const void* SHAPE_hotspots(const SHAPE* entry);
// The text (entry + 4) of the first 'p' member of the chain; null when none.
const char* SHAPE_longname(const SHAPE* entry);
// Texel or palette data: entry + 16, or entry + the offset stored at +16 when the data is indirect.
const u8* SHAPE_data(const SHAPE* entry);
// The member `offset` bytes from the entry that its chain offset names; null at the end of the chain.
const SHAPE* SHAPE_next(const SHAPE* entry);

// Stored size of an entry, header included: attachments by their lengths; compressed data as the
// QPack stream's packed length + 16 (0 when it declares an unpacked size of 0); images and palettes
// from kind, sides, levels and layout.
int SHAPE_size(const SHAPE* entry);
// Size of the texel data of every level asked for, plus the 16-byte header; 0 when the data size is
// 0. Tiled levels are (width >> i) x (height >> i), linear ones max(1, side >> i) and start on
// 32-byte boundaries of the data. A size beyond the int range gives INT_MAX.
int SHAPE_size(int kind, int width, int height, unsigned extraLevels, int swizzled);
// Texel bytes of a new image in the linear layout, header excluded, stopping after the first 1 x 1
// level; 0 for an invalid request (a side outside 1-65536, more than 10^9 texels, an unsupported
// bpc, or a size beyond the int range).
int SHAPE_imagesize(int width, int height, int bpc, unsigned extraLevels);
int SHAPE_bpctobpp(int bpc);       // bits per texel of the kind a bpc names; 0 when unsupported
int SHAPE_type(int bpc);           // 4 C4, 8 C8, 15/555/1555/3555 RGB5A3, 16/565 RGB565, 32/8888 RGBA8
int SHAPE_cluttype(int clutBpc);   // 15 -> 50, 16 -> 49, 32 -> 51, else 0
int GetNumberOfColours(int bits);  // 16 for 4, 256 for 8, else 0
// Bytes of one level in the tiled layout.
int SHAPE_swizzlesize32(int width, int height);
int SHAPE_swizzlesize16(int width, int height);
int SHAPE_swizzlesize8(int width, int height);
int SHAPE_swizzlesize4(int width, int height);

// --- creation ---------------------------------------------------------------------------------------

// Bytes `SHAPE_createat` lays out: the image entry, then for 4 and 8 bits with a palette bpc a palette
// on the next 32-byte boundary (16-bit palettes filled with 0xFF bytes, 32-bit ones with 0xFF, i, i, i
// per colour), then an 'o' block (when oSize > 0) and an 'i' block (when iSize > 0). bpc 0 means 32.
int SHAPE_createsize(int width, int height, int bpc, int clutBpc, unsigned extraLevels, int oSize, int iSize);
// Lays the shape out in `memory` (texel data left as it was). Null, with nothing written, when a
// chain offset would not fit its 24 bits.
SHAPE* SHAPE_createat(void* memory, int width, int height, int bpc, int clutBpc, unsigned extraLevels, int oSize,
                      int iSize);
// A new shape in memory from `SHAPE_memallocalign` (named "SHP<w>x<h>x<bpc>", placed so that the data
// after the header is 32-byte aligned); null when the allocator refuses or the layout does not fit.
// The caller frees it with MEM_free. An invalid size still gives a header-only entry.
SHAPE* SHAPE_create(int width, int height, int bpc, int clutBpc, unsigned extraLevels, int allocFlags, int oSize,
                    int iSize);
extern void* (*SHAPE_memallocalign)(const char* name, int size, int align, int offset, int flags);

// A stored offset from `base` becomes the address; 0 stays 0.
inline void offsetPtr(ptr32<SHAPE>& stored, const void* base) {
    if (stored.word()) stored = reinterpret_cast<SHAPE*>(const_cast<u8*>(static_cast<const u8*>(base)) + stored.word());
}

// --- checks of untrusted data ---------------------------------------------------------------------

// 1 when the `loadedSize` bytes at `file` hold a sound shape file; else 0 after a report naming
// `source`, the entry and the offset.
int SHAPE_checkfile(const void* file, unsigned loadedSize, const char* source);
// 1 when the entry `entryOffset` bytes into the `boundsSize` bytes at `bounds`, with its whole chain,
// lies inside them and is sound; else 0 after a report.
int SHAPE_checkentry(const void* bounds, unsigned boundsSize, unsigned entryOffset, const char* source);
