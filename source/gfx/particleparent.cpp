// Following a parent: attach points and joints, and the parent's events, for every particle system.
#include "source/gfx/particleparent.h"

#include "source/Character/skeleton.h"
#include "source/display/prismmatrix.h"
#include "source/gfx/psmanager.h"
#include "source/object/animobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/scene/scenenode.h"
#include "source/staticmesh/staticmesh.h"

namespace particle_parent {

// Ties a particle system to a parent scene node, so that an effect moves with a mesh attach point
// or an animated joint. FindJoint settles at attach time which kind of joint an id names, and
// JointMatrix reads that joint's current matrix whenever Follow places the system. The methods
// share one ParentLink, whose parent pointer is not owned: it has to be cleared through Detach
// before the node goes away.
EJointKind FindJoint(ISceneNode& node, unsigned attachId, int& jointIndex) {
    jointIndex = -1;
    const CStaticObject* object = node.AsStaticObject();
    if (object && object->m_pMesh && object->m_pMesh->GetRecord())
        return object->m_pMesh->FindAttachPoint(attachId) >= 0 ? JOINT_ATTACH_POINT : JOINT_NONE;
    if (CAnimObject* anim = node.AsAnimObject()) {
        const int joint = anim->GetSkeletonObject().FindJoint(attachId);
        if (joint >= 0) {
            jointIndex = joint;
            return JOINT_SKELETON;
        }
    }
    return JOINT_NONE;
}

bool JointMatrix(ISceneNode* parent, int jointKind, unsigned attachId, int jointIndex, CMatrix& out) {
    if (!parent) return false;
    switch (jointKind) {
    case JOINT_ATTACH_POINT: {
        const CStaticObject* object = parent->AsStaticObject();
        const CStaticMesh* mesh = object ? object->m_pMesh : nullptr;
        // Looked up again by id, since a mesh swapped after Attach may hold the point at another
        // index or not at all.
        const int index = mesh ? mesh->FindAttachPoint(attachId) : -1;
        if (index < 0) return false;
        out = mesh->AttachPointMatrix(index);
        return true;
    }
    case JOINT_SKELETON: {
        CAnimObject* anim = parent->AsAnimObject();
        if (!anim) return false;
        const Norv::Character::Skeleton& skeleton = anim->GetSkeletonObject();
        const Prism::Transform* joints = skeleton.GetJointTransforms();
        // The index dates from Attach, so it is checked against the skeleton as it is now; one
        // with too few joints makes the joint count as gone.
        if (!joints || jointIndex < 0 || static_cast<u32>(jointIndex) >= skeleton.GetJointCount()) return false;
        out = FromMatrix4(joints[jointIndex]);
        return true;
    }
    default: return false;
    }
}

void ParentLink::Attach(IParticleSystem& system, ISceneNode& node, const CMatrix* offset, unsigned attachId) {
    m_attachId = attachId;
    m_jointKind = FindJoint(node, attachId, m_jointIndex);
    if (offset)
        m_attachOffset = *offset;
    else
        m_attachOffset.GetSlot(0);
    CMatrix parent;
    node.GetTMLocalToWorld(parent);
    system.SetTMLocalToWorld(parent);
    system.Observe(&node);
    m_pParent = &node;
    CScene* scene = system.GetScene() ? system.GetScene() : CPSManager::GetScene();
    if (scene) {
        // Taken out before it is added, so the system does not stay listed at its old place as
        // well as under the node.
        scene->Remove(system);
        scene->Add(system, &node);
    }
}

void ParentLink::Detach(IParticleSystem& system) {
    system.Observe(nullptr);
    m_pParent = nullptr;
    m_jointKind = JOINT_NONE;
    m_jointIndex = -1;
}

void ParentLink::Follow(IParticleSystem& system) const {
    if (!m_pParent) return;
    CMatrix world = m_attachOffset;
    CMatrix joint;
    // Without a joint the offset applies straight to the parent's matrix, so a system whose joint
    // has gone still follows the node.
    if (JointMatrix(m_pParent, m_jointKind, m_attachId, m_jointIndex, joint)) world.Multiply(world, joint);
    CMatrix parent;
    m_pParent->GetTMLocalToWorld(parent);
    world.Multiply(world, parent);
    system.SetTMLocalToWorld(world);
}

void ParentLink::HandleEvent(IParticleSystem& system, ISubject* subject, ESubjectEvent event) const {
    switch (static_cast<u32>(event)) {
    case 1:
    case 2:
        // The subject is the node observed, which is the parent.
        if (m_pParent && subject == system.GetSubject()) {
            CMatrix m;
            m_pParent->GetTMLocalToWorld(m);
            system.SetTMLocalToWorld(m);
        }
        break;
    case SUBJECT_EVENT_MARKED:
    case SUBJECT_EVENT_DESTROYED:
        // Detaching first clears the parent pointer, so updates in the frames left before
        // destruction do not touch the dying node. A CParticleSystem that is not destroyable
        // ignores the mark and stays on without a parent.
        system.Detach();
        system.MarkForDestruction(3);
        break;
    default: break;
    }
}

} // namespace particle_parent
