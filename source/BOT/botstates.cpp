// The bot's state machine: the handler tables, state changes, and the states Dead, Goto, Chase,
// Retreat, Camp, UseMMG and Recover (Combat is in botcombat.cpp).
#include "source/BOT/botobject.h"

#include "source/BOT/botman.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/areapathnode.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/staticobject.h"
#include "lib/system/mathfun.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace botstates {

constexpr float kPi = 3.14159265f;

float WrapPi(float a) {
    while (a > kPi) a -= 2.0f * kPi;
    while (a < -kPi) a += 2.0f * kPi;
    return a;
}

CVector3 Position(const ISceneNode& node) {
    CVector3 p;
    node.GetPosition(p);
    return p;
}

float Random01() {
    return MathFunRandomReal(0.0f, 1.0f);
}

MMG_Info* Gun(const CBotObject& bot) {
    return bot.m_iMMGIndex >= 0 && bot.m_iMMGIndex < g_BotMan.m_nMMG && bot.m_iMMGIndex < MAX_MMG
                   ? &g_BotMan.m_MMG[bot.m_iMMGIndex]
                   : nullptr;
}

CampingPoint* Camp(const CBotObject& bot) {
    return bot.m_iCampingPoint >= 0 && bot.m_iCampingPoint < g_BotMan.m_nCampingPoints &&
                           bot.m_iCampingPoint < MAX_CAMPING_POINTS
                   ? &g_BotMan.m_CampingPoints[bot.m_iCampingPoint]
                   : nullptr;
}

} // namespace botstates

// --- the framework --------------------------------------------------------------------------------------

void CBotObject::InitStates() {
    m_Update[BOT_STATE_DEAD] = &CBotObject::BS_Dead;
    m_Update[BOT_STATE_GOTO] = &CBotObject::BS_Goto;
    m_Update[BOT_STATE_COMBAT] = &CBotObject::BS_Combat;
    m_Update[BOT_STATE_RETREAT] = &CBotObject::BS_Retreat;
    m_Update[BOT_STATE_CHASE] = &CBotObject::BS_Chase;
    m_Update[BOT_STATE_USE_MMG] = &CBotObject::BS_UseMMG;
    m_Update[BOT_STATE_CAMP] = &CBotObject::BS_Camp;
    m_Update[BOT_STATE_RECOVER] = &CBotObject::BS_Recover;
    m_Enter[BOT_STATE_DEAD] = &CBotObject::BS_Enter_Dead;
    m_Enter[BOT_STATE_GOTO] = &CBotObject::BS_Enter_Goto;
    m_Enter[BOT_STATE_COMBAT] = &CBotObject::BS_Enter_Combat;
    m_Enter[BOT_STATE_RETREAT] = &CBotObject::BS_Enter_Retreat;
    m_Enter[BOT_STATE_CHASE] = &CBotObject::BS_Enter_Chase;
    m_Enter[BOT_STATE_USE_MMG] = &CBotObject::BS_Enter_UseMMG;
    m_Enter[BOT_STATE_CAMP] = &CBotObject::BS_Enter_Camp;
    m_Enter[BOT_STATE_RECOVER] = &CBotObject::BS_Enter_Recover;
    for (StateHook& exit : m_Exit) exit = nullptr;
    m_Exit[BOT_STATE_USE_MMG] = &CBotObject::BS_Exit_UseMMG;
    m_Exit[BOT_STATE_CAMP] = &CBotObject::BS_Exit_Camp;
    m_bNeedsAmmo = m_bNeedsWeapon = 0;
    m_fNeedsHealth = 0.0f;
    m_eState = BOT_STATE_DEAD;
    // A new bot begins dead, waiting to respawn; it did not die, so it leaves no weapon behind at
    // the place it was made.
    m_bStatesStarting = 1;
    m_iLastSelfChangeState = -1; // a new bot's first change is always logged
    ChangeState(BOT_STATE_DEAD, "Begin");
    m_bStatesStarting = 0;
}

void CBotObject::ChangeState(eBotState state, const char* reason) {
    if (state < 0 || state >= BOT_NUM_STATES) return;
    std::string why = reason ? reason : "";
    if (!why.empty() && why.back() == '\n') why.pop_back();
    const u32 reasonCrc = GetStringCRC(why.c_str());
    // Repeated: made again on this or the bot's previous thinking frame (a bot thinks every second
    // frame). The same change after a while (a goal reached at the end of a walk) is news again.
    const bool repeated = state == m_eState && state == m_iLastSelfChangeState && reasonCrc == m_uLastSelfChangeReason &&
                          g_logicalFrameNum - m_iLastSelfChangeFrame <= 2;
    if (!repeated)
        DebugMsg("Bot %d: %s -> %s (%s)\n", m_iBotNumber, BotStateName(m_eState), BotStateName(state), why.c_str());
    m_iLastSelfChangeState = state == m_eState ? int(state) : -1;
    m_uLastSelfChangeReason = reasonCrc;
    m_iLastSelfChangeFrame = g_logicalFrameNum;
    if (m_eState >= 0 && m_eState < BOT_NUM_STATES && m_Exit[m_eState]) (this->*m_Exit[m_eState])();
    m_eState = state;
    if (m_Enter[state]) (this->*m_Enter[state])();
    m_fStateEntryTime = GetClock();
}

void CBotObject::ProcessState() {
    if (m_pCurrentEnemy && m_pCurrentEnemy->m_pAI && m_pCurrentEnemy->m_pAI->GetAIStatusVar(AISTATUS_DEAD) != 0)
        m_pCurrentEnemy = nullptr;
    if (m_eState >= 0 && m_eState < BOT_NUM_STATES && m_Update[m_eState]) (this->*m_Update[m_eState])();
    StealthLook();
}

void CBotObject::StealthLook() {
    if (m_eState != BOT_STATE_GOTO && m_eState != BOT_STATE_RETREAT && m_eState != BOT_STATE_CHASE) return;
    if (!m_bLookAlongPath || !m_pAIObject || m_pAIObject->GetAreaPathFinding()->m_iBotJumpState != 0) return;
    CAreaPathNode* area = GetCurrentPathNode();
    if (!area) return;
    CVector3 position = botstates::Position(*this);
    CVector3 d(m_vMoveTarget.x - position.x, m_vMoveTarget.y - position.y, 0.0f);
    d.Normalize();
    CVector3 look;
    const int index = AIPathFinding::GetIndexByPathNode(area);
    if (index >= 0 && StealthLook2(static_cast<short>(index), d, position, look)) m_vLookTarget = position + look * LookDist;
}

bool CBotObject::GoalReached() {
    if (!FollowingAStar()) return true;
    CAIAreaPathFinding* walker = m_pAIObject->GetAreaPathFinding();
    CVector3 me;
    m_pAIObject->GetLocation(&me);
    const float radius2 = m_iGoalType == BOT_GOAL_FOLLOW ? 9.0f : 0.25f;
    if (walker->m_bFinalLeg && walker->m_vDestination.DistanceSquaredXY(me) < radius2) return true;
    if (m_iGoalType == BOT_GOAL_ASSIST) return !m_pTeammate || !m_pTeammate->m_pCurrentEnemy;
    return false;
}


// --- Dead -------------------------------------------------------------------------------------------

void CBotObject::BS_Enter_Dead() {
    SetMoveState(BOT_MOVE_STOP);
    StopAStar();
    if (m_pAIObject) m_pAIObject->SetAIStatusVar(AISTATUS_DEAD, 1);
    m_bNeedsAmmo = m_bNeedsWeapon = 0;
    m_fNeedsHealth = 0.0f;
    m_iCampingPoint = -1;
    m_fRespawnTime = GetClock() + RESPAWN_DELAY;
    if (!m_bStatesStarting) DropMPDumpObject();
}

int CBotObject::BS_Dead() {
    const float now = GetClock();
    if (now > m_fRespawnTime - RESPAWN_DELAY + DEATH_DELAY) {
        CVector3 p = botstates::Position(*this);
        if (p.z != -1000.0f) {
            p.z = -1000.0f;
            SetPosition(p);
        }
    }
    if (now > m_fRespawnTime && Respawn()) {
        ClearBotData();
        ChangeState(BOT_STATE_GOTO, "ReSpawn");
    }
    return 0;
}

// --- Goto and Chase ---------------------------------------------------------------------------------

void CBotObject::BS_Enter_Goto() {
    SetMoveState(BOT_MOVE_RUN);
    SetNewObjectivePos();
    m_CoverData.m_iVertex = -1;
}

int CBotObject::BS_Goto() {
    const float now = GetClock();
    SetMoveState(m_bFacing || now - m_fStateEntryTime > 3.0f ? BOT_MOVE_RUN : BOT_MOVE_STOP);
    if (EnemyInView()) {
        SetLookTarget(m_pCurrentEnemy->m_vLastKnownPosition);
        FireAtEnemy();
    } else {
        LookAlongPath();
        if (m_eState == BOT_STATE_GOTO && now - m_fSoundTime < LookToSoundTime) SetLookTarget(m_vSoundPosition);
    }
    CVector3 me;
    if (m_pAIObject) m_pAIObject->GetLocation(&me);
    const CVector3 walkGoal = m_pAIObject ? m_pAIObject->GetAreaPathFinding()->m_vDestination : me;
    if (m_iGoalType == BOT_GOAL_ASSIST && m_pTeammate && walkGoal.DistanceSquared(me) < 100.0f) {
        if (m_pTeammate->m_pCurrentEnemy) SetLookTarget(m_pTeammate->m_pCurrentEnemy->m_vLastKnownPosition);
    } else if (g_bTeamDM && (m_iGoalType == BOT_GOAL_CAMP || m_iGoalType == BOT_GOAL_EXPLORE || m_iGoalType == BOT_GOAL_MMG)) {
        if (--m_iDecisionCountdown <= 0) {
            m_iDecisionCountdown = 30;
            if (AssistTeammate()) return 0;
        }
    }
    if (m_iGoalType == BOT_GOAL_FOLLOW) {
        const int jumpState = m_pAIObject ? m_pAIObject->GetAreaPathFinding()->m_iBotJumpState : 0;
        if (--m_iDecisionCountdown <= 0 && jumpState == 0) {
            m_iDecisionCountdown = 90;
            if (!CalcAStarPath(GetFollowTeammatePos(), nullptr)) {
                ChangeState(BOT_STATE_GOTO, "Follow Teammate failed");
                return 0;
            }
        }
    }
    if (GoalReached()) {
        if (m_iGoalType == BOT_GOAL_CAMP)
            m_iMMGIndex = -1;
        else
            m_iCampingPoint = -1;
        if (m_iGoalType == BOT_GOAL_MMG)
            ChangeState(BOT_STATE_USE_MMG, "Using MMG");
        else if (m_iGoalType == BOT_GOAL_CAMP)
            ChangeState(BOT_STATE_CAMP, "Reached camping spot");
        else
            ChangeState(BOT_STATE_GOTO, "Reached Goal");
        return 0;
    }
    if (m_bHitEvent) {
        ChangeState(BOT_STATE_COMBAT, "Hit by Bullet");
    } else if (m_bHeardSoundEvent && m_eState == BOT_STATE_CHASE && m_pCurrentEnemy) {
        m_pCurrentEnemy->m_vLastKnownPosition = m_vSoundPosition;
        ChangeState(BOT_STATE_CHASE, "Chase- Heard Sound");
    } else if (EnemyInView()) {
        ChangeState(BOT_STATE_COMBAT, "Enemy Spotted");
    } else if (m_iGoalType == BOT_GOAL_MMG && botstates::Gun(*this) && botstates::Gun(*this)->IsInUse()) {
        ChangeState(BOT_STATE_GOTO, "Target MMG in use");
    } else if (m_iGoalType == BOT_GOAL_CAMP && m_iCampingPoint >= 0 &&
               g_BotMan.CampingPointInUseByTeammate(this, m_iCampingPoint)) {
        ChangeState(BOT_STATE_GOTO, "Target Camping Point in use");
    }
    return 0;
}

void CBotObject::BS_Enter_Chase() {
    if (!m_pCurrentEnemy) {
        ChangeState(BOT_STATE_GOTO, "EnemyDead");
        return;
    }
    SetMoveState(BOT_MOVE_RUN);
    m_iGoalType = BOT_GOAL_CHASE;
    CalcAStarPath(m_pCurrentEnemy->m_vLastKnownPosition, nullptr);
    m_CoverData.m_iVertex = -1;
}

int CBotObject::BS_Chase() {
    LookAlongPath();
    return BS_Goto();
}

// --- Retreat ----------------------------------------------------------------------------------------

void CBotObject::BS_Enter_Retreat() {
    SetMoveState(BOT_MOVE_RUN);
    m_CoverData.m_iVertex = -1;
    if (!m_pCurrentEnemy) {
        ChangeState(BOT_STATE_GOTO, "EnemyDead");
        return;
    }
    m_vRetreatLookPoint = m_pCurrentEnemy->m_vLastKnownPosition;
}

int CBotObject::BS_Retreat() {
    if (!m_pCurrentEnemy) {
        ChangeState(BOT_STATE_GOTO, "EnemyDead");
        return 0;
    }
    const float now = GetClock();
    if (m_onFloor && EnemyInView()) {
        float chance = m_Character.m_fJumpTendency;
        if (IsCurrentWeaponReloading()) chance *= 10.0f;
        if (MathFunRandomReal(0.0f, 30.0f) < chance) Jump();
    }
    float grenadeWeight = 0.0f;
    if (EnemyInView() || m_pCurrentEnemy->m_fDamageRate > 0.0f) {
        SetLookTarget(m_pCurrentEnemy->m_vLastKnownPosition);
        m_vRetreatLookPoint = m_pCurrentEnemy->m_vLastKnownPosition;
        grenadeWeight = 1.0f;
    } else if (now - m_pCurrentEnemy->m_fLastSeenTime < LookHoldTime) {
        SetLookTarget(m_vRetreatLookPoint);
        const CVector3 me = botstates::Position(*this);
        if (!::IsPointVisible(me, m_vRetreatLookPoint)) m_vRetreatLookPoint = me;
        grenadeWeight = 5.0f;
    } else {
        LookAlongPath();
    }
    SetMoveState(BOT_MOVE_RUN);
    if (EnemyInView()) FireAtEnemy();
    if (CanThrowGrenade() && grenadeWeight != 0.0f &&
        MathFunRandomReal(0.0f, static_cast<float>(MaxGrenadeChance)) < grenadeWeight * m_Character.m_fGrenadeUse)
        ThrowGrenade();
    if (!m_bNeedsAmmo && !m_bNeedsWeapon && m_fNeedsHealth == 0.0f)
        ChangeState(EnemyInView() ? BOT_STATE_COMBAT : BOT_STATE_GOTO, "Got Pickup");
    else if (GoalReached())
        ChangeState(EnemyInView() ? BOT_STATE_COMBAT : BOT_STATE_GOTO, "Failed to get Pick Up?");
    return 0;
}

// --- Camp -------------------------------------------------------------------------------------------

void CBotObject::SetCampingLookat() {
    CampingPoint* point = botstates::Camp(*this);
    if (!point || point->m_uLookatCount == 0) return;
    const int count = point->m_uLookatCount;
    int i = static_cast<int>(static_cast<unsigned>(MathFunRandomUI32Raw()) % static_cast<unsigned>(count));
    if (i == m_iLastLookat && count > 1) i = (i + 1) % count;
    m_iLastLookat = i;
    const LookAtPoint& look = point->GetLookat(static_cast<unsigned char>(i));
    SetLookTarget(look.m_vPosition);
    m_fNextLookTime = GetClock() + look.m_fWeight * MathFunRandomReal(0.0f, LOOK_TIME) + 1.0f;
}

bool CBotObject::BoredOfWaiting() {
    const float now = GetClock();
    if (m_pCurrentEnemy && m_pCurrentEnemy->m_fLastSeenTime >= m_fStateEntryTime)
        return now - m_pCurrentEnemy->m_fLastSeenTime > m_fBoredomTime;
    return now - m_fStateEntryTime > m_fBoredomTime;
}

void CBotObject::BS_Enter_Camp() {
    SetMoveState(BOT_MOVE_STOP);
    SetCampingLookat();
    const CampingPoint* point = botstates::Camp(*this);
    const int height = point ? point->m_uStandHeight : 0;
    if (height == 0)
        m_bCrouch = 1;
    else if (height == 2)
        m_bCrouch = 0;
    else
        m_bCrouch = botstates::Random01() < m_Character.m_fCrouchTendency ? 1 : 0;
}

void CBotObject::BS_Exit_Camp() {
    m_bCrouch = 0;
}

int CBotObject::BS_Camp() {
    const float now = GetClock();
    if (EnemyInView()) {
        SetLookTarget(m_pCurrentEnemy->m_vLastKnownPosition);
        FireAtEnemy();
        m_fNextLookTime = -1.0f;
    } else if (now - m_fSoundTime < LookToSoundTime) {
        SetLookTarget(m_vSoundPosition);
    } else {
        if (m_fNextLookTime == -1.0f && m_pCurrentEnemy) {
            SetLookTarget(EstimateEnemyPosition());
            m_fNextLookTime = now + MathFunRandomReal(2.0f, 7.0f);
        }
        if (now > m_fNextLookTime) SetCampingLookat();
    }
    if (WantToRetreat())
        ChangeState(BOT_STATE_RETREAT, "Combat Retreat");
    else if (m_bHitEvent && !EnemyInView())
        ChangeState(BOT_STATE_COMBAT, "Shot by out-of-view enemy\n");
    else if (BoredOfWaiting())
        ChangeState(BOT_STATE_GOTO, "Bored of waiting\n");
    else if (WithinGrenadeBlastRadius())
        ChangeState(BOT_STATE_COMBAT, "Grenade in range!\n");
    return 0;
}

// --- UseMMG -----------------------------------------------------------------------------------------

void CBotObject::BS_Enter_UseMMG() {
    m_fStateEntryTime = GetClock();
    MMG_Info* gun = botstates::Gun(*this);
    if (!gun || !gun->m_pGun) {
        // Nothing to man: walk on.
        ChangeState(BOT_STATE_GOTO, "No MMG");
        return;
    }
    gun->SetInUse(true);
    RaiseEvent(BOT_EVENT_MMG_ON);
    SetMoveState(BOT_MOVE_STOP);
    m_bRightHandInactive = 1;
    SetAttachPointActive(kRightHandPoint, false); // the hand weapon is put aside
    CMatrix m;
    gun->m_pGun->GetTMLocalToWorld(m);
    SetLookTarget(m.GetPos() + m.GetFront());
    m_fNextLookTime = -1.0f;
}

void CBotObject::BS_Exit_UseMMG() {
    if (!m_bRightHandInactive) return; // the gun was never manned
    m_bRightHandInactive = 0;
    SetAttachPointActive(kRightHandPoint, true);
    if (MMG_Info* gun = botstates::Gun(*this)) gun->SetInUse(false);
    RaiseEvent(BOT_EVENT_MMG_OFF);
    m_fReloadEndTime = -1.0f;
}

int CBotObject::BS_UseMMG() {
    MMG_Info* gun = botstates::Gun(*this);
    if (!gun || !gun->m_pGun) {
        ChangeState(BOT_STATE_GOTO, "No MMG");
        return 0;
    }
    const float now = GetClock();
    CVector3 me = botstates::Position(*this);
    me.x = gun->m_vStandPoint.x;
    me.y = gun->m_vStandPoint.y;
    SetPosition(me);
    const CVector3 stand(gun->m_vStandPoint.x, gun->m_vStandPoint.y, me.z);
    CVector3 pivot = botstates::Position(*gun->m_pGun);
    if (gun->m_pTrigger) gun->m_pTrigger->GetPosition(pivot);

    bool aimed = false, tracking = false;
    float yaw = 0.0f, pitch = 0.0f, gunPitch = 0.0f;
    if (EnemyInView()) {
        const CVector3 aim = m_pCurrentEnemy->m_vLastKnownPosition + m_pCurrentEnemy->m_vVelocity * MMGLead +
                             CVector3(0.0f, 0.0f, MG_AimHeight);
        CVector3 right;
        GetRightward(right);
        const float offset = m_fAimOffset * MMG_Aim_Factor * std::max(m_pCurrentEnemy->m_fSightingDistance, g_ftMinAimDist);
        if (m_pAIObject) m_pAIObject->GetTargeting()->SetLastSeenTargetPosition(aim + right * offset);
        const CVector3 d = aim - stand;
        yaw = std::atan2(-d.x, d.y);
        pitch = std::atan2(d.z, d.Length());
        gunPitch = pitch;
        aimed = tracking = true;
        if (!TeammateInLOF(false)) m_bMMGFire = 1;
    } else if (now - m_fSoundTime < LookToSoundTime) {
        yaw = std::atan2(-(m_vSoundPosition.x - stand.x), m_vSoundPosition.y - stand.y);
        aimed = tracking = true;
    } else if (now > m_fNextLookTime) {
        if (m_pCurrentEnemy && m_pCurrentEnemy->m_fLastSeenTime >= 0.0f &&
            MathFunRandomReal(0.0f, std::max(now - m_pCurrentEnemy->m_fLastSeenTime, 0.0f)) < 2.0f) {
            const CVector3& p = m_pCurrentEnemy->m_vLastKnownPosition;
            yaw = std::atan2(-(p.x - stand.x), p.y - stand.y);
        } else {
            yaw = gun->m_fBaseYaw + MathFunRandomReal(-0.5f * gun->m_fMaxHAngle, 0.5f * gun->m_fMaxHAngle);
        }
        m_fNextLookTime = now + MathFunRandomReal(1.0f, 4.0f);
        aimed = true;
    }
    bool outOfCone = false;
    if (aimed) {
        float dy = botstates::WrapPi(yaw - gun->m_fBaseYaw);
        float dp = botstates::WrapPi(pitch - gun->m_fBasePitch);
        if (std::fabs(dy) > gun->m_fMaxHAngle) {
            dy = std::clamp(dy, -gun->m_fMaxHAngle, gun->m_fMaxHAngle);
            outOfCone = true;
        }
        if (std::fabs(dp) > gun->m_fMaxVAngle) {
            dp = std::clamp(dp, -gun->m_fMaxVAngle, gun->m_fMaxVAngle);
            outOfCone = true;
        }
        CVector3 look(0.0f, 10.0f, 0.0f);
        look.RotateAboutX(gun->m_fBasePitch + dp);
        look.RotateAboutZ(gun->m_fBaseYaw + dy);
        m_vLookTarget = stand + look;
        m_bLookAlongPath = 0;
    }
    m_bMMGOutOfCone = outOfCone ? 1 : 0;
    CMatrix rx, rz, m;
    rx.BuildRotX(gunPitch);
    rz.BuildRotZ(m_yaw);
    m.Multiply(rx, rz);
    m.SetPos(pivot);
    gun->m_pGun->SetTMLocalToWorld(m);

    if (WithinGrenadeBlastRadius())
        ChangeState(BOT_STATE_COMBAT, "Grenade in range!\n");
    else if (outOfCone && tracking)
        ChangeState(BOT_STATE_COMBAT, "Enemy outside firecone\n");
    else if (BoredOfWaiting())
        ChangeState(BOT_STATE_GOTO, "Bored of waiting\n");
    else if (m_bHitEvent && !EnemyInView())
        ChangeState(BOT_STATE_COMBAT, "Shot by out-of-view enemy\n");
    else if (GetHealthPercent() < 50.0f && GetHealth() < m_fDamageRate + 25.0f)
        ChangeState(BOT_STATE_COMBAT, "Low Health!");
    return 0;
}

// --- Recover ----------------------------------------------------------------------------------------

void CBotObject::BS_Enter_Recover() {
    StopAStar();
    if (m_pAIObject) m_pAIObject->GetAreaPathFinding()->m_iBotJumpState = 0;
    SetMoveState(BOT_MOVE_RUN);
    m_vRecoverLastPos = botstates::Position(*this);
    m_uStuckCount = 0;
    m_iMovingFrames = 0;
    CVector3 forward;
    GetForward(forward);
    m_vMoveTarget = m_vRecoverLastPos + forward;
    m_pRecoverStartArea = m_pAIObject && m_pAIObject->GetAreaPathFinding()->m_bOnNetwork ? GetCurrentPathNode() : nullptr;
}

int CBotObject::BS_Recover() {
    ++m_uStuckCount;
    if (m_iBumpHold != 0) {
        --m_iBumpHold;
        m_uStuckCount = 0;
    }
    if (m_uStuckCount > static_cast<unsigned>(DEATH_COUNT)) {
        RaiseHitEvent(100.0f);
        return 0;
    }
    CVector3 p = botstates::Position(*this);
    if (m_pAIObject) m_pAIObject->GetLocation(&p);
    CVector3 f;
    GetForward(f);
    const float moved = std::sqrt(p.DistanceSquaredXY(m_vRecoverLastPos));
    if (moved < 0.75f * BOT_RUNSPEED) {
        f.RotateAboutZ(ROT_STEP);
        m_vMoveTarget = p - f;
        m_vLookTarget = p + f;
    } else {
        ++m_iMovingFrames;
        m_vMoveTarget = p - f;
        m_vLookTarget = p + f;
        if (m_pAIObject && m_pAIObject->GetAreaPathFinding()->m_bOnNetwork) {
            if (!m_pRecoverStartArea || (m_iBumpHold != 0 && m_iMovingFrames > MIN_FREE_COUNT) ||
                GetCurrentPathNode() != m_pRecoverStartArea) {
                ChangeState(BOT_STATE_GOTO, "Recovered");
                return 0;
            }
        }
    }
    m_vRecoverLastPos = p;
    m_bLookAlongPath = 1;
    return 0;
}
