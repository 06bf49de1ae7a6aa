#pragma once
// The hearing volume: an invisible sphere that follows a moving node (the player) and catches the
// bullets that pass close to it, so that their whiz-by can be heard. A projectile bullet calls the
// whiz-by callback once: the bullet then ignores the volume, passes through, and the scene stops
// testing the pair. A thrown bullet (a grenade) is not heard. While the bullet-shield cheat is on
// the volume stops every bullet with a spark instead of letting it through.
//
// Embedded in its owner, initialised once by it (`Init` adds it to the scene as a root node) and
// removed with it. Without a followed node it keeps its last matrix. Main thread.

#include "lib/system/vmath.h"
#include "source/scene/scenenode.h"
#include "source/volume/collisiontable.h"
#include "source/volume/sphere.h"

class CBullet;

class CHearingVolume : public ISceneNode {
public:
    typedef void (*WhizByCallback)(IMovingSceneNode* node, CBullet* bullet);

    CHearingVolume();
    ~CHearingVolume() override = default;
    CHearingVolume(const CHearingVolume&) = delete;
    CHearingVolume& operator=(const CHearingVolume&) = delete;

    // Identity matrix, a sphere of `radius` centred `height` above the node's origin; adds itself to
    // the scene.
    void Init(IMovingSceneNode* node, EClsnId collisionId, float radius, float height, WhizByCallback callback);

    void BeginUpdate(float ticks) override;
    void AttemptUpdate(float ticks) override;
    void CommitUpdate() override;
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_matrix; }
    void GetPosition(CVector3& out) const override { out = m_matrix.GetPos(); }
    void GetRightward(CVector3& out) const override { out = m_matrix.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_matrix.GetFront(); }
    void GetUpward(CVector3& out) const override { out = m_matrix.GetUp(); }
    EClsnId GetCollisionId() const override { return m_collisionId; }
    void SetCollisionId(EClsnId id) override { m_collisionId = id; }
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;

private:
    IMovingSceneNode* m_pNode = nullptr;
    CMatrix m_matrix;
    CVector3 m_committedPosition;
    mutable CVolSphere m_localSphere;
    mutable CVolSphere m_worldSphere;
    EClsnId m_collisionId = CLSN_NONE;
    WhizByCallback m_pfnCallback = nullptr;
};

// The player's whiz-by callback: the bullet's whiz for the player closest to it (multiplayer and
// co-op) or player 0.
void PlayBulletWhizBys(IMovingSceneNode* node, CBullet* bullet);
