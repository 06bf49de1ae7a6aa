// Placeholder bodies of the weapon and bullet factories.
#include "source/weapons/weaponfactory.h"

CWeaponFactory g_WeaponFactory;
CBulletFactory g_BulletFactory;

void CWeaponFactory::Init() {
    m_bHadStaticObjects = g_StaticObjectFactory.IsInitialised();
    CObjectFactoryPlaceholder::Init();
}
