// Weapon and player built-ins: a soldier's weapon class and grenade slot, grenades in flight, the
// player's weapons and ammunition, super aim, shells, trigger release and drawing switches.
//
// Objects and nodes come from scripts: a row whose object is not the kind it needs (a soldier, a
// player, a live thrown bullet, an AI object with a grenade-response behaviour) does nothing or
// answers its "none" value.
#include "source/ai_script/bifuncs.h"

#include "source/ai_core/aidoodad.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/grenaderesponse.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/prompts.h"
#include "source/ai_script/triggerobject.h"
#include "source/gfx/sprite.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/UserInterface/popupmessages.h"
#include "source/weapons/bullet.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"

#include <cstdio>
#include <string>

namespace bifunc_player {
namespace {

// The `m_weaponKind` that marks a grenade weapon; `BIFunc_SetGrenadeSlot` searches the soldier's
// slots for it.
constexpr int kGrenadeKind = 7;
// Index of the script data word that receives the grenade slot. Scripts read that word by
// position, so the number has to match their data layout.
constexpr int kGrenadeSlotWord = 33;
constexpr EBehaviorType kGrenadeResponseBehavior = BEHAVIOR_GRENADE_RESPONSE;
constexpr int kCaughtGrenadeCollisionId = 10;
// Event sent to a player who holds nothing, just before `AddPlayerAmmoTo` makes it draw a weapon.
constexpr int kNoWeaponEvent = 164;
// The state value a weapon takes when an ammunition pick-up draws it.
constexpr s32 kDrawnWeaponState = 3;

// Gives null at each missing step (no object, no game object, no node), so the result can go
// straight into `soldier_of` or `grenade_of`, which accept null.
ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

CSoldierObject* soldier_of(ISceneNode* node) {
    return node ? node->AsSoldierObject() : nullptr;
}

// The `void*` is cast back without a check, so a caller has to pass an `ISceneNode*`; a pointer to
// another base of the same object would be misread. Null is accepted.
CPlayerObject* player_of(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsPlayerObject() : nullptr;
}

CPlayerObject* player0() {
    return g_scene.GetPlayer(0);
}

// Takes two steps, node to bullet and then bullet to thrown bullet, so a node that is some other
// kind of bullet also ends as null.
CThrownBullet* grenade_of(ISceneNode* node) {
    CBullet* bullet = node ? node->AsBullet() : nullptr;
    return bullet ? bullet->AsThrown() : nullptr;
}

// A missing soldier and a soldier with no weapon in hand both give -1, so a script cannot tell the
// two apart.
int weapon_class(const CSoldierObject* soldier) {
    const CWeapon* weapon = soldier ? soldier->GetCurrentWeapon() : nullptr;
    return weapon ? weapon->m_weaponKind : -1;
}

// The player's weapon for the CRC: its weapon object's, else the grenade weapon when its CRC
// matches. `object` tells which.
CWeapon* player_weapon(CPlayerObject* player, u32 crc, CPlayerWeaponObject** object) {
    *object = player ? player->GetWeaponByCRC(crc) : nullptr;
    // Once a weapon object is found the grenade is not tried, even if that object's weapon is
    // null. Callers therefore test the returned weapon and not just `*object`.
    if (*object) return (*object)->m_pWeapon;
    CWeapon* grenade = player ? player->GetGrenadeWeapon() : nullptr;
    // A grenade match leaves `*object` null, which is how callers recognise it. `grenade` is
    // non-null only when `player` is, so the order of the test guards the read of `m_grenadeCrc`.
    return grenade && player->m_grenadeCrc == crc ? grenade : nullptr;
}

// Null when there is no message handler, so the caller has to test the text before showing it.
const char* user_message(int id) {
    return g_pPopUpMessageHandler ? g_pPopUpMessageHandler->m_userMessageTable.GetString(id) : nullptr;
}

} // namespace
} // namespace bifunc_player

// The soldier comes from `g_pBSObject`, the current script object, and not from a parameter. A
// negative slot means the weapon in hand: with `m_currentWeapon` 2, slots -1 and 2 give the same
// weapon.
CWeapon* GetSoldierWeaponInSlot(int slot) {
    CSoldierObject* soldier = bifunc_player::soldier_of(bifunc_player::node_of(g_pBSObject));
    if (!soldier) return nullptr;
    return soldier->GetWeapon(slot < 0 ? soldier->m_currentWeapon : slot);
}

// Info 0: the weapon's reserve (carried) rounds; 1: its clip capacity from the weapon parameters.
int GetWeaponInfoHelper(CWeapon* weapon, int info) {
    // -1 stands for no weapon, no weapon parameters and an unknown question alike, while 0 is a
    // real count.
    if (!weapon) return -1;
    if (info == 0) return weapon->GetCarried();
    if (info == 1) return weapon->m_pProperties ? weapon->m_pProperties->clipSize : -1;
    return -1;
}

// Asks about the object the script runs on; `BIFunc_GetCurrentNPCWeaponClass` asks the same about
// the object named in argument 1.
void BIFunc_GetCurrentWeaponClass(s32** stackTop, void* gameObject) {
    BSBifResult(stackTop, bifunc_player::weapon_class(bifunc_player::soldier_of(static_cast<ISceneNode*>(gameObject))));
}

void BIFunc_GetCurrentNPCWeaponClass(s32** stackTop, void*) {
    BSBifResult(stackTop, bifunc_player::weapon_class(bifunc_player::soldier_of(bifunc_player::node_of(BSBifArgObject(stackTop, 1)))));
}

// Only a first argument of 2 is answered; other values give -1. Info 2 is handled here because it
// asks for the slot number, which belongs to the soldier and not to a weapon. With slot 1 in hand,
// arguments (2, 2) give 1, and (2, 0) give the carried rounds of that weapon.
void BIFunc_GetWeaponInfo(s32** stackTop, void*) {
    const int who = BSBifArgInt(stackTop, 1), info = BSBifArgInt(stackTop, 2);
    int result = -1;
    if (who == 2) {
        if (info == 2) {
            const CSoldierObject* soldier = bifunc_player::soldier_of(bifunc_player::node_of(g_pBSObject));
            result = soldier ? soldier->m_currentWeapon : -1;
        } else {
            result = GetWeaponInfoHelper(GetSoldierWeaponInSlot(-1), info);
        }
    }
    BSBifResult(stackTop, result);
}

// Finds the soldier's grenade and leaves its slot in the script's own data, so the script gets the
// answer from that word and not as a result on the stack.
void BIFunc_SetGrenadeSlot(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CSoldierObject* soldier = bifunc_player::soldier_of(node);
    BSObject* script = node ? node->GetScriptObject() : nullptr;
    BSGO_Basic* owner = script ? script->m_pGameObject.Get() : nullptr;
    // The word is written by index, so the data must hold at least 34 words. With fewer, nothing
    // is stored.
    if (soldier && owner && owner->GetScriptWordCount() > bifunc_player::kGrenadeSlotWord) {
        int slot = -1;
        // The loop ends at the first match, so the lowest of slots 0 to 3 wins when several hold a
        // grenade.
        for (int i = 0; i < 4 && slot < 0; ++i)
            if (const CWeapon* w = soldier->GetWeapon(i); w && w->m_weaponKind == bifunc_player::kGrenadeKind) slot = i;
        // With no grenade the -1 is stored as the unsigned word 0xFFFFFFFF, which reads as -1
        // again when taken as signed.
        owner->GetScriptData()[bifunc_player::kGrenadeSlotWord] = static_cast<u32>(slot);
    }
    BSBifPop(stackTop);
}

// Argument 1 is the catcher and argument 2 the grenade. The catcher's behaviour is reached through
// its doodad and AI object, and a gap anywhere in that chain leaves `response` null.
void BIFunc_CatchGrenade(s32** stackTop, void*) {
    ISceneNode* catcher = bifunc_player::node_of(BSBifArgObject(stackTop, 1));
    CThrownBullet* grenade = bifunc_player::grenade_of(BSBifArgNode(stackTop, 2));
    CAIDoodad* doodad = catcher ? catcher->GetAIDoodad() : nullptr;
    CAIObject* ai = doodad ? doodad->GetAIObject() : nullptr;
    // A behaviour's type names its class.
    auto* response = static_cast<CGrenadeResponseBehavior*>(
        ai ? ai->FindMatchingBehavior(bifunc_player::kGrenadeResponseBehavior) : nullptr);
    // Both sides are required, so the behaviour is not marked as having caught something unless
    // there is a grenade to tell, and the grenade is not told without a catcher.
    if (response && grenade) {
        response->m_caught = 1;
        grenade->SetCollisionId(static_cast<EClsnId>(bifunc_player::kCaughtGrenadeCollisionId));
        grenade->SomebodyCaughtYou();
    }
    BSBifPop(stackTop);
}

// The cast drops the fraction, so a fuse of 2.9 answers 2. A node that is no thrown bullet answers
// 0, the same as a fuse below 1.
void BIFunc_GetGrenadeTimer(s32** stackTop, void*) {
    CThrownBullet* grenade = bifunc_player::grenade_of(BSBifArgNode(stackTop, 1));
    BSBifResult(stackTop, grenade ? static_cast<s32>(grenade->GetFuse()) : 0);
}

// Writes the fuse directly, in the same unit that `BIFunc_GetGrenadeTimer` reads back.
void BIFunc_SetGrenadeTimer(s32** stackTop, void*) {
    if (CThrownBullet* grenade = bifunc_player::grenade_of(BSBifArgNode(stackTop, 1)))
        grenade->m_fuse = static_cast<float>(BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

// Argument 1 is the weapon's CRC and argument 2 the question. A caller that is not a player asks
// about player 0, so level scripts can use this row too. A weapon the player lacks and an unknown
// question both answer -1.
void BIFunc_PlayerWeaponInfo(s32** stackTop, void* gameObject) {
    CPlayerObject* player = bifunc_player::player_of(gameObject);
    if (!player) player = bifunc_player::player0();
    CPlayerWeaponObject* object = nullptr;
    CWeapon* weapon = bifunc_player::player_weapon(player, BSBifArgData(stackTop, 1), &object);
    const WeaponProperties_struct* record = weapon ? weapon->m_pProperties : nullptr;
    int result = -1;
    if (weapon) {
        switch (BSBifArgInt(stackTop, 2)) {
        // All rounds the player has for this weapon: 5 in the clip and 20 carried give 25.
        case 0: result = weapon->GetLoaded() + weapon->GetCarried(); break;
        case 1: result = record ? record->maxRounds : -1; break;
        // A weapon found through the grenade fallback has no weapon object, so it answers 0 here.
        case 2: result = object && object->IsSelectable() ? 1 : 0; break;
        case 3: result = weapon->GetLoaded(); break;
        // True only when the loaded rounds equal the clip size exactly. Missing parameters answer
        // 0, where question 1 answers -1.
        case 4: result = record && weapon->GetLoaded() == record->clipSize ? 1 : 0; break;
        default: break;
        }
    }
    BSBifResult(stackTop, result);
}

// `AddPlayerAmmoTo` pops the stack itself, so this row must not pop again.
void BIFunc_AddPlayerAmmo(s32** stackTop, void*) {
    AddPlayerAmmoTo(stackTop, bifunc_player::player0());
}

// Arguments are the weapon's CRC, the rounds, whether a locked weapon may be unlocked, and a
// message id. Taking the player as a parameter lets the same steps serve a player other than
// player 0.
void AddPlayerAmmoTo(s32** stackTop, CPlayerObject* player) {
    CPlayerWeaponObject* object = nullptr;
    CWeapon* weapon = bifunc_player::player_weapon(player, BSBifArgData(stackTop, 1), &object);
    if (weapon) {
        // The count is narrowed to 16 bits, so a script has to stay within -32768 to 32767.
        weapon->AddAmo(static_cast<s16>(BSBifArgInt(stackTop, 2)));
        // Unlocking happens once: after `m_bSelectable` is set, later pick-ups only add rounds and
        // show no message. Grenades have no weapon object and skip this step.
        if (object && !object->IsSelectable() && BSBifArgBool(stackTop, 3)) {
            object->m_bSelectable = true;
            weapon->DoneReloading();
            const int message = BSBifArgInt(stackTop, 4);
            const int viewport = player->m_viewportIndex;
            // A negative id means no message, and an id without text is also silent; the weapon is
            // unlocked in both cases.
            if (const char* text = message >= 0 ? bifunc_player::user_message(message) : nullptr) {
                appendMessageToPrompt(text, viewport);
                displayPromptBuffer(static_cast<short>(viewport), -1.0f);
            }
        }
        // A player left empty-handed draws a weapon, also when this one was selectable already.
        if (object && !player->GetCurrentWeapon()) {
            // `object` is non-null only when the player is, so `player` needs no test of its own
            // here. The state is set and the event sent before `CycleWeapon`, so both are in place
            // when the weapon is chosen.
            weapon->m_stateValue = bifunc_player::kDrawnWeaponState;
            player->TriggerScriptEvent(bifunc_player::kNoWeaponEvent, nullptr, false);
            player->CycleWeapon(1, 0);
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_PlayerSuperAimMode(s32** stackTop, void*) {
    if (CPlayerObject* player = bifunc_player::player0()) {
        const bool on = BSBifArgBool(stackTop, 1);
        player->m_stateFlags2 = on ? (player->m_stateFlags2 | CPlayerObject::PF2_SUPER_AIM_MODE)
                                   : (player->m_stateFlags2 & ~CPlayerObject::PF2_SUPER_AIM_MODE);
    }
    BSBifPop(stackTop);
}

void BIFunc_IsPlayerInvincible(s32** stackTop, void*) {
    CPlayerObject* player = bifunc_player::player0();
    BSBifResultBool(stackTop, player && player->IsInvincible());
}

// Maps a script's shell kind to the CRC of the shell to create. Kinds 0 and 1 share one, and kind
// 2 falls to the default with the unlisted values.
u32 EjectedShellCRC(int kind) {
    switch (kind) {
    case 0:
    case 1: return 0x1F3EA5CDu;
    case 3: return 0x57756861u;
    case 4: return 0xA8626E1Cu;
    default: return 0x357A1C01u;
    }
}

// Does nothing while the player looks through a scope. It needs the player weapon object, since
// that is what creates the shell.
void BIFunc_PlayerEjectShell(s32** stackTop, void* gameObject) {
    CPlayerObject* player = bifunc_player::player_of(gameObject);
    CPlayerWeaponObject* weapon = player ? player->GetCurrentPlayerWeapon() : nullptr;
    if (weapon && !player->IsScoped())
        weapon->CreateEjectedShell(static_cast<int>(EjectedShellCRC(BSBifArgInt(stackTop, 1))));
    BSBifPop(stackTop);
}

// Makes a single `Shoot` call with the idle state and sets no flag here, so a script that wants
// the weapon held idle has to rely on more than this row.
void BIFunc_DisablePlayerShoot(s32** stackTop, void* gameObject) {
    CPlayerObject* player = bifunc_player::player_of(gameObject);
    if (CWeapon* weapon = player ? player->GetCurrentWeapon() : nullptr) weapon->Shoot(WEAPON_SHOOT_IDLE, 0.0f, -1.0f);
    BSBifPop(stackTop);
}

void BIFunc_SetWeaponDraw(s32** stackTop, void* gameObject) {
    CSoldierObject* soldier = bifunc_player::soldier_of(static_cast<ISceneNode*>(gameObject));
    if (CWeapon* weapon = soldier ? soldier->GetCurrentWeapon() : nullptr) weapon->SetDrawEnabled(BSBifArgBool(stackTop, 1));
    BSBifPop(stackTop);
}

// The prop is whatever hangs on the soldier's "JO_prop" attachment point; with nothing attached
// the row only pops.
void BIFunc_SetPropDraw(s32** stackTop, void* gameObject) {
    CSoldierObject* soldier = bifunc_player::soldier_of(static_cast<ISceneNode*>(gameObject));
    if (CStaticObject* prop = soldier ? soldier->GetAttachedObjectAt("JO_prop") : nullptr)
        prop->SetDrawEnabled(BSBifArgBool(stackTop, 1));
    BSBifPop(stackTop);
}

// Turning drawing off also stops collisions; turning it on again leaves the collision id as it is.
void BIFunc_SetDrawEnabled(s32** stackTop, void* gameObject) {
    if (auto* node = static_cast<ISceneNode*>(gameObject)) {
        const bool on = BSBifArgBool(stackTop, 1);
        node->SetDrawEnabled(on);
        if (!on) node->SetCollisionId(static_cast<EClsnId>(-1));
    }
    BSBifPop(stackTop);
}

// A missing node answers true, unlike the other yes-or-no rows here, which answer false when their
// object is missing.
void BIFunc_IsDrawEnabled(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    BSBifResultBool(stackTop, node ? node->IsDrawEnabled() : true);
}

// The shape file of a binocular sprite name: the name cut at its first '.', with ".gsh".
std::string BinocularShapeName(const char* sprite) {
    // Building a `std::string` from a null pointer is undefined, so null becomes an empty name,
    // which yields ".gsh".
    std::string base = sprite ? sprite : "";
    // The first dot counts, not the last: "view.a.tga" becomes "view" and then "view.gsh".
    if (const size_t dot = base.find('.'); dot != std::string::npos) base.resize(dot);
    char name[256];
    std::snprintf(name, sizeof name, "%s.%s", base.c_str(), "gsh");
    return name;
}

void BIFunc_UseBinoculars(s32** stackTop, void*) {
    CPlayerObject* player = bifunc_player::player0();
    if (player) {
        const bool on = BSBifArgBool(stackTop, 1);
        player->m_stateFlags = on ? (player->m_stateFlags | CPlayerObject::PF_BINOCULARS)
                                  : (player->m_stateFlags & ~CPlayerObject::PF_BINOCULARS);
        player->SetHideWeapon(on);
        // Runs for on and off alike, before the pointer is overwritten, so switching on twice in a
        // row does not leave the earlier overlay behind.
        player->FreeBinocularOverlay();
        if (on) {
            const std::string name = BinocularShapeName(BSBifArgString(stackTop, 2));
            player->m_pBinocularOverlay = new CSprite(name.c_str(), CSprite::LOAD_FROM_LEVEL);
            // Zoom is set only when switching on; switching off does not restore it here.
            player->SetZoom(15.0f);
        }
    }
    BSBifPop(stackTop);
}

// Hands the current script object to the player as its look-at trigger;
// `BIFunc_PlayerDeactivateLookatTrigger` ends it by passing null through the same method.
void BIFunc_PlayerActivateLookatTrigger(s32** stackTop, void*) {
    if (CPlayerObject* player = bifunc_player::player0())
        player->HandleLookatTrigger(g_pBSObject, BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_PlayerDeactivateLookatTrigger(s32** stackTop, void*) {
    if (CPlayerObject* player = bifunc_player::player0()) player->HandleLookatTrigger(nullptr, 0.0f, 0.0f);
    BSBifPop(stackTop);
}

// Target 0 or -1 is the current script object: its node when it has a game object, else its
// trigger's position.
void BIFunc_PlayerStartLookAt(s32** stackTop, void*) {
    CPlayerObject* player = bifunc_player::player0();
    BSObject* target = BSBifArgObject(stackTop, 1);
    if (!target) target = g_pBSObject;
    const float ticks = BSBifArgFloat(stackTop, 2);
    if (player && target) {
        // A node is preferred, so the look-at is given the object itself. A trigger gives only a
        // point, read once at this call.
        if (ISceneNode* node = bifunc_player::node_of(target))
            player->GetLookAt().Enable(node, ticks);
        else if (TriggerObject* trigger = target->m_pTriggerObject) {
            CVector3 at;
            trigger->GetPosition(at);
            player->GetLookAt().Enable(at, ticks);
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_PlayerStopLookAt(s32** stackTop, void*) {
    if (CPlayerObject* player = bifunc_player::player0()) player->GetLookAt().Disable();
    BSBifPop(stackTop);
}
