// Goals, respawn and the per-life reset. Goal choice explores towards a player start for now;
// pickups, teammates, camping and guns as goals come with the rest of the goal logic.
#include "source/BOT/botobject.h"

#include "source/BOT/botman.h"
#include "source/BOT/botplaceholder.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "lib/system/mathfun.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

SBotPlaceholderAnswers g_BotPlaceholders;

int CBotObject::SetNewObjectivePos() {
    FindPlayerStarts();
    if (g_numPlayerStarts <= 0) return 0;
    const int pick = static_cast<int>(static_cast<unsigned>(MathFunRandomUI32Raw()) % static_cast<unsigned>(g_numPlayerStarts));
    CVector3 goal;
    g_pTriggerObjects[g_playerStartIndices[pick]].GetPosition(goal);
    m_iGoalType = BOT_GOAL_EXPLORE;
    return CalcAStarPath(goal, nullptr);
}

int CBotObject::WantToRetreat() {
    return g_BotPlaceholders.wantToRetreat;
}

int CBotObject::AssistTeammate() {
    return g_BotPlaceholders.assistTeammate;
}

CVector3 CBotObject::GetFollowTeammatePos() const {
    CVector3 p;
    if (m_pTeammate)
        m_pTeammate->GetPosition(p);
    else
        GetPosition(p);
    return p;
}

int CBotObject::Respawn() {
    CMatrix where;
    if (!FindBotRespawn(this, where)) {
        DebugMsg("Waiting for free Respawn point!\n");
        return 0;
    }
    const CVector3 p = where.GetPos();
    SetPosition(p);
    RaiseHitEvent(0.0f);
    if (m_pAIObject) {
        m_pAIObject->GetPhysics()->m_position = p;
        CAIAreaPathFinding* walker = m_pAIObject->GetAreaPathFinding();
        walker->m_walkState = CAIAreaPathFinding::WALK_BACK_TO_NETWORK;
        walker->StopAStarPathWalk();
    }
    DebugMsg("Bot %d respawned at ( %.1f, %.1f , %.1f )\n", m_iBotNumber, static_cast<double>(p.x),
             static_cast<double>(p.y), static_cast<double>(p.z));
    return 1;
}

void CBotObject::ClearBotData() {
    m_iBelowMeshCountdown = 30;
    m_iBelowMeshCount = 0;
    m_bNeedsAmmo = m_bNeedsWeapon = 0;
    m_fNeedsHealth = 0.0f;
    m_fLookHoldTime = m_fChaseTimer = m_fPeekTimer = 0.0f;
    if (m_pAIObject) m_pAIObject->SetAIStatusVar(AISTATUS_DEAD, 0);
    SetHealth(s_BotHPMax);
    ResetWeaponSet();
    m_pCurrentEnemy = nullptr;
    m_fDamageRate = m_fPendingDamage = 0.0f;
    m_fPendingDamageTime = -1.0f;
    for (SBotEnemyRecord& record : m_EnemyInfo) {
        record.m_bInView = 0;
        record.m_fDamageRate = 0.0f;
        record.m_fLastSeenTime = -1.0f;
        record.m_fSightingDistance = 0.0f;
    }
    m_uStuckCount = 0;
    m_fSoundTime = -99.0f;
    m_iCampingPoint = m_iMMGIndex = -1;
    m_fBoredomTime = MathFunRandomReal(15.0f, 30.0f) * m_Character.m_fPatience + 5.0f;
    m_vPathTarget.Set(0.0f, 0.0f, 0.0f);
    m_fReloadEndTime = -1.0f;
    m_iDecisionCountdown = 0;
}

void CBotObject::DropMPDumpObject() {
    CWeapon* weapon = GetCurrentWeapon();
    if (!weapon) return;
    CreateDumpObject(m_tmLocalToWorld, weapon->m_crc, false, nullptr, weapon->GetLoaded() + weapon->GetCarried(),
                     POWERUP_WEAPON);
}
