#pragma once
// Writes shape files (lib/prism/shape.h) for tests, fuzz seeds and content: every kind, linear and
// tiled layouts (tiled texels through tools/texture), palettes 49, 50 and 51, mip levels, indirect
// data, QPack-compressed data, the 'p', '|', 'o' and 'i' attachments, chains that run backwards
// (attachments placed before their image), the dummy "fail" file, hostile variants of a sound file,
// and the 88-byte texture-reference record that model objects store.
//
// The writer lays out what it is told: sizes and counts are written as given, so hostile fixtures
// are made by overriding a field or patching the bytes at the offsets `Layout` reports. Images and
// palettes start where their data falls on a 32-byte boundary of the file; attachments follow their
// previous member directly; the file is padded to a multiple of 16 bytes.

#include "platform/types.h"

#include <optional>
#include <string>
#include <vector>

namespace tools::shape {

// Image kinds the graphics processor reads, and the palette kinds shapes are made with.
enum Kind : u8 {
    I4 = 16, I8 = 17, IA4 = 18, IA8 = 19, RGB565 = 20, RGB5A3 = 21, RGBA8 = 22,
    C4 = 24, C8 = 25, C14X2 = 26, CMPR = 30,
    PAL_RGB565 = 49, PAL_RGB5A3 = 50, PAL_32 = 51,
};
constexpr u8 COMPRESSED = 0x80;

struct Image {
    u8 kind = RGBA8;       // with COMPRESSED, `data` is a QPack block
    s16 width = 0, height = 0;
    u32 extraLevels = 0;   // flags bits 12-15
    bool swizzled = true;  // flags bit 29
    bool indirect = false; // data after the chain, reached through the word at +16 (flags bit 28)
    u32 moreFlags = 0;     // further flag bits, written as they are
    std::vector<u8> data;  // every level as stored
};

struct Palette {
    u8 kind = PAL_RGB5A3;
    s16 colours = 0;
    std::vector<u8> data;
};

struct Attachment {
    u8 kind = 'p';
    std::string text;      // 'p': the long name (its NUL is added)
    s32 count = -1;        // '|': the stored count (-1: the records' number)
    std::vector<u8> bytes; // '|': 8-byte records; 'o': the block; 'i': the bytes after its header
    s64 length = -1;       // 'o', 'i': the stored length (-1: the bytes' number)
    u16 blockFlags = 0x10; // 'i'

    static Attachment LongName(std::string text);
    static Attachment Hotspots(const std::vector<std::pair<s32, s32>>& points);
    static Attachment Data(std::vector<u8> bytes);
    static Attachment Block(std::vector<u8> bytes, u16 flags = 0x10);
};

struct Entry {
    std::string name;           // four characters at most, padded with spaces
    Image image;
    std::optional<Palette> palette;
    std::vector<Attachment> attachments;
    bool attachmentsFirst = false; // place the attachments before the image: its chain runs backwards
};

// Where `write` put things, as offsets from the start of the file.
struct Layout {
    struct Placed {
        u32 image = 0;
        u32 palette = 0; // 0: none
        std::vector<u32> attachments;
        u32 data = 0; // the image's data
    };
    std::vector<Placed> entries;
    u32 directory = 16;
};

std::vector<u8> write(const std::vector<Entry>& entries, Layout* layout = nullptr, const char* tag = "TOOL");

// Texel data of `extraLevels` + 1 levels of an RGBA8 picture (each level the box-filtered previous one)
// in the kind's layout: tiled levels of (w >> i) x (h >> i) back to back, or linear rows with each level
// on a 32-byte boundary. Indexed kinds take their indices from the red channel; kinds the processor
// does not read get a byte pattern of the right size.
std::vector<u8> texels(u8 kind, u32 width, u32 height, const std::vector<u8>& rgba, u32 extraLevels, bool swizzled);
// A picture of w x h texels: bands of colour (for fixtures).
std::vector<u8> picture(u32 width, u32 height, u32 seed = 0);
// An image entry of a picture.
Image image(u8 kind, s16 width, s16 height, u32 extraLevels = 0, bool swizzled = true);
// A palette of `colours` entries from RGBA8 colours: 16-bit colours for kinds 49 and 50; for 51 two
// tables of 16-bit values (intensity-alpha, then colour), the second on the next 32-byte boundary.
Palette palette(u8 kind, const std::vector<u8>& rgba, s16 colours);

// A QPack block that stores `bytes` as literals (header with the unpacked size, commands, end).
std::vector<u8> qpack_literal(const std::vector<u8>& bytes);

// The dummy file "fail": one RGBA8 64 x 64 tiled image of `rgba` chained to a 'p' "failed", tag "G354".
std::vector<u8> fail_file(const std::vector<u8>& rgba);

// The sample disc's title emblem "embl": an RGBA8 `size` x `size` tiled picture of a gold disc in a
// dark ring with a five-pointed star cut out of it, transparent around the ring.
std::vector<u8> emblem_file(u32 size = 64);

// A white soft disc "soft": an RGBA8 `size` x `size` tiled picture, white throughout, its alpha 255 at
// the centre falling smoothly to 0 at the rim (particle puffs).
std::vector<u8> soft_disc_file(u32 size = 32);

// A sound file with one entry of each structure (images of several kinds and layouts, palettes 49,
// 50 and 51, mip levels, indirect and compressed data, every attachment, a backward chain).
std::vector<Entry> sample_entries();

// Files that must be refused, each with a phrase of the report it must give.
struct Hostile {
    std::string name;
    std::vector<u8> bytes;
    std::string report;
};
std::vector<Hostile> hostile_files();

// The stored texture-reference record of a model object (88 bytes): the leading word, the shape name
// at 4, the wrap words at 28 and 32, the filter word at 36, the palette flag at 40 and its name at 44.
std::vector<u8> tar_record(const char* shape, bool wrapU, bool wrapV, const char* palette = nullptr,
                           u32 leadingWord = 0, u32 filterWord = 0);

} // namespace tools::shape
