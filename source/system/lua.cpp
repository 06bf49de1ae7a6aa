// The Lua state and the state-choice binding.
#include "source/system/lua.h"

#include "source/game_logic/debugmsg.h"

#include <lua.hpp>

namespace {

lua_State* s_state = nullptr;
void* s_currentObject = nullptr;
int s_choice = 0;

int SetStateChoice(lua_State* L) {
    if (lua_gettop(L) != 1 || !lua_isnumber(L, 1))
        return luaL_error(L, "Incorrect argument to function 'SetStateChoice'");
    s_choice = static_cast<int>(lua_tointeger(L, 1));
    return 0;
}

} // namespace

void LUAInit() {
    if (s_state) return;
    s_state = luaL_newstate();
    if (!s_state) {
        DebugMsg("ERROR: LUAInit: no Lua state\n");
        return;
    }
    lua_register(s_state, "SetStateChoice", SetStateChoice);
    luaL_requiref(s_state, LUA_MATHLIBNAME, luaopen_math, 1);
    lua_pop(s_state, 1);
}

void LUAShutdown() {
    if (s_state) lua_close(s_state);
    s_state = nullptr;
    s_currentObject = nullptr;
}

lua_State* LUAGetState() {
    return s_state;
}

void* LUAGetCurrentObject() {
    return s_currentObject;
}

int LUAEvaluateState(void* object, const char* chunk, int size, const char* name) {
    s_choice = 0;
    if (!s_state || !chunk || size <= 0) return 0;
    s_currentObject = object;
    if (luaL_loadbufferx(s_state, chunk, static_cast<size_t>(size), name ? name : "chunk", "t") != LUA_OK ||
        lua_pcall(s_state, 0, 0, 0) != LUA_OK) {
        DebugMsg("%s\n", lua_tostring(s_state, -1) ? lua_tostring(s_state, -1) : "(error)");
        lua_pop(s_state, 1);
        DebugMsg("\n!!! The previous error was reported by the LUA subsystem !!!\n\n");
    }
    lua_gc(s_state, LUA_GCCOLLECT, 0);
    s_currentObject = nullptr;
    return s_choice;
}

void NightRunnerInit() {}
void NightRunnerLoop() {}
