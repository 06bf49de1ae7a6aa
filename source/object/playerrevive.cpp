// The co-op revival: a fallen player waits five seconds after its death sequence, watching its
// partner, then comes back beside the partner (or at the player start the level script linked to
// it) unless the partner is down or pinned down; the co-op end of the death sequence decides
// whether the level is lost or the wait begins.
#include "source/object/playerobject.h"

#include "source/ai_script/bsobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/fader.h"
#include "source/input/inputmanager.h"
#include "source/object/animatedplayer.h"
#include "source/object/playerweapon.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

namespace player_revive {

constexpr float kReviveFadeTicks = 60.0f;
constexpr float kReviveFlashFall = 15.0f;
constexpr float kBodyFadeInSeconds = 0.5f;
constexpr float kBodyFadeOutSeconds = 2.5f;
constexpr int kStartMissingMessages = 4;
// The one weapon whose reload is left alone while it still has rounds loaded: it reloads a whole
// clip at a time and only once empty.
const char* const kClipReloadWeapon = "PlayerM1Garand";

// First flag word: what a revival clears and sets; crouching goes only off a prop.
constexpr u32 kReviveClears = CPlayerObject::PF_AIM_MODE_PREVIOUS | CPlayerObject::PF_CLIMBING |
                              CPlayerObject::PF_HEIGHT_TRANSITION | CPlayerObject::PF_ON_PATH |
                              CPlayerObject::PF_FALLING | CPlayerObject::PF_ON_MOUNTED_GUN | CPlayerObject::PF_MOUNTING |
                              CPlayerObject::PF_MECH_MOUNTED | CPlayerObject::PF_SCOPED | CPlayerObject::PF_LEANING |
                              CPlayerObject::PF_FORCE_PENDING;
constexpr u32 kReviveSets = CPlayerObject::PF_GRAVITY;
// Second flag word: the dead bit stays until the revival's last step.
constexpr u32 kReviveClears2 = CPlayerObject::PF2_WEAPON_HIDDEN | CPlayerObject::PF2_MOTION_SHAKE |
                               CPlayerObject::PF2_TURRET_TURNING | CPlayerObject::PF2_AIM_BLOCKED |
                               CPlayerObject::PF2_SUPER_AIM_MODE | CPlayerObject::PF2_BUTTON22_HELD |
                               CPlayerObject::PF2_FIRE_HELD | CPlayerObject::PF2_INVINCIBLE |
                               CPlayerObject::PF2_HOLSTERED;
constexpr u32 kReviveSets2 = CPlayerObject::PF2_INPUT_ENABLED | CPlayerObject::PF2_FALLING_DAMAGE |
                             CPlayerObject::PF2_FIRST_STEP | CPlayerObject::PF2_CAN_CROUCH |
                             CPlayerObject::PF2_TRIGGERS_PROXIMITY;

// Both actuators of both pads stop.
void StopAllRumble() {
    for (unsigned char port = 0; port < 2; ++port)
        for (unsigned char actuator = 0; actuator < 2; ++actuator)
            g_inputMgr.SetFeedback(port, 0, actuator, 0.0f, 1.0f);
}

// The first player start (by child type, in trigger order) whose "ID" is `id`; null when none is.
TriggerObject* FindStartWithID(int id) {
    for (int i = 0; i < g_pNumTriggers; ++i) {
        TriggerObject& trigger = g_pTriggerObjects[i];
        if (trigger.GetChildType() == PLAYER_START_CHILD_TYPE && trigger.GetInt("ID") == id) return &trigger;
    }
    return nullptr;
}

} // namespace player_revive

using namespace player_revive;

CPlayerObject* CPlayerObject::GetPartner() const {
    CPlayerObject* partner = g_scene.GetPlayer(Index() ^ 1);
    return partner == this ? nullptr : partner;
}

bool CPlayerObject::DeathEndsLevel(const CPlayerObject& partner) const {
    const u32 mine = m_stateFlags;
    const u32 theirs = partner.m_stateFlags;
    const bool caseA = (mine & PF_ON_MOUNTED_GUN) && (mine & PF_MECH_MOUNTED) && (theirs & PF_ATTACHED) &&
                       !(theirs & PF_ON_MOUNTED_GUN);
    const bool caseB = (mine & PF_MECH_MOUNTED) && !(mine & PF_ATTACHED) && !(theirs & (PF_MECH_MOUNTED | PF_ATTACHED));
    return caseA || caseB;
}

void CPlayerObject::UpdateRespawnTimer(float dt) {
    const bool wasDue = m_respawnTimer > REVIVE_TICKS;
    m_respawnTimer += dt;
    if (!(m_respawnTimer > REVIVE_TICKS)) return;
    CPlayerObject* partner = GetPartner();
    // Alone in the level there is nobody to wait for.
    if (!partner) {
        Revive();
        return;
    }
    const bool loneVehicleGunner = (m_stateFlags & PF_MECH_MOUNTED) && !(m_stateFlags & PF_ATTACHED);
    if (!partner->IsDead() &&
        (g_scene.GetNoAITargetingPlayer(partner, REVIVE_ENEMY_RANGE) <= REVIVE_MAX_ENEMIES || loneVehicleGunner)) {
        Revive();
        return;
    }
    if (!wasDue) DebugMsg("player %d: revival held back\n", Index());
    m_respawnTimer = REVIVE_HELD_TICKS;
    CVector3 at;
    partner->GetPosition(at);
    SetPosition(at);
}

void CPlayerObject::EndCoopDeathSequence() {
    CPlayerObject* partner = GetPartner();
    if (partner && (partner->IsDead() || DeathEndsLevel(*partner))) {
        StopAllRumble();
        TriggerScriptEvent(EVENT_DEATH_ENDED, nullptr, false);
    } else {
        DebugMsg("player %d waits for revival\n", Index());
        CFader::FadeOut(CFader::CLEAR, 0.0f, true, 0);
        if (m_pAnimatedPlayer) m_pAnimatedPlayer->FadeOut(kBodyFadeOutSeconds);
        StopAllRumble();
        m_hud.SetCompassState(INTERFACE_NORMAL);
    }
    m_respawnTimer = 0.0f;
}

void CPlayerObject::ResetStateForRevival() {
    m_pCurrentWeapon = nullptr;
    m_currentWeaponCrc = 0;
    m_pLastMountedGun = nullptr;
    m_fireDelay = 0;

    m_stateFlags &= ~kReviveClears;
    m_stateFlags |= kReviveSets;
    if (!(m_stateFlags & PF_ATTACHED)) {
        m_stateFlags &= ~PF_CROUCHED;
        m_forcedCrouch = 0;
    }
    m_stateFlags2 &= ~kReviveClears2;
    m_stateFlags2 |= kReviveSets2;

    m_fieldOfView = m_zoom = COOP_FOV;
    m_fovRate = 0.0f;
    m_pitch = 0.0f;
    m_leanAnchor.Set(0.0f, 0.0f, 0.0f);
    m_firingCounter = 0;
    m_shoulderClimbPlatformActive = 0;
    m_vehicleGunRecoil = VehicleGunRecoil{};
    m_movementState = 0;
    m_speedDamping = 1.0f;
    m_pendingKick = m_pendingSpread = m_accumulatedKick = m_previousPitch = 0.0f;
    m_fallStart = 0.0f;
    m_footstepTimer = 0.0f;
    m_landingCountdown = 0;
    m_surfaceSound = DEFAULT_SURFACE_SOUND;
    m_localVelocity.Set(0.0f, 0.0f, 0.0f);
    m_worldVelocity.Set(0.0f, 0.0f, 0.0f);
    g_inputMgr.SetBlockVibrations(false, static_cast<unsigned char>(GetController()));
}

void CPlayerObject::RearmForRevival(CPlayerWeaponObject* heldBefore, u32 heldCrc) {
    InitMultiplayer(Gameloop_CoopPlayerRecord(Index()), true);
    if (heldBefore && m_pCurrentWeapon != heldBefore) CycleWeapon(1, heldCrc);
    CWeapon* weapon = m_pCurrentWeapon ? m_pCurrentWeapon->m_pWeapon : nullptr;
    const WeaponProperties_struct* record = weapon ? weapon->m_pProperties : nullptr;
    if (!record || weapon->GetCarried() <= 0 || weapon->GetLoaded() == record->clipSize) return;
    const bool clipReload = static_cast<u32>(record->crc) == GetStringCRC(kClipReloadWeapon);
    if (clipReload && weapon->GetLoaded() > 0) return;
    weapon->DoneReloading();
}

void CPlayerObject::PlaceForRevival(CPlayerObject* partner) {
    if (m_respawnStartPointID == -1) {
        // Without a partner the player comes back where it lies.
        if (partner) Catchup(partner, false);
        return;
    }
    if (TriggerObject* start = FindStartWithID(m_respawnStartPointID)) {
        CMatrix m;
        start->GetMatrix(m);
        SetTMLocalToWorld(m);
        return;
    }
    for (int i = 0; i < kStartMissingMessages; ++i)
        DebugMsg("Could not find a start point with ID %d to forcewarp to.\n", m_respawnStartPointID);
    if (partner) CatchupIgnoringStartPoint(partner, false);
}

void CPlayerObject::Revive() {
    CPlayerObject* partner = GetPartner();
    CPlayerWeaponObject* heldBefore = m_pCurrentWeapon;
    const u32 heldCrc = m_currentWeaponCrc;

    SetHealthMax();
    ResetMotionState();
    ResetStateForRevival();
    RearmForRevival(heldBefore, heldCrc);

    TriggerScriptEvent(EVENT_REVIVED, nullptr, false);
    m_spawnProtection = SPAWN_PROTECTION_TICKS;
    if (BSObject* script = GetScriptObject()) BSObjectTriggerEvent(script, EVENT_MOVEMENT_STATE, nullptr, nullptr, false);

    PlaceForRevival(partner);

    const int own = Index();
    CFader::FadeIn(CFader::CLEAR, kReviveFadeTicks, false, own);
    m_stateFlags2 &= ~PF2_FROZEN;
    m_respawnTimer = 0.0f;
    CFader::Flash(CFader::WHITE, 0.0f, kReviveFlashFall, false, own);
    if (m_pAnimatedPlayer) m_pAnimatedPlayer->FadeIn(kBodyFadeInSeconds);

    const CVector3 p = m_tmLocalToWorld.GetPos();
    DebugMsg("player %d revived at (%.2f, %.2f, %.2f)\n", own, static_cast<double>(p.x), static_cast<double>(p.y),
             static_cast<double>(p.z));
}
