// Mounted-gun, buddy and gag built-ins: guns and their feeders registered by link code, the player
// mounting a gun (and the hierarchical base that turns with it), guns put back to their placed pose,
// mounted-gun point flags, what the soldiers' scripts tell their mounted-gun and buddy behaviours,
// props in soldiers' hands, and scripted gags. A soldier without the behaviour, a hand other than
// 0 ("lt_hand") or 1 ("rt_hand") and an unknown link code make their row do nothing.
#include "source/ai_script/bifuncs.h"

#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/scriptedbehavior.h"
#include "source/ai_script/aibifunc.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"

namespace aib = ai_bifunc;

// Both prop rows go through this one mapping, so a prop attached with hand 1 comes off the same
// joint when it is detached with hand 1. Null is the signal those rows test before they touch the
// soldier. The names are string literals whose const the rows cast away for the object calls, so
// nothing behind those calls may write to them.
const char* MMGHandJoint(int hand) {
    switch (hand) {
    case 0:
        return "lt_hand";
    case 1:
        return "rt_hand";
    default:
        return nullptr;
    }
}

namespace bifunc_mountedgun {
namespace {

// Applied to the script's mask before any flag is set or cleared: a mask of 0x00018004 becomes
// 0x8004, so bit 16 is dropped.
constexpr u32 kRunTimeFlags = 0xFFFF;

// The downcast is unchecked, so it holds only while the behaviour kept under BEHAVIOR_BUDDY_FOLLOW
// is of this class. A null AI object gives null, which lets the buddy rows pass in the result of
// aib::ArgAI untested.
CBuddyFollowBehavior* buddy_of(CAIObject* ai) {
    return ai ? static_cast<CBuddyFollowBehavior*>(ai->FindMatchingBehavior(BEHAVIOR_BUDDY_FOLLOW)) : nullptr;
}

// Null both for an argument that names no node and for a node of another class, so one test in the
// prop rows covers both.
CSoldierObject* soldier_argument(s32** stackTop, int k) {
    ISceneNode* node = aib::ArgNode(stackTop, k);
    return node ? node->AsSoldierObject() : nullptr;
}

// Who mounts the gun outside single player: the caller when it is a player, else the player nearest
// the caller; never one riding an attachable object.
CPlayerObject* mounting_player(ISceneNode* caller) {
    CPlayerObject* player = caller ? caller->AsPlayerObject() : nullptr;
    if (!player) {
        // With no caller at all the search runs from the world origin.
        CVector3 at(0.0f, 0.0f, 0.0f);
        if (caller) caller->GetPosition(at);
        player = g_scene.FindClosestPlayer(at);
    }
    // Tested on the one player chosen above. When that player is riding the answer is null, and no
    // second search looks for a player farther away.
    if (player && (player->m_stateFlags & CPlayerObject::PF_ATTACHED)) return nullptr;
    return player;
}

} // namespace
} // namespace bifunc_mountedgun

// The gun is the object whose script makes the call, and argument 1 is the link code it is filed
// under. The other gun rows find it again by that code.
void BIFunc_RegisterMountedMachineGun(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    if (CStaticObject* gun = node ? node->AsStaticObject() : nullptr)
        CMountedMachineGunBehavior::RegisterGun(BSBifArgInt(stackTop, 1), gun);
    // Reached whether or not a gun was registered. Rows here that answer nothing end in this pop,
    // while those with an answer end in BSBifResult instead; arguments are read before either.
    BSBifPop(stackTop);
}

// Works from the link code alone; the calling object plays no part, so it need not be the gun
// itself.
void BIFunc_DeregisterMountedMachineGun(s32** stackTop, void*) {
    CMountedMachineGunBehavior::DeregisterGun(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_GetMountedMachineGunByLinkCode(s32** stackTop, void*) {
    CStaticObject* gun = CMountedMachineGunBehavior::GetGunByLinkCode(BSBifArgInt(stackTop, 1));
    // Scripts hold script objects, not scene objects, so the gun is turned into its script object
    // first. 0 stands for an unknown link code.
    BSBifResult(stackTop, gun ? aib::ObjectWord(gun->GetScriptObject()) : 0);
}

void BIFunc_AttachPlayerToMountedMachineGun(s32** stackTop, void* gameObject) {
    // May be null and is handed on as it is, because a player leaving a gun needs no valid link
    // code.
    CStaticObject* gun = CMountedMachineGunBehavior::GetGunByLinkCode(BSBifArgInt(stackTop, 1));
    const bool use = BSBifArgBool(stackTop, 2);
    // The player refuses to mount no gun, and leaves a gun whatever the link says.
    CPlayerObject* player = !g_bInMultiplayerMode && !g_bCoopMultiplayer
                                ? g_scene.GetPlayer(0)
                                : bifunc_mountedgun::mounting_player(static_cast<ISceneNode*>(gameObject));
    // Null when no player was found or the chosen one is riding. In single player the riding test
    // of mounting_player is not made, since player 0 is taken directly.
    if (player) player->SetUsingMountedMachineGun(use, gun);
    BSBifPop(stackTop);
}

void BIFunc_AttachTriggeringPlayerToMMG(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

// The base is a part of the calling object, picked by its index in argument 1, and it is tied to
// player 0 whoever triggered the script.
void BIFunc_AttachHierBaseToMMG(s32** stackTop, void* gameObject) {
    const int part = BSBifArgInt(stackTop, 1);
    auto* node = static_cast<ISceneNode*>(gameObject);
    CHierObject* hier = node ? node->AsHierObject() : nullptr;
    CPlayerObject* player = g_scene.GetPlayer(0);
    // A negative index is refused here, before GetSubObject sees it. A null from GetSubObject then
    // skips the attachment.
    if (part >= 0 && hier && player) {
        if (CHierObject* base = hier->GetSubObject(part)) player->AttachHierBaseToMMG(base);
    }
    BSBifPop(stackTop);
}

void BIFunc_ResetMMG(s32** stackTop, void*) {
    CStaticObject* gun = CMountedMachineGunBehavior::GetGunByLinkCode(BSBifArgInt(stackTop, 1));
    BSObject* script = gun ? gun->GetScriptObject() : nullptr;
    // The trigger object keeps the placed pose. Gun, script object and trigger may each be
    // missing, and the gun then stays as it is turned. A trigger found here also proves that the
    // gun exists, so it is used below without another test.
    if (TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr) {
        CMatrix placed;
        trigger->GetMatrix(placed);
        gun->SetTMLocalToWorld(placed);
    }
    BSBifPop(stackTop);
}

void BIFunc_SetMGWaypointFlag(s32** stackTop, void*) {
    // Only the run-time flags (the low 16 bits: in use, ...): the high bits say what the trigger's
    // data is, and a script that changed them would have it read as the wrong kind.
    const u32 mask = BSBifArgData(stackTop, 1) & bifunc_mountedgun::kRunTimeFlags;
    const bool on = BSBifArgBool(stackTop, 2);
    // The flags changed are those of the current object's own trigger; no argument names another
    // one.
    if (TriggerObject* trigger = g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr) {
        // With flags 0x00020001 and mask 0x0004, setting gives 0x00020005 and clearing brings back
        // 0x00020001. The inverted mask has its upper 16 bits set, so clearing keeps the high half
        // too.
        if (on)
            trigger->m_uFlags |= mask;
        else
            trigger->m_uFlags &= ~mask;
    }
    BSBifPop(stackTop);
}

// This row and the next two are one-way reports to the behaviour, which decides what follows. The
// soldier is argument 1, not the current object, so another object's script can make the report.
void BIFunc_ArrivedAtMMG(s32** stackTop, void*) {
    if (CMountedMachineGunBehavior* gun = GunBehaviorOf(aib::ArgAI(stackTop, 1))) gun->Arrived();
    BSBifPop(stackTop);
}

void BIFunc_CantReachMMG(s32** stackTop, void*) {
    if (CMountedMachineGunBehavior* gun = GunBehaviorOf(aib::ArgAI(stackTop, 1))) gun->CantReachMMG();
    BSBifPop(stackTop);
}

void BIFunc_HitFromBehindMMG(s32** stackTop, void*) {
    if (CMountedMachineGunBehavior* gun = GunBehaviorOf(aib::ArgAI(stackTop, 1))) gun->HitFromBehind();
    BSBifPop(stackTop);
}

// The feeder is the current script object, whatever its class, while a gun must be a static object
// to be registered.
void BIFunc_RegisterMMGFeeder(s32** stackTop, void*) {
    if (g_pBSObject) CMountedMachineGunBehavior::RegisterFeeder(BSBifArgInt(stackTop, 1), g_pBSObject);
    BSBifPop(stackTop);
}

void BIFunc_GetMMGFeederByLinkCode(s32** stackTop, void*) {
    // Feeders are stored as script objects, so no conversion is needed as it is for guns.
    BSBifResult(stackTop, aib::ObjectWord(CMountedMachineGunBehavior::GetFeederByLinkCode(BSBifArgInt(stackTop, 1))));
}

void BIFunc_AttachMMGProp(s32** stackTop, void*) {
    CSoldierObject* soldier = bifunc_mountedgun::soldier_argument(stackTop, 1);
    ISceneNode* propNode = aib::ArgNode(stackTop, 2);
    // Only static objects can be held; a node of another class gives null and the row attaches
    // nothing.
    CStaticObject* prop = propNode ? propNode->AsStaticObject() : nullptr;
    const char* joint = MMGHandJoint(BSBifArgInt(stackTop, 3));
    const int flag = BSBifArgInt(stackTop, 4);
    if (soldier && prop && joint) soldier->AttachObject(prop, const_cast<char*>(joint), flag);
    BSBifPop(stackTop);
}

// A prop is taken off by joint, not by name, so no prop is passed and the hand is argument 2 here
// but argument 3 when attaching.
void BIFunc_DetachMMGProp(s32** stackTop, void*) {
    CSoldierObject* soldier = bifunc_mountedgun::soldier_argument(stackTop, 1);
    const char* joint = MMGHandJoint(BSBifArgInt(stackTop, 2));
    if (soldier && joint) soldier->DetachObject(const_cast<char*>(joint));
    BSBifPop(stackTop);
}

// Registers with the behaviour class as a whole, not with one soldier; BIFunc_SetDistances is the
// row that changes a single soldier's behaviour.
void BIFunc_RegisterBuddyFollowObject(s32** stackTop, void*) {
    CBuddyFollowBehavior::RegisterBuddyFollowObject(BSBifArgObject(stackTop, 1), BSBifArgFloat(stackTop, 2),
                                                    BSBifArgFloat(stackTop, 3), BSBifArgFloat(stackTop, 4),
                                                    BSBifArgFloat(stackTop, 5));
    BSBifPop(stackTop);
}

void BIFunc_SetDistances(s32** stackTop, void*) {
    if (CBuddyFollowBehavior* buddy = bifunc_mountedgun::buddy_of(aib::ArgAI(stackTop, 1)))
        buddy->SetDistances(BSBifArgFloat(stackTop, 2), BSBifArgFloat(stackTop, 3), BSBifArgFloat(stackTop, 4),
                            BSBifArgFloat(stackTop, 5));
    BSBifPop(stackTop);
}

void BIFunc_BuddyCantReachTarget(s32** stackTop, void*) {
    if (CBuddyFollowBehavior* buddy = bifunc_mountedgun::buddy_of(aib::ArgAI(stackTop, 1))) buddy->CantReachTarget();
    BSBifPop(stackTop);
}

void BIFunc_BuddyFinishedMovingAway(s32** stackTop, void*) {
    if (CBuddyFollowBehavior* buddy = bifunc_mountedgun::buddy_of(aib::ArgAI(stackTop, 1))) buddy->FinishedMovingAway();
    BSBifPop(stackTop);
}

// The action is filed for the current object, whereas the two start rows take the soldier as
// argument 3.
void BIFunc_RegisterGagAction(s32** stackTop, void*) {
    const char* name = BSBifArgString(stackTop, 1);
    const int action = BSBifArgInt(stackTop, 2);
    if (name && g_pBSObject) CScriptedGag::RegisterGagAction(g_pBSObject, name, action);
    BSBifPop(stackTop);
}

void BIFunc_StartGag(s32** stackTop, void*) {
    const char* name = BSBifArgString(stackTop, 1);
    const int action = BSBifArgInt(stackTop, 2);
    BSObject* soldier = BSBifArgObject(stackTop, 3);
    if (name && soldier) CScriptedGag::StartGag(soldier, name, action);
    BSBifPop(stackTop);
}

// Same as BIFunc_StartGag with the name already hashed. The u32 type of the hash selects the other
// StartGag overload, and only the soldier is tested, so any hash value is passed on.
void BIFunc_StartGagCRC(s32** stackTop, void*) {
    const u32 crc = BSBifArgData(stackTop, 1);
    const int action = BSBifArgInt(stackTop, 2);
    BSObject* soldier = BSBifArgObject(stackTop, 3);
    if (soldier) CScriptedGag::StartGag(soldier, crc, action);
    BSBifPop(stackTop);
}
