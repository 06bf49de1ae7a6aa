#pragma once
// The class start of the draw context over the graphics library (placeholder of the display layer
// until the graphics library's view ports exist). Main thread.

class CDrawContextPrism {
public:
    static void InitClass() { s_bClassReady = true; }
    static void ShutdownClass() { s_bClassReady = false; }
    static bool s_bClassReady;
};
