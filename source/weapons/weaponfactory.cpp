// Placeholder bodies of the weapon and bullet factories.
#include "source/weapons/weaponfactory.h"

#include "source/object/objectfactory.h"

CWeaponFactory g_WeaponFactory;
CBulletFactory g_BulletFactory;

void CWeaponFactory::Init() {
    m_bHadStaticObjects = CStaticObjectFactory::IsInitialised();
    CObjectFactoryPlaceholder::Init();
}
