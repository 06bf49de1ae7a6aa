#pragma once
// The glare manager as the game loop reaches it (placeholder of the effects subsystem), with a
// restart in place and the level shutdown. Nothing is drawn; the calls are counted (tests). Main
// thread. The particle manager is psmanager.h; bullet marks are decals.h.

#include "lib/system/vmath.h"
#include "source/scene/scenenode.h"

class CScreen;
class CScene;
class CCollision;

// A glare (placeholder): a node placed at a position. Glares live until their manager's reset.
class CGlare : public IMovingSceneNode {
public:
    static void InitClass();
    static void ResetClass();
    static void ShutdownClass();
    // A glare of the definition `typeCrc`, for the caller to place; null for CRC 0. Placeholder: a
    // few glares reused in turn.
    static CGlare* Create(int typeCrc, bool addToScene);

    void SetPosition(const CVector3& position) override { m_position = position; }
    void GetPosition(CVector3& out) const override { out = m_position; }

    int m_typeCrc = 0;
    CVector3 m_position;

    static bool s_bInitialised;
    static int s_resetCount;
    static int s_createCount;
    static CGlare* s_pLastCreated;
};
