// Projectors: the definitions from the level's resources, the pool, creation and destruction,
// attaching and the texture projection matrix.
#include "source/display/projector.h"

#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "platform/bytes.h"
#include "source/Character/skeleton.h"
#include "source/display/drawcontext.h"
#include "source/display/prismmatrix.h"
#include "source/object/animobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"

#include <utility>

// Turns the level's projector resources into definitions and hands out pooled projectors that
// point at them. InitClass must run before Create, since it sets up the scene, the pool and the
// definitions that Create reads. Each pose change goes through SetTMLocalToWorld, which keeps the
// frustum in step with the transform; an attached projector gets there from BeginUpdate.
// StateSetup then combines pose and projection into the one shared texture matrix, so a later call
// for another projector overwrites it.
std::map<unsigned, CProjectorSystemDef> g_ProjectorSystemsDefs;
CMatrix g_KVT3TextureProjector = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
CProjectorList g_ProjectorList;
CScene* CProjector::m_pScene = nullptr;

namespace projector_class {

bool s_ready = false;

// The projection's near distance when the kind's is not above 0, and its depth when the far
// distance does not lie beyond the near one (the frustum's own defaults).
constexpr float kProjectionNear = 0.1f;
constexpr float kProjectionDepth = 1.0f;

// The fields of a type-16 resource.
enum EField : int { FIELD_ID = 0, FIELD_FILE, FIELD_TYPE, FIELD_WIDTH, FIELD_HEIGHT, FIELD_NEAR, FIELD_FAR };

// Builds (or replaces) the definition of one resource; a missing or refused shape file builds none.
void BuildDefinition(LevelFileContentsStruct_* record) {
    // Each check below returns before the map is touched, so a resource that fails leaves no
    // half-filled entry behind.
    const unsigned id = TLT_GetFieldValue(record, FIELD_ID);
    const char* file = TLT_GetFieldString(record, FIELD_FILE);
    if (!file) {
        DebugMsg("CProjector::InitClass: projector 0x%08x names no shape file; it is not defined\n", id);
        return;
    }
    int size = 0;
    void* shapes = TLT_LoadFromRepository(file, &size, nullptr);
    if (!shapes) {
        DebugMsg("CProjector::InitClass: projector 0x%08x: shape file %s not found; it is not defined\n", id, file);
        return;
    }
    const SHAPE* first = nullptr;
    // The size is tested before the cast to unsigned, and the first image is asked for only once
    // the file check has accepted the data.
    if (size > 0 && SHAPE_checkfile(shapes, static_cast<unsigned>(size), file) == 1) first = SHAPE_entry(shapes, 0);
    if (!first) {
        DebugMsg("CProjector::InitClass: projector 0x%08x: shape file %s is refused or holds no image; it is not "
                 "defined\n",
                 id, file);
        TLT_FailLoad("ERROR: level file %s refused\n", file);
        return;
    }
    auto* texture = new Prism::TAR(first);
    if (!texture) {
        DebugMsg("CProjector::InitClass: projector 0x%08x: no memory for its texture; it is not defined\n", id);
        return;
    }
    texture->SetClampMode(Prism::CM_CLAMP);
    // A new id gets an empty entry here whose texture is null, so the delete below does nothing
    // for it.
    CProjectorSystemDef& def = g_ProjectorSystemsDefs[id];
    delete def.m_pTexture; // a later resource of the same id replaces the earlier one
    def.m_pResource = record;
    def.m_pShapeFile = static_cast<ShapeFile*>(shapes);
    def.m_pTexture = texture;
}

} // namespace projector_class

// --- definitions ---------------------------------------------------------------------------------------

CProjectorSystemDef::CProjectorSystemDef(CProjectorSystemDef&& other) noexcept
    : m_pResource(other.m_pResource), m_pShapeFile(other.m_pShapeFile), m_pTexture(other.m_pTexture) {
    // Both objects would otherwise delete the same texture when they end.
    other.m_pTexture = nullptr;
}

CProjectorSystemDef& CProjectorSystemDef::operator=(CProjectorSystemDef&& other) noexcept {
    // Moving a definition onto itself would delete the texture it is about to keep.
    if (this != &other) {
        delete m_pTexture;
        m_pResource = other.m_pResource;
        m_pShapeFile = other.m_pShapeFile;
        m_pTexture = other.m_pTexture;
        other.m_pTexture = nullptr;
    }
    return *this;
}

// Only the texture is owned here; the shape file pointer is dropped without freeing.
CProjectorSystemDef::~CProjectorSystemDef() {
    delete m_pTexture;
    m_pTexture = nullptr;
    m_pShapeFile = nullptr;
}

// --- class ---------------------------------------------------------------------------------------------

void CProjector::InitClass(CScene* scene) {
    if (projector_class::s_ready) ShutdownClass();
    m_pScene = scene;
    if (!g_ProjectorList.Init(CProjector::POOL_SIZE)) DebugMsg("CProjector::InitClass: no memory for the projector pool\n");
    // GetSlot(0) makes the matrix the identity, so the last pose of an earlier level does not
    // carry over.
    g_KVT3TextureProjector.GetSlot(0);
    for (LevelFileContentsStruct_* record = TLT_FindNextResourceByType(RESOURCE_TYPE, nullptr); record;
         record = TLT_FindNextResourceByType(RESOURCE_TYPE, record))
        projector_class::BuildDefinition(record);
    projector_class::s_ready = true;
}

// The order matters: living projectors hold pointers into the definitions, and Destroy asks the
// pool about each one, so both must outlast the loop. The loop takes index 0 each time because
// Destroy removes that entry from the used list.
void CProjector::ShutdownClass() {
    // Projectors still alive end first: the scene and the destructor queue must not keep them.
    while (CProjector* projector = g_ProjectorList.UsedAt(0))
        Destroy(projector);
    g_ProjectorSystemsDefs.clear();
    g_ProjectorList.Shutdown();
    m_pScene = nullptr;
    projector_class::s_ready = false;
}

void CProjector::ResetClass() {
    // The index moves on only past a kept projector. Destroying one takes it out of the used list,
    // so the same index is read again; stepping on as well could skip a projector.
    for (int i = 0; CProjector* projector = g_ProjectorList.UsedAt(i);) {
        if (projector->m_ownerKeeps)
            ++i;
        else
            Destroy(projector);
    }
}

bool CProjector::IsClassReady() {
    return projector_class::s_ready;
}

const CProjectorSystemDef* CProjector::FindDefinition(unsigned id) {
    auto it = g_ProjectorSystemsDefs.find(id);
    // The pointer goes straight into the map. Map entries do not move when others are added, so a
    // projector can hold it until the entry is erased.
    return it == g_ProjectorSystemsDefs.end() ? nullptr : &it->second;
}

CProjector* CProjector::Create(unsigned id, bool add) {
    const CProjectorSystemDef* def = FindDefinition(id);
    // The id is checked before a slot is taken, so an unknown id uses up nothing in the pool.
    if (!def) return nullptr;
    void* slot = g_ProjectorList.Alloc();
    if (!slot) return nullptr;
    CProjector* projector = new (slot) CProjector(*def);
    if (add && m_pScene) m_pScene->Add(*projector);
    return projector;
}

// The scene is left first, while the object is still whole. The destructor is called by hand
// because the object was built in place in a pool slot, and the slot is released only after it has
// run.
void CProjector::Destroy(CProjector* projector) {
    if (!projector) return;
    if (CScene* scene = projector->GetScene()) scene->Remove(*projector);
    if (!g_ProjectorList.IsUsed(projector)) return; // not the pool's: its owner ends it
    projector->~CProjector();
    g_ProjectorList.Release(projector);
}

// --- the projector -------------------------------------------------------------------------------------

CProjector::CProjector(const CProjectorSystemDef& def) : m_pDef(&def) {
    // The parameters and the identity matrices must be in place before UpdateProjection, which
    // reads the sizes and applies the transform to the frustum.
    const LevelFileContentsStruct_* resource = def.m_pResource;
    m_type = TLT_GetFieldInt(resource, projector_class::FIELD_TYPE);
    m_width = TLT_GetFieldFloat(resource, projector_class::FIELD_WIDTH);
    m_height = TLT_GetFieldFloat(resource, projector_class::FIELD_HEIGHT);
    m_near = TLT_GetFieldFloat(resource, projector_class::FIELD_NEAR);
    m_far = TLT_GetFieldFloat(resource, projector_class::FIELD_FAR);
    m_transform.GetSlot(0);
    m_projection.GetSlot(0);
    m_attachOffset.GetSlot(0);
    UpdateProjection();
}

CProjector::~CProjector() = default;

void CProjector::Destroy() {
    // For a pooled projector the object is gone when this returns, so a caller must not touch it
    // afterwards.
    Destroy(this);
}

void CProjector::UpdateProjection() {
    // The perspective takes the frustum's clamped parameters, and a near distance above 0 with a far
    // one beyond it: a width, height or near distance of 0 or an empty depth range would divide by
    // zero.
    m_frustum.Set(m_width, m_height, m_near, m_far);
    // The frustum keeps its own distances; only the projection gets the substitutes. If the
    // frustum reports near 0 and far 0, the perspective is built with 0.1 and 1.1.
    const float nearDist = m_frustum.GetNear() > 0.0f ? m_frustum.GetNear() : projector_class::kProjectionNear;
    const float farDist = m_frustum.GetFar() > nearDist ? m_frustum.GetFar() : nearDist + projector_class::kProjectionDepth;
    m_projection.Perspective(m_frustum.GetWidth(), m_frustum.GetHeight(), nearDist, farDist);
    // Setting the frustum above put it back in its local frame, so the current pose has to be
    // applied again.
    SetTMLocalToWorld(m_transform);
}

void CProjector::SetTMLocalToWorld(const CMatrix& m) {
    m_transform = m;
    // The frustum is rebuilt before it is moved; otherwise each call would add its transform on
    // top of the last one. This also replaces a frustum given through SetFrustum.
    m_frustum.Set(m_width, m_height, m_near, m_far);
    m_frustum.Transform(m_transform);
}

void CProjector::HandleEvent(ISubject*, ESubjectEvent event) {
    if (event != SUBJECT_EVENT_MARKED && event != SUBJECT_EVENT_DESTROYED) return;
    // With the parent dropped, BeginUpdate returns early and the projector holds its last pose for
    // the frames it has left.
    Detach();
    MarkForDestruction(ORPHAN_DESTROY_FRAMES);
}

// Records what to follow and takes the parent's plain pose at once. The offset and the point or
// joint first count at the next BeginUpdate.
bool CProjector::Attach(ISceneNode& parent, CMatrix* offset, unsigned int id) {
    m_attachKind = ATTACH_NODE;
    m_attachId = id;
    m_attachJoint = -1;
    if (const CStaticObject* object = parent.AsStaticObject();
        object && object->m_pMesh && object->m_pMesh->FindAttachPoint(id) >= 0) {
        m_attachKind = ATTACH_POINT;
    } else if (CAnimObject* anim = parent.AsAnimObject()) {
        const int joint = anim->GetSkeletonObject().FindJoint(id);
        if (joint >= 0) {
            m_attachKind = ATTACH_JOINT;
            m_attachJoint = joint;
        }
    }
    if (offset)
        m_attachOffset = *offset;
    else
        m_attachOffset.GetSlot(0);
    CMatrix parentMatrix;
    parent.GetTMLocalToWorld(parentMatrix);
    SetTMLocalToWorld(parentMatrix);
    Observe(&parent);
    m_pParent = &parent;
    // Taken out and added again, so that it comes after its parent in the update order.
    CScene* scene = GetScene() ? GetScene() : m_pScene;
    if (scene) {
        scene->Remove(*this);
        scene->Add(*this, &parent);
    }
    return true;
}

bool CProjector::Detach() {
    Observe(nullptr);
    m_pParent = nullptr;
    m_attachKind = ATTACH_NODE;
    m_attachJoint = -1;
    return true;
}

// Must be called with a parent set, as it is used unchecked. An attach point is looked up by id on
// each call, while a joint keeps the index found by Attach and is only checked against the current
// joint count. False also stands for following the parent itself.
bool CProjector::CurrentAttachMatrix(CMatrix& out) const {
    switch (m_attachKind) {
    case ATTACH_POINT: {
        const CStaticObject* object = m_pParent->AsStaticObject();
        const CStaticMesh* mesh = object ? object->m_pMesh : nullptr;
        const int index = mesh ? mesh->FindAttachPoint(m_attachId) : -1;
        if (index < 0) return false;
        out = mesh->AttachPointMatrix(index);
        return true;
    }
    case ATTACH_JOINT: {
        CAnimObject* anim = m_pParent->AsAnimObject();
        if (!anim) return false;
        const Norv::Character::Skeleton& skeleton = anim->GetSkeletonObject();
        const Prism::Transform* joints = skeleton.GetJointTransforms();
        if (!joints || m_attachJoint < 0 || static_cast<u32>(m_attachJoint) >= skeleton.GetJointCount()) return false;
        out = FromMatrix4(joints[m_attachJoint]);
        return true;
    }
    case ATTACH_NODE: break;
    }
    return false;
}

void CProjector::BeginUpdate(float) {
    if (!m_pParent) return;
    CMatrix m;
    m_pParent->GetTMLocalToWorld(m);
    CMatrix attach;
    // With row vectors the innermost matrix comes first. Without rotation, an offset of 1, a point
    // at 2 and a parent at 10 along x place the projector at 13.
    if (CurrentAttachMatrix(attach)) m.Multiply(attach, m);
    m.Multiply(m_attachOffset, m);
    SetTMLocalToWorld(m);
}

bool CProjector::IsVisible(CDrawContext& context) const {
    // The centre is in world space because SetTMLocalToWorld has moved the frustum; m_radius plays
    // no part in this test.
    return context.IsSphereInView(m_frustum.GetCenter(), m_frustum.GetBoundingRadius());
}

void CProjector::StateSetup() {
    const CVector3 right = m_transform.GetRight();
    const CVector3 front = m_transform.GetFront();
    const CVector3 up = m_transform.GetUp();
    const CVector3 position = m_transform.GetPos();
    // Columns right, up, front: x, y and z of a point in the projector's frame.
    CMatrix view;
    view.GetSlot(0);
    const CVector3 columns[3] = {right, up, front};
    for (int c = 0; c < 3; ++c) {
        view.m[0 + c] = columns[c].x;
        view.m[4 + c] = columns[c].y;
        view.m[8 + c] = columns[c].z;
        // The last row takes the position away along each axis. A projector at (0, 0, 5) facing
        // along z gets -5 here for its front column, so a point at z 8 comes out at depth 3.
        view.m[12 + c] = -position.Dot(columns[c]);
    }
    CMatrix centre;
    // Applied after the projection, this adds half of w to x and y, so a point on the projector's
    // axis lands at 0.5, 0.5 after the divide, the middle of the texture.
    centre.BuildTrans(CVector3(0.5f, 0.5f, 0.0f));
    CMatrix viewProjection;
    viewProjection.Multiply(view, m_projection);
    g_KVT3TextureProjector.Multiply(viewProjection, centre);
}
