#pragma once
// The AI's global clock as the frame update feeds it, the level's spline paths and the AI's Lua
// functions (placeholder of the AI subsystem). Main thread.

#include <vector>

class CAISplinePath;

class CAIFilterGlobal {
public:
    // Records the frame count and adds ticks / 60 seconds to the AI clock.
    void UpdateFromGlobals(float ticks);
    // Nothing in this build.
    void UpdateToGlobals() {}

    // The spline path whose id is `id` (id + 0x1000000 when `flag`), or null (aisplinepath.cpp).
    CAISplinePath* GetSplinePath(unsigned id, bool flag) const;

    int m_frame = 0;
    float m_seconds = 0.0f;
    std::vector<CAISplinePath*> m_splinePaths; // the level's paths (none yet; tests add theirs)
};
extern CAIFilterGlobal g_aigAIFilterGlobalObject;

// Registers "ai_begin_aim", "ai_activate_aim" and "ai_stop_aim" in the Lua state (LUAGetState).
void InitAILuaInterface();
