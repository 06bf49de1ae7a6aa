#pragma once
// The weapon and bullet factories (placeholder of the weapons subsystem): built at the Weapons
// fix-up phase, reset by a restart in place, shut down with the level. The weapon factory takes its
// muzzle-flash objects from the static-object factory, so `Init` notes whether that factory was
// ready. No weapons yet. The fix-up phase runs on the background job thread; the rest on the main
// thread.

#include "source/object/objectfactory.h"

class CWeaponFactory : public CObjectFactoryPlaceholder {
public:
    void Init();
    bool m_bHadStaticObjects = false; // the static-object factory was ready at Init
};

class CBulletFactory : public CObjectFactoryPlaceholder {};

extern CWeaponFactory g_WeaponFactory;
extern CBulletFactory g_BulletFactory;
