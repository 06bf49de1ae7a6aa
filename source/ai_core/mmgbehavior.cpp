// The mounted-gun behaviour: the level's registries, bidding, the choice of a point and leaving it.
#include "source/ai_core/mmgbehavior.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/areapathnode.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/tl/pvx_memory.h"

#include <cmath>
#include <cstdint>
#include <map>

namespace mmg_behavior {
namespace {

// Keeps level-wide maps of mounted-gun points, guns and feeders, and settles by bids which soldier
// may take a point. UpdateHeuristicScore picks a point, scores it and renews the soldier's bid;
// StartBehavior turns the choice into a claim and tells the scripts; ReleaseResources gives the
// claim up unless the next behaviour is of the same type. Bids are keyed by index into the trigger
// array, so they mean nothing once that array changes and the points have to be registered again.
constexpr float kAreaSlope = 1.76f;
constexpr float kAreaBase = 31.0f;
constexpr float kWithoutNetwork = 2.0f;
constexpr float kCrowdDistance = 5.0f;
constexpr float kPlayerDistance = 5.0f;
// The cosine of 30 degrees: a point is passed over when the target lies further than that from its
// facing.
constexpr float kFacingCosine = 0.866f;
constexpr float kDegreesToRadians = 0.0174532942f;
constexpr unsigned short kEventStart = 269;
constexpr unsigned short kEventStop = 270;
constexpr unsigned short kEventInterrupted = 271;
constexpr unsigned short kEventOwnerStarted = 336;
constexpr unsigned short kEventFeeder = 348;

// Keyed by trigger index, which orders the points as their addresses do.
std::map<int, MMGBidInfo> g_MMGBidInfoMap;
std::map<int, CStaticObject*> g_guns;
std::map<int, BSObject*> g_MMGFeederMap;

// Returns -1 for a null point, a missing array or a pointer outside it. Registered keys start at
// 0, so -1 matches no entry and the lookups simply miss.
int KeyOf(const TriggerObject* point) {
    if (!point || !g_pTriggerObjects) return -1;
    const std::ptrdiff_t index = point - g_pTriggerObjects;
    return index >= 0 && index < g_pNumTriggers ? static_cast<int>(index) : -1;
}

// Null for an unregistered point. The pointer stays good while other points are added, because map
// nodes do not move, but not past DeregisterMMGTriggers.
MMGBidInfo* BidOf(const TriggerObject* point) {
    const auto it = g_MMGBidInfoMap.find(KeyOf(point));
    return it == g_MMGBidInfoMap.end() ? nullptr : &it->second;
}

float Clock() {
    return g_aigAIFilterGlobalObject.m_seconds;
}

// Carries a plain number in an event's pointer-sized data; the step through uintptr_t widens it to
// pointer width first.
void* Word(u32 value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

CVector3 PositionOf(const TriggerObject* point) {
    CVector3 p(0.0f, 0.0f, 0.0f);
    point->GetPosition(p);
    return p;
}

CVector3 LocationOf(const CAIObject* ai) {
    CVector3 p;
    ai->GetLocation(&p);
    return p;
}

// The point's facing: the second row of its placement matrix, normalised.
CVector3 FacingOf(const TriggerObject* point) {
    CMatrix m;
    point->GetMatrix(m);
    CVector3 f = m.GetFront();
    f.Normalize();
    return f;
}

// The cosine between the facing and the direction from the point to `to` (1 when they coincide).
float CosineTo(const CVector3& facing, const CVector3& from, const CVector3& to) {
    CVector3 d = to - from;
    const float length = d.Length();
    // Avoids a division by zero. A result of 1 passes the arc tests below, so a target standing
    // exactly on the point counts as covered.
    if (length == 0.0f) return 1.0f;
    // Only the direction is divided by its length, so the facing has to arrive normalised, as
    // FacingOf returns it.
    return facing.Dot(d) / length;
}

} // namespace
} // namespace mmg_behavior

// --- registries -----------------------------------------------------------------------------------------

void CMountedMachineGunBehavior::RegisterMMGTriggers() {
    using namespace mmg_behavior;
    PvxAllocIdScope allocId("RegisterMMGTriggers");
    // A missing array registers nothing. A point already in the map gets a fresh entry with no
    // bidder, but entries whose trigger has lost the flag stay, so a reload has to clear the map
    // first.
    for (int i = 0; g_pTriggerObjects && i < g_pNumTriggers; ++i)
        if (g_pTriggerObjects[i].m_uFlags & TRIGGER_MG_WAYPOINT) g_MMGBidInfoMap[i] = MMGBidInfo();
}

void CMountedMachineGunBehavior::DeregisterMMGTriggers() {
    mmg_behavior::g_MMGBidInfoMap.clear();
}

int CMountedMachineGunBehavior::GetMMGPointCount() {
    return static_cast<int>(mmg_behavior::g_MMGBidInfoMap.size());
}

// The index counts registered points, not triggers: with triggers 3, 8 and 20 flagged, index 1
// gives trigger 8. Each call walks the map from its start.
TriggerObject* CMountedMachineGunBehavior::GetMMGPoint(int index) {
    using namespace mmg_behavior;
    if (index < 0 || index >= GetMMGPointCount()) return nullptr;
    auto it = g_MMGBidInfoMap.begin();
    std::advance(it, index);
    return &g_pTriggerObjects[it->first];
}

void CMountedMachineGunBehavior::RegisterGun(int link, CStaticObject* gun) {
    PvxAllocIdScope allocId("RegisterGun");
    mmg_behavior::g_guns[link] = gun;
}

void CMountedMachineGunBehavior::DeregisterGun(int link) {
    mmg_behavior::g_guns.erase(link);
}

void CMountedMachineGunBehavior::DeregisterAllGuns() {
    mmg_behavior::g_guns.clear();
}

// Uses find rather than operator[], so asking for an unknown code does not insert a null gun.
CStaticObject* CMountedMachineGunBehavior::GetGunByLinkCode(int link) {
    const auto it = mmg_behavior::g_guns.find(link);
    return it == mmg_behavior::g_guns.end() ? nullptr : it->second;
}

void CMountedMachineGunBehavior::RegisterFeeder(int link, BSObject* feeder) {
    PvxAllocIdScope allocId("RegisterFeeder");
    mmg_behavior::g_MMGFeederMap[link] = feeder;
}

void CMountedMachineGunBehavior::DeregisterAllFeeders() {
    mmg_behavior::g_MMGFeederMap.clear();
}

BSObject* CMountedMachineGunBehavior::GetFeederByLinkCode(int link) {
    const auto it = mmg_behavior::g_MMGFeederMap.find(link);
    return it == mmg_behavior::g_MMGFeederMap.end() ? nullptr : it->second;
}

// --- bids -----------------------------------------------------------------------------------------------

float CMountedMachineGunBehavior::GetBestBid(TriggerObject* point) {
    const MMGBidInfo* bid = mmg_behavior::BidOf(point);
    return bid ? bid->bestBid : 0.0f;
}

CAIObject* CMountedMachineGunBehavior::GetBestBidder(TriggerObject* point) {
    const MMGBidInfo* bid = mmg_behavior::BidOf(point);
    return bid ? bid->bestBidder : nullptr;
}

// The holder may claim whatever its present score. Anyone else must score strictly above the best
// bid: against a holder who bid 57.4 from 10 units, a soldier at 8 units scores 60.92 and wins,
// while a tie loses. A score of 0 cannot win even a free point. The test on the soldier stops null
// from matching an empty bidder.
bool CMountedMachineGunBehavior::CanClaimMMG(TriggerObject* point, CAIObject* soldier) {
    if (GetBestBidder(point) == soldier && soldier) return true;
    return CalculateHeuristicForMMG(point, soldier) > GetBestBid(point);
}

void CMountedMachineGunBehavior::BidOnMMG(TriggerObject* point, CAIObject* soldier, float bid) {
    if (!point || !soldier) return;
    MMGBidInfo* info = mmg_behavior::BidOf(point);
    if (!info) return;
    if (bid > info->bestBid) {
        info->bestBid = bid;
        info->bestBidder = soldier;
    } else if (info->bestBidder == soldier) {
        // Only the bid drops here; the bidder stays recorded. After withdrawing to 0 a soldier
        // still passes CanClaimMMG until another bids above 0.
        info->bestBid = bid;
    }
}

float CMountedMachineGunBehavior::CalculateHeuristicForMMG(TriggerObject* point, CAIObject* soldier) {
    using namespace mmg_behavior;
    if (!point || !soldier) return 0.0f;
    const CVector3 at = PositionOf(point);
    const float d = (at - LocationOf(soldier)).Length();
    if (d > kMaxDistance) return 0.0f;
    // Comes before the area lookup, so a soldier this close gets the full score even when no area
    // holds the point.
    if (d <= kNearDistance) return kNearScore;
    const CAreaPathNode* area = AIPathFinding::GetClosestPathNode(at, -1);
    if (!area || !area->ContainsPoint(at)) return 0.0f;
    // Falls from just under 68 beyond 4 units to 31 at 25, so it stays below the near score: at 10
    // units it gives 15 x 1.76 + 31 = 57.4.
    return (kMaxDistance - d) * kAreaSlope + kAreaBase;
}

// --- the behaviour --------------------------------------------------------------------------------------

CMountedMachineGunBehavior::~CMountedMachineGunBehavior() {
    // Frees the point for other bidders. It has no effect if the registry was cleared or another
    // soldier has outbid this one.
    if (m_pBidPoint) BidOnMMG(m_pBidPoint, m_pOwner, 0.0f);
}

TriggerObject* CMountedMachineGunBehavior::ChooseMMGPoint() {
    using namespace mmg_behavior;
    CAIObject* soldier = m_pOwner;
    if (!soldier) return nullptr;
    const CVector3 me = LocationOf(soldier);
    CVector3 target;
    // A target whose position cannot be had counts as no target, which drops the facing test for
    // every point.
    const bool hasTarget = soldier->GetTargeting()->HasValidTarget() &&
                           soldier->GetTargeting()->GetTarget().GetPosition(target);
    float best = kMaxDistance;
    TriggerObject* chosen = nullptr;
    for (const auto& [key, bid] : g_MMGBidInfoMap) {
        TriggerObject* point = &g_pTriggerObjects[key];
        const CVector3 at = PositionOf(point);
        // A forced choice skips the claim, zone, team, facing and crowding tests; only the
        // distance and network conditions below still apply.
        if (!m_forced) {
            if (!CanClaimMMG(point, soldier)) continue;
            if (!soldier->GetActivityZone()->IsPointUsable(at)) continue;
            if (soldier->IsValidTargetTeam(static_cast<u8>(point->GetInt("Team")))) continue;
            if (hasTarget && CosineTo(FacingOf(point), at, target) < kFacingCosine) continue;
            bool crowded = false;
            // Any other AI object within 5 units of the point rules it out if it is on team 0 or
            // on a different team; teammates do not count.
            for (CAIObject* other = CAIObject::GetGlobalListStart(); other && !crowded; other = other->m_pNext)
                if (other != soldier && (other->GetTeam() == 0 || other->GetTeam() != soldier->GetTeam()) &&
                    (LocationOf(other) - at).Length() < kCrowdDistance)
                    crowded = true;
            if (crowded) continue;
        }
        const float d = (at - me).Length();
        // Within 2 units the point need not lie on the network, since hardly any path is needed.
        // On equal distances the point with the lower trigger index stays chosen.
        if ((d <= kWithoutNetwork || AIPathFinding::IsPointOnNetwork(at)) && d < best) {
            best = d;
            chosen = point;
        }
    }
    return chosen;
}

bool CMountedMachineGunBehavior::ShouldILeaveMMG(CAIObject* soldier) {
    using namespace mmg_behavior;
    TriggerObject* point = m_pClaimedPoint;
    if (!point || !soldier) return true;
    // While this soldier is the recorded bidder the claim holds; once outbid, it must outscore the
    // new bid or leave.
    if (!CanClaimMMG(point, soldier) || m_hitFromBehind) return true;
    const CVector3 at = PositionOf(point);
    const CVector3 facing = FacingOf(point);
    // A smaller cosine means a wider angle, so anything below this lies outside the arc. For a 45
    // degree arc the limit is about 0.707.
    const float arcCosine = std::cos(m_arc);
    CVector3 target;
    if (soldier->GetTargeting()->HasValidTarget() && soldier->GetTargeting()->GetTarget().GetPosition(target) &&
        CosineTo(facing, at, target) < arcCosine)
        return true;
    // Players matter only if team 1 is a valid target for this soldier. One within 5 units drives
    // it off when outside the arc; a player in front of the gun does not.
    if (soldier->IsValidTargetTeam(1)) {
        for (int i = 0; i < g_NumPlayers && i < CScene::MAX_PLAYERS; ++i) {
            CPlayerObject* player = g_scene.GetPlayer(i);
            if (!player) continue;
            CVector3 p;
            player->GetPosition(p);
            if ((p - at).Length() < kPlayerDistance && CosineTo(facing, at, p) < arcCosine) return true;
        }
    }
    return false;
}

bool CMountedMachineGunBehavior::UpdateHeuristicScore() {
    using namespace mmg_behavior;
    const float old = m_score;
    // Both failures share one timer, so the block ends for both at once, on the first update after
    // the clock has passed it.
    if ((m_cantReach || m_hitFromBehind) && m_retryTime < Clock()) {
        m_cantReach = false;
        m_hitFromBehind = false;
    }
    float score = 0.0f;
    if (!m_cantReach && !m_hitFromBehind && m_pOwner) {
        // A claimed point is kept and not chosen again. The score is 100 if forced, 75 or 0 for a
        // point already owned, the distance score for an unused one, and 0 for one used by
        // somebody else.
        TriggerObject* point = m_pClaimedPoint ? m_pClaimedPoint : ChooseMMGPoint();
        if (!point)
            score = 0.0f;
        else if (m_forced)
            score = kForcedScore;
        else if (DoIOwnMMG(point))
            score = ShouldILeaveMMG(m_pOwner) ? 0.0f : kNearScore;
        else if (!IsMGUsed(point))
            score = CalculateHeuristicForMMG(point, m_pOwner);

        // The old bid is withdrawn before the new one because the point may have changed, but
        // after the choice above, which still counts the soldier as holder.
        if (m_pBidPoint) {
            BidOnMMG(m_pBidPoint, m_pOwner, 0.0f);
            m_pBidPoint = nullptr;
        }
        if (point) {
            if (m_forced) {
                BidOnMMG(point, m_pOwner, kForcedScore);
                // Remembered even if the bid did not win; withdrawing it later is harmless, as
                // only the holder can lower a bid.
                m_pBidPoint = point;
            } else {
                const float h = CalculateHeuristicForMMG(point, m_pOwner);
                CBehavior* best = m_pOwner->FindBestBehavior();
                // Bids only when this behaviour is the best or would beat the best, so a soldier
                // busy with something better does not keep others off the gun.
                if (!best || best == this || best->GetCurrentHeuristicScore() < h) {
                    BidOnMMG(point, m_pOwner, h);
                    m_pBidPoint = point;
                }
            }
        }
    }
    m_score = score;
    // True only when the score moves to or from zero: 0 to 57.4 reports a change, 57.4 to 60.9
    // does not.
    return (old == 0.0f) != (score == 0.0f);
}

void CMountedMachineGunBehavior::Fail() {
    m_score = 0.0f;
}

bool CMountedMachineGunBehavior::StartBehavior() {
    using namespace mmg_behavior;
    m_style = m_pOwner && m_pOwner->GetHighLevelState() == AI_STATE_ATTACK ? AI_STATE_ATTACK : AI_STATE_ALERT;
    // A claim kept by ReleaseResources skips the choice, the gun lookup and the marking; only the
    // flags and events below are repeated.
    if (!m_pClaimedPoint) {
        TriggerObject* point = ChooseMMGPoint();
        // Checked again here because another soldier may have taken or outbid the point since the
        // last scoring.
        if (!point || IsMGUsed(point) || !CanClaimMMG(point, m_pOwner)) {
            Fail();
            return false;
        }
        const int link = point->GetInt("MMGLink");
        CStaticObject* gun = GetGunByLinkCode(link);
        // Refused before any claim field is written, so there is nothing to undo.
        if (!gun) {
            Fail();
            return false;
        }
        m_pClaimedPoint = point;
        m_pClaimedScript = point->m_pScriptObject;
        m_link = link;
        BSObject* gunScript = gun->GetScriptObject();
        const TriggerObject* gunTrigger = gunScript ? gunScript->m_pTriggerObject : nullptr;
        float degrees = gunTrigger ? gunTrigger->GetFloat("MaxHorizontalAngle") : 0.0f;
        // Capped before conversion: 60 degrees becomes 45, stored as about 0.785 radians. A gun
        // without a trigger gets an arc of 0.
        if (degrees > kMaxArcDegrees) degrees = kMaxArcDegrees;
        m_arc = degrees * kDegreesToRadians;
        MarkMGAsUsed(point, true);
    }
    // Cleared only after ChooseMMGPoint has read it; from here on the ordinary rules for leaving
    // apply. The claim is complete before the events go out, as the scripts may call back into
    // this behaviour.
    m_forced = false;
    m_hitFromBehind = false;
    BSObject* owner = Owner();
    if (m_pClaimedScript)
        BSObjectTriggerEvent(m_pClaimedScript, kEventStart, Word(static_cast<u32>(m_style)), owner, true);
    if (owner) BSObjectTriggerEvent(owner, kEventOwnerStarted, nullptr, m_pClaimedScript, true);
    return true;
}

// Only tells the point's script. The claim and the used mark last until ReleaseResources.
void CMountedMachineGunBehavior::StopBehavior(bool interrupted) {
    using namespace mmg_behavior;
    if (!m_pClaimedPoint || !m_pClaimedScript) return;
    BSObjectTriggerEvent(m_pClaimedScript, interrupted ? kEventInterrupted : kEventStop,
                         Word(static_cast<u32>(m_style)), Owner(), true);
}

void CMountedMachineGunBehavior::ReleaseResources() {
    // Returning early also keeps the arrival flag, so a soldier already at the gun need not arrive
    // again.
    if (m_pOwner && m_pOwner->GetNextBehaviorType() == BEHAVIOR_MOUNTED_MACHINE_GUN) return;
    if (m_pClaimedPoint) MarkMGAsUsed(m_pClaimedPoint, false);
    m_arrived = 0;
    m_pClaimedPoint = nullptr;
    m_pClaimedScript = nullptr;
}

// Capabilities 1 and 5 are always granted, 2, 3 and 6 only after Arrived, and 7 only until then.
int CMountedMachineGunBehavior::GetCapabilities(ECapability capability) {
    switch (static_cast<int>(capability)) {
    case 1:
    case 5:
        return 1;
    case 2:
    case 3:
    case 6:
        return m_arrived ? 1 : 0;
    case 7:
        return m_arrived ? 0 : 1;
    default:
        return 0;
    }
}

void CMountedMachineGunBehavior::CantReachMMG() {
    m_cantReach = true;
    m_score = 0.0f;
    // A failure at clock 12 blocks the score until the clock passes 17. Flag, score and time are
    // set before the event, so its handler sees the new state.
    m_retryTime = mmg_behavior::Clock() + kRetrySeconds;
    if (BSObject* owner = Owner()) BSObjectTriggerEvent(owner, AI_EVENT_SCORES_CHANGED, nullptr, nullptr, true);
}

void CMountedMachineGunBehavior::HitFromBehind() {
    // ShouldILeaveMMG reads this flag too. A new hit restarts the shared timer, which also
    // prolongs an earlier failure to reach the gun.
    m_hitFromBehind = true;
    m_score = 0.0f;
    m_retryTime = mmg_behavior::Clock() + kRetrySeconds;
    if (BSObject* owner = Owner()) BSObjectTriggerEvent(owner, AI_EVENT_SCORES_CHANGED, nullptr, nullptr, true);
}

void CMountedMachineGunBehavior::ForceToMMGFeeder() {
    using namespace mmg_behavior;
    if (!m_pOwner) return;
    const CVector3 me = LocationOf(m_pOwner);
    TriggerObject* nearest = nullptr;
    float best = kMaxDistance;
    // Looks at distance alone: bids, teams, zones and the network are ignored, and no claim is
    // made.
    for (const auto& [key, bid] : g_MMGBidInfoMap) {
        TriggerObject* point = &g_pTriggerObjects[key];
        const float d = (PositionOf(point) - me).Length();
        if (d < best) {
            best = d;
            nearest = point;
        }
    }
    // If the nearest point has no script object nothing is raised; the next nearest is not tried.
    if (nearest && nearest->m_pScriptObject)
        BSObjectTriggerEvent(nearest->m_pScriptObject, kEventFeeder, Owner(), nullptr, true);
}
