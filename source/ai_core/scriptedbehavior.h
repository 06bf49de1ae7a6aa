#pragma once
// Scripted gags and the scripted behaviour: the two ways a script takes a soldier over.
//
// Gags are short scripted performances of numbered actions. Scripts register action script objects
// under a gag name (kept by its CRC) and an index; a later action under a used index replaces the
// earlier one silently. `StartGag` logs "Gag NAME Action N" through `AI::Log`; when the actor's game
// object is a soldier, the soldier records the gag and its AI's activity zone is disabled; then the
// action starts: 317 on the action script (data and sender the actor), then 336 on the actor (data
// and sender the action script), or 316 on the actor when the gag or the action is missing. All
// events are immediate. Gags live until the AI's restart or shutdown.
//
// `CScriptedBehavior` (type 5, re-scored every 10 ticks) scores 100 while a script started it and the
// owner's high-level state is allowed (the mask starts as 0xFFFF, every state; the first allowed
// state replaces it with that one bit). A script started while another is current waits in the
// queue and becomes current at the next stop. Start: 269 on the current script (data the owner's
// state, sender the owner's script object), then 336 on the owner's (sender the current script);
// stop: 271 (interrupted) or 270 on the current script. Capabilities 0-10 are what the scripts set;
// other values are refused. Main thread.

#include "source/ai_core/aibehavior.h"
#include "platform/types.h"

#include <map>

class BSObject;

class CScriptedGag {
public:
    // Finds or makes the gag of `name` and enters the action under `index`.
    static void RegisterGagAction(BSObject* action, const char* name, int index);
    void RegisterAction(BSObject* action, int index);
    // Deletes every gag.
    static void UnregisterAllGagActions();
    static void StartGag(BSObject* actor, const char* name, int index);
    static void StartGag(BSObject* actor, u32 nameCrc, int index);
    void StartAction(BSObject* actor, int index);
    // The gag of the name CRC, or null.
    static CScriptedGag* Find(u32 nameCrc);
    static int GetGagCount();

    std::map<int, BSObject*> m_actions;
};

class CScriptedBehavior : public CBehavior {
public:
    static constexpr u32 kAllStates = 0xFFFF;

    float GetCurrentHeuristicScore() override;
    int GetHeuristicUpdateFrequency() override { return 10; }
    // True once after each change a script made.
    bool UpdateHeuristicScore() override;
    bool StartBehavior() override;
    void StopBehavior(bool interrupted) override;
    int GetCapabilities(ECapability capability) override;
    EBehaviorType GetType() override { return BEHAVIOR_SCRIPTED; }
    BSObject* GetScriptObject() override { return m_pCurrentScript; }

    // Capabilities and type cleared; `script` becomes current, or waits when one is current.
    void StartScript(BSObject* script);
    // Inactive, every state allowed again.
    void StopScript();
    // False (nothing set) outside 0-10.
    bool SetCapability(ECapability capability, bool on);
    // False (nothing set) outside 0-31.
    bool SetAllowedHighLevelState(int state);

    BSObject* m_pCurrentScript = nullptr;
    BSObject* m_pQueuedScript = nullptr;
    bool m_active = false;
    bool m_changed = false;
    s32 m_capabilities[CAPABILITY_COUNT] = {};
    s32 m_scriptedType = 0;
    u32 m_allowedStates = kAllStates;
};
