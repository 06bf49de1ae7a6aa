// The combat state, grenades and combat movement, in their simplest form: Combat faces and fires at
// the current enemy and goes back to Goto without one; no grenades.
#include "source/BOT/botobject.h"

#include "source/BOT/botplaceholder.h"

SBotPlaceholderAnswers g_BotPlaceholders;

void CBotObject::BS_Enter_Combat() {
    SetMoveState(BOT_MOVE_STOP);
}

int CBotObject::BS_Combat() {
    if (!m_pCurrentEnemy) {
        ChangeState(BOT_STATE_GOTO, "EnemyDead");
        return 0;
    }
    SetLookTarget(m_pCurrentEnemy->m_vLastKnownPosition);
    FireAtEnemy();
    return 0;
}

CVector3 CBotObject::EstimateEnemyPosition() {
    return m_pCurrentEnemy ? m_pCurrentEnemy->m_vLastKnownPosition : CVector3(0.0f, 0.0f, 0.0f);
}

void CBotObject::GrenadeCheck() {}

bool CBotObject::CanThrowGrenade() {
    return false;
}

void CBotObject::ThrowGrenade() {}

bool CBotObject::AvoidGrenade(CVector3&) {
    return false;
}

bool CBotObject::DirectPathOK(const CVector3&) {
    return g_BotPlaceholders.directPathOK;
}

bool CBotObject::GrenadeInRange() {
    return g_BotPlaceholders.grenadeInRange;
}

void CBotObject::UpdateGrenadeThrow(float) {}
