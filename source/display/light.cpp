// Light scene nodes: the class start and end, creation and destruction by property id, attachment
// and the transform operations. The animated lights and their pools are in animlight.cpp.
#include "source/display/light.h"

#include "lib/prism/dynamicloader.h"
#include "source/display/drawcontext.h"
#include "source/display/lightvolume.h"
#include "source/display/rendervariable.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/volume/sphere.h"

// Gives a light its place in the scene: a transform, an optional parent to follow and a way out
// when either ends. While attached, the light observes its parent; BeginUpdate derives the
// transform from the parent's, and HandleEvent detaches and marks the light once the parent is
// marked or destroyed. Creation, pools and the other class-wide work pass to CAnimLightManager,
// whose scene also serves lights that have none yet.
bool CLight::s_bReady = false;

CLight::CLight() {
    m_transform.GetSlot(0);
    m_attachOffset.GetSlot(0);
}

CLight::CLight(const CLight& other)
    : IMovingSceneNode(other), m_transform(other.m_transform), m_attachOffset(other.m_attachOffset),
      m_colour(other.m_colour), m_radius(other.m_radius) {}

CLight::~CLight() = default;

// --- class ---------------------------------------------------------------------------------------

void CLight::InitClass(CScene* scene) {
    CAnimLightManager::InitClass(scene);
    RegisterRenderVariable("g_pKVTLightBlock", &g_KVTLightBlock, sizeof g_KVTLightBlock);
    s_bReady = true;
}

void CLight::ShutdownClass() {
    CAnimLightManager::ShutdownClass();
    Prism::DynamicLoader::UnRegisterVar("g_pKVTLightBlock");
    s_bReady = false;
}

void CLight::ResetClass() {
    CAnimLightManager::ResetClass();
}

void CLight::Register(void* table, int count) {
    CAnimLightManager::Register(static_cast<KVT_animatedLight_Struct*>(table), count);
}

CLight* CLight::Create(unsigned typeId) {
    return CAnimLightManager::Create(typeId);
}

CLight* CLight::Create(void* record) {
    return CAnimLightManager::Create(static_cast<KVT_animatedLight_Struct*>(record));
}

void CLight::DestroyByPropertyID(unsigned id) {
    CAnimLightManager* manager = CAnimLightManager::GetInstance();
    // Without a manager or a scene there is nothing to search. Each pass starts a new visit,
    // because marking a light can change the list being walked; the first pass without a match
    // ends the loop.
    CScene* scene = manager ? manager->GetScene() : nullptr;
    if (!scene) return;
    // One light per pass: a marked light leaves the list at once while the scene is unlocked, and
    // is skipped as marked while it is locked, so the passes end either way.
    for (;;) {
        CDestroyByID visitor(id);
        scene->VisitAllLights(visitor);
        if (!visitor.m_found) break;
    }
}

bool CDestroyByID::Visit(ISceneNode& node) {
    CLight* light = node.AsLight();
    // The queue test keeps a light already marked from matching again, which would repeat the
    // passes without end.
    if (light && light->GetPropertyID() == m_id && !CDestructorQueue::IsQueued(*light)) {
        light->MarkForDestruction(1);
        // m_found tells about the node visited last, so the code relies on the returned true to
        // stop the visit; a further node would set it back to 0.
        m_found = 1;
        return true;
    }
    m_found = 0;
    return false;
}

// --- node ----------------------------------------------------------------------------------------

void CLight::MarkForDestruction(int frames) {
    // A light outside a scene has nothing to leave and goes straight to the base class.
    if (CScene* scene = GetScene()) scene->Remove(*this);
    ISubject::MarkForDestruction(frames);
}

void CLight::HandleEvent(ISubject*, ESubjectEvent event) {
    if (event != SUBJECT_EVENT_MARKED && event != SUBJECT_EVENT_DESTROYED) return;
    // Detaching comes first: the light outlives this event by some frames, and BeginUpdate must
    // not follow a pointer to a parent that is going away.
    Detach();
    MarkForDestruction(ORPHAN_DESTROY_FRAMES);
}

void CLight::BeginUpdate(float) {
    if (!m_pParent) return;
    CMatrix parent;
    m_pParent->GetTMLocalToWorld(parent);
    // The transform is rebuilt from the offset on each update, so a Move on an attached light
    // lasts only until the next one. An offset of (0, 0, 2) under an unrotated parent at (5, 0, 0)
    // puts the light at (5, 0, 2).
    m_transform.Multiply(m_attachOffset, parent);
}

bool CLight::Attach(ISceneNode& parent, CMatrix* offset, unsigned int attachId) {
    m_attachId = attachId;
    if (offset) {
        m_attachOffset = *offset;
    } else {
        m_attachOffset.GetSlot(0);
        // Without an offset the light takes the parent's place at once; with one, its transform
        // changes at the next BeginUpdate.
        parent.GetTMLocalToWorld(m_transform);
    }
    Observe(&parent);
    m_pParent = &parent;
    // Taken out and added again, so that it comes after its parent in the update order.
    CScene* scene = GetScene();
    // A light not yet in a scene joins the manager's. If there is none either, the attachment
    // still holds, but the light enters no update list.
    if (!scene) {
        CAnimLightManager* manager = CAnimLightManager::GetInstance();
        scene = manager ? manager->GetScene() : nullptr;
    }
    if (scene) {
        scene->Remove(*this);
        scene->Add(*this, &parent);
    }
    return true;
}

bool CLight::Detach() {
    // The transform is left alone, so the light stays where the last update put it.
    Observe(nullptr);
    m_pParent = nullptr;
    return true;
}

bool CLight::IsVisible(CDrawContext& context) const {
    // Both are needed for the test; with no view being drawn, a light counts as not visible.
    if (!context.GetCamera() || !context.GetFrustum()) return false;
    const CVolSphere sphere(m_transform.GetPos(), m_radius);
    return sphere.TestVisibility(context);
}

// --- moving node ---------------------------------------------------------------------------------

void CLight::PreTransform(const CMatrix& m) {
    // With m on the left it acts in the light's own axes; Transform puts it on the right, so there
    // it acts in world space and moves the position too.
    m_transform.Multiply(m, m_transform);
}

void CLight::Transform(const CMatrix& m) {
    m_transform.Multiply(m_transform, m);
}

void CLight::Move(const CVector3& v) {
    m_transform.SetPos(m_transform.GetPos() + v);
}

void CLight::TurnInPlace(const CMatrix& rotation) {
    // The position is set aside and written back, so the turn leaves it exactly as it was. The
    // rotation stands on the left and therefore turns about the light's own axes.
    const CVector3 position = m_transform.GetPos();
    m_transform.SetPos(CVector3(0.0f, 0.0f, 0.0f));
    m_transform.Multiply(rotation, m_transform);
    m_transform.SetPos(position);
}

// Right, forward and up are the x, y and z axes, hence pitch turns about x, roll about y and yaw
// about z.
void CLight::Pitch(float radians) {
    CMatrix rotation;
    rotation.BuildRotX(radians);
    TurnInPlace(rotation);
}

void CLight::Roll(float radians) {
    CMatrix rotation;
    rotation.BuildRotY(radians);
    TurnInPlace(rotation);
}

void CLight::Yaw(float radians) {
    CMatrix rotation;
    rotation.BuildRotZ(radians);
    TurnInPlace(rotation);
}

void CLight::SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) {
    // The vectors are passed on without being normalised here, so the caller supplies
    // perpendicular unit vectors if the basis is to be a pure rotation.
    m_transform.SetRight(right);
    m_transform.SetFront(forward);
    m_transform.SetUp(up);
}
