#pragma once
// The animated volume: the collision volume of a character. A bounding sphere (its `CVolSphere`
// part) stands for the character in every test; one oriented box per collision box of the
// character's collision data rides on a joint of the skeleton, and only segment tests will look
// inside the sphere at those boxes.
//
// Built so far: the fields, binding the collision data and the owner, and the hand-over of a test
// given through the interface to the other volume's animated-volume overload (the record's nodes
// exchanged). Posing the boxes and the segment test against them are not built yet: until they are,
// the volume behaves as its bounding sphere in every other test.
//
// The owner (an animated object) sets the bounding radius and the owner and binds the collision data
// with `Set`; the collision data and the owner are not owned, the posed boxes are (freed with the
// volume; a volume is not copied). Main thread.

#include "source/volume/sphere.h"

class CVolBox;
class CAnimObject;
namespace Norv {
namespace Character {
class CollisionData;
}
} // namespace Norv

class CAnimatedVolume : public CVolSphere {
public:
    // No collision data, no owner, no boxes, boxes not valid.
    CAnimatedVolume() = default;
    CAnimatedVolume(const CAnimatedVolume&) = delete;
    CAnimatedVolume& operator=(const CAnimatedVolume&) = delete;
    // Destroys the posed boxes and frees their array.
    ~CAnimatedVolume() override;

    using CVolSphere::TestCollision;
    EClsnState TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const override;
    EVolumeKind GetKind() const override { return VOLUME_KIND_ANIMATED; }

    // Binds the collision data and marks the boxes not valid.
    void Set(const Norv::Character::CollisionData* collisionData) {
        m_collisionData = collisionData;
        m_subVolsValid = 0;
    }
    const Norv::Character::CollisionData* GetCollisionData() const { return m_collisionData; }
    void SetOwner(CAnimObject* owner) { m_owner = owner; }
    CAnimObject* GetOwner() const { return m_owner; }
    // The posed boxes, one per collision box; valid while they match the pose and placement.
    const CVolBox* GetSubVolumes() const { return m_subVols; }
    u32 GetNumSubVolumes() const { return m_numSubVols; }
    bool AreSubVolumesValid() const { return m_subVolsValid != 0; }

protected:
    s32 m_subVolsValid = 0;
    const Norv::Character::CollisionData* m_collisionData = nullptr;
    CVolBox* m_subVols = nullptr;
    u32 m_numSubVols = 0;
    CAnimObject* m_owner = nullptr;
};
