// Compartments: the per-geometry data that culling and drawing write into the linked models, bound
// once at load: the leaf entries' light and computation-index variables, each model's geometry draw
// flags, and the props' computation indices.
#include "source/compartment/compartment.h"

#include "lib/prism/model.h"
#include "source/rendermethods/linked_models.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cstring>

namespace {

// The tree walk of `InitGeomExt`: every leaf entry of model `model` binds its geometry's two slots.
// Entries of geometries outside the model's count bind nothing (the map has no slot for them).
void CptBindLeafEntries(PartitionNode* node, u32 model, VariableMap& map) {
    if (!node) return;
    if (node->IsLeaf()) {
        LeafNode* leaf = node->AsLeaf();
        LeafNode::EntryList* list = leaf ? leaf->GetEntryList(model) : nullptr;
        if (!list) return;
        for (u32 e = 0; e < list->count; ++e) {
            LeafNode::Entry& entry = list->entries[e];
            if (entry.geometry >= map.GeometryCount()) continue;
            map.Bind(entry.geometry, 0, &entry.activeLights);
            map.Bind(entry.geometry, 1, &entry.computationIndex);
        }
        return;
    }
    if (BranchNode* branch = node->AsBranch()) {
        CptBindLeafEntries(branch->Child(0), model, map);
        CptBindLeafEntries(branch->Child(1), model, map);
    }
}

// The decimal number that starts at character `from` of `name` (further characters are not read);
// false when the name is shorter or no digit stands there.
bool CptGeometryNumber(const char* name, size_t from, u32& number) {
    for (size_t i = 0; i < from; ++i)
        if (!name[i]) return false;
    const char* p = name + from;
    if (*p < '0' || *p > '9') return false;
    u64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + u64(*p - '0');
        if (value > 0xFFFFFFFFu) return false; // past any geometry count
    }
    number = u32(value);
    return true;
}

constexpr size_t kActiveLightsNumberAt = 7;       // "ILights<n>": the 8th character
constexpr size_t kComputationIndexNumberAt = 19;  // "CComputationIndex::<n>": the 20th
constexpr unsigned long long kActiveLightsBytes = sizeof(CActiveLightIndices);
constexpr unsigned long long kComputationIndexBytes = 2;

} // namespace

void CCompartment::InitGeomExt(PartitionNode* root) {
    bool reported = false;
    for (size_t i = 0; i < m_models.size(); ++i) {
        Prism::Model* model = m_models[i];
        if (!model) continue;
        VariableMap map(static_cast<u32>(LinkedModels::GeometryCount(*model)));
        g_pGeomExtMap = &map;
        CptBindLeafEntries(root, static_cast<u32>(i), map);
        map.Seal();

        const Prism::Model::VariableTable& variables = model->Variables();
        for (const Prism::Model::Variable* v = variables.begin(); v != variables.end(); ++v) {
            const char* name = v->GetName();
            if (!name) continue;
            u32 c = 0;
            size_t from = 0;
            unsigned long long bytes = 0;
            if (name[0] == 'I') {
                c = 0, from = kActiveLightsNumberAt, bytes = kActiveLightsBytes;
            } else if (name[0] == 'C') {
                c = 1, from = kComputationIndexNumberAt, bytes = kComputationIndexBytes;
            } else {
                continue;
            }
            u32 geometry = 0;
            if (!CptGeometryNumber(name, from, geometry) || geometry >= map.GeometryCount()) continue;
            void** word = map.Find(geometry, c);
            if (!word) continue;
            void* storage = v->IsModifiable() ? v->GetStorage() : nullptr;
            // Culling writes there for every view: only data no draw of the object follows.
            if (storage && !PrismInternal::IsRunTimeData(model, storage, bytes)) {
                if (!reported)
                    DebugMsg("WARNING: compartment %d: model %u: variable \"%s\" lies where the model's draws "
                             "read their records; culling leaves it alone\n",
                             m_index, static_cast<unsigned>(i), name);
                reported = true;
                storage = nullptr;
            }
            *word = storage;
        }
        g_pGeomExtMap = nullptr;
    }
}

void CCompartment::FindGeometrySwitches() {
    m_geometrySwitches.assign(m_models.size(), SGeometrySwitches());
    for (size_t i = 0; i < m_models.size(); ++i) {
        const Prism::Model* model = m_models[i];
        if (!model) continue;
        const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(model);
        const int count = LinkedModels::GeometryCount(*model);
        u8* table = ptr32<u8>::from_word(model->mGroupSwitches).get();
        if (!object || count <= 0 || !table || !object->Contains(table, 4ull * (static_cast<u64>(count) + 1)))
            continue;
        m_geometrySwitches[i] = SGeometrySwitches{table + 4, static_cast<u32>(count)};
    }
}

void CCompartment::SetGeometryDrawn(u32 model, u32 geometry, bool drawn) {
    if (model >= m_geometrySwitches.size()) return;
    const SGeometrySwitches& switches = m_geometrySwitches[model];
    if (geometry >= switches.count) return;
    store_be_u16(switches.first + 4 * geometry + 2, drawn ? 1 : 0);
}

void CCompartment::BindInstanceVariables() {
    m_instanceComputationIndices.clear();
    static const char kName[] = "ComputationIndex::ComputationIndex";
    for (const CInstanceModel& instance : m_instanceModels)
        for (const Prism::Model* variation : instance.m_variations) {
            if (!variation) continue;
            const Prism::Model::VariableTable& variables = variation->Variables();
            for (const Prism::Model::Variable* v = variables.begin(); v != variables.end(); ++v) {
                const char* name = v->GetName();
                if (!name || std::strcmp(name, kName) != 0 || !v->IsModifiable()) continue;
                u8* storage = static_cast<u8*>(v->GetStorage());
                if (storage && PrismInternal::IsRunTimeData(variation, storage, kComputationIndexBytes))
                    m_instanceComputationIndices.push_back({variation, storage});
            }
        }
    std::sort(m_instanceComputationIndices.begin(), m_instanceComputationIndices.end());
    m_instanceComputationIndices.erase(
        std::unique(m_instanceComputationIndices.begin(), m_instanceComputationIndices.end()),
        m_instanceComputationIndices.end());
}

// --- instance models ---------------------------------------------------------------------------------

void CCompartment::CInstanceModel::SetModelMatrix(const MATRIX4& m) {
    for (Prism::Model* model : m_variations) {
        // A checked model's own matrix is data its object's records never overlap.
        if (!model || !PrismInternal::FindModelObject(model)) continue;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                model->mLocalMatrix[4 * r + c] = m.m[r][c];
    }
}

void CCompartment::CInstanceModel::GetBoundingSphere(COORD3& centre, float& radius) const {
    const Prism::Model* model = m_variations.empty() ? nullptr : m_variations[0];
    if (!model) {
        centre = COORD3{0.0f, 0.0f, 0.0f};
        radius = 0.0f;
        return;
    }
    centre = COORD3{model->mSphereCentre[0], model->mSphereCentre[1], model->mSphereCentre[2]};
    radius = model->mSphereRadius;
}
