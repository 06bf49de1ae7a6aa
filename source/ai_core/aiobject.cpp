// The AI object core: the global list, the frame, the high-level state, behaviour selection and the
// status variables.
#include "source/ai_core/aiobject.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/ai.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsstruct.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scenenode.h"
#include "source/system/debugmsg.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

// Links the AI objects into one global list and runs the per-object frame and behaviour selection.
// UpdateFromGameObject brings in pose and hit points, Update rescores the behaviours of the
// current high-level state, and the script hears of changed scores and states through events.
// Selection goes in steps: ChooseBehavior or ChooseNewBehavior sets the next behaviour,
// StartBehavior makes it current, and StopBehavior followed by ClearBehavior retires it to
// previous. An object that leaves the list makes those still on it drop their pointers to it.
CAIObject* g_paioAIObjectListStart = nullptr;
int g_iAIObjectCount = 0;

namespace ai_object {

// Transition events by [from - 1][to - 1]; 0 sends nothing.
constexpr int kTransitionEvents[AI_STATE_COUNT][AI_STATE_COUNT] = {
    {0, 424, 425, 426},
    {427, 0, 428, 429},
    {0, 431, 0, 430},
    {0, 0, 432, 0},
};

// Guards each use of state - 1 as an index into the behaviour lists and the transition table; a
// state outside this range has no list and no events.
bool HasList(EAIHighLevelState state) {
    return state >= AI_STATE_IDLE && state <= AI_STATE_ATTACK;
}

void SendEvent(BSObject* script, unsigned short event) {
    if (script) BSObjectTriggerEvent(script, event, nullptr, nullptr, true);
}

} // namespace ai_object

const char* AIHighLevelStateLabel(EAIHighLevelState state) {
    switch (state) {
    case AI_STATE_IDLE:
        return "idle";
    case AI_STATE_CURIOUS:
        return "curious";
    case AI_STATE_ALERT:
        return "alert";
    case AI_STATE_ATTACK:
        return "attack";
    default:
        return "other";
    }
}

int AIStateTransitionEvent(EAIHighLevelState from, EAIHighLevelState to) {
    if (!ai_object::HasList(from) || !ai_object::HasList(to)) return 0;
    // From state 1 to state 3 this reads [0][2] and gives 425; from 3 to 1 it reads [2][0] and
    // gives 0, a change that the script is not told of.
    return ai_object::kTransitionEvents[from - 1][to - 1];
}

CBehavior* FindMatchingBehaviorFromList(CBehavior* const* list, int count, EBehaviorType type) {
    // A null list or an empty one gives null, null entries are skipped, and the first match in
    // list order wins.
    for (int i = 0; list && i < count; ++i)
        if (list[i] && list[i]->GetType() == type) return list[i];
    return nullptr;
}

CBehavior* FindMatchingBehaviorFromListByCRC(CBehavior* const* list, int count, int crc) {
    for (int i = 0; list && i < count; ++i)
        if (list[i] && list[i]->GetCRC() == crc) return list[i];
    return nullptr;
}

// --- life ------------------------------------------------------------------------------------------

CAIObject::CAIObject(BSObject* script)
    : m_pSceneNode(script && script->m_pGameObject.Get() ? script->m_pGameObject.Get()->GetSceneNode()
                                                         : nullptr),
      m_pScriptObject(script), m_targeting(&m_physics, &m_parameters, m_pSceneNode),
      m_locomotion(&m_physics, &m_targeting, script), m_areaPathFinding(&m_physics, &m_locomotion, script),
      m_splinePathModule(&m_physics, &m_areaPathFinding, &m_locomotion, script) {
    // The table holds the address of each record, so a script can step through the records by
    // pointer. Construction does not join the global list; that takes a call of AddToGlobalList.
    for (int i = 0; i < kMatchRecords; ++i)
        m_scriptMatchTable[i] = &m_scriptMatches[i];
    AI::Log(this, "Created\n");
}

CAIObject::~CAIObject() {
    AI::Log(this, "Destroyed\n");
    // Both regions lie inside this object, so they must go before its memory does; otherwise
    // script addresses would still resolve to freed storage.
    if (m_bScriptMatchRegions) {
        BSUnregisterScriptRegion(m_scriptMatches);
        BSUnregisterScriptRegion(m_scriptMatchTable);
    }
    m_targeting.SetTarget(nullptr);
    // Other objects hold bare pointers to this one, and leaving the list is what makes them let
    // go.
    RemoveFromGlobalList();
    m_areaPathFinding.CleanupAStarPathWalk();
    // A match in progress must not go on with an attacker or target that is gone.
    if (CAIStatus::s_paioAttacker == this) CAIStatus::s_paioAttacker = nullptr;
    // The status target may be one of this object's own members, so it is compared with their
    // addresses and cleared before they disappear.
    if (CAIStatus::s_pTarget == &m_visionCursor || CAIStatus::s_pTarget == &m_objectModeTarget)
        CAIStatus::s_pTarget = nullptr;
}

// --- the global list -------------------------------------------------------------------------------

// Compares addresses only, so it may be asked about an object that is gone.
bool CAIObject::IsListed(const CAIObject* object) {
    for (const CAIObject* o = g_paioAIObjectListStart; o; o = o->m_pNext)
        if (o == object) return true;
    return false;
}

u32 CAIObject::GetScriptMatchRecordWord() {
    // The regions are registered on first demand and stay until the destructor, so repeated calls
    // return the same word.
    if (!m_bScriptMatchRegions) {
        if (!BSRegisterScriptRegion(m_scriptMatches, sizeof m_scriptMatches, true, "AI match records"))
            return 0;
        if (!BSRegisterScriptRegion(m_scriptMatchTable, sizeof m_scriptMatchTable, false, "AI match list")) {
            // Both regions register or neither does: with the flag still false the destructor
            // would not remove the first one, and a later call would try to register it again.
            BSUnregisterScriptRegion(m_scriptMatches);
            return 0;
        }
        m_bScriptMatchRegions = true;
    }
    // The word handed out is the address of the pointer table, not of the first record;
    // FromScriptMatchRecord compares against the same value.
    return ptr32<ptr32<aistatus_match>>(m_scriptMatchTable).word();
}

CAIObject* CAIObject::FromScriptMatchRecord(u32 address) {
    if (address == 0) return nullptr;
    // Only listed objects are searched, and those that never registered their regions are passed
    // over, so an address from an object that has left the list gives null.
    for (CAIObject* o = g_paioAIObjectListStart; o; o = o->m_pNext)
        if (o->m_bScriptMatchRegions && ptr32<ptr32<aistatus_match>>(o->m_scriptMatchTable).word() == address)
            return o;
    return nullptr;
}

CAIObject* CAIObject::GetGlobalListStart() {
    return g_paioAIObjectListStart;
}

void CAIObject::ResetGlobalList() {
    // The objects themselves are not touched and keep their old links. This does no harm later:
    // RemoveFromGlobalList returns when it does not find the object, and AddToGlobalList
    // overwrites the link.
    g_paioAIObjectListStart = nullptr;
    g_iAIObjectCount = 0;
}

void CAIObject::AddToGlobalList() {
    // Pushed twice, the object would link to itself and every walk of the list would go round.
    if (IsListed(this)) return;
    // New objects go in at the head, so walks of the list meet the newest first.
    m_pNext = g_paioAIObjectListStart;
    g_paioAIObjectListStart = this;
    ++g_iAIObjectCount;

    const char* kind = AsAISoldierObject()  ? "soldier"
                       : AsAITankObject()   ? "tank"
                       : AsAIPlayerObject() ? "player"
                                            : "";
    const BSClass_struct* scriptClass = m_pScriptObject ? m_pScriptObject->m_pClass : nullptr;
    // The name is built once here and used again when the object leaves. A tank whose script class
    // is Foo reads "tank AI object (Foo)"; without kind or class only "AI object" is left. A long
    // class name is cut to the buffer.
    std::snprintf(m_logName, sizeof m_logName, "%s%sAI object%s%s%s", kind, kind[0] ? " " : "",
                  scriptClass ? " (" : "", scriptClass ? scriptClass->m_szName : "", scriptClass ? ")" : "");
    DebugMsg("AI: %s joins the AI list (%d)\n", m_logName, g_iAIObjectCount);
}

void CAIObject::RemoveFromGlobalList() {
    // Walking the links instead of the objects lets the head and a middle entry be unlinked by the
    // same assignment.
    CAIObject** link = &g_paioAIObjectListStart;
    while (*link && *link != this)
        link = &(*link)->m_pNext;
    // An object that is not listed changes nothing, and the others are not asked to forget it.
    if (!*link) return;
    *link = m_pNext;
    m_pNext = nullptr;
    --g_iAIObjectCount;
    DebugMsg("AI: %s leaves the AI list (%d)\n", m_logName, g_iAIObjectCount);

    // The others forget this one. Their scripts may run (event 65) and change the list meanwhile, so
    // the walk goes over a copy and skips whoever has left it since.
    std::vector<CAIObject*> others;
    others.reserve(static_cast<size_t>(g_iAIObjectCount > 0 ? g_iAIObjectCount : 0));
    for (CAIObject* o = g_paioAIObjectListStart; o; o = o->m_pNext)
        others.push_back(o);
    for (CAIObject* o : others)
        if (IsListed(o)) o->RemovePointersTo(this);
}

void CAIObject::RemovePointersTo(CAIObject* gone) {
    if (!gone) return;
    // While the game shuts down the pointers are still cleared, but no script is run for it.
    const bool shuttingDown = Gameloop_QueryState() == GLS_SHUTDOWN;
    if (m_targeting.m_target.m_pAIObject == gone) {
        // The event goes out before the target is cleared, so a script it runs still finds the old
        // target set.
        if (!shuttingDown) ai_object::SendEvent(m_pScriptObject, AI_EVENT_TARGET_GONE);
        m_targeting.SetTarget(nullptr);
    }
    m_areaPathFinding.RemovePointersTo(gone);
    if (m_visionCursor.m_pAIObject == gone) m_visionCursor.Nullify();
    if (m_objectModeTarget.m_pAIObject == gone) {
        // This target is checked apart from the targeting's, so an object that was both brings the
        // event twice.
        if (!shuttingDown) ai_object::SendEvent(m_pScriptObject, AI_EVENT_TARGET_GONE);
        m_objectModeTarget.Nullify();
    }
}

// --- the frame -------------------------------------------------------------------------------------

void CAIObject::Update(float ticks) {
    m_lastUpdateTime = g_aigAIFilterGlobalObject.m_seconds;
    // The heuristics take whole ticks and the fraction is dropped: 1.8 ticks count as 1. They run
    // before the path search, so the search sees the effects of any scores-changed event.
    UpdateHeuristics(MathFunTruncToInt(ticks), false);
    m_areaPathFinding.Update();
}

void CAIObject::WalkByWalkMode() {
    switch (m_locomotion.GetWalkType()) {
    case AI_WALK_SPLINE:
        m_splinePathModule.WalkNextSplinePathPoint();
        break;
    case AI_WALK_ASTAR:
        m_areaPathFinding.WalkAStarPath();
        break;
    case AI_WALK_STRAIGHT:
        m_locomotion.WalkToArbitraryPoint();
        break;
    // No walk, the cover-point walk and unknown types do nothing here; the objective stays as it
    // was.
    default:
        break;
    }
}

void CAIObject::UpdateFromGameObject(ISceneNode* node) {
    m_pSceneNode = node;
    // The old flags are saved before the new ones are cut down, so the two can be compared. Only
    // bit 0 carries over; flags of 7 become 1.
    m_previousStatusFlags = m_statusFlags;
    m_statusFlags &= 1u;
    // Without a node the flags have still moved on, but pose and hit points keep their last
    // values.
    if (!node) return;
    CVector3 position, right, forward, up;
    node->GetPosition(position);
    node->GetRightward(right);
    node->GetForward(forward);
    node->GetUpward(up);
    m_physics.UpdateOrientationFrom(right, forward, up);
    m_physics.UpdatePositionFrom(position);
    // Hit points are taken from the script data when there is any; otherwise the stored value
    // stands.
    if (BSGO_Basic* game = m_pScriptObject ? m_pScriptObject->m_pGameObject.Get() : nullptr)
        if (game->GetScriptData()) m_hitPoints = game->GetScriptFloat(BSGO_WORD_HEALTH);
}

void CAIObject::GetLookDirectionFromNode(ISceneNode* node, CVector3& direction, CVector3& eye) const {
    if (!node) {
        // Without a node the last pose copied into the physics stands in for it.
        direction = m_physics.m_axes.forward;
        eye = m_physics.m_position;
        return;
    }
    node->GetForward(direction);
    node->GetPosition(eye);
}

// --- high-level state and behaviours ---------------------------------------------------------------

void CAIObject::SetHighLevelState(EAIHighLevelState state) {
    const EAIHighLevelState old = m_highLevelState;
    if (state == old) return;
    // The event is sent while the old state is still in force, so a script it runs sees the old
    // state. After that come the new state, OnStateChange and a forced rescore, which must follow
    // the assignment because UpdateHeuristics picks its list by the current state.
    if (const int event = AIStateTransitionEvent(old, state))
        ai_object::SendEvent(m_pScriptObject, static_cast<unsigned short>(event));
    m_highLevelState = state;
    OnStateChange(old, state);
    UpdateHeuristics(0, true);
}

bool CAIObject::AddBehaviorToList(EAIHighLevelState state, CBehavior* behavior) {
    if (!ai_object::HasList(state) || !behavior) {
        DebugMsg("AIObject::AddBehaviorToList - no list for state %d\n", static_cast<int>(state));
        return false;
    }
    int& count = m_behaviorCounts[state - 1];
    // A full list refuses the behaviour; nothing is replaced. Duplicates are not looked for, so
    // adding one twice uses two places.
    if (count >= kMaxBehaviors) {
        DebugMsg("AIObject::AddBehaviorToList - the %s list holds %d behaviors already; type %d left out\n",
                 AIHighLevelStateLabel(state), kMaxBehaviors, static_cast<int>(behavior->GetType()));
        return false;
    }
    m_behaviorLists[state - 1][count++] = behavior;
    // Only a behaviour without an owner gets this one, so one that already belongs to an object
    // keeps its owner.
    if (!behavior->GetOwner()) behavior->SetOwner(this);
    return true;
}

CBehavior* const* CAIObject::GetBehaviorList(EAIHighLevelState state) const {
    // Null here goes with a count of 0 from GetBehaviorCount, so loops over a state without a list
    // do nothing.
    return ai_object::HasList(state) ? m_behaviorLists[state - 1] : nullptr;
}

int CAIObject::GetBehaviorCount(EAIHighLevelState state) const {
    return ai_object::HasList(state) ? m_behaviorCounts[state - 1] : 0;
}

void CAIObject::UpdateHeuristics(int ticks, bool force) {
    CBehavior* const* list = GetBehaviorList(m_highLevelState);
    const int count = GetBehaviorCount(m_highLevelState);
    bool changed = false;
    // The loop ends at the first behaviour that reports a change, so one call sends at most one
    // event, and the behaviours behind it are not updated in that call.
    for (int i = 0; i < count && !changed; ++i)
        if (list[i] && list[i]->IsEnabled()) changed = list[i]->Update(ticks, force);
    if (changed) ai_object::SendEvent(m_pScriptObject, AI_EVENT_SCORES_CHANGED);
}

CBehavior* CAIObject::FindBestBehavior() {
    CBehavior* const* list = GetBehaviorList(m_highLevelState);
    const int count = GetBehaviorCount(m_highLevelState);
    CBehavior* best = nullptr;
    float bestScore = 0.0f;
    for (int i = 0; i < count; ++i) {
        if (!list[i] || !list[i]->IsEnabled()) continue;
        const float score = list[i]->GetCurrentHeuristicScore();
        // The comparison is strict, so on a tie the behaviour earlier in the list wins: scores
        // 0.3, 0.5, 0.5 pick the second.
        if (score > bestScore) {
            best = list[i];
            bestScore = score;
        }
    }
    // A score of 0.01 or less counts as nothing worth doing, even when it is the highest.
    return best && bestScore > 0.01f ? best : nullptr;
}

bool CAIObject::ChooseBehavior() {
    // The current behaviour is not considered, so the next one may be the one already running;
    // ChooseNewBehavior is the call that tells them apart.
    m_pNextBehavior = FindBestBehavior();
    if (m_pNextBehavior) return true;
    m_pPreviousBehavior = nullptr;
    return false;
}

bool CAIObject::ChooseNewBehavior() {
    CBehavior* best = FindBestBehavior();
    // If the best is the one already running, or there is neither a best nor a current one,
    // nothing changes and the pending choice is dropped.
    if (best == m_pCurrentBehavior) {
        m_pNextBehavior = nullptr;
        m_pPreviousBehavior = nullptr;
        return false;
    }
    // The best may be null here while a behaviour is running. True then means that the current one
    // no longer qualifies, not that there is a next one, and StartBehavior would return false.
    m_pNextBehavior = best;
    return true;
}

bool CAIObject::StartBehavior() {
    CBehavior* next = m_pNextBehavior;
    if (!next) return false;
    const bool started = next->StartBehavior();
    // A behaviour that refuses to start leaves the current one in place. The pending choice is
    // used up either way, so another try needs a new choice.
    if (started) m_pCurrentBehavior = next;
    m_pNextBehavior = nullptr;
    return started;
}

void CAIObject::StopBehavior(bool interrupted) {
    // The behaviour stays current after stopping; ClearBehavior must follow to release its
    // resources and free the slot.
    if (m_pCurrentBehavior) m_pCurrentBehavior->StopBehavior(interrupted);
}

bool CAIObject::ClearBehavior() {
    CBehavior* current = m_pCurrentBehavior;
    if (!current) return false;
    current->ReleaseResources();
    // Released but remembered, so GetPreviousBehaviorType can still name it until a choice clears
    // it.
    m_pPreviousBehavior = current;
    m_pCurrentBehavior = nullptr;
    return true;
}

int CAIObject::GetBehaviorCapability(ECapability capability) {
    return m_pCurrentBehavior ? m_pCurrentBehavior->GetCapabilities(capability) : 0;
}

EBehaviorType CAIObject::GetPreviousBehaviorType() {
    return m_pPreviousBehavior ? m_pPreviousBehavior->GetType() : BEHAVIOR_NONE;
}

EBehaviorType CAIObject::GetNextBehaviorType() {
    return m_pNextBehavior ? m_pNextBehavior->GetType() : BEHAVIOR_NONE;
}

BSObject* CAIObject::GetNextBehaviorScript() {
    return m_pNextBehavior ? m_pNextBehavior->GetScriptObject() : nullptr;
}

CBehavior* CAIObject::FindMatchingBehviorFromCurrentState(EBehaviorType type) {
    return FindMatchingBehaviorFromList(GetBehaviorList(m_highLevelState), GetBehaviorCount(m_highLevelState),
                                        type);
}

CBehavior* CAIObject::FindMatchingBehavior(EBehaviorType type) {
    // The current state goes first, so when a type is in several lists, the behaviour in force now
    // is found before those of other states.
    if (CBehavior* found = FindMatchingBehviorFromCurrentState(type)) return found;
    for (int s = AI_STATE_IDLE; s <= AI_STATE_ATTACK; ++s)
        if (CBehavior* found =
                FindMatchingBehaviorFromList(m_behaviorLists[s - 1], m_behaviorCounts[s - 1], type))
            return found;
    return nullptr;
}

CBehavior* CAIObject::FindMatchingBehaviorByCRC(int crc) {
    // Unlike the search by type, this one gives the current state no preference; the lists are
    // searched in state order.
    for (int s = AI_STATE_IDLE; s <= AI_STATE_ATTACK; ++s)
        if (CBehavior* found =
                FindMatchingBehaviorFromListByCRC(m_behaviorLists[s - 1], m_behaviorCounts[s - 1], crc))
            return found;
    return nullptr;
}

void CAIObject::EnableBehavior(EBehaviorType type) {
    if (CBehavior* behavior = FindMatchingBehavior(type))
        behavior->Enable();
    else
        DebugMsg("AIObject::EnableBehavior - no\tbehavior matches id\t%d\n", static_cast<int>(type));
}

void CAIObject::DisableBehavior(EBehaviorType type) {
    if (CBehavior* behavior = FindMatchingBehavior(type))
        behavior->Disable();
    else
        DebugMsg("AIObject::DisableBehavior - no behavior matches id %d\n", static_cast<int>(type));
}

bool CAIObject::IsBehaviorEnabled(EBehaviorType type) {
    if (CBehavior* behavior = FindMatchingBehavior(type)) return behavior->IsEnabled();
    DebugMsg("AIObject::DisableBehavior - no behavior matches id %d\n", static_cast<int>(type));
    return false;
}

// --- status ----------------------------------------------------------------------------------------

void CAIObject::SetAIStatusVar(aistatus_var var, int value) {
    if (var < 0 || var >= AISTATUS_COUNT) return;
    const int old = m_status.m_vars[var];
    m_status.SetVarValue(var, value);
    // OnDeath runs once, on the change into the dead value and after it is stored; setting the
    // same value again does not repeat it.
    if (var == AISTATUS_DEAD && value == AISTATUS_DEAD_VALUE && old != AISTATUS_DEAD_VALUE) OnDeath();
}

bool CAIObject::IsValidTargetTeam(unsigned char team) const {
    // Team 0 may target teams 1 and 2, which may target each other. No team may target team 0 or
    // its own members, and an object of a team above 2 targets nobody.
    switch (m_team) {
    case 0:
        return team == 1 || team == 2;
    case 1:
        return team == 2;
    case 2:
        return team == 1;
    default:
        return false;
    }
}

int CAIObject::ComputeHealth() const {
    constexpr float kScale = static_cast<float>(AISTATUS_MAX_VALUE);
    // Written as a negation so that a NaN maximum also ends here, as do zero and negative ones,
    // before the division; the health is then full or nothing.
    if (!(m_maxHitPoints > 0.0f)) return m_hitPoints > 0.0f ? AISTATUS_MAX_VALUE : 0;
    // Adding 0.999 before the cut to an integer rounds up, so a nearly dead object does not read
    // as 0: a scaled health of 0.2 becomes 1.199 and gives 1, while exactly 0 gives 0.999 and so
    // 0.
    const float health = m_hitPoints / m_maxHitPoints * kScale + 0.999f;
    if (!(health > 0.0f)) return 0;
    if (health >= kScale) return AISTATUS_MAX_VALUE;
    return static_cast<int>(health);
}

void CAIObject::SetInitialStatus() {
    // The status variables are written directly, not through SetAIStatusVar, so no death check
    // runs here.
    m_status.SetVarValue(AISTATUS_HEALTH, ComputeHealth());
    m_status.SetVarValue(AISTATUS_THREAT_BASE, 4);
    m_status.SetVarValue(AISTATUS_3, 1);
    m_status.SetVarValue(AISTATUS_TEAM, m_team);
    m_status.SetVarValue(AISTATUS_ATTACKERS, 0);
}

void CAIObject::UpdateStatus() {
    // Team and attacker count are left alone, so what the game has put there since
    // SetInitialStatus survives each update.
    m_status.SetVarValue(AISTATUS_HEALTH, ComputeHealth());
    m_status.SetVarValue(AISTATUS_THREAT_BASE, 4);
    m_status.SetVarValue(AISTATUS_3, 1);
}

// --- small queries ---------------------------------------------------------------------------------

void CAIObject::GetLocation(float* x, float* y, float* z) const {
    *x = m_physics.m_position.x;
    *y = m_physics.m_position.y;
    *z = m_physics.m_position.z;
}

float CAIObject::GetDistanceXYZReal(const CAIObject* other) const {
    // A missing object counts as infinitely far, so a search for the nearest one passes over it
    // without a null test.
    return other ? m_physics.m_position.Distance(other->m_physics.m_position) : FLT_MAX;
}

float CAIObject::GetDistanceXYReal(const CAIObject* other) const {
    return other ? m_physics.m_position.DistanceXY(other->m_physics.m_position) : FLT_MAX;
}

float CAIObject::GetDistanceSquaredXYReal(const CAITarget& target) const {
    CVector3 at;
    if (!target.GetPosition(at)) return FLT_MAX;
    // The result is squared, so limits must be too: 10 units on the ground compare as 100. A
    // target without a position gives FLT_MAX.
    return m_physics.m_position.DistanceSquaredXY(at);
}
