// The player's AI object.
#include "source/ai_core/aiplayer.h"

#include "source/object/playerobject.h"
#include "source/scene/scene.h"

void CAIPlayerObject::PreUpdate() {
    UpdateFromGameObject(GetSceneNode());
    CAIObject::PreUpdate();
}

void CAIPlayerObject::GetLookDirection(CVector3& direction, CVector3& eye) {
    GetLookDirectionFromNode(GetSceneNode(), direction, eye);
}

bool CAIPlayerObject::IsCrouching() const {
    const CPlayerObject* player = g_scene.GetPlayer(0);
    return player && player->IsPlayerCrouching();
}

ISceneNode* CAIPlayerObject::GetSceneNode() {
    return m_pPlayer;
}
