#pragma once
// A bullet in flight (placeholder of the weapons subsystem): a moving node that the scene updates
// and tests once per frame in its bullet pass, after every other node. Its own `AttemptUpdate`
// resets its nearest-hit fraction to the largest float; the scene's fast collision pass lowers it to
// the fraction of each earlier hit it keeps, so the bullet ends the pass with its first hit along its
// path. The operations a struck node asks of it (damage, script bullet type, who fired it, its kind,
// `Penetrate` to fly on) have the base's answers; the placeholder kinds below carry what tests set.
// No flight, volume or damage yet. Main thread.

#include "source/object/gameobject.h"
#include "source/scene/scenenode.h"

#include <cfloat>

class CThrownBullet;
class CProjectileBullet;

class CBullet : public IMovingSceneNode, public IGameObject {
public:
    CBullet* AsBullet() override { return this; }
    const CBullet* AsBullet() const override { return this; }
    void AttemptUpdate(float ticks) override {
        (void)ticks;
        m_nearestHitFraction = FLT_MAX;
    }

    virtual float GetDamage() const { return 0.0f; }
    virtual int GetScriptBulletType() const { return -1; }
    virtual ISceneNode* GetFiredBy() const { return nullptr; }
    virtual CThrownBullet* AsThrown() { return nullptr; }
    virtual CProjectileBullet* AsProjectile() { return nullptr; }
    // Called by the struck node to let the bullet fly on.
    virtual void Penetrate(const CCollision& collision) { (void)collision; }

    float m_nearestHitFraction = FLT_MAX;
};
