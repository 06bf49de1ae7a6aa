// Live grenades as the AI hears of them (placeholder): counted.
#include "source/ai_core/grenaderesponse.h"

#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"

#include <algorithm>
#include <vector>

namespace grenade_response {
std::vector<CThrownBullet*> g_live;
} // namespace grenade_response

SGrenadeResponseLog g_grenadeResponseLog;

void CGrenadeResponseBehavior::GrenadeAlive(CThrownBullet* grenade) {
    ++g_grenadeResponseLog.alive;
    g_grenadeResponseLog.last = grenade;
    if (grenade && !IsActiveGrenade(grenade)) grenade_response::g_live.push_back(grenade);
}

void CGrenadeResponseBehavior::UpdateGrenade(CThrownBullet* grenade) {
    ++g_grenadeResponseLog.updates;
    g_grenadeResponseLog.last = grenade;
}

void CGrenadeResponseBehavior::GrenadeDestroyed(CThrownBullet* grenade) {
    ++g_grenadeResponseLog.destroyed;
    g_grenadeResponseLog.last = grenade;
    std::erase(grenade_response::g_live, grenade);
}

bool CGrenadeResponseBehavior::IsBeingHandled(CThrownBullet*) {
    return false;
}

bool CGrenadeResponseBehavior::IsActiveGrenade(const CThrownBullet* grenade) {
    return grenade && std::find(grenade_response::g_live.begin(), grenade_response::g_live.end(), grenade) !=
                          grenade_response::g_live.end();
}

void CGrenadeResponseBehavior::FinishedResponse(CThrownBullet* grenade) {
    (void)grenade;
    m_caught = 0;
    if (BSObject* owner = m_pOwner ? m_pOwner->GetScriptObject() : nullptr)
        BSObjectTriggerEvent(owner, 268, nullptr, nullptr, true);
}

void CGrenadeResponseBehavior::Initialize() {
    grenade_response::g_live.clear();
    g_BehaviorTriggerLog.calls.emplace_back("CGrenadeResponseBehavior::Initialize");
}

void CGrenadeResponseBehavior::Shutdown() {
    grenade_response::g_live.clear();
    g_BehaviorTriggerLog.calls.emplace_back("CGrenadeResponseBehavior::Shutdown");
}
