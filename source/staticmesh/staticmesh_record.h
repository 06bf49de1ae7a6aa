#pragma once
// The static mesh record (`StaticMesh`) as the level archive stores it and as meshes use it in place,
// described once for the meshes and for the writer in tools/objects.
//
// Big-endian throughout. An 80-byte header, then the matrix records; the other parts are blocks the
// header's pointer words name by their offset from the record's start (0: none), each inside the
// record's size word and apart from every other:
//   0x00        a word the mesh does not read
//   0x04        the record's size in bytes
//   0x08, 0x0C  the animated texture list and its size in bytes: a count, then that many
//               NUL-terminated file names of the level archive, one after another (the block is
//               the size rounded up to 128 bytes, 128-aligned)
//   0x10, 0x14  model object 0 (drawn opaque) and its size (block rounded up to 128, 128-aligned)
//   0x18, 0x1C  model object 1 (drawn translucent, depth-sorted) and its size; none: 0
//   0x20, 0x24  run time: the address of each model's `Prism::Model` (0 when absent or released)
//   0x28, 0x2C  run time on the console (the loaded objects); always 0 here, where the loaders live
//               in the mesh's per-record entry
//   0x30        the number of 80-byte matrix records that follow the header
//   0x34, 0x38  the relocation section ids of model 0 and model 1 (`TLT_GetRelocationTable`): the
//               second buffer of an object split for the relocation file
//   0x3C        a word the mesh does not read
//   0x40        the material animation list: a count, then that many offsets of material animation
//               records (`MaterialAnimRecord`, source/gfx/materialanim.h: 40 bytes and K keys of 28)
//   0x44-0x4F   not used
//   0x50 + 80i  matrix record i: a 4 x 4 float matrix (rows right, front, up, position), at 64 a node
//               id (a name CRC), at 68 a value the mesh does not read, then 8 bytes
//
// When a mesh prepares the record it writes the addresses of what the pointer words name into
// them (32-bit console addresses, big-endian), once: the record is then no longer a file image.

#include "platform/bytes.h"
#include "platform/types.h"

#include <cstddef>

constexpr u32 STATIC_MESH_HEADER_BYTES = 0x50;
constexpr u32 STATIC_MESH_NODE_BYTES = 80;
constexpr u32 STATIC_MESH_SIZE_OFFSET = 0x04;
constexpr u32 STATIC_MESH_ANIM_TEXTURES_OFFSET = 0x08;
constexpr u32 STATIC_MESH_ANIM_TEXTURES_SIZE_OFFSET = 0x0C;
constexpr u32 STATIC_MESH_MODEL_DATA_OFFSET = 0x10; // + 8 per model: {offset, size}
constexpr u32 STATIC_MESH_MODEL_OFFSET = 0x20;      // + 4 per model
constexpr u32 STATIC_MESH_NODE_COUNT_OFFSET = 0x30;
constexpr u32 STATIC_MESH_RELOCATION_ID_OFFSET = 0x34; // + 4 per model
constexpr u32 STATIC_MESH_MATERIAL_ANIMS_OFFSET = 0x40;
constexpr u32 STATIC_MESH_NODE_ID_OFFSET = 64; // within a matrix record
constexpr u32 STATIC_MESH_BLOCK_ALIGN = 128;   // animated texture list and model objects
constexpr int STATIC_MESH_MODELS = 2;

struct StaticMeshModelData {
    BigEndian<u32> data; // offset, then address
    BigEndian<u32> size;
};

struct StaticMesh {
    BigEndian<u32> word0;                              // 0x00
    BigEndian<u32> size;                               // 0x04
    BigEndian<u32> animTextures;                       // 0x08
    BigEndian<u32> animTexturesSize;                   // 0x0C
    StaticMeshModelData modelData[STATIC_MESH_MODELS]; // 0x10
    BigEndian<u32> model[STATIC_MESH_MODELS];          // 0x20
    BigEndian<u32> loadedObject[STATIC_MESH_MODELS];   // 0x28
    BigEndian<u32> matrixCount;                        // 0x30
    BigEndian<u32> relocationId[STATIC_MESH_MODELS];   // 0x34
    BigEndian<u32> word3C;                             // 0x3C
    BigEndian<u32> materialAnims;                      // 0x40
    u8 unused44[12];                                   // 0x44
};
static_assert(sizeof(StaticMesh) == STATIC_MESH_HEADER_BYTES);
static_assert(offsetof(StaticMesh, modelData) == STATIC_MESH_MODEL_DATA_OFFSET &&
              offsetof(StaticMesh, model) == STATIC_MESH_MODEL_OFFSET &&
              offsetof(StaticMesh, matrixCount) == STATIC_MESH_NODE_COUNT_OFFSET &&
              offsetof(StaticMesh, relocationId) == STATIC_MESH_RELOCATION_ID_OFFSET &&
              offsetof(StaticMesh, materialAnims) == STATIC_MESH_MATERIAL_ANIMS_OFFSET);

struct StaticMeshMatrix {
    BigEndian<f32> matrix[16];
    BigEndian<u32> id;
    BigEndian<u32> value;
    u8 more[8];
};
static_assert(sizeof(StaticMeshMatrix) == STATIC_MESH_NODE_BYTES &&
              offsetof(StaticMeshMatrix, id) == STATIC_MESH_NODE_ID_OFFSET);
