#pragma once
// The class starts of the draw context over the graphics library and of the global colour
// modifier (placeholder of the display layer): the single-draw primitive state and the render
// variables "GlobalColorScale" and "GlobalColorOffset" are not built yet. Main thread.

class CDrawContextPrism {
public:
    static void InitClass() { s_bClassReady = true; }
    static void ShutdownClass() { s_bClassReady = false; }
    static bool s_bClassReady;
};

class GlobalColorModifier {
public:
    // Sets the defaults: scale (1, 1, 1, 1), offset (0, 0, 0, 0).
    static void Init();
    static float scale[4];
    static float offset[4];
};
