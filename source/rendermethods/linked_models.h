#pragma once
// What game code (compartments, static meshes) reads and writes of the models it linked, kept inside
// what the graphics library checked when it constructed them (`PrismInternal::FindModelObject`):
// geometry (material) names only when the name table and the terminated name lie in the model's
// object, draw flags only when the geometry switch table does, texture references only when the
// model's loader constructed them (a stored reference of the object, or one its typed names resolved
// to: `RenderMethods::KnownTexture`), since rebinding one writes all of its fields. A model the
// library did not check is never passed here (its owner keeps it as null). The answers about texture
// references come from the object's symbol tables: call them before the loader is released, or
// after `RenderMethods::KeepObjectSymbols`. Main thread or the loader's job thread.

#include "lib/prism/model.h"
#include "lib/prism/tar.h"
#include "platform/bytes.h"
#include "source/rendermethods/fielddata.h"

#include <cstring>

namespace LinkedModels {

inline int GeometryCount(const Prism::Model& model) {
    const s32 n = model.mGroupCount;
    return n > 0 ? n : 0;
}

// How many geometries have their name entries in the model's object (0 when the name table is not
// there): a bound for walks over names, which the group count alone is not for a model without a
// program (the library checks the count against the object only when it draws).
inline int NamedGeometryCount(const Prism::Model& model) {
    const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(&model);
    const int count = GeometryCount(model);
    if (!object || !count || !model.mGroupNames.get()) return 0;
    const u8* names = ptr32<const u8>::from_word(model.mGroupNames).get();
    return object->Contains(names, 4ull * static_cast<u32>(count)) ? count : 0;
}

// The name of geometry `g`; null when it has none the compartment may read.
inline const char* GeometryName(const Prism::Model& model, int g) {
    const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(&model);
    const int count = GeometryCount(model);
    if (!object || g < 0 || g >= count || !model.mGroupNames.get()) return nullptr;
    const u8* names = ptr32<const u8>::from_word(model.mGroupNames).get();
    if (!object->Contains(names, 4ull * static_cast<u32>(count))) return nullptr;
    const char* name = ptr32<const char>::from_word(load_be_u32(names + 4 * g)).get();
    if (!name) return nullptr;
    const unsigned long long room = object->Available(name);
    return room && std::memchr(name, 0, static_cast<size_t>(room)) ? name : nullptr;
}

// Writes geometry `g`'s draw flag (the second half of its switch entry); false when it cannot.
inline bool SetGeometryDrawn(Prism::Model& model, int g, bool drawn) {
    const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(&model);
    const int count = GeometryCount(model);
    if (!object || g < 0 || g >= count || !model.mGroupSwitches.get()) return false;
    u8* switches = ptr32<u8>::from_word(model.mGroupSwitches).get();
    if (!object->Contains(switches, 4ull * (static_cast<u64>(count) + 1))) return false;
    store_be_u16(switches + 4 * (g + 1) + 2, drawn ? 1 : 0);
    return true;
}

// Geometry `g`'s draw flag (0 when it cannot be read).
inline u16 GeometryDrawn(const Prism::Model& model, int g) {
    const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(&model);
    const int count = GeometryCount(model);
    if (!object || g < 0 || g >= count || !model.mGroupSwitches.get()) return 0;
    const u8* switches = ptr32<const u8>::from_word(model.mGroupSwitches).get();
    if (!object->Contains(switches, 4ull * (static_cast<u64>(count) + 1))) return 0;
    return load_be_u16(switches + 4 * (g + 1) + 2);
}

// Every texture reference of the model's shape `name` (`GetTARList`) that its loader constructed.
template <typename F> void ForEachTAR(const Prism::Model& model, const char* name, F visit) {
    const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(&model);
    if (!object) return;
    const Prism::Model::TARList list = model.GetTARList(name);
    for (int i = 0; i < list.mCount; ++i) {
        const Prism::Model::ModelShape::TAR_iterator it(list.mpTARs, i, list.mCount, list.mVariationOffset,
                                                        list.mpBits);
        Prism::TAR* tar = *it;
        if (tar && RenderMethods::KnownTexture(*object, tar)) visit(*tar);
    }
}

// Every texture reference of every shape of the model's shape list that its loader constructed.
template <typename F> void ForEachShapeTAR(const Prism::Model& model, F visit) {
    const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(&model);
    if (!object || !model.mModelShapes.get()) return;
    int* shapes = ptr32<int>::from_word(model.mModelShapes).get();
    for (Prism::Model::ModelShape_iterator it(shapes, model.mVariation); !it.AtEnd(); ++it)
        for (Prism::Model::ModelShape::TAR_iterator tar = it.begin(); tar != it.end(); ++tar)
            if (Prism::TAR* t = *tar; t && RenderMethods::KnownTexture(*object, t)) visit(*t);
}

} // namespace LinkedModels
