// Fixtures of the compartment and mesh render methods.
#include "tools/rendermethods/method_fixture.h"

#include "lib/prism/rendertemplate.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "lib/system/mem.h"
#include "platform/bytes.h"
#include "tools/shape/shape_writer.h"

#include <cstring>
#include <new>

namespace tools::rendermethods {

namespace {

// Appends to what `out` already holds, four big-endian bytes a float, so the "Lights" field can
// call it once per record.
void PutF32s(std::vector<u8>& out, const float* values, int n) {
    for (int i = 0; i < n; ++i) {
        out.resize(out.size() + 4);
        store_be_f32(&out[out.size() - 4], values[i]);
    }
}

// Bytes given by the fixture win and are returned unchanged, whatever `vertices` says. Generated
// example, compartment, seed 0, vertex 1: x = 0x4000 + 0x800 + 0x1C0 = 0x49C0, which is 73.75 with
// 8 fraction bits; y = 0x4140 (65.25), z = 0x2100 (33).
std::vector<u8> Positions(const Fixture& f) {
    if (!f.positions.empty()) return f.positions;
    ByteWriter out;
    const bool mesh = IsMeshMethod(f.method);
    for (int i = 0; i < f.vertices; ++i) {
        // A fan of points around a centre (compartments: 64, 64, 32; meshes: 0, 0, 0).
        const int x = (i % 3 == 1 ? 0x800 : 0) + 0x40 * int((i * 7u + f.seed) % 16);
        // The factors 7 and 5 are odd, so the offsets run through all 16 steps before they repeat.
        // The largest is 0x3C0, less than the 0x800 between the corners, so a triangle keeps its
        // shape.
        const int y = (i % 3 == 2 ? 0x800 : 0) + 0x40 * int((i * 5u + f.seed) % 16);
        const int z = 0x100 * int((i + f.seed) % 4);
        // A mesh base of -0x400 is -4.0; the cast to u16 below keeps its two's complement bits,
        // 0xFC00.
        const int base = mesh ? -0x400 : 0x4000;
        out.put_be_u16(u16(base + x));
        out.put_be_u16(u16(base + y));
        out.put_be_u16(u16((mesh ? 0 : 0x2000) + z));
    }
    return out.take();
}

// The colour steps as one 32-bit sum, so a channel can carry into the next: with seed 0, vertex 1
// is 50 A0 F0, and vertex 2 is 60 C1 20, its blue having overflowed into green. Alpha is written
// as 0xFF apart from the sum.
std::vector<u8> Colours(const Fixture& f) {
    if (!f.colours.empty()) return f.colours;
    std::vector<u8> out;
    for (int i = 0; i < f.vertices; ++i) {
        const u32 c = 0x4080C0FFu + 0x10203000u * u32(i + int(f.seed));
        out.insert(out.end(), {u8(c >> 24), u8(c >> 16), u8(c >> 8), 0xFF});
    }
    return out;
}

// With 6 fraction bits 64 is 1.0. Even vertices point straight along z; odd ones lean to (0.25, 0,
// 0.97), which is still close to unit length.
std::vector<u8> Normals(const Fixture& f) {
    if (!f.normals.empty()) return f.normals;
    std::vector<u8> out;
    for (int i = 0; i < f.vertices; ++i)
        out.insert(out.end(), {u8(i % 2 ? 16 : 0), 0, u8(i % 2 ? 62 : 64)});
    return out;
}

// `layer` must be 0 to 2, as it indexes `uvs` unchecked. Generated corners repeat (0, 0), (1, 0),
// (0, 1), since 1024 is 1.0 with 10 fraction bits, and are the same for every layer.
std::vector<u8> Uvs(const Fixture& f, int layer) {
    if (!f.uvs[layer].empty()) return f.uvs[layer];
    ByteWriter out;
    for (int i = 0; i < f.vertices; ++i) {
        out.put_be_u16(u16(i % 3 == 1 ? 1024 : 0));
        out.put_be_u16(u16(i % 3 == 2 ? 1024 : 0));
    }
    return out.take();
}

// The name table ends with a null pointer, which stops the scan; -1 means the method has no such
// field.
int FieldIndex(const Prism::RenderMethod& method, const char* name) {
    for (int i = 0; method.mFieldNames[i]; ++i)
        if (std::strcmp(method.mFieldNames[i], name) == 0) return i;
    return -1;
}

} // namespace

// Walks the library's linked list of registered methods, so a method is found only once it has
// been registered.
Prism::RenderMethod* FindMethod(const std::string& name) {
    for (Prism::RenderMethod* m = PrismInternal::gpRenderMethodList; m; m = m->mpNext)
        if (name == m->mName) return m;
    return nullptr;
}

// The first three names must match in full. The last test compares just the 16 characters of the
// prefix, so any suffix after "GeomName_Texture" counts as a texture too.
bool IsTextureField(const char* name) {
    return std::strcmp(name, "Texture") == 0 || std::strcmp(name, "Texture1") == 0 ||
           std::strcmp(name, "Texture2") == 0 || std::strncmp(name, "GeomName_Texture", 16) == 0;
}

bool IsMeshMethod(const std::string& name) {
    return name.rfind("Kvt3_Msh_", 0) == 0;
}

// Texture fields and unknown names match no branch and give an empty vector. `MemoryPrimitive` and
// `MethodModelObject` both take their bytes from here, which keeps the two forms of a primitive
// comparable.
std::vector<u8> FieldData(const Fixture& f, const char* field) {
    const std::string n = field;
    std::vector<u8> out;
    if (n == "Parameters") {
        out.resize(16);
        store_be_u32(out.data(), u32(f.vertices));
    } else if (n == "MVMatrix")
        PutF32s(out, f.mvMatrix, 16);
    else if (n == "ViewMatrix")
        PutF32s(out, f.viewMatrix, 16);
    else if (n == "Lights") {
        for (const Light& l : f.lights) {
            const float record[8] = {l.red, l.green, l.blue, l.range, l.x, l.y, l.z, 0.0f};
            PutF32s(out, record, 8);
        }
        // An empty light list still gets one zeroed record, so the field has data to point at
        // while `FieldCount` answers 0.
        if (out.empty()) out.resize(32);
    } else if (n == "LightSources")
        PutF32s(out, f.lightBlock, 28);
    else if (n == "Coordinates")
        out = Positions(f);
    else if (n == "Colours")
        out = Colours(f);
    else if (n == "Normals")
        out = Normals(f);
    else if (n == "UV")
        out = Uvs(f, 0);
    else if (n == "UV1")
        out = Uvs(f, 1);
    else if (n == "UV2")
        out = Uvs(f, 2);
    else if (n == "State") {
        Prism::GeoPrimState state;
        state.SetPrimitiveType(f.type);
        state.SetAlphaBlendMode(f.blend);
        if (f.blend != Prism::ABM_OFF) state.SetTransparencyMethod(Prism::TM_ALPHA);
        out.resize(sizeof state);
        std::memcpy(out.data(), &state, sizeof state);
    } else if (n == "Offset")
        PutF32s(out, f.offset, 4);
    else if (n == "RenderFlags")
        PutF32s(out, f.renderFlags, 4);
    else if (n == "GeomName_ActiveLights") {
        // Four big-endian words; an entry of -1 is stored as FF FF FF FF.
        out.resize(16);
        for (int i = 0; i < 4; ++i)
            store_be_u32(&out[4 * size_t(i)], u32(f.activeLights[i]));
    } else if (n.rfind("GeomName_MatAnim", 0) == 0 && n.size() == 17)
        PutF32s(out, f.matAnim[n[16] - '0'], 16);
    else if (n == "GeomName_ComputationIndex" || n == "ComputationIndex") {
        // The value fills the first two bytes, high byte first, and the other two stay zero: block
        // 3 gives 00 03 00 00.
        out.resize(4);
        out[0] = u8(u16(f.block) >> 8);
        out[1] = u8(f.block);
    }
    return out;
}

// Counts elements, not bytes: vertices for the vertex arrays, records for the lights, and 1 for
// everything else, textures and matrices included.
s32 FieldCount(const Fixture& f, const char* field) {
    const std::string n = field;
    if (n == "Coordinates" || n == "Colours" || n == "Normals" || n == "UV" || n == "UV1" || n == "UV2")
        return f.vertices;
    if (n == "Lights") return s32(f.lights.size());
    return 1;
}

tools::shape::Entry TextureEntry(const Fixture& f, int layer) {
    tools::shape::Entry e;
    e.name = "tx" + std::to_string(layer);
    e.image = tools::shape::image(f.textureKind, f.textureSize, f.textureSize);
    std::vector<u8> rgba = tools::shape::picture(u32(f.textureSize), u32(f.textureSize), u32(layer) + f.seed);
    // A colour of 0 keeps the generated picture, so transparent black cannot be asked for as a
    // plain colour. Otherwise each texel gets the bytes from the top down: 0x11223344 becomes 11
    // 22 33 44.
    if (layer < 3 && f.textureColours[layer])
        for (size_t t = 0; t < rgba.size(); t += 4)
            for (int k = 0; k < 4; ++k)
                rgba[t + size_t(k)] = u8(f.textureColours[layer] >> (24 - 8 * k));
    e.image.data = tools::shape::texels(f.textureKind, u32(f.textureSize), u32(f.textureSize), rgba, 0, true);
    return e;
}

// The header is three bytes: the primitive, then a 16-bit vertex count. With 3 vertices and 2
// attributes, 12 index bytes follow, 15 in all, and zeros fill the list up to 32.
std::vector<u8> IndexList(u8 primitive, int vertices, int attributes) {
    std::vector<u8> out = {primitive, u8(vertices >> 8), u8(vertices)};
    ByteWriter w(out);
    for (int i = 0; i < vertices; ++i)
        for (int a = 0; a < attributes; ++a)
            w.put_be_u16(u16(i));
    out.resize((out.size() + 31) & ~size_t(31), 0);
    return out;
}

namespace {
// Rounds up to 32 and adds 32 more: 0 gives 32, 16 gives 64 and 33 gives 96. The constructor's
// capacity sum and `Block` must both use it, or the arena would not match what is placed in it.
unsigned Padded(size_t bytes) {
    return unsigned((bytes + 31) & ~size_t(31)) + 32;
}
} // namespace

// The next block of the primitive's one allocation (so that its data lies together, as in a model
// object), 32-byte aligned with at least 32 zero bytes behind it.
u8* MemoryPrimitive::Block(const std::vector<u8>& bytes, const std::string& name) {
    const unsigned size = Padded(bytes.size());
    // A block that does not fit changes nothing and gives null.
    if (m_used + size > m_capacity) return nullptr;
    u8* p = m_arena + m_used;
    m_used += size;
    // An empty vector may have a null data pointer, so the copy is skipped; the block still takes
    // its 32 bytes. The zeros behind the data come from the constructor's memset.
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    m_regions.push_back(Region{p, size, name});
    return p;
}

// Works in two passes: it first generates all data and adds up the padded sizes, then allocates
// once and places the blocks. For an unregistered method it stops at once with `m_prim` and
// `m_arena` null, so `Draw` must not be called.
MemoryPrimitive::MemoryPrimitive(const Fixture& f) {
    Prism::RenderMethod* method = FindMethod(f.method);
    if (!method) return;
    const int fields = method->FieldCount();
    std::vector<std::vector<u8>> data(static_cast<size_t>(fields));
    unsigned capacity = Padded(8 + 8 * size_t(fields));
    for (int i = 0; i < fields; ++i) {
        const char* name = method->mFieldNames[i];
        if (!IsTextureField(name)) data[size_t(i)] = FieldData(f, name);
        capacity += Padded(IsTextureField(name) ? PrismInternal::kTARRecordSize : data[size_t(i)].size());
    }

    // One image per texture field, each with its own picture.
    std::vector<tools::shape::Entry> entries;
    // A layer is numbered by its place among the texture fields, not by its field index. The
    // placing loop below counts the same way, so each field gets its own image.
    for (int i = 0; i < fields; ++i)
        if (IsTextureField(method->mFieldNames[i])) entries.push_back(TextureEntry(f, int(entries.size())));
    const std::vector<u8> file = entries.empty() ? std::vector<u8>() : tools::shape::write(entries);
    const int attributes = method->mpDescription ? method->mpDescription->numAttributes : 1;
    Prism::PrimitiveType type = Prism::PT_TRIANGLELIST;
    Prism::GeoPrimState state;
    state.SetPrimitiveType(f.type);
    state.GetPrimitiveType(type);
    const std::vector<u8> list =
        f.ownStream ? IndexList(u8(type), f.vertices, attributes) : std::vector<u8>();
    // The extra 10 bytes are the display list instruction appended to the stream head. Empty parts
    // are still counted, which only leaves spare room.
    capacity += Padded(file.size()) + Padded(list.size()) + Padded(f.streamHead.size() + 10);
    // The arena starts on a 32-byte boundary and each padded size is a multiple of 32, so every
    // block is aligned as well.
    m_arena = static_cast<u8*>(MEM_allocalign("method fixture", int(capacity), 32, 0, 0));
    std::memset(m_arena, 0, capacity);
    m_capacity = capacity;

    m_prim = reinterpret_cast<Prism::GeoPrim*>(Block(std::vector<u8>(8 + 8 * size_t(fields)), "primitive"));
    // Must come before any lookup by name, because `Entry` finds the field names through the
    // primitive's method.
    m_prim->SetRenderMethod(method);
    if (!file.empty()) {
        m_shapes = Block(file, "shapes");
        m_shapesSize = unsigned(file.size());
    }

    Prism::GeoPrimField* entry = m_prim->Fields();
    int texture = 0;
    for (int i = 0; i < fields; ++i) {
        const char* name = method->mFieldNames[i];
        if (IsTextureField(name)) {
            u8* at = Block(std::vector<u8>(PrismInternal::kTARRecordSize), name);
            // The object is built in place inside the arena, so `m_tars` keeps it for the
            // destructor call. The shape file has to be in the arena already, as the entry is
            // looked up in it.
            auto* tar = ::new (at) Prism::TAR(SHAPE_entry(m_shapes, texture++));
            m_tars.push_back(tar);
            entry[i].SetData(tar);
            entry[i].mCount = 1;
            continue;
        }
        // A field without data gets a block of 32 zero bytes here, not a null pointer.
        entry[i].SetData(Block(data[size_t(i)], name));
        entry[i].mCount = FieldCount(f, name);
    }

    if (f.ownStream) {
        m_list = Block(list, "list");
        m_listSize = unsigned(list.size());
        std::vector<u8> stream = f.streamHead;
        // The list is placed before the stream because the stream holds its 32-bit address.
        const u32 address = ptr32<const u8>(m_list).word();
        // Ten bytes: 7, the address and the size, both big-endian, and a final 0. A list of 32
        // bytes has the size 00 00 00 20.
        stream.insert(stream.end(),
                      {7, u8(address >> 24), u8(address >> 16), u8(address >> 8), u8(address),
                       u8(m_listSize >> 24), u8(m_listSize >> 16), u8(m_listSize >> 8), u8(m_listSize), 0});
        m_prim->SetPCode(Block(stream, "stream"));
    }
}

// The `TAR`s lie inside the arena, so they are destroyed before it is freed.
MemoryPrimitive::~MemoryPrimitive() {
    for (Prism::TAR* tar : m_tars)
        tar->~TAR();
    if (m_arena) MEM_free(m_arena);
}

u8* MemoryPrimitive::Field(const char* name) const {
    Prism::GeoPrimField* entry = Entry(name);
    return entry ? static_cast<u8*>(entry->Data()) : nullptr;
}

// Points into the primitive's own table, so a change made through it affects later draws. It is
// null without a primitive or for an unknown name.
Prism::GeoPrimField* MemoryPrimitive::Entry(const char* name) const {
    if (!m_prim) return nullptr;
    const int i = FieldIndex(*m_prim->GetRenderMethod(), name);
    return i < 0 ? nullptr : &m_prim->Fields()[i];
}

// `layer` counts the texture fields in table order; out of range gives null.
Prism::TAR* MemoryPrimitive::Texture(int layer) const {
    return layer >= 0 && size_t(layer) < m_tars.size() ? m_tars[size_t(layer)] : nullptr;
}

} // namespace tools::rendermethods
