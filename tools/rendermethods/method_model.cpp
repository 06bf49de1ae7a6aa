// Model objects of the compartment and mesh render methods.
#include "tools/rendermethods/method_model.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/rendertemplate.h"
#include "lib/prism/tar.h"
#include "tools/shape/shape_writer.h"

namespace tools::rendermethods {

using modelobject::ModelObjectBuilder;

// Returned by value, so each `MethodModel` has its own copy to edit. Erasing a name from it makes
// `MethodModelObject` store that field's data in the object.
std::map<std::string, std::string> RegisteredFields() {
    return {{"MVMatrix", "Prism::ViewPort::gpModelViewMatrix"},
            {"ViewMatrix", "Prism::ViewPort::gpViewMatrix"},
            {"LightSources", "g_pKVTLightBlock"},
            {"Lights", "Compartment::Lights"}};
}

u32 AddState(ModelObjectBuilder& b, const Fixture& fixture) {
    return b.Bytes(FieldData(fixture, "State"), 32);
}

// The array is taken by reference so that `sizeof block` is the full 112 bytes; as a pointer it
// would reserve too little.
u32 AddLightBlock(ModelObjectBuilder& b, const float (&block)[28]) {
    const u32 at = b.Reserve(sizeof block, 32);
    for (int i = 0; i < 28; ++i)
        b.PutF32(at + 4 * u32(i), block[i]);
    return at;
}

// Sets no data offset: the field's address comes from the symbol alone.
ModelObjectBuilder::Field BoundField(const std::string& symbol, s32 count) {
    ModelObjectBuilder::Field f;
    f.count = count;
    f.symbol = symbol;
    return f;
}

// The program is added first because the model record refers to it.
u32 AddRootModel(ModelObjectBuilder& b, const std::vector<u32>& primitives) {
    ModelObjectBuilder::Model root;
    root.program = b.Program(primitives);
    return b.AddModel(root, "root");
}

// Adds parts in the order in which they refer to each other: images and texture records, field
// data, list and stream, primitive, root model. For an unregistered method it returns early and
// leaves `layout` untouched.
std::vector<u8> MethodModelObject(const MethodModel& model, MethodModelLayout* layout) {
    const Fixture& f = model.fixture;
    const Prism::RenderMethod* method = FindMethod(f.method);
    if (!method) return {};
    const int fields = method->FieldCount();
    MethodModelLayout places;
    // Records the size rounded up to 32, so 36 bytes are listed as 64. Unlike the regions of
    // `MemoryPrimitive`, it adds no further 32 bytes.
    auto place = [&](u32 offset, size_t size, const std::string& name) {
        places.regions.push_back({offset, u32((size + 31) & ~size_t(31)), name});
    };
    ModelObjectBuilder b;

    // The images of the texture layers, each a "SHAPE" symbol of the object, and a stored reference
    // per texture field naming its image.
    std::vector<tools::shape::Entry> entries;
    // Layers are numbered in field order as in `MemoryPrimitive`, so both show the same pictures.
    for (int i = 0; i < fields; ++i)
        if (IsTextureField(method->mFieldNames[i])) entries.push_back(TextureEntry(f, int(entries.size())));
    std::vector<u32> tars;
    if (!entries.empty()) {
        tools::shape::Layout shapeLayout;
        // The layout is needed for the symbols below, which point at an image's place within the
        // file and not at the file's start.
        const std::vector<u8> file = tools::shape::write(entries, &shapeLayout);
        const u32 shapes = b.Bytes(file, 32);
        place(shapes, file.size(), "shapes");
        for (size_t k = 0; k < entries.size(); ++k) {
            b.Define(Prism::DynamicLoader::ShapeType, "shape_" + entries[k].name,
                     shapes + shapeLayout.entries[k].image, 16);
            // The record names its image by the entry's name, such as "tx0".
            const u32 record = b.Bytes(tools::shape::tar_record(entries[k].name.c_str(), true, true), 32);
            b.Define("Prism::TAR", "kvt_tar_" + entries[k].name, record, PrismInternal::kTARRecordSize);
            tars.push_back(record);
        }
    }

    std::vector<ModelObjectBuilder::Field> table;
    size_t texture = 0;
    for (int i = 0; i < fields; ++i) {
        const std::string name = method->mFieldNames[i];
        const auto count = model.counts.find(name);
        ModelObjectBuilder::Field field;
        // A count in `counts` wins over the fixture's, for bound fields and textures too.
        field.count = count != model.counts.end() ? count->second : FieldCount(f, name.c_str());
        if (IsTextureField(name.c_str()) && !model.bound.count(name)) {
            if (count == model.counts.end()) field.count = 1;
            field.data = tars[texture++];
            place(*field.data, PrismInternal::kTARRecordSize, name);
        } else if (const auto bound = model.bound.find(name); bound != model.bound.end()) {
            // A bound field stores no bytes, so it has no region in the layout.
            field.symbol = bound->second;
        } else {
            // Bytes in `data` are looked up only here, so they have no effect on a bound field or
            // a texture.
            const auto own = model.data.find(name);
            const std::vector<u8> bytes = own != model.data.end() ? own->second : FieldData(f, name.c_str());
            // Without bytes the field gets neither data nor symbol, where `MemoryPrimitive` would
            // point it at a zeroed block.
            if (!bytes.empty()) {
                field.data = b.Bytes(bytes, 32);
                place(*field.data, bytes.size(), name);
            }
        }
        // Every field is added, even one without data, because its position must match the
        // method's name table.
        table.push_back(field);
    }

    std::optional<u32> stream;
    if (f.ownStream) {
        Prism::PrimitiveType type = Prism::PT_TRIANGLELIST;
        Prism::GeoPrimState state;
        state.SetPrimitiveType(f.type);
        state.GetPrimitiveType(type);
        const int attributes = method->mpDescription ? method->mpDescription->numAttributes : 1;
        // The list comes before the stream, which takes its offset and size.
        const std::pair<u32, u32> list = b.DisplayList(u8(type), f.vertices, attributes);
        place(list.first, list.second, "list");
        stream = b.Stream(f.streamHead, list);
        place(*stream, f.streamHead.size() + 10, "stream");
    }
    // Without `ownStream` the stream is left unset.
    const u32 primitive = b.Primitive(f.method, table, stream);
    place(primitive, 8 + 8 * size_t(fields), "primitive");
    places.root = AddRootModel(b, {primitive});
    if (layout) *layout = places;
    return b.Write();
}

} // namespace tools::rendermethods
