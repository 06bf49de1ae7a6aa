// Static meshes: taking records, the frame update, bounds, nodes, flip-books and the mesh slot.
#include "source/staticmesh/staticmesh.h"

#include "lib/prism/model.h"
#include "lib/prism/tar.h"
#include "source/game_logic/gameloop.h"
#include "source/rendermethods/linked_models.h"
#include "source/staticmesh/staticmesh_entry.h"
#include "source/tl/pvx_memory.h"

#include <algorithm>
#include <cfloat>

// --- records -------------------------------------------------------------------------------------

CStaticMesh::~CStaticMesh() {
    // For a flip-book the derived destructor has already emptied `m_pEntry`, so the frame entry it
    // borrowed is not counted off a second time here.
    Drop(m_pEntry);
}

void CStaticMesh::Init(void* record, bool firstUser) {
    (void)firstUser; // the record's entry knows whether it is prepared
    // The old entry goes before the new one is taken. If this mesh was the last over a record,
    // that record is released here, and initialising over the same record again then yields an
    // empty mesh.
    Drop(m_pEntry);
    m_pMesh = static_cast<StaticMesh*>(record);
    Init();
}

void CStaticMesh::Init() {
    // Overwrites `m_pEntry` without dropping it, so the mesh must hold no entry at this point;
    // otherwise the old entry's mesh count would never come back down. The `false` marks the
    // record as not being a flip-book frame.
    m_pEntry = Acquire(m_pMesh, false);
    // `GetNodeCount` and `FindAttachPoint` read the record directly, without asking for an entry,
    // so a refused record must not stay reachable through `m_pMesh`.
    if (!m_pEntry) m_pMesh = nullptr;
    ReadLocators();
}

void CStaticMesh::InitAnimatedTexturesOnly() {
    // The entry is shared by every mesh over the record: taking it shares the textures.
    if (!m_pEntry) Init();
}

// Copies the nodes out of the current record, so it has to run again whenever the record changes;
// without a record the list ends up empty.
void CStaticMesh::ReadLocators() {
    m_locators.clear();
    const int nodes = GetNodeCount();
    m_locators.resize(static_cast<size_t>(nodes));
    for (int i = 0; i < nodes; ++i)
        GetNode(i, &m_locators[static_cast<size_t>(i)].matrix, &m_locators[static_cast<size_t>(i)].id);
}

void CStaticMesh::Update(float ticks) {
    StaticMeshEntry* entry = m_pEntry.get();
    if (!entry) return;
    const int frame = GetFrameCount();
    // The first mesh to update in a frame advances the shared shapes with its own `ticks` and
    // stamps them; later meshes over the same record find the stamp and skip. Without it, three
    // meshes would play the textures three times too fast.
    for (AnimShape& shape : entry->shapes)
        if (shape.GetLastUpdateFrame() != frame) {
            shape.Update(ticks);
            shape.SetLastUpdateFrame(frame);
        }
    for (MaterialAnim& anim : entry->materialAnims) {
        // The stamp of a material animation is kept in the record itself, not in the
        // `MaterialAnim`.
        MaterialAnimRecord& record = *anim.Record();
        if (record.lastUpdate.get() != static_cast<u32>(frame)) {
            anim.Update(ticks);
            record.lastUpdate = static_cast<u32>(frame);
        }
    }
}

// --- what the record holds -------------------------------------------------------------------------

Prism::Model* CStaticMesh::GetModel(int index) const {
    return m_pEntry && index >= 0 && index < STATIC_MESH_MODELS ? m_pEntry->models[index] : nullptr;
}

int CStaticMesh::GetNumAnimShapes() const {
    return m_pEntry ? static_cast<int>(m_pEntry->shapes.size()) : 0;
}

AnimShape* CStaticMesh::GetAnimShape(int i) const {
    return i >= 0 && i < GetNumAnimShapes() ? &m_pEntry->shapes[static_cast<size_t>(i)] : nullptr;
}

int CStaticMesh::GetNumMaterialAnims() const {
    return m_pEntry ? static_cast<int>(m_pEntry->materialAnims.size()) : 0;
}

MaterialAnim* CStaticMesh::GetMaterialAnim(int i) const {
    return i >= 0 && i < GetNumMaterialAnims() ? &m_pEntry->materialAnims[static_cast<size_t>(i)] : nullptr;
}

int CStaticMesh::FindAttachPoint(u32 id) const {
    const u8* record = reinterpret_cast<const u8*>(m_pMesh);
    if (!record) return -1;
    const u32 count = load_be_u32(record + STATIC_MESH_NODE_COUNT_OFFSET);
    const u32 size = load_be_u32(record + STATIC_MESH_SIZE_OFFSET);
    // The product is widened to 64 bits so that a huge count cannot wrap round to a small size and
    // pass the test.
    if (STATIC_MESH_HEADER_BYTES + static_cast<u64>(count) * STATIC_MESH_NODE_BYTES > size) return -1;
    for (u32 i = 0; i < count; ++i) {
        const u8* node = record + STATIC_MESH_HEADER_BYTES + STATIC_MESH_NODE_BYTES * i;
        // With duplicate ids the lowest index wins.
        if (load_be_u32(node + STATIC_MESH_NODE_ID_OFFSET) == id) return static_cast<int>(i);
    }
    return -1;
}

CMatrix CStaticMesh::AttachPointMatrix(int index) const {
    // Nothing is checked here: the caller must catch the -1 of `FindAttachPoint` first, because
    // the cast would turn it into a huge offset.
    const u8* node = reinterpret_cast<const u8*>(m_pMesh) + STATIC_MESH_HEADER_BYTES +
                     STATIC_MESH_NODE_BYTES * static_cast<u32>(index);
    CMatrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = load_be_f32(node + 4 * i);
    return m;
}

void CStaticMesh::GetCenter(CVector3& c) const {
    for (int m = 0; m < STATIC_MESH_MODELS; ++m)
        if (const Prism::Model* model = GetModel(m)) {
            c = CVector3(model->mSphereCentre[0], model->mSphereCentre[1], model->mSphereCentre[2]);
            return;
        }
}

void CStaticMesh::GetBasis(CVector3& right, CVector3& front, CVector3& up) const {
    // An absent model adds an empty box; without either model the extents are 0, not infinite.
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (int m = 0; m < STATIC_MESH_MODELS; ++m)
        if (const Prism::Model* model = GetModel(m)) {
            any = true;
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], model->mBoxMin[i].get());
                hi[i] = std::max(hi[i], model->mBoxMax[i].get());
            }
        }
    if (!any)
        for (int i = 0; i < 3; ++i)
            lo[i] = hi[i] = 0.0f;
    // Only the size survives, not the position: a box from -1 to 3 along x gives a `right` of
    // length 2, though its centre lies at 1.
    right = CVector3((hi[0] - lo[0]) * 0.5f, 0.0f, 0.0f);
    front = CVector3(0.0f, (hi[1] - lo[1]) * 0.5f, 0.0f);
    up = CVector3(0.0f, 0.0f, (hi[2] - lo[2]) * 0.5f);
}

// The models belong to the shared entry, so the clamping shows on every mesh over the record.
void CStaticMesh::SetAllShapesClamped() {
    for (int m = 0; m < STATIC_MESH_MODELS; ++m)
        if (Prism::Model* model = GetModel(m))
            LinkedModels::ForEachShapeTAR(*model, [](Prism::TAR& tar) { tar.SetClampMode(Prism::CM_CLAMP); });
}

int CStaticMesh::GetNodeCount() const {
    // A mesh has a record only once it passed its check: its matrix records lie inside it.
    return m_pMesh ? static_cast<int>(m_pMesh->matrixCount.get()) : 0;
}

bool CStaticMesh::GetNode(int i, CMatrix* matrix, u32* id) const {
    // Without a record the count is 0, so this also stops a node address being formed from a null
    // record.
    if (i < 0 || i >= GetNodeCount()) return false;
    const auto* node = reinterpret_cast<const StaticMeshMatrix*>(reinterpret_cast<const u8*>(m_pMesh) +
                                                                 STATIC_MESH_HEADER_BYTES) +
                       i;
    if (matrix)
        for (int k = 0; k < 16; ++k)
            matrix->m[k] = node->matrix[k].get();
    if (id) *id = node->id.get();
    return true;
}

// --- flip-books ------------------------------------------------------------------------------------

CStaticAnimMesh::~CStaticAnimMesh() {
    // The base holds the current frame's entry without counting it.
    m_pEntry.reset();
    m_pMesh = nullptr;
    for (std::shared_ptr<StaticMeshEntry>& entry : m_frameEntries)
        Drop(entry);
}

void CStaticAnimMesh::Init(int frames, int ticksPerFrame) {
    // Reset rather than dropped: the count belongs to `m_frameEntries`, whose entries are dropped
    // below, before `assign` overwrites them.
    m_pEntry.reset();
    m_pMesh = nullptr;
    for (std::shared_ptr<StaticMeshEntry>& entry : m_frameEntries)
        Drop(entry);
    m_numFrames = frames > 0 ? frames : 0;
    m_ticksPerFrame = ticksPerFrame;
    m_pFrames.assign(static_cast<size_t>(m_numFrames), nullptr);
    m_frameEntries.assign(static_cast<size_t>(m_numFrames), nullptr);
}

void CStaticAnimMesh::Init(int frame, void* record, bool firstUser) {
    (void)firstUser;
    if (frame < 0 || frame >= m_numFrames) return;
    const size_t f = static_cast<size_t>(frame);
    Drop(m_frameEntries[f]);
    // The `true` marks a flip-book frame, which goes back to the level loader with its last mesh.
    m_frameEntries[f] = Acquire(record, true);
    m_pFrames[f] = m_frameEntries[f] ? static_cast<StaticMesh*>(record) : nullptr;
    // Refreshes the current record and entry, which may still be those just replaced. Until frame
    // 0 itself is taken the mesh has no current record.
    SetFrame(0);
    // Locators come from frame 0 alone, whereas `GetNode` follows whichever frame is current.
    if (frame == 0) ReadLocators();
}

void CStaticAnimMesh::SetFrame(int frame) {
    if (frame < 0 || frame >= m_numFrames) return;
    m_pMesh = m_pFrames[static_cast<size_t>(frame)];
    // A plain copy of the pointer: the entry's mesh count does not change.
    m_pEntry = m_frameEntries[static_cast<size_t>(frame)];
}

void CStaticAnimMesh::Draw(CDrawContext& context, int frame, unsigned word, ERenderBins opaqueBin,
                           ERenderBins translucentBin) {
    // The base `Draw` works on the current entry, so the frame is switched first. The queued
    // command runs after the switch back and finds its frame by a tag: frame 2 is queued as 3 and
    // read back as 3 - 1. A frame out of range leaves the current one to be drawn, untagged.
    SetFrame(frame);
    CStaticMesh::Draw(context, frame, word, opaqueBin, translucentBin);
    SetFrame(0);
}

// --- the mesh slot ---------------------------------------------------------------------------------

CStaticMesh* CAnyStaticMesh::MakePlain() {
    Destroy();
    m_pMesh = PVX_NEW(CStaticMesh)();
    m_bAnimated = false;
    return m_pMesh;
}

CStaticAnimMesh* CAnyStaticMesh::MakeAnimated() {
    Destroy();
    CStaticAnimMesh* mesh = PVX_NEW(CStaticAnimMesh)();
    m_pMesh = mesh;
    // `anim()` casts on the strength of this flag, so it is set only when there is a mesh.
    m_bAnimated = mesh != nullptr;
    return mesh;
}

// Pointers handed out earlier by `ptr()` or `anim()` dangle afterwards, as do queued draw
// commands, which carry the mesh's address.
void CAnyStaticMesh::Destroy() {
    delete m_pMesh;
    m_pMesh = nullptr;
    m_bAnimated = false;
}
