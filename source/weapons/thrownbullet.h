#pragma once
// A grenade or rocket (placeholder of the weapons subsystem): it neither flies nor explodes yet;
// `Explode` is counted for tests. Main thread.

#include "source/weapons/bullet.h"

class CThrownBullet : public CBullet {
public:
    CThrownBullet* AsThrown() override { return this; }
    // Blows the bullet up where it is.
    virtual void Explode() { ++m_explosions; }

    int m_explosions = 0;
};
