// Tanks: construction and AI, weapons and firing from the sub-objects' muzzles, muzzle flashes, sparks.
#include "source/object/tankobject.h"

#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "lib/system/mathfun.h"
#include "source/gfx/psmanager.h"
#include "source/object/impactframe.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "source/weapons/weaponparams.h"

namespace tank_detail {

constexpr float LOOK_HEIGHT = 1.0f;
constexpr float TURRET_FLASH_SCALE = 3.0f;
// In radians this is just short of one full turn, so a flash can take almost any roll angle.
constexpr float FLASH_TURN_RANGE = 6.28f;
constexpr int FLASH_EVERY_TICKS = 4;
constexpr int HIT_PUFF_PERCENT = 30;
constexpr int SPARKS_ONE_PERCENT = 65;
constexpr int AMMO = 999;

// Slots are checked where they are used, not where they are mapped, so this test is what turns
// away the -1 of an unmapped part.
bool ValidSlot(int slot) {
    return slot >= 0 && slot < CTankObject::MAX_WEAPONS;
}

} // namespace tank_detail

CTankObject::CTankObject() {
    // -1 fails ValidSlot, so a part that is never mapped neither fires nor draws a flash.
    for (s32& slot : m_weaponSlotMap)
        slot = -1;
    m_flags |= FLAG_COLLISION_DAMAGE;
    m_aimTarget[0].Set(0.0f, 0.0f, 0.0f);
    m_aimTarget[1].Set(0.0f, 0.0f, 0.0f);
}

// Until this has run the AI pointer is null, and BeginUpdate and UpdateAI skip the AI. The pointer
// comes from the embedded doodad, which is why CleanUp clears it together with the doodad.
void CTankObject::InitAI() {
    m_aiDoodad.Init(this);
    m_pAIObject = m_aiDoodad.GetAIObject();
}

// --- frame protocol -----------------------------------------------------------------------------

void CTankObject::BeginUpdate(float ticks) {
    CHierObject::BeginUpdate(ticks);
    for (CWeapon* weapon : m_pWeapons)
        if (weapon) weapon->Update(ticks, false);
    if (m_pAIObject) m_pAIObject->PreUpdate();
}

void CTankObject::UpdateAI(float ticks) {
    if (m_pAIObject) m_pAIObject->Update(ticks);
}

// --- weapons ------------------------------------------------------------------------------------

bool CTankObject::AddWeapon(int slot, u32 weaponCrc) {
    if (!tank_detail::ValidSlot(slot)) {
        DebugMsg("CTankObject::AddWeapon: weapon slot %d is not 0..%d; no weapon added\n", slot, MAX_WEAPONS - 1);
        return false;
    }
    // A weapon already in the slot goes back to its pool: overwriting it would lose it for the rest
    // of the level.
    if (m_pWeapons[slot]) {
        g_WeaponFactory.DestroyWeapon(m_pWeapons[slot]);
        m_pWeapons[slot] = nullptr;
    }
    // This test comes after the old weapon has been released, which is how WEAPON_NONE empties a
    // slot. A refused creation further down also leaves the slot empty; the old weapon does not
    // come back.
    if (weaponCrc == WEAPON_NONE) return false;
    CWeapon* weapon = g_WeaponFactory.CreateWeaponByCRC(static_cast<int>(weaponCrc), this, tank_detail::AMMO);
    m_pWeapons[slot] = weapon;
    if (!weapon) return false;
    // A weapon with a nonzero bullet table gets collision id 4. One with a zero table, or with no
    // properties at all, gets id 10.
    const bool projectile = weapon->m_pProperties && weapon->m_pProperties->bulletTable != 0;
    weapon->m_bulletClsnId = projectile ? CLSN_TANK_PROJECTILE : CLSN_TANK_BULLET;
    return true;
}

// Only the part index is checked here. The slot is stored as given, and a value such as 5 simply
// fails ValidSlot when the part is fired or drawn.
void CTankObject::MapWeaponSlot(int part, int slot) {
    if (part < 0 || part >= MAX_MAPPED_PARTS) {
        DebugMsg("CTankObject::MapWeaponSlot: part %d is not 0..%d; not mapped\n", part, MAX_MAPPED_PARTS - 1);
        return;
    }
    m_weaponSlotMap[part] = slot;
}

// Takes the muzzle node's matrix within the sub-object and carries it into the world through the
// sub-object's own matrix. With an unrotated part at (10, 5, 1) and a muzzle offset of (0, 2, 0),
// the result sits at (10, 7, 1). `out` is written only on success, so callers must test the return
// value.
bool CTankObject::MuzzleMatrix(int part, CMatrix& out) {
    CHierObject* object = GetSubObject(part);
    if (!object) return false;
    CMatrix muzzle;
    muzzle.GetSlot(0);
    object->GetAttachPointMatrix(static_cast<int>(MUZZLE_NODE_ID), &muzzle);
    CMatrix world;
    object->GetTMLocalToWorld(world);
    out.Multiply(muzzle, world);
    return true;
}

void CTankObject::FireSubObject(int part) {
    const int slot = GetMappedSlot(part);
    if (!tank_detail::ValidSlot(slot)) return;
    CWeapon* weapon = m_pWeapons[slot];
    CMatrix muzzle;
    if (!weapon || !MuzzleMatrix(part, muzzle)) return;
    // The flash flag, direction and origin are set before Shoot, so that the shot uses the
    // muzzle's pose at this moment and not that of an earlier shot.
    weapon->SetWeaponFlag(CWeapon::FLAG_MUZZLE_FLASH, true);
    weapon->SetFireDirection(muzzle.GetFront());
    weapon->SetFireOrigin(muzzle.GetPos());
    weapon->Shoot(WEAPON_SHOOT_SELF_REFILL, 1.0f, -1.0f);
}

void CTankObject::GetLookMatrix(CMatrix& out) const {
    // Index 0 means the hull and skips the lookup. A nonzero index without a sub-object falls
    // through to the same raised hull matrix, so `out` is filled on every path.
    if (m_lookPartIndex != 0) {
        if (const CHierObject* part = GetSubObject(m_lookPartIndex)) {
            part->GetTMLocalToWorld(out);
            return;
        }
    }
    out = m_matrix;
    CVector3 position = out.GetPos();
    position.z += tank_detail::LOOK_HEIGHT;
    out.SetPos(position);
}

// --- drawing and hits ---------------------------------------------------------------------------

void CTankObject::Draw(CDrawContext& context) {
    CHierObject::Draw(context);
    // The loop runs over parts, not weapons: two parts mapped to one slot each get a flash at
    // their own muzzle.
    for (int part = 0; part < MAX_MAPPED_PARTS; ++part) {
        const int slot = m_weaponSlotMap[part];
        if (!tank_detail::ValidSlot(slot)) continue;
        CWeapon* weapon = m_pWeapons[slot];
        if (!weapon || !weapon->m_pMuzzleFlash || !weapon->GetMuzzleFlashStatus()) continue;
        // Drawn one tick in four, so the flash flickers.
        if (static_cast<int>(weapon->m_flashTimer) % tank_detail::FLASH_EVERY_TICKS != 0) continue;
        CMatrix muzzle;
        if (!MuzzleMatrix(part, muzzle)) continue;
        const float angle = MathFunRandomReal(0.0f, tank_detail::FLASH_TURN_RANGE);
        CMatrix spin;
        spin.BuildRot(CVector3(0.0f, 1.0f, 0.0f), -angle);
        CMatrix flash;
        // The spin is applied first, in the muzzle's own frame, so the flash turns about the
        // muzzle's Y axis before it is placed in the world.
        flash.Multiply(spin, muzzle);
        flash.SetPos(muzzle.GetPos());
        // Scaling comes after the position is set and touches only the first twelve matrix
        // elements; an axis element of 0.5 becomes 1.5.
        if (static_cast<u32>(weapon->m_crc) == WEAPON_TANK_TURRET)
            for (int i = 0; i < 12; ++i)
                flash.m[i] *= tank_detail::TURRET_FLASH_SCALE;
        weapon->m_pMuzzleFlash->SetTMLocalToWorld(flash);
        weapon->m_pMuzzleFlash->Draw(context);
    }
}

void CTankObject::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    const SClsnContact* contact = collision.GetContacts();
    // The effects need a projectile and a contact to place them at. Other hits go straight to the
    // base class call at the end, which runs in every case.
    if (bullet && bullet->AsProjectile() && contact) {
        CVector3 direction;
        bullet->GetForward(direction);
        CMatrix frame = MakeImpactFrame(direction, contact->m_normal, contact->m_point, 0.99999f);
        frame.Orthonormalize();
        static const u32 hitPuff = GetStringCRC("bullethit");
        static const u32 sparksOne = GetStringCRC("Bullet_Sparks_One");
        static const u32 sparksTwo = GetStringCRC("Bullet_Sparks_Two");
        if (MathFunTestPercent(MathFunGetRandomPercent(), tank_detail::HIT_PUFF_PERCENT))
            if (IParticleSystem* puff = CPSManager::Create(hitPuff, true)) puff->SetTMLocalToWorld(frame);
        for (int i = 0; i < 2; ++i) {
            // Each of the two systems makes its own roll, so one hit can show both kinds: at 65
            // percent, two of the first kind come up in about 42 percent of hits and a mixed pair
            // in about 46 percent.
            const u32 sparks =
                MathFunTestPercent(MathFunGetRandomPercent(), tank_detail::SPARKS_ONE_PERCENT) ? sparksOne : sparksTwo;
            if (IParticleSystem* system = CPSManager::Create(sparks, true)) system->SetTMLocalToWorld(frame);
        }
    }
    CStaticObject::HandleBulletCollision(bullet, collision);
}

void CTankObject::CleanUp() {
    m_aiDoodad.CleanUp();
    m_pAIObject = nullptr;
    for (CWeapon*& weapon : m_pWeapons) {
        // Each slot is nulled after its weapon is returned, so a second clean-up does not hand the
        // same weapon back twice.
        if (weapon) g_WeaponFactory.DestroyWeapon(weapon);
        weapon = nullptr;
    }
    CHierObject::CleanUp();
}
