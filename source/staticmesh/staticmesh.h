#pragma once
// Static meshes as the start-up and the level shutdown reach them (placeholder of the effects
// subsystem): the class start records the screen; the level's shape textures are unregistered at
// the level's end. No mesh yet. Main thread.

class CScreen;

class CStaticMesh {
public:
    static void InitClass(CScreen* screen) { s_pScreen = screen; }
    static void UnRegisterAllTextures() { ++s_unregisterCount; }

    static CScreen* s_pScreen;
    static int s_unregisterCount;
};
