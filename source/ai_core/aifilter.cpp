// The AI clock and the AI's Lua functions (placeholder: the functions do nothing yet).
#include "source/ai_core/aifilter.h"

#include "source/ai_core/astarsearch.h"
#include "source/game_logic/gameloop.h"
#include "source/system/lua.h"

#include <lua.hpp>

CAIFilterGlobal g_aigAIFilterGlobalObject;

namespace {
int AimPlaceholder(lua_State*) {
    return 0;
}
} // namespace

void CAIFilterGlobal::UpdateFromGlobals(float ticks) {
    m_frame = GetFrameCount();
    m_seconds += ticks / 60.0f;
}

void CAIFilterGlobal::CreateSplinePathManager(BPDHeader*, BPDPolyPath*, int count) {
    ++m_splineCreates;
    m_splinePathCount = count;
}

void CAIFilterGlobal::ResetSplinePathManager(BPDHeader*, BPDPolyPath*, int) {
    ++m_splineResets;
    CAreaSearchNode::Reset();
}

void CAIFilterGlobal::ShutdownSplinePathManager() {
    ++m_splineShutdowns;
    m_splinePathCount = 0;
}

void InitAILuaInterface() {
    lua_State* state = LUAGetState();
    if (!state) return;
    lua_register(state, "ai_begin_aim", AimPlaceholder);
    lua_register(state, "ai_activate_aim", AimPlaceholder);
    lua_register(state, "ai_stop_aim", AimPlaceholder);
}
