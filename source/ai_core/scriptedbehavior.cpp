// Scripted gags and the scripted behaviour.
#include "source/ai_core/scriptedbehavior.h"

#include "source/ai_core/ai.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scenenode.h"
#include "source/system/crc.h"

#include <cstdint>
#include <memory>

// Runs scripted gags, named sets of numbered action scripts, and the behaviour through which a
// script takes over an AI object. Actions are filed under the CRC of the gag's name; starting one
// marks it on a soldier, disables its activity zone and raises events on action and actor. The
// behaviour scores 100 while active in an allowed high-level state, else 0, and m_changed makes
// UpdateHeuristicScore report each switch once. A script started while another is current waits
// until StopBehavior promotes it.
std::map<u32, std::unique_ptr<CScriptedGag>> g_mapGags;

namespace scripted_behavior {

constexpr unsigned short kEventActionStart = 317;
constexpr unsigned short kEventTakenOver = 336;
constexpr unsigned short kEventNoAction = 316;
constexpr unsigned short kEventStart = 269;
constexpr unsigned short kEventStop = 270;
constexpr unsigned short kEventInterrupted = 271;

ISceneNode* ActorNode(BSObject* actor) {
    BSGO_Basic* go = actor ? actor->m_pGameObject.Get() : nullptr;
    return go ? go->GetSceneNode() : nullptr;
}

} // namespace scripted_behavior

// --- gags ----------------------------------------------------------------------------------------

CScriptedGag* CScriptedGag::Find(u32 nameCrc) {
    const auto it = g_mapGags.find(nameCrc);
    return it == g_mapGags.end() ? nullptr : it->second.get();
}

int CScriptedGag::GetGagCount() {
    return static_cast<int>(g_mapGags.size());
}

void CScriptedGag::RegisterGagAction(BSObject* action, const char* name, int index) {
    // The first action under a name creates an empty slot, which the next line fills; later ones
    // join the same gag.
    std::unique_ptr<CScriptedGag>& gag = g_mapGags[GetStringCRC(name ? name : "")];
    if (!gag) gag = std::make_unique<CScriptedGag>();
    gag->RegisterAction(action, index);
}

void CScriptedGag::RegisterAction(BSObject* action, int index) {
    m_actions[index] = action;
}

void CScriptedGag::UnregisterAllGagActions() {
    // Destroys the gags, so pointers returned by Find end here; the action scripts themselves are
    // not deleted.
    g_mapGags.clear();
}

void CScriptedGag::StartGag(BSObject* actor, const char* name, int index) {
    ISceneNode* node = scripted_behavior::ActorNode(actor);
    AI::Log(node ? node->GetAIObject() : nullptr, "Gag %s Action %d\n", name ? name : "", index);
    StartGag(actor, GetStringCRC(name ? name : ""), index);
}

void CScriptedGag::StartGag(BSObject* actor, u32 nameCrc, int index) {
    CScriptedGag* gag = Find(nameCrc);
    // An actor that has no node or is no soldier skips this marking, yet its action still starts
    // below.
    if (ISceneNode* node = scripted_behavior::ActorNode(actor)) {
        if (CSoldierObject* soldier = node->AsSoldierObject()) {
            soldier->SetCurrentGag(static_cast<int>(nameCrc), index);
            if (CAIObject* ai = soldier->GetAIObject()) ai->GetActivityZone()->Disable();
        }
    }
    if (gag) {
        gag->StartAction(actor, index);
    } else if (actor) {
        // An unknown gag answers with the same event as an unknown index in StartAction, so the
        // actor's script has one failure to handle.
        BSObjectTriggerEvent(actor, scripted_behavior::kEventNoAction, nullptr, nullptr, true);
    }
}

void CScriptedGag::StartAction(BSObject* actor, int index) {
    using namespace scripted_behavior;
    const auto it = m_actions.find(index);
    BSObject* action = it == m_actions.end() ? nullptr : it->second;
    if (!action) {
        if (actor) BSObjectTriggerEvent(actor, kEventNoAction, nullptr, nullptr, true);
        return;
    }
    // The action hears first, with the actor as data; then the actor is told which action took it
    // over.
    BSObjectTriggerEvent(action, kEventActionStart, actor, actor, true);
    if (actor) BSObjectTriggerEvent(actor, kEventTakenOver, action, action, true);
}

// --- the scripted behaviour ----------------------------------------------------------------------

float CScriptedBehavior::GetCurrentHeuristicScore() {
    if (!m_active || !m_pOwner) return 0.0f;
    const int state = static_cast<int>(m_pOwner->GetHighLevelState());
    // The range test keeps the shift within 32 bits. The shift binds before the mask: a mask of 8
    // allows state 3 alone.
    return state >= 0 && state < 32 && (m_allowedStates >> state & 1u) ? 100.0f : 0.0f;
}

bool CScriptedBehavior::UpdateHeuristicScore() {
    if (!m_changed) return false;
    m_changed = false;
    return true;
}

bool CScriptedBehavior::StartBehavior() {
    using namespace scripted_behavior;
    m_changed = false;
    BSObject* owner = m_pOwner ? m_pOwner->GetScriptObject() : nullptr;
    const u32 state = m_pOwner ? static_cast<u32>(m_pOwner->GetHighLevelState()) : 0;
    if (m_pCurrentScript)
        BSObjectTriggerEvent(m_pCurrentScript, kEventStart, reinterpret_cast<void*>(static_cast<uintptr_t>(state)),
                             owner, true);
    if (owner) BSObjectTriggerEvent(owner, kEventTakenOver, nullptr, m_pCurrentScript, true);
    return true;
}

void CScriptedBehavior::StopBehavior(bool interrupted) {
    using namespace scripted_behavior;
    m_changed = false;
    if (m_pCurrentScript)
        BSObjectTriggerEvent(m_pCurrentScript, interrupted ? kEventInterrupted : kEventStop, nullptr,
                             m_pOwner ? m_pOwner->GetScriptObject() : nullptr, true);
    // Promoted after the stop event, so that event reaches the outgoing script. With nothing
    // queued the current script stays.
    if (m_pQueuedScript) {
        m_pCurrentScript = m_pQueuedScript;
        m_pQueuedScript = nullptr;
    }
}

int CScriptedBehavior::GetCapabilities(ECapability capability) {
    return capability >= 0 && capability < CAPABILITY_COUNT ? m_capabilities[capability] : 0;
}

void CScriptedBehavior::StartScript(BSObject* script) {
    // Clears what the previous script set, so SetCapability has to be called after StartScript.
    for (s32& c : m_capabilities)
        c = 0;
    m_scriptedType = 0;
    // Only one script can wait: a third replaces the second in the queue.
    if (m_pCurrentScript)
        m_pQueuedScript = script;
    else
        m_pCurrentScript = script;
    m_changed = true;
    m_active = true;
}

void CScriptedBehavior::StopScript() {
    m_active = false;
    // Lifts the state limits so they do not carry over to the next script.
    m_allowedStates = kAllStates;
    m_changed = true;
}

bool CScriptedBehavior::SetCapability(ECapability capability, bool on) {
    if (capability < 0 || capability >= CAPABILITY_COUNT) return false;
    m_capabilities[capability] = on ? 1 : 0;
    return true;
}

bool CScriptedBehavior::SetAllowedHighLevelState(int state) {
    if (state < 0 || state > 31) return false;
    // The first call turns "all states" into a list: allowing 3 gives mask 8, then allowing 4
    // gives 24.
    if (m_allowedStates == kAllStates) m_allowedStates = 0;
    m_allowedStates |= 1u << state;
    return true;
}
