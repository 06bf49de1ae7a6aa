// Model objects of skin primitives.
#include "tools/rendermethods/skin_model.h"

#include "tools/modelobject/model_writer.h"
#include "tools/rendermethods/method_model.h"

namespace tools::rendermethods {

std::vector<u8> SkinModelObject(const std::vector<SkinModelPrimitive>& primitives, int paletteMatrices,
                                s32 paletteCount) {
    modelobject::ModelObjectBuilder b;

    const u32 palette = b.Reserve(64 * size_t(paletteMatrices > 0 ? paletteMatrices : 1), 32);
    for (int m = 0; m < paletteMatrices; ++m) {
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
        if (weights.empty()) weights.resize(16);
        const u32 weightData = b.Bytes(weights);
        std::vector<u8> coords, normals, uvs;
        for (int i = 0; i < vertices; ++i) {
            coords.insert(coords.end(), {u8(i % 2 ? 4 : 0), 0, u8(i % 3 ? 4 : 0), 0, 0, 0});
            normals.insert(normals.end(), {0, 0, 64});
            uvs.insert(uvs.end(), {u8(i % 2 ? 4 : 0), 0, u8(i % 3 ? 4 : 0), 0});
        }
        const u32 coordData = b.Bytes(coords), normalData = b.Bytes(normals), uvData = b.Bytes(uvs);
        std::vector<SkinFixture::Vertex> listVertices;
        for (u8 slot : p.slots)
            listVertices.push_back(SkinFixture::Vertex{0, 0, 0, slot});
        const std::vector<u8> list = SkinDisplayList(0x90, listVertices);
        const u32 listData = b.Bytes(list, 32);
        const u32 stream = b.Stream({4, 0}, std::make_pair(listData, u32(list.size())));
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
