#pragma once
// Fixtures of the skin render methods ("Kvt3_Skin_LitTextureObjectFog",
// "Kvt3_PlayerSkin_LitTextureObjectFog"): one skin primitive in console memory, big-endian as model
// objects hold it, for tests, benchmarks and fuzz seeds.
//
// `SkinFixture` gives the weight records (weights and bone numbers; the bone numbers are written
// into the low 8 mantissa bits of the weights), the palette (column-vector 4 x 4 matrices), the
// vertices with the weight group (slot) each belongs to, and the matrices and light block. The
// primitive's own stream calls a display list in which each vertex is the direct matrix index
// 3 x slot followed by 16-bit indices of position, normal and texture coordinate.
//
// Positions are signed 16-bit with 10 fraction bits, normals signed 8-bit with 6, texture
// coordinates signed 16-bit with 10.

#include "tools/rendermethods/method_fixture.h"

#include <array>
#include <memory>
#include <vector>

namespace tools::rendermethods {

struct WeightRecord {
    float w[3] = {1.0f, 0.0f, 0.0f};
    u8 bone[3] = {0, 0, 0};
};

using Matrix4 = std::array<float, 16>; // row-major

// Identity; a translation in the fourth column (column-vector layout).
Matrix4 PaletteIdentity();
Matrix4 PaletteTranslation(float x, float y, float z);

struct SkinFixture {
    std::string method = "Kvt3_Skin_LitTextureObjectFog";
    std::vector<WeightRecord> weights = {WeightRecord{}};
    s32 weightCount = -1; // the "Weights" count; -1: the number of records
    std::vector<Matrix4> palette = {PaletteIdentity()};
    s32 paletteCount = -1; // the "PalletMatrix" count; -1: the number of matrices
    Prism::PrimitiveType type = Prism::PT_TRIANGLELIST;
    // Vertices: position (model units), slot; normals and texture coordinates are generated.
    struct Vertex {
        float x, y, z;
        int slot;
        float s = 0.0f, t = 0.0f;
    };
    std::vector<Vertex> vertices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    float mvMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    u32 seed = 0;
};

// The 16-byte weight record as stored.
std::array<u8, 16> EncodeWeight(const WeightRecord& record);
// The display list of the fixture's vertices (matrix index, then three 16-bit indices).
std::vector<u8> SkinDisplayList(u8 primitive, const std::vector<SkinFixture::Vertex>& vertices);

class SkinPrimitive {
public:
    explicit SkinPrimitive(const SkinFixture& fixture);
    ~SkinPrimitive();
    SkinPrimitive(const SkinPrimitive&) = delete;
    SkinPrimitive& operator=(const SkinPrimitive&) = delete;

    Prism::GeoPrim* Prim() const { return m_base.Prim(); }
    void Draw() const { m_base.Draw(); }
    u8* Field(const char* name) const { return m_base.Field(name); }
    // The field entry of `name` (to change counts or data).
    Prism::GeoPrimField* Entry(const char* name) const;
    const std::vector<MemoryPrimitive::Region>& Regions() const { return m_regions; }

private:
    u8* Block(const std::vector<u8>& bytes, const char* name);
    MemoryPrimitive m_base;
    std::vector<void*> m_blocks;
    std::vector<MemoryPrimitive::Region> m_regions;
};

} // namespace tools::rendermethods
