// The player's weapons: the ring of first-person weapon objects ordered by weapon kind, switching
// between them, firing and throwing for the script, and the fire and weapon buttons turned into
// script events.
#include "source/ai_script/proptree.h"
#include "source/input/inputmanager.h"
#include "source/object/animobject.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"

#include <cmath>
#include <cstdint>

namespace player_weapons {

constexpr unsigned short kInputFire = 13;
constexpr unsigned short kInputButton14 = 14;
constexpr unsigned short kInputButton18 = 18;
constexpr unsigned short kInputButton19 = 19;
constexpr unsigned short kInputButton22 = 22;
constexpr unsigned short kInputUse = 12;

} // namespace player_weapons

// --- the weapon model's share ------------------------------------------------------------------------

namespace player_weapons {

// A real field of the weapon's record; a value that is not finite counts as 0.
float WeaponRecordReal(const LevelFileContentsStruct_* record, int field) {
    const float v = TLT_GetFieldFloat(record, field, 0.0f);
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace player_weapons

void CPlayerWeaponObject::InitProperties(const LevelFileContentsStruct_* resource) {
    using player_weapons::WeaponRecordReal;
    m_pResource = resource;
    if (!resource) return;
    m_muzzleSmoke = static_cast<u32>(TLT_GetFieldInt(resource, 10));
    m_viewOffset.Set(WeaponRecordReal(resource, 11), WeaponRecordReal(resource, 12), WeaponRecordReal(resource, 13));
    for (int i = 0; i < 3; ++i)
        m_viewAngles[i] = WeaponRecordReal(resource, 14 + i);
    float scale[3];
    for (int i = 0; i < 3; ++i) {
        scale[i] = WeaponRecordReal(resource, 17 + i);
        if (scale[i] == 0.0f) scale[i] = 1.0f;
    }
    m_viewScale.Set(scale[0], scale[1], scale[2]);
    m_viewFovScale = WeaponRecordReal(resource, 21);
    if (!(m_viewFovScale > 0.0f)) m_viewFovScale = 1.0f;
    m_aimType = TLT_GetFieldInt(resource, 22);
    m_flashScale = WeaponRecordReal(resource, 23);
    m_horizontalRecoil = WeaponRecordReal(resource, 24);
    m_verticalRecoil = WeaponRecordReal(resource, 25);
    m_recoilRecovery = WeaponRecordReal(resource, 26);
    if (m_recoilRecovery == 0.0f) m_recoilRecovery = 1.0f;
    if (g_bInMultiplayerMode) {
        m_horizontalRecoil *= 0.75f;
        m_verticalRecoil *= 0.75f;
        m_recoilRecovery *= 0.75f;
    }
    m_aimFov = WeaponRecordReal(resource, 27);
    m_aimTurnScale = WeaponRecordReal(resource, 28);
}

void CPlayerWeaponObject::Init(u32 crc, int ammo, CPlayerObject* player) {
    m_pOwner = player;
    m_weaponCrc = crc;
    m_bVisible = m_bSelectable = false;
    m_drawDelay = 0;
    m_pWeapon = g_WeaponFactory.CreateWeapon(static_cast<int>(crc), player, ammo);
}

void CPlayerWeaponObject::Shoot(EWeaponShootType type, int count) {
    if (m_pWeapon) m_pWeapon->Shoot(type, static_cast<float>(count), CWeapon::NO_FUSE);
}

bool CPlayerWeaponObject::IsSelectable() const {
    if (WeaponKind() == KIND_SELECTABLE_BY_ROUNDS)
        return m_pWeapon && m_pWeapon->GetLoaded() + m_pWeapon->GetCarried() != 0;
    return m_bSelectable;
}

s32 CPlayerWeaponObject::WeaponKind() const {
    return m_pWeapon ? m_pWeapon->m_weaponKind : 0;
}

// --- the ring ----------------------------------------------------------------------------------------

CPlayerWeaponObject* CPlayerObject::AddPlayerWeapon(u32 crc) {
    if (m_weaponIds.count(crc)) return nullptr;
    CAnimObject* object = g_AnimObjFactory.AllocateObject(crc, OBJECT_CLASS_PLAYER_WEAPON);
    CPlayerWeaponObject* weapon = object ? object->AsPlayerWeaponObject() : nullptr;
    if (!weapon) {
        DebugMsg("player %d: no first-person weapon object for 0x%08x\n", Index(), crc);
        return nullptr;
    }
    weapon->Init(crc, 0, this);
    weapon->m_bSelectable = false;
    m_weaponIds.emplace(crc, weapon);
    InsertIntoWeaponRing(weapon);
    return weapon;
}

void CPlayerObject::InsertIntoWeaponRing(CPlayerWeaponObject* weapon) {
    auto linkBefore = [](CPlayerWeaponObject* w, CPlayerWeaponObject* next) {
        w->m_pNextWeapon = next;
        w->m_pPrevWeapon = next->m_pPrevWeapon;
        next->m_pPrevWeapon->m_pNextWeapon = w;
        next->m_pPrevWeapon = w;
    };
    if (!m_pWeaponRing) {
        weapon->m_pPrevWeapon = weapon->m_pNextWeapon = weapon;
        m_pWeaponRing = weapon;
        return;
    }
    const s32 kind = weapon->WeaponKind();
    CPlayerWeaponObject* head = m_pWeaponRing;
    if (kind < head->WeaponKind()) {
        linkBefore(weapon, head);
        m_pWeaponRing = weapon;
        return;
    }
    if (kind > head->m_pPrevWeapon->WeaponKind()) {
        linkBefore(weapon, head); // after the last weapon: the end of the ring
        return;
    }
    // Before the first weapon, walking from the head, whose kind is not below. Before the head is
    // the end of the ring: a kind equal to the head's goes behind every weapon.
    CPlayerWeaponObject* w = head;
    do {
        if (!(w->WeaponKind() < kind)) break;
        w = w->m_pNextWeapon;
    } while (w != head);
    linkBefore(weapon, w);
}

bool CPlayerObject::SetWeaponEnable(u32 crc, bool enable) {
    CPlayerWeaponObject* weapon = GetWeaponByCRC(crc);
    if (!weapon) return false;
    weapon->m_bSelectable = enable;
    return true;
}

bool CPlayerObject::CanPlayerSwitchWeapon() const {
    CPlayerWeaponObject* w = m_pWeaponRing;
    if (!w) return false;
    do {
        if (w != m_pCurrentWeapon && w->IsSelectable()) return true;
        w = w->m_pNextWeapon;
    } while (w != m_pWeaponRing);
    return false;
}

bool CPlayerObject::CycleWeapon(int direction, u32 crc) {
    if (!m_pWeaponRing) {
        m_pCurrentWeapon = nullptr;
        m_currentWeaponCrc = 0;
        return false;
    }
    CPlayerWeaponObject* current = m_pCurrentWeapon;
    CPlayerWeaponObject* end = nullptr;
    auto wanted = [crc](const CPlayerWeaponObject* w) {
        return w->IsSelectable() && (crc == 0 || w->m_weaponCrc == crc);
    };
    if (current) {
        // From the neighbour on, at most once round: back on the current weapon ends the walk too.
        CPlayerWeaponObject* w = direction < 1 ? current->m_pPrevWeapon : current->m_pNextWeapon;
        for (;;) {
            if (w == current) {
                // A crc that neither this nor any selectable weapon carries also ends here: the
                // current weapon stays current.
                if (crc != 0 && crc != current->m_weaponCrc) return false;
                end = current;
                break;
            }
            if (wanted(w)) {
                end = w;
                break;
            }
            w = direction < 1 ? w->m_pPrevWeapon : w->m_pNextWeapon;
        }
    } else {
        CPlayerWeaponObject* w = m_pWeaponRing;
        do {
            if (wanted(w)) {
                end = w;
                break;
            }
            w = w->m_pNextWeapon;
        } while (w != m_pWeaponRing);
        // Nothing selectable: nothing is selected (the unselectable head stays in the ring).
        if (!end) return false;
    }

    if (current) {
        if (current->IsSelectable() && end == current) {
            m_pCurrentWeapon = nullptr;
            m_currentWeaponCrc = 0;
            return false;
        }
        current->Shoot(WEAPON_SHOOT_IDLE, 0);
        current->m_bVisible = false;
        current->SetDrawDelay(1);
        if (current->m_pWeapon) current->m_pWeapon->SetWeaponFlag(CWeapon::FLAG_RELOADING, false);
        if (end == current) {
            m_pCurrentWeapon = nullptr;
            m_currentWeaponCrc = 0;
            return false;
        }
    }
    end->m_bVisible = true;
    end->SetDrawDelay(1);
    m_pCurrentWeapon = end;
    m_currentWeaponCrc = end->m_weaponCrc;
    if (g_bInMultiplayerMode || g_bCoopMultiplayer) SwitchBodyWeapon();
    return true;
}

CWeapon* CPlayerObject::GetCurrentWeapon() const {
    if (m_stateFlags & PF_ON_MOUNTED_GUN)
        return (m_mountedGunIndex >= 0 && m_mountedGunIndex < 3) ? m_pMountedWeapons[m_mountedGunIndex] : nullptr;
    return m_pCurrentWeapon ? m_pCurrentWeapon->m_pWeapon : nullptr;
}

CPlayerWeaponObject* CPlayerObject::GetWeaponByCRC(u32 crc) const {
    const auto it = m_weaponIds.find(crc);
    return it == m_weaponIds.end() ? nullptr : it->second;
}

// --- the script's calls -------------------------------------------------------------------------------

void CPlayerObject::FireMyWeapon(float strength) {
    if (m_pCurrentWeapon && !(m_stateFlags & PF_ON_MOUNTED_GUN))
        AddRecoil(m_pCurrentWeapon->m_verticalRecoil, m_pCurrentWeapon->m_horizontalRecoil);
    if (CWeapon* weapon = GetCurrentWeapon()) weapon->Shoot(WEAPON_SHOOT_HOLD, strength, CWeapon::NO_FUSE);
}

void CPlayerObject::ThrowGrenade(float strength) {
    if (m_pGrenade) m_pGrenade->Shoot(WEAPON_SHOOT_SINGLE, strength, CWeapon::NO_FUSE);
}

void CPlayerObject::ResetGrenadeCount(int n) {
    if (!m_pGrenade) return;
    m_pGrenade->Empty();
    m_pGrenade->AddAmo(n);
    m_pGrenade->DoneReloading();
}

void CPlayerObject::SetHideWeapon(bool hide) {
    const bool hidden = (m_stateFlags2 & PF2_WEAPON_HIDDEN) != 0;
    if (hide && !hidden) TriggerScriptEvent(EVENT_WEAPON_HIDDEN, nullptr, false);
    if (!hide && hidden) TriggerScriptEvent(EVENT_WEAPON_SHOWN, nullptr, false);
    if (hide)
        m_stateFlags2 |= PF2_WEAPON_HIDDEN;
    else
        m_stateFlags2 &= ~PF2_WEAPON_HIDDEN;
}

// --- the buttons --------------------------------------------------------------------------------------

void CPlayerObject::UpdateWeaponButtons() {
    using namespace player_weapons;
    if (m_stateFlags2 & PF2_FROZEN) return;
    if (m_bLetterbox) return;
    const unsigned char pad = static_cast<unsigned char>(Index());
    const bool scoped = (m_stateFlags & PF_SCOPED) != 0;
    const bool triggers = (m_stateFlags2 & PF2_TRIGGERS_PROXIMITY) != 0;

    if (m_stateFlags2 & PF2_WEAPON_HIDDEN) {
        if ((m_stateFlags & PF_BINOCULARS) && g_inputMgr.GetValue(pad, kInputUse) != 0) {
            if (triggers) TriggerActivateMessages(&m_bsgoPlayer, false);
            m_stateFlags &= ~PF_BINOCULARS;
            SetHideWeapon(false);
        }
        return;
    }
    const bool mounted = (m_stateFlags & PF_ON_MOUNTED_GUN) != 0;
    if (!m_pCurrentWeapon && !mounted) return;

    // Look-at (which holds the fire button back) comes with the camera's look-at.
    const bool held = g_inputMgr.GetValue(pad, kInputFire) > 0;
    const bool heldBefore = (m_stateFlags2 & PF2_FIRE_HELD) != 0;
    auto release = [&] {
        if (mounted) {
            if (CWeapon* gun = GetCurrentWeapon()) gun->Shoot(WEAPON_SHOOT_IDLE, 0.0f, CWeapon::NO_FUSE);
        } else {
            m_pCurrentWeapon->Shoot(WEAPON_SHOOT_IDLE, 0);
        }
    };
    if (held) {
        // A respawn fire delay holds the shots back, but the button still counts as held.
        if (m_fireDelay < 1) TriggerScriptEvent(EVENT_FIRE, nullptr, true);
    } else if (!heldBefore) {
        release();
    } else {
        TriggerScriptEvent(EVENT_FIRE_RELEASED, nullptr, true);
        release();
    }
    if (held)
        m_stateFlags2 |= PF2_FIRE_HELD;
    else
        m_stateFlags2 &= ~PF2_FIRE_HELD;

    if (scoped) return;
    if (g_inputMgr.GetValue(pad, kInputButton19) != 0) TriggerScriptEvent(EVENT_BUTTON_19, nullptr, false);
    if (g_inputMgr.GetValue(pad, kInputButton14) != 0) TriggerScriptEvent(EVENT_BUTTON_14, nullptr, false);
    if (g_inputMgr.GetValue(pad, kInputButton18) != 0) TriggerScriptEvent(EVENT_BUTTON_18, nullptr, false);
    if (g_inputMgr.GetValue(pad, kInputButton22) > 0) {
        TriggerScriptEvent(EVENT_BUTTON_22, nullptr, false);
        m_stateFlags2 |= PF2_BUTTON22_HELD;
    } else if (m_stateFlags2 & PF2_BUTTON22_HELD) {
        TriggerScriptEvent(EVENT_BUTTON_22_RELEASED, nullptr, false);
        m_stateFlags2 &= ~PF2_BUTTON22_HELD;
    }
    if (g_inputMgr.GetValue(pad, kInputUse) != 0 && triggers) TriggerActivateMessages(&m_bsgoPlayer, false);
}
