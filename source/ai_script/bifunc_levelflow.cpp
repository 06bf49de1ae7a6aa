// Level-flow, save-point, statistics and team built-ins: scripts end the level, declare and trigger
// save points, take part in the save stream (their event-422 handlers), feed the level statistics,
// and move soldiers and the player between teams.
//
// The save stream is a bit stream read back in the order it was written, so a handler's calls must
// match on both sides. A bit count a script passes outside 1-32 would write nothing while saving but
// read 0 while restoring; such a value passes unchanged with a debug line and the stream is not
// touched either way, so it stays aligned.
#include "source/ai_script/bifuncs.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

namespace bifunc_levelflow {
namespace {

// Matched against the native binding type of the current script object's trigger; together with
// team 2 it decides whether the killable-enemy total may change.
constexpr int kBindingSoldier = 3;
constexpr int kEnemyTeam = 2;
constexpr int kScriptCollisionCharacter = 1;

// Scripts pass these numbers directly as the first argument of the statistics row, so renumbering
// an entry would send existing script calls to another counter.
enum EStatKind : int {
    STAT_SHOTS = 0,
    STAT_HITS = 1,
    STAT_HITS_TAKEN = 2,
    STAT_KILLS = 3,
    STAT_LOCATION_FIRST = 4, // 4..10: body locations 0..6
    STAT_LOCATION_LAST = 10,
};

// A null at any step gives null, so callers need a single test for a missing object, a missing
// game object or a missing node.
ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

// The status variable takes the whole number but SetTeam gets its low byte: 2 is 2 in both, while
// -1 is stored as -1 in the status and reaches SetTeam as 255. With statusToo false the status
// variable keeps its previous value.
void set_team(CAIObject* ai, s32 team, bool statusToo) {
    if (!ai) return;
    if (statusToo) ai->GetStatus()->SetVarValue(AISTATUS_TEAM, team);
    ai->SetTeam(static_cast<u8>(team & 0xFF));
}

// Shots of the weapon that is never counted (fired by the player holding it) are left out.
bool counts_shots(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CPlayerObject* player = node ? node->AsPlayerObject() : nullptr;
    const CWeapon* weapon = player ? player->GetCurrentWeapon() : nullptr;
    // An object that is not a player, or a player with no current weapon, still counts; a single
    // weapon checksum is excluded.
    return !weapon || static_cast<u32>(weapon->m_crc) != kStatsUncountedWeaponCrc;
}

} // namespace
} // namespace bifunc_levelflow

s32 SerializeScriptValue(s32 value, s32 bits) {
    if (bits < 1 || bits > 32) {
        DebugMsg("SerializeValue: %d bits is not 1-32: value %d passed unchanged, nothing saved or read\n",
                 bits, value);
        return value;
    }
    // The serializer works on a local copy it can overwrite: while restoring, the value read from
    // the stream comes back as the return value.
    int v = value;
    g_GameSettings.SerializeValue(v, bits);
    return v;
}

void BIFunc_EndLevel(s32** stackTop, void*) {
    const bool won = BSBifArgBool(stackTop, 1);
    DebugMsg("script: the level ends %s\n", won ? "won" : "lost");
    // The outcome goes into the current save before the end flag is raised, so code that acts on
    // the flag finds it already recorded.
    g_GameSettings.Data()->currentSave.SetLevelCompleted(won);
    g_GameFlow.m_bEndLevel = 1;
    BSBifPop(stackTop);
}

void BIFunc_AddHint(s32** stackTop, void*) {
    // The row has no effect beyond this pop, which is still needed because each built-in finishes
    // its own stack frame, either with a pop or with a result.
    BSBifPop(stackTop);
}

void BIFunc_SetSingleAnimEndsEventDelivery(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

void BIFunc_RegisterSavePoint(s32** stackTop, void*) {
    g_GameSettings.RegisterSavePoint(BSBifArgInt(stackTop, 1), BSBifArgBool(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_PerformSavePointResponse(s32** stackTop, void*) {
    // The second argument is read as an integer and any non-zero value, such as 2 or -1, counts as
    // true.
    g_GameSettings.TriggerSavePointResponse(BSBifArgInt(stackTop, 1), BSBifArgInt(stackTop, 2) != 0);
    BSBifPop(stackTop);
}

void BIFunc_SerializingOut(s32** stackTop, void*) {
    BSBifResultBool(stackTop, g_GameSettings.SerializingOut());
}

void BIFunc_SerializingIn(s32** stackTop, void*) {
    BSBifResultBool(stackTop, g_GameSettings.SerializingIn());
}

void BIFunc_SerializeValue(s32** stackTop, void*) {
    const s32 value = BSBifArgInt(stackTop, 1);
    // The script's own variable is not changed here: a handler must assign the result back to it,
    // or a restored value is lost.
    BSBifResult(stackTop, SerializeScriptValue(value, BSBifArgInt(stackTop, 2)));
}

void BIFunc_Serializable(s32** stackTop, void*) {
    // Uses the same lookup as BIFunc_SerializeData, so true means that row will find a node to
    // call for this object.
    BSBifResultBool(stackTop, bifunc_levelflow::node_of(BSBifArgObject(stackTop, 1)) != nullptr);
}

void BIFunc_SerializeData(s32** stackTop, void*) {
    // An object without a node is skipped silently, so whether it has one must be the same when
    // saving and when restoring for the handler's calls to match.
    if (ISceneNode* node = bifunc_levelflow::node_of(BSBifArgObject(stackTop, 1))) node->SerializeSaveData();
    BSBifPop(stackTop);
}

void BIFunc_SaveGagState(s32** stackTop, void*) {
    ISceneNode* node = bifunc_levelflow::node_of(BSBifArgObject(stackTop, 1));
    if (CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr) soldier->SaveGagState();
    BSBifPop(stackTop);
}

void BIFunc_UpdatePlayerStats(s32** stackTop, void* gameObject) {
    using namespace bifunc_levelflow;
    const s32 kind = BSBifArgInt(stackTop, 1);
    const s32 value = BSBifArgInt(stackTop, 2);
    switch (kind) {
    case STAT_SHOTS:
        // Shots alone are filtered, by multiplayer mode and by the weapon held; the other kinds
        // are passed on whatever the mode or the current object.
        if (!g_bInMultiplayerMode && counts_shots(gameObject)) g_GameSettings.Set_shotsFired(value);
        break;
    case STAT_HITS: g_GameSettings.Set_hits(value); break;
    case STAT_HITS_TAKEN: g_GameSettings.Set_hitsTaken(value); break;
    case STAT_KILLS: g_GameSettings.Set_enemiesKilled(value); break;
    default:
        // Kinds 4 to 10 become locations 0 to 6, so kind 6 is location 2. A kind outside the
        // table, such as -1 or 11, changes nothing.
        if (kind >= STAT_LOCATION_FIRST && kind <= STAT_LOCATION_LAST)
            g_GameSettings.Set_shotLocation(value, kind - STAT_LOCATION_FIRST);
        break;
    }
    BSBifPop(stackTop);
}

void BIFunc_ModifyTotalKillableEnemyCount(s32** stackTop, void*) {
    const TriggerObject* trigger = g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr;
    // The binding type is tested first, so "Team" is asked only of a soldier's trigger. With no
    // current script object or no trigger the total stays as it is.
    if (trigger && trigger->GetNativeBindingType() == bifunc_levelflow::kBindingSoldier &&
        trigger->GetInt("Team") == bifunc_levelflow::kEnemyTeam) {
        DebugMsg("-------------- Duplicate Creation:  Ignoring for total enemy count\n");
        // Wrapping, as the counter would on the console, rather than overflowing.
        g_iNumberOfEnemiesSpawned =
            static_cast<int>(static_cast<u32>(g_iNumberOfEnemiesSpawned) + static_cast<u32>(BSBifArgInt(stackTop, 1)));
    }
    BSBifPop(stackTop);
}

void BIFunc_ChangePlayersTeam(s32** stackTop, void*) {
    CPlayerObject* player = g_scene.GetPlayer(0);
    // Acts on player 0 whatever object runs the script; a missing player or AI object ends in
    // set_team's null check.
    bifunc_levelflow::set_team(player ? player->GetAIObject() : nullptr, BSBifArgInt(stackTop, 1), true);
    BSBifPop(stackTop);
}

void BIFunc_ChangeNPCTeam(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CAIObject* ai = node ? node->GetAIObject() : nullptr;
    if (ai) {
        const s32 team = BSBifArgInt(stackTop, 1);
        bifunc_levelflow::set_team(ai, team, true);
        // The collision id is derived from the team, so it has to be refreshed along with it, or
        // the node would keep colliding as a member of its old team. It gets the full team number,
        // not the low byte.
        node->SetCollisionId(static_cast<EClsnId>(
            GetCollisionIDFromScriptCollisionType(bifunc_levelflow::kScriptCollisionCharacter, team)));
    }
    BSBifPop(stackTop);
}

void BIFunc_AISetTeam(s32** stackTop, void*) {
    ISceneNode* node = bifunc_levelflow::node_of(BSBifArgObject(stackTop, 1));
    // Unlike BIFunc_ChangeNPCTeam, this takes the object as an argument and leaves both the status
    // variable and the collision id alone.
    bifunc_levelflow::set_team(node ? node->GetAIObject() : nullptr, BSBifArgInt(stackTop, 2), false);
    BSBifPop(stackTop);
}

void BIFunc_UnhingeCameraPitch(s32** stackTop, void*) {
    if (CPlayerObject* player = g_scene.GetPlayer(0)) player->m_unhingedPitch = BSBifArgBool(stackTop, 1) ? 1 : 0;
    BSBifPop(stackTop);
}

void BIFunc_TogglePlayerVsTriggerChecks(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    if (CPlayerObject* player = node ? node->AsPlayerObject() : nullptr) {
        // Just this one bit is set or cleared; the player's other state flags keep their values.
        if (BSBifArgBool(stackTop, 1))
            player->m_stateFlags2 |= CPlayerObject::PF2_TRIGGERS_PROXIMITY;
        else
            player->m_stateFlags2 &= ~static_cast<u32>(CPlayerObject::PF2_TRIGGERS_PROXIMITY);
    }
    BSBifPop(stackTop);
}

void BIFunc_GetBSObject(s32** stackTop, void*) {
    ISceneNode* node = BSBifArgNode(stackTop, 1);
    // A non-zero second argument answers 0 even when the node exists, as does a node without a
    // script object.
    BSObject* script = node && BSBifArgInt(stackTop, 2) == 0 ? node->GetScriptObject() : nullptr;
    BSBifResult(stackTop, script ? static_cast<s32>(ptr32<BSObject>(script).word()) : 0);
}
