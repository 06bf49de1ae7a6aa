#pragma once
// The compartment image (".cpt"): one buffer holding a compartment's textures, animated and swap
// shapes, texture swaps, model objects, instanced props, material animations, primer tables, the
// partition tree (partitiontree.h) and, last, an embedded collision database (cdb_image.h).
//
// Byte order: big-endian throughout, except the model index of a texture-swap record (little-endian).
// Every reference is a byte offset from the image's first byte; 0 means absent. The image is used in
// place but never rewritten here: offsets stay offsets and are read through bounded accessors, and
// the run-time words the console wrote into it (a swap record's shape index, a material animation's
// target list, the tree's shown flags and variable addresses) live in native objects.
//
// Header (84 bytes, 21 words): 4 total size (embedded database included); 8 texture block (a shape
// file) and 12 its size (0: none); 20 animated shapes, 28 swap shapes, 36 texture swaps and 44
// models (block tables); 52 instance definitions and 60 material animations (pointer tables); 68 and
// 72 the primer tables of models 0 and 1; 76 the root of the partition tree; 80 the embedded
// database (0: none). The other words are not interpreted.
//   block table    count, then count pairs {offset, size}; a block is 128-aligned (from the image
//                  start) and occupies its size rounded up to 128
//   pointer table  count, then count offsets
//   texture swap   (a block) 0 the shape's name (4 characters), 4 the target geometry in decimal text
//                  (40 bytes, NUL-terminated or not), 44 the model index (little-endian), 48 the index
//                  of the record's swap shape (written at load on the console)
//   instance def   0 its object table (a block table; entry 0 is the prop's model object), 4 the
//                  placement count n, 8 the type (1: placement k uses variation k), 12 not used, then
//                  n placements of 80 bytes from 16 (matrix, colour scale, colour offset, 8 unused)
//   material anim  words 0-4 animation state, 5 the target list, 6 model index, 7 first geometry of
//                  its primer, 8 animation number, 9 key count K, K keys of 28 bytes from byte 40
//   primer table   0 not interpreted, 4 count n, 8 geometry count, then n pairs {key, first geometry}
//                  from 12, then 12n bytes not interpreted
//
// Trust. `CptCheckImage` walks the image the way the console relocated it (header, texture block, the
// four block tables, material animations, instance definitions, primer tables, the tree, the
// embedded database last) and proves, before anything is followed: the total size fits the buffer,
// the embedded database is the last thing in the image and its size leaves room for the header, every
// table, block and record lies inside the image less the database (the reader range), counts give no
// overflow, blocks are 128-aligned, shape files pass `SHAPE_checkfile`, instance definitions come
// with a model table, and the tree restores. It also refuses blocks that partly overlap: a model
// object is rewritten by its linking, a shape file is read by the graphics processor and a material
// animation's state changes every frame, so none of them may lie in or across another structure
// (the same block listed twice is fine). It reads only; the first fault is reported with its offset.
// What it proved is kept in a `CptLayout`, which is all the compartment reads afterwards.
//
// Any thread for distinct images (the tree restore is main-thread only).

#include "platform/bytes.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace Serialize {
class Graph;
}
class PartitionNode;

// The image, as the compartment holds it; its words are read only through `CptLayout`.
struct CPTHeader {
    BigEndian<u32> words[21];
};
static_assert(sizeof(CPTHeader) == 84);

namespace Cpt {
constexpr u32 HEADER_SIZE = 84;
constexpr u32 BLOCK_ALIGN = 128;
constexpr u32 TOTAL_SIZE = 4;
constexpr u32 TEXTURE_BLOCK = 8;
constexpr u32 TEXTURE_SIZE = 12;
constexpr u32 ANIM_SHAPES = 20;
constexpr u32 SWAP_SHAPES = 28;
constexpr u32 TEXTURE_SWAPS = 36;
constexpr u32 MODELS = 44;
constexpr u32 INSTANCES = 52;
constexpr u32 MATERIAL_ANIMS = 60;
constexpr u32 PRIMERS_0 = 68;
constexpr u32 PRIMERS_1 = 72;
constexpr u32 TREE = 76;
constexpr u32 EMBEDDED_CDB = 80;

constexpr u32 SWAP_RECORD_SIZE = 52;
constexpr u32 SWAP_TEXT_SIZE = 40;
constexpr u32 INSTANCE_HEADER_SIZE = 16;
constexpr u32 INSTANCE_DEF_SIZE = 96; // the header and one placement
constexpr u32 PLACEMENT_SIZE = 80;
constexpr u32 MATERIAL_ANIM_SIZE = 68; // one key included
constexpr u32 MATERIAL_ANIM_HEADER = 40;
constexpr u32 MATERIAL_ANIM_KEY = 28;
constexpr u32 PRIMER_HEADER = 12;
constexpr u32 PRIMER_ENTRY = 20;
} // namespace Cpt

struct CptBlock {
    u32 offset = 0; // 0: none
    u32 size = 0;   // as stored
};

struct CptSwapRecord {
    u32 offset = 0;
    u8 name[4] = {};
    s32 geometry = 0;   // the decimal text's value (0 when it holds none)
    u32 model = 0;      // little-endian in the record
    s32 shapeIndex = 0; // the stored word at 48
};

struct CptInstanceDef {
    u32 offset = 0;
    CptBlock object; // the object table's first entry; none when the table is absent or empty
    u32 placements = 0;
    u32 type = 0;
};

struct CptMaterialAnim {
    u32 offset = 0;
    u32 keys = 0;
    u32 model = 0;
    u32 firstGeometry = 0;
    u32 animation = 0;
};

struct CptPrimerTable {
    bool present = false;
    u32 geometryCount = 0;
    std::vector<u32> firstGeometries;
};

// What an accepted image holds, as offsets from its start.
struct CptLayout {
    u32 totalSize = 0;
    u32 readerSize = 0; // total size less the embedded database
    CptBlock texture;   // a shape file; none when the offset or the size is 0
    bool hasAnimShapes = false, hasSwapShapes = false, hasTextureSwaps = false, hasModels = false;
    bool hasInstances = false, hasMaterialAnims = false;
    std::vector<CptBlock> animShapes, swapShapes, models;
    std::vector<CptSwapRecord> textureSwaps;
    std::vector<CptInstanceDef> instances;
    std::vector<CptMaterialAnim> materialAnims;
    CptPrimerTable primers[2];
    u32 tree = 0;
    CptBlock embeddedCDB;
};

// Checks the `bufferSize` bytes at `image` as a compartment image named `name` (for messages). On
// success fills `layout`, restores the tree into `tree` (`root` null when the image has none) and
// answers true. On failure answers false with `error` ("<name>: <fault> at offset 0x..."), `tree`
// emptied and the image unchanged. Reports its own failures with `DebugMsg`.
bool CptCheckImage(u8* image, u32 bufferSize, const char* name, CptLayout& layout, Serialize::Graph& tree,
                   PartitionNode*& root, std::string& error);

// The geometry number of a swap record's decimal text: leading blanks, a sign, then digits, read
// within the field's 40 bytes whether a NUL ends it or not; 0 when there are no digits, clamped to
// the int range.
s32 CptSwapGeometry(const u8* text);
