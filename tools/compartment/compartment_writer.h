#pragma once
// Writes compartment images (".cpt", layout in source/compartment/cpt_image.h) and their relocation
// files (".rtc", tools/level/rtc_writer.h) for tests, fuzz seeds and the sample disc.
//
// Layout written: the 84-byte header; the texture block, the shape files and the model objects, each
// on a 128-byte boundary; the tables and records (texture swaps as blocks of their own, 128-aligned);
// the partition tree's records and lists (through tools/serialimage); the primer tables; the embedded
// collision database last. Tables the description leaves out (`std::nullopt`) are written as offset
// 0; empty ones as a table of count 0. A model object comes in two halves: the one in the image and
// the one in the ".rtc" under key i (model-table entry i) or model-table count + j (instance
// definition j's first object). The writer lays out what it is told; `broken_images` patches a good
// image at the offsets `Layout` reports, each with the words of the refusal it must cause.

#include "platform/types.h"
#include "tools/modelobject/object_writer.h"

#include <optional>
#include <string>
#include <vector>

namespace tools::compartment {

// A model object as a compartment carries it.
struct Object {
    std::vector<u8> image;       // in the compartment image; empty: a model-table entry of size 0
    std::vector<u8> relocations; // the continuation, in the relocation file; empty: none
};
// The object split before its first relocation or symbol table: its data in the image, its tables
// in the relocation file.
Object SplitForRtc(const std::vector<u8>& object, const modelobject::Layout& layout);

struct SwapRecord {
    std::string shape = "swp0"; // four characters
    std::string geometry = "0"; // the decimal text (at most 40 characters, NUL-padded)
    u32 model = 0;              // stored little-endian
    s32 shapeIndex = -1;        // the stored word at 48
};

struct Placement {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    u8 scale[4] = {255, 255, 255, 255};
    u8 offset[4] = {127, 127, 127, 127};
};

struct InstanceDef {
    std::vector<Object> objects; // the object table; entry 0 is the prop
    u32 type = 0;
    std::vector<Placement> placements;
};

struct MaterialAnimKey {
    float uOffset = 0, vOffset = 0, uScale = 1, vScale = 1, a = 0, b = 0, c = 0;
};

struct MaterialAnim {
    float speed = 1;
    u32 mode = 1;
    u32 model = 0;
    u32 firstGeometry = 0;
    u32 animation = 0;
    std::vector<MaterialAnimKey> keys = {MaterialAnimKey{}};
};

struct PrimerTable {
    u32 geometryCount = 0;
    std::vector<u32> firstGeometries; // one primer each (keys 0, 1, ...)
};

// A partition-tree node. Node 0 is the root; branches name their children by index.
struct Node {
    enum Kind { BRANCH, LEAF, PLAIN } kind = LEAF; // PLAIN: a "PartitionNode" record (72 bytes)
    s32 storedKind = -1;                           // the kind word; -1: 0 for branches, 1 otherwise
    u32 flags = 0;
    float halfExtents[3] = {1, 1, 1};
    float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float centre[3] = {0, 0, 0};
    int children[2] = {-1, -1}; // branches

    struct Entry {
        u32 geometry = 0;
        u32 flags = 0;
    };
    // Leaves: one entry list per compartment model (nullopt: nothing in that model); no model list
    // when empty.
    std::vector<std::optional<std::vector<Entry>>> models;

    static Node Leaf(const float centre[3], const float halfExtents[3],
                     std::vector<std::optional<std::vector<Entry>>> models);
    static Node Branch(const float centre[3], const float halfExtents[3], int first, int second);
};

struct Compartment {
    std::vector<u8> textures; // a shape file; empty: no texture block
    std::optional<std::vector<std::vector<u8>>> animShapes, swapShapes;
    std::optional<std::vector<SwapRecord>> swaps;
    std::optional<std::vector<Object>> models;
    std::optional<std::vector<InstanceDef>> instances;
    std::optional<std::vector<MaterialAnim>> materialAnims;
    std::optional<PrimerTable> primers[2];
    std::vector<Node> tree;      // empty: none
    std::vector<u8> embeddedCDB; // empty: none
};

// Where `write` put things, as offsets from the image start.
struct Layout {
    u32 texture = 0;
    u32 animShapeTable = 0, swapShapeTable = 0, swapTable = 0, modelTable = 0, instanceTable = 0,
        materialAnimTable = 0;
    std::vector<u32> animShapes, swapShapes, swaps, models, instances, instanceObjectTables, instanceObjects,
        materialAnims;
    u32 primers[2] = {};
    std::vector<u32> nodes;      // records, by node index
    std::vector<u32> modelLists; // each leaf's model list (0 for none), by node index
    u32 embeddedCDB = 0;
    u32 size = 0;
};

std::vector<u8> write(const Compartment& compartment, Layout* layout = nullptr);
// The relocation file of the compartment's split objects.
std::vector<u8> write_rtc(const Compartment& compartment);

struct Broken {
    std::string name;
    std::vector<u8> bytes;
    std::string refusal; // words the check's message holds
};
// Malformed images derived from `good` (written with `layout`), one for every refusal of the check.
std::vector<Broken> broken_images(const std::vector<u8>& good, const Layout& layout);

} // namespace tools::compartment
