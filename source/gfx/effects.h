#pragma once
// The glare and decal managers as the game loop reaches them (placeholders of the effects
// subsystem), with a restart in place and the level shutdown. Nothing is drawn; the calls are
// counted (tests). Main thread. The particle manager is psmanager.h.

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

class CDecalManager {
public:
    // Creates (and initialises) the manager on first use.
    static CDecalManager* GetSingleton();
    static void ResetSingleton();
    static bool Exists() { return s_pInstance != nullptr; }
    // Clears the decals and adds the manager to the scene again.
    void Reset() { ++m_resetCount; }
    // Removes every decal (nothing when there is no manager yet).
    static void ClearDecals();
    static int s_clearCount;
    // Places a bullet decal at the collision's first contact; `facing` when the bullet met the
    // surface's front. Placeholder: recorded.
    void AddBulletDecal(const CCollision& collision, bool facing);

    int m_resetCount = 0;
    int m_bulletDecals = 0;
    bool m_bLastDecalFacing = false;

private:
    static CDecalManager* s_pInstance;
};
