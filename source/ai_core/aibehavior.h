#pragma once
// The behaviour base: one self-contained way an AI object can act (man a mounted gun, follow the
// player, fight with a weapon, run a script, dodge a grenade, take cover), and the AI's Lua
// functions.
//
// A behaviour scores how much it wants to run. Its AI object (aiobject.h) keeps it in the ordered
// lists of the high-level states it serves (one object may stand in several lists, so enabling or
// disabling it counts for every state), re-scores it through `Update` at the behaviour's own rate,
// and starts, stops and releases it on the script's request. The lists do not own behaviours; the
// concrete AI object that made them does. A behaviour's type names its class: code that finds one by
// type may treat it as that class (2 buddy follow, 3 mounted gun, 4 cover point, 10 grenade
// response); rifle and polemine share type 7. Type 0 means none.
//
// Every behaviour shares one script protocol: 269 on the behaviour's script when it starts, then 336
// on the owner's, 270 or 271 when it stops, and the owner's AI raises 268 when scores change outside
// the regular re-scoring.
//
// The Lua functions "AIBeginAim", "AIActivateAim" and "AIStopAim" (registered once at program start
// by `InitAILuaInterface` in the state of `LUAGetState`) take no argument and return nothing; any
// argument ends the chunk with "Incorrect argument to function 'NAME'". They act on the soldier being
// evaluated (`LUAGetCurrentObject`); without one, or without its AI object, nothing happens.
//   AIBeginAim     the aim bit (2) of the AI object's incoming flags is set
//   AIActivateAim  the aim bit is set; weapon type 1 enables the prop aim modifier, any other the
//                  aim modifier
//   AIStopAim      both modifiers off; the aim bit stays (scripts clear it)
//
// Main thread only.

#include "platform/types.h"

class BSObject;
class CAIObject;

enum EBehaviorType : s32 {
    BEHAVIOR_NONE = 0,
    BEHAVIOR_BUDDY_LEAD = 1,
    BEHAVIOR_BUDDY_FOLLOW = 2,
    BEHAVIOR_MOUNTED_MACHINE_GUN = 3,
    BEHAVIOR_COVER_POINT = 4,
    BEHAVIOR_SCRIPTED = 5,
    BEHAVIOR_PISTOL = 6,
    BEHAVIOR_RIFLE = 7, // and the polemine
    BEHAVIOR_SWORD = 8,
    BEHAVIOR_NULL_WEAPON = 9,
    BEHAVIOR_GRENADE_RESPONSE = 10,
};

// What the current behaviour can do, as scripts ask it (values 0..10; each behaviour answers its own).
enum ECapability : s32 {
    CAPABILITY_0 = 0,
    CAPABILITY_10 = 10, // set by behaviours during which the soldier does not dodge
};
constexpr int CAPABILITY_COUNT = 11;

class CBehavior {
public:
    CBehavior() = default;
    CBehavior(const CBehavior&) = delete;
    CBehavior& operator=(const CBehavior&) = delete;
    virtual ~CBehavior() = default;

    // The last computed score.
    virtual float GetCurrentHeuristicScore() = 0;
    // Ticks between re-scorings.
    virtual int GetHeuristicUpdateFrequency() = 0;
    // Recomputes the score; true when the change matters (the owner then tells its script, 268).
    virtual bool UpdateHeuristicScore() = 0;
    // True when the behaviour could start.
    virtual bool StartBehavior() = 0;
    virtual void StopBehavior(bool interrupted) = 0;
    virtual void ReleaseResources() {}
    virtual int GetCapabilities(ECapability capability) = 0;
    virtual EBehaviorType GetType() { return BEHAVIOR_NONE; }
    // The weapon behaviours answer the name CRC of their weapon.
    virtual int GetCRC() { return 0; }
    virtual void Enable() { m_enabled = 1; }
    virtual void Disable() { m_enabled = 0; }
    virtual BSObject* GetScriptObject() { return nullptr; }
    // The weapon behaviours keep the script of the weapon that registers with them; others ignore it
    // (a weapon whose behaviour CRC names some other behaviour changes nothing).
    virtual void SetWeaponScript(BSObject* script) { (void)script; }

    // Adds the ticks; re-scores once more than the frequency has passed since the last re-scoring
    // (a frequency of 60 re-scores on the 61st tick), or at once when forced, then starts counting
    // again. The answer is `UpdateHeuristicScore`'s, false when not due. Called only by the owner's
    // `UpdateHeuristics`.
    bool Update(int ticks, bool force);

    bool IsEnabled() const { return m_enabled != 0; }
    CAIObject* GetOwner() const { return m_pOwner; }
    void SetOwner(CAIObject* owner) { m_pOwner = owner; }

    CAIObject* m_pOwner = nullptr;
    int m_elapsedTicks = 0;
    int m_enabled = 1;
};

// Registers the three Lua functions in the game's Lua state (nothing when it is not open).
void InitAILuaInterface();
