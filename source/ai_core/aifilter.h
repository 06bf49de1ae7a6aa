#pragma once
// The AI's global clock as the frame update feeds it, the spline-path manager's life with the level
// property data, and the AI's Lua functions (placeholder of the AI subsystem: the spline-path calls
// are counted, with the last path count). Main thread, except the property data's load.

struct BPDHeader;
struct BPDPolyPath;

class CAIFilterGlobal {
public:
    // Records the frame count and adds ticks / 60 seconds to the AI clock.
    void UpdateFromGlobals(float ticks);
    // Nothing in this build.
    void UpdateToGlobals() {}

    // The level's poly paths (offsets from `base`), at a load of the property data; a reload resets
    // the search state without touching the paths; shut down when the property data is freed.
    void CreateSplinePathManager(BPDHeader* base, BPDPolyPath* paths, int count);
    void ResetSplinePathManager(BPDHeader* base, BPDPolyPath* paths, int count);
    void ShutdownSplinePathManager();

    int m_frame = 0;
    int m_splineCreates = 0;
    int m_splineResets = 0;
    int m_splineShutdowns = 0;
    int m_splinePaths = 0;
    float m_seconds = 0.0f;
};
extern CAIFilterGlobal g_aigAIFilterGlobalObject;

// Registers "ai_begin_aim", "ai_activate_aim" and "ai_stop_aim" in the Lua state (LUAGetState).
void InitAILuaInterface();
