// The built-ins that behave differently in a two-player game: `shooter_coop`'s bodies (see
// coopbifuncs.h for whom each acts on). With the co-op switch clear most run `shooter`'s body.
#include "source/ai_script/coopbifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsschedule.h"
#include "source/ai_script/coopplayers.h"
#include "source/ai_script/prompts.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/fog.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/fader.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/UserInterface/usermessagetable.h"
#include "source/weapons/weapon.h"

#include <cmath>

namespace bifunc_coopchanged {
namespace {

// This is a squared distance: a partner within 5 units of the nearest player shares the shake.
constexpr float kShakePartnerDistanceSquared = 25.0f;
// Ammo for this weapon is refused while the player still has rounds for it; see
// BIFuncCoop_AddPlayerAmmo.
constexpr u32 kKeptWeaponCrc = 0xAFAA5CF9u;
constexpr unsigned short kGunInUseEvent = 170;
constexpr int kFragMessage = 1048;
constexpr int kPlayerDownMessage = 1073;
constexpr float kFragPromptSeconds = 1.5f;
constexpr float kSavePromptSeconds = 3.5f;
constexpr float kCoopPromptSeconds = 3.5f;
constexpr float kMultiplayerPromptSeconds = 1.0f;
constexpr float kSinglePromptSeconds = 5.0f;

bool coop() {
    return g_bCoopMultiplayer != 0;
}

// Whether the row under way carries argument k (a level written for `shooter` passes fewer).
bool has_argument(int k) {
    // Argument k may be read only after this check, since a shorter row has no such word. With no
    // current row the answer is false.
    const BuiltInFunctionStruct* row = BSBifCurrentRow();
    return row && row->m_iArgs >= k;
}

// Any link from script object to scene node may be missing, and the result is then null. player_of
// accepts that null, so the two can be chained without a test between them.
ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

CPlayerObject* player_of(ISceneNode* node) {
    return node ? node->AsPlayerObject() : nullptr;
}

// Liveness is checked before the trigger pointer is read from the object.
TriggerObject* current_trigger() {
    return g_pBSObject && BSObjectIsLive(g_pBSObject) ? g_pBSObject->m_pTriggerObject : nullptr;
}

CVector3 position_of(const CPlayerObject* player) {
    CVector3 p;
    player->GetPosition(p);
    return p;
}

// The cap of 2 keeps loops that use this count inside g_fogCoop, where only indices 0 and 1 are
// used.
int players() {
    return g_NumPlayers < 2 ? g_NumPlayers : 2;
}

// The fog record of the index argument; 0.0 for an index that names neither player's.
float fog_value(s32** stackTop, float (*read)(const CFog&)) {
    // The index is checked before g_fogCoop is touched, so a bad index from a script yields 0.0
    // and no read outside the records.
    const int index = BSBifArgInt(stackTop, 1);
    return index == 0 || index == 1 ? read(g_fogCoop[index]) : 0.0f;
}

// A fog query: `shooter`'s with the switch clear or without the index argument.
void fog_query(s32** stackTop, void* gameObject, float (*read)(const CFog&), void (*shooter)(s32**, void*)) {
    // The argument count is tested before fog_value reads the index. The fallback gets the
    // untouched stack and leaves its own result, so nothing may be pushed or popped before it.
    if (!coop() || !has_argument(1)) {
        shooter(stackTop, gameObject);
        return;
    }
    BSBifResultFloat(stackTop, fog_value(stackTop, read));
}

// The second SetW is the one that runs with both new distances in place, so it has to stay after
// the write to m_end.
void set_fog_record(CFog& fog, const CColor& colour, float start, float end) {
    fog.m_colour = colour;
    fog.m_start = start;
    fog.SetW();
    fog.m_end = end;
    fog.SetW();
}

// Clamping comes before the narrowing cast, which would otherwise wrap: 300 becomes 255 rather
// than 44, and -5 becomes 0 rather than 251.
u8 colour_byte(float value) {
    const int32_t v = MathFunTruncToInt(value);
    return static_cast<u8>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A null player, or one without a script object, is passed over silently, so callers need not
// check.
void raise_gun_event(CPlayerObject* player) {
    if (BSObject* script = player ? player->GetScriptObject() : nullptr)
        BSObjectTriggerEvent(script, kGunInUseEvent, nullptr, nullptr, true);
}

// The prompt calls take this viewport index as their controller argument, and -1 stands for no
// particular player.
int controller_of(const CPlayerObject* player) {
    return player ? player->m_viewportIndex : -1;
}

} // namespace
} // namespace bifunc_coopchanged

// --- camera shakes ----------------------------------------------------------------------------------

void BIFuncCoop_PlayerSetCameraShake(s32** stackTop, void* gameObject) {
    TriggerObject* trigger = bifunc_coopchanged::current_trigger();
    // The shake is centred on the trigger, so without one there is nothing to measure from and the
    // one-player body takes over, as it does with the switch clear.
    if (!bifunc_coopchanged::coop() || !trigger) {
        BIFunc_PlayerSetCameraShake(stackTop, gameObject);
        return;
    }
    DebugMsg("in playerSetCameraShake \n");
    const float a1 = BSBifArgFloat(stackTop, 1), a2 = BSBifArgFloat(stackTop, 2);
    const float a3 = BSBifArgFloat(stackTop, 3), a4 = BSBifArgFloat(stackTop, 4);
    const float radius = trigger->GetFloat("Radius");
    CVector3 centre;
    trigger->GetPosition(centre);
    CPlayerObject* nearest = CoopNearestTo(centre);
    CPlayerObject* other = CoopOtherPlayer(nearest);
    // The second player shakes when it is near its partner or inside the trigger's radius. With a
    // radius of 10, a player 12 units from the centre but 4 from the partner still shakes, because
    // 16 is within 25.
    if (nearest && other) {
        const CVector3 o = bifunc_coopchanged::position_of(other);
        if (CoopDistanceSquared(o, bifunc_coopchanged::position_of(nearest)) <=
                bifunc_coopchanged::kShakePartnerDistanceSquared ||
            CoopDistanceSquared(o, centre) <= radius * radius)
            other->SetCameraShake(a1, a2, a3, a4);
    }
    // The nearest player shakes at any distance; the radius limits only the other one.
    if (nearest) nearest->SetCameraShake(a1, a2, a3, a4);
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerStartCameraShake(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_PlayerStartCameraShake(stackTop, gameObject);
        return;
    }
    // Only the calling player shakes, and a caller that yields no player starts nothing.
    if (CPlayerObject* player = CoopCallerPlayer(gameObject))
        player->StartCameraShake(BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerStopCameraShake(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_PlayerStopCameraShake(stackTop, gameObject);
        return;
    }
    const float time = BSBifArgFloat(stackTop, 1);
    // Whichever player is found first, its partner is stopped as well, so a stop reaches both
    // although a start reaches only one. Player 0 is the fallback when the script object is not a
    // player.
    CPlayerObject* player = bifunc_coopchanged::player_of(bifunc_coopchanged::node_of(g_pBSObject));
    if (!player) player = g_scene.GetPlayer(0);
    if (player) player->StopCameraShake(time);
    if (CPlayerObject* other = CoopOtherPlayer(player)) other->StopCameraShake(time);
    BSBifPop(stackTop);
}

// --- the screen: every viewport ---------------------------------------------------------------------

namespace bifunc_coopchanged {
namespace {
// Each component keeps only its low byte, so 256 becomes 0 and -1 becomes 255. This differs from
// colour_byte, which clamps.
CColor colour_arguments(s32** stackTop) {
    auto byte = [&](int k) { return static_cast<u8>(BSBifArgInt(stackTop, k) & 0xFF); };
    return CColor(byte(1), byte(2), byte(3), byte(4));
}
} // namespace
} // namespace bifunc_coopchanged

// The co-op switch is not consulted: this body runs in one-player games too. The colour takes
// arguments 1 to 4, which leaves 5 and 6 for the two float values.
void BIFuncCoop_PlayerScreenFlash(s32** stackTop, void*) {
    CFader::Flash(bifunc_coopchanged::colour_arguments(stackTop), BSBifArgFloat(stackTop, 5),
                  BSBifArgFloat(stackTop, 6), true, 0);
    BSBifPop(stackTop);
}

// As with the flash there is no co-op test; argument 5 is the only value after the colour.
void BIFuncCoop_PlayerScreenFadeIn(s32** stackTop, void*) {
    CFader::FadeIn(bifunc_coopchanged::colour_arguments(stackTop), BSBifArgFloat(stackTop, 5), true, 0);
    BSBifPop(stackTop);
}

// It reads the same arguments as the fade in, and likewise ignores the co-op switch.
void BIFuncCoop_PlayerScreenFadeOut(s32** stackTop, void*) {
    CFader::FadeOut(bifunc_coopchanged::colour_arguments(stackTop), BSBifArgFloat(stackTop, 5), true, 0);
    BSBifPop(stackTop);
}

// --- the player ---------------------------------------------------------------------------------------

void BIFuncCoop_PlayerDeath(s32** stackTop, void* gameObject) {
    // The test is on multiplayer mode, not on the co-op switch. Outside that mode only the calling
    // player starts its death sequence, and a caller that is no player does nothing.
    if (g_bInMultiplayerMode) {
        BIFunc_PlayerDeath(stackTop, gameObject);
        return;
    }
    if (CPlayerObject* player = bifunc_coopchanged::player_of(static_cast<ISceneNode*>(gameObject)))
        player->StartDeathSequence();
    BSBifPop(stackTop);
}

void BIFuncCoop_RegisterTargetCheck(s32** stackTop, void* gameObject) {
    // A script object that already has a registration gets 0 and keeps the one it has, in every
    // mode. Only an object without one reaches the body that registers.
    if (g_pBSObject && g_TargetSearchSchedule.GetRegistration(g_pBSObject)) {
        BSBifResult(stackTop, 0);
        return;
    }
    BIFunc_RegisterTargetCheck(stackTop, gameObject);
}

void BIFuncCoop_GetSpeedRelativeToPlayer(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_GetSpeedRelativeToPlayer(stackTop, gameObject);
        return;
    }
    // The helper is handed the stack and finishes the row, so this function must not pop or push a
    // result after it.
    SpeedRelativeToPlayer(stackTop, gameObject, CoopNearestToCaller(gameObject));
}

// `shooter`'s body asks the calling player, else player 0: in co-op a caller that is no player
// asks the player nearest to it, which the body is handed in its place.
void BIFuncCoop_PlayerWeaponInfo(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop() || bifunc_coopchanged::player_of(static_cast<ISceneNode*>(gameObject))) {
        BIFunc_PlayerWeaponInfo(stackTop, gameObject);
        return;
    }
    BIFunc_PlayerWeaponInfo(stackTop, CoopNearestToCaller(gameObject));
}

void BIFuncCoop_AddPlayerAmmo(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_AddPlayerAmmo(stackTop, gameObject);
        return;
    }
    // Ammo goes to the player nearest the caller, not to the one that used a trigger.
    CPlayerObject* player = CoopNearestToCaller(gameObject);
    const u32 crc = BSBifArgData(stackTop, 1);
    if (!player) {
        BSBifPop(stackTop);
        return;
    }
    if (crc == bifunc_coopchanged::kKeptWeaponCrc) {
        CPlayerWeaponObject* object = player->GetWeaponByCRC(crc);
        CWeapon* weapon = object ? object->m_pWeapon : nullptr;
        // All the conditions must hold to refuse the ammo: the weapon is there, can be selected
        // and has a round left. Three loaded and none carried make 3, so nothing is given; with
        // none of either the row goes on and supplies it.
        if (object && object->IsSelectable() && weapon && weapon->GetLoaded() + weapon->GetCarried() > 0) {
            BSBifPop(stackTop);
            return;
        }
    }
    // The two early exits pop the arguments themselves. On this path the helper still has to read
    // them, so they must be left on the stack.
    AddPlayerAmmoTo(stackTop, player);
}

// --- look-at ----------------------------------------------------------------------------------------

void BIFuncCoop_PlayerActivateLookatTrigger(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_PlayerActivateLookatTrigger(stackTop, gameObject);
        return;
    }
    if (CPlayerObject* player = CoopTriggeringPlayer()) {
        // The null call, the same one the deactivate row makes, clears the previous look-at
        // trigger before the new one is handed over.
        player->HandleLookatTrigger(nullptr, 0.0f, 0.0f);
        player->HandleLookatTrigger(g_pBSObject, BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2));
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerDeactivateLookatTrigger(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_PlayerDeactivateLookatTrigger(stackTop, gameObject);
        return;
    }
    // Only the triggering player is released; the partner keeps its own look-at trigger.
    if (CPlayerObject* player = CoopTriggeringPlayer()) player->HandleLookatTrigger(nullptr, 0.0f, 0.0f);
    BSBifPop(stackTop);
}

// Co-op never follows a node: the player nearest the look position looks at that position.
void BIFuncCoop_PlayerStartLookAt(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_PlayerStartLookAt(stackTop, gameObject);
        return;
    }
    BSObject* target = BSBifArgObject(stackTop, 1);
    const float ticks = BSBifArgFloat(stackTop, 2);
    CVector3 at;
    // The position holds something useful only once this flag is set. If neither a node nor a
    // trigger supplies one, no player is turned.
    bool have = false;
    // Without an object the current script object's trigger gives the position, not its node.
    if (!target) {
        if (TriggerObject* trigger = g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr) {
            trigger->GetPosition(at);
            have = true;
        }
    } else if (ISceneNode* node = bifunc_coopchanged::node_of(target)) {
        node->GetPosition(at);
        have = true;
    } else if (TriggerObject* trigger = target ? target->m_pTriggerObject : nullptr) {
        trigger->GetPosition(at);
        have = true;
    }
    // The player is chosen by its distance to the look position, not to the caller, so the script
    // object's own place has no influence.
    if (have)
        if (CPlayerObject* player = CoopNearestTo(at)) player->GetLookAt().Enable(at, ticks);
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerStopLookAt(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_PlayerStopLookAt(stackTop, gameObject);
        return;
    }
    // The start row picks its player from a look position, and this row has none to repeat that
    // choice with, so it disables look-at for both players.
    for (int i = 0; i < bifunc_coopchanged::players(); i++)
        if (CPlayerObject* player = g_scene.GetPlayer(i)) player->GetLookAt().Disable();
    BSBifPop(stackTop);
}

// --- mounted guns -----------------------------------------------------------------------------------

void BIFuncCoop_AttachPlayerToMountedMachineGun(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_AttachPlayerToMountedMachineGun(stackTop, gameObject);
        return;
    }
    CStaticObject* gun = CMountedMachineGunBehavior::GetGunByLinkCode(BSBifArgInt(stackTop, 1));
    const bool use = BSBifArgBool(stackTop, 2);
    CPlayerObject* player = CoopCallerPlayer(gameObject);
    CPlayerObject* other = CoopOtherPlayer(player);
    // A gun the partner is already on, or is just mounting, cannot be taken: the caller's script
    // receives the in-use event and its state stays unchanged. This test comes before the flag in
    // argument 2 is looked at.
    if (player && other &&
        (other->m_stateFlags & (CPlayerObject::PF_MOUNTING | CPlayerObject::PF_ON_MOUNTED_GUN)) && gun &&
        other->GetMountedObject() == gun) {
        bifunc_coopchanged::raise_gun_event(player);
    } else if (player && !(player->m_stateFlags & CPlayerObject::PF_ATTACHED)) {
        player->SetUsingMountedMachineGun(use, gun);
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_AttachHierBaseToMMG(s32** stackTop, void* gameObject) {
    // Without the co-op switch the row has no effect beyond consuming its arguments.
    if (!bifunc_coopchanged::coop()) {
        BSBifPop(stackTop);
        return;
    }
    const int part = BSBifArgInt(stackTop, 1);
    auto* node = static_cast<ISceneNode*>(gameObject);
    CHierObject* hier = node ? node->AsHierObject() : nullptr;
    CPlayerObject* player = g_scene.GetPlayer(0);
    // Player 1 is chosen once player 0 has a base. Two calls in a row, where the first attach
    // succeeds, therefore serve the two players in turn.
    if (player && player->m_mountedBase.Get()) player = g_scene.GetPlayer(1);
    // A negative part number is refused before the lookup, and a part that is not found leaves the
    // player unattached.
    if (part >= 0 && hier && player)
        if (CHierObject* base = hier->GetSubObject(part)) player->AttachHierBaseToMMG(base);
    BSBifPop(stackTop);
}

// --- the save point -----------------------------------------------------------------------------------

void BIFuncCoop_PerformSavePointResponse(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_PerformSavePointResponse(stackTop, gameObject);
        return;
    }
    bool down = false;
    for (int i = 0; i < g_NumPlayers && !down; i++) {
        const CPlayerObject* player = g_scene.GetPlayer(i);
        // Written as a negated test, so zero, negative and not-a-number hitpoints all count as
        // down. A player slot that is empty does not.
        down = player && !(player->GetHitpoints() > 0.0f);
    }
    // One player who is down blocks the save for both. The prompt replaces the response, so this
    // path has to pop the arguments itself.
    if (down) {
        SetupBigPrompt(bifunc_coopchanged::kPlayerDownMessage,
                       bifunc_coopchanged::controller_of(CoopTriggeringPlayer()), false,
                       bifunc_coopchanged::kSavePromptSeconds);
        BSBifPop(stackTop);
        return;
    }
    // Players on a mounted gun are sent the event before the save response runs, not after it.
    for (int i = 0; i < g_NumPlayers; i++) {
        CPlayerObject* player = g_scene.GetPlayer(i);
        if (player && (player->m_stateFlags & CPlayerObject::PF_ON_MOUNTED_GUN))
            bifunc_coopchanged::raise_gun_event(player);
    }
    // The one-player body consumes the arguments, as it does in the branch at the top, so a pop
    // here would be one too many.
    BIFunc_PerformSavePointResponse(stackTop, gameObject);
}

// --- rumble -------------------------------------------------------------------------------------------

void BIFuncCoop_PlayVibrationEvent(s32** stackTop, void* gameObject) {
    const unsigned char type = static_cast<unsigned char>(BSBifArgInt(stackTop, 1) & 0xFF);
    const unsigned char strength = static_cast<unsigned char>(BSBifArgInt(stackTop, 4) & 0xFF);
    const float a3 = BSBifArgFloat(stackTop, 3), a2 = BSBifArgFloat(stackTop, 2);
    // The pad number is the only thing that differs between calls. Strength comes from argument 4,
    // and argument 3 is passed ahead of argument 2, so the script's order is not the call's order.
    auto rumble = [&](int pad) {
        g_inputMgr.SetFeedback(static_cast<unsigned char>(pad), type, strength, a3, a2);
    };
    if (!bifunc_coopchanged::coop()) {
        rumble(0);
        BSBifPop(stackTop);
        return;
    }
    // The script object's own node is preferred, and the calling game object is used only when
    // there is none.
    ISceneNode* node = bifunc_coopchanged::node_of(g_pBSObject);
    if (!node) node = static_cast<ISceneNode*>(gameObject);
    // With no node at all both pads rumble. A node that leads to no player rumbles neither, so
    // these two cases must stay apart.
    if (!node) {
        rumble(1);
        rumble(0);
    } else if (CPlayerObject* player = CoopCallerPlayer(node)) {
        rumble(player->GetPlayerIndex());
    }
    BSBifPop(stackTop);
}

// --- fog and the far clip plane -----------------------------------------------------------------------

void BIFuncCoop_GetFogStart(s32** stackTop, void* gameObject) {
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // that fog_query takes. The other fog getters depend on the same thing.
    bifunc_coopchanged::fog_query(
        stackTop, gameObject, [](const CFog& f) { return f.m_start; }, BIFunc_GetFogStart);
}

void BIFuncCoop_GetFogEnd(s32** stackTop, void* gameObject) {
    bifunc_coopchanged::fog_query(
        stackTop, gameObject, [](const CFog& f) { return f.m_end; }, BIFunc_GetFogEnd);
}

// Colour components are stored as integers and returned as floats on the same scale, not reduced
// to the range 0 to 1.
void BIFuncCoop_GetFogRed(s32** stackTop, void* gameObject) {
    bifunc_coopchanged::fog_query(
        stackTop, gameObject, [](const CFog& f) { return static_cast<float>(f.m_colour.r); },
        BIFunc_GetFogRed);
}

void BIFuncCoop_GetFogGreen(s32** stackTop, void* gameObject) {
    bifunc_coopchanged::fog_query(
        stackTop, gameObject, [](const CFog& f) { return static_cast<float>(f.m_colour.g); },
        BIFunc_GetFogGreen);
}

void BIFuncCoop_GetFogBlue(s32** stackTop, void* gameObject) {
    bifunc_coopchanged::fog_query(
        stackTop, gameObject, [](const CFog& f) { return static_cast<float>(f.m_colour.b); },
        BIFunc_GetFogBlue);
}

void BIFuncCoop_SetFogParams(s32** stackTop, void* gameObject) {
    if (bifunc_coopchanged::coop()) {
        const float start = BSBifArgFloat(stackTop, 1), end = BSBifArgFloat(stackTop, 2);
        const float red = BSBifArgFloat(stackTop, 3), green = BSBifArgFloat(stackTop, 4),
                    blue = BSBifArgFloat(stackTop, 5);
        CColor colour(bifunc_coopchanged::colour_byte(red), bifunc_coopchanged::colour_byte(green),
                      bifunc_coopchanged::colour_byte(blue), 255);
        // One negative component is enough to replace the whole colour: (-1, 80, 80) takes the
        // level's colour, not a mixture. The script's start and end are kept, so the level's
        // distances go into throwaway variables. If the level has no default, the colour is
        // magenta.
        if (red < 0.0f || green < 0.0f || blue < 0.0f) {
            float unusedStart = start, unusedEnd = end;
            if (!LevelDefaultFog(&colour, &unusedStart, &unusedEnd)) colour = CColor(255, 0, 255, 255);
        }
        // The sixth argument is optional and is read only when the row carries it. Without it, or
        // with an object that is no player, the index is -1 and the fog goes into the record of
        // each player.
        CPlayerObject* one =
            bifunc_coopchanged::has_argument(6)
                ? bifunc_coopchanged::player_of(bifunc_coopchanged::node_of(BSBifArgObject(stackTop, 6)))
                : nullptr;
        const int index = one ? one->GetPlayerIndex() : -1;
        if (index == 0 || index == 1) {
            bifunc_coopchanged::set_fog_record(g_fogCoop[index], colour, start, end);
            DebugMsg("co-op: fog of player %d: (%d, %d, %d) from %.1f to %.1f\n", index, colour.r, colour.g,
                     colour.b, start, end);
        } else {
            for (int i = 0; i < bifunc_coopchanged::players(); i++)
                bifunc_coopchanged::set_fog_record(g_fogCoop[i], colour, start, end);
        }
    }
    // The game's own record and the render context as in `shooter` (it reads the first five).
    BIFunc_SetFogParams(stackTop, gameObject);
}

void BIFuncCoop_SetDefaultFogParams(s32** stackTop, void* gameObject) {
    // This runs first because the distances read below come from g_fog after the one-player body
    // has finished with it.
    BIFunc_SetDefaultFogParams(stackTop, gameObject);
    if (bifunc_coopchanged::coop()) {
        CColor colour;
        float start = g_fog.m_start, end = g_fog.m_end;
        // If the level has no default fog, both players' records stay as they were.
        if (LevelDefaultFog(&colour, &start, &end)) {
            for (CFog& fog : g_fogCoop)
                bifunc_coopchanged::set_fog_record(fog, colour, start, end);
            DebugMsg("co-op: the level's own fog in both views\n");
        }
    }
}

void BIFuncCoop_SetFarClipPlane(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_SetFarClipPlane(stackTop, gameObject);
        return;
    }
    const float distance = BSBifArgFloat(stackTop, 1);
    // A row without the second argument counts as index 0, which means the triggering player and
    // not player 0.
    const int index = bifunc_coopchanged::has_argument(2) ? BSBifArgInt(stackTop, 2) : 0;
    // 1 names player 1; any larger index names no player.
    CPlayerObject* player = index <= 0 ? CoopTriggeringPlayer() : CoopPlayerByIndex(index);
    // Infinity and not-a-number are refused, since either would spoil the projection built from
    // the distance. The old far plane then stays.
    if (player && std::isfinite(distance)) {
        player->m_camera.m_far = distance;
        // This has to follow the write to m_far, so that the projection does not go on using the
        // old distance.
        player->m_camera.InvalidateProjection();
    }
    BSBifPop(stackTop);
}

// --- messages -------------------------------------------------------------------------------------------

void BIFuncCoop_UpdateFragCount(s32** stackTop, void* gameObject) {
    // The raw word is tested first, so an argument of zero is never looked up as an object.
    if (bifunc_coopchanged::coop() && BSBifArgData(stackTop, 1) != 0) {
        CPlayerObject* victim =
            bifunc_coopchanged::player_of(bifunc_coopchanged::node_of(BSBifArgObject(stackTop, 1)));
        CPlayerObject* killer = bifunc_coopchanged::player_of(bifunc_coopchanged::node_of(g_pBSObject));
        // The message goes to the killer's view, and a player who caused its own death gets none.
        if (victim && killer && killer != victim)
            SetupBigPrompt(bifunc_coopchanged::kFragMessage, bifunc_coopchanged::controller_of(killer), false,
                           bifunc_coopchanged::kFragPromptSeconds);
    }
    // The count itself is left to the one-player body in both modes. It must come last because it
    // consumes the arguments read above.
    BIFunc_UpdateFragCount(stackTop, gameObject);
}

// Co-op has no work for this bot row, but the arguments must still be consumed or the script's
// stack would be out of step.
void BIFuncCoop_BotDeath(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

void BIFuncCoop_BotDoneReloading(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

void BIFuncCoop_DisplayPrompt(s32** stackTop, void* gameObject) {
    if (!bifunc_coopchanged::coop()) {
        BIFunc_DisplayPrompt(stackTop, gameObject);
        return;
    }
    int id = BSBifArgInt(stackTop, 1);
    // The replacement is made before the prompt is set up, so the prompt shows the id that results
    // from it.
    ReplacePromptIfNecessary(id, id);
    int controller = -1;
    // With a caller the prompt goes to the player nearest to it; without one it goes to the player
    // that used the trigger.
    if (gameObject)
        controller = bifunc_coopchanged::controller_of(CoopNearestToCaller(gameObject));
    else
        controller = bifunc_coopchanged::controller_of(CoopTriggeringPlayer());
    SetupBigPrompt(id, controller, false, bifunc_coopchanged::kCoopPromptSeconds);
    BSBifPop(stackTop);
}

void BIFuncCoop_DisplayBIGPromptText(s32** stackTop, void*) {
    const int message = BSBifArgInt(stackTop, 1);
    int controller = -1;
    bool highlight = false;
    // A non-zero word names the object whose player gets the prompt, and the text is highlighted.
    // If that object is no player the controller is -1, but the highlight stays.
    if (BSBifArgData(stackTop, 2) != 0) {
        CPlayerObject* player =
            bifunc_coopchanged::player_of(bifunc_coopchanged::node_of(BSBifArgObject(stackTop, 2)));
        controller = bifunc_coopchanged::controller_of(player);
        highlight = true;
    } else {
        controller = bifunc_coopchanged::controller_of(CoopTriggeringPlayer());
    }
    // The co-op switch is tested first, so it wins when multiplayer mode is set as well: 3.5
    // seconds in co-op, 1 in other multiplayer games and 5 in a one-player game.
    const float seconds = bifunc_coopchanged::coop() ? bifunc_coopchanged::kCoopPromptSeconds
                          : g_bInMultiplayerMode     ? bifunc_coopchanged::kMultiplayerPromptSeconds
                                                     : bifunc_coopchanged::kSinglePromptSeconds;
    SetupBigPrompt(message, controller, highlight, seconds);
    BSBifPop(stackTop);
}
