// The behaviours not built yet, and their level-wide registries (recorded).
#include "source/ai_core/aibehaviors.h"

#include "source/ai_core/aiobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"

SBehaviorTriggerLog g_BehaviorTriggerLog;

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
    g_BehaviorTriggerLog.calls.emplace_back("DeregisterAllGuns");
}

void CMountedMachineGunBehavior::DeregisterAllFeeders() {
    g_BehaviorTriggerLog.calls.emplace_back("DeregisterAllFeeders");
}

float CBuddyFollowBehavior::UpdateDistanceToPlayer() {
    CPlayerObject* player = g_scene.GetPlayer(0);
    const CAIObject* playerAI = player ? player->GetAIObject() : nullptr;
    return m_pOwner ? m_pOwner->GetDistanceXYReal(playerAI) : 0.0f;
}
