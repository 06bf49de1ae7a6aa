#pragma once
// The sky box (placeholder of the game-object subsystem): the one instance the Skybox fix-up phase
// creates and the scene draws first. No model yet. Main thread.

#include "source/scene/scenenode.h"

class CScreen;

class CSkyBox : public ISceneNode {
public:
    static void InitClass() { s_bClassReady = true; }
    static void ShutdownClass();
    static CSkyBox* CreateInstance(CScreen& screen);
    static CSkyBox* GetInstance() { return s_pInstance; }
    static void DestroyInstance();

private:
    static CSkyBox* s_pInstance;
    static bool s_bClassReady;
};
