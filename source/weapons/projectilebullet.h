#pragma once
// Projectile bullets (placeholder of the weapons subsystem): the tracer renderer as the start-up and
// the shut-down reach it (its texture "data\tracer.gsh" is not loaded yet), and what a struck node
// asks of a projectile: its damage, script bullet type, firer, forward direction and `Penetrate`,
// which the placeholder counts. Main thread.

#include "source/weapons/bullet.h"

class CScreen;

class CProjectileBullet : public CBullet {
public:
    static void InitClass(CScreen* screen) { s_pScreen = screen; }
    static void ShutdownClass() { s_pScreen = nullptr; }
    static CScreen* s_pScreen;

    CProjectileBullet* AsProjectile() override { return this; }
    float GetDamage() const override { return m_damage; }
    int GetScriptBulletType() const override { return m_scriptBulletType; }
    ISceneNode* GetFiredBy() const override { return m_pFiredBy; }
    void GetForward(CVector3& out) const override { out = m_forward; }
    void Penetrate(const CCollision& collision) override {
        (void)collision;
        ++m_penetrations;
    }

    float m_damage = 0.0f;
    int m_scriptBulletType = 4;
    ISceneNode* m_pFiredBy = nullptr;
    CVector3 m_forward{0.0f, 1.0f, 0.0f};
    int m_penetrations = 0;
};
