// Static meshes (placeholder): the record check, animated frames and the mesh slot.
#include "source/staticmesh/staticmesh.h"

#include "lib/prism/model.h"
#include "platform/bytes.h"
#include "source/display/prismmatrix.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"

#include <algorithm>

CScreen* CStaticMesh::s_pScreen = nullptr;
int CStaticMesh::s_unregisterCount = 0;

namespace {
bool static_mesh_record_sound(const void* data, u32 size, const char* name);
} // namespace

// A refused mesh ends the level load when one is under way: the level would miss what it places.
bool StaticMeshRecordCheck(const void* data, u32 size, const char* name) {
    if (!name) name = "(unnamed)";
    if (static_mesh_record_sound(data, size, name)) return true;
    TLT_FailLoad("ERROR: level file %s refused\n", name);
    return false;
}

namespace {
bool static_mesh_record_sound(const void* data, u32 size, const char* name) {
    if (!data || size < STATIC_MESH_HEADER_BYTES) {
        DebugMsg("Static mesh %s: %u bytes cannot hold its %u-byte header\n", name, size,
                 STATIC_MESH_HEADER_BYTES);
        return false;
    }
    const u8* bytes = static_cast<const u8*>(data);
    const u32 count = load_be_u32(bytes + STATIC_MESH_NODE_COUNT_OFFSET);
    const u64 end = STATIC_MESH_HEADER_BYTES + static_cast<u64>(count) * STATIC_MESH_NODE_BYTES;
    if (end > size) {
        DebugMsg("Static mesh %s: %u matrix records at offset 0x%x run past its %u bytes\n", name, count,
                 STATIC_MESH_HEADER_BYTES, size);
        return false;
    }
    const u32 recordSize = load_be_u32(bytes + STATIC_MESH_SIZE_OFFSET);
    const u32 modelOffset = load_be_u32(bytes + STATIC_MESH_MODEL_OFFSET);
    const u32 modelSize = load_be_u32(bytes + STATIC_MESH_MODEL_SIZE_OFFSET);
    if (modelSize != 0 && (modelOffset % 32 != 0 || modelOffset < end ||
                           static_cast<u64>(modelOffset) + modelSize > std::min(size, recordSize))) {
        DebugMsg("Static mesh %s: its %u-byte model at offset 0x%x does not lie inside its %u bytes\n", name,
                 modelSize, modelOffset, size);
        return false;
    }
    return true;
}
} // namespace

void CStaticMesh::Init(void* data, bool firstUser) {
    m_pMesh = static_cast<StaticMesh*>(data);
    m_bFirstUser = firstUser;
    m_pModel = nullptr;
    m_loader = Norv::PrismLoader::Ptr();
    if (!data) return;
    u8* bytes = static_cast<u8*>(data);
    // The record's matrix records are the model's locators, read only within the record's size word
    // (a table that runs past it gives none).
    m_locators.clear();
    const u32 nodes = static_cast<u32>(GetBoundedNodeCount());
    m_locators.resize(nodes);
    for (u32 i = 0; i < nodes; ++i) {
        const u8* node = bytes + STATIC_MESH_HEADER_BYTES + i * STATIC_MESH_NODE_BYTES;
        for (int k = 0; k < 16; ++k) m_locators[i].matrix.m[k] = load_be_f32(node + 4 * k);
        m_locators[i].id = load_be_u32(node + STATIC_MESH_NODE_ID_OFFSET);
    }
    const u32 modelOffset = load_be_u32(bytes + STATIC_MESH_MODEL_OFFSET);
    const u32 modelSize = load_be_u32(bytes + STATIC_MESH_MODEL_SIZE_OFFSET);
    if (modelSize == 0) return;
    m_loader = Norv::PrismLoader::LoadFromMemory(bytes + modelOffset, modelSize, nullptr);
    if (!m_loader || !m_loader->mpLoader) return;
    Prism::DynamicLoader::Symbol symbol;
    for (int i = 0; m_loader->mpLoader->GetNextSymbol(Prism::DynamicLoader::ModelType, i, symbol);) {
        if (!symbol.belongs || !symbol.address) continue;
        if (PrismInternal::FindModelObject(symbol.address)) m_pModel = static_cast<Prism::Model*>(symbol.address);
        break;
    }
}

void CStaticMesh::Draw(CDrawContext& context, int frame, unsigned flags, ERenderBins opaqueBin,
                       ERenderBins translucentBin) {
    (void)frame;
    (void)flags;
    (void)translucentBin;
    if (!m_pModel) return;
    DrawCommand command;
    command.key1 = 1;
    command.data[0] = ptr32<Prism::Model>(m_pModel).word();
    command.execute = DrawModelCommand;
    context.AddCommand(opaqueBin, command);
}

void CStaticMesh::DrawModelCommand(CDrawContext& context, u32* data) {
    Prism::Model* model = ptr32<Prism::Model>::from_word(data[0]).get();
    if (model) model->Draw(ToMatrix4(context.GetModelMatrix()));
}

int CStaticMesh::GetNodeCount() const {
    if (!m_pMesh) return 0;
    return static_cast<int>(
        load_be_u32(reinterpret_cast<const u8*>(m_pMesh) + STATIC_MESH_NODE_COUNT_OFFSET));
}

int CStaticMesh::GetBoundedNodeCount() const {
    if (!m_pMesh) return 0;
    const u8* record = reinterpret_cast<const u8*>(m_pMesh);
    const u32 count = load_be_u32(record + STATIC_MESH_NODE_COUNT_OFFSET);
    const u32 size = load_be_u32(record + STATIC_MESH_SIZE_OFFSET);
    if (STATIC_MESH_HEADER_BYTES + static_cast<u64>(count) * STATIC_MESH_NODE_BYTES > size) {
        DebugMsg("Static mesh: %u attach nodes run past the record's %u bytes; none are read\n", count, size);
        return 0;
    }
    return static_cast<int>(count);
}

bool CStaticMesh::GetNode(int i, CMatrix* matrix, u32* id) const {
    if (i < 0 || i >= GetBoundedNodeCount()) return false;
    const u8* node = reinterpret_cast<const u8*>(m_pMesh) + STATIC_MESH_HEADER_BYTES +
                     STATIC_MESH_NODE_BYTES * static_cast<u32>(i);
    if (matrix)
        for (int k = 0; k < 16; ++k)
            matrix->m[k] = load_be_f32(node + 4 * k);
    if (id) *id = load_be_u32(node + STATIC_MESH_NODE_ID_OFFSET);
    return true;
}

void CStaticAnimMesh::Init(int frames, int ticksPerFrame) {
    m_numFrames = frames > 0 ? frames : 0;
    m_ticksPerFrame = ticksPerFrame;
    m_pFrames.assign(static_cast<size_t>(m_numFrames), nullptr);
}

void CStaticAnimMesh::Init(int frame, void* data, bool firstUser) {
    if (frame < 0 || frame >= m_numFrames) return;
    m_pFrames[static_cast<size_t>(frame)] = static_cast<StaticMesh*>(data);
    if (frame == 0) CStaticMesh::Init(data, firstUser);
}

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
    m_bAnimated = mesh != nullptr;
    return mesh;
}

void CAnyStaticMesh::Destroy() {
    delete m_pMesh;
    m_pMesh = nullptr;
    m_bAnimated = false;
}
