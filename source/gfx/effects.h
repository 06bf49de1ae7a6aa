#pragma once
// The visual-effects managers as the game loop reaches them (placeholder of the effects
// subsystem): the particle manager, the glare manager and the decal manager, with the level calls
// of the Effects fix-up phase, a restart in place and the level shutdown. Nothing is drawn; the
// calls are counted (tests). The fix-up phase runs on the background job thread; the rest on the
// main thread.

class CScreen;
class CScene;

class CPSManager {
public:
    static void Init(CScreen* screen, CScene* scene);
    // Loads the level's particle-system definitions; DeInitDefs frees them.
    static void InitDefs();
    static void DeInitDefs();
    // Removes every live particle system.
    static void Reset();
    static void Update(float ticks);

    static bool s_bDefsLoaded;
    static int s_resetCount;
};

class CGlare {
public:
    static void InitClass();
    static void ResetClass();
    static void ShutdownClass();

    static bool s_bInitialised;
    static int s_resetCount;
};

class CDecalManager {
public:
    // Creates (and initialises) the manager on first use.
    static CDecalManager* GetSingleton();
    static void ResetSingleton();
    static bool Exists() { return s_pInstance != nullptr; }
    // Clears the decals and adds the manager to the scene again.
    void Reset() { ++m_resetCount; }

    int m_resetCount = 0;

private:
    static CDecalManager* s_pInstance;
};
