// Model objects of skin primitives.
#include "tools/rendermethods/skin_model.h"

#include "tools/modelobject/model_writer.h"
#include "tools/rendermethods/method_model.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/tar.h"
#include "tools/shape/shape_writer.h"

#include <cmath>

namespace tools::rendermethods {

// Serialises model objects that draw skinned meshes, and the shape files for their textures, as
// byte vectors. Both object builders follow one path: data blocks go into a ModelObjectBuilder,
// each primitive's fields and stream refer to the offsets it returned, a root model gathers the
// primitives, and Write produces the bytes. A block must therefore be added before whatever refers
// to it. SkinModelObject stores its own palette and light block and generates simple vertices,
// while CharacterMeshObject takes real geometry, binds palette and lights to registered globals
// and embeds its texture.
std::vector<u8> SkinModelObject(const std::vector<SkinModelPrimitive>& primitives, int paletteMatrices,
                                s32 paletteCount) {
    modelobject::ModelObjectBuilder b;

    // Keeps room for one matrix even when paletteMatrices is zero or negative, so the palette
    // field has something to point at.
    const u32 palette = b.Reserve(64 * size_t(paletteMatrices > 0 ? paletteMatrices : 1), 32);
    for (int m = 0; m < paletteMatrices; ++m) {
        // Matrix m shifts by m along x, so each bone number moves a vertex by a different amount.
        const Matrix4 t = PaletteTranslation(float(m), 0, 0);
        for (int i = 0; i < 16; ++i)
            b.PutF32(palette + 64 * u32(m) + 4 * u32(i), t[size_t(i)]);
    }
    const u32 lightBlock = AddLightBlock(b, Fixture{}.lightBlock);
    const u32 state = b.Reserve(60);
    const u32 words[15] = {144, 3, 0, 16, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    for (int i = 0; i < 15; ++i)
        b.Put32(state + 4 * u32(i), words[i]);

    std::vector<u32> prims;
    for (const SkinModelPrimitive& p : primitives) {
        const int vertices = int(p.slots.size());
        const u32 parameters = b.Reserve(16);
        b.Put32(parameters, u32(vertices));
        std::vector<u8> weights;
        for (const WeightRecord& r : p.weights) {
            const std::array<u8, 16> bytes = EncodeWeight(r);
            weights.insert(weights.end(), bytes.begin(), bytes.end());
        }
        // An empty weight list still needs a data block to point at; the field count stays 0
        // unless weightCount overrides it.
        if (weights.empty()) weights.resize(16);
        const u32 weightData = b.Bytes(weights);
        std::vector<u8> coords, normals, uvs;
        for (int i = 0; i < vertices; ++i) {
            // The pair 4, 0 is 0x0400, or 1.0 with 10 fraction bits. Vertices 0, 1 and 2 land on
            // (0,0), (1,1) and (0,1), and 3, 4 and 5 on (1,0), (0,1) and (1,1), so neither triple
            // collapses to a line. The pattern repeats every six vertices.
            coords.insert(coords.end(), {u8(i % 2 ? 4 : 0), 0, u8(i % 3 ? 4 : 0), 0, 0, 0});
            normals.insert(normals.end(), {0, 0, 64});
            uvs.insert(uvs.end(), {u8(i % 2 ? 4 : 0), 0, u8(i % 3 ? 4 : 0), 0});
        }
        const u32 coordData = b.Bytes(coords), normalData = b.Bytes(normals), uvData = b.Bytes(uvs);
        std::vector<SkinFixture::Vertex> listVertices;
        // SkinDisplayList reads only the slot and the vertex's place in the list, so the
        // coordinates can stay zero.
        for (u8 slot : p.slots)
            listVertices.push_back(SkinFixture::Vertex{0, 0, 0, slot});
        const std::vector<u8> list = SkinDisplayList(0x90, listVertices);
        const u32 listData = b.Bytes(list, 32);
        const u32 stream = b.Stream({4, 0}, std::make_pair(listData, u32(list.size())));
        // CharacterMeshObject lists its fields in this same order: parameters, palette, weights,
        // two matrices, light block, positions, normals, texture coordinates, texture, state. The
        // count overrides change the stored count and leave the data alone.
        prims.push_back(b.Primitive(
            p.method,
            {{1, parameters, ""},
             {paletteCount >= 0 ? paletteCount : paletteMatrices, palette, ""},
             {p.weightCount >= 0 ? p.weightCount : s32(p.weights.size()), weightData, ""},
             BoundField("Prism::ViewPort::gpModelViewMatrix"),
             BoundField("Prism::ViewPort::gpViewMatrix"),
             {1, lightBlock, ""},
             {vertices, coordData, ""},
             {vertices, normalData, ""},
             {vertices, uvData, ""},
             {0, std::nullopt, ""},
             {1, state, ""}},
            stream));
    }
    AddRootModel(b, prims);
    return b.Write();
}

} // namespace tools::rendermethods

namespace tools::rendermethods {

namespace {

// Appends v as a big-endian signed 16-bit number, rounded to the nearest step. With 10 fraction
// bits 0.5 becomes 512, bytes 0x02 0x00, and -1.0 becomes 0xFC 0x00; values must lie from -32 to
// just below 32 to fit.
void PutFixed16(std::vector<u8>& out, float v, int fraction) {
    const u16 word = u16(s16(std::lround(v * float(1 << fraction))));
    out.push_back(u8(word >> 8));
    out.push_back(u8(word));
}

// Shared by the standalone shape file and the one embedded in a mesh, so both name and lay out
// their image alike, which rebinding by name relies on. Empty rgba selects a generated picture.
tools::shape::Entry CharacterTextureEntry(const std::string& shape, u32 size, const std::vector<u8>& rgba) {
    tools::shape::Entry e;
    e.name = shape;
    e.image = tools::shape::image(tools::shape::RGBA8, s16(size), s16(size));
    const std::vector<u8> texels = rgba.empty() ? tools::shape::picture(size, size, 7) : rgba;
    e.image.data = tools::shape::texels(tools::shape::RGBA8, size, size, texels, 0, true);
    return e;
}

} // namespace

std::vector<u8> CharacterShapeFile(const std::string& shape, u32 size, const std::vector<u8>& rgba) {
    return tools::shape::write({CharacterTextureEntry(shape, size, rgba)});
}

std::vector<u8> CharacterMeshObject(const CharacterMeshPlan& plan) {
    modelobject::ModelObjectBuilder b;

    // The skin texture: the object's own shape and a stored reference naming it.
    tools::shape::Layout shapeLayout;
    // The call also fills shapeLayout, whose image offset counts from the file's start; the symbol
    // defined below adds it to the file's place in the object.
    const std::vector<u8> file =
        tools::shape::write({CharacterTextureEntry(plan.shape, plan.textureSize, plan.rgba)}, &shapeLayout);
    const u32 shapes = b.Bytes(file, 32);
    b.Define(Prism::DynamicLoader::ShapeType, "shape_" + plan.shape, shapes + shapeLayout.entries[0].image, 16);
    const u32 tar = b.Bytes(tools::shape::tar_record(plan.shape.c_str(), true, true), 32);
    b.Define("Prism::TAR", "kvt_tar_" + plan.shape, tar, PrismInternal::kTARRecordSize);

    Fixture stateFixture;
    stateFixture.method = plan.method;
    stateFixture.type = Prism::PT_TRIANGLELIST;
    const u32 state = AddState(b, stateFixture);

    std::vector<std::vector<u32>> groups;
    std::vector<u32> names;
    for (const CharacterGeometry& g : plan.geometries) {
        const int vertices = int(g.vertices.size());
        const u32 parameters = b.Reserve(16);
        b.Put32(parameters, u32(vertices));
        std::vector<u8> weights;
        for (const WeightRecord& r : g.weights) {
            const std::array<u8, 16> bytes = EncodeWeight(r);
            weights.insert(weights.end(), bytes.begin(), bytes.end());
        }
        if (weights.empty()) weights.resize(16);
        std::vector<u8> coords, normals, uvs;
        std::vector<SkinFixture::Vertex> listVertices;
        for (const CharacterVertex& v : g.vertices) {
            for (float c : v.position)
                PutFixed16(coords, c, 10);
            // 1.0 becomes 64 and -1.0 becomes -64, stored as 0xC0. Results above 127 are held
            // there because 128 does not fit a signed byte.
            for (float n : v.normal)
                normals.push_back(u8(s8(std::lround(n * 64.0f > 127.0f ? 127.0f : n * 64.0f))));
            PutFixed16(uvs, v.uv[0], 10);
            PutFixed16(uvs, v.uv[1], 10);
            listVertices.push_back(SkinFixture::Vertex{0, 0, 0, v.slot});
        }
        const u32 weightData = b.Bytes(weights, 32);
        const u32 coordData = b.Bytes(coords, 32), normalData = b.Bytes(normals, 32), uvData = b.Bytes(uvs, 32);
        const std::vector<u8> list = SkinDisplayList(0x90, listVertices);
        const u32 listData = b.Bytes(list, 32);
        const u32 stream = b.Stream({4, 0}, std::make_pair(listData, u32(list.size())));
        const u32 prim = b.Primitive(plan.method,
                                     {{1, parameters, ""},
                                      BoundField("PrismAnimationBuffer", 69),
                                      {s32(g.weights.size()), weightData, ""},
                                      BoundField("Prism::ViewPort::gpModelViewMatrix"),
                                      BoundField("Prism::ViewPort::gpViewMatrix"),
                                      BoundField("g_pKVTLightBlock"),
                                      {vertices, coordData, ""},
                                      {vertices, normalData, ""},
                                      {vertices, uvData, ""},
                                      {1, tar, ""},
                                      {1, state, ""}},
                                     stream);
        // One primitive per group, pushed together with its name, keeps groups and names parallel;
        // the name table relies on the shared index.
        groups.push_back({prim});
        std::vector<u8> text(g.name.begin(), g.name.end());
        text.push_back(0);
        names.push_back(b.Bytes(text, 4));
    }
    const u32 nameTable = b.Reserve(4 * (names.size() ? names.size() : 1));
    for (size_t i = 0; i < names.size(); ++i)
        b.PointTo(nameTable + 4 * u32(i), names[i]);

    modelobject::ModelObjectBuilder::Model root;
    root.groupCount = s32(groups.size());
    root.groupNames = nameTable;
    root.groupSwitches = b.GroupSwitches(std::vector<u16>(groups.size(), 1));
    root.program = b.GroupProgram(groups);
    root.shapes = b.ModelShapes({{plan.shape, {plan.shapeOverState ? state : tar}, {false}}});
    for (int k = 0; k < 3; ++k)
        root.centre[k] = plan.centre[k];
    root.radius = plan.radius;
    b.AddModel(root, "root");
    // Runs after AddModel so that no later block added here can follow the name and supply a zero
    // byte. The table slot is then pointed at this copy instead of the terminated one; an index
    // outside the geometries is ignored.
    if (plan.unterminatedName >= 0 && size_t(plan.unterminatedName) < plan.geometries.size()) {
        const std::string& name = plan.geometries[size_t(plan.unterminatedName)].name;
        const u32 bad = b.Bytes(std::vector<u8>(name.begin(), name.end()), 1);
        b.PointTo(nameTable + 4 * u32(plan.unterminatedName), bad);
    }
    return b.Write();
}

} // namespace tools::rendermethods
