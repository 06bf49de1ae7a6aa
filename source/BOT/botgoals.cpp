// Goals, pickups, teammates, respawn and the per-life reset: what a bot does next each time it
// enters Goto, whether it breaks off a fight for a pickup, and how it comes back after a death.
#include "source/BOT/botobject.h"

#include "source/BOT/botman.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/staticobject.h"
#include "lib/system/mathfun.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"

#include <cmath>

namespace botgoals {

// Chooses what a bot goes for next and brings it back after a death. SetNewObjectivePos tries the
// goals in a fixed order of urgency and commits to one by setting m_iGoalType and asking for a
// path. The searches for health, ammunition and weapons share FindPickup, which WantToRetreat also
// uses when a fight should be broken off. AssistTeammate and FollowTeammate pick a bot from the
// manager's list and remember it in m_pTeammate. Character attributes scale the thresholds, ranges
// and chances, and random draws keep equal bots from acting alike.
constexpr float kNearestBound = 1.0e7f;
// In a fight only the first 50 matching pickups, in the container's order, are weighed.
constexpr int kMaxCandidates = 50;
// The cosine of 135 degrees: a pickup within 45 degrees of straight away from the enemy counts as
// behind the bot.
constexpr float kBehindCos = -0.7071f;
// Scaled by teamwork: at 0.5 the bot helps within 25 units.
constexpr float kAssistRange = 50.0f;
constexpr float kAssistSightAge = 10.0f;
constexpr float kFollowRange = 50.0f;
// Already squared, so it stands for a distance of about 1000 units.
constexpr float kUnlimitedRange2 = 999999.0f;
// Squared as well: a teammate within 3 units is too close to be worth following.
constexpr float kFollowMinDist2 = 9.0f;
constexpr unsigned kFollowMaxStuck = 9;
constexpr int kFollowCountdown = 90;
// Counts the first draw too, so there are at most three redraws.
constexpr int kExploreDraws = 4;

CVector3 Position(const ISceneNode& node) {
    CVector3 p;
    node.GetPosition(p);
    return p;
}

CVector3 Unit(const CVector3& v) {
    // Works on a copy, since Normalize changes the vector in place.
    CVector3 u = v;
    u.Normalize();
    return u;
}

int EnabledWeapons(const CBotObject& bot) {
    int n = 0;
    for (const CBotWeapon& w : bot.m_BotWeapons) n += w.m_bEnabled ? 1 : 0;
    return n;
}

// A random index below n (n > 0).
int Draw(int n) {
    // The cast to unsigned keeps the remainder from being negative, so the result is fit as an
    // index. With n = 0 this would divide by zero, so callers check first.
    return static_cast<int>(static_cast<unsigned>(MathFunRandomUI32Raw()) % static_cast<unsigned>(n));
}

bool SameTeam(CBotObject& a, CBotObject& b) {
    return a.GetTeam() == b.GetTeam();
}

} // namespace botgoals

// --- the goal choice ----------------------------------------------------------------------------------

int CBotObject::SetNewObjectivePos() {
    // Tries the goals from urgent to idle and returns 1 at the first that gets a path. m_iGoalType
    // is set before some paths are tried, so after a 0 it may name a goal without a path; callers
    // have to go by the result.
    const float aggression = m_Character.m_fAggression;
    CVector3 at;
    if (g_bTeamDM) {
        // Refreshed before any pickup search, because TeamAdjustDistance measures from this point.
        m_vTeamCentre = g_BotMan.CalcTeamCentre(GetTeam());
        if (AssistTeammate()) return 1;
    }
    // Weapons the bot lacks.
    if (botgoals::EnabledWeapons(*this) < static_cast<int>(std::trunc(4.5f - 3.0f * aggression))) {
        // The bound falls with aggression: at 0 it is 4 enabled weapons, at 0.5 it is 3, and at 1
        // it is 1, so only an unarmed bot goes looking. A slot whose weapon cannot be found or
        // reached gives way to the next.
        for (int slot = 0; slot < BOT_WEAPON_SLOTS; ++slot) {
            CWeapon* weapon = GetWeapon(slot);
            if (m_BotWeapons[slot].m_bEnabled || !weapon || !FindWeapon(&at, weapon)) continue;
            m_iGoalType = BOT_GOAL_WEAPON;
            if (CalcAStarPath(at, nullptr)) return 1;
        }
    }
    // Health.
    if (GetHealth() < s_BotHPMax && FindHealth(&at)) {
        m_iGoalType = BOT_GOAL_HEALTH;
        if (CalcAStarPath(at, nullptr)) return 1;
    }
    // Ammunition for the emptiest weapon, against a threshold drawn anew each time.
    float threshold = MathFunRandomReal(0.25f, 0.5f) - 0.025f * aggression;
    bool wanted = false;
    // One turn more than there are slots: the last one stands for the grenade.
    for (int k = 0; k <= BOT_WEAPON_SLOTS; ++k) {
        CWeapon* weapon = k < BOT_WEAPON_SLOTS ? GetWeapon(k) : m_pGrenade;
        if (!weapon) continue;
        const float draw = MathFunRandomReal(1.0f, 2.0f);
        // A weapon that carries nothing is never short of ammunition (and the ratio has no divisor).
        const int most = weapon->m_pProperties ? weapon->m_pProperties->maxRounds : 0;
        if (most <= 0) continue;
        const float r = static_cast<float>(weapon->GetLoaded() + weapon->GetCarried()) / static_cast<float>(most) * draw;
        // The threshold drops to each winner, so the emptiest weapon is left. From 0.4, a weapon
        // at 0.30 with draw 1.2 gives 0.36 and is taken; one at 0.20 with draw 1.5 then gives 0.30
        // and replaces it.
        if (r < threshold) {
            // FindAmmo reads this id, so it has to be set before the search below.
            m_iWantedAmmoId = weapon->m_crc;
            threshold = r;
            wanted = true;
        }
    }
    if (wanted && FindAmmo(&at)) {
        m_iGoalType = BOT_GOAL_AMMO;
        if (CalcAStarPath(at, nullptr)) return 1;
    }
    if (g_bTeamDM && FollowTeammate()) return 1;
    // A camping point, then a mounted gun: either ends the choice whatever the path.
    if (MathFunRandomReal(0.0f, 2.0f) < m_Character.m_fPatience) {
        // Patience is the chance's numerator over 2: a patience of 0.5 gets here on about a
        // quarter of the draws.
        const int point = g_BotMan.FindCampingPoint(this);
        // The index is checked against both the manager's count and the array size before it is
        // used; a negative one means no point was found.
        if (point >= 0 && point < g_BotMan.m_nCampingPoints && point < MAX_CAMPING_POINTS) {
            m_iCampingPoint = point;
            m_iGoalType = BOT_GOAL_CAMP;
            return CalcAStarPath(g_BotMan.m_CampingPoints[point].m_vPosition, nullptr);
        }
    }
    if (static_cast<unsigned>(MathFunRandomUI32Raw()) % MMG_Chance == 0) {
        const int gun = g_BotMan.FindMMG(this);
        if (gun >= 0 && gun < g_BotMan.m_nMMG && gun < MAX_MMG) {
            m_iMMGIndex = gun;
            m_iGoalType = BOT_GOAL_MMG;
            return CalcAStarPath(g_BotMan.m_MMG[gun].m_vStandPoint, nullptr);
        }
    }
    // Explore towards a player start; in team deathmatch preferably one of the other side.
    FindPlayerStarts();
    // Draw needs at least one start to pick from.
    if (g_numPlayerStarts <= 0) return 0;
    int pick = botgoals::Draw(g_numPlayerStarts);
    if (g_bTeamDM) {
        // The starts' ID counts from 1 and the team from 0, so ID 1 belongs to team 0. If every
        // draw hits the bot's own side, the last one is used anyway.
        for (int draw = 1; draw < botgoals::kExploreDraws &&
                           g_pTriggerObjects[g_playerStartIndices[pick]].GetInt("ID") - 1 == GetTeam();
             ++draw)
            pick = botgoals::Draw(g_numPlayerStarts);
    }
    g_pTriggerObjects[g_playerStartIndices[pick]].GetPosition(at);
    m_iGoalType = BOT_GOAL_EXPLORE;
    return CalcAStarPath(at, nullptr);
}

// --- pickups ------------------------------------------------------------------------------------------

namespace botgoals {

// The pickup search shared by the three kinds: `accept` filters the pickups, `value` is taken off
// each one's distance.
template <typename Accept, typename Value> int FindPickup(CBotObject& bot, CVector3* out, Accept accept, Value value) {
    // Has two ways to choose. Without an enemy the nearest pickup wins; with one, candidates are
    // collected first and then ranked by where they lie relative to the enemy. Returns 1 when
    // something was found, and `out` may be null if only that matters.
    const CVector3 me = Position(bot);
    struct Candidate {
        CVector3 position;
        float distance;
        int rank;
    };
    Candidate candidates[kMaxCandidates];
    int count = 0;
    float best = kNearestBound;
    bool found = false;
    CVector3 nearest;
    for (DumpObject* d = g_DumpObjectContainer.GetFirstDumpObject(); d; d = g_DumpObjectContainer.GetNextDumpObject(d)) {
        if (!d->m_pStaticObject || !accept(d->m_pickup)) continue;
        CVector3 at = Position(*d->m_pStaticObject);
        float distance = me.Distance(at);
        // Changes `distance` in place, so the value weight is taken off the adjusted distance. The
        // result can be negative, which still compares correctly.
        bot.TeamAdjustDistance(distance, at);
        distance -= value(d->m_pickup);
        if (!bot.m_pCurrentEnemy) {
            if (distance < best) {
                best = distance;
                nearest = at;
                found = true;
            }
        } else if (count < kMaxCandidates) {
            candidates[count++] = {at, distance, 0};
        }
    }
    if (!bot.m_pCurrentEnemy) {
        if (found && out) *out = nearest;
        return found ? 1 : 0;
    }
    // Must come before the ranking, which reads candidate 0 without a check.
    if (count == 0) return 0;
    // Towards the enemy 1, behind the bot 2, off to the side 3; the nearest one point more.
    const CVector3 a = Unit(me - bot.m_pCurrentEnemy->m_vLastKnownPosition);
    int nearestIndex = 0;
    for (int i = 0; i < count; ++i) {
        // Both vectors point towards the bot, so a positive product means that the pickup and the
        // enemy lie on the same side of it.
        const float dot = a.Dot(Unit(me - candidates[i].position));
        candidates[i].rank = dot >= 0.0f ? 1 : dot <= kBehindCos ? 2 : 3;
        if (candidates[i].distance < candidates[nearestIndex].distance) nearestIndex = i;
    }
    // The bonus moves the nearest pickup up one rank: one behind the bot gets 2 + 1 = 3 and ties
    // with those off to the side, while one to the side gets 4 and wins outright.
    ++candidates[nearestIndex].rank;
    int winner = 0;
    for (int i = 1; i < count; ++i)
        if (candidates[i].rank > candidates[winner].rank) winner = i;
    if (out) *out = candidates[winner].position;
    return 1;
}

} // namespace botgoals

int CBotObject::FindHealth(CVector3* out) {
    // The amount is taken off the distance, so a large pack can beat a small one that lies nearer.
    return botgoals::FindPickup(
        *this, out, [](const PickupInfo& p) { return p.kind == POWERUP_HEALTH; },
        [](const PickupInfo& p) { return PickupValueWeight * static_cast<float>(p.amount); });
}

int CBotObject::FindAmmo(CVector3* out) {
    // Expects m_iWantedAmmoId to be set by the caller. A weapon pickup with the same id serves as
    // well as ammunition.
    const int wanted = m_iWantedAmmoId;
    return botgoals::FindPickup(
        *this, out,
        [wanted](const PickupInfo& p) { return (p.kind == POWERUP_AMMO || p.kind == POWERUP_WEAPON) && p.itemCrc == wanted; },
        [](const PickupInfo&) { return 0.0f; });
}

int CBotObject::FindWeapon(CVector3* out, CWeapon* weapon) {
    if (!weapon) return 0;
    const int crc = weapon->m_crc;
    return botgoals::FindPickup(
        *this, out, [crc](const PickupInfo& p) { return p.kind == POWERUP_WEAPON && p.itemCrc == crc; },
        [](const PickupInfo&) { return 0.0f; });
}

// Makes pickups far from the team's centre look farther off: 40 units from it with a teamwork of
// 0.5 adds 20. Only SetNewObjectivePos refreshes the centre, so a retreat uses the last one
// calculated.
void CBotObject::TeamAdjustDistance(float& distance, CVector3& point) {
    if (g_bTeamDM) distance += m_vTeamCentre.DistanceXY(point) * m_Character.m_fTeamwork;
}

// --- retreats -----------------------------------------------------------------------------------------

int CBotObject::RetreatForWeapons() {
    // The bound is one below that of the goal choice at low aggression: 3 weapons at 0, 2 at 0.5
    // and 1 at 1.
    return botgoals::EnabledWeapons(*this) < static_cast<int>(std::trunc(3.5f - 2.0f * m_Character.m_fAggression)) ? 1 : 0;
}

int CBotObject::RetreatForHealth() {
    // With courage 0 the bot considers it below 65 percent health, with 0.5 below 32.5 percent,
    // and with 1 not at all.
    if (!(GetHealth() / s_BotHPMax < 0.65f * (1.0f - m_Character.m_fCourage))) return 0;
    // The low 12 bits give 0 to 4095, so the chance on each call is RetreatChance in 4096.
    return (static_cast<unsigned>(MathFunRandomUI32Raw()) & 0xFFFu) < static_cast<unsigned>(RetreatChance) ? 1 : 0;
}

int CBotObject::RetreatForAmmo() {
    // One weapon rated above this bound is enough to stay: 0.75 at aggression 0, 0.25 at 1.
    const float most = 0.75f - 0.5f * m_Character.m_fAggression;
    for (const CBotWeapon& w : m_BotWeapons)
        if (w.m_fRating > most) return 0;
    CWeapon* weapon = GetCurrentWeapon();
    if (!weapon || m_currentWeapon < 0 || m_currentWeapon >= BOT_WEAPON_SLOTS ||
        !(m_BotWeapons[m_currentWeapon].m_fAmmoFactor < 1.0f))
        return 0;
    // A side effect callers must know of: a positive answer also changes what FindAmmo looks for.
    m_iWantedAmmoId = weapon->m_crc;
    return 1;
}

// Sets at most one need, in the order weapon, health, ammunition, and looks for a pickup to meet
// it. When no test fires, the needs keep their earlier values, so one from a previous call can
// still send the bot off.
int CBotObject::WantToRetreat() {
    if (RetreatForWeapons()) {
        m_bNeedsWeapon = 1;
        m_fNeedsHealth = 0.0f;
        m_bNeedsAmmo = 0;
    } else if (RetreatForHealth()) {
        m_fNeedsHealth = 1.0f;
        m_bNeedsWeapon = m_bNeedsAmmo = 0;
    } else if (RetreatForAmmo()) {
        m_bNeedsAmmo = 1;
        m_bNeedsWeapon = 0;
        m_fNeedsHealth = 0.0f;
    }
    CVector3 at;
    if (m_bNeedsWeapon) {
        int missing[BOT_WEAPON_SLOTS];
        int n = 0;
        for (int slot = 0; slot < BOT_WEAPON_SLOTS; ++slot)
            if (!m_BotWeapons[slot].m_bEnabled) missing[n++] = slot;
        // Every slot enabled: there is no weapon to look for.
        if (n == 0) return 0;
        // A random missing weapon, not the first, so repeated retreats do not always look for the
        // same one.
        CWeapon* weapon = GetWeapon(missing[botgoals::Draw(n)]);
        if (!weapon || !FindWeapon(&at, weapon)) return 0;
        m_iGoalType = BOT_GOAL_WEAPON;
    } else if (m_fNeedsHealth != 0.0f) {
        if (!FindHealth(&at)) return 0;
        m_iGoalType = BOT_GOAL_HEALTH;
    } else if (m_bNeedsAmmo) {
        if (!FindAmmo(&at)) return 0;
        m_iGoalType = BOT_GOAL_AMMO;
    } else {
        return 0;
    }
    CalcAStarPath(at, nullptr);
    return 1;
}

// --- teammates ----------------------------------------------------------------------------------------

int CBotObject::AssistTeammate() {
    // Both tests run, with what they set.
    const int forAmmo = RetreatForAmmo();
    const int forHealth = RetreatForHealth();
    if (forAmmo || forHealth) return 0;
    // Looks for the nearest teammate in a fight and takes a cover point near it. A bot that is
    // itself short of ammunition or health has already declined above.
    const CVector3 me = botgoals::Position(*this);
    const float range = botgoals::kAssistRange * m_Character.m_fTeamwork;
    const float now = GetClock();
    CBotObject* chosen = nullptr;
    float best = 0.0f;
    for (CBotObject* other : g_BotMan.m_pBots) {
        if (!other || other == this || !botgoals::SameTeam(*this, *other) || !other->m_pCurrentEnemy) continue;
        // A dead bot needs no help, and one in Goto is travelling rather than fighting.
        if (other->m_eState == BOT_STATE_DEAD || other->m_eState == BOT_STATE_GOTO) continue;
        if (!(now - other->m_pCurrentEnemy->m_fLastSeenTime < botgoals::kAssistSightAge)) continue;
        const float d2 = me.DistanceSquared(botgoals::Position(*other));
        // Distances stay squared on both sides of the comparison, which spares the square root. On
        // a tie the earlier bot in the list stays chosen.
        if (d2 > range * range || (chosen && !(d2 < best))) continue;
        chosen = other;
        best = d2;
    }
    if (!chosen) return 0;
    CAreaPathNode* area = chosen->GetCurrentPathNode();
    const int index = area ? AIPathFinding::GetIndexByPathNode(area) : -1;
    if (index < 0) return 0;
    // The search uses the teammate's area, position and weapon ranges, but the result goes into
    // this bot's own m_CoverData, where it stays even if no path is found afterwards.
    if (!FindCover2(index, chosen->m_pCurrentEnemy->m_vLastKnownPosition, chosen, m_CoverData)) return 0;
    // Any slot outside the five points falls back to 2, the middle of the wall.
    const int slot = m_CoverData.m_iSlot >= 0 && m_CoverData.m_iSlot < 5 ? m_CoverData.m_iSlot : 2;
    if (!CalcAStarPath(m_CoverData.m_vPoints[slot], nullptr)) return 0;
    // The teammate and the goal are recorded only once the path exists, so a failure leaves both
    // as they were.
    m_pTeammate = chosen;
    m_iGoalType = BOT_GOAL_ASSIST;
    return 1;
}

int CBotObject::FollowTeammate() {
    const float t = m_Character.m_fTeamwork;
    // Teamwork 0.5 gives 25 * 25 = 625 as the squared range; from 1 upwards the range is
    // practically unlimited.
    const float range2 = t < 1.0f ? (botgoals::kFollowRange * t) * (botgoals::kFollowRange * t) : botgoals::kUnlimitedRange2;
    // The bot follows when the draw stays within the bound: about 78 percent of the time at
    // teamwork 0 (0.8 of 1.02) and 98 percent at 1.
    if (MathFunRandomReal(0.0f, 1.02f) > 0.8f + 0.2f * t) return 0;
    const CVector3 me = botgoals::Position(*this);
    int teammates = 0, followers = 0;
    CBotObject* chosen = nullptr;
    float best = 0.0f;
    for (CBotObject* other : g_BotMan.m_pBots) {
        if (!other || other == this || !botgoals::SameTeam(*this, *other)) continue;
        ++teammates;
        if (other->m_iGoalType == BOT_GOAL_FOLLOW && other->m_eState == BOT_STATE_GOTO) ++followers;
        const bool moving = other->m_eState == BOT_STATE_GOTO || other->m_eState == BOT_STATE_CHASE ||
                            other->m_eState == BOT_STATE_RETREAT;
        // Bots that are following someone are not followed themselves, which keeps two bots from
        // trailing each other. Stuck or standing bots would lead nowhere.
        if (other->m_uStuckCount > botgoals::kFollowMaxStuck || !moving || other->m_iGoalType == BOT_GOAL_FOLLOW) continue;
        const float d2 = me.DistanceSquaredXY(botgoals::Position(*other));
        if (!(d2 < range2) || !(d2 > botgoals::kFollowMinDist2) || (chosen && !(d2 < best))) continue;
        chosen = other;
        best = d2;
    }
    // Nobody to follow, or everyone is following already.
    if (!chosen || followers >= teammates) return 0;
    // Set before the path is asked for, because GetFollowTeammatePos reads it.
    m_pTeammate = chosen;
    if (!CalcAStarPath(GetFollowTeammatePos(), nullptr)) return 0;
    m_iDecisionCountdown = botgoals::kFollowCountdown;
    m_iGoalType = BOT_GOAL_FOLLOW;
    return 1;
}

// Without a teammate this is the bot's own position, so a caller gets a valid point either way.
CVector3 CBotObject::GetFollowTeammatePos() const {
    CVector3 p;
    if (m_pTeammate)
        m_pTeammate->GetPosition(p);
    else
        GetPosition(p);
    return p;
}

// Moves the bot to a start point. When none is free it returns 0 before touching the position, so
// the call can be repeated later.
int CBotObject::Respawn() {
    CMatrix where;
    if (!FindBotRespawn(this, m_lastStart, where)) {
        DebugMsg("Waiting for free Respawn point!\n");
        return 0;
    }
    const CVector3 p = where.GetPos();
    SetPosition(p);
    // The movement phase moves a body on from where its frame began: the start becomes that place,
    // and the bot comes in at rest (else the frame puts it back where it lay dead, falling).
    m_prevPosition = p;
    m_velocity.Set(0.0f, 0.0f, 0.0f);
    RaiseHitEvent(0.0f);
    if (m_pAIObject) {
        // The AI's physics keeps a position of its own, which has to move along with the object.
        m_pAIObject->GetPhysics()->m_position = p;
        CAIAreaPathFinding* walker = m_pAIObject->GetAreaPathFinding();
        // The walker still holds the path from the place of death; it has to drop that and find
        // the network again from the new place.
        walker->m_walkState = CAIAreaPathFinding::WALK_BACK_TO_NETWORK;
        walker->StopAStarPathWalk();
    }
    DebugMsg("Bot %d respawned at ( %.1f, %.1f , %.1f )\n", m_iBotNumber, static_cast<double>(p.x),
             static_cast<double>(p.y), static_cast<double>(p.z));
    return 1;
}

// Puts the bot's per-life state back to its start values: full health, no enemy, no needs and no
// running timers. The position is not touched; Respawn sets that.
void CBotObject::ClearBotData() {
    m_iBelowMeshCountdown = 30;
    m_iBelowMeshCount = 0;
    m_bNeedsAmmo = m_bNeedsWeapon = 0;
    m_fNeedsHealth = 0.0f;
    m_fLookHoldTime = m_fChaseTimer = m_fPeekTimer = 0.0f;
    if (m_pAIObject) {
        m_pAIObject->SetAIStatusVar(AISTATUS_DEAD, 0);
        // Health status words are read against this maximum.
        m_pAIObject->m_maxHitPoints = s_BotHPMax;
    }
    SetHealth(s_BotHPMax);
    ResetWeaponSet();
    m_pCurrentEnemy = nullptr;
    m_fDamageRate = m_fPendingDamage = 0.0f;
    m_fPendingDamageTime = -1.0f;
    // The records belong to the combatants and outlive the bot, so each keeps its m_pAI and last
    // known position; only what was observed is cleared.
    for (SBotEnemyRecord& record : m_EnemyInfo) {
        record.m_bInView = 0;
        record.m_fDamageRate = 0.0f;
        // Marks the enemy as never seen, so the target choice passes it over until the next
        // sighting, hit or bump.
        record.m_fLastSeenTime = -1.0f;
        record.m_fLastMovedTime = 0.0f;
        record.m_fSightingDistance = 0.0f;
        record.m_fEnemyScore = 0.0f;
        record.m_vVelocity.Set(0.0f, 0.0f, 0.0f);
    }
    m_uStuckCount = 0;
    m_fTargetAcquiredTime = 0.0f;
    m_fSoundTime = -99.0f;
    // -1 means none; 0 would be a valid index for either.
    m_iCampingPoint = m_iMMGIndex = -1;
    // Patience stretches the time: 5 at patience 0, 12.5 to 20 at 0.5, and 20 to 35 at 1.
    m_fBoredomTime = MathFunRandomReal(15.0f, 30.0f) * m_Character.m_fPatience + 5.0f;
    m_vPathTarget.Set(0.0f, 0.0f, 0.0f);
    m_fReloadEndTime = -1.0f;
    m_bGrenadeInHand = 0;
    m_iDecisionCountdown = 0;
    m_fGrenadeThrowTime = -1.0f;
}

// Leaves the current weapon behind as a pickup with all its rounds: 8 loaded and 40 carried make
// one amount of 48. Without a weapon nothing is dropped.
void CBotObject::DropMPDumpObject() {
    CWeapon* weapon = GetCurrentWeapon();
    if (!weapon) return;
    CreateDumpObject(m_tmLocalToWorld, weapon->m_crc, false, nullptr, weapon->GetLoaded() + weapon->GetCarried(),
                     POWERUP_WEAPON);
}
