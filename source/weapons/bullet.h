#pragma once
// A bullet in flight (placeholder of the weapons subsystem): a moving node that the scene updates
// and tests once per frame in its bullet pass, after every other node. Its own `AttemptUpdate`
// resets its nearest-hit fraction to the largest float; the scene's fast collision pass lowers it to
// the fraction of each earlier hit it keeps, so the bullet ends the pass with its first hit along its
// path. Its matrix's front row is its direction of flight. No flight, volume or damage yet; the
// questions a struck node asks (damage, firer, kind) answer a harmless bullet's defaults. Main thread.

#include "source/object/gameobject.h"
#include "source/scene/scenenode.h"

#include <cfloat>

class CProjectileBullet;
class CThrownBullet;

class CBullet : public IMovingSceneNode, public IGameObject {
public:
    CBullet* AsBullet() override { return this; }
    const CBullet* AsBullet() const override { return this; }
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_tmLocalToWorld; }
    void GetPosition(CVector3& out) const override { out = m_tmLocalToWorld.GetPos(); }
    void GetForward(CVector3& out) const override { out = m_tmLocalToWorld.GetFront(); }

    // What a struck node asks of the bullet: its damage, its type for scripts, who fired it and
    // its kind.
    virtual float GetDamage() const { return 0.0f; }
    virtual int GetScriptBulletType() const { return -1; }
    virtual ISceneNode* GetFiredBy() const { return nullptr; }
    virtual CThrownBullet* AsThrown() { return nullptr; }
    virtual CProjectileBullet* AsProjectile() { return nullptr; }
    void AttemptUpdate(float ticks) override {
        (void)ticks;
        m_nearestHitFraction = FLT_MAX;
    }

    float m_nearestHitFraction = FLT_MAX;
    CMatrix m_tmLocalToWorld = IdentityBulletMatrix(); // front = direction of flight

private:
    static CMatrix IdentityBulletMatrix() {
        CMatrix m;
        m.GetSlot(0);
        return m;
    }
};
