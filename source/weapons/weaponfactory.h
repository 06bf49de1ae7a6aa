#pragma once
// The weapon and bullet factories (placeholder of the weapons subsystem): built at the Weapons
// fix-up phase, reset by a restart in place, shut down with the level. The weapon factory takes its
// muzzle-flash objects from the static-object factory, so `Init` notes whether that factory was
// ready. No weapons yet. The fix-up phase runs on the background job thread; the rest on the main
// thread.

// What the placeholder factories count.
class CObjectFactoryPlaceholder {
public:
    void Init() {
        m_bInitialised = true;
        ++m_initCount;
    }
    void Reset() { ++m_resetCount; }
    void Shutdown() { m_bInitialised = false; }
    bool IsInitialised() const { return m_bInitialised; }

    bool m_bInitialised = false;
    int m_initCount = 0;
    int m_resetCount = 0;
};

class CWeaponFactory : public CObjectFactoryPlaceholder {
public:
    void Init();
    bool m_bHadStaticObjects = false; // the static-object factory was ready at Init
};

class CBulletFactory : public CObjectFactoryPlaceholder {};

extern CWeaponFactory g_WeaponFactory;
extern CBulletFactory g_BulletFactory;
