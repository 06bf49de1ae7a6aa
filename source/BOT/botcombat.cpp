// Perception, firing, the combat state, grenades and combat movement, in their simplest form: the
// state machine reads the enemy records as tests and the bot's own hit and bump handling fill them;
// Combat faces and fires at the current enemy and goes back to Goto without one; no grenades.
#include "source/BOT/botobject.h"

#include "source/BOT/botplaceholder.h"
#include "source/weapons/weapon.h"

void CBotObject::UpdateEnemyInfo(float) {
    m_pPreviousEnemy = m_pCurrentEnemy;
}

void CBotObject::ChooseWeapon() {}

void CBotObject::UpdateTargetting() {}

bool CBotObject::CanFireWeapon() {
    return g_BotPlaceholders.canFire && GetCurrentWeapon() && m_fReloadEndTime < 0.0f && m_fWeaponSwitchTime < 0.0f;
}

void CBotObject::ShootEnemy() {
    ++g_BotPlaceholders.shots;
    if (CWeapon* weapon = GetCurrentWeapon()) weapon->Shoot(WEAPON_SHOOT_HOLD, 1.0f);
}

bool CBotObject::TeammateInLOF() {
    return g_BotPlaceholders.teammateInLOF;
}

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
