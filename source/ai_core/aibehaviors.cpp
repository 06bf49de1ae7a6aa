// The behaviours not built yet, and their level-wide registries (recorded).
#include "source/ai_core/aibehaviors.h"

#include "source/ai_core/coverpoint.h"
#include "source/ai_script/triggerobject.h"

#include <map>
#include <vector>

// Keeps the level-wide lists behind the behaviours: guns and feeder scripts by link code,
// cover-point triggers in registration order, and the buddy-follow target with its default
// distances. Registration fills them, and the level-wide resets empty the guns, feeders and cover
// points. These lists hold plain pointers, so clearing one forgets its objects without destroying
// them. The resets also add their names to `g_BehaviorTriggerLog.calls`, so the order in which
// they ran can be read back.
SBehaviorTriggerLog g_BehaviorTriggerLog;

namespace aibehaviors {
namespace {

// Built on the first call, so a registration made during static initialisation would still find a
// constructed map.
std::map<int, CStaticObject*>& guns() {
    static std::map<int, CStaticObject*> g;
    return g;
}
std::map<int, BSObject*>& feeders() {
    static std::map<int, BSObject*> f;
    return f;
}
std::vector<TriggerObject*>& coverpoints() {
    static std::vector<TriggerObject*> c;
    return c;
}

} // namespace
} // namespace aibehaviors

BSObject* CBuddyFollowBehavior::m_pBuddyFollowObject = nullptr;
float CBuddyFollowBehavior::m_defaultStopDistance = 0.0f;
float CBuddyFollowBehavior::m_defaultMoveThreshold = 0.0f;
float CBuddyFollowBehavior::m_defaultBreakOffAttackDistance = 0.0f;
float CBuddyFollowBehavior::m_defaultStopAttackDistance = 0.0f;

// Overwrites the one shared target and its defaults; distances a behaviour got through
// `SetDistances` stay as they are.
void CBuddyFollowBehavior::RegisterBuddyFollowObject(BSObject* object, float stop, float moveThreshold,
                                                     float breakOffAttack, float stopAttack) {
    m_pBuddyFollowObject = object;
    m_defaultStopDistance = stop;
    m_defaultMoveThreshold = moveThreshold;
    m_defaultBreakOffAttackDistance = breakOffAttack;
    m_defaultStopAttackDistance = stopAttack;
}

void CMountedMachineGunBehavior::RegisterGun(int link, CStaticObject* gun) {
    aibehaviors::guns()[link] = gun;
}

void CMountedMachineGunBehavior::DeregisterGun(int link) {
    aibehaviors::guns().erase(link);
}

CStaticObject* CMountedMachineGunBehavior::GetGunByLinkCode(int link) {
    // `find` rather than `[]`, which would insert a null gun under each unknown code asked for.
    auto it = aibehaviors::guns().find(link);
    return it == aibehaviors::guns().end() ? nullptr : it->second;
}

void CMountedMachineGunBehavior::RegisterFeeder(int link, BSObject* feeder) {
    aibehaviors::feeders()[link] = feeder;
}

BSObject* CMountedMachineGunBehavior::GetFeederByLinkCode(int link) {
    auto it = aibehaviors::feeders().find(link);
    return it == aibehaviors::feeders().end() ? nullptr : it->second;
}

// A null or already listed trigger answers false and leaves the list as it was.
bool CCoverpointBehavior::RegisterCoverpoint(TriggerObject* trigger) {
    if (!trigger) return false;
    for (TriggerObject* t : aibehaviors::coverpoints())
        if (t == trigger) return false;
    aibehaviors::coverpoints().push_back(trigger);
    return true;
}

void CCoverpointBehavior::InvalidateCoverPointByID(int id) {
    // No stop at the first match: if two listed triggers share an ID, both are invalidated.
    for (TriggerObject* t : aibehaviors::coverpoints())
        if (t->GetID() == id) CCoverPoint(t).Invalidate();
}

void CBuddyLeadBehavior::CacheBuddyLeadTriggers() {
    ++g_BehaviorTriggerLog.buddyLeadCaches;
}

void CMountedMachineGunBehavior::DeregisterMMGTriggers() {
    ++g_BehaviorTriggerLog.mmgDeregisters;
    g_BehaviorTriggerLog.calls.emplace_back("DeregisterMMGTriggers");
}

void CMountedMachineGunBehavior::RegisterMMGTriggers() {
    ++g_BehaviorTriggerLog.mmgRegisters;
}

void CMountedMachineGunBehavior::DeregisterAllGuns() {
    aibehaviors::guns().clear();
    g_BehaviorTriggerLog.calls.emplace_back("DeregisterAllGuns");
}

void CMountedMachineGunBehavior::DeregisterAllFeeders() {
    aibehaviors::feeders().clear();
    g_BehaviorTriggerLog.calls.emplace_back("DeregisterAllFeeders");
}

void CCoverpointBehavior::ResetCoverpoints() {
    aibehaviors::coverpoints().clear();
    CCoverPoint::ResetFieldCache();
    g_BehaviorTriggerLog.calls.emplace_back("ResetCoverpoints");
}

// Only counted, not named in `calls`, which would otherwise grow with each frame's refresh.
void CCoverpointBehavior::UpdateCoverpointsOutOfArea(ISceneNode* player) {
    (void)player;
    ++g_BehaviorTriggerLog.coverpointOutOfAreaUpdates;
}
