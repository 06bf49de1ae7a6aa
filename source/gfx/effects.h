#pragma once
// The visual-effects managers as the game loop reaches them (placeholder of the effects
// subsystem): the particle manager, the glare manager and the decal manager, with the level calls
// of the Effects fix-up phase, a restart in place and the level shutdown. Nothing is drawn; the
// calls are counted (tests). The fix-up phase runs on the background job thread; the rest on the
// main thread.

#include "lib/system/vmath.h"
#include "source/scene/scenenode.h"

class CScreen;
class CScene;
class CCollision;

// A live particle system (placeholder): where it was placed and what it was created from. A
// system is eternal (runs until stopped) unless its type is one of `CPSManager::s_burstTypes`.
class CParticleSystemNode : public IMovingSceneNode {
public:
    void SetTMLocalToWorld(const CMatrix& m) override { m_matrix = m; }
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_matrix; }
    void GetPosition(CVector3& out) const override { out = m_matrix.GetPos(); }
    // Keeps the system at the node's attach point (recorded). Always true.
    bool Attach(ISceneNode& parent, CMatrix* offset, unsigned int attachPoint) override {
        (void)offset;
        m_pParent = &parent;
        m_attachPoint = attachPoint;
        return true;
    }
    bool IsEternal() const { return m_bEternal; }
    // Stops emitting; the system dies out by itself (placeholder: it ends at once).
    void DeActivate() { m_bLive = false; }
    // Sprite systems are the procedural ones.
    CParticleSystemNode* AsProceduralParticleSystem() { return this; }
    void SetSystemInitialVelocity(const CVector3& velocity) { m_initialVelocity = velocity; }

    // A trail's start: the velocity its particles inherit (units per second) and their lifetime in
    // seconds (0: the definition's).
    void SetInitialVelocity(const CVector3& v) { m_initialVelocity = v; }
    void SetParticleLifetime(float seconds) { m_particleLifetime = seconds; }
    // Stops emitting; live particles fade out (placeholder: noted).
    void Stop() { m_bStopped = true; }

    unsigned m_typeCrc = 0;
    CMatrix m_matrix;
    CVector3 m_initialVelocity;
    float m_particleLifetime = 0.0f;
    bool m_bStopped = false;
    bool m_bLive = false;
    bool m_bEternal = true;
    ISceneNode* m_pParent = nullptr;
    unsigned m_attachPoint = 0;
};

class CPSManager {
public:
    static void Init(CScreen* screen, CScene* scene);
    // Loads the level's particle-system definitions; DeInitDefs frees them.
    static void InitDefs();
    static void DeInitDefs();
    // Removes every live particle system.
    static void Reset();
    static void Update(float ticks);
    // A particle system of the definition whose name has that CRC, for the caller to place; null
    // for CRC 0. Placeholder: a few systems reused in turn, the calls recorded.
    static CParticleSystemNode* Create(unsigned typeCrc, bool addToScene, int type);
    // The system `handle` names while it lives, else null (a handle kept after its system ended,
    // or an address that never was one).
    static CParticleSystemNode* FindLive(const void* handle);

    static constexpr int NUM_SYSTEMS = 8;
    static constexpr int NUM_BURST_TYPES = 4;
    static unsigned s_burstTypes[NUM_BURST_TYPES]; // types whose systems end by themselves

    static int s_createCount;
    static CParticleSystemNode* s_pLastCreated;
    static bool s_bDefsLoaded;
    static int s_resetCount;
};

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
