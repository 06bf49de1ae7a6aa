// Fixtures of the skin render methods.
#include "tools/rendermethods/skin_fixture.h"

#include "lib/system/mem.h"
#include "platform/bytes.h"

#include <cmath>
#include <cstring>

namespace tools::rendermethods {

namespace {

// Turns a plain description of a skinned mesh into a drawable primitive in memory. BaseFixture
// quantises the vertices through Fixed for the base primitive, and the SkinPrimitive constructor
// then adds weight records, palette, display list and the stream that calls the list. Each added
// buffer goes through Block, which records it twice: in m_blocks for the destructor to free, and
// in m_regions for callers. The base must come first, because Entry and the later steps work on
// the primitive it made.
u16 Fixed(float v, int fraction) {
    return u16(s16(std::lround(v * float(1 << fraction))));
}

Fixture BaseFixture(const SkinFixture& f) {
    Fixture base;
    base.method = f.method;
    base.type = f.type;
    base.seed = f.seed;
    base.vertices = int(f.vertices.size());
    std::copy(std::begin(f.mvMatrix), std::end(f.mvMatrix), base.mvMatrix);
    std::copy(std::begin(f.viewMatrix), std::end(f.viewMatrix), base.viewMatrix);
    ByteWriter positions(base.positions), uvs(base.uvs[0]);
    for (size_t i = 0; i < f.vertices.size(); ++i) {
        const SkinFixture::Vertex& v = f.vertices[i];
        positions.put_be_u16(Fixed(v.x, 10));
        positions.put_be_u16(Fixed(v.y, 10));
        positions.put_be_u16(Fixed(v.z, 10));
        // One unit along +z: 64 is 1.0 with 6 fraction bits.
        base.normals.insert(base.normals.end(), {0, 0, 64});
        uvs.put_be_u16(Fixed(v.s, 10));
        uvs.put_be_u16(Fixed(v.t, 10));
    }
    return base;
}

} // namespace

Matrix4 PaletteIdentity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4 PaletteTranslation(float x, float y, float z) {
    return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

// Replaces the low 8 bits of each weight's float with a bone number: 1.0f is 0x3F800000, so bone 5
// gives 0x3F800005. Bytes 12 to 15 stay zero.
std::array<u8, 16> EncodeWeight(const WeightRecord& r) {
    std::array<u8, 16> out{};
    for (int k = 0; k < 3; ++k) {
        u32 bits;
        std::memcpy(&bits, &r.w[k], sizeof bits);
        store_be_u32(&out[4 * size_t(k)], (bits & ~0xFFu) | r.bone[k]);
    }
    return out;
}

// Writes a 3-byte head and 7 bytes per vertex, then zero-pads to a multiple of 32: three vertices
// take 3 + 21 = 24 bytes, padded to 32. The matrix index is one byte, so a slot may be at most 85
// (3 x 85 = 255).
std::vector<u8> SkinDisplayList(u8 primitive, const std::vector<SkinFixture::Vertex>& vertices) {
    std::vector<u8> out = {primitive, u8(vertices.size() >> 8), u8(vertices.size())};
    for (size_t i = 0; i < vertices.size(); ++i) {
        out.push_back(u8(3 * vertices[i].slot));
        for (int a = 0; a < 3; ++a)
            ByteWriter(out).put_be_u16(u16(i));
    }
    out.resize((out.size() + 31) & ~size_t(31), 0);
    return out;
}

u8* SkinPrimitive::Block(const std::vector<u8>& bytes, const char* name) {
    // Rounds up to 32 and adds 32 spare zero bytes, so 16 bytes take 64 and empty input still asks
    // for 32.
    const int size = int((bytes.size() + 31) & ~size_t(31)) + 32;
    u8* p = static_cast<u8*>(MEM_allocalign("skin fixture", size, 32, 0, 0));
    std::memset(p, 0, size_t(size));
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    m_blocks.push_back(p);
    m_regions.push_back(MemoryPrimitive::Region{p, unsigned(size), name});
    return p;
}

SkinPrimitive::SkinPrimitive(const SkinFixture& f) : m_base(BaseFixture(f)) {
    m_regions = m_base.Regions();
    if (!Prim()) return;

    std::vector<u8> weights;
    for (const WeightRecord& r : f.weights) {
        const std::array<u8, 16> bytes = EncodeWeight(r);
        weights.insert(weights.end(), bytes.begin(), bytes.end());
    }
    Prism::GeoPrimField* entry = Entry("Weights");
    entry->SetData(Block(weights, "Weights"));
    // A count of zero or more replaces the real one while the data stays as it is, so the two can
    // disagree.
    entry->mCount = f.weightCount >= 0 ? f.weightCount : s32(f.weights.size());

    std::vector<u8> palette(f.palette.size() * 64);
    for (size_t m = 0; m < f.palette.size(); ++m)
        for (int i = 0; i < 16; ++i)
            store_be_f32(&palette[64 * m + 4 * size_t(i)], f.palette[m][size_t(i)]);
    entry = Entry("PalletMatrix");
    entry->SetData(Block(palette, "PalletMatrix"));
    entry->mCount = f.paletteCount >= 0 ? f.paletteCount : s32(f.palette.size());

    Prism::GeoPrimState state;
    state.SetPrimitiveType(f.type);
    Prism::PrimitiveType type = Prism::PT_TRIANGLELIST;
    state.GetPrimitiveType(type);
    const std::vector<u8> list = SkinDisplayList(u8(type), f.vertices);
    const u8* at = Block(list, "list");
    const u32 address = ptr32<const u8>(at).word();
    // The padded list length, not the larger size that Block allocated: 32 rather than 64 for
    // three vertices.
    const u32 size = u32(list.size());
    const std::vector<u8> stream = {4, 0, 7, u8(address >> 24), u8(address >> 16), u8(address >> 8), u8(address),
                                    u8(size >> 24), u8(size >> 16), u8(size >> 8), u8(size), 0};
    Prim()->SetPCode(Block(stream, "stream"));
}

SkinPrimitive::~SkinPrimitive() {
    for (void* p : m_blocks)
        MEM_free(p);
}

// Fields() runs parallel to the null-terminated mFieldNames, so the index of the name is also that
// of the entry. Prim() must not be null; an unknown name gives nullptr.
Prism::GeoPrimField* SkinPrimitive::Entry(const char* name) const {
    const Prism::RenderMethod* method = Prim()->GetRenderMethod();
    for (int i = 0; method->mFieldNames[i]; ++i)
        if (std::strcmp(method->mFieldNames[i], name) == 0) return &Prim()->Fields()[i];
    return nullptr;
}

} // namespace tools::rendermethods
