// Static mesh records and their hostile variants.
#include "tools/objects/static_mesh_writer.h"

#include "platform/bytes.h"
#include "source/staticmesh/staticmesh_record.h"
#include "tools/compartment/compartment_model.h"
#include "tools/shape/animated_shape.h"
#include "tools/shape/shape_writer.h"

#include <cmath>
#include <functional>

namespace tools::objects {

namespace {

// The high byte goes first, so the vertex data has the same byte order as the words that
// store_be_u32 writes: 0x0102 becomes 01 02.
void MeshPutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Rounds up to the next multiple and leaves an exact multiple alone: with alignment 128, 130 gives
// 256 and 128 stays 128. The alignment must not be zero.
size_t MeshAlign(size_t at, size_t alignment) {
    return (at + alignment - 1) / alignment * alignment;
}

// Grows a record by appending at its end and hands out offsets, not pointers, because each append
// may move the buffer. Blocks therefore follow one another without overlapping, in the order they
// are requested.
struct MeshWriter {
    std::vector<uint8_t> out;
    StaticMeshRecordLayout layout;

    // A 128-aligned block padded to 128 bytes.
    uint32_t Block(const std::vector<uint8_t>& bytes) {
        // With 200 bytes written and a block of 300, the block starts at 256 and the buffer grows
        // to 640. The resize zero-fills both the gap before the block and the padding after it.
        const size_t at = MeshAlign(out.size(), STATIC_MESH_BLOCK_ALIGN);
        out.resize(MeshAlign(at + bytes.size(), STATIC_MESH_BLOCK_ALIGN), 0);
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        return static_cast<uint32_t>(at);
    }
    // Reserves zeroed words for the caller to fill in, so a field that is never stored reads as
    // zero.
    uint32_t Words(size_t words) {
        const size_t at = MeshAlign(out.size(), 4);
        out.resize(at + 4 * words, 0);
        return static_cast<uint32_t>(at);
    }
};

// Lays the record out front to back: header and nodes, animated texture list, models, material
// list, material records. Header fields that point at a block are filled in once the block has its
// place; those of an absent block stay zero.
MeshWriter MeshWrite(const StaticMeshRecordDef& def) {
    MeshWriter w;
    w.out.resize(STATIC_MESH_HEADER_BYTES + STATIC_MESH_NODE_BYTES * def.nodes.size());
    // Valid only until the first Block or Words call, which may reallocate the buffer; later
    // header stores index w.out afresh for that reason.
    uint8_t* h = w.out.data();
    store_be_u32(h + 0x00, def.word0);
    store_be_u32(h + 0x3C, def.word3C);
    store_be_u32(h + STATIC_MESH_NODE_COUNT_OFFSET, static_cast<uint32_t>(def.nodes.size()));
    for (size_t i = 0; i < def.nodes.size(); ++i) {
        uint8_t* at = &w.out[STATIC_MESH_HEADER_BYTES + STATIC_MESH_NODE_BYTES * i];
        for (int k = 0; k < 16; ++k)
            store_be_f32(at + 4 * k, def.nodes[i].matrix[k]);
        store_be_u32(at + STATIC_MESH_NODE_ID_OFFSET, def.nodes[i].id);
    }
    // The list is a count followed by zero-terminated names. Its size word holds the unpadded
    // length: one name "abc" gives 4 + 4 = 8, though the block fills 128 bytes.
    if (!def.animTextures.empty()) {
        std::vector<uint8_t> list(4);
        store_be_u32(list.data(), static_cast<uint32_t>(def.animTextures.size()));
        for (const std::string& name : def.animTextures) {
            list.insert(list.end(), name.begin(), name.end());
            list.push_back(0);
        }
        w.layout.animList = w.Block(list);
        store_be_u32(&w.out[STATIC_MESH_ANIM_TEXTURES_OFFSET], w.layout.animList);
        store_be_u32(&w.out[STATIC_MESH_ANIM_TEXTURES_SIZE_OFFSET], static_cast<uint32_t>(list.size()));
    }
    for (int m = 0; m < STATIC_MESH_MODELS; ++m) {
        // Stored even for an empty model, whose offset and size words stay zero. Those two words
        // form an 8-byte pair for each model.
        store_be_u32(&w.out[STATIC_MESH_RELOCATION_ID_OFFSET + 4 * m], def.relocationIds[m]);
        if (def.models[m].empty()) continue;
        w.layout.models[m] = w.Block(def.models[m]);
        store_be_u32(&w.out[STATIC_MESH_MODEL_DATA_OFFSET + 8 * m], w.layout.models[m]);
        store_be_u32(&w.out[STATIC_MESH_MODEL_DATA_OFFSET + 8 * m + 4],
                     static_cast<uint32_t>(def.models[m].size()));
    }
    if (!def.materialAnims.empty()) {
        const size_t count = def.materialAnims.size();
        // One count word, then one offset per record. The whole list is reserved before any
        // record, so the records follow it and their offsets are patched in as each one is placed.
        w.layout.materialList = w.Words(1 + count);
        store_be_u32(&w.out[w.layout.materialList], static_cast<uint32_t>(count));
        store_be_u32(&w.out[STATIC_MESH_MATERIAL_ANIMS_OFFSET], w.layout.materialList);
        for (size_t i = 0; i < count; ++i) {
            const MaterialAnimDef& a = def.materialAnims[i];
            const uint32_t at =
                w.Words(MaterialAnim::HEADER_SIZE / 4 + MaterialAnim::kKeyFloats * a.keys.size());
            store_be_u32(&w.out[w.layout.materialList + 4 + 4 * i], at);
            w.layout.materialRecords.push_back(at);
            // Taken after Words has grown the buffer, and used only until the next record is
            // reserved. KEY_SIZE must equal four times kKeyFloats, since the space is reserved by
            // the one and the keys are stepped by the other.
            uint8_t* r = &w.out[at];
            store_be_f32(r + 0, a.speed);
            store_be_u32(r + 4, a.mode);
            store_be_u32(r + 8, a.direction);
            store_be_f32(r + 12, a.position);
            // Bytes 16 to 23 are skipped and keep the zeros from Words.
            store_be_u32(r + 24, a.model);
            store_be_u32(r + 28, a.material);
            store_be_u32(r + 32, a.animation);
            store_be_u32(r + 36, static_cast<uint32_t>(a.keys.size()));
            for (size_t k = 0; k < a.keys.size(); ++k) {
                const MaterialAnimKey& key = a.keys[k];
                const float values[MaterialAnim::kKeyFloats] = {
                    key.uOffset, key.vOffset, key.uScale, key.vScale, key.a, key.b, key.c};
                for (uint32_t v = 0; v < MaterialAnim::kKeyFloats; ++v)
                    store_be_f32(r + MaterialAnim::HEADER_SIZE + MaterialAnim::KEY_SIZE * k + 4 * v,
                                 values[v]);
            }
        }
    }
    // Has to come last, because it stores the final length with all blocks and padding included.
    store_be_u32(&w.out[STATIC_MESH_SIZE_OFFSET], static_cast<uint32_t>(w.out.size()));
    return w;
}

} // namespace

std::vector<uint8_t> write_static_mesh(const StaticMeshRecordDef& def) {
    return MeshWrite(def).out;
}

// Runs the whole writer again and keeps only the offsets. The same definition gives the same
// layout, so they fit the bytes write_static_mesh returns for it.
StaticMeshRecordLayout static_mesh_layout(const StaticMeshRecordDef& def) {
    return MeshWrite(def).layout;
}

std::vector<uint8_t> write_static_mesh(const std::vector<MeshNodeDef>& nodes) {
    StaticMeshRecordDef def;
    def.nodes = nodes;
    return write_static_mesh(def);
}

std::vector<uint8_t> write_static_mesh(const std::vector<MeshNodeDef>& nodes,
                                       const std::vector<uint8_t>& model) {
    StaticMeshRecordDef def;
    def.nodes = nodes;
    def.models[0] = model;
    return write_static_mesh(def);
}

// Emits two separate triangles per chosen face, six vertices each, so a full box has 36 vertices.
// No vertices are shared, which lets each face keep its own shade and texture coordinates.
tools::compartment::Geometry box_faces(const char* name, const float lo[3], const float hi[3], uint32_t rgb,
                                       unsigned faces, const std::string& method, const std::string& shape) {
    tools::compartment::Geometry g;
    g.name = name;
    if (!shape.empty()) g.shapes = {shape};
    tools::rendermethods::Fixture& f = g.fixture;
    f.method = method;
    f.type = Prism::PT_TRIANGLELIST;
    f.vertices = 0;
    // Faces as corner bit masks (bit 0 x, bit 1 y, bit 2 z: set = hi), counter-clockwise from outside,
    // in the order of the face bits, with their shade in 1/16ths; u runs along a face's first edge and
    // v down it.
    struct Face {
        int corners[4];
        int shade;
    };
    static const Face kFaces[6] = {{{4, 5, 7, 6}, 16}, {{0, 2, 3, 1}, 5},  {{0, 1, 5, 4}, 12},
                                   {{2, 6, 7, 3}, 9},  {{0, 4, 6, 2}, 10}, {{1, 3, 7, 5}, 13}};
    // Both triangles run along the diagonal from corner 0 to corner 2 and keep the face's winding.
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    static const float kUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int face = 0; face < 6; ++face) {
        if (!(faces >> face & 1)) continue;
        for (int k : kOrder) {
            const int c = kFaces[face].corners[k];
            for (int i = 0; i < 3; ++i) {
                // Corner 5 is binary 101: x and z come from hi, y from lo.
                const float v = (c >> i) & 1 ? hi[i] : lo[i];
                // 0.4 becomes 102 (102.4 rounded). Coordinates must stay from -128 to just under
                // 128, or the 16-bit value wraps.
                MeshPutU16(f.positions, uint16_t(int16_t(std::lround(v * 256.0f))));
            }
            // Takes the top three bytes of the colour and ignores the lowest; alpha is always 255.
            // A channel of 0x80 on the front face (12/16) becomes 96.
            for (int shift : {24, 16, 8})
                f.colours.push_back(uint8_t(((rgb >> shift) & 0xFF) * kFaces[face].shade / 16));
            f.colours.push_back(0xFF);
            for (int i = 0; i < 3; ++i)
                f.normals.push_back(0);
            // Texture coordinates have ten fraction bits, so 1.0 is stored as 1024.
            for (int i = 0; i < 2; ++i)
                MeshPutU16(f.uvs[0], uint16_t(int16_t(std::lround(kUv[k][i] * 1024.0f))));
            ++f.vertices;
        }
    }
    return g;
}

std::vector<uint8_t> box_model(const char* name, const float lo[3], const float hi[3], uint32_t rgb,
                               const BoxModelOptions& options) {
    tools::compartment::CompartmentModel model;
    model.geometries.push_back(box_faces(name, lo, hi, rgb, BOX_ALL_FACES, options.method, options.shape));
    float r2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        model.centre[i] = (lo[i] + hi[i]) * 0.5f;
        // Sums the squared half extents, so the root is half the box's diagonal: a 2 by 2 by 1 box
        // gives 1 + 1 + 0.25 = 2.25 and a radius of 1.5.
        r2 += (hi[i] - lo[i]) * (hi[i] - lo[i]) * 0.25f;
        if (options.box) {
            model.boxMin[i] = lo[i];
            model.boxMax[i] = hi[i];
        }
    }
    model.radius = std::sqrt(r2);
    model.models = {name};
    model.meshComputation = options.computationVariables ? kStaticMeshComputationVariable : "";
    return tools::compartment::CompartmentModelObject(model, options.layout);
}

// Returns one file per name plus the combined file, which comes last and is added even when there
// are no names.
std::vector<tools::big::Entry> animated_texture_files(const std::vector<std::string>& names, int frames) {
    std::vector<tools::big::Entry> files;
    std::vector<tools::shape::Entry> singles;
    for (const std::string& name : names) {
        tools::shape::AnimationDef def;
        def.name = name;
        def.frames = frames;
        files.push_back({name + ".gsh", tools::shape::animation(def)});
        tools::shape::Entry first;
        first.name = name;
        first.image = tools::shape::image(tools::shape::RGBA8, def.side, def.side);
        first.image.data =
            tools::shape::texels(tools::shape::RGBA8, u32(def.side), u32(def.side),
                                 tools::shape::picture(u32(def.side), u32(def.side), 0), 0, true);
        singles.push_back(first);
    }
    files.push_back({"single_frame_textures.gsh", tools::shape::write(singles)});
    return files;
}

std::vector<uint8_t> hostile_static_mesh() {
    std::vector<uint8_t> out = write_static_mesh({MeshNodeDef{}});
    // The buffer holds a single node, so a second one would start exactly where the record ends.
    store_be_u32(&out[STATIC_MESH_NODE_COUNT_OFFSET], 2);
    return out;
}

// Writes the good record once and uses its layout to find the words to change. Without a material
// animation materialRecords[0] would not exist, and without an animated texture animList would be
// 0 and the change would land in the header.
std::vector<HostileStaticMesh> hostile_static_meshes(const StaticMeshRecordDef& good) {
    const MeshWriter w = MeshWrite(good);
    const StaticMeshRecordLayout& at = w.layout;
    std::vector<HostileStaticMesh> out;
    auto variant = [&](const std::string& what, const std::function<void(std::vector<uint8_t>&)>& change) {
        // Each variant starts from a fresh copy, so faults don't add up.
        std::vector<uint8_t> bytes = w.out;
        change(bytes);
        out.push_back({what, bytes});
    };
    auto put = [](std::vector<uint8_t>& b, size_t offset, uint32_t value) {
        store_be_u32(&b[offset], value);
    };
    const uint32_t size = static_cast<uint32_t>(w.out.size());
    variant("a size word past the bytes loaded", [&](auto& b) { put(b, STATIC_MESH_SIZE_OFFSET, size + 4); });
    variant("a size word short of the header", [&](auto& b) { put(b, STATIC_MESH_SIZE_OFFSET, 16); });
    // A node holds at least a 64-byte matrix, so the total passes 32 bits; a product taken in 32
    // bits would wrap.
    variant("matrix records past the end",
            [&](auto& b) { put(b, STATIC_MESH_NODE_COUNT_OFFSET, 0x10000000u); });
    variant("a model past the end", [&](auto& b) { put(b, STATIC_MESH_MODEL_DATA_OFFSET + 4, 0x7FFFFFF0u); });
    variant("a model offset past the end",
            [&](auto& b) { put(b, STATIC_MESH_MODEL_DATA_OFFSET, size + 128); });
    // Still 4-aligned, so only the 128-byte rule catches it.
    variant("a model not 128-aligned",
            [&](auto& b) { put(b, STATIC_MESH_MODEL_DATA_OFFSET, at.models[0] + 32); });
    variant("a model over the header", [&](auto& b) { put(b, STATIC_MESH_MODEL_DATA_OFFSET, 0x20); });
    // Offset and size are both multiples of 128, which leaves the overlap as the fault. Model 0
    // must be longer than 128 bytes for the range to lie inside it.
    variant("model 1 inside model 0", [&](auto& b) {
        put(b, STATIC_MESH_MODEL_DATA_OFFSET + 8, at.models[0] + 128);
        put(b, STATIC_MESH_MODEL_DATA_OFFSET + 12, 128);
    });
    variant("model 1 across model 0's end", [&](auto& b) {
        put(b, STATIC_MESH_MODEL_DATA_OFFSET + 8, at.models[0]);
        put(b, STATIC_MESH_MODEL_DATA_OFFSET + 12, load_be_u32(&b[STATIC_MESH_MODEL_DATA_OFFSET + 4]) + 256);
    });
    variant("an animated texture name without its end", [&](auto& b) {
        const uint32_t bytes = load_be_u32(&b[STATIC_MESH_ANIM_TEXTURES_SIZE_OFFSET]);
        // The size word counts the last name's terminator, so this overwrites that zero and the
        // name runs to the end of the list.
        b[at.animList + bytes - 1] = 'x';
    });
    variant("more animated textures than the list holds", [&](auto& b) { put(b, at.animList, 0xFFFFFFFFu); });
    variant("an animated texture list without a count",
            [&](auto& b) { put(b, STATIC_MESH_ANIM_TEXTURES_SIZE_OFFSET, 2); });
    // 0x40000001 entries of four bytes come to 0x100000004, which is just 4 when cut to 32 bits.
    variant("a material list whose byte size overflows",
            [&](auto& b) { put(b, at.materialList, 0x40000001u); });
    // The offset itself is inside the record, but only eight bytes remain there, fewer than a
    // material header needs.
    variant("a material record past the end", [&](auto& b) { put(b, at.materialList + 4, size - 8); });
    // Byte 36 of a material record is its key count.
    variant("material keys past the end", [&](auto& b) { put(b, at.materialRecords[0] + 36, 0x10000000u); });
    variant("a material record over the header", [&](auto& b) { put(b, at.materialList + 4, 0x10); });
    variant("a material record over its own list",
            [&](auto& b) { put(b, at.materialList + 4, at.materialList); });
    variant("a missing material record", [&](auto& b) { put(b, at.materialList + 4, 0); });
    variant("a material list over model 0",
            [&](auto& b) { put(b, STATIC_MESH_MATERIAL_ANIMS_OFFSET, at.models[0]); });
    return out;
}

} // namespace tools::objects
