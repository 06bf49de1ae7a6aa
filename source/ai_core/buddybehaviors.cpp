// The buddy behaviours: the checkpoint chain, leading along it, and following the player.
#include "source/ai_core/buddybehaviors.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/ailocomotion.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/playerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"

#include <cstdint>
#include <memory>
#include <set>

namespace buddy_behaviors {
namespace {

constexpr unsigned short kEventStart = 269;
constexpr unsigned short kEventStop = 270;
constexpr unsigned short kEventInterrupted = 271;
constexpr unsigned short kEventOwnerStarted = 336;

// Owns every checkpoint. The raw pointers handed out by FindCheckpoint and GetNextCheckpoint,
// including the one a behaviour keeps in m_pCurrent, are valid only until the map is cleared or
// their entry is replaced.
std::map<int, std::unique_ptr<Checkpoint_t>> g_checkpointMap;

float Clock() {
    return g_aigAIFilterGlobalObject.m_seconds;
}

void ScoresChanged(CAIObject* owner) {
    if (BSObject* script = owner ? owner->GetScriptObject() : nullptr)
        BSObjectTriggerEvent(script, AI_EVENT_SCORES_CHANGED, nullptr, nullptr, true);
}

CPlayerObject* Player0() {
    return g_scene.GetPlayer(0);
}

} // namespace
} // namespace buddy_behaviors

// --- checkpoints ----------------------------------------------------------------------------------------

void CBuddyLeadBehavior::ClearBuddyLeadTriggers() {
    buddy_behaviors::g_checkpointMap.clear();
}

void CBuddyLeadBehavior::CacheBuddyLeadTriggers() {
    using namespace buddy_behaviors;
    // Old entries go first because each points at a trigger of the previous load. With no trigger
    // array the map simply stays empty.
    g_checkpointMap.clear();
    int first = 0;
    for (int i = 0; g_pTriggerObjects && i < g_pNumTriggers; ++i) {
        TriggerObject& t = g_pTriggerObjects[i];
        if (!(t.m_uFlags & TRIGGER_BUDDY_CHECKPOINT)) continue;
        const int id = t.GetInt("NodeID");
        auto cp = std::make_unique<Checkpoint_t>();
        cp->trigger = &t;
        // A second trigger with the same NodeID replaces the earlier entry and frees it.
        g_checkpointMap[id] = std::move(cp);
        if (t.GetBool("IsFirst")) first = id;
    }
    if (g_checkpointMap.empty()) return;
    // Number the chain; a level's chain may be broken or loop, so stop at an unknown or seen id.
    std::set<int> seen;
    int order = 0;
    // The insert into `seen` is the loop guard: it fails on an id already visited. For a chain 5,
    // 7, 9, 7 the orders become 0, 1 and 2, and the second 7 ends the walk. Checkpoints off the
    // chain keep order 0.
    for (int id = first; seen.insert(id).second;) {
        Checkpoint_t* cp = FindCheckpoint(id);
        if (!cp) break;
        cp->order = order++;
        id = cp->trigger->GetInt("NextNodeID");
        if (id == 0) break;
    }
}

Checkpoint_t* CBuddyLeadBehavior::FindCheckpoint(int nodeId) {
    // find rather than operator[], which would insert a null entry for an unknown id; the loops
    // over the map dereference every entry without a check.
    const auto it = buddy_behaviors::g_checkpointMap.find(nodeId);
    return it == buddy_behaviors::g_checkpointMap.end() ? nullptr : it->second.get();
}

int CBuddyLeadBehavior::GetCheckpointCount() {
    return static_cast<int>(buddy_behaviors::g_checkpointMap.size());
}

TriggerObject* CBuddyLeadBehavior::GetBuddyLeadCheckpointFromID(int nodeId) {
    const Checkpoint_t* cp = FindCheckpoint(nodeId);
    return cp ? cp->trigger : nullptr;
}

Checkpoint_t* GetNextCheckpoint(Checkpoint_t* cp) {
    if (cp) return CBuddyLeadBehavior::FindCheckpoint(cp->trigger->GetInt("NextNodeID"));
    for (const auto& [id, checkpoint] : buddy_behaviors::g_checkpointMap)
        if (checkpoint->trigger->GetBool("IsFirst")) return checkpoint.get();
    return nullptr;
}

// Marks the whole chain up to this checkpoint, so a player who skips some does not leave the buddy
// waiting at them: reaching order 2 also marks orders 0 and 1. Only flags are set here; a waiting
// buddy notices them in its next UpdateHeuristicScore.
void CBuddyLeadBehavior::HandleCheckpointReachedByPlayer(int nodeId) {
    const Checkpoint_t* reached = FindCheckpoint(nodeId);
    if (!reached || reached->reachedByPlayer) return;
    const unsigned order = static_cast<unsigned>(reached->order);
    for (const auto& [id, cp] : buddy_behaviors::g_checkpointMap)
        if (static_cast<unsigned>(cp->order) <= order) cp->reachedByPlayer = 1;
}

// --- lead ------------------------------------------------------------------------------------------------

BSObject* CBuddyLeadBehavior::CheckpointScript() const {
    return m_pCurrent ? m_pCurrent->trigger->m_pScriptObject : nullptr;
}

void CBuddyLeadBehavior::HandleCheckpointReachedByBuddy(int nodeId) {
    Checkpoint_t* reached = FindCheckpoint(nodeId);
    // Only arrival at the checkpoint being led to counts; reports for others are ignored.
    if (!reached || reached != m_pCurrent) return;
    Checkpoint_t* next = GetNextCheckpoint(m_pCurrent);
    if (!next) {
        m_finished = true;
        return;
    }
    if (m_pCurrent->reachedByPlayer) {
        // The order matters: StopBehavior and StartBehavior both find their checkpoint script
        // through m_pCurrent. The interrupted event must reach the old checkpoint before the
        // pointer moves, and the start event the new one.
        StopBehavior(true);
        m_pCurrent = next;
        StartBehavior();
        return;
    }
    // The player is still behind. m_pCurrent stays here, and the score falls to 0 at the next
    // UpdateHeuristicScore.
    m_waiting = true;
}

bool CBuddyLeadBehavior::UpdateHeuristicScore() {
    const float old = m_score;
    // Ends the wait: once the player has reached the current checkpoint, the target moves on and
    // the score can rise again in this same call.
    if (m_waiting && m_pCurrent && m_pCurrent->reachedByPlayer) {
        m_pCurrent = GetNextCheckpoint(m_pCurrent);
        m_waiting = false;
    }
    const bool nowhere = !m_pCurrent && !GetNextCheckpoint(nullptr);
    m_score = m_waiting || m_finished || nowhere ? 0.0f : kScore;
    // An exact comparison is enough, since the score is only ever 0 or kScore.
    return m_score != old;
}

bool CBuddyLeadBehavior::StartBehavior() {
    using namespace buddy_behaviors;
    // Only a behaviour without a target begins at the first checkpoint; after an interruption it
    // resumes with the one it had.
    if (!m_pCurrent) m_pCurrent = GetNextCheckpoint(nullptr);
    BSObject* owner = m_pOwner ? m_pOwner->GetScriptObject() : nullptr;
    BSObject* checkpoint = CheckpointScript();
    if (checkpoint) BSObjectTriggerEvent(checkpoint, kEventStart, nullptr, owner, true);
    if (owner) BSObjectTriggerEvent(owner, kEventOwnerStarted, nullptr, checkpoint, true);
    return true;
}

void CBuddyLeadBehavior::StopBehavior(bool interrupted) {
    using namespace buddy_behaviors;
    BSObject* checkpoint = CheckpointScript();
    if (!checkpoint) return;
    BSObjectTriggerEvent(checkpoint, interrupted ? kEventInterrupted : kEventStop, nullptr,
                         m_pOwner ? m_pOwner->GetScriptObject() : nullptr, true);
}

// --- follow ------------------------------------------------------------------------------------------------

BSObject* CBuddyFollowBehavior::m_pBuddyFollowObject = nullptr;
float CBuddyFollowBehavior::m_defaultStopDistance = 0.0f;
float CBuddyFollowBehavior::m_defaultMoveThreshold = 0.0f;
float CBuddyFollowBehavior::m_defaultBreakOffAttackDistance = 0.0f;
float CBuddyFollowBehavior::m_defaultStopAttackDistance = 0.0f;

// The distances become shared defaults. A behaviour copies them in Enable, so one already enabled
// keeps its old values until it is enabled again.
void CBuddyFollowBehavior::RegisterBuddyFollowObject(BSObject* object, float stop, float moveThreshold,
                                                     float breakOffAttack, float stopAttack) {
    m_pBuddyFollowObject = object;
    m_defaultStopDistance = stop;
    m_defaultMoveThreshold = moveThreshold;
    m_defaultBreakOffAttackDistance = breakOffAttack;
    m_defaultStopAttackDistance = stopAttack;
}

void CBuddyFollowBehavior::SetDistances(float stop, float moveThreshold, float breakOffAttack, float stopAttack) {
    m_stopDistance = stop;
    m_moveThreshold = moveThreshold;
    m_breakOffAttackDistance = breakOffAttack;
    m_stopAttackDistance = stopAttack;
    // From now on Enable leaves this behaviour's distances alone instead of copying the defaults.
    m_distancesSet = true;
}

void CBuddyFollowBehavior::Enable() {
    m_enabled = 1;
    if (m_distancesSet) return;
    m_stopDistance = m_defaultStopDistance;
    m_moveThreshold = m_defaultMoveThreshold;
    m_breakOffAttackDistance = m_defaultBreakOffAttackDistance;
    m_stopAttackDistance = m_defaultStopAttackDistance;
}

void CBuddyFollowBehavior::Disable() {
    m_enabled = 0;
    if (m_pActivityZone) m_pActivityZone->Disable();
}

float CBuddyFollowBehavior::GetStopDistance() const {
    return m_pOwner && m_pOwner->GetHighLevelState() == AI_STATE_ATTACK ? m_stopAttackDistance : m_stopDistance;
}

float CBuddyFollowBehavior::GetStartDistance() const {
    return m_pOwner && m_pOwner->GetHighLevelState() == AI_STATE_ATTACK ? m_breakOffAttackDistance : m_moveThreshold;
}

// Answers 0 when the owner, the player or the player's AI object is missing. That exceeds no
// non-negative threshold, so distance alone then gives no reason to follow.
float CBuddyFollowBehavior::UpdateDistanceToPlayer() {
    CPlayerObject* player = buddy_behaviors::Player0();
    CAIObject* ai = player ? player->GetAIObject() : nullptr;
    return m_pOwner && ai ? m_pOwner->GetDistanceXYReal(ai) : 0.0f;
}

void CBuddyFollowBehavior::CantReachTarget() {
    m_movingAway = false;
    m_cantReach = true;
    m_score = 0.0f;
    // UpdateHeuristicScore lifts the block once the clock has passed this time: a failure at 12.0
    // s holds through 13.0 s.
    m_retryTime = buddy_behaviors::Clock() + kRetrySeconds;
    buddy_behaviors::ScoresChanged(m_pOwner);
}

void CBuddyFollowBehavior::BumpPlayer() {
    // Set before the early return so that every bump extends the time: bumps at 10 s and 14 s end
    // the move at 20 s, not 16 s, but only the first sends the event.
    m_movingAwayEndTime = buddy_behaviors::Clock() + kMoveAwaySeconds;
    if (m_movingAway) return;
    m_movingAway = true;
    if (IsEnabled()) buddy_behaviors::ScoresChanged(m_pOwner);
}

void CBuddyFollowBehavior::FinishedMovingAway() {
    m_movingAway = false;
    m_movingAwayEndTime = 0.0f;
    buddy_behaviors::ScoresChanged(m_pOwner);
}

void CBuddyFollowBehavior::EnterBuddyTeleportArea(int area) {
    m_teleportArea = area;
    ++m_teleportAreaCount;
}

void CBuddyFollowBehavior::ExitBuddyTeleportArea(int area) {
    (void)area;
    if (m_teleportAreaCount <= 0) return;
    // The area stays the last one entered until exits balance entries: after entering 3 and then
    // 4, one exit still leaves 4, and the second gives -1, meaning none.
    if (--m_teleportAreaCount == 0) m_teleportArea = -1;
}

bool CBuddyFollowBehavior::UpdateHeuristicScore() {
    using namespace buddy_behaviors;
    const float old = m_score;
    const float d = UpdateDistanceToPlayer();
    float score = 0.0f;
    if (m_pBuddyFollowObject) {
        const float now = Clock();
        // Both timers expire before the score is chosen, so an outdated flag cannot affect it.
        if (m_cantReach && m_retryTime < now) m_cantReach = false;
        if (m_movingAway && m_movingAwayEndTime < now) m_movingAway = false;
        // Being unable to reach the player outranks moving away, which outranks distance. The two
        // thresholds prevent dithering: with start 5 and stop 2, a stopped buddy at distance 4
        // stays put, while a moving one continues until it is within 2.
        if (m_cantReach)
            score = 0.0f;
        else if (m_movingAway)
            score = kScore;
        else
            score = d > (m_stopped ? GetStartDistance() : GetStopDistance()) ? kScore : 0.0f;
    }
    m_score = score;
    if (m_pActivityZone && m_pOwner) {
        if (m_pOwner->GetHighLevelState() == AI_STATE_NONE) {
            m_pActivityZone->Disable();
        } else {
            CPlayerObject* player = Player0();
            // Renewed at each update because the start distance changes when the owner enters or
            // leaves the attack state.
            m_pActivityZone->UseMovingTarget(player, GetStartDistance());
        }
    }
    return m_score != old;
}

bool CBuddyFollowBehavior::StartBehavior() {
    using namespace buddy_behaviors;
    // Makes UpdateHeuristicScore compare against the stop distance from here on.
    m_stopped = false;
    BSObject* owner = m_pOwner ? m_pOwner->GetScriptObject() : nullptr;
    // The data argument carries the number 1 or 0 itself, not an address, so a receiver must not
    // dereference it.
    if (m_pBuddyFollowObject)
        BSObjectTriggerEvent(m_pBuddyFollowObject, kEventStart,
                             reinterpret_cast<void*>(static_cast<uintptr_t>(m_movingAway ? 1 : 0)), owner, true);
    if (owner) BSObjectTriggerEvent(owner, kEventOwnerStarted, nullptr, m_pBuddyFollowObject, true);
    return true;
}

void CBuddyFollowBehavior::StopBehavior(bool interrupted) {
    using namespace buddy_behaviors;
    // Set before the early return, so the start distance applies again even when there is no
    // follow object to notify.
    m_stopped = true;
    if (!m_pBuddyFollowObject) return;
    BSObjectTriggerEvent(m_pBuddyFollowObject, interrupted ? kEventInterrupted : kEventStop, nullptr,
                         m_pOwner ? m_pOwner->GetScriptObject() : nullptr, true);
}
