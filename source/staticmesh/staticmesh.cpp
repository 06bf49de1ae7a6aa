// Static meshes (placeholder): the record check, animated frames and the mesh slot.
#include "source/staticmesh/staticmesh.h"

#include "platform/bytes.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"

CScreen* CStaticMesh::s_pScreen = nullptr;
int CStaticMesh::s_unregisterCount = 0;

bool StaticMeshRecordCheck(const void* data, u32 size, const char* name) {
    if (!name) name = "(unnamed)";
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
    return true;
}

int CStaticMesh::GetNodeCount() const {
    if (!m_pMesh) return 0;
    return static_cast<int>(
        load_be_u32(reinterpret_cast<const u8*>(m_pMesh) + STATIC_MESH_NODE_COUNT_OFFSET));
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
