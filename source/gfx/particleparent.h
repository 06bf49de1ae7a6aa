#pragma once
// Following a parent, shared by the procedural and the mesh particle systems: what an attach id names
// within the parent (an attach point of a static mesh or a joint of a skeleton), the matrix it has
// now, and how a system answers its parent's events. A system keeps the kind, the attach id and the
// joint index, never a pointer into the parent's mesh or skeleton: the matrix is looked up at every
// update, so a parent that changes its skeleton or mesh leaves nothing stale behind.

#include "lib/system/vmath.h"
#include "source/scene/observer.h"

class ISceneNode;
class IParticleSystem;

namespace particle_parent {

enum EJointKind : int { JOINT_NONE = 0, JOINT_ATTACH_POINT = 1, JOINT_SKELETON = 2 };

// What `attachId` names in `node`: a static object with a mesh record looks only in its attach-point
// table, an animated object in its skeleton. Sets `jointIndex` to the joint found, else -1.
EJointKind FindJoint(ISceneNode& node, unsigned attachId, int& jointIndex);

// The joint or attach-point matrix within `parent` now; false when there is none (no parent, no
// such point or joint any more).
bool JointMatrix(ISceneNode* parent, int jointKind, unsigned attachId, int jointIndex, CMatrix& out);

// What a system follows: the parent node, the joint kind, attach id and joint index found by
// `Attach`, and the offset placed before the joint.
struct ParentLink {
    CMatrix m_attachOffset;
    int m_jointKind = JOINT_NONE;
    unsigned m_attachId = 0;
    int m_jointIndex = -1;
    ISceneNode* m_pParent = nullptr;

    // Looks up what `attachId` names in `node`, takes the offset (identity when null), puts `system`
    // at `node`'s world matrix, observes `node` and moves the system into the scene under it (the
    // system's own scene, else the particle manager's).
    void Attach(IParticleSystem& system, ISceneNode& node, const CMatrix* offset, unsigned attachId);
    // Stops observing and forgets the parent and the joint.
    void Detach(IParticleSystem& system);
    // With a parent: places `system` at offset × joint × parent's world matrix.
    void Follow(IParticleSystem& system) const;
    // A parent's event: a move (events 1 and 2) of the observed parent moves the system to it; the
    // parent marked or destroyed detaches the system and marks it for destruction in 3 frames.
    void HandleEvent(IParticleSystem& system, ISubject* subject, ESubjectEvent event) const;
};

} // namespace particle_parent
