// The behaviour base's re-scoring clock, and the AI's Lua functions.
//
// Lua reports errors with a long jump through the functions below: they hold nothing that needs a
// destructor.
#include "source/ai_core/aibehavior.h"

#include "source/ai_core/aiobject.h"
#include "source/object/soldierobject.h"
#include "source/system/lua.h"

#include <lua.hpp>

bool CBehavior::Update(int ticks, bool force) {
    m_elapsedTicks += ticks;
    if (!force && m_elapsedTicks <= GetHeuristicUpdateFrequency()) return false;
    m_elapsedTicks = 0;
    return UpdateHeuristicScore();
}

namespace ai_lua {

constexpr int kPropAimWeaponType = 1; // weapons aimed with the prop aim modifier

// The soldier being evaluated and its AI object, after the no-argument check; false (nothing to act
// on) without either.
bool CurrentSoldier(lua_State* L, const char* name, CSoldierObject*& soldier, CAIObject*& ai) {
    if (lua_gettop(L) != 0) luaL_error(L, "Incorrect argument to function '%s'", name);
    CSoldierObject* current = LUAGetCurrentObject();
    soldier = current ? current->AsSoldierObject() : nullptr;
    ai = soldier ? soldier->GetAIObject() : nullptr;
    return ai != nullptr;
}

int AIBeginAim(lua_State* L) {
    CSoldierObject* soldier;
    CAIObject* ai;
    if (CurrentSoldier(L, "AIBeginAim", soldier, ai)) ai->m_incomingFlags |= AI_INCOMING_AIM;
    return 0;
}

int AIActivateAim(lua_State* L) {
    CSoldierObject* soldier;
    CAIObject* ai;
    if (!CurrentSoldier(L, "AIActivateAim", soldier, ai)) return 0;
    ai->m_incomingFlags |= AI_INCOMING_AIM;
    if (soldier->GetCurrentWeaponType() == kPropAimWeaponType)
        soldier->EnablePropAimModifier(true);
    else
        soldier->EnableAimModifier(true);
    return 0;
}

int AIStopAim(lua_State* L) {
    CSoldierObject* soldier;
    CAIObject* ai;
    if (!CurrentSoldier(L, "AIStopAim", soldier, ai)) return 0;
    soldier->EnablePropAimModifier(false);
    soldier->EnableAimModifier(false);
    return 0;
}

} // namespace ai_lua

void InitAILuaInterface() {
    lua_State* state = LUAGetState();
    if (!state) return;
    const struct {
        const char* name;
        lua_CFunction function;
    } functions[] = {
        {"AIBeginAim", ai_lua::AIBeginAim},
        {"AIActivateAim", ai_lua::AIActivateAim},
        {"AIStopAim", ai_lua::AIStopAim},
    };
    for (const auto& f : functions) {
        lua_pushcclosure(state, f.function, 0);
        lua_setglobal(state, f.name);
    }
}
