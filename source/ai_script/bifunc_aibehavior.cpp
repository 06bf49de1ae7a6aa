// Behaviour, buddy and teleport built-ins: a script reaches one behaviour of a soldier's AI (the
// scripted behaviour, the grenade response, the sword and pistol, the two buddy behaviours) found by
// its type, reports buddy checkpoints, and moves a soldier next to the player or onto a nav point.
//
// A soldier argument is a script object; its AI object is that of its game object's node. A missing
// soldier, node, AI object or behaviour makes the row do nothing, and a result is then 0. The
// grenade word of `GrenadeResponseFinished` is only compared with the live grenades, never followed
// unless it names one; the response ends either way. The teleports act only on a node that is a
// soldier. Every row consumes its arguments.
#include "source/ai_script/bifuncs.h"

#include "lib/system/vmath.h"
#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/grenaderesponse.h"
#include "source/ai_core/scriptedbehavior.h"
#include "source/ai_core/weaponbehaviors.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/scene/scenenode.h"

#include <cstdint>

namespace bifunc_aibehavior {
namespace {

constexpr float kTeleportProbe = 100.0f;   // how far below a candidate the ground is looked for
constexpr float kTeleportClearance = 0.5f; // rest this far above it
constexpr float kTeleportRaise = 10.0f;    // candidates start this far above the player
constexpr float kTeleportSpacing = 2.0f;

ISceneNode* object_node(BSObject* object) {
    return object ? object->SceneNode() : nullptr;
}

CAIObject* object_ai(s32** stackTop, int k) {
    ISceneNode* node = object_node(BSBifArgObject(stackTop, k));
    return node ? node->GetAIObject() : nullptr;
}

// The behaviour of `type` of the soldier in argument k, as its class.
template <typename T> T* behavior_of(s32** stackTop, int k, EBehaviorType type) {
    CAIObject* ai = object_ai(stackTop, k);
    CBehavior* behavior = ai ? ai->FindMatchingBehavior(type) : nullptr;
    return behavior ? static_cast<T*>(behavior) : nullptr;
}

// The buddy-follow behaviour, for the teleport-area rows: only of a soldier's node with an AI.
CBuddyFollowBehavior* soldier_buddy_follow(s32** stackTop, int k) {
    ISceneNode* node = object_node(BSBifArgObject(stackTop, k));
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    CAIObject* ai = soldier ? soldier->GetAIObject() : nullptr;
    CBehavior* behavior = ai ? ai->FindMatchingBehavior(BEHAVIOR_BUDDY_FOLLOW) : nullptr;
    return behavior ? static_cast<CBuddyFollowBehavior*>(behavior) : nullptr;
}

// The live grenade a script word names, or null: the word is matched against the live grenades'
// addresses before it is used as one.
CThrownBullet* live_grenade(u32 word) {
    if (word == 0) return nullptr;
    auto* grenade = reinterpret_cast<CThrownBullet*>(static_cast<uintptr_t>(word));
    return CGrenadeResponseBehavior::IsActiveGrenade(grenade) ? grenade : nullptr;
}

s32 script_word(BSObject* object) {
    return object ? static_cast<s32>(ptr32<BSObject>(object).word()) : 0;
}

void place_soldier(CSoldierObject* soldier, const CVector3& at) {
    soldier->SetAttached(false);
    soldier->SetPosition(at);
}

} // namespace
} // namespace bifunc_aibehavior


void FixTeleportLocation(CVector3& p) {
    const CVector3 below(p.x, p.y, p.z - bifunc_aibehavior::kTeleportProbe);
    const float distance = g_aigAIFilterGlobalObject.GetCollisionDistLineToEnvironment(p, below, nullptr, bifunc_aibehavior::kTeleportProbe);
    if (distance >= 0.0f) p.z = p.z - distance + bifunc_aibehavior::kTeleportClearance;
}

// --- the scripted behaviour ------------------------------------------------------------------------

void BIFunc_SoldierSetScriptHighLevelState(s32** stackTop, void*) {
    if (auto* scripted = bifunc_aibehavior::behavior_of<CScriptedBehavior>(stackTop, 1, BEHAVIOR_SCRIPTED))
        scripted->SetAllowedHighLevelState(BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_StartScriptedBehavior(s32** stackTop, void*) {
    auto* scripted = bifunc_aibehavior::behavior_of<CScriptedBehavior>(stackTop, 1, BEHAVIOR_SCRIPTED);
    if (scripted) scripted->StartScript(g_pBSObject);
    BSBifResultBool(stackTop, scripted != nullptr);
}

void BIFunc_StopScriptedBehavior(s32** stackTop, void*) {
    if (auto* scripted = bifunc_aibehavior::behavior_of<CScriptedBehavior>(stackTop, 1, BEHAVIOR_SCRIPTED)) scripted->StopScript();
    BSBifPop(stackTop);
}

void BIFunc_SetScriptedBehaviorCapability(s32** stackTop, void*) {
    if (auto* scripted = bifunc_aibehavior::behavior_of<CScriptedBehavior>(stackTop, 1, BEHAVIOR_SCRIPTED))
        scripted->SetCapability(static_cast<ECapability>(BSBifArgInt(stackTop, 2)), BSBifArgBool(stackTop, 3));
    BSBifPop(stackTop);
}

void BIFunc_GetScriptedBehaviorType(s32** stackTop, void*) {
    auto* scripted = bifunc_aibehavior::behavior_of<CScriptedBehavior>(stackTop, 1, BEHAVIOR_SCRIPTED);
    BSBifResult(stackTop, scripted ? scripted->m_scriptedType : 0);
}

void BIFunc_SetScriptedBehaviorType(s32** stackTop, void*) {
    if (auto* scripted = bifunc_aibehavior::behavior_of<CScriptedBehavior>(stackTop, 1, BEHAVIOR_SCRIPTED))
        scripted->m_scriptedType = BSBifArgInt(stackTop, 2);
    BSBifPop(stackTop);
}

// --- grenade response, sword and pistol ------------------------------------------------------------

void BIFunc_GrenadeResponseFinished(s32** stackTop, void*) {
    auto* response = bifunc_aibehavior::behavior_of<CGrenadeResponseBehavior>(stackTop, 1, BEHAVIOR_GRENADE_RESPONSE);
    // A grenade that went off already (or a word naming none) still ends the response.
    if (response) response->FinishedResponse(bifunc_aibehavior::live_grenade(BSBifArgData(stackTop, 2)));
    BSBifPop(stackTop);
}

void BIFunc_SwordDrawn(s32** stackTop, void*) {
    auto* sword = bifunc_aibehavior::behavior_of<CSwordBehavior>(stackTop, 1, BEHAVIOR_SWORD);
    BSBifResultBool(stackTop, sword && sword->IsSwordDrawn());
}

void BIFunc_HasPistol(s32** stackTop, void*) {
    CBehavior* pistol = bifunc_aibehavior::behavior_of<CBehavior>(stackTop, 1, BEHAVIOR_PISTOL);
    BSBifResultBool(stackTop, pistol && pistol->IsEnabled() && pistol->GetScriptObject());
}

// --- buddies ---------------------------------------------------------------------------------------

void BIFunc_EnterBuddyTeleportArea(s32** stackTop, void*) {
    if (CBuddyFollowBehavior* follow = bifunc_aibehavior::soldier_buddy_follow(stackTop, 1))
        follow->EnterBuddyTeleportArea(BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_ExitBuddyTeleportArea(s32** stackTop, void*) {
    if (CBuddyFollowBehavior* follow = bifunc_aibehavior::soldier_buddy_follow(stackTop, 1))
        follow->ExitBuddyTeleportArea(BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_IsBuddyInArea(s32** stackTop, void*) {
    auto* follow = bifunc_aibehavior::behavior_of<CBuddyFollowBehavior>(stackTop, 1, BEHAVIOR_BUDDY_FOLLOW);
    BSBifResultBool(stackTop, follow && follow->IsBuddyInArea(BSBifArgInt(stackTop, 2)));
}

void BIFunc_GetDistanceToPlayer(s32** stackTop, void*) {
    auto* follow = bifunc_aibehavior::behavior_of<CBuddyFollowBehavior>(stackTop, 1, BEHAVIOR_BUDDY_FOLLOW);
    BSBifResultFloat(stackTop, follow ? follow->UpdateDistanceToPlayer() : 0.0f);
}

void BIFunc_SignalBuddyLeadCheckpointReached(s32** stackTop, void*) {
    if (auto* lead = bifunc_aibehavior::behavior_of<CBuddyLeadBehavior>(stackTop, 2, BEHAVIOR_BUDDY_LEAD))
        lead->HandleCheckpointReachedByBuddy(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_SignalBuddyLeadCheckpointReachedByPlayer(s32** stackTop, void*) {
    CBuddyLeadBehavior::HandleCheckpointReachedByPlayer(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_GetBuddyLeadCheckpointFromID(s32** stackTop, void*) {
    TriggerObject* checkpoint = CBuddyLeadBehavior::GetBuddyLeadCheckpointFromID(BSBifArgInt(stackTop, 1));
    BSBifResult(stackTop, checkpoint ? bifunc_aibehavior::script_word(checkpoint->m_pScriptObject) : 0);
}

// --- teleports -------------------------------------------------------------------------------------

void BIFunc_EmergencyTeleportToPlayer(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    CPlayerObject* player = g_scene.GetPlayer(0);
    if (soldier && player) {
        CVector3 raised, forward, right;
        player->GetPosition(raised);
        raised.z += bifunc_aibehavior::kTeleportRaise;
        player->GetForward(forward);
        player->GetRightward(right);
        forward = forward * bifunc_aibehavior::kTeleportSpacing;
        right = right * bifunc_aibehavior::kTeleportSpacing;
        // Behind, left, right, in front: the first that settles onto the network.
        const CVector3 candidates[] = {raised - forward, raised - right, raised + right, raised + forward};
        CVector3 chosen = raised;
        for (CVector3 p : candidates) {
            FixTeleportLocation(p);
            if (AIPathFinding::IsPointOnNetwork(p)) {
                chosen = p;
                break;
            }
        }
        bifunc_aibehavior::place_soldier(soldier, chosen);
    }
    BSBifPop(stackTop);
}

void BIFunc_TeleportToPlayerByNavPoint(s32** stackTop, void*) {
    BSObject* navPoint = BSBifArgObject(stackTop, 1);
    TriggerObject* trigger = navPoint ? navPoint->m_pTriggerObject : nullptr;
    ISceneNode* node = bifunc_aibehavior::object_node(BSBifArgObject(stackTop, 2));
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    if (soldier && trigger) {
        CVector3 at;
        trigger->GetPosition(at);
        bifunc_aibehavior::place_soldier(soldier, at);
        // The soldier ends facing the nav point's heading, whatever it faced before: it turns by
        // the difference of the two headings.
        CMatrix target, own;
        trigger->GetMatrix(target);
        soldier->GetTMLocalToWorld(own);
        float ax = 0.0f, ay = 0.0f, heading = 0.0f, ownHeading = 0.0f;
        target.ToEulerXYZ(ax, ay, heading);
        own.ToEulerXYZ(ax, ay, ownHeading);
        soldier->Yaw(heading - ownHeading);
    }
    BSBifPop(stackTop);
}
