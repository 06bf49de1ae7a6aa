// Character meshes: geometries found and checked at load, texture bindings, the draw flags and the
// draw.
#include "source/Character/mesh.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprim.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/display/drawcontext.h"
#include "source/object/objectfactory.h"
#include "source/rendermethods/fielddata.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace Norv {
namespace Character {

// Finds a model inside a linked object, indexes its geometry groups by name, and before each draw
// writes this mesh's visibility and images into the model. Construction runs FindModel and then
// FindGeometries; without a usable model the mesh stays empty and its operations do nothing. Show,
// Hide and Bind change only the mesh's own tables. DrawSetup carries these into the model, which
// other meshes may share, so it has to run right before the model is drawn.
bool Mesh::StringCompare::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void* Mesh::operator new(std::size_t size) noexcept {
    // The operator is noexcept, so a null from the allocator makes the new expression give null
    // without running the constructor.
    return Pvx_alloc("source/Character/Mesh:29", int(size), PVX_FLAG_CLASSALIGN);
}

void Mesh::operator delete(void* p) noexcept {
    Pvx_free(p);
}

Resource::Pointer<Mesh> Mesh::Alloc(const char* name, bool fromArchive) {
    return FromLoader(name, PrismLoader::LoadFromFile(name, fromArchive));
}

Resource::Pointer<Mesh> Mesh::FromLoader(const char* name, PrismLoader::Ptr loader) {
    return Resource::Pointer<Mesh>(new Mesh(name, std::move(loader)));
}

Resource::Pointer<Mesh> Mesh::Over(const char* name, Prism::DynamicLoader* loader) {
    return Resource::Pointer<Mesh>(new Mesh(name, loader));
}

Mesh::Mesh(const char* name, PrismLoader::Ptr loader) : m_loader(std::move(loader)) {
    // The parameter has been moved from, so the member is tested.
    if (!m_loader || !m_loader->mpLoader) return;
    g_AnimObjFactory.AddDynamicLoaderToRelease(m_loader);
    FindModel(name, m_loader->mpLoader);
}

Mesh::Mesh(const char* name, Prism::DynamicLoader* loader) {
    if (loader) FindModel(name, loader);
}

void Mesh::FindModel(const char* name, Prism::DynamicLoader* loader) {
    int at = 0;
    void* address = nullptr;
    if (!loader->GetNextAddr(Prism::DynamicLoader::ModelType, at, address)) return;
    const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(address);
    if (!object) {
        DebugMsg("Mesh %s: its model was not constructed; the mesh draws nothing\n", name ? name : "");
        return;
    }
    m_object = *object;
    // Set only on the path that also keeps the symbols: the destructor takes a non-null model as
    // the sign that there are symbols to forget.
    m_pModel = static_cast<Prism::Model*>(address);
    // The render methods check the object's names as it is drawn, after the factory released its
    // tables: keep them now.
    RenderMethods::KeepObjectSymbols(m_object);
    FindGeometries(name ? name : "");
}

Mesh::~Mesh() {
    if (m_pModel) RenderMethods::ForgetObjectSymbols(m_object);
    m_bindings.clear();
    m_geometries.clear();
    m_pModel = nullptr;
    // Released last, since the model and the switch entries in the geometry map point into the
    // linked object.
    m_loader.Reset();
}

void Mesh::FindGeometries(const char* name) {
    const s32 groups = m_pModel->mGroupCount;
    if (groups <= 0) return;
    u8* switches = ptr32<u8>::from_word(m_pModel->mGroupSwitches).get();
    const BigEndian<u32>* names = ptr32<const BigEndian<u32>>::from_word(m_pModel->mGroupNames).get();
    // The table has one entry more than there are groups, and group i uses entry i + 1. With 3
    // groups it needs 4 x 4 = 16 bytes, and the entries in use start at bytes 4, 8 and 12.
    if (!switches || !m_object.Contains(switches, 4ull * (u64(u32(groups)) + 1))) {
        DebugMsg("Mesh %s: its %d geometries have no switch table inside the object; none is named\n", name,
                 int(groups));
        return;
    }
    if (!names || !m_object.Contains(names, 4ull * u32(groups))) {
        if (names) DebugMsg("Mesh %s: its geometry names lie outside the object; none is named\n", name);
        return;
    }
    for (s32 i = 0; i < groups; ++i) {
        const char* text = ptr32<const char>::from_word(names[i]).get();
        const unsigned long long room = text ? m_object.Available(text) : 0;
        // The search for the NUL stops at the object's end or after 4096 bytes, whichever comes
        // first, so a longer name counts as missing.
        if (!text || !room || !std::memchr(text, 0, size_t(room < 4096 ? room : 4096))) {
            DebugMsg("Mesh %s: geometry %d has no name inside the object; it is left out\n", name, int(i));
            continue;
        }
        Geometry geometry;
        geometry.entry = switches + 4 * (i + 1);
        if (text[0] == '*') {
            ++text;
            geometry.set = 0;
            m_allNormal = 0;
        }
        // Names that differ only in case, or only in the star, share one key. The later geometry
        // replaces the earlier, whose switch entry DrawSetup then leaves as it is.
        m_geometries[text] = geometry;
    }
}

void Mesh::Bind(ShapeFile* shapes) {
    if (!m_pModel || !shapes) return;
    const int count = shapes->count;
    for (int i = 0; i < count; ++i) {
        // Four characters and a NUL.
        char name[5] = {};
        SHAPE_name(shapes, i, name);
        const SHAPE* shape = SHAPE_entry(shapes, i);
        // A shape already bound keeps its first list, so binding the same file twice changes
        // nothing; shapes bound from another file stay bound beside the new ones.
        if (shape) m_bindings.emplace(shape, m_pModel->GetTARList(name));
    }
}

void Mesh::Show(const char* geometry) {
    // A null or unknown name is ignored. The change reaches the model at the next DrawSetup.
    auto found = geometry ? m_geometries.find(geometry) : m_geometries.end();
    if (found != m_geometries.end()) found->second.hidden = 0;
}

void Mesh::Hide(const char* geometry) {
    auto found = geometry ? m_geometries.find(geometry) : m_geometries.end();
    if (found != m_geometries.end()) found->second.hidden = 1;
}

void Mesh::DrawSetup(bool normalSet) {
    if (!m_pModel) return;
    const int set = normalSet ? 1 : 0;
    for (auto& entry : m_geometries) {
        const Geometry& g = entry.second;
        // The flag is written for geometries that are not drawn too, because the table still holds
        // what the last pass or another mesh left there. In the starred pass a visible normal
        // geometry gets 0. The entry's first half is not touched.
        store_be_u16(g.entry + 2, !g.hidden && g.set == set ? 1 : 0);
    }
    for (auto& binding : m_bindings) {
        const Prism::Model::TARList& list = binding.second;
        if (!list.mpTARs) continue;
        const Prism::Model::ModelShape::TAR_iterator end(list.mpTARs, list.mCount, list.mCount,
                                                         list.mVariationOffset, list.mpBits);
        for (Prism::Model::ModelShape::TAR_iterator t(list.mpTARs, 0, list.mCount, list.mVariationOffset,
                                                      list.mpBits);
             t != end; ++t) {
            Prism::TAR* tar = *t;
            // Only a reference the loader constructed over one of the object's records (a model's
            // shape list may name any bytes of it).
            if (!RenderMethods::KnownTexture(m_object, tar)) continue;
            if (tar->GetShape() != binding.first) tar->SwapShape(binding.first);
        }
    }
}

void Mesh::Draw(CDrawContext& context, bool normalSet) {
    if (!m_pModel) return;
    DrawSetup(normalSet);
    const CMatrix& matrix = context.GetModelMatrix();
    MATRIX4 m;
    // Copies as many bytes as a MATRIX4 has, so the context's matrix must hold at least that many
    // in the same layout.
    std::memcpy(&m, matrix.m, sizeof m);
    m_pModel->Draw(m);
}

bool Mesh::GetBoundingSphere(COORD3& centre, float& radius) const {
    // Without a model both outputs keep the caller's values.
    if (!m_pModel) return false;
    centre = {m_pModel->mSphereCentre[0], m_pModel->mSphereCentre[1], m_pModel->mSphereCentre[2]};
    radius = m_pModel->mSphereRadius;
    return true;
}

} // namespace Character
} // namespace Norv
