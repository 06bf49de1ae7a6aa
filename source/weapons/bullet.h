#pragma once
// A bullet in flight (placeholder of the weapons subsystem): a moving node that the scene updates
// and tests once per frame in its bullet pass, after every other node. Its own `AttemptUpdate`
// resets its nearest-hit fraction to the largest float; the scene's fast collision pass lowers it to
// the fraction of each earlier hit it keeps, so the bullet ends the pass with its first hit along its
// path. A node it hits answers through `Penetrate` (the bullet flies on) and `SetExclusionPair`.
// No flight, volume or damage yet; the placeholder keeps a matrix, its firer and what it was told
// (tests). Main thread.

#include "source/object/gameobject.h"
#include "source/scene/scenenode.h"

#include <cfloat>

class CProjectileBullet;
class CThrownBullet;

class CBullet : public IMovingSceneNode, public IGameObject {
public:
    CBullet* AsBullet() override { return this; }
    const CBullet* AsBullet() const override { return this; }
    void AttemptUpdate(float ticks) override {
        (void)ticks;
        m_nearestHitFraction = FLT_MAX;
    }
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_matrix; }
    void GetPosition(CVector3& out) const override { out = m_matrix.GetPos(); }
    void GetForward(CVector3& out) const override { out = m_matrix.GetFront(); }
    void SetTMLocalToWorld(const CMatrix& m) override { m_matrix = m; }

    virtual ISceneNode* GetFiredBy() const { return m_pFiredBy; }
    virtual CThrownBullet* AsThrown() { return nullptr; }
    virtual CProjectileBullet* AsProjectile() { return nullptr; }
    virtual void SetExclusionPair(ISceneNode* node) { m_pExcluded = node; }
    virtual void Penetrate(const CCollision& collision) {
        (void)collision;
        ++m_penetrations;
    }

    float m_nearestHitFraction = FLT_MAX;
    CMatrix m_matrix = CMatrix::_Mat_Data;
    ISceneNode* m_pFiredBy = nullptr;
    ISceneNode* m_pExcluded = nullptr;
    int m_penetrations = 0;
};

// A bullet that flies straight (placeholder).
class CProjectileBullet : public CBullet {
public:
    CProjectileBullet* AsProjectile() override { return this; }
};

// A bullet that is thrown and falls (placeholder).
class CThrownBullet : public CBullet {
public:
    CThrownBullet* AsThrown() override { return this; }
};
