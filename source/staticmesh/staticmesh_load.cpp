// Static meshes: checking records, preparing them once (relocation, models, animated textures,
// material animations, matrices), the per-record entries and the level's shape names.
#include "source/staticmesh/staticmesh.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/model.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "platform/bytes.h"
#include "source/rendermethods/fielddata.h"
#include "source/rendermethods/linked_models.h"
#include "source/staticmesh/staticmesh_entry.h"
#include "source/system/debugmsg.h"
#include "source/system/rtcfile.h"
#include "source/system/serialize.h"
#include "source/system/tlt.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>

// Takes static mesh records from raw level bytes to linked models that meshes share, and back. A
// check walks a record's bounds and files an entry here under the record's address. The first
// `Acquire` walks it again, registers the level's shape names, turns offsets into addresses and
// prepares the models, while later calls just count one more mesh. The last `Drop` releases the
// models and leaves the entry `SPENT`, a state `Acquire` refuses. Since addresses get reused, each
// lookup compares the record with the header copy in its entry, so deliberate header changes must
// refresh that copy.
StaticMeshEntryMap g_animShapesMap;
CScreen* CStaticMesh::g_pScreen = nullptr;
bool CStaticMesh::m_shapesRegistered = false;
// Stays null when the level has no such file. `RegisterAllTextures` sets it and every model load
// is handed it, so registration has to come before the first link.
const char* CStaticMesh::m_pSingleFrameTextures = nullptr;

namespace {

constexpr const char* kStaticMeshComputationPrefix = "ComputationIndex::ComputationIndex";
constexpr const char* kStaticMeshSingleFrameFile = "single_frame_textures.gsh";
constexpr u32 kStaticMeshMatrixBytes = 64;

// The names this module registered for the level's shape files, with what each names.
struct StaticMeshShapeName {
    std::string name;
    void* shape;
};
// `RegisterAllTextures` appends here and `UnRegisterAllTextures` empties it. Names that somebody
// else had registered are not listed, so they are left alone at the end of a level.
std::vector<StaticMeshShapeName>& StaticMeshShapeNames() {
    static std::vector<StaticMeshShapeName> names;
    return names;
}

// Adds 127 and clears the low seven bits: 0 stays 0, 1 and 128 give 128, 129 gives 256. The
// arithmetic is 64-bit so that a stored size of 0xFFFFFFFF becomes 0x100000000, which the walk
// refuses as too large, instead of wrapping to 0.
u64 StaticMeshRoundUp(u64 bytes) {
    return (bytes + STATIC_MESH_BLOCK_ALIGN - 1) & ~u64(STATIC_MESH_BLOCK_ALIGN - 1);
}

// A shape file of the level archive, checked; null when missing (a message) or unsound (the level
// load under way fails: the level would miss what it shows).
ShapeFile* StaticMeshShapeFile(const char* name, bool quiet = false) {
    int size = 0;
    void* file = quiet
                     ? TLT_LoadFileFromBigImage(TLT_GetLevelBigFile(), TLT_GetLevelBigFileSize(), name, &size)
                     : TLT_LoadFileFromLevelBigFile(name, &size);
    if (!file) return nullptr;
    // The sign is tested before the cast, which would turn a negative size into a huge unsigned
    // one.
    if (size <= 0 || !SHAPE_checkfile(file, static_cast<unsigned>(size), name)) {
        TLT_FailLoad("ERROR: level file %s refused\n", name);
        return nullptr;
    }
    return static_cast<ShapeFile*>(file);
}

// A block the walk has declared (by its start), to refuse overlaps: Serialize::In merges them.
struct StaticMeshBlock {
    // One past the block's last byte, as an offset from the record's start; the start itself is
    // the map key.
    u32 end;
    int kind;
};

// Reads a record's words and keeps its blocks inside the record and apart from each other. A
// failure sticks in `m_in`: afterwards `Follow` and `Declare` return false, so a caller may carry
// on after a failed step and ask `ok()` at the end.
class StaticMeshWalker {
public:
    StaticMeshWalker(u8* record, u32 size, const char* name)
        : m_record(record), m_view(record, size), m_in(record, size, m_graph, name) {}

    Serialize::In& in() { return m_in; }
    u32 Word(u32 at) { return m_view.be_u32(at); }

    // The block a pointer word names: false when there is none. A block met before is walked once:
    // meeting the start of an earlier block of the same kind and size shares it; anything else that
    // lands in or across a declared block is refused.
    bool Follow(u32 slot, u64 size, unsigned alignment, int kind, u32& offset,
                std::vector<std::pair<u32, u32>>& pointers) {
        const u32 stored = Word(slot);
        if (stored == 0 || !m_in.ok()) return false;
        void* target = nullptr;
        const bool fresh = m_in.serialize_ptr(target, stored);
        if (!m_in.ok()) return false;
        // `size` comes from 64-bit sums over stored values, so it is held against the record's
        // size before anything is narrowed to 32 bits.
        if (size > m_in.size()) {
            m_in.fail("the block named at offset 0x%X holds 0x%llX bytes", slot,
                      static_cast<unsigned long long>(size));
            return false;
        }
        if (!fresh) {
            const auto same = m_blocks.find(stored);
            if (same != m_blocks.end() && same->second.kind == kind && same->second.end - stored == size) {
                // A shared block is walked once, but this second slot also holds an offset and
                // must be listed to be turned into an address later.
                pointers.push_back({slot, stored});
                offset = stored;
                return true;
            }
            m_in.fail("the block named at offset 0x%X lies inside another at 0x%X", slot, stored);
            return false;
        }
        // The slot is listed only once its target is known to lie in the record, so whoever
        // relocates `pointers` can add the offsets without checking them again.
        if (!Declare(stored, size, alignment, kind)) return false;
        pointers.push_back({slot, stored});
        offset = stored;
        return true;
    }

    bool Declare(u32 start, u64 size, unsigned alignment, int kind) {
        if (!m_in.ok()) return false;
        // Testing the size first keeps the subtraction from wrapping, and subtracting avoids an
        // overflowing `start + size`. In a record of 0x1000 bytes, a block of 0x100 may start at
        // 0xF00 at the latest.
        if (size > m_in.size() || start > m_in.size() - size) {
            m_in.fail("block at offset 0x%X of 0x%llX bytes passes the end (0x%X bytes)", start,
                      static_cast<unsigned long long>(size), m_in.size());
            return false;
        }
        const u32 end = start + static_cast<u32>(size);
        if (size) {
            // The first block starting at or after this one, and the one before it.
            auto next = m_blocks.lower_bound(start);
            // Declared blocks are disjoint and sorted by start, so looking at the two neighbours
            // is enough. With blocks at 0x00-0x50 and 0x80-0x100, a new one at 0x60 of 0x40 bytes
            // ends at 0xA0 and hits the next; one at 0x40 hits the previous.
            if (next != m_blocks.end() && next->first < end) {
                m_in.fail("block at offset 0x%X overlaps the block at 0x%X", start, next->first);
                return false;
            }
            if (next != m_blocks.begin() && std::prev(next)->second.end > start) {
                m_in.fail("block at offset 0x%X overlaps the block at 0x%X", start, std::prev(next)->first);
                return false;
            }
        }
        m_in.start(m_record + start, static_cast<unsigned>(size), alignment);
        if (!m_in.ok()) return false;
        // An empty block covers no bytes and is not recorded, so it cannot collide with a later
        // one.
        if (size) m_blocks[start] = {end, kind};
        return true;
    }

private:
    u8* m_record;
    ByteView m_view;
    // Must stay declared before `m_in`, which is constructed with it: members are initialised in
    // declaration order.
    Serialize::Graph m_graph;
    Serialize::In m_in;
    std::map<u32, StaticMeshBlock> m_blocks;
};

enum StaticMeshBlockKind {
    kStaticMeshHeaderBlock,
    kStaticMeshAnimListBlock,
    kStaticMeshModelBlock,
    kStaticMeshMaterialListBlock,
    kStaticMeshMaterialBlock
};

} // namespace

// --- the walk ------------------------------------------------------------------------------------

bool StaticMeshWalk(u8* record, u32 size, const char* name, StaticMeshLayout& layout) {
    // The walk expects offsets in the pointer words, so it may run only on a record that has not
    // been relocated. It writes nothing into the layout that survives from an earlier call.
    layout = StaticMeshLayout();
    StaticMeshWalker walk(record, size, name);
    Serialize::In& in = walk.in();

    // The header and the matrix records, one block.
    const u32 nodes = walk.Word(STATIC_MESH_NODE_COUNT_OFFSET);
    if (size < STATIC_MESH_HEADER_BYTES) {
        in.fail("0x%X bytes cannot hold the 0x%X-byte header", size, STATIC_MESH_HEADER_BYTES);
        return false;
    }
    // Dividing the space left avoids an overflowing product. A record of 0xF0 bytes leaves 0xA0
    // after the header, room for two matrix records of 80 bytes.
    if (nodes > (size - STATIC_MESH_HEADER_BYTES) / STATIC_MESH_NODE_BYTES) {
        in.fail("%u matrix records from offset 0x%X pass the end (0x%X bytes)", nodes,
                STATIC_MESH_HEADER_BYTES, size);
        return false;
    }
    // Declared first, so that a pointer word leading back into the header or the matrices is
    // refused as an overlap. The result needs no test here because a failure makes the later steps
    // return false.
    walk.Declare(0, STATIC_MESH_HEADER_BYTES + u64(nodes) * STATIC_MESH_NODE_BYTES, 4,
                 kStaticMeshHeaderBlock);

    // The animated texture list: a count and that many names inside its stored size.
    const u32 listSize = walk.Word(STATIC_MESH_ANIM_TEXTURES_SIZE_OFFSET);
    // The whole rounded block must fit: a list of 10 bytes still needs 128 in the record. A zero
    // pointer word skips the list, whatever its size word says.
    if (walk.Follow(STATIC_MESH_ANIM_TEXTURES_OFFSET, StaticMeshRoundUp(listSize), STATIC_MESH_BLOCK_ALIGN,
                    kStaticMeshAnimListBlock, layout.animList, layout.pointers)) {
        if (listSize < 4) {
            in.fail("the animated texture list at 0x%X holds %u bytes, no count", layout.animList, listSize);
            return false;
        }
        const u32 count = walk.Word(layout.animList);
        // Each name takes at least its NUL, so a list of 12 bytes can name at most 8 files. This
        // also bounds the loop below.
        if (count > listSize - 4) {
            in.fail("the animated texture list at 0x%X names %u files in %u bytes", layout.animList, count,
                    listSize);
            return false;
        }
        u32 at = layout.animList + 4;
        const u32 end = layout.animList + listSize;
        for (u32 i = 0; i < count; ++i) {
            // The search stops at the stored size, not at the rounded block end. When the names
            // run out before the count does, the length is 0, nothing is found and the record is
            // refused.
            const void* nul = std::memchr(record + at, 0, end - at);
            if (!nul) {
                in.fail("animated texture name %u at 0x%X is not terminated inside its list", i, at);
                return false;
            }
            layout.animNames.push_back(at);
            at = static_cast<u32>(static_cast<const u8*>(nul) - record) + 1;
        }
    }

    // The two model objects.
    for (int m = 0; m < STATIC_MESH_MODELS; ++m) {
        // Model 0 has its offset at 0x10 and size at 0x14, model 1 at 0x18 and 0x1C.
        const u32 slot = STATIC_MESH_MODEL_DATA_OFFSET + 8u * static_cast<u32>(m);
        const u32 bytes = walk.Word(slot + 4);
        // The rounded size is what the block reserves; the layout keeps the exact size for the
        // loader. An absent model leaves both layout values at 0.
        if (walk.Follow(slot, StaticMeshRoundUp(bytes), STATIC_MESH_BLOCK_ALIGN, kStaticMeshModelBlock,
                        layout.modelData[m], layout.pointers))
            layout.modelSize[m] = bytes;
    }

    // The material animation list and its records.
    const u32 listAt = walk.Word(STATIC_MESH_MATERIAL_ANIMS_OFFSET);
    if (listAt && in.ok()) {
        // The block's size depends on its own count, so the count is read before the block is
        // declared. If the offset leaves no room for the count, 0 stands in and `Follow` refuses
        // the 4-byte block that passes the end.
        const u32 count = listAt <= size - 4 ? walk.Word(listAt) : 0;
        if (listAt <= size - 4 && count > (size - listAt - 4) / 4) {
            in.fail("the material animation list at 0x%X names %u records", listAt, count);
            return false;
        }
        if (walk.Follow(STATIC_MESH_MATERIAL_ANIMS_OFFSET, 4 + u64(count) * 4, 4,
                        kStaticMeshMaterialListBlock, layout.materialList, layout.pointers)) {
            for (u32 i = 0; i < count && in.ok(); ++i) {
                const u32 slot = layout.materialList + 4 + 4 * i;
                const u32 at = walk.Word(slot);
                // Unlike the header's optional parts, a listed record must exist: zero here
                // refuses the whole mesh.
                if (at == 0) {
                    in.fail("material animation %u of the list at 0x%X is missing", i, layout.materialList);
                    break;
                }
                // `at > size` is tested first so that `size - at` cannot wrap.
                if (at > size || size - at < MaterialAnim::HEADER_SIZE) {
                    in.fail("material animation %u at 0x%X passes the end (0x%X bytes)", i, at, size);
                    break;
                }
                const u32 keys = walk.Word(at + 36);
                // Same division as for the matrices. A record with 3 keys takes 40 + 3 * 28 = 124
                // bytes.
                if (keys > (size - at - MaterialAnim::HEADER_SIZE) / MaterialAnim::KEY_SIZE) {
                    in.fail("material animation %u at 0x%X has %u keys past the end", i, at, keys);
                    break;
                }
                u32 offset = 0;
                if (!walk.Follow(slot, MaterialAnim::HEADER_SIZE + u64(keys) * MaterialAnim::KEY_SIZE, 4,
                                 kStaticMeshMaterialBlock, offset, layout.pointers))
                    break;
                // The two vectors run in parallel. Slots sharing one record push it twice, and
                // `StaticMeshPrepare` skips the repeat.
                layout.materialRecords.push_back(offset);
                layout.materialKeys.push_back(keys);
            }
        }
    }
    return in.ok();
}

// --- preparing -----------------------------------------------------------------------------------

namespace {

// Loads one model object, finds its model and fills the entry's slot `m`. On failure it returns
// with `models[m]` still null, which the binding steps and the release test for, so the mesh can
// go on with its other model.
void StaticMeshLinkModel(StaticMeshEntry& entry, int m, const StaticMeshLayout& layout) {
    if (!layout.modelData[m]) return;
    StaticMesh& header = *entry.Header();
    const RelocationTable* section = TLT_GetRelocationTable(header.relocationId[m].get());
    entry.loaders[m] = Norv::PrismLoader::LoadFromMemory(
        entry.record + layout.modelData[m], layout.modelSize[m], section ? section->m_address.get() : nullptr,
        section ? section->m_size : 0, CStaticMesh::m_pSingleFrameTextures);
    Prism::DynamicLoader* loader = entry.loaders[m] ? entry.loaders[m]->mpLoader : nullptr;
    if (!loader) {
        DebugMsg("Static mesh %s: model %d is refused by the model loader\n", entry.name.c_str(), m);
        return;
    }
    Prism::DynamicLoader::Symbol symbol;
    // There is no increment here: the loop relies on `GetNextSymbol` to move `i` on. Symbols
    // without an address or not belonging to this object are passed over, and the first one left
    // decides, even if it is not accepted as a model.
    for (int i = 0; loader->GetNextSymbol(Prism::DynamicLoader::ModelType, i, symbol);) {
        if (!symbol.belongs || !symbol.address) continue;
        if (PrismInternal::FindModelObject(symbol.address))
            entry.models[m] = static_cast<Prism::Model*>(symbol.address);
        break;
    }
    Prism::Model* model = entry.models[m];
    if (!model) {
        DebugMsg("Static mesh %s: model object %d holds no model the graphics library accepted\n",
                 entry.name.c_str(), m);
        return;
    }
    // The render methods and the references bound below ask the object's names while it draws.
    if (const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(model)) {
        RenderMethods::KeepObjectSymbols(*object);
        // Remembers that the symbols were kept, so that `StaticMeshRelease` forgets them once and
        // only for models that got this far.
        entry.keptSymbols[m] = true;
    }
    header.model[m] = ptr32<Prism::Model>(model).word();
    // The computation index variables this mesh writes: only storage the model's draws do not read
    // as records.
    const Prism::Model::VariableTable& variables = model->Variables();
    for (const Prism::Model::Variable* v = variables.begin(); v != variables.end(); ++v) {
        const char* name = v->GetName();
        // Only the start of the name is compared, so any suffix after the prefix is accepted, and
        // one model may supply several variables.
        if (!name ||
            std::strncmp(name, kStaticMeshComputationPrefix, std::strlen(kStaticMeshComputationPrefix)) ||
            !v->IsModifiable())
            continue;
        u8* storage = static_cast<u8*>(v->GetStorage());
        if (storage && PrismInternal::IsRunTimeData(model, storage, 2))
            entry.computationVariables[m].push_back(storage);
    }
}

// Finds the model variable a material animation drives by building its name. Any early return
// leaves the animation without a target; it is still kept in the entry.
void StaticMeshBindMaterial(StaticMeshEntry& entry, MaterialAnim& anim) {
    const MaterialAnimRecord& record = *anim.Record();
    const u32 m = record.model.get();
    // The walk does not check the model index, so it is checked here before it selects an array
    // element.
    Prism::Model* model = m < u32(STATIC_MESH_MODELS) ? entry.models[m] : nullptr;
    if (!model) return;
    const u32 material = record.material.get();
    const char* geometry =
        material <= 0x7FFFFFFFu ? LinkedModels::GeometryName(*model, static_cast<int>(material)) : nullptr;
    char name[256];
    // Geometry `Water` with animation 2 gives `KVTMatrix::Water::MatAnim2`. The buffer bounds the
    // name at 255 characters.
    std::snprintf(name, sizeof name, "KVTMatrix::%s::MatAnim%d", geometry ? geometry : "(null)",
                  static_cast<int>(record.animation.get()));
    const Prism::Model::VariableTable& variables = model->Variables();
    const Prism::Model::Variable* variable = variables.find_first(name);
    if (variable == variables.end() || !variable->IsModifiable()) return;
    // A matrix is written there every frame: all of it must lie in data the model's draws do not
    // follow.
    void* target = variable->GetStorage();
    if (target && PrismInternal::IsRunTimeData(model, target, kStaticMeshMatrixBytes))
        anim.Targets().push_back(target);
}

} // namespace

void StaticMeshPrepare(StaticMeshEntry& entry, const StaticMeshLayout& layout) {
    // Expects pointer words already relocated and the shape names registered. It finds its blocks
    // through the layout's offsets, not through the rewritten words. The step order matters: names
    // are withdrawn before linking, and references and matrices are bound while the loaders still
    // have their tables.
    StaticMesh& header = *entry.Header();
    // 3: the animated textures the record lists.
    entry.shapes.reserve(layout.animNames.size());
    for (u32 at : layout.animNames) {
        const char* file = reinterpret_cast<const char*>(entry.record + at);
        if (ShapeFile* shapes = StaticMeshShapeFile(file))
            entry.shapes.push_back(AnimShape(*shapes));
        else
            DebugMsg("Static mesh %s: animated texture %s is left out\n", entry.name.c_str(), file);
    }
    // 4: the models bind those names to the animation, not to a fixed shape.
    for (const AnimShape& shape : entry.shapes) {
        // `RegisterAllTextures` may have tied this name to the file's first shape. Removal affects
        // models linked later too, since `m_shapesRegistered` keeps the name from being registered
        // again until `UnRegisterAllTextures` has run.
        const std::string variable = std::string(Norv::SHAPE_SYMBOLPREFIX) + shape.GetName();
        bool found = false;
        Prism::DynamicLoader::GetRegisteredVar(variable.c_str(), found);
        if (found) Prism::DynamicLoader::UnRegisterVar(variable.c_str());
    }
    // 5, 6: the models, and their references that show an animated texture.
    for (int m = 0; m < STATIC_MESH_MODELS; ++m) {
        // Cleared before linking so that a model that fails to link reads as absent instead of
        // keeping the file's word.
        header.model[m] = 0u;
        header.loadedObject[m] = 0u;
        StaticMeshLinkModel(entry, m, layout);
    }
    for (AnimShape& shape : entry.shapes)
        for (Prism::Model* model : entry.models)
            if (model)
                LinkedModels::ForEachTAR(*model, shape.GetName(),
                                         [&](Prism::TAR& tar) { shape.RegisterTAR(tar); });
    // 7: the material animations and their texture matrices.
    entry.materialAnims.reserve(layout.materialRecords.size());
    std::set<u32> bound;
    for (size_t i = 0; i < layout.materialRecords.size(); ++i) {
        if (!bound.insert(layout.materialRecords[i]).second) continue; // named twice: animates once
        u8* at = entry.record + layout.materialRecords[i];
        MaterialAnim anim(at, layout.materialKeys[i]);
        anim.Record()->lastUpdate = 0xFFFFFFFFu; // run-time state: not updated yet
        StaticMeshBindMaterial(entry, anim);
        entry.materialAnims.push_back(std::move(anim));
    }
    // The loaders' link-time tables were needed to bind safely (which records of an object its draws
    // follow, which references its loader made); what the render methods need of them is kept.
    for (const Norv::PrismLoader::Ptr& loader : entry.loaders)
        if (loader && loader->mpLoader) loader->mpLoader->Release();
    // 8: the matrix records.
    auto* nodes = reinterpret_cast<StaticMeshMatrix*>(entry.record + STATIC_MESH_HEADER_BYTES);
    // Each matrix goes from big-endian to host floats, is orthonormalised and is written back in
    // place. This does not disturb the entry's lookup, which compares only the 80 header bytes.
    for (u32 i = 0; i < header.matrixCount.get(); ++i) {
        CMatrix m;
        for (int k = 0; k < 16; ++k)
            m.m[k] = nodes[i].matrix[k].get();
        m.Orthonormalize();
        for (int k = 0; k < 16; ++k)
            nodes[i].matrix[k] = m.m[k];
    }
}

void StaticMeshRelease(StaticMeshEntry& entry) {
    // Shapes and material animations refer to data inside the models, so they go before the
    // loaders are reset.
    entry.shapes.clear();
    entry.materialAnims.clear();
    for (int m = 0; m < STATIC_MESH_MODELS; ++m) {
        // The object is looked up while its loader still exists; after the reset below there would
        // be no extent to forget by.
        if (entry.keptSymbols[m] && entry.models[m])
            if (const PrismInternal::ObjectExtent* object = PrismInternal::FindModelObject(entry.models[m]))
                RenderMethods::ForgetObjectSymbols(*object);
        entry.keptSymbols[m] = false;
        entry.models[m] = nullptr;
        entry.computationVariables[m].clear();
        entry.loaders[m].Reset();
        if (entry.state == StaticMeshEntry::PREPARED) entry.Header()->model[m] = 0u;
    }
    if (entry.state == StaticMeshEntry::PREPARED) {
        // The model words have just changed, so the copy is taken again; otherwise the next lookup
        // would take the record for a different one and drop its `SPENT` state.
        std::memcpy(entry.header, entry.record, STATIC_MESH_HEADER_BYTES);
        // The model words just cleared are among the pointer words the record is known by.
        for (auto& [slot, word] : entry.relocated)
            word = load_be_u32(entry.record + slot);
        entry.state = StaticMeshEntry::SPENT;
        // Comes last because it gives the record's memory back. From here on `StaticMeshFindEntry`
        // must recognise the entry without reading the record.
        if (entry.animFrame) TLT_CloseFile(entry.record);
    }
}

// Detects another record loaded at the same address. Changes past the header go unseen, which is
// why an unprepared record is walked again before use.
bool StaticMeshEntry::HeaderMatches() const {
    return std::memcmp(header, record, STATIC_MESH_HEADER_BYTES) == 0;
}

bool StaticMeshEntry::StillRelocated() const {
    // With no pointer words there is nothing to tell a used record from a fresh copy of the file,
    // so it counts as fresh and may be prepared again.
    if (relocated.empty()) return false;
    for (const auto& [slot, word] : relocated)
        if (load_be_u32(record + slot) != word) return false;
    return true;
}

// --- checks and entries --------------------------------------------------------------------------

namespace {

// The entry of a record as it is now: an entry over memory that has been reused is forgotten.
std::shared_ptr<StaticMeshEntry> StaticMeshFindEntry(const void* record) {
    auto it = g_animShapesMap.find(record);
    if (it == g_animShapesMap.end()) return nullptr;
    // Must precede the comparisons below, which read the record.
    if (it->second->state == StaticMeshEntry::SPENT && it->second->animFrame) {
        // Its record went back to the loader: nothing of it may be read.
        g_animShapesMap.erase(it);
        return nullptr;
    }
    // Erasing only removes the map's reference; a mesh still holding the entry keeps it alive.
    if (!it->second->HeaderMatches() ||
        (it->second->state == StaticMeshEntry::SPENT && !it->second->StillRelocated())) {
        g_animShapesMap.erase(it);
        return nullptr;
    }
    return it->second;
}

bool StaticMeshCheck(const void* data, u32 size, const char* name) {
    if (!data || size < STATIC_MESH_HEADER_BYTES) {
        DebugMsg("Static mesh %s: %u bytes cannot hold its %u-byte header\n", name, size,
                 STATIC_MESH_HEADER_BYTES);
        return false;
    }
    u8* record = static_cast<u8*>(const_cast<void*>(data));
    // A prepared record is no longer a file image: its entry answers for it. Anything else is
    // walked again, as its bytes past the header may have changed.
    if (std::shared_ptr<StaticMeshEntry> entry = StaticMeshFindEntry(record))
        if ((entry->state == StaticMeshEntry::PREPARED || entry->state == StaticMeshEntry::SPENT) &&
            entry->size <= size)
            return true;
    g_animShapesMap.erase(record);
    auto entry = std::make_shared<StaticMeshEntry>();
    entry->record = record;
    entry->name = name;
    std::memcpy(entry->header, record, STATIC_MESH_HEADER_BYTES);
    const u32 stated = load_be_u32(record + STATIC_MESH_SIZE_OFFSET);
    StaticMeshLayout layout;
    bool sound = true;
    // The size word may be smaller than what was loaded, and then it sets the limit: 3000 stated
    // in 4096 loaded means blocks must end by 3000.
    if (stated > size || stated < STATIC_MESH_HEADER_BYTES) {
        DebugMsg("Static mesh %s: its size word %u does not fit the %u bytes loaded\n", name, stated, size);
        sound = false;
    } else {
        sound = StaticMeshWalk(record, stated, name, layout);
    }
    entry->size = stated;
    // Refused records are filed as well, so `Acquire` can turn them down without walking them
    // again.
    entry->state = sound ? StaticMeshEntry::CHECKED : StaticMeshEntry::REFUSED;
    g_animShapesMap[record] = entry;
    if (!sound) DebugMsg("Static mesh %s is refused; it draws nothing\n", name);
    return sound;
}

} // namespace

bool StaticMeshRecordCheck(const void* data, u32 size, const char* name) {
    if (!name) name = "(unnamed)";
    // The level load is failed here and not in `StaticMeshCheck`, because `Acquire` uses that
    // check too and merely returns null on a bad record.
    if (StaticMeshCheck(data, size, name)) return true;
    TLT_FailLoad("ERROR: level file %s refused\n", name);
    return false;
}

// Each non-null result counts one mesh and must be matched by one `Drop`.
std::shared_ptr<StaticMeshEntry> CStaticMesh::Acquire(void* record, bool animFrame) {
    if (!record) return nullptr;
    std::shared_ptr<StaticMeshEntry> entry = StaticMeshFindEntry(record);
    if (!entry) {
        // Not checked by its loader: checked within its own size word, which the caller vouches for.
        const u32 stated = load_be_u32(static_cast<const u8*>(record) + STATIC_MESH_SIZE_OFFSET);
        if (!StaticMeshCheck(record, stated, "(unnamed)")) return nullptr;
        entry = StaticMeshFindEntry(record);
        if (!entry) return nullptr;
    }
    switch (entry->state) {
    case StaticMeshEntry::REFUSED:
        return nullptr;
    case StaticMeshEntry::SPENT:
        DebugMsg("Static mesh %s: its models were released with its last mesh and are not linked again; "
                 "the mesh draws nothing\n",
                 entry->name.c_str());
        return nullptr;
    case StaticMeshEntry::CHECKED: {
        // The first mesh: relocate the pointer words once, then link and bind.
        RegisterAllTextures();
        StaticMeshLayout layout;
        // The entry does not store the layout, so it is rebuilt here, just before the offsets it
        // describes are overwritten.
        if (!StaticMeshWalk(entry->record, entry->size, entry->name.c_str(), layout)) {
            entry->state = StaticMeshEntry::REFUSED;
            return nullptr;
        }
        entry->relocated.clear();
        // A slot holding 0x100 becomes the record's address plus 0x100, stored big-endian. The
        // written words are remembered so that `StillRelocated` can later recognise the record.
        for (const auto& [slot, target] : layout.pointers) {
            const u32 word = ptr32<u8>(entry->record + target).word();
            store_be_u32(entry->record + slot, word);
            entry->relocated.push_back({slot, word});
        }
        entry->state = StaticMeshEntry::PREPARED;
        StaticMeshPrepare(*entry, layout);
        // Relocation and linking changed the header, so the copy is renewed; with the old one the
        // next mesh would not find this entry.
        std::memcpy(entry->header, entry->record, STATIC_MESH_HEADER_BYTES);
        break;
    }
    case StaticMeshEntry::PREPARED:
        break;
    }
    ++entry->meshes;
    // Once set it stays set: a single such mesh is enough for the last `Drop` to close the
    // record's file.
    entry->animFrame = entry->animFrame || animFrame;
    return entry;
}

void CStaticMesh::Drop(std::shared_ptr<StaticMeshEntry>& entry) {
    if (!entry) return;
    // The entry stays in the map as `SPENT`. Resetting the caller's pointer makes a second `Drop`
    // through it do nothing.
    if (--entry->meshes <= 0) StaticMeshRelease(*entry);
    entry.reset();
}

// --- class-wide ------------------------------------------------------------------------------------

void CStaticMesh::InitClass(CScreen* screen) {
    g_pScreen = screen;
    // Forgets the entries without releasing them; those still held by meshes live on until
    // dropped.
    g_animShapesMap.clear();
}

void CStaticMesh::RegisterAllTextures() {
    if (m_shapesRegistered) return;
    // The level may have no single-frame textures: looked for without the loader's message.
    m_pSingleFrameTextures =
        reinterpret_cast<const char*>(StaticMeshShapeFile(kStaticMeshSingleFrameFile, true));
    TLT_FindExtData find;
    for (bool more = TLT_FindFirstExtension(&find, ".gsh"); more; more = TLT_FindNextExtension(&find)) {
        ShapeFile* file = StaticMeshShapeFile(find.m_szFound);
        SHAPE* first = file ? SHAPE_entry(file, 0) : nullptr;
        if (!first) continue;
        // Room for four characters and the closing NUL.
        char shapeName[5] = {};
        SHAPE_name(file, 0, shapeName);
        const std::string variable = std::string(Norv::SHAPE_SYMBOLPREFIX) + shapeName;
        bool found = false;
        Prism::DynamicLoader::GetRegisteredVar(variable.c_str(), found);
        // A name already taken keeps its shape and is not listed as ours.
        if (found) continue;
        if (Prism::DynamicLoader::RegisterVar(variable.c_str(), first))
            StaticMeshShapeNames().push_back({variable, first});
    }
    m_shapesRegistered = true;
}

void CStaticMesh::UnRegisterAllTextures() {
    for (auto& [record, entry] : g_animShapesMap) {
        (void)record;
        // Cleared explicitly because a mesh may still hold the entry after the map lets go of it.
        entry->shapes.clear();
    }
    g_animShapesMap.clear();
    for (const StaticMeshShapeName& registered : StaticMeshShapeNames()) {
        bool found = false;
        // Comparing the shape as well spares a name that has since been registered for something
        // else. Names withdrawn by `StaticMeshPrepare` are simply not found.
        if (Prism::DynamicLoader::GetRegisteredVar(registered.name.c_str(), found) == registered.shape &&
            found)
            Prism::DynamicLoader::UnRegisterVar(registered.name.c_str());
    }
    // Swapping with an empty vector also gives back its storage, which `clear` would keep.
    std::vector<StaticMeshShapeName>().swap(StaticMeshShapeNames());
    m_pSingleFrameTextures = nullptr;
    // Lets the next `RegisterAllTextures` run for a new level.
    m_shapesRegistered = false;
}
