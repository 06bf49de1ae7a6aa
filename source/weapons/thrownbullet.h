#pragma once
// A grenade or rocket (placeholder of the weapons subsystem): the bullet factory's thrown pool builds
// it in place and starts it with its record, but it neither flies nor explodes yet: it keeps its
// start and takes no part in the scene. What a struck node asks of it is there: its type (1 and 2 go
// off only against tanks), who threw it, `Explode` (a request, counted until grenades fly) and
// `Penetrate` (counted). Main thread.

#include "source/scene/observer.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weaponparams.h"

enum EThrownBulletTypes : s32 { NUM_THROWN_TYPES = THROWN_TABLE_MIN_RECORDS };

class CThrownBullet : public CBullet {
public:
    CThrownBullet() { m_bulletClass = BULLET_CLASS_THROWN; }

    void Init(EThrownBulletTypes type, ThrownBulletProperties_struct* record, const CVector3& origin,
              const CVector3& direction, float speed, EClsnId clsnId, float strength, ISceneNode* owner, bool reinit) {
        CBullet::Init(reinit);
        m_type = type;
        m_pRecord = record;
        m_tmLocalToWorld.SetPos(origin);
        m_startPosition = origin;
        m_direction = direction;
        m_speed = speed;
        m_strength = strength;
        m_clsnId = clsnId;
        m_owner = owner;
    }
    using CBullet::Init;

    float GetDamage() const override { return m_pRecord ? m_pRecord->damage : 0.0f; }
    ISceneNode* GetFiredBy() const override { return m_owner.Get(); }
    CThrownBullet* AsThrown() override { return this; }
    void SetDamage(float damage) override {
        if (m_pRecord) m_pRecord->damage = damage;
    }
    void SetBlastRadius(float radius) override {
        if (m_pRecord) m_pRecord->blastRadius = radius;
    }
    virtual bool IsCollisionEnabled() const { return false; }
    EThrownBulletTypes GetType() const { return m_type; }
    virtual void Explode() { ++m_explodeRequests; }
    // The fuse in ticks, as the throwing weapon hands it over.
    void SetDetonationTime(float ticks) { m_detonationTime = ticks; }
    void Penetrate(const CCollision& collision) override {
        (void)collision;
        ++m_penetrations;
    }

    EThrownBulletTypes m_type = static_cast<EThrownBulletTypes>(0);
    ThrownBulletProperties_struct* m_pRecord = nullptr;
    CVector3 m_direction;
    float m_speed = 0.0f;
    float m_strength = 0.0f;
    WeakPtr<ISceneNode, SUBJECT_EVENT_MARKED | SUBJECT_EVENT_DESTROYED> m_owner;
    float m_detonationTime = -1.0f;
    int m_explodeRequests = 0;
    int m_penetrations = 0;
};
