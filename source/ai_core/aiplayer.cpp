// The player's AI object.
#include "source/ai_core/aiplayer.h"

#include "source/object/playerobject.h"

void CAIPlayerObject::PreUpdate() {
    UpdateFromGameObject(GetSceneNode());
    CAIObject::PreUpdate();
}

void CAIPlayerObject::GetLookDirection(CVector3& direction, CVector3& eye) {
    GetLookDirectionFromNode(GetSceneNode(), direction, eye);
}

ISceneNode* CAIPlayerObject::GetSceneNode() {
    return m_pPlayer;
}
