#pragma once
// Fixtures of the compartment and mesh render methods ("Kvt3_Cpt_...", "Kvt3_Msh_..."): the data
// of one primitive of any method, block and vertex set, big-endian as model objects hold it, for
// tests, benchmarks, fuzz seeds and content.
//
// `Fixture` says what the primitive draws with; every field has a usable default (three vertices,
// block 3, an identity model-view and view, one compartment light, a light block with two lights,
// textures of 8 x 8 texels). `FieldData` gives the bytes of one named field's data (not the
// texture references, which are objects of the graphics library). `MemoryPrimitive` builds the
// primitive itself in console memory: a `Prism::GeoPrim` bound to the registered method of that
// name, each field's data in its own 32-byte aligned block, a shape file with one image per texture
// layer and `Prism::TAR`s over its entries, and for `ownStream` a stream whose display list draws
// the vertices with 16-bit indices.
//
// Positions are stored as the method reads them: compartments unsigned 16-bit and meshes signed
// 16-bit, each with 8 fraction bits; normals signed 8-bit with 6; texture coordinates signed 16-bit
// with 10.

#include "lib/prism/geoprim.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendermethod.h"
#include "platform/types.h"
#include "tools/shape/shape_writer.h"

#include <memory>
#include <string>
#include <vector>

namespace Prism {
class TAR;
}

namespace tools::rendermethods {

// A compartment light record: colour on a 0 to 255 scale, range, world position.
struct Light {
    float red = 255.0f, green = 255.0f, blue = 255.0f;
    float range = 100.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Fixture {
    std::string method = "Kvt3_Cpt_Color";
    s16 block = 3; // the computation value
    int vertices = 3;
    Prism::PrimitiveType type = Prism::PT_TRIANGLELIST;
    u32 seed = 0; // generated vertex data

    // Vertex data as stored; empty: generated (positions around the middle of their range).
    std::vector<u8> positions; // 6 bytes a vertex
    std::vector<u8> colours;   // 4
    std::vector<u8> normals;   // 3
    std::vector<u8> uvs[3];    // 4

    float mvMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float matAnim[3][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                            {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                            {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    float offset[4] = {0, 0, 0, 0};
    float renderFlags[4] = {1, 0, 0, 0};
    s32 activeLights[4] = {0, -1, -1, -1};
    std::vector<Light> lights = {Light{}}; // the "Lights" records (their count is the field's count)
    // The light block: directions 0-2, colours 0-2 (0 to 1), ambient; four floats each.
    float lightBlock[28] = {0,     0,     1,     0, 0,    1,     0, 0, 0, 0, 0, 0, //
                            1,     1,     1,     0, 0.5f, 0.25f, 0, 0, 0, 0, 0, 0, //
                            0.25f, 0.25f, 0.25f, 0};
    // Texture layers: image kind and size (tools/shape kinds), one entry per texture field.
    u8 textureKind = 22; // RGBA8
    s16 textureSize = 8;
    u32 textureColours[3] = {0, 0, 0}; // 0xRRGGBBAA: a plain image of that colour; 0: bands of colour
    Prism::AlphaBlendMode blend = Prism::ABM_OFF; // with another mode the state is transparent

    bool ownStream = false;     // a stream with a display list, else the default stream
    std::vector<u8> streamHead; // instructions before the display list
};

// The registered method of that name, or null.
Prism::RenderMethod* FindMethod(const std::string& name);
bool IsTextureField(const char* name);
bool IsMeshMethod(const std::string& name);

// The data of a field that is not a texture, by its name in the method's field table; empty for an
// unknown name. Counts: `FieldCount`.
std::vector<u8> FieldData(const Fixture& fixture, const char* field);
s32 FieldCount(const Fixture& fixture, const char* field);

// The image of texture layer `layer` ("tx<layer>", the fixture's kind, size and colour).
tools::shape::Entry TextureEntry(const Fixture& fixture, int layer);

// A display list of `vertices` vertices with `attributes` 16-bit indices each (i, i, ...), padded
// to 32 bytes.
std::vector<u8> IndexList(u8 primitive, int vertices, int attributes);

class MemoryPrimitive {
public:
    // The method must be registered (the game's methods are in every program).
    explicit MemoryPrimitive(const Fixture& fixture);
    ~MemoryPrimitive();
    MemoryPrimitive(const MemoryPrimitive&) = delete;
    MemoryPrimitive& operator=(const MemoryPrimitive&) = delete;

    Prism::GeoPrim* Prim() const { return m_prim; }
    void Draw() const { m_prim->GetRenderMethod()->mRenderFunction(m_prim); }
    // The data of field `name` (null when the method has none), and its entry.
    u8* Field(const char* name) const;
    Prism::GeoPrimField* Entry(const char* name) const;
    Prism::TAR* Texture(int layer) const;
    const u8* ShapeFile() const { return m_shapes; }
    unsigned ShapeFileSize() const { return m_shapesSize; }
    const u8* DisplayList() const { return m_list; }
    unsigned DisplayListSize() const { return m_listSize; }
    // Every block with a name (the field's, "shapes", "list", "stream", "primitive"), for the journal.
    struct Region {
        const void* at;
        unsigned size;
        std::string name;
    };
    const std::vector<Region>& Regions() const { return m_regions; }

private:
    u8* Block(const std::vector<u8>& bytes, const std::string& name);
    u8* m_arena = nullptr;
    unsigned m_capacity = 0;
    unsigned m_used = 0;
    std::vector<Region> m_regions;
    Prism::GeoPrim* m_prim = nullptr;
    u8* m_shapes = nullptr;
    unsigned m_shapesSize = 0;
    u8* m_list = nullptr;
    unsigned m_listSize = 0;
    std::vector<Prism::TAR*> m_tars;
};

} // namespace tools::rendermethods
