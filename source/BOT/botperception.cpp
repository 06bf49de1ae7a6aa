// What a bot sees and how it fights: the enemy records and the choice of the current enemy, the vision
// test with its body samples, the aiming error, the choice, change and reload of weapons, and firing
// in bursts at an aim point with lead, a swinging error and height rules per kind of target.
#include "source/BOT/botobject.h"

#include "source/BOT/botman.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aistatus.h"
#include "source/ai_core/aitargeting.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/system/debugmsg.h"
#include "lib/system/mathfun.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "source/weapons/weaponparams.h"

#include <algorithm>
#include <cmath>

// The aiming error over time: a damped swing from full error through an overshoot to small wobbles.
const SGraphPair Aim_Response[21] = {
    {0.0f, 1.0f},    {0.2f, 0.906f}, {0.4f, 0.772f}, {0.6f, 0.48f},  {0.8f, 0.171f}, {1.0f, -0.184f}, {1.2f, -0.394f},
    {1.4f, -0.5f},   {1.6f, -0.353f}, {1.8f, -0.2f}, {2.0f, 0.0f},   {2.2f, 0.119f}, {2.4f, 0.0f},    {2.6f, -0.1f},
    {2.8f, 0.0f},    {3.0f, 0.084f}, {3.2f, 0.0f},   {3.4f, -0.1f},  {3.6f, 0.0f},   {3.8f, 0.072f},  {4.0f, -0.044f},
};

bool bBotVision = true;

namespace botperception {

constexpr float kPi = 3.14159265f;
constexpr float kTargetRaise = 0.8f;       // the vision test looks at this height above the feet
constexpr float kMovedSpeed = 0.01f;
constexpr float kRangeWithoutEnemy = 20.0f;
constexpr float kSwitchMargin = 0.1f;
constexpr float kReloadTime = 10.0f;
constexpr float kSwitchTime = 2.0f;
constexpr float kDefaultBulletSpeed = 5.0f;
constexpr float kGunCone = 0.766f;         // cosine of 40 degrees
constexpr float kShotStrength = 255.0f;
constexpr int kRocketKind = 6;

struct VisionSample {
    float offset, height; // sideways, above the feet
};
constexpr VisionSample kStanding[4] = {{0.0f, 1.2f}, {0.0f, 0.1f}, {0.15f, 0.8f}, {-0.15f, 0.8f}};
constexpr VisionSample kCrouching[4] = {{0.0f, 0.8f}, {0.0f, 0.1f}, {0.15f, 0.5f}, {-0.15f, 0.5f}};

// A unit vector; the zero vector stays zero.
CVector3 Unit(const CVector3& v) {
    CVector3 u = v;
    u.Normalize();
    return u;
}

CVector3 Flat(const CVector3& v) {
    return CVector3(v.x, v.y, 0.0f);
}

// A human player on a mounted gun, or a bot manning one.
bool OnMountedGun(CAIObject* ai) {
    ISceneNode* node = ai ? ai->GetSceneNode() : nullptr;
    if (!node) return false;
    if (ai->IsPlayer()) {
        CPlayerObject* player = node->AsPlayerObject();
        return player && player->IsOnMountedGun();
    }
    const CBotObject* bot = node->AsBotObject();
    return bot && bot->m_eState == BOT_STATE_USE_MMG;
}

CPlayerObject* HumanPlayer(CAIObject* ai) {
    ISceneNode* node = ai && ai->IsPlayer() ? ai->GetSceneNode() : nullptr;
    return node ? node->AsPlayerObject() : nullptr;
}

} // namespace botperception

// --- the enemies --------------------------------------------------------------------------------------

void CBotObject::UpdateEnemyInfo(float dt) {
    m_pPreviousEnemy = m_pCurrentEnemy;
    float best = 10000.0f;
    CVector3 me;
    GetPosition(me);
    const float now = GetClock();
    for (int i = 0; i < BOT_ENEMY_RECORDS; ++i) {
        SBotEnemyRecord& record = m_EnemyInfo[i];
        CAIObject* ai = GetEnemyAI(static_cast<unsigned>(i));
        if (record.m_fDamageRate > 0.0f) record.m_fDamageRate -= dt / 60.0f;
        if (!ai || ai == m_pAIObject) continue;
        if (ai->GetAIStatusVar(AISTATUS_DEAD) != 0) {
            record.m_fDamageRate = 0.0f;
            continue;
        }
        if (g_bTeamDM && ai->GetTeam() == GetTeam()) continue;
        CVector3 at;
        ai->GetLocation(&at);
        if (IsObjectInBotFieldOfView(at, VisionRange, botperception::kPi / 4.0f, ai->IsCrouching(), record.m_bInView != 0)) {
            record.m_bInView = 1;
            record.m_vLastKnownPosition = at;
            record.m_fLastSeenTime = now;
            record.m_vVelocity = ai->GetVelocity();
            const CVector3& v = record.m_vVelocity;
            if (v.x > botperception::kMovedSpeed || v.y > botperception::kMovedSpeed || v.z > botperception::kMovedSpeed)
                record.m_fLastMovedTime = now;
            record.m_fSightingDistance = record.m_fEnemyScore = me.Distance(at);
        } else {
            record.m_bInView = 0;
            record.m_fEnemyScore = 1000.0f;
        }
        if (record.m_fDamageRate > 0.0f) {
            if (!record.m_bInView) record.m_fEnemyScore = record.m_fSightingDistance + NONVIS_PENALTY;
            record.m_fEnemyScore -= record.m_fDamageRate * DAMAGE_SCORE_FACTOR;
        }
        if (botperception::OnMountedGun(ai)) record.m_fEnemyScore -= record.m_fSightingDistance * 0.5f;
        if (&record == m_pPreviousEnemy) record.m_fEnemyScore -= 5.0f; // the enemy at the start of the step
        if (record.m_fEnemyScore < best && record.m_fLastSeenTime != -1.0f) {
            m_pCurrentEnemy = &record;
            record.m_pAI = ai;
            best = record.m_fEnemyScore;
        }
    }
}

bool CBotObject::IsObjectInBotFieldOfView(const CVector3& pos, float range, float halfAngle, bool crouching,
                                          bool wasInView) {
    CVector3 from;
    if (m_pAIObject)
        m_pAIObject->GetLocation(&from);
    else
        GetPosition(from);
    if (pos.Distance(from) > range) return false;
    CVector3 look, eye = from;
    if (m_pAIObject) m_pAIObject->GetLookDirection(look, eye);
    CVector3 forward;
    GetForward(forward);
    forward = botperception::Unit(forward);
    if (m_eState == BOT_STATE_USE_MMG) eye = eye + forward * 2.0f;
    const CVector3 v = botperception::Unit(pos + CVector3(0.0f, 0.0f, botperception::kTargetRaise) - eye);
    if (v.Dot(forward) < std::cos(halfAngle)) return false;
    if (!bBotVision) return true;
    const CVector3 side(v.y, -v.x, 0.0f);
    const botperception::VisionSample* table = crouching ? botperception::kCrouching : botperception::kStanding;
    const int samples = wasInView ? 4 : 1;
    for (int k = 0; k < samples; ++k) {
        const botperception::VisionSample& s = table[m_iVisionIndex & 3];
        CVector3 point = pos + CVector3(0.0f, 0.0f, s.height);
        if (s.offset != 0.0f) point = point + side * s.offset;
        if (!g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(eye, point, this, nullptr)) return true;
        m_iVisionIndex = (m_iVisionIndex + 1) & 3;
    }
    return false;
}

void CBotObject::UpdateTargetting() {
    if (!m_pCurrentEnemy) {
        m_fAimOffset = 0.0f;
        return;
    }
    if (!m_pCurrentEnemy->m_bInView) {
        m_fTargetAcquiredTime = 0.0f;
        return;
    }
    const float now = GetClock();
    if (m_fTargetAcquiredTime == 0.0f) m_fTargetAcquiredTime = now;
    float t = now - m_fTargetAcquiredTime;
    if (t > 4.0f) {
        // Past the swing the error keeps cycling through the tail of the curve.
        m_fTargetAcquiredTime += 2.0f;
        t -= 2.0f;
    }
    const float skill = m_Character.m_fAimSkill;
    m_fAimOffset = m_AimResponse.GetValue(t * std::max(skill, 0.75f)) * (1.0f - skill) * g_ftAimOffsetFactor;
}

// --- weapons ------------------------------------------------------------------------------------------

void CBotObject::RateWeapons() {
    float range = botperception::kRangeWithoutEnemy;
    if (m_pCurrentEnemy) {
        range = m_pCurrentEnemy->m_fSightingDistance;
    } else if (m_eState == BOT_STATE_CAMP && m_iCampingPoint >= 0 && m_iCampingPoint < g_BotMan.m_nCampingPoints &&
               m_iCampingPoint < MAX_CAMPING_POINTS) {
        range = g_BotMan.m_CampingPoints[m_iCampingPoint].m_fMaxLookDist;
    }
    int best = -1;
    float bestRating = -1.0f;
    for (int slot = 0; slot < BOT_WEAPON_SLOTS; ++slot) {
        CWeapon* weapon = GetWeapon(slot);
        if (!weapon || weapon->m_weaponKind == BOT_WEAPON_UNRATED || !m_BotWeapons[slot].m_bEnabled) continue;
        const float rating = m_BotWeapons[slot].RateWeapon(weapon, range);
        if (rating > bestRating) {
            bestRating = rating;
            best = slot;
        }
    }
    m_iBestWeapon = best;
}

void CBotObject::ChooseWeapon() {
    if (!CanFireWeapon()) return;
    RateWeapons();
    if (m_iBestWeapon < 0 || m_iBestWeapon == m_currentWeapon) return;
    const float current = m_BotWeapons[m_currentWeapon].m_fRating;
    if (current <= 0.0f || m_BotWeapons[m_iBestWeapon].m_fRating > current + botperception::kSwitchMargin)
        ChangeWeapon(m_iBestWeapon);
}

void CBotObject::ChangeWeapon(int slot) {
    if (slot < 0 || slot >= BOT_WEAPON_SLOTS || !m_BotWeapons[slot].m_bEnabled) return;
    m_currentWeapon = slot;
    const CWeapon* weapon = GetWeapon(slot);
    const char* name = weapon && weapon->m_pProperties ? weapon->m_pProperties->meshName : "";
    DebugMsg("Changed Weapon: -> %.32s\n", name);
    m_fWeaponSwitchTime = GetClock() + botperception::kSwitchTime;
    if (g_bUseWeaponSet) SetCurrentWeapon(slot, 0, false);
}

bool CBotObject::CanFireWeapon() {
    return m_fReloadEndTime < 0.0f && m_fWeaponSwitchTime < 0.0f && m_currentWeapon >= 0 &&
           m_currentWeapon < BOT_WEAPON_SLOTS && m_BotWeapons[m_currentWeapon].m_bEnabled && GetCurrentWeapon() &&
           m_eState != BOT_STATE_USE_MMG;
}

void CBotObject::StartReload() {
    if (CWeapon* weapon = GetCurrentWeapon()) weapon->StartReloading();
    m_fReloadEndTime = GetClock() + botperception::kReloadTime;
    RaiseEvent(BOT_EVENT_RELOAD);
}

// --- firing -------------------------------------------------------------------------------------------

void CBotObject::ShootEnemy() {
    CWeapon* weapon = GetCurrentWeapon();
    if (!m_bFacing || !m_pCurrentEnemy || !weapon || TeammateInLOF(false)) return;
    if (weapon->GetLoaded() == 0 && weapon->GetCarried() != 0) StartReload();
    SetLookTarget(m_pCurrentEnemy->m_vLastKnownPosition);
    const float now = GetClock();
    if (m_fBurstTimer == 0.0f) {
        const float burst = m_Character.m_fBurstFactor;
        if (weapon->m_shootType == WEAPON_SHOOT_HOLD) {
            const float b = BURST_ON * burst;
            m_fBurstTimer = now + MathFunRandomReal(0.33f * b, b);
        } else {
            const float p = BURST_OFF * (1.0f - burst);
            const float interval = weapon->m_pProperties ? static_cast<float>(weapon->m_pProperties->fireInterval) : 0.0f;
            m_fBurstTimer = now + MathFunRandomReal(0.5f * p, p) + interval / 60.0f;
        }
    }
    if (m_fBurstTimer != 0.0f && now >= m_fBurstTimer) m_fBurstTimer = 0.0f;
    BotFireCurrentWeapon();
}

void CBotObject::BotFireCurrentWeapon() {
    CWeapon* weapon = GetCurrentWeapon();
    if (!weapon || !m_pCurrentEnemy) return;
    SBotEnemyRecord& enemy = *m_pCurrentEnemy;
    const WeaponProperties_struct* props = g_WeaponFactory.GetWeaponPropertiesByCRC(weapon->m_crc, nullptr);
    // A missing record or a speed of 0 or less would make the lead infinite or backwards.
    const float speed = props && props->bulletSpeed > 0.0f ? props->bulletSpeed : botperception::kDefaultBulletSpeed;
    const int kind = props ? props->weaponKind : weapon->m_weaponKind;
    const float now = GetClock();

    const CVector3 E = enemy.m_vLastKnownPosition;
    CVector3 P;
    GetPosition(P);
    const float d = E.Distance(P);
    const CVector3 lead = enemy.m_vVelocity * (d / speed + 1.0f);
    const CVector3 u = botperception::Unit(P - E);
    const CVector3 side(u.y, -u.x, u.z);

    const float enemyTerm = (enemy.m_vVelocity.Length() + enemy.m_vVelocity.z) * TargetSpeedFactor + 1.0f;
    const float ownSpeed = m_pAIObject ? m_pAIObject->GetVelocity().Length() : 0.0f;
    const float ownTerm = VelFactor * std::min(ownSpeed, 1.0f) + 1.0f;
    if (ownSpeed > botperception::kMovedSpeed) enemy.m_fLastMovedTime = now;
    const float still = now - enemy.m_fLastMovedTime > (m_Character.m_fAimSkill + 1.0f) * 4.0f && d < MaxStatAimDist
                            ? StationaryAimFactor
                            : 1.0f;
    m_fAimOffset *= enemyTerm * ownTerm * still;
    CVector3 aim = E + lead + side * m_fAimOffset;

    CMatrix emitter;
    GetBulletEmitterMatrix(emitter);
    CVector3 muzzle = emitter.GetPos();
    const bool crouching = enemy.m_pAI && enemy.m_pAI->IsCrouching();
    const float body = crouching ? 0.5f : 1.0f;
    CPlayerObject* player = botperception::HumanPlayer(enemy.m_pAI);
    if (player && player->IsOnMountedGun()) {
        aim.z += 1.0f - MG_AIM_HEIGHT_ADJUST;
    } else if (kind == botperception::kRocketKind) {
        // A rocket aims at the feet unless they are hidden.
        if (!IsPointVisible(&muzzle, &aim)) aim.z += body;
    } else {
        aim.z += body;
        if (player) {
            aim.z += PLAYER_AIM_HEIGHT_ADJUST;
            if (!IsPointVisible(&muzzle, &aim)) aim.z -= PLAYER_AIM_HEIGHT_ADJUST;
        }
    }
    CVector3 dir = aim - muzzle;
    BotFireWeapon(m_currentWeapon, muzzle, dir);
}

bool CBotObject::BotFireWeapon(int slot, CVector3& from, CVector3& dir) {
    CWeapon* weapon = GetWeapon(slot);
    if (!weapon) return false;
    if (m_emitterValid) {
        CMatrix emitter;
        GetBulletEmitterMatrix(emitter);
        weapon->SetFireDirection(botperception::Unit(dir));
        weapon->SetFireOrigin(emitter.GetPos());
        // The trigger changes only when a burst or a pause has run out.
        if (m_fBurstTimer == 0.0f)
            weapon->Shoot(weapon->m_shootType == WEAPON_SHOOT_HOLD ? WEAPON_SHOOT_IDLE : WEAPON_SHOOT_HOLD,
                          botperception::kShotStrength);
        return true;
    }
    CVector3 start = from;
    if (const Prism::Transform* joints = m_skeleton.GetJointTransforms();
        joints && m_gunJoint >= 0 && static_cast<unsigned>(m_gunJoint) < static_cast<unsigned>(m_skeleton.GetJointCount())) {
        CMatrix joint, world;
        for (int i = 0; i < 16; ++i) joint.m[i] = reinterpret_cast<const float*>(&joints[m_gunJoint])[i];
        world.Multiply(joint, m_tmLocalToWorld);
        start = world.GetPos();
    }
    CVector3 forward;
    GetForward(forward);
    forward = botperception::Unit(forward);
    CVector3 aim = botperception::Unit(dir);
    if (aim.LengthSquared() == 0.0f) aim = forward;
    CVector3 reference = forward;
    aim.Constrain(reference, botperception::kGunCone);
    weapon->SetFireOrigin(start);
    weapon->SetFireDirection(aim);
    weapon->Shoot(WEAPON_SHOOT_SELF_REFILL, botperception::kShotStrength);
    return true;
}

bool CBotObject::TeammateInLOF(bool grenade) {
    m_bTeammateInLOF = 0;
    if (!g_bTeamDM || !m_pCurrentEnemy) return false;
    CVector3 P;
    GetPosition(P);
    const CVector3 E = m_pCurrentEnemy->m_vLastKnownPosition;
    const CVector3 line = E - P;
    const float length = line.Length();
    for (CAIObject* ai : g_BotMan.m_pCombatants) {
        if (!ai || ai == m_pAIObject || ai->GetTeam() != GetTeam()) continue;
        CVector3 T;
        ai->GetLocation(&T);
        if (grenade && m_pAIObject) {
            CVector3 target;
            m_pAIObject->GetTargeting()->GetModifiedTargetPosition(target);
            if (T.DistanceSquared(target) < 100.0f) return true;
        }
        // Between the bot and the enemy, and close to the line between them. A line of no length
        // blocks nothing.
        const CVector3 flatLine = botperception::Flat(line);
        if (flatLine.Dot(botperception::Flat(T - P)) > 0.0f && botperception::Flat(T - E).Dot(flatLine) < 0.0f &&
            length > 0.0f && (T - P).Cross(line).Length() / length < MIN_DIST_FROM_LOF) {
            m_bTeammateInLOF = 1;
            return true;
        }
    }
    return false;
}

bool CBotObject::IsPointVisible(CVector3* a, CVector3* b) {
    return a && b && !g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(*a, *b, this, nullptr);
}
