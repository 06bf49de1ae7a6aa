// The built-ins only a co-op level uses: stances and the shoulder climb, props and mounted guns for
// two, looks and timed tasks, the co-op icons and tutorial text, skins, effects at a player and the
// end-of-world check. `shooter` binds the same names to bodies that only pop (bifuncs.h); these are
// `shooter_coop`'s (coopbifuncs.h). Unless a body says otherwise it acts whatever the co-op switch.
#include "source/ai_script/coopbifuncs.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/coopplayers.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/drawcontext.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/psmanager.h"
#include "source/input/inputmanager.h"
#include "source/object/animatedplayer.h"
#include "source/object/attachableobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/UserInterface/tutorialmenu.h"
#include "source/volume/sphere.h"
#include "source/weapons/weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace bifunc_cooponly {
namespace {

// Implements script built-ins that act on one or both players of a two-player game. Each takes its
// arguments from the script stack by an index starting at 1, finds its player as the calling node,
// the one who fired the trigger, or by index, then changes player, prop or HUD state. It finishes
// with a single pop or result call, after the last argument has been read. State carried between
// calls sits in the players' flag words, the camera's attached player and two fire counters that
// CoopResetFirePositionState restores.
constexpr float kDuckPush = 70.0f;
constexpr float kDuckLift = 10.0f;
constexpr float kJumpLift = 1.5f;
constexpr float kJumpForce = 40.0f;
// The script gives push and lift on a scale of -100 to 100; clamp_apart cuts them to this limit
// and multiplies by the unit, so later code works with -1 to 1.
constexpr float kApartLimit = 100.0f;
constexpr float kApartUnit = 0.01f;
constexpr float kApartForce = 200.0f;
// Being a long long, this makes the multiplication in TaskTicks 64-bit, so a large unit count
// cannot overflow before it is clamped.
constexpr long long kTaskTicksPerUnit = 20;
// A timed task's length in whole ticks for the display's counter, held within its range.
s32 TaskTicks(int units) {
    // Three units give 60 ticks. 200,000,000 units would give 4,000,000,000, which is held at
    // 2,147,483,647 instead of wrapping to a negative length.
    return static_cast<s32>(std::clamp<long long>(kTaskTicksPerUnit * units, INT32_MIN, INT32_MAX));
}
constexpr unsigned short kTaskHoldControl = 178;
constexpr float kLookAtMechTicks = 20.0f;
constexpr float kVisibleRadius = 1.2f;
constexpr float kVisibleRaise = 0.9f;
constexpr float kDegreesPerRadian = 57.29577637f;
constexpr int kEowIdsRead = 5;
constexpr int kFireValueWord = 8;
constexpr float kFireValueStart = 50.0f;
constexpr int kFireCountWord = 0;
constexpr int kFireCallsPerStep = 10;
constexpr const char* kCameraMechClass = "CoopAnimatedCameraMech";

// Both fire variables outlive a single call and are shared by the two players. While this one is
// true, the next BIFuncCoop_UpdateFirePosition that finds usable script data writes the start
// value and clears it.
bool s_fireFirstTime = true;
int s_fireCalls = 0;

// Null at any link, whether the object, its game object or the scene node, gives null, so callers
// need only test the result.
ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

// The script's untyped game object is treated as a scene node. A caller that is not a player gives
// null, and the built-ins using this then skip their effect but still pop the stack.
CPlayerObject* caller(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsPlayerObject() : nullptr;
}

CPlayerObject* player(int index) {
    return g_scene.GetPlayer(index);
}

CVector3 position_of(const ISceneNode* node) {
    CVector3 p;
    node->GetPosition(p);
    return p;
}

TriggerObject* current_trigger() {
    // The current script object is checked for being live before its trigger is read; a dead or
    // absent one counts as having no trigger.
    return g_pBSObject && BSObjectIsLive(g_pBSObject) ? g_pBSObject->m_pTriggerObject : nullptr;
}

bool attached(const CPlayerObject* p) {
    return p && (p->m_stateFlags & CPlayerObject::PF_ATTACHED) != 0;
}

bool on_vehicle_gun(const CPlayerObject* p) {
    return p && (p->m_stateFlags & CPlayerObject::PF_MECH_MOUNTED) != 0;
}

// Limits the count to the two player slots, so a loop over it asks for no index above 1.
int players() {
    return g_NumPlayers < 2 ? g_NumPlayers : 2;
}

// The prop argument k: the object's scene node, the current script object's for a null word.
BSObject* object_or_current(s32** stackTop, int k) {
    BSObject* object = BSBifArgObject(stackTop, k);
    return object ? object : g_pBSObject;
}

// Finds the part of a node that can carry a player. Hierarchical objects are taken first; a static
// object qualifies only if its type says it is attachable, and that check is what makes the
// downcast valid.
CAttachableObject* carrier_of(ISceneNode* node) {
    if (!node) return nullptr;
    if (CHierObject* hier = node->AsHierObject()) return hier;
    CStaticObject* object = node->AsStaticObject();
    if (object && object->GetObjectType() == STATIC_OBJECT_KIND_ATTACHABLE)
        return static_cast<CAttachableObject*>(object);
    return nullptr;
}

// Matched by script class name, so renaming that class in the scripts would stop such props from
// taking the camera in attach.
bool is_camera_mech(const BSObject* object) {
    return object && object->m_pClass && std::strcmp(object->m_pClass->m_szName, kCameraMechClass) == 0;
}

// Without a carrier or a player nothing changes, the camera's player included. Otherwise the
// camera follows the attached player when the caller insists on it or the prop is a camera mech.
void attach(BSObject* prop, CPlayerObject* p, int n, bool flag, bool cameraAlways) {
    CAttachableObject* carrier = carrier_of(node_of(prop));
    if (!carrier || !p) return;
    carrier->AttachObject(p, n, flag);
    if (cameraAlways || is_camera_mech(prop)) g_pCameraAttachedPlayer = p;
}

// The detach of `shooter`'s prop built-in for `p`, and the riding-together mark cleared.
void detach(CAttachableObject* carrier, CPlayerObject* p) {
    // The player must not be null; callers make sure by testing attached first, which is false for
    // null. A missing carrier skips only the detach call, so the fade timer and the flag are still
    // handled.
    if (carrier) carrier->DetachObject(p);
    // The fade is started only from rest; one already running keeps its time.
    if (p->m_hud.m_fFadeInTimer == 0.0f) p->m_hud.m_fFadeInTimer = 1.0f;
    p->m_stateFlags2 &= ~CPlayerObject::PF2_RIDING_TOGETHER;
}

// Begins the stance and then records it in m_forcedCrouch, the field BIFuncCoop_PlayerLockInPlace
// also writes, so the later of the two calls wins.
void force_stance(CPlayerObject* p, bool crouch) {
    if (!p) return;
    if (crouch)
        p->BeginCrouch();
    else
        p->BeginStand();
    p->m_forcedCrouch = crouch ? 1 : 0;
}

// One player's push away from the trigger (ForcePlayersApart): the fade by distance over the
// trigger's `fadeRadius`, the lift and, inside `reach`, the force along `v`.
void push_apart(CPlayerObject* p, CVector3& v, const CVector3& centre, float fadeRadius, float reach,
                float strength, float lift, bool fade) {
    // Distances stay squared, which avoids a square root in both the fade and the reach test. At
    // distance 5 from the centre with a fade radius of 10, the scale is 1 - 25/100 = 0.75.
    const float d2 = CoopDistanceSquared(position_of(p), centre);
    float scale = 1.0f;
    // A radius of 0 does not fade (no division by zero).
    if (fade && fadeRadius != 0.0f) scale = 1.0f - d2 / (fadeRadius * fadeRadius);
    // A nonzero lift replaces the vertical part of the direction. With full lift and a scale of
    // 0.75 it becomes 1.5. The change stays in the caller's vector, since it is passed by
    // reference.
    if (lift != 0.0f) v.z = 2.0f * scale * lift;
    // A strength of 0.5 at scale 0.75 gives a force of 200 * 0.5 * 0.75 = 75. Beyond the reach no
    // force is applied, so the lift set above has no effect on this player either.
    if (d2 <= reach * reach) p->ApplyForceTo(v, kApartForce * strength * scale);
}

// A script value of 250 is cut to 100 and returns 1.0; -40 returns -0.4, so the sign is kept and
// can reverse the push.
float clamp_apart(float value) {
    const float limited = value < -kApartLimit ? -kApartLimit : value > kApartLimit ? kApartLimit : value;
    return limited * kApartUnit;
}

// A zero vector comes back unchanged rather than being divided by zero; (3, 4, 0) gives (0.6, 0.8,
// 0).
CVector3 normalised(CVector3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0f) v = CVector3(v.x / length, v.y / length, v.z / length);
    return v;
}

// The script data is reached through the player's own script object, and null means there is none
// to read or write.
BSGO_Basic* script_data_of(CPlayerObject* p) {
    BSObject* script = p ? p->GetScriptObject() : nullptr;
    return script ? script->m_pGameObject.Get() : nullptr;
}

// Without a draw context there is no view to test against, so the answer is false.
bool in_view(CPlayerObject* p, const CVolSphere& sphere) {
    return p && g_pDrawContext && p->ViewContains(sphere, *g_pDrawContext);
}

} // namespace
} // namespace bifunc_cooponly

// Makes the next position update write the start value again and begin a fresh run of counted
// calls. Words already held in a player's script data are left alone.
void CoopResetFirePositionState() {
    bifunc_cooponly::s_fireFirstTime = true;
    bifunc_cooponly::s_fireCalls = 0;
}

// --- stances and the shoulder climb ----------------------------------------------------------------

void BIFuncCoop_PlayerInsideCrouchAction(s32** stackTop, void* gameObject) {
    // This mark is what the duck and jump built-ins read on the partner: only a partner inside the
    // crouch action, with the climb platform active, can be climbed.
    if (CPlayerObject* p = bifunc_cooponly::caller(gameObject)) p->m_insideCrouchAction = 1;
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerOutsideCrouchAction(s32** stackTop, void* gameObject) {
    if (CPlayerObject* p = bifunc_cooponly::caller(gameObject)) p->m_insideCrouchAction = 0;
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerLockInPlace(s32** stackTop, void* gameObject) {
    // Stores the script's integer as given and starts no stance, unlike force_stance, which begins
    // the crouch or stand before setting the field.
    if (CPlayerObject* p = bifunc_cooponly::caller(gameObject)) p->m_forcedCrouch = BSBifArgInt(stackTop, 1);
    BSBifPop(stackTop);
}

// A false argument does nothing at all; it does not undo an earlier crouch. The other three
// forcing built-ins treat their argument the same way.
void BIFuncCoop_ForceTriggeringPlayerCrouch(s32** stackTop, void*) {
    if (BSBifArgBool(stackTop, 1)) bifunc_cooponly::force_stance(CoopTriggeringPlayer(), true);
    BSBifPop(stackTop);
}

void BIFuncCoop_ForceTriggeringPlayerStand(s32** stackTop, void*) {
    if (BSBifArgBool(stackTop, 1)) bifunc_cooponly::force_stance(CoopTriggeringPlayer(), false);
    BSBifPop(stackTop);
}

void BIFuncCoop_ForcePlayersCrouch(s32** stackTop, void*) {
    if (BSBifArgBool(stackTop, 1)) {
        // The triggering player is fetched once and the partner derived from it, so the two calls
        // act on different players. A null for either is ignored by force_stance.
        CPlayerObject* t = CoopTriggeringPlayer();
        bifunc_cooponly::force_stance(t, true);
        bifunc_cooponly::force_stance(CoopOtherPlayer(t), true);
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_ForcePlayersStand(s32** stackTop, void*) {
    if (BSBifArgBool(stackTop, 1)) {
        CPlayerObject* t = CoopTriggeringPlayer();
        bifunc_cooponly::force_stance(t, false);
        bifunc_cooponly::force_stance(CoopOtherPlayer(t), false);
    }
    BSBifPop(stackTop);
}

// The partner's state chooses the action. If the partner is ready to be climbed, the caller is
// pushed towards them; otherwise the caller toggles their own duck and becomes the one to climb
// on.
void BIFuncCoop_PlayerToggleDuckForShoulderClimb(s32** stackTop, void* gameObject) {
    CPlayerObject* s = bifunc_cooponly::caller(gameObject);
    CPlayerObject* o = CoopOtherPlayer(s);
    if (s && o && o->m_shoulderClimbPlatformActive && o->m_insideCrouchAction) {
        // The direction runs from the caller to the partner and has unit length before it is
        // adjusted, so the push does not grow with the distance between them.
        CVector3 d =
            bifunc_cooponly::normalised(bifunc_cooponly::position_of(o) - bifunc_cooponly::position_of(s));
        d.y *= bifunc_cooponly::kDuckLift;
        s->ApplyForceTo(d, bifunc_cooponly::kDuckPush);
    } else if (s) {
        s->ToggleShoulderClimbDuck();
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerJumpOverShoulderClimb(s32** stackTop, void* gameObject) {
    CPlayerObject* s = bifunc_cooponly::caller(gameObject);
    CPlayerObject* o = CoopOtherPlayer(s);
    // The caller must also be higher than the partner, so a jump made from the ground beside them
    // changes nothing.
    if (s && o && o->m_shoulderClimbPlatformActive && o->m_insideCrouchAction &&
        bifunc_cooponly::position_of(s).z > bifunc_cooponly::position_of(o).z) {
        // The push follows the caller's present motion with 1.5 added upwards, so someone running
        // forward is carried forward and someone standing still goes straight up.
        CVector3 v = s->GetWorldLinearVelocity();
        v.z += bifunc_cooponly::kJumpLift;
        s->ApplyForceTo(v, bifunc_cooponly::kJumpForce);
        // Toggled only after the climber has been pushed, and on the partner, whose turn as the
        // platform this ends.
        o->ToggleShoulderClimbDuck();
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_ForcePlayersApart(s32** stackTop, void*) {
    // Arguments are strength, lift, whether the partner is pushed too, whether the push fades, and
    // the partner's reach. With strength and lift both zero, or no trigger or triggering player,
    // nothing happens.
    const float strengthArg = BSBifArgFloat(stackTop, 1), liftArg = BSBifArgFloat(stackTop, 2);
    const bool both = BSBifArgBool(stackTop, 3), fade = BSBifArgBool(stackTop, 4);
    const float radius2 = BSBifArgFloat(stackTop, 5);
    TriggerObject* trigger = bifunc_cooponly::current_trigger();
    CPlayerObject* t = CoopTriggeringPlayer();
    if ((strengthArg != 0.0f || liftArg != 0.0f) && trigger && t) {
        const float strength = bifunc_cooponly::clamp_apart(strengthArg),
                    lift = bifunc_cooponly::clamp_apart(liftArg);
        const float radius = trigger->GetFloat("Radius");
        CVector3 centre;
        trigger->GetPosition(centre);
        CMatrix m;
        trigger->GetMatrix(m);
        // The trigger's facing sets the line of the push. If it faces along (1, 0, 0), the
        // triggering player is driven towards positive x and the partner towards negative x.
        CVector3 v = m.GetFront();
        bifunc_cooponly::push_apart(t, v, centre, radius, radius, strength, lift, fade);
        // The partner fades by the trigger's radius too, and is pushed within the second radius.
        if (both)
            if (CPlayerObject* o = CoopOtherPlayer(t)) {
                // Negates the vector the first push may have altered. A nonzero lift is written
                // again for the partner, so both rise; with zero lift the partner gets the negated
                // vertical part.
                v = CVector3(-v.x, -v.y, -v.z);
                bifunc_cooponly::push_apart(o, v, centre, radius, radius2, strength, lift, fade);
            }
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerHolsterWeapon(s32** stackTop, void* gameObject) {
    if (CPlayerObject* p = bifunc_cooponly::caller(gameObject)) p->HolsterWeapon(BSBifArgBool(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFuncCoop_SetAvatarMMGOffset(s32** stackTop, void* gameObject) {
    if (CPlayerObject* p = bifunc_cooponly::caller(gameObject))
        p->m_avatarGunOffset =
            CVector3(BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2), BSBifArgFloat(stackTop, 3));
    BSBifPop(stackTop);
}

// --- props and mounted guns ------------------------------------------------------------------------------

void BIFuncCoop_AttachPlayerToPropCoop(s32** stackTop, void* gameObject) {
    // Starts with the player nearest to the caller and moves to the partner if that one is already
    // attached, so two calls in a row can seat both players.
    CPlayerObject* p = CoopNearestToCaller(gameObject);
    if (bifunc_cooponly::attached(p)) p = CoopOtherPlayer(p);
    bifunc_cooponly::attach(bifunc_cooponly::object_or_current(stackTop, 3), p, BSBifArgInt(stackTop, 1),
                            BSBifArgBool(stackTop, 2), false);
    BSBifPop(stackTop);
}

void BIFuncCoop_AttachPlayerToPropCoop2(s32** stackTop, void*) {
    CPlayerObject* t = CoopTriggeringPlayer();
    // The partner of the triggering player goes first; the triggering player is used when there is
    // no partner or the partner is already attached. This version gives the camera to the attached
    // player whatever the prop.
    CPlayerObject* p = CoopOtherPlayer(t);
    if (!p || bifunc_cooponly::attached(p)) p = t;
    bifunc_cooponly::attach(bifunc_cooponly::object_or_current(stackTop, 3), p, BSBifArgInt(stackTop, 1),
                            BSBifArgBool(stackTop, 2), true);
    BSBifPop(stackTop);
}

void BIFuncCoop_AttachPlayerIDToPropCoop(s32** stackTop, void*) {
    CPlayerObject* p = CoopPlayerByIndex(BSBifArgInt(stackTop, 4));
    // With the player named by index there is no fallback to the partner: one already attached
    // stays where they are.
    if (p && !bifunc_cooponly::attached(p))
        bifunc_cooponly::attach(bifunc_cooponly::object_or_current(stackTop, 3), p, BSBifArgInt(stackTop, 1),
                                BSBifArgBool(stackTop, 2), false);
    BSBifPop(stackTop);
}

void BIFuncCoop_DetachPlayerFromPropCoop(s32** stackTop, void*) {
    CAttachableObject* carrier = bifunc_cooponly::carrier_of(
        bifunc_cooponly::node_of(bifunc_cooponly::object_or_current(stackTop, 1)));
    // At most one player is released per call, and player 1 only when player 0 is not attached, so
    // emptying a prop with both aboard takes a second call.
    if (bifunc_cooponly::attached(bifunc_cooponly::player(0)))
        bifunc_cooponly::detach(carrier, bifunc_cooponly::player(0));
    else if (bifunc_cooponly::attached(bifunc_cooponly::player(1)))
        bifunc_cooponly::detach(carrier, bifunc_cooponly::player(1));
    g_pCameraAttachedPlayer = nullptr;
    BSBifPop(stackTop);
}

void BIFuncCoop_DetachTriggeringPlayer(s32** stackTop, void*) {
    CAttachableObject* carrier = bifunc_cooponly::carrier_of(
        bifunc_cooponly::node_of(bifunc_cooponly::object_or_current(stackTop, 1)));
    CPlayerObject* t = CoopTriggeringPlayer();
    if (bifunc_cooponly::attached(t)) bifunc_cooponly::detach(carrier, t);
    // The camera's player is cleared even if the triggering player was not attached.
    g_pCameraAttachedPlayer = nullptr;
    BSBifPop(stackTop);
}

void BIFuncCoop_IsPlayerAttached(s32** stackTop, void*) {
    BSBifResultBool(stackTop, bifunc_cooponly::attached(CoopTriggeringPlayer()));
}

void BIFuncCoop_HowManyPlayersAttached(s32** stackTop, void*) {
    const int count = (bifunc_cooponly::attached(bifunc_cooponly::player(0)) ? 1 : 0) +
                      (bifunc_cooponly::attached(bifunc_cooponly::player(1)) ? 1 : 0);
    // This query also has an effect: when both are attached, both get the riding-together mark,
    // which detach later clears for the player leaving. A count of 2 proves both pointers are
    // valid, so the loop needs no null test.
    if (count == 2)
        for (int i = 0; i < 2; i++)
            bifunc_cooponly::player(i)->m_stateFlags2 |= CPlayerObject::PF2_RIDING_TOGETHER;
    BSBifResult(stackTop, count);
}

void BIFuncCoop_IsPlayerUsingHierMMG(s32** stackTop, void*) {
    // An index of -1 means the triggering player. The answer is true only for a player on the
    // vehicle gun who is not attached to a prop and whose partner is not on such a gun.
    const int index = BSBifArgInt(stackTop, 1);
    CPlayerObject* p = index == -1 ? CoopTriggeringPlayer() : CoopPlayerByIndex(index);
    BSBifResultBool(stackTop, p && bifunc_cooponly::on_vehicle_gun(p) && !bifunc_cooponly::attached(p) &&
                                  !bifunc_cooponly::on_vehicle_gun(CoopOtherPlayer(p)));
}

void BIFuncCoop_ArePlayersAttachedToHierMMG(s32** stackTop, void*) {
    BSBifResultBool(stackTop, bifunc_cooponly::on_vehicle_gun(bifunc_cooponly::player(0)) ||
                                  bifunc_cooponly::on_vehicle_gun(bifunc_cooponly::player(1)));
}

// Gives 0 or 1 for the player on the vehicle gun and -1 for nobody; if both carry the flag, player
// 0 is reported.
void BIFuncCoop_GetMMGPlayerID(s32** stackTop, void*) {
    BSBifResult(stackTop, bifunc_cooponly::on_vehicle_gun(bifunc_cooponly::player(0))   ? 0
                          : bifunc_cooponly::on_vehicle_gun(bifunc_cooponly::player(1)) ? 1
                                                                                        : -1);
}

void BIFuncCoop_IsPlayerUsingMMG(s32** stackTop, void*) {
    CStaticObject* gun = CMountedMachineGunBehavior::GetGunByLinkCode(BSBifArgInt(stackTop, 1));
    bool using_it = false;
    for (int i = 0; i < bifunc_cooponly::players() && !using_it; i++) {
        CPlayerObject* p = bifunc_cooponly::player(i);
        // The gun must exist before it is compared, so an unknown link code answers false rather
        // than matching a player with no mounted object.
        using_it =
            p && gun && (p->m_stateFlags & CPlayerObject::PF_ON_MOUNTED_GUN) && p->GetMountedObject() == gun;
    }
    BSBifResultBool(stackTop, using_it);
}

void BIFuncCoop_AttachPlayerToMountedMachineGunCoop(s32** stackTop, void*) {
    const int code = BSBifArgInt(stackTop, 1);
    const bool on = BSBifArgBool(stackTop, 2);
    if (g_bCoopMultiplayer) {
        CStaticObject* gun = nullptr;
        // A code of -1 means the gun the triggering player's partner is using, rather than a link
        // code.
        if (code == -1) {
            CPlayerObject* o = CoopOtherPlayer(CoopTriggeringPlayer());
            gun = o ? o->GetMountedObject() : nullptr;
        } else {
            gun = CMountedMachineGunBehavior::GetGunByLinkCode(code);
        }
        CPlayerObject* p0 = bifunc_cooponly::player(0);
        const u32 f0 = p0 ? p0->m_stateFlags : 0;
        // Player 0 is the default. Mounting goes to player 1 when player 0 is already mounting or
        // on a gun; dismounting goes to player 1 when player 0 is not on one.
        const bool second = (on && (f0 & (CPlayerObject::PF_MOUNTING | CPlayerObject::PF_ON_MOUNTED_GUN))) ||
                            (!on && !(f0 & CPlayerObject::PF_ON_MOUNTED_GUN));
        CPlayerObject* p = second ? bifunc_cooponly::player(1) : p0;
        // With code -1 and no partner's gun the call is dropped. With a real link code it goes
        // ahead even if the lookup found no gun, passing null on.
        if (p && (gun || code != -1)) p->SetUsingMountedMachineGun(on, gun);
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_AttachTriggeringPlayerToMMG(s32** stackTop, void*) {
    CPlayerObject* t = CoopTriggeringPlayer();
    if (g_bCoopMultiplayer && t)
        t->SetUsingMountedMachineGun(BSBifArgBool(stackTop, 2),
                                     CMountedMachineGunBehavior::GetGunByLinkCode(BSBifArgInt(stackTop, 1)));
    BSBifPop(stackTop);
}

// --- players, looks and tasks ------------------------------------------------------------------------------

void BIFuncCoop_GetTriggeringPlayerID(s32** stackTop, void*) {
    CPlayerObject* t = CoopTriggeringPlayer();
    BSBifResult(stackTop, t ? t->GetPlayerIndex() : -1);
}

void BIFuncCoop_GetActionedPlayerID(s32** stackTop, void*) {
    CPlayerObject* t = CoopTriggeringPlayer();
    BSBifResult(stackTop, t ? t->GetPlayerIndex() : -1);
}

void BIFuncCoop_PlayerGeneratedTrigger(s32** stackTop, void* gameObject) {
    CPlayerObject* t = CoopTriggeringPlayer();
    // The triggering player is tested first because a null caller would otherwise equal a null
    // player and answer true.
    BSBifResultBool(stackTop, t && static_cast<ISceneNode*>(gameObject) == t);
}

void BIFuncCoop_GetDistanceBetweenPlayers(s32** stackTop, void*) {
    CPlayerObject* a = bifunc_cooponly::player(0);
    CPlayerObject* b = bifunc_cooponly::player(1);
    // The result is the squared distance, so players 3 apart give 9 and scripts must compare
    // against squared limits. A missing player gives 0, the same as two players at one spot.
    BSBifResultFloat(stackTop, a && b ? CoopDistanceSquared(bifunc_cooponly::position_of(a),
                                                            bifunc_cooponly::position_of(b))
                                      : 0.0f);
}

void BIFuncCoop_IsPlayerLooking(s32** stackTop, void*) {
    CPlayerObject* p = CoopTriggeringPlayer();
    TriggerObject* trigger = bifunc_cooponly::current_trigger();
    bool looking = false;
    if (p && trigger) {
        CMatrix m;
        p->GetTMLocalToWorld(m);
        const CVector3 f = bifunc_cooponly::normalised(m.GetFront());
        CVector3 at;
        trigger->GetPosition(at);
        const CVector3 t = bifunc_cooponly::normalised(at - bifunc_cooponly::position_of(p));
        // Both vectors have unit length, so their dot product is the cosine of the angle between
        // them. A trigger 10 ahead and 5 to the side gives about 0.89, inside the 40-degree limit
        // of about 0.77.
        if (f.x * t.x + f.y * t.y + f.z * t.z > COSINE_40_DEGREES) {
            // A successful look marks the player as in a timed task and keeps the direction.
            // Looking away does not clear the mark here; ending the task or finding it finished
            // does.
            p->m_stateFlags2 |= CPlayerObject::PF2_TIMED_TASK;
            p->m_taskLookDirection = t;
            looking = true;
        }
    }
    BSBifResultBool(stackTop, looking);
}

void BIFuncCoop_IsPlayerFiringWeapon(s32** stackTop, void*) {
    CPlayerObject* p = CoopTriggeringPlayer();
    CWeapon* w = p ? p->GetCurrentWeapon() : nullptr;
    bool firing = false;
    // A reload counts as firing only while there are rounds loaded or carried, so reloading an
    // empty weapon with nothing left does not. A running shot timer counts as well.
    if (w)
        firing = w->m_shootType != WEAPON_SHOOT_IDLE ||
                 (w->IsReloading() && w->GetLoaded() + w->GetCarried() > 0) || w->m_shotTimer > 0.0f;
    if (p && p->m_firingCounter != 0) firing = true;
    BSBifResultBool(stackTop, firing);
}

void BIFuncCoop_IsVisibleToPlayers(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CAIObject* ai = node ? node->GetAIObject() : nullptr;
    CPlayerObject* p0 = bifunc_cooponly::player(0);
    CPlayerObject* p1 = bifunc_cooponly::player(1);
    bool visible = false;
    if (g_bCoopMultiplayer && ai && p0 && p1) {
        CVector3 at;
        ai->GetLocation(&at);
        // The vision lines are tested before the views; if both are blocked, the view tests are
        // skipped and the answer is false.
        const bool blocked0 = g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(
            bifunc_cooponly::position_of(p0), at, p0, nullptr);
        const bool blocked1 = g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(
            bifunc_cooponly::position_of(p1), at, p1, nullptr);
        if (!blocked0 || !blocked1) {
            // Raised by 0.9 with a radius of 1.2, the sphere reaches from 0.3 below the
            // character's location to 2.1 above it, so a partly visible body still counts.
            const CVolSphere sphere(CVector3(at.x, at.y, at.z + bifunc_cooponly::kVisibleRaise),
                                    bifunc_cooponly::kVisibleRadius);
            visible = bifunc_cooponly::in_view(p0, sphere) || bifunc_cooponly::in_view(p1, sphere);
        }
    }
    BSBifResultBool(stackTop, visible);
}

void BIFuncCoop_PlayerActivateLookatTriggerCoop(s32** stackTop, void*) {
    if (g_bCoopMultiplayer)
        for (int i = 0; i < 2; i++)
            if (CPlayerObject* p = bifunc_cooponly::player(i)) {
                // This is the same call that deactivation makes, so each player drops any earlier
                // look-at trigger before taking the new one.
                p->HandleLookatTrigger(nullptr, 0.0f, 0.0f);
                p->HandleLookatTrigger(g_pBSObject, BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2));
            }
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerDeactivateLookatTriggerCoop(s32** stackTop, void*) {
    if (g_bCoopMultiplayer)
        for (int i = 0; i < 2; i++)
            if (CPlayerObject* p = bifunc_cooponly::player(i)) p->HandleLookatTrigger(nullptr, 0.0f, 0.0f);
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerStartLookAtCoop(s32** stackTop, void* gameObject) {
    if (g_bCoopMultiplayer) {
        const u32 word = BSBifArgData(stackTop, 1);
        // A word of 0 or all ones stands for the calling object. If no node results, the current
        // trigger's position is used instead, and with neither the players' looks are left alone.
        ISceneNode* node = word == 0 || word == 0xFFFFFFFFu ? static_cast<ISceneNode*>(gameObject)
                                                            : BSBifArgNode(stackTop, 1);
        const float time = BSBifArgFloat(stackTop, 2);
        CVector3 at;
        TriggerObject* trigger = node ? nullptr : bifunc_cooponly::current_trigger();
        if (trigger) trigger->GetPosition(at);
        for (int i = 0; i < 2; i++)
            if (CPlayerObject* p = bifunc_cooponly::player(i)) {
                if (node)
                    p->GetLookAt().Enable(node, time);
                else if (trigger)
                    p->GetLookAt().Enable(at, time);
            }
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerLookAtMech(s32** stackTop, void* gameObject) {
    if (CPlayerObject* p = bifunc_cooponly::caller(gameObject)) {
        // False ends the look. True with an object that has no scene node does nothing, so a look
        // already running goes on.
        if (!BSBifArgBool(stackTop, 2))
            p->GetLookAt().Disable();
        else if (ISceneNode* mech = bifunc_cooponly::node_of(BSBifArgObject(stackTop, 1)))
            p->GetLookAt().Enable(mech, bifunc_cooponly::kLookAtMechTicks);
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_CoopTimedTaskTrigger(s32** stackTop, void*) {
    const int n = BSBifArgInt(stackTop, 1);
    CPlayerObject* t = CoopTriggeringPlayer();
    if (g_bCoopMultiplayer && t) {
        // Zero ends the task and clears the player's task mark; another value restarts the count
        // from the beginning, even in the middle of a task. A value of 3 sets a duration of 60
        // ticks.
        if (n != 0) {
            t->m_hud.timedTaskElapsed = 0;
            t->m_hud.timedTaskActive = 1;
            t->m_hud.timedTaskDuration = bifunc_cooponly::TaskTicks(n);
        } else {
            t->m_hud.timedTaskActive = 0;
            t->m_stateFlags2 &= ~CPlayerObject::PF2_TIMED_TASK;
        }
    }
    BSBifPop(stackTop);
}

// Duration 0 is stored as it is: the display's bar guards the division.
void BIFuncCoop_CoopTimedTaskTriggerDelay(s32** stackTop, void*) {
    const int n = BSBifArgInt(stackTop, 1);
    CPlayerObject* t = CoopTriggeringPlayer();
    if (g_bCoopMultiplayer && t) {
        // The task is started for every duration, so zero does not stop it here as it does in
        // BIFuncCoop_CoopTimedTaskTrigger.
        t->m_hud.timedTaskActive = 1;
        t->m_hud.timedTaskElapsed = 0;
        t->m_hud.timedTaskDuration = bifunc_cooponly::TaskTicks(n);
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_HasTimedTaskFinished(s32** stackTop, void*) {
    CPlayerObject* p = CoopPlayerByIndex(BSBifArgInt(stackTop, 1));
    CPlayerObject* t = CoopTriggeringPlayer();
    // The task state comes from the player named by index, while the control is read from the
    // triggering player. The result is 0 while the task runs and the control is held, -1 while it
    // runs without it, and 1 when no task is active.
    const bool active = p && p->m_hud.timedTaskActive != 0;
    int result = 1;
    if (active) {
        const bool held = t && g_inputMgr.GetValue(static_cast<unsigned char>(t->GetPlayerIndex()),
                                                   bifunc_cooponly::kTaskHoldControl) != 0;
        result = held ? 0 : -1;
    } else if (t) {
        // Clean-up happens as part of the query: with no active task, the triggering player loses
        // the task mark and the weapon is shown again, even if no task was ever started.
        t->m_stateFlags2 &= ~CPlayerObject::PF2_TIMED_TASK;
        t->SetHideWeapon(false);
    }
    BSBifResult(stackTop, result);
}

void BIFuncCoop_ToggleCoopMechanicIcon(s32** stackTop, void* gameObject) {
    if (CPlayerObject* p = bifunc_cooponly::caller(gameObject)) {
        const bool on = BSBifArgBool(stackTop, 1);
        p->m_hud.mechIconOn = on ? 1 : 0;
        // The timer goes back to zero on every switch to on, even if the icon was already showing;
        // switching off leaves it as it was.
        if (on) p->m_hud.mechIconTimer = 0.0f;
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_ToggleTutorialIcon(s32** stackTop, void*) {
    if (CPlayerObject* t = CoopTriggeringPlayer()) {
        const int on = BSBifArgInt(stackTop, 1);
        t->m_hud.tutorialIconOn = on;
        if (on != 0) t->m_hud.tutorialIconTimer = 0.0f;
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_DisplayTutorialText(s32** stackTop, void*) {
    // The player and message are set before the display is switched on, so it starts with this
    // call's text and not the last one's.
    g_COOPTutorialScreen.m_pPlayer = CoopTriggeringPlayer();
    g_COOPTutorialScreen.m_message = BSBifArgInt(stackTop, 1);
    g_COOPTutorialScreen.SetCoopTutorialDisplay(true);
    BSBifPop(stackTop);
}

void BIFuncCoop_KillTutorialText(s32** stackTop, void*) {
    g_COOPTutorialScreen.SetCoopTutorialDisplay(false);
    BSBifPop(stackTop);
}

void BIFuncCoop_SetFullscreenMode(s32** stackTop, void*) {
    g_bCoopFullscreen = BSBifArgBool(stackTop, 1) ? 1 : 0;
    BSBifPop(stackTop);
}

void BIFuncCoop_SetParanoiaParameters(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    if (CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr)
        soldier->m_paranoia = BSBifArgFloat(stackTop, 1);
    BSBifPop(stackTop);
}

void BIFuncCoop_LinkPlayerRespawnToPoint(s32** stackTop, void*) {
    // True links one named player to the start point in argument 3. False ignores the object and
    // the point and puts -1 in the players' link fields.
    if (BSBifArgBool(stackTop, 2)) {
        if (CPlayerObject* p = bifunc_cooponly::node_of(BSBifArgObject(stackTop, 1))
                                   ? bifunc_cooponly::node_of(BSBifArgObject(stackTop, 1))->AsPlayerObject()
                                   : nullptr)
            p->m_respawnStartPointID = BSBifArgInt(stackTop, 3);
    } else {
        for (int i = 0; i < bifunc_cooponly::players(); i++)
            if (CPlayerObject* p = bifunc_cooponly::player(i)) p->m_respawnStartPointID = -1;
    }
    BSBifPop(stackTop);
}

// At most five ids are read (the player keeps three); a negative count reads none.
void BIFuncCoop_ActivateEOWCheck(s32** stackTop, void*) {
    int count = BSBifArgInt(stackTop, 1);
    count = count < 0 ? 0 : count > bifunc_cooponly::kEowIdsRead ? bifunc_cooponly::kEowIdsRead : count;
    int ids[bifunc_cooponly::kEowIdsRead] = {};
    // The ids follow the count on the stack. A count of 7 is cut to 5, reading arguments 2 to 6;
    // entries beyond the count stay zero.
    for (int i = 0; i < count; i++)
        ids[i] = BSBifArgInt(stackTop, 2 + i);
    if (CPlayerObject* t = CoopTriggeringPlayer()) t->SetEOWCheckData(count, ids);
    BSBifPop(stackTop);
}

void BIFuncCoop_DeactivateEOWCheck(s32** stackTop, void*) {
    if (CPlayerObject* t = CoopTriggeringPlayer()) t->ResetEOWCheckData();
    BSBifPop(stackTop);
}

void BIFuncCoop_CoopChangePlayerSkin(s32** stackTop, void*) {
    for (int i = 0; i < 2; i++) {
        CPlayerObject* p = bifunc_cooponly::player(i);
        // Argument 1 is player 0's skin and argument 2 is player 1's. A missing string leaves that
        // player's mesh alone without stopping the other's change.
        const char* skin = BSBifArgString(stackTop, 1 + i);
        if (!p || !skin) continue;
        if (i == 0) DebugMsg("co-op: skin change of player %d\n", p->GetPlayerIndex());
        p->CoopChangeMesh(p->GetPlayerIndex(), static_cast<int>(AssetCRC(skin)));
        p->CycleWeapon(1, 0);
        p->CycleWeapon(-1, 0);
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_PlayerExcludeCollision(s32** stackTop, void* gameObject) {
    CPlayerObject* p = bifunc_cooponly::caller(gameObject);
    ISceneNode* n = bifunc_cooponly::node_of(BSBifArgObject(stackTop, 1));
    if (p && n) {
        // The player's body is a separate collision node, so the pair is excluded or restored for
        // it as well; treating only the player would leave the body colliding.
        ISceneNode* body = p->GetBody();
        if (BSBifArgBool(stackTop, 2)) {
            g_scene.ExcludeCollision(*p, *n, -1);
            if (body) g_scene.ExcludeCollision(*body, *n, -1);
        } else {
            g_scene.IncludeCollision(*p, *n);
            if (body) g_scene.IncludeCollision(*body, *n);
        }
    }
    BSBifPop(stackTop);
}

void BIFuncCoop_GetRotateRel(s32** stackTop, void*) {
    float result = 0.0f;
    // Only -1 is answered, meaning the current script object; any other value returns 0.
    if (BSBifArgInt(stackTop, 1) == -1)
        if (ISceneNode* n = bifunc_cooponly::node_of(g_pBSObject))
            if (CStaticObject* object = n->AsStaticObject()) {
                CMatrix m;
                object->GetTMLocalToWorld(m);
                float x = 0.0f, y = 0.0f, z = 0.0f;
                m.ToEulerXYZ(x, y, z);
                const int axis = BSBifArgInt(stackTop, 2);
                // Axis 1 is y, 2 is z, and anything else is x. The angles come in radians, so
                // about 1.5708 is returned as 90 degrees.
                result = (axis == 1 ? y : axis == 2 ? z : x) * bifunc_cooponly::kDegreesPerRadian;
            }
    BSBifResultFloat(stackTop, result);
}

void BIFuncCoop_GetTranslateRel(s32** stackTop, void*) {
    float result = 0.0f;
    if (BSBifArgInt(stackTop, 1) == -1)
        if (ISceneNode* n = bifunc_cooponly::node_of(g_pBSObject)) {
            const CVector3 p = bifunc_cooponly::position_of(n);
            const int axis = BSBifArgInt(stackTop, 2);
            // The axis numbers match BIFuncCoop_GetRotateRel: for a position of (4, 5, 6), axis 2
            // gives 6 and axis 0 gives 4.
            result = axis == 1 ? p.y : axis == 2 ? p.z : p.x;
        }
    BSBifResultFloat(stackTop, result);
}

// --- effects at a player ----------------------------------------------------------------------------------

void BIFuncCoop_CreateParticleSystemAtPlayer(s32** stackTop, void*) {
    const char* name = BSBifArgString(stackTop, 1);
    CPlayerObject* p = CoopPlayerByIndex(BSBifArgInt(stackTop, 5));
    // Zero stands for no handle. The script gets it when the player or name is missing, when
    // creation fails, and also when a finite system was created successfully.
    s32 result = 0;
    if (p && name) {
        CMatrix m;
        p->GetTMLocalToWorld(m);
        m.PreTranslate(
            CVector3(BSBifArgFloat(stackTop, 2), BSBifArgFloat(stackTop, 3), BSBifArgFloat(stackTop, 4)));
        if (IParticleSystem* system = CPSManager::Create(AssetCRC(name), true, ePS_Any)) {
            system->SetTMLocalToWorld(m);
            // Only an eternal system is handed back; a finite one plays out on its own.
            if (system->IsEternal()) result = static_cast<s32>(CPSManager::HandleOf(system));
        }
    }
    BSBifResult(stackTop, result);
}

void BIFuncCoop_CreateLightAtPlayer(s32** stackTop, void*) {
    CPlayerObject* p = CoopPlayerByIndex(BSBifArgInt(stackTop, 6));
    // Stays zero if there is no such player or the light could not be created. The light takes the
    // player's transform with the script's offset, as the particle system does.
    s32 result = 0;
    if (p) {
        if (CLight* light = CLight::Create(static_cast<unsigned>(BSBifArgInt(stackTop, 1)))) {
            CMatrix m;
            p->GetTMLocalToWorld(m);
            m.PreTranslate(
                CVector3(BSBifArgFloat(stackTop, 2), BSBifArgFloat(stackTop, 3), BSBifArgFloat(stackTop, 4)));
            light->SetTMLocalToWorld(m);
            result = static_cast<s32>(reinterpret_cast<uintptr_t>(light));
        }
    }
    BSBifResult(stackTop, result);
}

void BIFuncCoop_UpdateFirePosition(s32** stackTop, void*) {
    ISceneNode* a = BSBifArgNode(stackTop, 1);
    ISceneNode* b = BSBifArgNode(stackTop, 2);
    CPlayerObject* p = CoopPlayerByIndex(BSBifArgInt(stackTop, 3));
    float r = 0.0f;
    if (p) {
        CMatrix m;
        p->GetTMLocalToWorld(m);
        // Both nodes take the player's transform outright, with no offset. A node that cannot move
        // is skipped, and without the player neither is touched.
        if (IMovingSceneNode* moving = b ? b->AsMovingNode() : nullptr) moving->SetTMLocalToWorld(m);
        if (IMovingSceneNode* moving = a ? a->AsMovingNode() : nullptr) moving->SetTMLocalToWorld(m);
        BSGO_Basic* s = bifunc_cooponly::script_data_of(p);
        // More than eight words must exist before any is used. This one test covers the value word
        // at index 8 and the count word at index 0.
        if (s && s->GetScriptWordCount() > bifunc_cooponly::kFireValueWord) {
            if (bifunc_cooponly::s_fireFirstTime) {
                bifunc_cooponly::s_fireFirstTime = false;
                s->SetScriptFloat(bifunc_cooponly::kFireValueWord, bifunc_cooponly::kFireValueStart);
            }
            // Read after the start value may have been written, so the first call after a reset
            // already returns 50 and not the old contents.
            r = s->GetScriptFloat(bifunc_cooponly::kFireValueWord);
            // The count is tested first, so calls add up only while it is at least 1. From 3.0 it
            // falls to 2.0 on the tenth call and reaches 0.0 on the thirtieth, where it stops.
            if (s->GetScriptFloat(bifunc_cooponly::kFireCountWord) >= 1.0f &&
                ++bifunc_cooponly::s_fireCalls >= bifunc_cooponly::kFireCallsPerStep) {
                bifunc_cooponly::s_fireCalls = 0;
                s->SetScriptFloat(bifunc_cooponly::kFireCountWord,
                                  s->GetScriptFloat(bifunc_cooponly::kFireCountWord) - 1.0f);
            }
        }
    }
    BSBifResultFloat(stackTop, r);
}
