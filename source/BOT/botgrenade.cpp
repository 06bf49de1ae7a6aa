// Grenades and the movement of a fight: noticing grenades and running from them, throwing the
// bot's own grenades (decided on thinking frames, released 0.4 s later), and strafing about the
// enemy.
#include "source/BOT/botobject.h"

#include "source/BOT/botarea_private.h"
#include "source/BOT/botman.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/areapathnode.h"
#include "lib/system/mathfun.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"

#include <algorithm>
#include <cmath>

namespace botgrenade {

constexpr float kBlastTestSq = 36.0f;     // beyond this a standing bot stops instead of dodging
constexpr float kLyingIgnoredSq = 9.0f;   // a grenade lying nearer is not dodged (the bot runs on)
constexpr float kWallProbe = 0.5f;
constexpr float kShotAngle = 0.5236f;     // 30 degrees
constexpr float kMaxStrength = 255.0f;
constexpr float kNoFireAfterThrow = 1.0f;
constexpr float kStrafeArrivedDist = 0.5f;
constexpr float kMinStrafeDist = 1.0f;

using botarea::DotXY;
using botarea::UnitXY;

float DistSqXY(const CVector3& a, const CVector3& b) {
    return a.DistanceSquaredXY(b);
}

CVector3 Position(const CBotObject& bot) {
    CVector3 p;
    bot.GetPosition(p);
    return p;
}

} // namespace botgrenade

// Keeps the nearest grenade the bot can react to and stores its position, squared distance and
// landed flag for AvoidGrenade. A grenade that has almost stopped counts at once, while a flying
// one must also pass the tests of burned fuse, view and direction.
void CBotObject::GrenadeCheck() {
    using namespace botgrenade;
    // A negative distance means that there is nothing to avoid, so an earlier scan's result cannot
    // linger.
    m_fGrenadeDistSq = -1.0f;
    float best = 99999.0f;
    const CVector3 me = Position(*this);
    // A higher strafe factor shortens the reaction: at 0 the grenade is noticed after 55 units of
    // burned fuse, at 0.5 after 32.5 and at 1 after 10.
    const float noticeAfter = 55.0f - 45.0f * m_Character.m_fStrafeFactor;
    for (CBullet* bullet = g_BulletFactory.GetThrownPool().GetLive(); bullet; bullet = bullet->m_pNextLive) {
        CThrownBullet* grenade = bullet->AsThrown();
        if (!grenade || grenade->IsMarked()) continue;
        if (grenade->GetType() != THROWN_GRENADE && grenade->GetType() != THROWN_STICK_GRENADE) continue;
        // Without its properties there is no fuse to judge it by.
        if (!grenade->m_pRecord) continue;
        CVector3 at;
        grenade->GetPosition(at);
        const float d2 = me.DistanceSquared(at);
        if (!(d2 < GRENADE_BLAST_RADIUS && d2 < best)) continue;
        CVector3 velocity;
        grenade->GetVelocity(velocity);
        if (velocity.Length() < MIN_GRENADE_VELOCITY) {
            m_vGrenadePos = at;
            m_fGrenadeDistSq = d2;
            m_bGrenadeLanded = 1;
            best = d2;
            continue;
        }
        const float elapsed = static_cast<float>(grenade->m_pRecord->fuse) - grenade->GetFuse();
        if (!(elapsed > noticeAfter)) continue;
        const CVector3 w = me - at;
        if (!(DotXY(m_vForward, w) < 0.0f)) continue;
        const float wl = w.Length();
        // A grenade exactly at the bot is aimed at it.
        if (wl > 0.0f) {
            CVector3 g = velocity;
            g.Normalize();
            const CVector3 cross(w.y * g.z - w.z * g.y, w.z * g.x - w.x * g.z, w.x * g.y - w.y * g.x);
            // With g of unit length, dividing by wl leaves the sine of the angle between the
            // flight path and the line to the bot; 0.1 stands for about 6 degrees.
            if (!(cross.Length() / wl < DIRECT_GRENADE_DIST)) continue;
        }
        m_vGrenadePos = at;
        m_fGrenadeDistSq = d2;
        m_bGrenadeLanded = 0;
        best = d2;
    }
}

// Returns true when dir has been replaced by an evasive direction. On false dir is unchanged,
// though the bot may already have been set running.
bool CBotObject::AvoidGrenade(CVector3& dir) {
    using namespace botgrenade;
    if (m_fGrenadeDistSq < 0.0f) return false;
    SetMoveState(BOT_MOVE_RUN);
    const CVector3 me = Position(*this);
    const CVector3 g = m_vGrenadePos - me;
    // g points to the grenade, so a negative product means that the bot is already moving away
    // from it.
    if (DotXY(g, dir) < 0.0f) return false;
    const bool astar = FollowingAStar();
    if (astar && !m_bPathAvoid) AStarAvoid(dir);
    const CVector3 away(-g.x, -g.y, -g.z);
    if (astar && m_pAIObject) {
        CAIAreaPathFinding* walker = m_pAIObject->GetAreaPathFinding();
        CVector3 next;
        if (walker->GetNextWalkToPos(next) && DirectPathOK(next)) walker->SkipCurrentNode();
    }
    if (m_iSideStep != 0) {
        // s is dir turned a quarter to the left, or to the right for a negative side step, at
        // twice the length: (1, 0) gives (0, 2) or (0, -2).
        CVector3 s(-dir.y, dir.x, 0.0f);
        if (m_iSideStep < 0) s = CVector3(-s.x, -s.y, 0.0f);
        s = s * 2.0f;
        if (DotXY(away, s) < MinDist) dir = dir + s;
    } else {
        if (m_bGrenadeLanded && m_fGrenadeDistSq < kLyingIgnoredSq) return false;
        if (m_fGrenadeDistSq > kBlastTestSq) {
            dir.Set(0.0f, 0.0f, 0.0f);
            SetMoveState(BOT_MOVE_STOP);
            return true;
        }
    }
    const CVector3 a = UnitXY(away);
    // The bot's own direction is weighted by the squared distance and the push away by a constant,
    // so the push gains as the grenade nears: dir counts 25 times at 5 units but 4 times at 2.
    dir = UnitXY(dir * m_fGrenadeDistSq + a * repulse);

    CAreaPathNode* area = GetCurrentPathNode();
    if (area) {
        CVector3 from = me;
        CVector3 probe = me + dir * kWallProbe;
        CAreaPathNode* end = nullptr;
        if (ClipLineToBorderEdge(area, from, probe, &end)) {
            // The new direction would cross the area's border within half a unit, so the bot
            // follows the border line instead. It heads for the first end, or for the second when
            // the first lies on the grenade's side.
            m_iSideStep = 0;
            const CVector3 first(g_BorderLine.startX, g_BorderLine.startY, me.z);
            const CVector3 second(g_BorderLine.endX, g_BorderLine.endY, me.z);
            const CVector3& toward = DotXY(first - me, g) > 0.0f ? second : first;
            dir = UnitXY(toward - me);
        }
    }
    return true;
}

// Tests a point on either side of the grenade, square to dir, and sets the side step when a
// straight path leads to just one of them. If both or neither can be reached, m_iSideStep keeps
// its value.
void CBotObject::AStarAvoid(const CVector3& dir) {
    using namespace botgrenade;
    CAreaPathNode* area = GetCurrentPathNode();
    if (!area) return;
    const CVector3 s = UnitXY(CVector3(-dir.y, dir.x, 0.0f));
    const CVector3 me = Position(*this);
    const CVector3 A = m_vGrenadePos + s * AvoidRadius;
    const CVector3 B = m_vGrenadePos - s * AvoidRadius;
    const bool toA = DirectPath(area, CLine2(CVector2(me.x, me.y), CVector2(A.x, A.y)));
    const bool toB = DirectPath(area, CLine2(CVector2(me.x, me.y), CVector2(B.x, B.y)));
    if (toA != toB) m_iSideStep = toA ? 1 : -1;
}

bool CBotObject::DirectPathOK(const CVector3& target) {
    CAreaPathNode* area = GetCurrentPathNode();
    if (!area) return false;
    const CVector3 me = botgrenade::Position(*this);
    return DirectPath(area, CLine2(CVector2(me.x, me.y), CVector2(target.x, target.y)));
}

// Refuses while an earlier throw awaits its release or its shot is still running, so that throw's
// stored strength and origin are not overwritten.
bool CBotObject::CanThrowGrenade() {
    if (m_fGrenadeThrowTime >= 0.0f || m_bGrenadeInHand) return false;
    CWeapon* grenade = m_pGrenade;
    return grenade && grenade->GetLoaded() + grenade->GetCarried() > 0 && grenade->m_shotTimer <= 0.0f;
}

void CBotObject::ThrowGrenade() {
    if (EnemyInView())
        ThrowGrenade(m_pCurrentEnemy->m_vLastKnownPosition + m_pCurrentEnemy->m_vVelocity * LeadFactor);
    else
        ThrowGrenade(m_vRetreatLookPoint);
}

// Only prepares the throw; UpdateGrenadeThrow releases it once the clock has passed the stored
// time. The early returns leave the throw state untouched, so a later call can try again.
void CBotObject::ThrowGrenade(const CVector3& target) {
    using namespace botgrenade;
    if (!m_pAIObject || !CanThrowGrenade()) return;
    CAITargeting* targeting = m_pAIObject->GetTargeting();
    // TestGrenadeShot is passed just the angle, so the target has to be stored before the call.
    targeting->m_vModifiedTargetPosition = target;
    const float s = targeting->TestGrenadeShot(kShotAngle);
    if (s == -1.0f) return;
    const CVector3 me = Position(*this);
    const float ground = std::sqrt(DistSqXY(me, target));
    if (ground > MAX_GRENADE_DISTANCE || TeammateInLOF(true)) return;
    const float rise = target.z - me.z;
    // Both the rise and its ratio to the ground distance must exceed their limits. Testing ground
    // first avoids a division by zero for a target straight overhead.
    m_bHighAngle = rise > HI_ANGLE_MIN_HEIGHT && ground > 0.0f && rise / ground > HI_ANGLE_MIN_ELEV ? 1 : 0;
    const bool searching = m_eState == BOT_STATE_COMBAT && m_pCurrentEnemy && !EnemyInView();
    const float strength = s * (searching ? MathFunRandomReal(1.25f, 2.0f) : MathFunRandomReal(1.1f, 1.5f));
    // The random factor raises the tested strength, within a higher range while searching for a
    // hidden enemy. The cap then applies: 150 times 1.8 would be 270 and becomes 255.
    m_fGrenadeThrowStrength = std::min(strength, kMaxStrength);
    m_pGrenade->SetFireDirection(target - me);
    m_pGrenade->SetFireOrigin(me);
    m_fGrenadeThrowTime = GetClock() + GRENADE_THROW_DELAY;
    if (CWeapon* hand = GetCurrentWeapon()) hand->Shoot(WEAPON_SHOOT_IDLE, 0.0f);
    m_fWeaponSwitchTime = GetClock() + kNoFireAfterThrow;
    RaiseEvent(BOT_EVENT_GRENADE_THROWN);
}

void CBotObject::UpdateGrenadeThrow(float ticks) {
    CWeapon* grenade = m_pGrenade;
    if (!grenade) {
        m_fGrenadeThrowTime = -1.0f;
        m_bGrenadeInHand = 0;
        return;
    }
    if (m_fGrenadeThrowTime >= 0.0f && GetClock() > m_fGrenadeThrowTime) {
        m_fGrenadeThrowTime = -1.0f;
        CVector3 me;
        GetPosition(me);
        // The bot may have moved since the throw was prepared, so the origin is taken afresh; the
        // direction set in ThrowGrenade stays.
        grenade->SetFireOrigin(me + CVector3(0.0f, 0.0f, GRENADE_START_Z));
        grenade->Shoot(WEAPON_SHOOT_HOLD, m_fGrenadeThrowStrength);
        m_bGrenadeInHand = 1;
        DebugMsg("Bot %d threw a grenade\n", m_iBotNumber);
    }
    if (m_bGrenadeInHand) {
        grenade->Update(ticks, false);
        // On the release frame this idle call follows the hold call directly, since
        // m_bGrenadeInHand has just been set.
        grenade->Shoot(WEAPON_SHOOT_IDLE, 0.0f);
        if (!(grenade->m_shotTimer > 0.0f)) {
            grenade->DoneReloading();
            m_bGrenadeInHand = 0;
        }
    }
}

// Alternates between runs and pauses in a fight. A new choice is made when no path is followed or
// its end is within half a unit, while the jump test also applies on the way.
void CBotObject::StrafeEnemy() {
    using namespace botgrenade;
    const float c = m_Character.m_fStrafeFactor;
    const float now = GetClock();
    const bool grenade = WithinGrenadeBlastRadius();
    if (grenade) SetMoveState(BOT_MOVE_RUN);
    const CVector3 me = Position(*this);
    const bool astar = FollowingAStar();
    const CVector3 destination = m_pAIObject ? m_pAIObject->GetAreaPathFinding()->m_vDestination : me;
    const bool reloading = IsCurrentWeaponReloading();
    if (!astar || DistSqXY(me, destination) < kStrafeArrivedDist * kStrafeArrivedDist) {
        const float health = GetHealthPercent();
        if (health < 99.0f && m_pCurrentEnemy) {
            CVector3 pack;
            const float d2 = g_BotMan.FindClosestHealthPack(this, pack);
            // A weaker bot goes farther for health: at 40 percent the limit is 10 + 0.25 * 60 = 25
            // units. The search returns a squared distance, hence r * r, or a negative value for
            // no pack.
            const float r = 10.0f + 0.25f * (100.0f - health);
            if (d2 >= 0.0f && d2 < r * r && ::IsPointVisible(pack, m_pCurrentEnemy->m_vLastKnownPosition)) {
                CalcAStarPath(pack, nullptr);
                m_iCombatMode = 7;
                SetMoveState(BOT_MOVE_RUN);
                return;
            }
        }
        if (m_eMoveState == BOT_MOVE_STOP) {
            if (now > m_fStrafeTimer || reloading || m_fDamageRate > 0.0f || grenade || m_bTeammateInLOF) {
                SetStrafeTarget();
                m_fStrafeTimer = now + MathFunRandomReal(0.1f, 1.0f + 4.0f * c);
            }
        } else {
            if (!WantToStrafe()) {
                m_iCombatMode = 0;
                m_fChaseTimer = m_fPeekTimer = 0.0f;
                return;
            }
            // At the end of a run the bot picks another target while it is hurt, reloading, near a
            // grenade or still within its strafe time; otherwise it pauses.
            if (m_fDamageRate > 0.0f || !(now > m_fStrafeTimer) || reloading || grenade) {
                SetStrafeTarget();
            } else {
                SetMoveState(BOT_MOVE_STOP);
                // The bounds are kept as they are, also when the first is the larger.
                m_fStrafeTimer = now + MathFunRandomReal(10.0f * (1.0f - c) * (1.0f - c), 1.0f + 25.0f * c);
                // The low byte runs from 0 to 255, so a CrouchChance of 64 would mean one pause in
                // four.
                if ((MathFunRandomUI32Raw() & 0xFF) < static_cast<unsigned>(CrouchChance)) m_bCrouch = 1;
            }
        }
    }
    if (m_eMoveState != BOT_MOVE_STOP && m_onFloor) {
        float chance = m_Character.m_fJumpTendency;
        if (reloading) chance *= 10.0f;
        // Drawn on each call: a chance of 1 succeeds about once in 50 calls, and about once in 5
        // while reloading.
        if (MathFunRandomReal(0.0f, 50.0f) < chance) Jump();
    }
}

// The forward step changes sign when the enemy is nearer than the weapon's ideal range. Up to four
// points are tried: the first choice, the same with the other side, no side step, and the reverse
// without a side step.
void CBotObject::SetStrafeTarget() {
    using namespace botgrenade;
    SetMoveState(BOT_MOVE_RUN);
    const float ideal = m_currentWeapon >= 0 && m_currentWeapon < BOT_WEAPON_SLOTS
                            ? m_BotWeapons[m_currentWeapon].GetIdealRange(&m_Character)
                            : 0.0f;
    const float sighting = m_pCurrentEnemy ? m_pCurrentEnemy->m_fSightingDistance : 0.0f;
    const float diff = sighting - ideal;
    CVector3 f, r;
    GetForward(f);
    GetRightward(r);
    float a = MathFunRandomReal(MinFwd, MaxFwd);
    if (diff < 0.0f) a = -a;
    float l = MathFunRandomReal(MinSide, MaxSide) * static_cast<float>(MathFunRandomSign());
    const CVector3 me = Position(*this);
    CAreaPathNode* area = GetCurrentPathNode();
    CVector3 X = me;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        X = me + f * a + r * l;
        X.z = me.z;
        bool acceptable = false;
        if (area) {
            CVector3 from = me;
            CVector3 clipped = X;
            CAreaPathNode* end = nullptr;
            if (!ClipLineToBorderEdge(area, from, clipped, &end)) {
                acceptable = true;
            } else if (AIPathFinding::IsPointOnNetwork(clipped) && DistSqXY(me, clipped) >= kMinStrafeDist * kMinStrafeDist) {
                // A clipped point still serves if it is on the network and at least one unit away,
                // so a border right beside the bot counts as a failed attempt.
                X = clipped;
                acceptable = true;
            }
        }
        if (acceptable && (!m_pCurrentEnemy || ::IsPointVisible(X, m_pCurrentEnemy->m_vLastKnownPosition))) {
            CalcAStarPath(X, nullptr);
            return;
        }
        if (attempt == 1)
            l = -l;
        else if (attempt == 2)
            l = 0.0f;
        else if (attempt == 3)
            a = -a;
    }
    // After four failed attempts the last point is used anyway, so the path request is still made.
    CalcAStarPath(X, nullptr);
}

// Looks outwards from one unit above p, along the line from cover point 2 to 3 turned a quarter to
// the left: a q of (2, 0, 0) gives (0, 2, 0).
bool CBotObject::CoverPointHasVisibility(const CVector3& p) {
    const CVector3& M = m_CoverData.m_vPoints[2];
    const CVector3& B = m_CoverData.m_vPoints[3];
    const CVector3 q = B - M;
    const CVector3 out(-q.y, q.x, q.z);
    CVector3 from = p + CVector3(0.0f, 0.0f, 1.0f);
    CVector3 to = p + out + CVector3(0.0f, 0.0f, 1.0f);
    return IsPointVisible(&from, &to);
}
