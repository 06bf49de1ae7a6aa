#pragma once
// A weapon as a static object of the world (the weapon pool of the weapon factory); its firing and
// parameters come with the weapon factory. Main thread.

#include "source/object/staticobject.h"

class CWeapon : public CStaticObject {
public:
    CWeapon* AsWeaponObject() override { return this; }
};
