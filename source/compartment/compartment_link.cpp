// Compartments: linking an accepted image with the graphics library, in the order the engine always
// did it (shape names, models, instances, texture swaps, animated texture references, material
// animations, geometry off, ready), and the variable lookup built for the material animations.
#include "source/compartment/compartment.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/shape.h"
#include "source/rendermethods/fielddata.h"
#include "source/rendermethods/linked_models.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"
#include "source/system/rtcfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The object's first own "Model" symbol when the graphics library checked it; else null.
Prism::Model* CompartmentFirstModel(const Norv::PrismLoader::Ptr& loader) {
    // LoadModels stores a null loader for a block without an offset, so both levels are checked.
    if (!loader || !loader->mpLoader) return nullptr;
    Prism::DynamicLoader::Symbol symbol;
    // The loop has no step of its own: GetNextSymbol has to move i on.
    for (int i = 0; loader->mpLoader->GetNextSymbol(Prism::DynamicLoader::ModelType, i, symbol);) {
        if (!symbol.belongs || !symbol.address) continue;
        // The first own symbol decides. If it fails the check the answer is null, and later
        // symbols are not tried.
        return PrismInternal::FindModelObject(symbol.address) ? static_cast<Prism::Model*>(symbol.address)
                                                              : nullptr;
    }
    return nullptr;
}

// The relocation section `key` of rtc, or none.
RelocationTable CompartmentSection(CRtcFile* rtc, u32 key) {
    // Value-initialised, so without an rtc file the address and size stay zero and the caller
    // passes on an empty section.
    RelocationTable table{};
    table.m_key = key;
    if (rtc) rtc->GetRelocationTable(table);
    return table;
}

// The geometry's name replaces %s: a geometry called "wall" gives "TAR::VId_0::wall::Texture1" for
// the second pattern. LinkTextureSwaps tries all three for each record.
const char* const kSwapTextureNames[] = {"TAR::VId_0::%s::Texture", "TAR::VId_0::%s::Texture1",
                                         "TAR::VId_0::%s::Texture2"};

} // namespace

void CCompartment::Link(CRtcFile* rtc) {
    // 1, 2: the shape names the model objects link against.
    RegisterShapeNames(m_layout.animShapes);
    m_animShapes.reserve(m_layout.animShapes.size());
    // A block without offset or size is absent and adds no shape, so positions in m_animShapes can
    // be lower than those in the layout.
    for (const CptBlock& block : m_layout.animShapes)
        if (block.offset && block.size)
            m_animShapes.push_back(AnimShape(*reinterpret_cast<ShapeFile*>(At(block.offset))));
    RegisterShapeNames(m_layout.swapShapes);

    // 3: the models and the variables of the tree's leaves, or (the shared compartment) the texture
    // block's names for the whole level.
    if (m_layout.hasModels) {
        LoadModels(rtc);
        FindGeometrySwitches();
        InitGeomExt(m_pRoot);
    } else if (char* textures = TextureBlock()) {
        Prism::DynamicLoader::RegisterShapes(textures);
    }

    // 4, 5.
    if (m_layout.hasInstances) {
        InitInstances(rtc);
        BindInstanceVariables();
    }
    // Has to follow LoadModels, because the swaps look up their texture variables in m_models.
    if (m_layout.hasTextureSwaps && m_layout.hasSwapShapes) LinkTextureSwaps();

    // 6: a streamed compartment's shape names were needed only for linking.
    if (m_layout.hasModels) {
        // A compartment without models skips this and leaves its names registered, so objects
        // loaded later can still link against them.
        for (const std::vector<CptBlock>* shapes : {&m_layout.animShapes, &m_layout.swapShapes})
            for (const CptBlock& block : *shapes)
                if (block.offset && block.size)
                    Prism::DynamicLoader::UnRegisterShapes(reinterpret_cast<char*>(At(block.offset)));
    }

    // 7-10.
    RegisterAnimatedTARs();
    // Needs the loaded models, whose variables supply the matrix targets.
    if (this != &g_GlobalCpt && m_layout.hasMaterialAnims) BindMaterialAnims();
    // CullTreeNodes switches a geometry on only when its leaf goes from hidden to shown.
    // Everything therefore has to start off, or geometry in leaves never reached would be drawn.
    SwitchGeometryOff();
    // Set last, so the flag is not raised until every step above has run.
    m_ready = 1;
}

void CCompartment::RegisterShapeNames(const std::vector<CptBlock>& shapes) {
    for (const CptBlock& block : shapes) {
        if (!block.offset || !block.size) continue;
        const u8* file = At(block.offset);
        SHAPE* image = SHAPE_entry(file, 0);
        if (!image) continue;
        // Six characters of prefix, four of shape name and the terminator make 11. A shape named
        // "wat1" is looked up and registered as "shape_wat1"; the terminator is written by hand at
        // index 10.
        char name[11] = "shape_";
        SHAPE_name(file, 0, name + 6);
        name[10] = '\0';
        bool found = false;
        // The first registration wins: a name that is already known keeps the image it has, and
        // this block's image is not registered.
        Prism::DynamicLoader::GetRegisteredVar(name, found);
        if (!found) Prism::DynamicLoader::RegisterVar(name, image);
    }
}

void CCompartment::DropLinkTables() {
    auto drop = [this](Norv::PrismLoader::Ptr& loader) {
        // A loader without a handle has nothing to give back and is passed over.
        if (!loader || !loader->mpLoader || !loader->mpLoader->GetHandle()) return;
        if (Prism::Model* model = CompartmentFirstModel(loader)) {
            if (const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(model)) {
                // The symbols are kept before the release below, while the loader still holds its
                // tables, and the extent is noted in m_keptSymbols. Without a checked model
                // nothing is kept, but the loader is released all the same.
                RenderMethods::KeepObjectSymbols(*object);
                m_keptSymbols.push_back(*object);
            }
        }
        loader->mpLoader->Release();
    };
    for (Norv::PrismLoader::Ptr& loader : m_loaders)
        drop(loader);
    // Instances hold loaders of their own, outside m_loaders, so they need a pass of their own.
    for (CInstanceModel& instance : m_instanceModels)
        for (Norv::PrismLoader::Ptr& loader : instance.m_loaders)
            drop(loader);
}

void CCompartment::LoadModels(CRtcFile* rtc) {
    const size_t count = m_layout.models.size();
    m_models.reserve(count);
    m_loaders.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const CptBlock& block = m_layout.models[i];
        if (block.size == 0) continue; // later model indices count loaded models only
        // The section key is the block's place in the layout, not the index of the loaded model.
        // If block 1 of three is empty, block 2 becomes model 1 but still uses section 2.
        const RelocationTable section = CompartmentSection(rtc, static_cast<u32>(i));
        Norv::PrismLoader::Ptr loader;
        if (block.offset)
            loader = Norv::PrismLoader::LoadFromMemory(At(block.offset), block.size, section.m_address.get(),
                                                       section.m_size, TextureBlock());
        // Pushed even when null, together with its loader, so that both lists keep the same
        // indices and a failed load does not shift the models after it.
        m_models.push_back(CompartmentFirstModel(loader));
        m_loaders.push_back(loader);
    }
    // Points into the vector's own storage, so it holds only as long as m_models is not resized
    // afterwards.
    m_ppModels = m_models.empty() ? nullptr : m_models.data();
    m_NumModels = static_cast<int>(m_models.size());
}

void CCompartment::InitInstances(CRtcFile* rtc) {
    const size_t count = m_layout.instances.size();
    m_instanceModels.reserve(count);
    for (size_t j = 0; j < count; ++j) {
        m_instanceModels.push_back(CInstanceModel());
        // The instances' sections are numbered after those of all model blocks, empty ones
        // included: with 2 model blocks, instance 3 uses key 5.
        m_instanceModels.back().LoadInstDef(m_layout.instances[j],
                                            static_cast<int>(m_layout.models.size() + j), rtc, m_pImage,
                                            TextureBlock());
    }
}

void CCompartment::CInstanceModel::LoadInstDef(const CptInstanceDef& def, int key, CRtcFile* rtc,
                                               CPTHeader* image, char* textureBlock) {
    // The count is clamped before the cast, so a huge stored value cannot become a negative int.
    ReserveModelSpace(static_cast<int>(std::min<u32>(def.placements, 0x7FFFFFFF)));
    if (def.object.offset == 0 || def.object.size < 1) return;
    const RelocationTable section = CompartmentSection(rtc, static_cast<u32>(key));
    // Unlike in LoadModels, no texture block is passed to the loader; it is given to each checked
    // model below through SetTextures.
    Norv::PrismLoader::Ptr loader =
        Norv::PrismLoader::LoadFromMemory(reinterpret_cast<u8*>(image) + def.object.offset, def.object.size,
                                          section.m_address.get(), section.m_size, nullptr);
    m_loaders.push_back(loader);
    if (!loader || !loader->mpLoader) return;
    Prism::DynamicLoader::Symbol symbol;
    for (int i = 0; loader->mpLoader->GetNextSymbol(Prism::DynamicLoader::ModelType, i, symbol);) {
        if (!symbol.belongs || !symbol.address) continue;
        Prism::Model* model = static_cast<Prism::Model*>(symbol.address);
        if (!PrismInternal::FindModelObject(model)) model = nullptr; // not checked: never drawn or read
        // A null is stored too, so a variation's number still matches the order of the object's
        // own symbols.
        m_variations.push_back(model);
        if (model && textureBlock) model->SetTextures(textureBlock);
    }
}

void CCompartment::LinkTextureSwaps() {
    m_swapShapes.reserve(m_layout.textureSwaps.size());
    for (size_t r = 0; r < m_layout.textureSwaps.size(); ++r) {
        const CptSwapRecord& record = m_layout.textureSwaps[r];
        if (!record.offset) continue;
        const CptBlock* match = nullptr;
        for (const CptBlock& block : m_layout.swapShapes) {
            char name[4];
            // The names are four raw bytes without a terminator, hence the fixed-length
            // comparison. The first block with the name is taken.
            if (block.offset && block.size &&
                std::memcmp(SHAPE_name(At(block.offset), 0, name), record.name, 4) == 0) {
                match = &block;
                break;
            }
        }
        if (!match) continue; // the record keeps its stored shape index

        // The size before the push is the index the new shape will get. If record 0 finds no match
        // and record 1 does, record 1 gets index 0.
        m_swapShapeIndex[r] = static_cast<s32>(m_swapShapes.size());
        m_swapShapes.push_back(AnimShape(*reinterpret_cast<ShapeFile*>(At(match->offset))));
        AnimShape& shape = m_swapShapes.back();
        shape.SetState(AnimShape::STATE_ONCE);
        // BeginUpdate does not advance the swap shapes, so this step at link time puts the shape
        // on a frame.
        shape.StepToNextFrame();

        // The shape stays in the list even when the record's model is out of range or null, so the
        // index stored above remains valid; it merely has no texture reference registered.
        if (record.model >= m_models.size() || !m_models[record.model]) continue;
        Prism::Model& model = *m_models[record.model];
        const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(&model);
        const char* geometry = LinkedModels::GeometryName(model, record.geometry);
        for (const char* format : kSwapTextureNames) {
            char name[256];
            if (geometry)
                std::snprintf(name, sizeof name, format, geometry);
            else
                std::snprintf(name, sizeof name, "%s", format);
            // Without a geometry name the pattern is copied through "%s" and so keeps its own %s
            // as plain text. Used directly as the format, it would read an argument that was not
            // passed.
            const Prism::Model::VariableTable& variables = model.Variables();
            const Prism::Model::Variable* variable = variables.find_first(name);
            if (variable == variables.end() || !variable->IsModifiable()) continue;
            // Only a texture reference the loader constructed: the variable may point anywhere.
            void* storage = variable->GetStorage();
            if (object && storage && RenderMethods::KnownTexture(*object, storage))
                shape.RegisterTAR(*static_cast<Prism::TAR*>(storage));
        }
    }
}

void CCompartment::RegisterAnimatedTARs() {
    auto registerWith = [this](AnimShape& shape) {
        // References are matched by the shape's name, across each loaded model of this compartment
        // and not only the first.
        for (Prism::Model* model : m_models)
            if (model)
                LinkedModels::ForEachTAR(*model, shape.GetName(),
                                         [&](Prism::TAR& tar) { shape.RegisterTAR(tar); });
    };
    for (AnimShape& shape : m_animShapes)
        registerWith(shape);
    // The shared compartment's shapes also animate textures in this compartment's models. Those
    // shapes then refer to texture references owned here, which UnregisterSharedTARs has to take
    // back before the models go. The shared compartment itself skips this, as the loop above has
    // already covered its shapes.
    if (this != &g_GlobalCpt)
        for (AnimShape& shape : g_GlobalCpt.m_animShapes)
            registerWith(shape);
}

void CCompartment::UnregisterSharedTARs() {
    // Undoes the second half of RegisterAnimatedTARs by making the same walk again, so m_models
    // must still hold the same live models.
    for (AnimShape& shape : g_GlobalCpt.m_animShapes)
        for (Prism::Model* model : m_models)
            if (model)
                LinkedModels::ForEachTAR(*model, shape.GetName(),
                                         [&](Prism::TAR& tar) { shape.UnRegisterTAR(tar); });
}

void CCompartment::BindMaterialAnims() {
    // The lookup serves only the loop below and is freed at the end, because it holds pointers
    // into the models' variables.
    BuildSymbolLookup();
    m_materialAnims.reserve(m_layout.materialAnims.size());
    for (const CptMaterialAnim& record : m_layout.materialAnims) {
        MaterialAnim anim(record.offset ? At(record.offset) : nullptr, record.keys);
        const u32 m = record.model;
        // Only models 0 and 1 can have a primer table. For another model the table is null, the
        // range is empty and the animation has no targets, but it is still added, so
        // m_materialAnims keeps the order of the layout's records.
        const CptPrimerTable* table = m < 2 && m_layout.primers[m].present ? &m_layout.primers[m] : nullptr;
        const u32 first = record.firstGeometry;
        Prism::Model* model = m < m_models.size() ? m_models[m] : nullptr;
        // Geometries past the model's own list have no names: the list stops at its end.
        const u32 named = model ? static_cast<u32>(LinkedModels::NamedGeometryCount(*model)) : 0u;
        // An end at or below the first geometry (no primer starts there) is an empty list.
        const u32 end = std::min<u32>(_GetGeomRangeEnd(table, first), named);
        if (end > first) anim.Targets().reserve(end - first);
        // The body runs only when some geometry is named, which implies a model, so dereferencing
        // it below needs no check.
        for (u32 g = first; g < end; ++g) {
            void* target = nullptr;
            if (const char* geometry = LinkedModels::GeometryName(*model, static_cast<int>(g))) {
                char name[256];
                // For a geometry "lamp" and animation 3 the name is "KVTMatrix::lamp::MatAnim3".
                std::snprintf(name, sizeof name, "KVTMatrix::%s::MatAnim%u", geometry, record.animation);
                GetVariableFromSymbolLookup<void*>(*this, target, name, nullptr, static_cast<int>(m));
                // A matrix is written there every frame: all of it must lie in data of the model's
                // object that its draws do not follow.
                if (target && !PrismInternal::IsRunTimeData(model, target, 64)) target = nullptr;
            }
            // Null targets are added as well, so target k belongs to geometry first + k.
            anim.Targets().push_back(target);
        }
        m_materialAnims.push_back(std::move(anim));
    }
    FreeSymbolLookup();
}

void CCompartment::SwitchGeometryOff() {
    for (Prism::Model* model : m_models) {
        if (!model) continue;
        const int count = LinkedModels::GeometryCount(*model);
        // The first geometry that cannot be switched ends the loop for this model only; the
        // remaining models are still handled.
        for (int g = 0; g < count; ++g)
            if (!LinkedModels::SetGeometryDrawn(*model, g, false)) break;
    }
}

u32 CCompartment::_GetGeomRangeEnd(const CptPrimerTable* table, u32 first) {
    if (!table) return first;
    const std::vector<u32>& primers = table->firstGeometries;
    // A range runs up to the start of the next primer, or to geometryCount for the last one. With
    // starts 0, 4, 9 and 12 geometries, a first of 4 ends at 9 and a first of 9 ends at 12. A
    // first of 5 starts no primer and gets the first entry, here 0, which the caller treats as
    // empty.
    u32 end = primers.empty() ? table->geometryCount : primers[0];
    for (size_t i = 0; i < primers.size(); ++i) {
        if (primers[i] != first) continue;
        end = i + 1 == primers.size() ? table->geometryCount : primers[i + 1];
        break;
    }
    return end;
}

// --- the variable lookup -------------------------------------------------------------------------

void CCompartment::BuildSymbolLookup() {
    // Drops an earlier map and clears the pointer, so if the allocation below fails the member is
    // null and not stale.
    FreeSymbolLookup();
    auto* map = static_cast<Norv::InitMap*>(Pvx_alloc(
        "CCompartment::SymbolLookup", static_cast<int>(sizeof(Norv::InitMap)), PVX_FLAG_CLASSALIGN));
    if (!map) {
        DebugMsg("WARNING: compartment %d: no memory for the variable lookup; variables are searched model "
                 "by model\n",
                 m_index);
        return;
    }
    // The memory comes straight from the allocator and no constructor has run, so the map has to
    // be cleared before the first insert.
    map->Clear();
    bool full = false;
    for (size_t i = 0; i < m_models.size(); ++i) {
        if (!m_models[i]) continue;
        const Prism::Model::VariableTable& variables = m_models[i]->Variables();
        char number[16];
        // The model's index, as decimal text, is part of the hash, so the same variable name in
        // two models gives two keys.
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(i));
        for (const Prism::Model::Variable* v = variables.find_first("KVTM"); v != variables.end(); ++v) {
            const char* name = v->GetName();
            // Other names are skipped rather than ending the scan, which goes on to the end of the
            // variable table.
            if (std::strncmp(name, "KVTM", 4) != 0) continue;
            // After a failed insert later variables are still tried, and full only keeps the
            // warning from being printed more than once per build.
            if (map->Insert(Norv::InitMap::Hash(number, name), const_cast<Prism::Model::Variable*>(v)) ||
                full)
                continue;
            full = true;
            DebugMsg("WARNING: compartment %d: more than %u \"KVTM\" variables; the rest are searched model "
                     "by model\n",
                     m_index, Norv::InitMap::kEntries);
        }
    }
    m_pSymbolLookup = map;
}

void CCompartment::FreeSymbolLookup() {
    if (m_pSymbolLookup) Pvx_free(m_pSymbolLookup);
    // Cleared so that a second call, such as the one at the start of BuildSymbolLookup, frees
    // nothing twice.
    m_pSymbolLookup = nullptr;
}
