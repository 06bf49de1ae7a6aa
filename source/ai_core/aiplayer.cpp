// The player's AI object.
#include "source/ai_core/aiplayer.h"

#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"

#include <vector>

namespace ai_player {
// Single player, or multiplayer in co-operative mode.
bool Cooperative() {
    return !g_bInMultiplayerMode || g_bCoopMultiplayer;
}
} // namespace ai_player

bool CAIPlayerObject::IsCrouching() const {
    // Without a player to ask, both branches answer false.
    if (CPlayerObject::IsCoopPlay()) return m_pPlayer && m_pPlayer->IsPlayerCrouching();
    const CPlayerObject* first = g_scene.GetPlayer(0);
    return first && first->IsPlayerCrouching();
}

void CAIPlayerObject::Init() {
    CAIObject::Init();
    SetInitialStatus();
}

void CAIPlayerObject::PreUpdate() {
    // The physics is refreshed first, so the base's step already works with this frame's position.
    UpdateFromGameObject(GetSceneNode());
    CAIObject::PreUpdate();
}

void CAIPlayerObject::Update(float ticks) {
    CAIObject::Update(ticks);
    UpdateStatus();
    const float now = g_aigAIFilterGlobalObject.m_seconds;
    // The strict comparison holds the first broadcast back until the clock has passed 0.
    if (now > m_nextBroadcastTime) {
        // The handlers run later (queued), but the list is walked over a copy all the same.
        std::vector<CAIObject*> near;
        // The question is put to the other object: this player must lie in its field of view, not
        // the reverse.
        for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext)
            if (o != this && o->IsObjectInFieldOfView(*this, kBroadcastDistance, kBroadcastAngle)) near.push_back(o);
        BSObject* target = m_targeting.GetTargetScript();
        for (CAIObject* o : near)
            if (BSObject* script = o->GetScriptObject())
                BSObjectTriggerEvent(script, AI_EVENT_PLAYER_CLOSE, target, nullptr, false);
        // Counted from now, not from the missed due time, so a late frame causes no burst of
        // catch-up broadcasts. A broadcast due at 0.40 but sent at 0.55 makes the next one due at
        // 0.75.
        m_nextBroadcastTime = now + kBroadcastInterval;
        if (ai_player::Cooperative()) m_areaPathFinding.UpdateOffAStarPosition();
    }
    // Unlike the off-network position above, these flags are refreshed on each update, whether or
    // not a broadcast was due.
    if (ai_player::Cooperative()) {
        CCoverpointBehavior::UpdateCoverpointsOutOfArea(GetSceneNode());
        AIPathFinding::UpdateAStarNodesOutOfArea();
    }
}

void CAIPlayerObject::GetLookDirection(CVector3& direction, CVector3& eye) {
    GetLookDirectionFromNode(GetSceneNode(), direction, eye);
}

ISceneNode* CAIPlayerObject::GetSceneNode() {
    return m_pPlayer;
}
