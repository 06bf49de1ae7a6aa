#pragma once
// A weapon as a static object of the world (the weapon pool of the weapon factory). This shell keeps
// what the factory hands it: the weapon's name CRC, its record and its owner; its firing comes with
// the weapon itself. Destroyed through the static object's path, which hands it back to the pool
// that holds it. Main thread.

#include "source/object/staticobject.h"
#include "source/scene/observer.h"
#include "source/weapons/weaponparams.h"

class CWeapon : public CStaticObject {
public:
    CWeapon* AsWeaponObject() override { return this; }

    // Takes the record of the weapon `crc` for `owner`; a null record prints
    // "no properties for weapon with crc: 0x%x \n".
    void Init(int crc, WeaponProperties_struct* record, ISceneNode* owner, int ammo);
    using CStaticObject::Init;
    // Releases the weapon's script object (none yet).
    void Shutdown() {}

    s32 m_crc = 0;
    WeaponProperties_struct* m_pRecord = nullptr;
    WeakPtr<ISceneNode> m_owner;
    s32 m_ammo = 0;
};
