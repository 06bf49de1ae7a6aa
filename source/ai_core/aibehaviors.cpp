// The behaviours not built yet, and the level-wide registries (recorded).
#include "source/ai_core/aibehaviors.h"

#include "source/system/crc.h"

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

void CCoverpointBehavior::ResetCoverpoints() {
    g_BehaviorTriggerLog.calls.emplace_back("ResetCoverpoints");
}

void CCoverpointBehavior::UpdateCoverpointsOutOfArea(ISceneNode* player) {
    (void)player;
    ++g_BehaviorTriggerLog.coverpointOutOfAreaUpdates;
}

void CScriptedGag::UnregisterAllGagActions() {
    g_BehaviorTriggerLog.calls.emplace_back("UnregisterAllGagActions");
}

void UnregisterAllNavPoints() {
    g_BehaviorTriggerLog.calls.emplace_back("UnregisterAllNavPoints");
}

namespace ai_behaviors {
int NameCRC(const char* name) {
    return static_cast<int>(GetStringCRC(name));
}
} // namespace ai_behaviors

int CSwordBehavior::GetCRC() {
    return ai_behaviors::NameCRC("Sword");
}
int CPistolBehavior::GetCRC() {
    return ai_behaviors::NameCRC("Pistol");
}
int CRifleBehavior::GetCRC() {
    return ai_behaviors::NameCRC("Rifle");
}
int CNullWeaponBehavior::GetCRC() {
    return ai_behaviors::NameCRC("NullWeapon");
}
int CPolemineBehavior::GetCRC() {
    return ai_behaviors::NameCRC("Polemine");
}
