// The player's weapons: the ring of first-person weapon objects ordered by weapon kind, switching
// between them, firing and throwing for the script, and the fire and weapon buttons turned into
// script events.
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/proptree.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "source/object/animobject.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"

#include <cmath>
#include <cstdint>

namespace player_weapons {

// Keeps a player's first-person weapons in two structures filled together by AddPlayerWeapon: a
// map for lookup by crc and a circular, doubly linked ring for stepping through them. A weapon
// joins unselectable, and CycleWeapon picks the current one among those enabled since. Buttons do
// not shoot directly: UpdateWeaponButtons raises script events, FireMyWeapon and ThrowGrenade
// carry out the shots, and a fire button that is up sends the weapon an idle shot.
// InitMultiplayerWeapons fills the ring from a level resource the first time and only resets the
// same objects on a respawn.
constexpr unsigned short kInputFire = 13;
constexpr unsigned short kInputButton14 = 14;
constexpr unsigned short kInputButton18 = 18;
constexpr unsigned short kInputButton19 = 19;
constexpr unsigned short kInputButton22 = 22;
constexpr unsigned short kInputUse = 12;
// Frames the co-op firing counter reads non-zero after a shot and after the grenade button.
constexpr u16 kFiringCounterShot = 12;
constexpr u16 kFiringCounterGrenade = 25;

// The multiplayer weapon set's fields (level resource 13, found by field 0).
constexpr int kSetGrenade = 1;
// Fields 2, 3 and 5 are read as parallel lists: entry i of each describes the same weapon, so they
// have to keep the same order.
constexpr int kSetWeapons = 2;
constexpr int kSetStartFlags = 3;
constexpr int kSetGrenadeCount = 4;
constexpr int kSetStartRounds = 5;
constexpr int kBodyWeaponRounds = 999;
constexpr int kDroppedWeaponPowerup = 3;

} // namespace player_weapons

// --- the ring ----------------------------------------------------------------------------------------

CPlayerWeaponObject* CPlayerObject::AddPlayerWeapon(u32 crc) {
    // A crc already carried gives null, the same answer as a failed allocation, so callers must
    // not take null to mean the player lacks the weapon.
    if (m_weaponIds.count(crc)) return nullptr;
    CAnimObject* object = g_AnimObjFactory.AllocateObject(crc, OBJECT_CLASS_PLAYER_WEAPON);
    CPlayerWeaponObject* weapon = object ? object->AsPlayerWeaponObject() : nullptr;
    if (!weapon) {
        DebugMsg("player %d: no first-person weapon object for 0x%08x\n", Index(), crc);
        return nullptr;
    }
    weapon->Init(crc, 0, this);
    // The weapon can be looked up from here on but not chosen until SetWeaponEnable or the
    // multiplayer set makes it selectable.
    weapon->m_bSelectable = false;
    // The player's box is the model's type-3 volume (what the view tests it against).
    CVector3 min, max;
    m_localBox.GetExtents(min, max);
    weapon->UpdateLocalBoundingVolume(VOLUME_TYPE_3, min, max);
    m_weaponIds.emplace(crc, weapon);
    InsertIntoWeaponRing(weapon);
    return weapon;
}

// Links the weapon by kind and moves the head only when the new kind is lowest. With kinds 1, 4, 6
// in the ring, a new 4 stops at the old 4 and goes in front of it: 1, new 4, old 4, 6.
void CPlayerObject::InsertIntoWeaponRing(CPlayerWeaponObject* weapon) {
    // The order matters: next's old predecessor has to be read and relinked before
    // next->m_pPrevWeapon is overwritten in the last step.
    auto linkBefore = [](CPlayerWeaponObject* w, CPlayerWeaponObject* next) {
        w->m_pNextWeapon = next;
        w->m_pPrevWeapon = next->m_pPrevWeapon;
        next->m_pPrevWeapon->m_pNextWeapon = w;
        next->m_pPrevWeapon = w;
    };
    if (!m_pWeaponRing) {
        // A lone weapon is its own neighbour on both sides, so the walks over the ring need no
        // null tests.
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
    // The head's predecessor is the tail, which gives the end of the ring without a walk.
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

// Returns false only when the player does not carry the crc. Disabling the weapon in hand leaves
// it current; it just stops being a candidate for CycleWeapon.
bool CPlayerObject::SetWeaponEnable(u32 crc, bool enable) {
    CPlayerWeaponObject* weapon = GetWeaponByCRC(crc);
    if (!weapon) return false;
    weapon->m_bSelectable = enable;
    // Co-op: the body shows the weapon in hand, or nothing once no other weapon can be chosen.
    if (IsCoopPlay() && m_pAnimatedPlayer) {
        CWeapon* current = m_pCurrentWeapon ? m_pCurrentWeapon->m_pWeapon : nullptr;
        const bool shown = (enable || CanPlayerSwitchWeapon()) && m_pCurrentWeapon;
        m_pAnimatedPlayer->SetCurrentWeapon(shown ? m_pAnimatedPlayer->GetWeaponSlot(current) : -1, 0, true);
    }
    return true;
}

// Looks for a selectable weapon other than the current one. With nothing in hand, one selectable
// weapon is enough. The walk starts on its own end marker, hence the do-while.
bool CPlayerObject::CanPlayerSwitchWeapon() const {
    CPlayerWeaponObject* w = m_pWeaponRing;
    if (!w) return false;
    do {
        if (w != m_pCurrentWeapon && w->IsSelectable()) return true;
        w = w->m_pNextWeapon;
    } while (w != m_pWeaponRing);
    return false;
}

// Steps backwards for a direction below 1 and forwards otherwise; crc 0 accepts any selectable
// weapon. True means a different weapon is now in hand. False covers both a selection left alone
// and one that was cleared, so callers should read m_pCurrentWeapon afterwards.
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
        // With nothing in hand the direction plays no part: the search runs forward from the head
        // and takes the first match.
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
        // The outgoing weapon is told to stop shooting and loses its reloading flag, so a reload
        // cut short by the switch is not still marked as running when the weapon comes back.
        current->Shoot(WEAPON_SHOOT_IDLE, 0);
        current->m_bVisible = false;
        current->SetDrawDelay(1);
        if (current->m_pWeapon) current->m_pWeapon->SetWeaponFlag(CWeapon::FLAG_RELOADING, false);
        // Reached with end == current only if the current weapon is no longer selectable: the walk
        // found no replacement, so it is put away and the hands stay empty.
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
    // m_bsgoPlayer holds its own copy of the selection, which has to change together with the
    // player's.
    m_bsgoPlayer.m_pCurrentWeapon = end;
    m_bsgoPlayer.m_currentWeaponCrc = end->m_weaponCrc;
    if (g_bInMultiplayerMode || g_bCoopMultiplayer) SwitchBodyWeapon();
    return true;
}

// On a mounted gun the gun replaces the weapon in hand, so the sprite and ammunition getters below
// report on the gun as well. The result may be null.
CWeapon* CPlayerObject::GetCurrentWeapon() const {
    if (m_stateFlags & PF_ON_MOUNTED_GUN) return m_pMountedWeapon;
    return m_pCurrentWeapon ? m_pCurrentWeapon->m_pWeapon : nullptr;
}

CSprite* CPlayerObject::GetCurrentBulletSprite() const {
    const CWeapon* weapon = GetCurrentWeapon();
    return weapon ? weapon->GetBulletSprite() : nullptr;
}

// Counts loaded rounds only; the carried ones come from GetCurrentWeaponReserveAmoCount. Without a
// weapon both give 0.
int CPlayerObject::GetCurrentWeaponClipAmoCount() const {
    const CWeapon* weapon = GetCurrentWeapon();
    return weapon ? weapon->GetLoaded() : 0;
}

int CPlayerObject::GetCurrentWeaponReserveAmoCount() const {
    const CWeapon* weapon = GetCurrentWeapon();
    return weapon ? weapon->GetCarried() : 0;
}

// Uses find rather than operator[], which would add a null entry to the map for each unknown crc.
CPlayerWeaponObject* CPlayerObject::GetWeaponByCRC(u32 crc) const {
    const auto it = m_weaponIds.find(crc);
    return it == m_weaponIds.end() ? nullptr : it->second;
}

// --- the script's calls -------------------------------------------------------------------------------

void CPlayerObject::FireMyWeapon(float strength) {
    // Recoil comes from the first-person object, so it is left out on a mounted gun even if a
    // weapon is still selected.
    if (m_pCurrentWeapon && !(m_stateFlags & PF_ON_MOUNTED_GUN))
        AddRecoil(m_pCurrentWeapon->m_verticalRecoil, m_pCurrentWeapon->m_horizontalRecoil);
    if (CWeapon* weapon = GetCurrentWeapon()) weapon->Shoot(WEAPON_SHOOT_HOLD, strength, CWeapon::NO_FUSE);
    // Co-op: covering fire the AI sees, along the facing axis of the shot.
    if (IsCoopPlay()) {
        // The direction is stored at the moment of the shot, so turning afterwards does not change
        // it.
        m_firingDirection = m_tmLocalToWorld.GetFront();
        m_firedFlag = 1;
        m_timeSinceFired = 0.0f;
    }
}

void CPlayerObject::ThrowGrenade(float strength) {
    if (m_pGrenade) m_pGrenade->Shoot(WEAPON_SHOOT_SINGLE, strength, CWeapon::NO_FUSE);
}

// Emptying first makes n a replacement for the old count instead of an addition to it; a respawn
// uses the same sequence.
void CPlayerObject::ResetGrenadeCount(int n) {
    if (!m_pGrenade) return;
    m_pGrenade->Empty();
    m_pGrenade->AddAmo(n);
    m_pGrenade->DoneReloading();
}

// Events go out only on a real change, so repeating the same value is silent. They are raised
// before the flag is updated.
void CPlayerObject::SetHideWeapon(bool hide) {
    const bool hidden = (m_stateFlags2 & PF2_WEAPON_HIDDEN) != 0;
    if (hide && !hidden) TriggerScriptEvent(EVENT_WEAPON_HIDDEN, nullptr, false);
    if (!hide && hidden) TriggerScriptEvent(EVENT_WEAPON_SHOWN, nullptr, false);
    if (hide)
        m_stateFlags2 |= PF2_WEAPON_HIDDEN;
    else
        m_stateFlags2 &= ~PF2_WEAPON_HIDDEN;
}

void CPlayerObject::FreeBinocularOverlay() {
    // Deleting null does nothing, and resetting the pointer lets this be called again.
    delete m_pBinocularOverlay;
    m_pBinocularOverlay = nullptr;
}

void CPlayerObject::DropMPDumpObject() {
    CPlayerWeaponObject* weapon = GetCurrentPlayerWeapon();
    if (!weapon) return;
    // The dropped object carries the loaded and carried rounds as one sum: 12 loaded and 48
    // carried give 60. The player's own weapon is not changed here.
    const int rounds = weapon->m_pWeapon ? weapon->m_pWeapon->GetLoaded() + weapon->m_pWeapon->GetCarried() : 0;
    CreateDumpObject(m_tmLocalToWorld, static_cast<int>(weapon->m_weaponCrc), false, nullptr, rounds,
                     static_cast<EPowerupType>(player_weapons::kDroppedWeaponPowerup));
}

// --- the multiplayer weapon set -------------------------------------------------------------------------

void CPlayerObject::InitMultiplayerWeapons(const LevelFileContentsStruct_* set, bool respawning) {
    using namespace player_weapons;
    if (!set) return;
    const int weapons = TLT_GetFieldNumValues(set, kSetWeapons);
    const LevelFileFields_* crcs = TLT_GetField(set, kSetWeapons);
    const LevelFileFields_* flags = TLT_GetField(set, kSetStartFlags);
    const LevelFileFields_* rounds = TLT_GetField(set, kSetStartRounds);
    // Lists of names or missing lists give 0 for each weapon.
    auto value = [](const LevelFileFields_* field, int i) {
        return field && !field->IsString() ? field->GetInt(i) : 0;
    };
    int grenadeCount = TLT_GetFieldInt(set, kSetGrenadeCount);
    if (grenadeCount < 0) grenadeCount = 0;

    // The third-person body carries the same weapons, slot by slot in id order.
    auto arm_body = [this] {
        // Reads m_weaponIds, so on first setup it must run after the weapons have been added.
        if (!m_pAnimatedPlayer) return;
        int slot = 0;
        for (const auto& [crc, weapon] : m_weaponIds) {
            (void)weapon;
            m_pAnimatedPlayer->AddWeapon(slot++, static_cast<int>(crc), kBodyWeaponRounds);
        }
    };

    // A respawn creates no weapons and raises no event: it refills the existing objects and leaves
    // the current selection as it is. Carried weapons that the set does not list are not touched.
    if (respawning) {
        if (m_pGrenade) {
            m_pGrenade->Empty();
            m_pGrenade->AddAmo(grenadeCount);
            m_pGrenade->DoneReloading();
        }
        for (int i = 0; i < weapons; ++i) {
            CPlayerWeaponObject* weapon = GetWeaponByCRC(static_cast<u32>(value(crcs, i)));
            if (!weapon) continue;
            if (weapon->m_pWeapon) weapon->m_pWeapon->Empty();
            weapon->AddAmo(value(rounds, i));
            weapon->DoneReloading();
            // Assigned both ways, so a weapon enabled during play is locked again unless its start
            // flag is 1.
            weapon->m_bSelectable = value(flags, i) == 1;
        }
        arm_body();
        return;
    }

    // The whole set is added, including weapons the player does not start with, so that they can
    // be enabled later. A crc listed twice yields null the second time and is skipped.
    for (int i = 0; i < weapons; ++i)
        if (CPlayerWeaponObject* weapon = AddPlayerWeapon(static_cast<u32>(value(crcs, i))))
            weapon->SetScript(GetScriptObject());
    if (!m_pGrenade) {
        const u32 crc = TLT_GetFieldValue(set, kSetGrenade);
        if (crc == 0) {
            DebugMsg("Not initializing player grenade. \n");
        } else {
            DebugMsg("Initializing player grenade CRC 0x%08x, start ammo %d \n", crc, grenadeCount);
            m_grenadeCrc = crc;
            if (g_WeaponFactory.IsInitialised())
                m_pGrenade = g_WeaponFactory.CreateWeapon(static_cast<int>(crc), this, grenadeCount);
        }
    }
    arm_body();
    for (int i = 0; i < weapons; ++i) {
        // With start flags 1, 0, 1 the first and third weapons get rounds and become selectable;
        // the second stays in the ring, locked and given no rounds here.
        if (value(flags, i) != 1) continue;
        CPlayerWeaponObject* weapon = GetWeaponByCRC(static_cast<u32>(value(crcs, i)));
        if (!weapon) continue;
        weapon->AddAmo(value(rounds, i));
        weapon->m_bSelectable = true;
        weapon->DoneReloading();
    }
    if (weapons > 0) {
        TriggerScriptEvent(EVENT_WEAPONS_CHANGED, nullptr, false);
        // If nothing is in hand yet, this selects the first selectable weapon from the head of the
        // ring.
        CycleWeapon(1, 0);
    }
}

// --- the buttons --------------------------------------------------------------------------------------

bool CPlayerObject::CutSceneLetterbox(const CPlayerObject* fallback) {
    // The first player's HUD decides for everyone; the fallback counts only while that slot is
    // empty.
    const CPlayerObject* first = g_pPlayers[0] ? g_pPlayers[0] : fallback;
    return first && first->m_hud.m_bLetterbox;
}

// Runs the checks from most to least restrictive. The early returns leave PF2_FIRE_HELD untouched,
// so a fire button let go while the player is frozen or in a cutscene raises its release event on
// the first later update that gets through.
void CPlayerObject::UpdateWeaponButtons(float dt) {
    using namespace player_weapons;
    if (m_stateFlags2 & PF2_FROZEN) return;
    if (CutSceneLetterbox(this)) return;
    const unsigned char pad = static_cast<unsigned char>(Index());
    const bool scoped = (m_stateFlags & PF_SCOPED) != 0;
    const bool triggers = (m_stateFlags2 & PF2_TRIGGERS_PROXIMITY) != 0;

    // A hidden weapon blocks all buttons but one: use, while the binoculars are up, puts them away
    // and shows the weapon again. The other buttons wait for the next update.
    if (m_stateFlags2 & PF2_WEAPON_HIDDEN) {
        if ((m_stateFlags & PF_BINOCULARS) && g_inputMgr.GetValue(pad, kInputUse) > 0) {
            if (triggers) TriggerActivateMessages(&m_bsgoPlayer, false);
            m_lookAt.Disable();
            m_stateFlags &= ~PF_BINOCULARS;
            SetHideWeapon(false);
            FreeBinocularOverlay();
        }
        return;
    }
    // Use: a press activates the messages of the trigger the player stands in; in co-op the release
    // deactivates them again.
    const bool coop = IsCoopPlay();
    auto readUse = [&] {
        const int use = g_inputMgr.GetValue(pad, kInputUse);
        if (triggers && use > 0) {
            if (coop) DebugMsg("player %d: use pressed in its triggers\n", Index());
            TriggerActivateMessages(&m_bsgoPlayer, false);
        }
        if (triggers && use < 0 && coop) {
            DebugMsg("player %d: use let go in its triggers\n", Index());
            TriggerDeActivateMessages(&m_bsgoPlayer, false);
        }
    };
    const bool mounted = (m_stateFlags & PF_ON_MOUNTED_GUN) != 0;
    // release() below does not test m_pCurrentWeapon for null and relies on this return.
    if (!m_pCurrentWeapon && !mounted) {
        // A co-op player with nothing in hand still uses the triggers it stands in.
        if (coop) readUse();
        return;
    }

    // A running look-at, and a holstered weapon, hold the fire button back.
    const bool held = g_inputMgr.GetValue(pad, kInputFire) > 0 && !m_lookAt.IsActive() &&
                      !(m_stateFlags2 & PF2_HOLSTERED);
    // Taken before the flag is rewritten further down; comparing it with held is what separates a
    // fresh release from a button that was already up.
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
        if (m_fireDelay < 1) {
            // Raised on every update while the button is down, not just on the press.
            TriggerScriptEvent(EVENT_FIRE, nullptr, true);
            // Only ever raises the counter: 5 becomes 12, but a grenade's 25 is not cut short.
            if (coop && m_firingCounter < kFiringCounterShot) m_firingCounter = kFiringCounterShot;
        }
        if (mounted) MountedGunSway(dt);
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

    // While scoped, the remaining buttons and the triggers are ignored. A button 22 still marked
    // as held gets its release event only once the scope is down.
    if (scoped) return;
    if (g_inputMgr.GetValue(pad, kInputButton19) != 0) TriggerScriptEvent(EVENT_BUTTON_19, nullptr, false);
    if (g_inputMgr.GetValue(pad, kInputButton14) != 0) TriggerScriptEvent(EVENT_BUTTON_14, nullptr, false);
    if (g_inputMgr.GetValue(pad, kInputButton18) != 0) TriggerScriptEvent(EVENT_BUTTON_18, nullptr, false);
    if (g_inputMgr.GetValue(pad, kInputButton22) > 0) {
        TriggerScriptEvent(EVENT_BUTTON_22, nullptr, false);
        m_stateFlags2 |= PF2_BUTTON22_HELD;
        // Without a grenade left the button still raises its event but does not count as firing.
        if (coop && m_pGrenade && m_pGrenade->GetLoaded() + m_pGrenade->GetCarried() > 0)
            m_firingCounter = kFiringCounterGrenade;
    } else if (m_stateFlags2 & PF2_BUTTON22_HELD) {
        TriggerScriptEvent(EVENT_BUTTON_22_RELEASED, nullptr, false);
        m_stateFlags2 &= ~PF2_BUTTON22_HELD;
    }
    readUse();
}
