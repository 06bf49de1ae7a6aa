#pragma once
// The class starts of the animated objects and the soldiers (placeholder of the game-object
// subsystem): the character shadows and the soldiers' textured-quad state are not built yet.
// Main thread.

class CScreen;

class CAnimObject {
public:
    static void InitClass(CScreen* screen) { s_pScreen = screen; }
    static CScreen* s_pScreen;
};

class CSoldierObject {
public:
    static void InitClass() { s_bClassReady = true; }
    static bool s_bClassReady;
};
