// Hierarchy sub-objects that drive an animated object: the object follows the sub-object, the children hang
// from its "JO_gun" attach point, and its state-done events reach the tree's root's script.
#include "source/object/hierobject.h"

#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/animobject.h"
#include "source/scene/scene.h"

namespace hieranim_detail {

constexpr const char* GUN_ATTACH_POINT = "JO_gun";

// A node that is in no scene gets the global scene, so callers always have a scene to work with
// and need no null check.
CScene& SceneOfNode(const ISceneNode& node) {
    return node.GetScene() ? *node.GetScene() : g_scene;
}

} // namespace hieranim_detail

void CHierAnimObject::StateDone::Execute() {
    // A negative event number means nobody is to be told, which lets a state be played without a
    // script event.
    if (m_event < 0 || !m_pTarget) return;
    // The cast keeps the low 16 bits of the event number, so events have to stay within 0 to 65535
    // to arrive unchanged.
    if (BSObject* script = m_pTarget->GetScriptObject())
        BSObjectTriggerEvent(script, static_cast<unsigned short>(m_event), nullptr, nullptr, true);
}

void CHierAnimObject::Init(CHierObject* root, int index, int parentIndex, int attachNodeId, const CVector3& pivot,
                           CAnimObject* animObject) {
    // The pointer must be stored before AttachAnimatedObject, which reads it and does nothing when
    // it is null.
    m_pAnimObject = animObject;
    AttachAnimatedObject();
    CHierObject::Init(root, index, parentIndex, attachNodeId, pivot);
}

bool CHierAnimObject::AttachAnimatedObject() {
    if (!m_pAnimObject) return false;
    CScene& scene = hieranim_detail::SceneOfNode(*this);
    if (scene.IsNodeInScene(m_pAnimObject)) scene.ReOrder(this, m_pAnimObject);
    m_pAnimObject->SetAttached(true);
    scene.ExcludeCollision(*this, *m_pAnimObject, -1);
    return true;
}

// The node id is ignored, so any id gives the same gun point. Every failure returns false before
// `out` is written, which leaves the caller's matrix as it was.
bool CHierAnimObject::FindAttachNode(int nodeId, CMatrix* out) {
    (void)nodeId;
    if (!m_pAnimObject || !out) return false;
    Norv::Character::Skeleton& skeleton = m_pAnimObject->GetSkeletonObject();
    if (!skeleton.GetData()) return false;
    const Prism::Transform* point = skeleton.FindAttachPoint(hieranim_detail::GUN_ATTACH_POINT);
    if (!point) return false;
    static_assert(sizeof(out->m) == sizeof(float) * 16);
    // The attach point is read as sixteen consecutive floats, so its layout has to match CMatrix
    // element for element.
    for (int i = 0; i < 16; ++i)
        out->m[i] = reinterpret_cast<const float*>(point)[i];
    return true;
}

void CHierAnimObject::AttemptUpdate(float ticks) {
    // Saved before the motion step, so that m_previousMatrix holds the pose from before this
    // update.
    m_previousMatrix = m_matrix;
    AttemptUpdateFromMotion(ticks);
    if (m_pAnimObject) {
        // The animated object takes over the sub-object's matrix before its own update, so that
        // update already starts from this tick's pose.
        m_pAnimObject->SetTMLocalToWorld(m_matrix);
        m_pAnimObject->AttemptUpdate(ticks);
    }
    CMatrix gun;
    gun.GetSlot(0);
    // Looked up once for all children, and only after the animated object has updated. Without a
    // gun point the children still get the inherited matrix, but their attach point matrix is not
    // set here.
    const bool hasGun = FindAttachNode(0, &gun);
    for (CHierObject* child = m_pFirstChild; child; child = child->GetNextSibling()) {
        if (hasGun) child->SetAttachPointMatrix(gun);
        child->SetInheritedMatrix(m_matrix);
        // The child's update comes last because both matrices have to be in place before it runs.
        child->AttemptUpdate(ticks);
    }
    AttemptUpdateOfAttachedObjects();
}

void CHierAnimObject::CommitUpdate() {
    if (m_pAnimObject) m_pAnimObject->CommitUpdate();
    CHierObject::CommitUpdate();
}

void CHierAnimObject::OnCollision(const CCollision& collision) {
    if (m_pAnimObject) m_pAnimObject->OnCollision(collision);
    CHierObject::OnCollision(collision);
}

void CHierAnimObject::Draw(CDrawContext& context) {
    // The sub-object's own mesh is not drawn: the animated object is the sub-object's look.
    if (m_pAnimObject) m_pAnimObject->Draw(context);
    // Children are drawn even when there is no animated object.
    for (CHierObject* child = m_pFirstChild; child; child = child->GetNextSibling())
        child->Draw(context);
}

// The volume comes from the animated object alone, so callers must expect null when there is none.
IVolume* CHierAnimObject::GetWorldBoundingVolume(EVolumeType type) const {
    return m_pAnimObject ? m_pAnimObject->GetWorldBoundingVolume(type) : nullptr;
}

CVector3 CHierAnimObject::GetWorldLinearVelocity() const {
    CVector3 velocity = CHierObject::GetWorldLinearVelocity();
    // The two velocities add up: (2, 0, 0) for the sub-object and (0, 0, 1) for the animated
    // object give (2, 0, 1).
    if (m_pAnimObject) velocity += m_pAnimObject->GetWorldLinearVelocity();
    return velocity;
}

// Returns 1 when there is no name or no animated object, and 0 once the state has been requested.
// The single m_stateDone is reused, so a later call replaces the event and target of an earlier
// one.
int CHierAnimObject::SetAnimationState(const char* name, int doneEvent) {
    if (!name || !m_pAnimObject) return 1;
    m_stateDone.m_event = doneEvent;
    // A sub-object without a root reports to its own script object.
    m_stateDone.m_pTarget = m_pRoot ? m_pRoot : this;
    m_pAnimObject->SetAnimationState(name, &m_stateDone);
    return 0;
}

void CHierAnimObject::CleanUp() {
    if (m_pAnimObject) m_pAnimObject->MarkForDestruction(1);
    // With the pointer cleared, the other methods here skip the animated object from now on.
    m_pAnimObject = nullptr;
    CHierObject::CleanUp();
}
