// Whom a co-op built-in acts on (see coopplayers.h).
#include "source/ai_script/coopplayers.h"

#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"

// Picks the player a co-op built-in acts on, from the last triggering player, a calling object,
// the current script object's trigger or an index. The rules that measure from a position all end
// in CoopNearestTo, so they share one notion of nearest.
CPlayerObject* CoopTriggeringPlayer() {
    return g_pTriggeringPlayer;
}

CPlayerObject* CoopNearestTo(const CVector3& position) {
    return g_scene.FindClosestPlayer(position);
}

CPlayerObject* CoopCallerPlayer(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    if (!node) return g_scene.GetPlayer(0);
    if (CPlayerObject* player = node->AsPlayerObject()) return player;
    CVector3 at;
    node->GetPosition(at);
    return CoopNearestTo(at);
}

// Unlike CoopCallerPlayer, a calling player is not returned directly: the search runs from its
// position.
CPlayerObject* CoopNearestToCaller(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    if (!node) return g_scene.GetPlayer(0);
    CVector3 at;
    node->GetPosition(at);
    return CoopNearestTo(at);
}

CPlayerObject* CoopNearestToTrigger() {
    // The trigger is read only from a script object that passes BSObjectIsLive. Without one the
    // answer is null, with no fallback to player 0.
    TriggerObject* trigger =
        g_pBSObject && BSObjectIsLive(g_pBSObject) ? g_pBSObject->m_pTriggerObject : nullptr;
    if (!trigger) return nullptr;
    CVector3 at;
    trigger->GetPosition(at);
    return CoopNearestTo(at);
}

CPlayerObject* CoopPlayerByIndex(int index) {
    return index == 0 || index == 1 ? g_scene.GetPlayer(index) : nullptr;
}

CPlayerObject* CoopOtherPlayer(const CPlayerObject* player) {
    return player ? g_scene.GetPlayer(player->Index() ^ 1) : nullptr;
}

// Compare the result with a squared limit: 25 for a reach of 5 units.
float CoopDistanceSquared(const CVector3& a, const CVector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
