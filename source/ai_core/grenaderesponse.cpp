// Live grenades as the AI hears of them (placeholder): counted.
#include "source/ai_core/grenaderesponse.h"

#include "source/ai_core/aibehaviors.h"

SGrenadeResponseLog g_grenadeResponseLog;

void CGrenadeResponseBehavior::GrenadeAlive(CThrownBullet* grenade) {
    ++g_grenadeResponseLog.alive;
    g_grenadeResponseLog.last = grenade;
}

void CGrenadeResponseBehavior::UpdateGrenade(CThrownBullet* grenade) {
    ++g_grenadeResponseLog.updates;
    g_grenadeResponseLog.last = grenade;
}

void CGrenadeResponseBehavior::GrenadeDestroyed(CThrownBullet* grenade) {
    ++g_grenadeResponseLog.destroyed;
    g_grenadeResponseLog.last = grenade;
}

bool CGrenadeResponseBehavior::IsBeingHandled(CThrownBullet*) {
    return false;
}

void CGrenadeResponseBehavior::Initialize() {
    g_BehaviorTriggerLog.calls.emplace_back("CGrenadeResponseBehavior::Initialize");
}

void CGrenadeResponseBehavior::Shutdown() {
    g_BehaviorTriggerLog.calls.emplace_back("CGrenadeResponseBehavior::Shutdown");
}
