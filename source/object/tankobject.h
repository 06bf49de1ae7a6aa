#pragma once
// Tanks: a hierarchical object (hull as root; turret, gun and machine-gun parts as sub-objects)
// driven by a tank AI. The tank embeds the AI doodad that creates its AI object, carries up to
// three weapons that fire from the muzzle node of the sub-object mapped to them, draws their muzzle
// flashes (every fourth tick of the flash timer, so they flicker) and throws sparks when a
// projectile hits it.
//
// Built by the object-creation code: the tree (`CHierObject::Init` per part), `AddWeapon` per
// weapon name of the trigger data, `MapWeaponSlot` per part, then `InitAI`. Scripts fire parts,
// choose the look part and read the aim targets. A part index outside 0..7, a slot outside 0..2 or
// a slot without a weapon fires nothing and draws no flash. Main thread.

#include "source/ai_core/aidoodad.h"
#include "source/object/hierobject.h"

class CWeapon;

class CTankObject : public CHierObject {
public:
    static constexpr int MAX_WEAPONS = 3;
    static constexpr int MAX_MAPPED_PARTS = 8;
    static constexpr u32 MUZZLE_NODE_ID = 0xE6E804D5u;
    static constexpr u32 WEAPON_TANK_TURRET = 0x2B31AA85u; // its flash is drawn three times as large
    static constexpr u32 WEAPON_NONE = 0xFB9630C9u;        // empties a weapon slot
    // The bullet collision ids of a tank's weapons: projectile bullets, and the others.
    static constexpr EClsnId CLSN_TANK_PROJECTILE = static_cast<EClsnId>(4);
    static constexpr EClsnId CLSN_TANK_BULLET = static_cast<EClsnId>(10);

    // Slot map all -1, no weapons, look part 0 (the hull), collision damage on.
    CTankObject();
    ~CTankObject() override = default;

    // --- class tree operations ---
    // The hierarchy's begin step, the weapons' updates, then the AI's pre-update.
    void BeginUpdate(float ticks) override;
    void UpdateAI(float ticks) override;
    // The hierarchy's draw, then the flashes of the mapped weapons that show one.
    void Draw(CDrawContext& context) override;
    // Sparks where a projectile hit, then the static object's reaction.
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    CAIDoodad* GetAIDoodad() override { return &m_aiDoodad; }
    const CAIDoodad* GetAIDoodad() const override { return &m_aiDoodad; }
    CAIObject* GetAIObject() override { return m_pAIObject; }
    CTankObject* AsHierTankObject() override { return this; }
    // The doodad's clean-up, the weapons back to the weapon factory, then the hierarchy's.
    void CleanUp() override;
    virtual void InitAI();

    // --- weapons ---
    // Creates the weapon `weaponCrc` into `slot` (0..2); `WEAPON_NONE` empties the slot. False for
    // an empty slot, a refused creation or a slot outside 0..2.
    bool AddWeapon(int slot, u32 weaponCrc);
    // The weapon slot part `part` (0..7) fires from; -1 for none.
    void MapWeaponSlot(int part, int slot);
    // Fires the weapon mapped to sub-object `part` from the sub-object's muzzle node.
    void FireSubObject(int part);
    // The look part's world matrix; for look part 0 the hull's raised by 1.0.
    void GetLookMatrix(CMatrix& out) const;
    CWeapon* GetWeapon(int slot) const { return slot >= 0 && slot < MAX_WEAPONS ? m_pWeapons[slot] : nullptr; }
    int GetMappedSlot(int part) const { return part >= 0 && part < MAX_MAPPED_PARTS ? m_weaponSlotMap[part] : -1; }
    void SetLookPart(int part) { m_lookPartIndex = part; }

    CAITankDoodad m_aiDoodad;
    CAIObject* m_pAIObject = nullptr;
    s32 m_lookPartIndex = 0;
    s32 m_weaponSlotMap[MAX_MAPPED_PARTS];
    CWeapon* m_pWeapons[MAX_WEAPONS] = {};
    // Written by the tank AI while it has a target; read by the aim-angle built-in.
    CVector3 m_aimTarget[2];

private:
    // The muzzle node of sub-object `part` in the world; false without the sub-object.
    bool MuzzleMatrix(int part, CMatrix& out);
};
