#pragma once
// The common base of everything a weapon launches: a moving scene node that lives in a slot of one
// of the bullet factory's pools (weaponfactory.h). The scene updates bullets in its bullet pass,
// after every other node, and tests them as swept paths: a bullet's `AttemptUpdate` resets its
// nearest-hit fraction to the largest float and the scene's fast collision pass lowers it to the
// fraction of each earlier hit it keeps, so the bullet ends the pass with its first hit along its
// path.
//
// The base keeps what every bullet has: its class (0 base, 1 projectile, 2 thrown), its collision
// id (-1 when idle), its local-to-world matrix (front = direction of flight, position = current
// position), the position at the start of the current step, the lifetime left in ticks, the
// nearest-hit fraction and the node it has hit. The operations it appends answer the defaults of a
// bullet with no damage, no owner and no script type; subclasses override them. Main thread.

#include "source/object/gameobject.h"
#include "source/scene/scenenode.h"

#include <cfloat>

class CProjectileBullet;
class CThrownBullet;

class CBullet : public IMovingSceneNode, public IGameObject {
public:
    enum EBulletClass : s32 { BULLET_CLASS_BASE = 0, BULLET_CLASS_PROJECTILE = 1, BULLET_CLASS_THROWN = 2 };
    // The explosion particle slots of a thrown bullet.
    enum EXPLOSION_PARTICLE_TYPE : s32 {
        EXPLOSION_PARTICLE_0 = 0,
        EXPLOSION_PARTICLE_1,
        EXPLOSION_PARTICLE_2,
        EXPLOSION_PARTICLE_3,
        NUM_EXPLOSION_PARTICLES
    };

    CBullet() { m_tmLocalToWorld.GetSlot(0); }
    ~CBullet() override = default;

    void Draw(CDrawContext& context) override { (void)context; }
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_tmLocalToWorld; }
    void GetPosition(CVector3& out) const override { out = m_tmLocalToWorld.GetPos(); }
    void GetRightward(CVector3& out) const override { out = m_tmLocalToWorld.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_tmLocalToWorld.GetFront(); }
    bool IsDrawEnabled() const override { return true; }
    CBullet* AsBullet() override { return this; }
    const CBullet* AsBullet() const override { return this; }
    void AttemptUpdate(float ticks) override {
        (void)ticks;
        m_nearestHitFraction = FLT_MAX;
    }

    // Identity matrix, lifetime 0, collision id -1, nearest hit none. (The node's attachment links,
    // which a first start clears, are kept by the scene here and start clear.)
    virtual void Init(bool reinit);
    // Lifetime 0, nearest hit none, collision id -1.
    virtual void Shutdown();
    virtual void GetUp(CVector3& out) const { out = m_tmLocalToWorld.GetUp(); }
    virtual float GetDamage() const { return 0.0f; }
    virtual int GetScriptBulletType() const { return -1; }
    virtual ISceneNode* GetFiredBy() const { return nullptr; }
    virtual CThrownBullet* AsThrown() { return nullptr; }
    virtual CProjectileBullet* AsProjectile() { return nullptr; }
    virtual void GetVelocity(CVector3& out) { (void)out; }
    virtual void SetExclusionPair(ISceneNode* node) { (void)node; }
    // Called by the node that was hit, from its `HandleBulletCollision`, to let the bullet pass.
    virtual void Penetrate(const CCollision& collision) { (void)collision; }
    virtual void SetDamage(float damage) { (void)damage; }
    virtual void SetBlastRadius(float radius) { (void)radius; }
    virtual void SetExplosionParticleSystem(unsigned long crc, EXPLOSION_PARTICLE_TYPE which) {
        (void)crc;
        (void)which;
    }

    s32 GetBulletClass() const { return m_bulletClass; }

    s32 m_bulletClass = BULLET_CLASS_BASE;
    EClsnId m_clsnId = CLSN_NONE;
    CMatrix m_tmLocalToWorld;
    CVector3 m_startPosition;         // where the current step began
    float m_lifetime = 0.0f;          // ticks left
    float m_nearestHitFraction = FLT_MAX; // of the current step; the largest float when none
    ISceneNode* m_pHitNode = nullptr;
    CBullet* m_pNextLive = nullptr; // the next older bullet of its pool's live list
};
