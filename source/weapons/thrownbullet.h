#pragma once
// Thrown bullets: grenades and rockets (placeholder of the weapons subsystem). What struck nodes ask
// of one: its type (0-11; 1 and 2 go off only against tanks), who threw it, `Explode` (a request
// carried out at the bullet's next commit) and `Penetrate`; the placeholder counts the requests.
// Main thread.

#include "source/weapons/bullet.h"

class CThrownBullet : public CBullet {
public:
    CThrownBullet* AsThrown() override { return this; }
    ISceneNode* GetFiredBy() const override { return m_pFiredBy; }
    float GetDamage() const override { return m_damage; }
    void Penetrate(const CCollision& collision) override {
        (void)collision;
        ++m_penetrations;
    }
    int GetType() const { return m_type; }
    void Explode() { ++m_explodeRequests; }

    int m_type = 0;
    ISceneNode* m_pFiredBy = nullptr;
    float m_damage = 0.0f;
    int m_explodeRequests = 0;
    int m_penetrations = 0;
};
