// The Lua state, the soldiers' reaction bindings and the older mathematics names.
//
// Lua reports errors with a long jump through the functions below: a binding that raises one must
// hold nothing that needs a destructor.
#include "source/system/lua.h"

#include "lib/system/mathfun.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <lua.hpp>

#include <climits>
#include <cmath>

namespace {

constexpr const char* kAllocId = "source/system/lua";
constexpr int kAllocFlags = PVX_FLAG_CLASSALIGN;
constexpr double kPi = 3.14159265358979323846;
// About 57.2958. Multiplying turns radians into degrees and dividing does the reverse: 90 /
// 57.2958 is about 1.5708.
constexpr double kDegreesPerRadian = 180.0 / kPi;

// Null before LUAInit, after LUAShutdown and when initialisation failed; the public functions that
// use the state test for this.
lua_State* s_state = nullptr;
// Borrowed, not copied, so the structure must outlive its use here. The bindings test both this
// pointer and the member they need, and fall back to 0 or do nothing.
const LUASoldierLinks* s_links = nullptr;
// The soldier the running chunk is evaluated for, which is how bindings without a soldier argument
// know whom to ask.
CSoldierObject* s_currentObject = nullptr;
int s_choice = 0;

// The allocation budget of the evaluation running (none outside evaluations), and the memory the
// state holds.
bool s_budgetOn = false;
// Sums growth only. Freed memory is not credited back, so a chunk that keeps allocating and
// dropping blocks still reaches the budget.
unsigned long s_allocatedThisEvaluation = 0;
size_t s_inUse = 0;

// --- memory ------------------------------------------------------------------------------------

void* Allocate(void*, void* block, size_t oldSize, size_t newSize) {
    // `oldSize` is a size only for an existing block (Lua passes a type code otherwise).
    const size_t held = block ? oldSize : 0;
    // A new size of 0 is Lua's request to free the block, and null is the expected answer.
    if (newSize == 0) {
        Pvx_free(block);
        s_inUse -= held;
        return nullptr;
    }
    // Pvx_realloc takes its size as an int, so a larger request has to be refused before the cast.
    if (newSize > static_cast<size_t>(INT_MAX)) return nullptr;
    // Growing a block from 100 to 160 bytes counts as 60, and shrinking counts as 0, so neither
    // limit below refuses a shrink.
    const size_t growth = newSize > held ? newSize - held : 0;
    // Compared with what remains rather than added to the total, so the sum cannot overflow. A
    // null result makes Lua raise its memory error, which a protected call catches.
    if (growth > LUA_MEMORY_LIMIT - s_inUse) return nullptr;
    if (s_budgetOn && growth > LUA_ALLOCATION_BUDGET - s_allocatedThisEvaluation) return nullptr;
    void* fresh = Pvx_realloc(kAllocId, block, static_cast<int>(newSize), kAllocFlags);
    if (!fresh) return nullptr;
    // The counters change only once the allocation has succeeded; after a failure Lua still owns
    // the old block and its size stays counted.
    s_inUse = s_inUse - held + newSize;
    if (s_budgetOn) s_allocatedThisEvaluation += static_cast<unsigned long>(growth);
    return fresh;
}

// Stops a chunk that has run out of its instruction budget.
void OutOfInstructions(lua_State* L, lua_Debug*) {
    // Does not return: the error unwinds to the nearest protected call, which for a chunk is the
    // lua_pcall in LUAEvaluateState.
    luaL_error(L, "instruction budget exhausted");
}

// --- helpers -----------------------------------------------------------------------------------

// Truncates towards zero, saturating at the int range (NaN gives INT_MIN).
int TruncToInt(double value) {
    // NaN fails both range tests below and would reach the cast, whose result is then undefined.
    // Otherwise 2.9 gives 2, -2.9 gives -2 and 1e12 gives INT_MAX.
    if (std::isnan(value)) return INT_MIN;
    if (value >= 2147483647.0) return INT_MAX;
    if (value <= -2147483648.0) return INT_MIN;
    return static_cast<int>(value);
}

// Raises "Incorrect argument to function 'name'" unless exactly `count` arguments were passed.
void CheckArgumentCount(lua_State* L, int count, const char* name) {
    // luaL_error does not return, so code after this call can rely on the exact count.
    if (lua_gettop(L) != count) luaL_error(L, "Incorrect argument to function '%s'", name);
}

// The one string argument of a binding, checked.
const char* StringArgument(lua_State* L, const char* name) {
    CheckArgumentCount(L, 1, name);
    // Lua counts a number as a string here, and lua_tostring converts it on the stack. The
    // returned text stays valid while argument 1 remains there, which covers the rest of the
    // binding.
    if (!lua_isstring(L, 1)) luaL_error(L, "Parameter passed to '%s' should be string", name);
    return lua_tostring(L, 1);
}

// Callers read `out` only when this returns true and use 0 otherwise.
bool ScriptData(LUAScriptData* out) {
    return s_currentObject && s_links && s_links->GetScriptData && s_links->GetScriptData(s_currentObject, out);
}

// --- the game's functions ----------------------------------------------------------------------

int SetStateChoice(lua_State* L) {
    CheckArgumentCount(L, 1, "SetStateChoice");
    if (!lua_isnumber(L, 1)) luaL_error(L, "Incorrect argument to function 'SetStateChoice'");
    // Only records the number; LUAEvaluateState returns it when the chunk ends, so the last call
    // in a chunk decides. A numeric string such as "3" is accepted as well.
    s_choice = TruncToInt(lua_tonumber(L, 1));
    return 0;
}

int GetWeaponType(lua_State* L) {
    CheckArgumentCount(L, 0, "GetWeaponType");
    int weaponClass = 0;
    if (s_currentObject && s_links && s_links->GetCurrentWeaponType) {
        // Types 2 and 3 share class 2. Any type not listed, 4 for example, gives 0, as does a
        // missing soldier or link.
        switch (s_links->GetCurrentWeaponType(s_currentObject)) {
        case 1: weaponClass = 1; break;
        case 2:
        case 3: weaponClass = 2; break;
        case 5: weaponClass = 3; break;
        case 6: weaponClass = 4; break;
        default: break;
        }
    }
    lua_pushnumber(L, weaponClass);
    return 1;
}

int GetPosture(lua_State* L) {
    CheckArgumentCount(L, 0, "GetPosture");
    LUAScriptData data;
    lua_pushnumber(L, ScriptData(&data) ? data.posture : 0);
    return 1;
}

int GetBulletType(lua_State* L) {
    CheckArgumentCount(L, 0, "GetBulletType");
    LUAScriptData data;
    int bulletClass = 0;
    if (ScriptData(&data)) {
        // Groups bullet types into two classes; types outside both lists give 0, the same answer
        // as when there is no script data.
        switch (data.lastBulletType) {
        case 2:
        case 6:
        case 18:
        case 19:
        case 20: bulletClass = 1; break;
        case 3:
        case 24: bulletClass = 2; break;
        default: break;
        }
    }
    lua_pushnumber(L, bulletClass);
    return 1;
}

int GetHitLocation(lua_State* L) {
    CheckArgumentCount(L, 0, "GetHitLocation");
    LUAScriptData data;
    lua_pushnumber(L, ScriptData(&data) ? data.lastHitLocation : 0);
    return 1;
}

int GetHitIntensity(lua_State* L) {
    CheckArgumentCount(L, 0, "GetHitIntensity");
    LUAScriptData data;
    lua_pushnumber(L, ScriptData(&data) ? data.lastHitIntensity : 0);
    return 1;
}

int GetStateVariable(lua_State* L) {
    const char* name = StringArgument(L, "GetStateVariable");
    float value = 0.0f;
    if (s_currentObject && s_links && s_links->GetStateVariable)
        value = s_links->GetStateVariable(s_currentObject, name);
    lua_pushnumber(L, value);
    return 1;
}

int StartScriptDeath(lua_State* L) {
    const char* className = StringArgument(L, "StartScriptDeath");
    // All links needed below are tested before anything is created, so no death object is made
    // that could not then be connected to the soldier.
    if (!s_currentObject || !s_links || !s_links->CreateScriptObject || !s_links->TriggerEvent ||
        !s_links->GetScriptObject)
        return 0;
    BSObject* death = s_links->CreateScriptObject(className);
    if (!death) {
        DebugMsg("LUA: StartScriptDeath: no script object of class \"%s\"\n", className);
        return 0;
    }
    BSObject* soldier = s_links->GetScriptObject(s_currentObject);
    // The order matters to the receivers: the soldier first gets the death object, then that
    // object is started, and last it is given the soldier as its owner.
    s_links->TriggerEvent(soldier, LUA_EVENT_DEATH_OBJECT, death, nullptr, true);
    s_links->TriggerEvent(death, LUA_EVENT_START, nullptr, nullptr, true);
    s_links->TriggerEvent(death, LUA_EVENT_DEATH_OWNER, soldier, soldier, false);
    return 0;
}

int BeginHurtling(lua_State* L) {
    CheckArgumentCount(L, 0, "BeginHurtling");
    if (s_currentObject && s_links && s_links->BeginHurtling) s_links->BeginHurtling(s_currentObject);
    return 0;
}

// --- the older mathematics names -----------------------------------------------------------------

int MathAbs(lua_State* L) {
    lua_pushnumber(L, std::fabs(luaL_checknumber(L, 1)));
    return 1;
}
int MathSin(lua_State* L) {
    // Scripts give angles in degrees: sin(30) is 0.5. A value that is not a number raises a Lua
    // error, here and in the other functions of this group.
    lua_pushnumber(L, std::sin(luaL_checknumber(L, 1) / kDegreesPerRadian));
    return 1;
}
int MathCos(lua_State* L) {
    lua_pushnumber(L, std::cos(luaL_checknumber(L, 1) / kDegreesPerRadian));
    return 1;
}
int MathTan(lua_State* L) {
    lua_pushnumber(L, std::tan(luaL_checknumber(L, 1) / kDegreesPerRadian));
    return 1;
}
int MathAsin(lua_State* L) {
    // The result is in degrees, so asin(0.5) gives 30; an argument outside -1 to 1 gives NaN.
    lua_pushnumber(L, std::asin(luaL_checknumber(L, 1)) * kDegreesPerRadian);
    return 1;
}
int MathAcos(lua_State* L) {
    lua_pushnumber(L, std::acos(luaL_checknumber(L, 1)) * kDegreesPerRadian);
    return 1;
}
int MathAtan(lua_State* L) {
    lua_pushnumber(L, std::atan(luaL_checknumber(L, 1)) * kDegreesPerRadian);
    return 1;
}
int MathAtan2(lua_State* L) {
    // Takes y first and x second, and uses the signs of both to pick the quadrant: atan2(1, -1)
    // gives 135.
    lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)) * kDegreesPerRadian);
    return 1;
}
int MathCeil(lua_State* L) {
    lua_pushnumber(L, std::ceil(luaL_checknumber(L, 1)));
    return 1;
}
int MathFloor(lua_State* L) {
    lua_pushnumber(L, std::floor(luaL_checknumber(L, 1)));
    return 1;
}
int MathMod(lua_State* L) {
    // The result takes the sign of the first argument: mod(-5, 3) gives -2, whereas Lua's own %
    // operator gives 1.
    lua_pushnumber(L, std::fmod(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}
int MathSqrt(lua_State* L) {
    lua_pushnumber(L, std::sqrt(luaL_checknumber(L, 1)));
    return 1;
}
int MathLog(lua_State* L) {
    lua_pushnumber(L, std::log(luaL_checknumber(L, 1)));
    return 1;
}
int MathLog10(lua_State* L) {
    lua_pushnumber(L, std::log10(luaL_checknumber(L, 1)));
    return 1;
}
int MathExp(lua_State* L) {
    lua_pushnumber(L, std::exp(luaL_checknumber(L, 1)));
    return 1;
}
int MathDeg(lua_State* L) {
    lua_pushnumber(L, luaL_checknumber(L, 1) * kDegreesPerRadian);
    return 1;
}
int MathRad(lua_State* L) {
    lua_pushnumber(L, luaL_checknumber(L, 1) / kDegreesPerRadian);
    return 1;
}
int MathFrexp(lua_State* L) {
    int exponent = 0;
    // The exponent is filled in by this call and pushed after it, so a script receives two
    // results, fraction then exponent: 8 gives 0.5 and 4.
    lua_pushnumber(L, std::frexp(luaL_checknumber(L, 1), &exponent));
    lua_pushnumber(L, exponent);
    return 2;
}
int MathLdexp(lua_State* L) {
    // The exponent saturates instead of overflowing the int, so a huge one gives infinity or zero;
    // ldexp(0.5, 4) gives 8.
    lua_pushnumber(L, std::ldexp(luaL_checknumber(L, 1), TruncToInt(luaL_checknumber(L, 2))));
    return 1;
}
// The smallest (or, with `largest`, the largest) of one or more numbers.
int Extreme(lua_State* L, bool largest) {
    const int count = lua_gettop(L);
    // Calling with no arguments raises an error here, so there is always a first value to start
    // from.
    double best = luaL_checknumber(L, 1);
    for (int i = 2; i <= count; ++i) {
        const double v = luaL_checknumber(L, i);
        // Comparisons with NaN are false, so a later NaN is passed over while a NaN in first place
        // stays the result.
        if (largest ? v > best : v < best) best = v;
    }
    lua_pushnumber(L, best);
    return 1;
}
int MathMin(lua_State* L) {
    return Extreme(L, false);
}
int MathMax(lua_State* L) {
    return Extreme(L, true);
}
int MathRandom(lua_State* L) {
    const double r = MathFunRandomUI32Raw() / 2147483648.0; // [0, 1)
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, r);
        return 1;
    case 1: {
        const double upper = std::trunc(luaL_checknumber(L, 1));
        luaL_argcheck(L, upper >= 1.0, 1, "interval is empty");
        // Gives whole numbers from 1 to the limit: with a limit of 6, r = 0.5 gives floor(3.0) + 1
        // = 4.
        lua_pushnumber(L, std::floor(r * upper) + 1.0);
        return 1;
    }
    case 2: {
        const double lower = std::trunc(luaL_checknumber(L, 1));
        const double upper = std::trunc(luaL_checknumber(L, 2));
        luaL_argcheck(L, lower <= upper, 2, "interval is empty");
        // Both ends can occur: for 3 to 5, r = 0 gives 3 and r = 0.9 gives floor(2.7) + 3 = 5.
        lua_pushnumber(L, std::floor(r * (upper - lower + 1.0)) + lower);
        return 1;
    }
    default:
        return luaL_error(L, "wrong number of arguments");
    }
}
int MathRandomSeed(lua_State* L) {
    // The seed's whole part taken modulo 2^32 (0 for an infinity or NaN).
    const double seed = std::trunc(luaL_checknumber(L, 1));
    const double wrapped = std::isfinite(seed) ? std::fmod(seed, 4294967296.0) : 0.0;
    // A negative double cannot be cast straight to unsigned, so it goes through long long: -1
    // becomes 4294967295, and 4294967301 has already wrapped to 5.
    MathFunSRandom(static_cast<unsigned>(static_cast<long long>(wrapped)));
    return 0;
}

// The names scripts see. LUAInit opens none of Lua's standard libraries, so the mathematics
// functions are plain globals, not members of a math table.
constexpr luaL_Reg kGlobals[] = {
    {"SetStateChoice", SetStateChoice},
    {"GetWeaponType", GetWeaponType},
    {"GetPosture", GetPosture},
    {"GetBulletType", GetBulletType},
    {"GetHitLocation", GetHitLocation},
    {"GetHitIntensity", GetHitIntensity},
    {"GetStateVariable", GetStateVariable},
    {"StartScriptDeath", StartScriptDeath},
    {"BeginHurtling", BeginHurtling},
    {"abs", MathAbs},
    {"sin", MathSin},
    {"cos", MathCos},
    {"tan", MathTan},
    {"asin", MathAsin},
    {"acos", MathAcos},
    {"atan", MathAtan},
    {"atan2", MathAtan2},
    {"ceil", MathCeil},
    {"floor", MathFloor},
    {"mod", MathMod},
    {"sqrt", MathSqrt},
    {"log", MathLog},
    {"log10", MathLog10},
    {"exp", MathExp},
    {"deg", MathDeg},
    {"rad", MathRad},
    {"frexp", MathFrexp},
    {"ldexp", MathLdexp},
    {"min", MathMin},
    {"max", MathMax},
    {"random", MathRandom},
    {"randomseed", MathRandomSeed},
};

// Registers the globals; run protected, so that running out of memory is an error, not a panic.
int OpenGlobals(lua_State* L) {
    for (const luaL_Reg& global : kGlobals)
        lua_register(L, global.name, global.func);
    lua_pushnumber(L, kPi);
    lua_setglobal(L, "PI");
    return 0;
}

// Lua calls this for an error raised outside any protected call; it can only log the message,
// which may be missing if the error value is not a string.
int Panic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    DebugMsg("LUA: unprotected error: %s\n", message ? message : "(no message)");
    return 0; // Lua aborts
}

} // namespace

void LUASetSoldierLinks(const LUASoldierLinks* links) {
    s_links = links;
}

void LUAInit() {
    if (s_state) return;
    // No evaluation budget is on at this point, so creating the state is bounded by
    // LUA_MEMORY_LIMIT alone.
    s_state = lua_newstate(Allocate, nullptr);
    if (!s_state) {
        DebugMsg("ERROR: LUAInit: no memory for the Lua state\n");
        return;
    }
    lua_atpanic(s_state, Panic);
    lua_pushcfunction(s_state, OpenGlobals);
    if (lua_pcall(s_state, 0, 0, 0) != LUA_OK) {
        DebugMsg("ERROR: LUAInit: %s\n", lua_tostring(s_state, -1) ? lua_tostring(s_state, -1) : "(no message)");
        // A state without its full set of globals is not kept; with s_state null again,
        // evaluations return 0 and a later LUAInit can retry.
        lua_close(s_state);
        s_state = nullptr;
    }
}

void LUAShutdown() {
    if (s_state) lua_close(s_state); // gives every block back: s_inUse returns to 0
    s_state = nullptr;
    s_currentObject = nullptr;
}

lua_State* LUAGetState() {
    return s_state;
}

CSoldierObject* LUAGetCurrentObject() {
    return s_currentObject;
}

int LUAEvaluateState(CSoldierObject* object, const char* chunk, int size, const char* name) {
    // Also returns 0, the same value as a chunk that made no choice, so callers cannot tell the
    // two apart.
    if (!s_state || !chunk || size < 0) return 0;
    // An evaluation may be reached from inside another (a binding that runs scripts): the outer
    // one's soldier, choice and budget come back afterwards.
    CSoldierObject* const outerObject = s_currentObject;
    const int outerChoice = s_choice;
    const bool outerBudgetOn = s_budgetOn; // the outermost evaluation's budgets cover the inner ones

    s_currentObject = object;
    // Cleared so that a chunk which never calls SetStateChoice does not return an earlier chunk's
    // choice.
    s_choice = 0;
    // Only the outermost evaluation sets the budgets. If an inner one reset them, nested scripts
    // could renew their allowance without end.
    if (!outerBudgetOn) {
        s_budgetOn = true;
        s_allocatedThisEvaluation = 0;
        lua_sethook(s_state, OutOfInstructions, LUA_MASKCOUNT, static_cast<int>(LUA_INSTRUCTION_BUDGET));
    }

    // An inner evaluation runs with the outer one's values still on the stack, so the height is
    // remembered rather than assumed to be 0.
    const int top = lua_gettop(s_state);
    // Mode "t" accepts source text only and refuses precompiled chunks. A failed load skips the
    // call, and either failure leaves its error value on top of the stack.
    if (luaL_loadbufferx(s_state, chunk, static_cast<size_t>(size), name ? name : "?", "t") != LUA_OK ||
        lua_pcall(s_state, 0, 0, 0) != LUA_OK) {
        const char* message = lua_tostring(s_state, -1);
        DebugMsg("%s\n", message ? message : "(error object is not a string)");
        DebugMsg("\n!!! The previous error was reported by the LUA subsystem !!!\n\n");
    }
    // Drops the error value, if there is one, and leaves the stack as it was found.
    lua_settop(s_state, top);
    // Read on the error path too: a choice made before the chunk failed still counts.
    const int choice = s_choice;

    if (!outerBudgetOn) {
        // The hook and the budget are switched off before the full collection, so that cleaning up
        // is not charged to the evaluation. The collection keeps garbage from building up towards
        // the memory limit between evaluations.
        lua_sethook(s_state, nullptr, 0, 0);
        s_budgetOn = false;
        lua_gc(s_state, LUA_GCCOLLECT);
    }
    s_currentObject = outerObject;
    s_choice = outerChoice;
    return choice;
}

unsigned long LUAMemoryInUse() {
    // Counts the bytes Lua asked for, without any overhead of the allocator beneath.
    return s_inUse;
}

bool LUAIsFunction(const char* name) {
    if (!s_state || !name) return false;
    const bool function = lua_getglobal(s_state, name) == LUA_TFUNCTION;
    // Takes the looked-up value off again, whatever its type, so that repeated queries do not fill
    // the stack.
    lua_pop(s_state, 1);
    return function;
}

void NightRunnerInit() {}
void NightRunnerLoop() {}
