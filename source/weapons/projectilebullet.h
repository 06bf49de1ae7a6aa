#pragma once
// The tracer renderer of projectile bullets, as the start-up and the shut-down reach it
// (placeholder of the weapons subsystem): its texture "data\tracer.gsh" is not loaded yet. Main
// thread.

class CScreen;

class CProjectileBullet {
public:
    static void InitClass(CScreen* screen) { s_pScreen = screen; }
    static void ShutdownClass() { s_pScreen = nullptr; }
    static CScreen* s_pScreen;
};
