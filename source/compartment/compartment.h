#pragma once
// Compartments (placeholder of the world layer): the class calls the game loop makes. Main thread.

class CScreen;

class CCompartment {
public:
    static void InitClass(CScreen* screen) { (void)screen; }
    // Nothing in this build.
    static void GlobalReset() {}
    static void UnLoadShared() {}
};
