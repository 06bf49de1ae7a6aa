// Built-ins that drive the human player: its weapon and grenades, the camera shakes, the screen's
// fades and flashes, scripted paths, death, respawn and protection, and questions about its state.
//
// Which player a row acts on:
//   caller      the current object's node as a player (`AsPlayerObject`);
//   player 0    the scene's first player;
//   shake       player 0, or in multiplayer the caller when the caller is a player (the stop row
//               also takes the caller in co-op), so single-player scripts always shake player 0.
// A row whose player (or weapon) is missing does nothing; one with a result then answers 0.
#include "source/ai_script/bifuncs.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/fader.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"

namespace bifunc_playercontrol {
namespace {

// A weapon of this kind is carried without being held (the disguise keeps working).
constexpr s32 kUnheldWeaponKind = 20;
// The words of the player's script data that say it wears a disguise.
constexpr int kDisguiseWordA = 4;
// The higher of the two word indices, so a single size test against it covers both words.
constexpr int kDisguiseWordB = 5;

// The pointer is cast without a check, so it must really be an `ISceneNode*`. Null, or a node that
// is no player, gives null.
CPlayerObject* caller_player(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsPlayerObject() : nullptr;
}

CPlayerObject* player0() {
    return g_scene.GetPlayer(0);
}

// The current script object's own player, when its game object's node is one.
CPlayerObject* script_player() {
    // Starts from the global `g_pBSObject`, because the shake rows ignore their game object
    // parameter.
    BSGO_Basic* handle = g_pBSObject ? g_pBSObject->m_pGameObject.Get() : nullptr;
    ISceneNode* node = handle ? handle->GetSceneNode() : nullptr;
    return node ? node->AsPlayerObject() : nullptr;
}

// Missing settings data counts as not being co-op.
bool coop_mode() {
    const SCoreGameSettings* data = g_GameSettings.Data();
    return data && (data->modeFlags & MODE_COOP) != 0;
}

// Picks the player for the shake rows. Even in multiplayer a script that does not belong to a
// player falls through to player 0, so its shake is still seen. `alsoInCoop` lets co-op alone
// choose the caller.
CPlayerObject* shake_player(bool alsoInCoop) {
    if (g_bInMultiplayerMode || (alsoInCoop && coop_mode()))
        if (CPlayerObject* own = script_player()) return own;
    return player0();
}

// Joins the two null cases, no player and empty hands, so the weapon rows need one test.
CWeapon* current_weapon(CPlayerObject* player) {
    return player ? player->GetCurrentWeapon() : nullptr;
}

// Four int arguments from `first` on, the low byte of each a channel in argument order.
CColor colour_arguments(s32** stackTop, int first) {
    // Only the low byte survives, so out-of-range values wrap instead of clamping: 256 becomes 0,
    // 300 becomes 44 and -1 becomes 255.
    auto byte = [&](int k) { return static_cast<u8>(BSBifArgInt(stackTop, first + k) & 0xFF); };
    return CColor(byte(0), byte(1), byte(2), byte(3));
}

} // namespace
} // namespace bifunc_playercontrol

using bifunc_playercontrol::caller_player;
using bifunc_playercontrol::current_weapon;
using bifunc_playercontrol::player0;
using bifunc_playercontrol::shake_player;

// Translates a script's side number into the HUD's marker number, which runs in another order:
// side 1 gives 3 and side 3 gives 2. 0 means no marker, and `BIFunc_PlayerAddHitDirection` then
// adds nothing.
int HitDirectionMarker(int side) {
    switch (side) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 4;
    case 3: return 2;
    default: return 0;
    }
}

// Both disguise words must be non-zero and the player must hold nothing, or only a weapon of the
// unheld kind. Drawing any other weapon ends the answer at once, though the words stay set.
bool IsPlayerDisguised(CPlayerObject* player) {
    if (!player) return false;
    const u32* data = player->m_bsgoPlayer.GetScriptData();
    // Reading word 5 needs at least 6 words, so shorter script data counts as no disguise.
    if (!data || player->m_bsgoPlayer.GetScriptWordCount() <= bifunc_playercontrol::kDisguiseWordB) return false;
    if (data[bifunc_playercontrol::kDisguiseWordA] == 0 || data[bifunc_playercontrol::kDisguiseWordB] == 0)
        return false;
    const CWeapon* weapon = player->GetCurrentWeapon();
    return !weapon || weapon->m_weaponKind == bifunc_playercontrol::kUnheldWeaponKind;
}

// --- weapon and grenades ----------------------------------------------------------------------------

void BIFunc_PlayerFireMyWeapon(s32** stackTop, void* gameObject) {
    // The argument is read only when there is a player; the pop below runs either way, which keeps
    // the script stack balanced.
    if (CPlayerObject* player = caller_player(gameObject)) player->FireMyWeapon(BSBifArgFloat(stackTop, 1));
    BSBifPop(stackTop);
}

// Reloading is split over four rows so that a script can time its steps: start, add a single
// round, clear the flag, or finish.
void BIFunc_PlayerStartReloading(s32** stackTop, void* gameObject) {
    if (CWeapon* weapon = current_weapon(caller_player(gameObject))) weapon->StartReloading();
    BSBifPop(stackTop);
}

void BIFunc_PlayerReloadSingle(s32** stackTop, void* gameObject) {
    if (CWeapon* weapon = current_weapon(caller_player(gameObject))) weapon->ReloadSingle();
    BSBifPop(stackTop);
}

void BIFunc_PlayerClearReloading(s32** stackTop, void* gameObject) {
    // Clears only the reloading flag, and no rounds are moved here.
    // `BIFunc_PlayerFinishedReloading` goes through `DoneReloading` instead.
    if (CWeapon* weapon = current_weapon(caller_player(gameObject))) weapon->m_weaponFlags &= ~CWeapon::FLAG_RELOADING;
    BSBifPop(stackTop);
}

void BIFunc_PlayerFinishedReloading(s32** stackTop, void* gameObject) {
    if (CWeapon* weapon = current_weapon(caller_player(gameObject))) weapon->DoneReloading();
    BSBifPop(stackTop);
}

// A weapon counts as a projectile weapon when its parameters name a bullet table. No weapon or no
// parameters answers false.
void BIFunc_PlayerIsMyWeaponAProjectile(s32** stackTop, void* gameObject) {
    const CWeapon* weapon = current_weapon(caller_player(gameObject));
    BSBifResultBool(stackTop, weapon && weapon->m_pProperties && weapon->m_pProperties->bulletTable != 0);
}

// 0 is also the answer for no weapon or no parameters, so a script cannot take it as a real
// interval without checking for a weapon.
void BIFunc_PlayerGetWeaponRefireRate(s32** stackTop, void* gameObject) {
    const CWeapon* weapon = current_weapon(caller_player(gameObject));
    BSBifResult(stackTop, weapon && weapon->m_pProperties ? weapon->m_pProperties->fireInterval : 0);
}

// Answers 0 for empty hands, where `BIFunc_GetCurrentWeaponClass` answers -1; scripts cannot swap
// one row for the other without changing their test.
void BIFunc_PlayerGetWeaponClass(s32** stackTop, void* gameObject) {
    const CWeapon* weapon = current_weapon(caller_player(gameObject));
    BSBifResult(stackTop, weapon ? weapon->m_weaponKind : 0);
}

// Any weapon in hand counts: scripts ask it to tell an armed player from an empty-handed one.
void BIFunc_PlayerHasMeleeWeapon(s32** stackTop, void* gameObject) {
    BSBifResultBool(stackTop, current_weapon(caller_player(gameObject)) != nullptr);
}

void BIFunc_PlayerCanSwitchWeapon(s32** stackTop, void* gameObject) {
    const CPlayerObject* player = caller_player(gameObject);
    BSBifResultBool(stackTop, player && player->CanPlayerSwitchWeapon());
}

// The argument is handed on as the direction to cycle. The result tells whether `CycleWeapon`
// reported a switch, and it is false when the caller is no player.
void BIFunc_PlayerSwitchWeapons(s32** stackTop, void* gameObject) {
    CPlayerObject* player = caller_player(gameObject);
    const bool switched = player && player->CycleWeapon(BSBifArgInt(stackTop, 1), 0);
    BSBifResultBool(stackTop, switched);
}

// The bit set here blocks aiming, so a script passes 1 to block and 0 to allow. Only the lowest
// bit counts, and 2 therefore acts as 0.
void BIFunc_SetPlayerWielding(s32** stackTop, void* gameObject) {
    if (CPlayerObject* player = caller_player(gameObject)) {
        if (BSBifArgInt(stackTop, 1) & 1)
            player->m_stateFlags2 |= CPlayerObject::PF2_AIM_BLOCKED;
        else
            player->m_stateFlags2 &= ~CPlayerObject::PF2_AIM_BLOCKED;
    }
    BSBifPop(stackTop);
}

// Any count other than zero answers true.
void BIFunc_PlayerHasGrenade(s32** stackTop, void* gameObject) {
    const CPlayerObject* player = caller_player(gameObject);
    BSBifResultBool(stackTop, player && player->GetNumGrenades() != 0);
}

void BIFunc_PlayerThrowGrenade(s32** stackTop, void* gameObject) {
    if (CPlayerObject* player = caller_player(gameObject)) player->ThrowGrenade(BSBifArgFloat(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_PlayerResetGrenadeCount(s32** stackTop, void* gameObject) {
    if (CPlayerObject* player = caller_player(gameObject)) player->ResetGrenadeCount(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

// --- camera shakes ----------------------------------------------------------------------------------

void BIFunc_PlayerSetCameraShake(s32** stackTop, void*) {
    DebugMsg("in playerSetCameraShake \n");
    // Passing false keeps co-op on player 0 unless the multiplayer flag is also set. All four
    // shake values are read from the stack before the pop.
    if (CPlayerObject* player = shake_player(false))
        player->SetCameraShake(BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2), BSBifArgFloat(stackTop, 3),
                               BSBifArgFloat(stackTop, 4));
    BSBifPop(stackTop);
}

void BIFunc_PlayerStartCameraShake(s32** stackTop, void*) {
    if (CPlayerObject* player = shake_player(false))
        player->StartCameraShake(BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_PlayerStopCameraShake(s32** stackTop, void*) {
    // Passing true makes this the one shake row that also picks the caller in co-op. A caller that
    // is not a player still falls back to player 0.
    if (CPlayerObject* player = shake_player(true)) player->StopCameraShake(BSBifArgFloat(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_PlayerStartBackgroundCameraShake(s32** stackTop, void*) {
    if (CPlayerObject* player = shake_player(false))
        player->StartBackgroundCameraShake(BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_PlayerStopBackgroundCameraShake(s32** stackTop, void*) {
    if (CPlayerObject* player = shake_player(false)) player->StopBackgroundCameraShake(BSBifArgFloat(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_PlayerMotionShake(s32** stackTop, void*) {
    // Goes straight to player 0, without the choice `shake_player` makes, so in multiplayer the
    // caller makes no difference.
    if (CPlayerObject* player = player0()) player->DoMotionShake(BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2));
    BSBifPop(stackTop);
}

// --- player 0's switches and paths ------------------------------------------------------------------

void BIFunc_PlayerCanCrouch(s32** stackTop, void*) {
    // Only the lowest bit of the argument decides. The flag is a permission, and the other bits of
    // `m_stateFlags2` are left as they are.
    if (CPlayerObject* player = player0()) {
        if (BSBifArgInt(stackTop, 1) & 1)
            player->m_stateFlags2 |= CPlayerObject::PF2_CAN_CROUCH;
        else
            player->m_stateFlags2 &= ~CPlayerObject::PF2_CAN_CROUCH;
    }
    BSBifPop(stackTop);
}

void BIFunc_SetPlayerFallingDamage(s32** stackTop, void*) {
    if (CPlayerObject* player = player0()) player->SetFallingDamageState(BSBifArgBool(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_MakePlayerInvincible(s32** stackTop, void*) {
    // Tests the lowest bit, so an argument of 2 switches protection off just as 0 does.
    if (CPlayerObject* player = player0()) player->SetInvincible((BSBifArgInt(stackTop, 1) & 1) != 0);
    BSBifPop(stackTop);
}

// Path ids name the level's spline paths; 0, or an id no path has, is no path.
void BIFunc_PlayerStartPath(s32** stackTop, void*) {
    if (CPlayerObject* player = player0()) {
        // An id of 0 skips the lookup and gives null, as a failed lookup does.
        auto path = [&](int k) {
            const u32 id = static_cast<u32>(BSBifArgInt(stackTop, k));
            return id ? g_aigAIFilterGlobalObject.GetSplinePath(id, false) : nullptr;
        };
        // Called even when one or both paths are null, so `MoveOnPath` has to cope with a missing
        // path. The float argument comes after both ids.
        player->MoveOnPath(path(1), path(2), BSBifArgFloat(stackTop, 3));
    }
    BSBifPop(stackTop);
}

void BIFunc_PlayerStopPath(s32** stackTop, void*) {
    if (CPlayerObject* player = player0()) player->StopPath();
    BSBifPop(stackTop);
}

// --- death, respawn and state -----------------------------------------------------------------------

void BIFunc_PlayerDeath(s32** stackTop, void* gameObject) {
    // In multiplayer the dying player is the caller, and a caller that is no player does nothing;
    // there is no fallback, since that would kill someone else. Outside multiplayer any script can
    // call this and player 0 dies, without the dropped object.
    if (g_bInMultiplayerMode) {
        if (CPlayerObject* player = caller_player(gameObject)) {
            player->StartDeathSequence();
            player->DropMPDumpObject();
        }
    } else if (CPlayerObject* player = player0()) {
        player->StartDeathSequence();
    }
    BSBifPop(stackTop);
}

void BIFunc_PlayerRespawn(s32** stackTop, void* gameObject) {
    // Takes the caller in every mode, unlike `BIFunc_PlayerDeath`, so outside multiplayer a script
    // that is not the player's own can start the death but not the respawn.
    if (CPlayerObject* player = caller_player(gameObject)) player->Respawn();
    BSBifPop(stackTop);
}

void BIFunc_PlayerAddHitDirection(s32** stackTop, void* gameObject) {
    // Sides outside 0 to 3 give marker 0, and the test below then leaves the HUD alone.
    const int marker = HitDirectionMarker(BSBifArgInt(stackTop, 1));
    if (CPlayerObject* player = caller_player(gameObject); player && marker)
        player->m_hud.AddHitDirection(static_cast<unsigned>(marker));
    BSBifPop(stackTop);
}

// Asks the caller in every mode, while `BIFunc_IsPlayerCrouching` does so only in multiplayer and
// otherwise asks player 0.
void BIFunc_IsPlayerAiming(s32** stackTop, void* gameObject) {
    const CPlayerObject* player = caller_player(gameObject);
    BSBifResultBool(stackTop, player && player->IsInAimMode());
}

void BIFunc_IsPlayerCrouching(s32** stackTop, void* gameObject) {
    // Outside multiplayer any script may ask, since the answer is about player 0 whoever calls.
    const CPlayerObject* player = g_bInMultiplayerMode ? caller_player(gameObject) : player0();
    BSBifResultBool(stackTop, player && player->IsPlayerCrouching());
}

void BIFunc_IsPlayerDisguised(s32** stackTop, void*) {
    BSBifResultBool(stackTop, IsPlayerDisguised(player0()));
}

// --- the screen -------------------------------------------------------------------------------------

void BIFunc_PlayerScreenFlash(s32** stackTop, void*) {
    // Arguments 1 to 4 are the colour bytes, so the float values start at 5. The fader is called
    // statically, so no player is needed.
    CFader::Flash(bifunc_playercontrol::colour_arguments(stackTop, 1), BSBifArgFloat(stackTop, 5),
                  BSBifArgFloat(stackTop, 6));
    BSBifPop(stackTop);
}

void BIFunc_PlayerScreenFadeIn(s32** stackTop, void*) {
    CFader::FadeIn(bifunc_playercontrol::colour_arguments(stackTop, 1), BSBifArgFloat(stackTop, 5));
    BSBifPop(stackTop);
}

// Takes the same arguments as the fade in: four colour bytes, then one float.
void BIFunc_PlayerScreenFadeOut(s32** stackTop, void*) {
    CFader::FadeOut(bifunc_playercontrol::colour_arguments(stackTop, 1), BSBifArgFloat(stackTop, 5));
    BSBifPop(stackTop);
}

// Ignores its arguments and answers 0, so a script that tests the result takes its false branch.
void BIFunc_PlayerGeneratedTrigger(s32** stackTop, void*) {
    BSBifResult(stackTop, 0);
}

// Defines a whole built-in for one name: it reads no argument, changes nothing and only pops,
// which keeps the script stack balanced for calls to these rows.
#define BS_PLAYER_POP_ONLY_DEFINE(name)                                                                      \
    void BIFunc_##name(s32** stackTop, void*) { BSBifPop(stackTop); }
// The list macro applies the definition to each name it holds, so a row is added or removed in
// that list. A name that gets a real body has to leave the list, or the function would be defined
// twice.
BS_PLAYER_POP_ONLY(BS_PLAYER_POP_ONLY_DEFINE)
#undef BS_PLAYER_POP_ONLY_DEFINE
