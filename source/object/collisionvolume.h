#pragma once
// An invisible scene node that places a collision volume in the world for a level trigger object
// and reports bullet hits on it to the trigger's script: a wall, window or target reacts to being
// shot without any visible object. The object-creation code constructs it from trigger data, calls
// `Init`, binds a script object (`SetScript`) and adds it to the scene.
//
// A projectile that strikes the volume raises script event 40 (queued, no sender) on the script
// object, with a hit record (hitinfo.h): the firer's script object, the damage, the side struck (as
// the volume's rightward and forward rows see the bullet's travel) and the script bullet type; the
// other words are zero. The bullet is neither stopped nor deflected: it is let through, once (the
// pair is excluded from collision for the bullet's life, so it does not strike again from inside). Thrown
// bullets raise nothing. A volume without a script object takes no event memory; an exhausted event
// memory skips the event with a message.
//
// Destruction: `MarkForDestruction` takes the node out of its scene; `Destroy` (destructor queue)
// destroys its script's game object, which takes the node with it. The volume is not owned.
// Main thread.

#include "source/scene/scenenode.h"

class IVolume;
class BSObject;

class CCollisionVolume : public ISceneNode {
public:
    CCollisionVolume() = default;
    ~CCollisionVolume() override = default;

    // Stores the volume (not owned; may be null), the matrix and the collision id.
    void Init(IVolume* volume, const CMatrix& matrix, EClsnId collisionId);

    void MarkForDestruction(int frames) override;
    void Destroy() override;
    // The broad-phase extents: the volume's, else the position's.
    void BeginUpdate(float ticks) override;
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_matrix; }
    void GetPosition(CVector3& out) const override { out = m_matrix.GetPos(); }
    void GetRightward(CVector3& out) const override { out = m_matrix.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_matrix.GetFront(); }
    void GetUpward(CVector3& out) const override { out = m_matrix.GetUp(); }
    EClsnId GetCollisionId() const override { return m_collisionId; }
    void SetCollisionId(EClsnId id) override { m_collisionId = id; }
    BSObject* GetScriptObject() const override { return m_pScriptObject; }
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    CCollisionVolume* AsCollisionVolume() override { return this; }
    const CCollisionVolume* AsCollisionVolume() const override { return this; }
    virtual void SetScript(BSObject* script) { m_pScriptObject = script; }

    // The side of the volume a bullet travelling along `direction` strikes (0 front, 1 back, 2 and 3
    // the sides), as a volume with rightward row `right` and forward row `forward` sees it.
    static s32 HitSide(const CVector3& direction, const CVector3& right, const CVector3& forward);

    CMatrix m_matrix;
    IVolume* m_pVolume = nullptr;
    EClsnId m_collisionId = CLSN_NONE;
    BSObject* m_pScriptObject = nullptr;
};
