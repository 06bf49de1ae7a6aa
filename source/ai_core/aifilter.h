#pragma once
// The AI's global clock as the frame update feeds it, and the AI's Lua functions (placeholder of
// the AI subsystem). Main thread.

class CAIFilterGlobal {
public:
    // Records the frame count and adds ticks / 60 seconds to the AI clock.
    void UpdateFromGlobals(float ticks);
    // Nothing in this build.
    void UpdateToGlobals() {}

    int m_frame = 0;
    float m_seconds = 0.0f;
};
extern CAIFilterGlobal g_aigAIFilterGlobalObject;

// Registers "ai_begin_aim", "ai_activate_aim" and "ai_stop_aim" in the Lua state (LUAGetState).
void InitAILuaInterface();
