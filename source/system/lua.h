#pragma once
// The program's one Lua state, in which soldiers choose their death and hit reactions: a small
// chunk of the soldier's character data asks about the soldier's weapon, posture and the hit it
// took, and answers a state number through `SetStateChoice`. The AI registers its aiming functions
// in the same state (`LUAGetState`).
//
// Dialect: Lua 5.4 syntax, loaded as source text only (a precompiled chunk is refused), with the
// game's functions below and the older mathematics library's names as globals: abs, ceil, floor,
// sqrt, exp, log, log10, frexp, ldexp, min, max (any number of arguments), mod (the C remainder),
// deg, rad, PI, random and randomseed, and sin, cos, tan, asin, acos, atan, atan2 in degrees.
// `random` and `randomseed` draw from and seed the game's one generator (lib/system/mathfun.h),
// so a replay draws the same numbers: random() in [0, 1), random(n) in 1..n, random(l, u) in l..u.
// No other library is open (no print, io, os, load, string methods or metatables).
//
// Game functions (the current soldier is the one being evaluated; without one the getters answer 0
// and the actions do nothing). An argument error ends the chunk with the message given:
//   SetStateChoice(n)        the choice := n (truncated)     "Incorrect argument to function 'SetStateChoice'"
//   GetWeaponType()          weapon type 1 -> 1; 2, 3 -> 2; 5 -> 3; 6 -> 4; else 0
//   GetPosture(), GetHitLocation(), GetHitIntensity()   from the soldier's script data
//   GetBulletType()          bullet 2, 6, 18, 19, 20 -> 1; 3, 24 -> 2; else 0
//   GetStateVariable(name)   the soldier's named choreography value
//   StartScriptDeath(class)  creates a script object of the class; event 336 (forced) to the
//                            soldier's script object with it, event 41 (forced) to it, event 269
//                            to it with the soldier's script object as data and sender
//   BeginHurtling()          starts the soldier's hurtling reaction
// The getters and BeginHurtling refuse any argument ("Incorrect argument to function 'X'"); the two
// taking a name refuse a count other than one the same way and a non-string with "Parameter passed
// to 'X' should be string".
//
// Evaluation (`LUAEvaluateState`): the choice starts at 0; the chunk runs protected; an error
// (syntax, argument, refused binary chunk, the budget) prints Lua's message and "\n!!! The previous
// error was reported by the LUA subsystem !!!\n\n" as debug messages and leaves the choice made so
// far; then a full collection. A chunk that does not end is stopped after 10 million instructions,
// and one that allocates more than 16 MiB during an evaluation, or would make the state hold more
// than 8 MiB, is stopped by a memory error, so that a broken chunk costs at most a moment and a
// bounded share of the heap. An evaluation inside another (a script reached from
// a binding that evaluates again) keeps the outer one's soldier and choice and counts against the
// outer one's budgets.
//
// The state's memory comes from the engine allocator. The bindings reach the soldier, its script
// object and the script system only through `LUASoldierLinks`, which the game installs at start-up
// (`LUASetSoldierLinks`). Main thread only. `NightRunnerInit` and `NightRunnerLoop` are the start-up
// and per-frame hooks of the main program; they do nothing.

struct lua_State;
class CSoldierObject;
class BSObject;

// What the bindings read of a soldier's script data.
struct LUAScriptData {
    int posture = 0;
    int lastBulletType = 0;
    int lastHitLocation = 0;
    int lastHitIntensity = 0;
};

// How the bindings reach the game. Every function gets a soldier that is not null.
struct LUASoldierLinks {
    int (*GetCurrentWeaponType)(CSoldierObject* soldier);
    // The script data of the soldier's script object; false when it has none.
    bool (*GetScriptData)(CSoldierObject* soldier, LUAScriptData* out);
    float (*GetStateVariable)(CSoldierObject* soldier, const char* name);
    BSObject* (*GetScriptObject)(CSoldierObject* soldier);
    // A new script object of the class, or null when none could be created.
    BSObject* (*CreateScriptObject)(const char* className);
    // Raises a script event (nothing for a null object).
    void (*TriggerEvent)(BSObject* object, unsigned short event, void* data, BSObject* sender, bool force);
    void (*BeginHurtling)(CSoldierObject* soldier);
};

constexpr unsigned short LUA_EVENT_DEATH_OBJECT = 336; // to the soldier: its death object
constexpr unsigned short LUA_EVENT_START = 41;         // to the death object: start
constexpr unsigned short LUA_EVENT_DEATH_OWNER = 269;  // to the death object: its soldier

constexpr long long LUA_INSTRUCTION_BUDGET = 10000000;
constexpr unsigned long LUA_ALLOCATION_BUDGET = 16u << 20;
constexpr unsigned long LUA_MEMORY_LIMIT = 8u << 20;

// Installs the links (null: the bindings answer as without a soldier). May be called before LUAInit.
void LUASetSoldierLinks(const LUASoldierLinks* links);

void LUAInit();
void LUAShutdown();
lua_State* LUAGetState();
CSoldierObject* LUAGetCurrentObject();
int LUAEvaluateState(CSoldierObject* object, const char* chunk, int size, const char* name);
// True when the state is open and its global `name` is a function.
bool LUAIsFunction(const char* name);
// The bytes the state holds (0 when it is closed).
unsigned long LUAMemoryInUse();

void NightRunnerInit();
void NightRunnerLoop();
