// The combat state: its mode machine (cover, peeking, strafing, pickups and the mounted gun), the
// look-around at cover, the chase decision and the estimate of where an unseen enemy went.
#include "source/BOT/botobject.h"

#include "source/BOT/botman.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/areapathnode.h"
#include "lib/system/mathfun.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

#include <cmath>

namespace botcombat {

// Combat modes of this file only (the shared ones are in botobject.h).
constexpr int kSeekCover = 0;
constexpr int kHealth = 5;
constexpr int kToGun = 6;
constexpr int kHealthStrafing = 7;
constexpr int kJustEntered = 8;

constexpr float kNearEnemy = 4.0f;      // within this (horizontally) the bot strafes
constexpr float kAtCoverSq = 0.25f;     // squared distance at which the cover point is reached
constexpr float kLookAtEnemySq = 16.0f; // nearer the cover point the bot looks at the enemy
constexpr float kStopToShootSq = 25.0f; // farther from cover the bot stops to shoot
constexpr float kCrouchRange = 1.25f;
constexpr float kOnPointDist = 0.5f;
constexpr float kGunPathMax = 25.0f;
// Calls to CheckForNearbyPowerups per round: nine look at a mounted gun, the tenth at health
// packs.
constexpr int kPowerupCountdown = 10;
constexpr float kSeenRecently = 2.0f;
const CVector3 kEye(0.0f, 0.0f, 1.0f);

// Shared by every bot: the look-around clock and index, the peek clock and the last peek point.
float s_fLookClock = 0.0f;
int s_iLookIndex = 0;
float s_fPeekClock = 0.0f;
CVector3 s_vPeekPoint;

float DistSqXY(const CVector3& a, const CVector3& b) {
    return a.DistanceSquaredXY(b);
}

CVector3 Position(const CBotObject& bot) {
    CVector3 p;
    bot.GetPosition(p);
    return p;
}

int AreaIndex(const CBotObject& bot) {
    return AIPathFinding::GetIndexByPathNode(bot.GetCurrentPathNode());
}

// The length of the walk just planned, or a length no test accepts when planning failed.
float PlannedLength(CBotObject& bot, int planned) {
    // Callers accept a walk only when it is shorter than their limit, so a huge length makes a
    // failed plan lose every comparison without a separate test.
    if (!planned || !bot.m_pAIObject) return 1e30f;
    return bot.m_pAIObject->GetAreaPathFinding()->PathDistance();
}

} // namespace botcombat

// Zero means "not running" for both clocks. A value left ahead of the current clock would hold up
// peeking and look-around for all bots until the clock caught up.
void ResetBotCombatClocks() {
    botcombat::s_fLookClock = 0.0f;
    botcombat::s_iLookIndex = 0;
    botcombat::s_fPeekClock = 0.0f;
}

// Only the mode is marked here; the first BS_Combat call that sees it picks strafing or cover.
// Setting the cover vertex to -1 gives up any earlier cover, and the camping point and gun index
// are dropped so no old target carries over.
void CBotObject::BS_Enter_Combat() {
    m_iCombatMode = botcombat::kJustEntered;
    StopAStar();
    m_CoverData.m_iVertex = -1;
    m_fStrafeTimer = -1.0f;
    m_iOutOfViewCount = 0;
    m_iCampingPoint = -1;
    m_iMMGIndex = -1;
}

// One step of the fight, in a fixed order: leave the state if needed, decide on the mode, act on
// the mode, then aim, fire and throw. The later parts override look targets and move states set by
// the earlier ones. A return directly after ChangeState or a chase decision keeps the rest of the
// step from acting on the old mode.
int CBotObject::BS_Combat() {
    using namespace botcombat;
    // Everything below reads the enemy record through a reference, so this test has to come first.
    if (!m_pCurrentEnemy) {
        ChangeState(BOT_STATE_GOTO, "EnemyDead");
        return 0;
    }
    if (WantToRetreat()) {
        ChangeState(BOT_STATE_RETREAT, "Combat Retreat");
        return 0;
    }
    const float now = GetClock();
    const CVector3 me = Position(*this);
    SBotEnemyRecord& enemy = *m_pCurrentEnemy;
    const float dist = std::sqrt(me.DistanceSquared(enemy.m_vLastKnownPosition));
    // The harder the bot is being hit, the farther away an enemy can be and still drive it out of
    // cover.
    const float leaveCover = m_fDamageRate * DAMAGE_CDIST_FACTOR + LEAVE_COVER_DIST;
    // Modes numbered above at-cover hold no cover edge. The vertex is a cover's identity for
    // teammates, so clearing it frees that end for them.
    if (m_iCombatMode > BOT_COMBAT_AT_COVER) m_CoverData.m_iVertex = -1;
    // Cleared at each step and set again only while holding cover, so the straight-line movement
    // near the end of this function applies to that mode alone.
    m_bDirectMovement = 0;

    // Closeness overrides every mode, including a fresh entry into combat. The distance is
    // horizontal, so an enemy on another level directly above also counts. The strafe target is
    // picked only on the change of mode; otherwise it would be replaced at each step.
    if (DistSqXY(me, enemy.m_vLastKnownPosition) < kNearEnemy * kNearEnemy) {
        SetMoveState(BOT_MOVE_RUN);
        if (m_iCombatMode != BOT_COMBAT_STRAFE) {
            m_iCombatMode = BOT_COMBAT_STRAFE;
            SetStrafeTarget();
        }
    }

    // Decisions.
    if (m_iCombatMode == kJustEntered) {
        if (WantToStrafe()) {
            SetStrafeTarget();
            m_iCombatMode = BOT_COMBAT_STRAFE;
        } else {
            m_iCombatMode = kSeekCover;
        }
    } else if (m_iCombatMode == BOT_COMBAT_STRAFE) {
        // ChaseDecision(true) always ends in a chase, a new cover or the goto state, so once the
        // enemy has been out of view for longer than the delay this step ends here.
        if (!EnemyInView() && now - enemy.m_fLastSeenTime > STRAFE_CHASE_DELAY && ChaseDecision(true)) return 0;
    } else {
        if (m_iCombatMode == BOT_COMBAT_AT_COVER) {
            const bool grenade = WithinGrenadeBlastRadius();
            // Cover is given up for three reasons: the enemy is close while the bot is taking
            // damage, a grenade is near, or a teammate stands in the line of fire.
            if ((dist < leaveCover && m_fDamageRate > 0.0f) || grenade || m_bTeammateInLOF) {
                if (WantToStrafe()) {
                    SetStrafeTarget();
                    // A blast or a blocked line of fire always forces new cover if the bot does
                    // not strafe. Damage alone does so one time in four.
                    m_iCombatMode = BOT_COMBAT_STRAFE;
                } else if ((MathFunRandomUI32Raw() & 3) == 0 || grenade || m_bTeammateInLOF) {
                    m_iCombatMode = kSeekCover;
                } else {
                    // Staying put clears the damage rate, so the same hits do not raise the
                    // question again at the next step; only new damage can.
                    m_fDamageRate = 0.0f;
                }
            }
        }
        if (m_iCombatMode == BOT_COMBAT_TO_COVER) CheckForNearbyPowerups();
        int acted = 0;
        // The chase timer is started at cover once the enemy is out of view, and 0 means it is not
        // running. Seeing the enemy cancels it. Running out forces a decision, with the goto state
        // as the last resort, while an enemy that has only just vanished is chased only if a chase
        // test passes.
        if (m_fChaseTimer != 0.0f) {
            if (EnemyInView()) {
                m_fChaseTimer = 0.0f;
            } else if (now > m_fChaseTimer) {
                m_fChaseTimer = 0.0f;
                acted = ChaseDecision(true);
            } else if (EnemyJustGoneOutOfSight()) {
                acted = ChaseDecision(false);
            }
        }
        if (acted) return 0;
        if (m_fPeekTimer != 0.0f && EnemyInView()) m_fPeekTimer = 0.0f;
    }

    // Actions.
    switch (m_iCombatMode) {
    case kSeekCover: {
        SetMoveState(BOT_MOVE_RUN);
        const int area = AreaIndex(*this);
        // FindCover2 leaves m_CoverData untouched when it fails, so the path below is planned only
        // from a fresh result.
        if (area >= 0 && FindCover2(area, enemy.m_vLastKnownPosition, this, m_CoverData)) {
            const int slot = m_CoverData.m_iSlot >= 0 && m_CoverData.m_iSlot < 5 ? m_CoverData.m_iSlot : 1;
            CalcAStarPath(m_CoverData.m_vPoints[slot], AIPathFinding::GetPathNodeByIndex(static_cast<unsigned short>(m_CoverData.m_iArea)));
            m_iCombatMode = BOT_COMBAT_TO_COVER;
        } else {
            DebugMsg("Bot %d - Couldn't find cover pt!\n", m_iBotNumber);
            // Without cover, a visible enemy is strafed from the next step on, since this switch
            // has already chosen its case; an unseen one is chased at once.
            if (EnemyInView()) {
                SetStrafeTarget();
                m_iCombatMode = BOT_COMBAT_STRAFE;
            } else {
                ChangeState(BOT_STATE_CHASE, "Can't find cover - Lost sight of enemy");
                return 0;
            }
        }
        break;
    }
    case BOT_COMBAT_TO_COVER: {
        const CVector3 goal = m_pAIObject ? m_pAIObject->GetAreaPathFinding()->m_vDestination : m_vPathTarget;
        const float d2 = DistSqXY(me, goal);
        const int slot = m_CoverData.m_iSlot;
        // Slots 0 and 4 lie beyond the ends of the edge, in the open, so the bot faces the enemy
        // there. It also does so in view, when the enemy's damage rate is above 0, or within 4
        // units of the goal.
        if (slot == 0 || slot == 4 || EnemyInView() || enemy.m_fDamageRate > 0.0f || d2 < kLookAtEnemySq)
            SetLookTarget(enemy.m_vLastKnownPosition);
        else
            LookAlongPath();
        // A path that has ended for whatever reason counts as arrival, so the bot cannot stay in
        // this mode without a path to follow.
        if (d2 < kAtCoverSq || !FollowingAStar()) {
            SetMoveState(BOT_MOVE_STOP);
            if (MathFunRandomReal(0.0f, kCrouchRange) < m_Character.m_fCrouchTendency) m_bCrouch = 1;
            m_iCombatMode = BOT_COMBAT_AT_COVER;
            // Threat points are gathered once on arrival, and UpdateLookDir then turns through
            // them while the bot holds this cover.
            UpdateThreatDirections();
            SetLookTarget(enemy.m_vLastKnownPosition);
        } else {
            SetMoveState(BOT_MOVE_RUN);
        }
        // Step 3 is the peek, so a bot that has just arrived at cover begins by looking for a peek
        // position.
        m_iCoverStep = 3;
        break;
    }
    case BOT_COMBAT_AT_COVER: {
        m_bDirectMovement = 1;
        if (!EnemyInView()) {
            // Both timers start when the enemy is first found out of view and are not restarted
            // while they run, so they measure one unbroken stretch without sight.
            if (m_fPeekTimer == 0.0f) m_fPeekTimer = now + PEEK_TIME;
            if (m_fChaseTimer == 0.0f) m_fChaseTimer = now + CHASE_TIME;
        } else {
            SetLookTarget(enemy.m_vLastKnownPosition);
        }
        if (m_fPeekTimer != 0.0f && now > m_fPeekTimer) {
            m_fPeekTimer = 0.0f;
            // A roll of -1, 0 or 1 becomes step 0 (look around), 1 (find other cover) or 2 (shift
            // along this edge). Step 3 is not rolled; it follows arrival at cover or sighting the
            // enemy during step 0.
            m_iCoverStep = MathFunRandomSignOrZero() + 1;
        }
        switch (m_iCoverStep) {
        case 0:
            UpdateLookDir();
            SetMoveState(BOT_MOVE_STOP);
            if (EnemyInView()) m_iCoverStep = 3;
            break;
        case 1: m_iCombatMode = kSeekCover; break;
        case 2:
            SetMoveState(BOT_MOVE_WALK);
            // UpdateCoverMovement plans a path, and with direct movement still set the block after
            // the switch would stop it in the same step.
            m_bDirectMovement = 0;
            UpdateCoverMovement();
            m_iCombatMode = BOT_COMBAT_TO_COVER;
            break;
        default:
            // A result other than 1 means this edge offers no useful peek, so the bot looks for
            // different cover at the next step.
            if (MoveToPeekPosition() == 1)
                SetMoveState(BOT_MOVE_WALK);
            else
                m_iCombatMode = kSeekCover;
            break;
        }
        break;
    }
    case BOT_COMBAT_STRAFE:
        SetLookTarget(enemy.m_vLastKnownPosition);
        StrafeEnemy();
        break;
    case kHealth:
    case kToGun:
    case kHealthStrafing: {
        // The index is checked against both the gun count and the table size before the table is
        // read. If someone else has taken the gun meanwhile, combat is entered afresh.
        if (m_iCombatMode == kToGun && m_iMMGIndex >= 0 && m_iMMGIndex < g_BotMan.m_nMMG && m_iMMGIndex < MAX_MMG &&
            g_BotMan.m_MMG[m_iMMGIndex].IsInUse()) {
            ChangeState(BOT_STATE_COMBAT, "Target MMG in use");
            return 0;
        }
        SetMoveState(BOT_MOVE_RUN);
        if (m_pAIObject) {
            CAIAreaPathFinding* walker = m_pAIObject->GetAreaPathFinding();
            CVector3 ai;
            m_pAIObject->GetLocation(&ai);
            // Being near the destination counts only on the final leg of the path. The mode then
            // tells what the walk was for: a health pack leads back to seeking cover, a gun to the
            // state that uses it.
            if (walker->m_bFinalLeg && DistSqXY(walker->m_vDestination, ai) < kOnPointDist * kOnPointDist) {
                if (m_iCombatMode == kHealth) {
                    m_iCombatMode = kSeekCover;
                } else if (m_iCombatMode == kHealthStrafing) {
                    SetStrafeTarget();
                    m_iCombatMode = BOT_COMBAT_STRAFE;
                } else {
                    ChangeState(BOT_STATE_USE_MMG, "Using MMG");
                    return 0;
                }
            }
        }
        break;
    }
    default: break;
    }

    // Movement at cover is short, so the path is stopped and the bot heads straight for the last
    // path goal, halting once it is within the peek distance.
    if (m_bDirectMovement) {
        StopAStar();
        m_vMoveTarget = m_vLastPathGoal;
        if (DistSqXY(me, m_vMoveTarget) <= g_ftPeekReachedDistSq) SetMoveState(BOT_MOVE_STOP);
    }
    if (EnemyInView() || enemy.m_fDamageRate > 0.0f) SetLookTarget(enemy.m_vLastKnownPosition);
    if (EnemyInView()) {
        FireAtEnemy();
        const CVector3 goal = m_pAIObject ? m_pAIObject->GetAreaPathFinding()->m_vDestination : m_vPathTarget;
        // On the way to cover, a bot that sees the enemy and is unhurt stops to shoot while more
        // than 5 units remain. Damage, a nearby grenade or a teammate in the line of fire keeps it
        // running. Only the move state changes, so the path continues later.
        if (!(m_fDamageRate > 0.0f) && m_iCombatMode == BOT_COMBAT_TO_COVER && DistSqXY(me, goal) > kStopToShootSq &&
            !WithinGrenadeBlastRadius() && !m_bTeammateInLOF)
            SetMoveState(BOT_MOVE_STOP);
        m_iOutOfViewCount = 0;
    } else {
        ++m_iOutOfViewCount;
        // This comes after the other look targets, so a recent sound wins over the enemy's last
        // known position, but only while the enemy is out of view.
        if (now - m_fSoundTime < LookToSoundTime) SetLookTarget(m_vSoundPosition);
    }
    if (CanThrowGrenade() && (EnemyInView() || now - enemy.m_fLastSeenTime < kSeenRecently) &&
        MathFunRandomReal(0.0f, static_cast<float>(CombatGrenadeChance)) < m_Character.m_fGrenadeUse)
        ThrowGrenade();
    return 0;
}

// Weapons with a short ideal range and impatient bots favour strafing. With patience 0.5 the roll
// runs from 0 to 20, so an ideal range of 8 strafes about 60% of the time. An invalid weapon slot
// counts as range 0 and so nearly always strafes.
bool CBotObject::WantToStrafe() {
    if (WithinGrenadeBlastRadius()) return true;
    const float ideal = m_currentWeapon >= 0 && m_currentWeapon < BOT_WEAPON_SLOTS
                            ? m_BotWeapons[m_currentWeapon].GetIdealRange(&m_Character)
                            : 0.0f;
    return ideal < MathFunRandomReal(0.0f, 30.0f - 20.0f * m_Character.m_fPatience);
}

void CBotObject::UpdateThreatDirections() {
    const int area = botcombat::AreaIndex(*this);
    if (area < 0) return;
    FindThreatPoints2(area, THREAT_RANGE, this);
}

// Moves the bot between the five points of its cover edge: from an end to the opposite end, and
// from a point beyond an end back to that end.
void CBotObject::UpdateCoverMovement() {
    using namespace botcombat;
    const CVector3 me = Position(*this);
    const CVector3* P = m_CoverData.m_vPoints;
    const CAreaEdge* edge = m_CoverData.m_pEdge;
    CAreaPathNode* area = m_CoverData.m_iArea >= 0
                              ? AIPathFinding::GetPathNodeByIndex(static_cast<unsigned short>(m_CoverData.m_iArea))
                              : nullptr;
    auto goTo = [&](int slot) {
        CalcAStarPath(P[slot], area);
        m_iCombatMode = BOT_COMBAT_TO_COVER;
    };
    switch (m_CoverData.m_iSlot) {
    case 0:
        if (EnemyInView()) {
            SetMoveState(BOT_MOVE_STOP);
            StopAStar();
            return;
        }
        // The bot keeps going outward while it is still short of the point and has visibility from
        // where it stands; otherwise it falls back to end A. Slot 4 applies the same test, written
        // the other way round, for end B.
        if (DistSqXY(me, P[0]) > kOnPointDist * kOnPointDist && CoverPointHasVisibility(me)) return;
        m_CoverData.m_iSlot = 1;
        goTo(1);
        return;
    case 1:
        // Changing ends is worthwhile only on a short edge whose other end is a corner to peek
        // around; otherwise the bot keeps its slot.
        if (m_CoverData.m_fLengthSq >= COVER_EDGE_LONG_SQ || !edge || !edge->m_bCornerB) return;
        m_CoverData.m_iSlot = 3;
        SetMoveState(BOT_MOVE_RUN);
        goTo(3);
        return;
    case 2: {
        const CVector3 e = m_pCurrentEnemy ? m_pCurrentEnemy->m_vLastKnownPosition : me;
        // From the middle, the end nearer the enemy's last known position is chosen, with end B
        // taken on a tie.
        m_CoverData.m_iSlot = e.DistanceSquared(P[3]) <= e.DistanceSquared(P[1]) ? 3 : 1;
        m_iCombatMode = BOT_COMBAT_TO_COVER;
        return;
    }
    case 3:
        if (m_CoverData.m_fLengthSq >= COVER_EDGE_LONG_SQ || !edge || !edge->m_bCornerA) return;
        m_CoverData.m_iSlot = 1;
        SetMoveState(BOT_MOVE_RUN);
        goTo(1);
        return;
    case 4:
        if (EnemyInView()) {
            SetMoveState(BOT_MOVE_STOP);
            StopAStar();
            return;
        }
        if (DistSqXY(me, P[4]) <= kOnPointDist * kOnPointDist || !CoverPointHasVisibility(me)) {
            m_CoverData.m_iSlot = 3;
            goTo(3);
        }
        return;
    default: return;
    }
}

// Answers 1 while a peek is under way or waiting, and 0 when this cover gives none. The clock is
// shared by the bots, so one bot's search also delays the next search of the others. The call that
// finds the clock expired clears it and still answers 1; the following call searches.
int CBotObject::MoveToPeekPosition() {
    using namespace botcombat;
    const float now = GetClock();
    if (s_fPeekClock != 0.0f) {
        if (now > s_fPeekClock) s_fPeekClock = 0.0f;
        return 1;
    }
    const int s = m_CoverData.m_iSlot;
    // The range check keeps the neighbouring point inside the array: slots 0 and 1 use the point
    // after them, slots 2 to 4 the one before.
    if (s < 0 || s > 4 || !m_pCurrentEnemy) return 0;
    const CVector3* P = m_CoverData.m_vPoints;
    CVector3 target = m_pCurrentEnemy->m_vLastKnownPosition + kEye;
    auto passes = [&](const CVector3& candidate) {
        CVector3 eye = candidate + kEye;
        return IsPointVisible(&eye, &target) && AIPathFinding::IsPointOnNetwork(eye);
    };
    if (EnemyInView()) {
        s_fPeekClock = now + 1.0f;
        const CVector3 N = s <= 1 ? P[s + 1] : P[s - 1];
        int passed = 0;
        // With the enemy in view, the bot tries to hide as much as it can while still seeing him.
        // Candidates run from its own point (k = 4) inward to the neighbour (k = 0) in quarter
        // steps, and the last one that passes is kept. If k = 4, 3 and 2 pass and k = 1 fails, the
        // peek point is halfway.
        for (int k = 4; k >= 0; --k) {
            const CVector3 candidate = N + (P[s] - N) * (0.25f * static_cast<float>(k));
            if (passes(candidate)) {
                s_vPeekPoint = candidate + kEye;
                ++passed;
            } else if (k != 4) {
                break;
            }
        }
        // If even the innermost point can see the enemy, this stretch of the edge hides nothing,
        // so other cover is needed.
        if (passed == 5) return 0;
        SetMoveState(BOT_MOVE_WALK);
        CalcAStarPath(s_vPeekPoint - kEye, nullptr);
        return 1;
    }
    // These slots are already outermost; the next line but one would read P[-1] or P[5] for them.
    if (s == 0 || s == 4) return 0;
    s_fPeekClock = now + 1.0f;
    const CVector3 O = s <= 1 ? P[s - 1] : P[s + 1];
    // With the enemy out of view, the bot steps outward until it could see him. Candidates lie at
    // 1.0 to 2.0 times the way from its point to the outer one. On an edge of half length 2, end A
    // is 2 from the middle and P[0] is 3, so they run from 3 to 4 in steps of 0.25.
    for (int k = 0; k <= 4; ++k) {
        const CVector3 candidate = P[s] + (O - P[s]) * (1.0f + 0.25f * static_cast<float>(k));
        if (passes(candidate)) {
            if (k == 0) continue;
            SetMoveState(BOT_MOVE_WALK);
            CalcAStarPath(candidate, nullptr);
            return 1;
        }
        s_vPeekPoint = candidate + kEye;
    }
    return 0;
}

void CBotObject::UpdateLookDir() {
    using namespace botcombat;
    const float now = GetClock();
    // A zero clock lets one call pick a threat point and start a wait of 1.0; a call after the
    // wait only clears the clock, and the next one picks the following point. Without threat
    // points the look target stays as it is.
    if (s_fLookClock == 0.0f) {
        s_fLookClock = now + 1.0f;
        if (m_nThreatPoints > 0) {
            // The index is shared: another bot may have left it past this bot's points.
            if (s_iLookIndex >= m_nThreatPoints || s_iLookIndex < 0) s_iLookIndex = 0;
            SetLookTarget(m_vThreatPoints[s_iLookIndex]);
            if (++s_iLookIndex >= m_nThreatPoints) s_iLookIndex = 0;
        }
    } else if (now > s_fLookClock) {
        s_fLookClock = 0.0f;
    }
}

void CBotObject::CheckForNearbyPowerups() {
    using namespace botcombat;
    --m_iDecisionCountdown;
    if (m_iDecisionCountdown > 0) {
        // Without guns there is nothing to score (the count would divide by 0).
        if (g_BotMan.m_nMMG <= 0) return;
        // The countdown doubles as the gun selector, so the guns take turns and one is scored per
        // call. With 3 guns, countdowns 9, 8 and 7 select guns 0, 2 and 1.
        const unsigned long gun = static_cast<unsigned long>(m_iDecisionCountdown) % static_cast<unsigned long>(g_BotMan.m_nMMG);
        CVector3 stand;
        const float score = g_BotMan.CalcMMGScore(this, gun, stand);
        // Taking a gun needs a good score, a patient bot and a won coin flip, and after that a
        // walk shorter than 25 units.
        if (score > MIN_MMG_SCORE && m_Character.m_fPatience >= 0.5f && MathFunRandomSign() == 1) {
            if (PlannedLength(*this, CalcAStarPath(stand, nullptr)) < kGunPathMax) {
                m_iCombatMode = kToGun;
                m_iMMGIndex = static_cast<int>(gun);
            }
        }
        return;
    }
    m_iDecisionCountdown = kPowerupCountdown;
    const float health = GetHealthPercent();
    if (!(health < 99.0f)) return;
    CVector3 pack;
    const float d2 = g_BotMan.FindClosestHealthPack(this, pack);
    // The worse the health, the farther the bot will go: at 40% the radius is 10 + 0.25 * 60 = 25
    // units. A negative squared distance means no pack was found.
    const float r = 10.0f + 0.25f * (100.0f - health);
    if (d2 < 0.0f || !(d2 < r * r)) return;
    // The planned walk must fit the same radius, because a pack that is near in a straight line
    // may be a long way round.
    if (PlannedLength(*this, CalcAStarPath(pack, nullptr)) < r) m_iCombatMode = kHealth;
}

// Answers 1 when it has changed the state or the combat mode, so the caller must end its step.
// With gotoIfNot it always answers 1; without it, 0 means neither kind of chase was accepted and
// the current mode goes on.
int CBotObject::ChaseDecision(bool gotoIfNot) {
    using namespace botcombat;
    if (!m_pCurrentEnemy) {
        if (!gotoIfNot) return 0;
        ChangeState(BOT_STATE_GOTO, "Chase Decision :: Goto");
        return 1;
    }
    // Three times in four the bot guesses where the enemy went; otherwise it uses the last known
    // position. The guess is written to the enemy record only once a chase is accepted.
    CVector3 pos = (MathFunRandomUI32Raw() & 3) != 0 ? EstimateEnemyPosition() : m_pCurrentEnemy->m_vLastKnownPosition;
    if (DirectChase(pos)) {
        m_pCurrentEnemy->m_vLastKnownPosition = pos;
        ChangeState(BOT_STATE_CHASE, "Direct Chase");
        return 1;
    }
    // The lead is the bot's health minus the enemy's hit points; an enemy without an AI object
    // counts as having 0.
    const float lead = GetHealth() - (m_pCurrentEnemy->m_pAI ? m_pCurrentEnemy->m_pAI->m_hitPoints : 0.0f);
    if (CoverPointChase(pos, lead, GetClock() - m_pCurrentEnemy->m_fLastSeenTime)) {
        m_pCurrentEnemy->m_vLastKnownPosition = pos;
        const int slot = m_CoverData.m_iSlot >= 0 && m_CoverData.m_iSlot < 5 ? m_CoverData.m_iSlot : 1;
        CalcAStarPath(m_CoverData.m_vPoints[slot], AIPathFinding::GetPathNodeByIndex(static_cast<unsigned short>(m_CoverData.m_iArea)));
        m_iCombatMode = BOT_COMBAT_TO_COVER;
        m_fChaseTimer = m_fPeekTimer = 0.0f;
        return 1;
    }
    if (!gotoIfNot) return 0;
    ChangeState(BOT_STATE_GOTO, "Chase Decision :: Goto");
    return 1;
}

bool CBotObject::DirectChase(CVector3& pos) {
    const float a = m_Character.m_fAggression;
    // A strafing bot skips this roll. For the others the chance is (16 + 192 * aggression) / 256:
    // about 6% at 0, 44% at 0.5 and 81% at 1.
    if (m_iCombatMode != BOT_COMBAT_STRAFE && !(static_cast<float>(MathFunRandomUI32Raw() & 0xFF) < 16.0f + 192.0f * a))
        return false;
    // One roll limits both the sighting distance and the planned walk. The cheap distance test
    // comes first, so a path is planned only when it passes.
    const float t = MathFunRandomReal(0.0f, 32.0f + 64.0f * a);
    if (!m_pCurrentEnemy || m_pCurrentEnemy->m_fSightingDistance >= t) return false;
    return botcombat::PlannedLength(*this, CalcAStarPath(pos, nullptr)) < t;
}

bool CBotObject::CoverPointChase(CVector3& pos, float healthLead, float timeSinceSeen) {
    const int area = botcombat::AreaIndex(*this);
    if (area < 0 || !FindCover2(area, pos, this, m_CoverData)) return false;
    const float a = m_Character.m_fAggression;
    const int slot = m_CoverData.m_iSlot >= 0 && m_CoverData.m_iSlot < 5 ? m_CoverData.m_iSlot : 1;
    const float d = std::sqrt(botcombat::DistSqXY(botcombat::Position(*this), m_CoverData.m_vPoints[slot]));
    // The distance to the new cover is reduced by a health lead and increased by the time since
    // the enemy was seen. At 15 units, a lead of 20 and a time of 4, the cost is 15 - 4 + 2 = 13.
    // With aggression 0.5 the roll lies between 20 and 42.5, so this is accepted.
    return d - 0.2f * healthLead + 0.5f * timeSinceSeen < MathFunRandomReal(10.0f + 20.0f * a, 25.0f + 35.0f * a);
}

CVector3 CBotObject::EstimateEnemyPosition() {
    if (!m_pCurrentEnemy) return CVector3(0.0f, 0.0f, 0.0f);
    CVector3 from = m_pCurrentEnemy->m_vLastKnownPosition;
    const CVector3& v = m_pCurrentEnemy->m_vVelocity;
    // An enemy last seen without horizontal movement gives no direction to extend, so his last
    // known position is the best estimate.
    if (v.x == 0.0f && v.y == 0.0f) return from;
    CVector3 to = from + v * MathFunRandomReal(10.0f, 50.0f);
    // With no area near the last known position there is no border to clip at: stay there.
    CAreaPathNode* area = AIPathFinding::GetClosestPathNode(from, -1);
    if (!area) return from;
    CAreaPathNode* end = nullptr;
    // The extended line may run through walls or off the network, so it is clipped at the border
    // edges, starting from the area nearest the last known position.
    ClipLineToBorderEdge(area, from, to, &end);
    return to;
}
