// Object creation: the dispatch by binding type and the creators of handles and their game objects.
#include "source/ai_script/objectcreation.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/projector.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/psmanager.h"
#include "source/object/animobject.h"
#include "source/object/collisionvolume.h"
#include "source/object/hierobject.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/object/tankobject.h"
#include "source/object/thrownobject.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/display/drawcontext.h"
#include "source/volume/box.h"
#include "source/volume/sphere.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

// Turns a placed trigger into live game objects. CreateObject picks a creator by binding type, and
// most creators follow one path: take a handle, take the object from its factory, place it, link
// the handle into its list and the object into the scene, then bind the trigger's child script and
// send it the start event. Handles, objects and volumes can run out, so a creator that fails gives
// back what it took before it returns null. The soldier count and its cap are shared with the code
// that queues and ends soldiers.
int g_numActiveSoldiers = 0;
int g_iNumberOfEnemiesSpawned = 0;
int g_maxActiveSoldiers = 0;

namespace object_creation_detail {

// A hook that is null is skipped where it would be called: the lookup by index then gives null, a
// bot trigger makes nothing and no setup runs.
SObjectCreationBotHooks g_botHooks;

// The start argument as an event's data word.
void* StartData(int startArgument) {
    // The step through u32 stops sign extension where pointers have 64 bits: -1 arrives as
    // 0xFFFFFFFF, not as a word with all 64 bits set.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(startArgument)));
}

u32 ScriptWord(BSObject* script) {
    // A script word holds 32 bits, so the script is stored as a ptr32 word and not as a native
    // pointer, which may be wider.
    return ptr32<BSObject>(script).word();
}

CVector3 TriggerPosition(const TriggerObject& trigger) {
    CVector3 p;
    trigger.GetPosition(p);
    return p;
}

// The lines of a creator whose trigger names no child script: once, then nine times again.
void ReportNoChildScript(const char* first, const char* repeated, const TriggerObject& trigger) {
    const CVector3 p = TriggerPosition(trigger);
    // The formats print with %d, so the coordinates are cut towards zero first: 12.9 prints as 12
    // and -0.7 as 0.
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y), z = static_cast<int>(p.z);
    DebugMsg(first, x, y, z);
    for (int i = 0; i < 9; ++i)
        DebugMsg(repeated, x, y, z);
}

// Makes the handle's script from the trigger's child script and stores it in the script-object word;
// the script object, or none (no child script, or the class could not be made).
BSObject* BindScript(BSGO_Basic& handle, TriggerObject* trigger, int scriptWord) {
    const char* childScript = trigger ? trigger->GetChildScript() : nullptr;
    // An empty name counts as no name. The creators repeat this pair of tests after a null result,
    // so that only a trigger without a name gets the missing-script lines; a named class that
    // could not be made does not.
    if (!childScript || !*childScript) return nullptr;
    BSObject* script = nullptr;
    // The handle is passed in, so it must already hold its object and starting values. The local
    // pointer starts null and decides the rest: if no script comes back, the handle's script word
    // keeps its old value.
    CreateBSObject(childScript, &handle.m_pScriptObject, &handle, trigger, &script);
    if (script) handle.SetScriptWord(scriptWord, ScriptWord(script));
    return script;
}

void StartScript(BSObject* script, int startArgument, bool immediate) {
    // A null script is accepted, so callers need no test of their own. Of the creators that start
    // scripts through here, only CreateDestructable asks for the event to be handled at once.
    if (script) BSObjectTriggerEvent(script, CREATION_EVENT_START, StartData(startArgument), nullptr, immediate);
}

// The mesh box of a static object: the mesh's basis and centre as a box, a tank's narrowed. Both
// boxes come from the volume pool; false (nothing taken) when it has none left.
bool MakeMeshBox(CStaticObject& object, bool tank) {
    CVolBox* local = AllocateBoxVolume();
    CVolBox* world = AllocateBoxVolume();
    // The boxes are useful only as a pair, so one without the other is given back. At least one of
    // the two pointers is null here, which means FreeBoxVolume has to accept null.
    if (!local || !world) {
        FreeBoxVolume(local);
        FreeBoxVolume(world);
        return false;
    }
    CVector3 axis[3];
    CVector3 centre(0.0f, 0.0f, 0.0f);
    if (object.m_pMesh) {
        object.m_pMesh->GetBasis(axis[0], axis[1], axis[2]);
        object.m_pMesh->GetCenter(centre);
    }
    float extent[3];
    const CVector3 unit[3] = {CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f)};
    for (int i = 0; i < 3; ++i) {
        // The mesh basis carries direction and size together. Its length becomes the half size and
        // the rest a unit axis: (0, 3, 0) gives a half size of 3 along (0, 1, 0).
        extent[i] = axis[i].Length();
        // An axis of no length keeps its unit direction: a box without axes would meet every line.
        axis[i] = extent[i] > 0.0f ? axis[i] * (1.0f / extent[i]) : unit[i];
    }
    if (tank) {
        // The centre moves by the full extents, so both shifts must come before the narrowing.
        // With extents 2, 3 and 4 the centre goes up 0.4 in y and down 0.3 in z, and the half
        // sizes then become 1.8, 2.4 and 3.8.
        centre.y += 0.1f * extent[2];
        centre.z -= 0.1f * extent[1];
        extent[0] *= 0.9f;
        extent[1] *= 0.8f;
        extent[2] *= 0.95f;
    }
    for (CVolBox* box : {local, world}) {
        for (int i = 0; i < 3; ++i) {
            box->SetHalfSize(i, extent[i]);
            box->SetAxis(i, axis[i]);
        }
        box->SetCenter(centre);
    }
    // Types 3 and 0 share one local and one world box, so an object holds two pool boxes and not
    // four. Code that frees them must take each pointer from one type only, or a box would go back
    // twice.
    object.SetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3, local);
    object.SetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_0, local);
    object.SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_3, world);
    object.SetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0, world);
    return true;
}

// Gives a static object's volumes back to the volume pool and forgets them.
void ReleaseMeshBox(CStaticObject& object) {
    // The pointers are read before the slots are cleared, because afterwards nothing leads back to
    // the boxes. Reading type 3 alone is enough, as MakeMeshBox puts the same boxes under type 0.
    IVolume* local = object.GetLocalBoundingVolume(ISceneNode::VOLUME_TYPE_3);
    IVolume* world = object.GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_3);
    for (ISceneNode::EVolumeType type : {ISceneNode::VOLUME_TYPE_0, ISceneNode::VOLUME_TYPE_3}) {
        object.SetLocalBoundingVolume(type, nullptr);
        object.SetWorldBoundingVolume(type, nullptr);
    }
    FreeBoxVolume(local);
    // If the local and the world slot hold the same volume, it must be given back only once.
    if (world != local) FreeBoxVolume(world);
}

// The canister keys, computed at their first use.
bool IsCanister(u32 childType) {
    static const u32 keys[3] = {GetStringCRC("1_global_Canister_Large"), GetStringCRC("1_global_Canister_Medium"),
                                GetStringCRC("1_global_Canister_Small")};
    return childType == keys[0] || childType == keys[1] || childType == keys[2];
}

EClsnId SoldierCollisionId(const TriggerObject& trigger) {
    // An unknown team is reported but does not stop the creation: the soldier is still made, with
    // collision id -1.
    switch (trigger.GetInt("Team")) {
    case 0: return static_cast<EClsnId>(7);
    case 1: return static_cast<EClsnId>(5);
    case 2: return static_cast<EClsnId>(2);
    default: DebugMsg("Unknown team affiliation\n"); return static_cast<EClsnId>(-1);
    }
}

// The collision volume of a trigger by its "ProximityType", placed by the trigger's matrix; none for
// other types and when the volume pool is empty (reported).
IVolume* MakeTriggerVolume(const TriggerObject& trigger, const CMatrix& m) {
    const int type = trigger.GetInt("ProximityType");
    if (type == 0) {
        CVolSphere* sphere = AllocateSphereVolume();
        if (!sphere) return nullptr;
        // The sphere is described around the origin with Proximity1 as its radius, and the
        // trigger's matrix then carries it to its place. The pool object receives only the
        // transformed copy.
        const CVolSphere local(CVector3(0.0f, 0.0f, 0.0f), trigger.GetFloat("Proximity1"));
        sphere->TransformedCopy(local, m);
        return sphere;
    }
    if (type == 2) {
        CVolBox* box = AllocateBoxVolume();
        if (!box) return nullptr;
        CVolBox local;
        // Half extents are magnitudes: a negative field would turn the box inside out.
        local.SetHalfSize(0, std::fabs(0.5f * trigger.GetFloat("Proximity1")));
        // The fields are full sizes and are halved here, and they do not follow the axis order:
        // Proximity3 sizes axis 1 and Proximity2 axis 2. With Proximity1 = 4, Proximity2 = 6 and
        // Proximity3 = -2 the half sizes are 2, 1 and 3.
        local.SetHalfSize(1, std::fabs(0.5f * trigger.GetFloat("Proximity3")));
        local.SetHalfSize(2, std::fabs(0.5f * trigger.GetFloat("Proximity2")));
        local.SetAxis(0, CVector3(1.0f, 0.0f, 0.0f));
        local.SetAxis(1, CVector3(0.0f, 1.0f, 0.0f));
        local.SetAxis(2, CVector3(0.0f, 0.0f, 1.0f));
        box->TransformedCopy(local, m);
        return box;
    }
    return nullptr;
}

} // namespace object_creation_detail

using namespace object_creation_detail;

void ObjectCreationSetBotHooks(const SObjectCreationBotHooks& hooks) {
    g_botHooks = hooks;
}

const SObjectCreationBotHooks& ObjectCreationGetBotHooks() {
    return g_botHooks;
}

CBotObject* ObjectCreationBotAt(int index) {
    return g_botHooks.botAt ? g_botHooks.botAt(index) : nullptr;
}

// --- dispatch ---------------------------------------------------------------------------------------------

SCreatedObject CreateObject(TriggerObject* trigger, int startArgument, int binding, u32 childType, int playerIndex) {
    // At most one of handle, particles and projector is filled, according to the binding. A null
    // trigger or an unknown binding gives the empty result without a message, so callers must test
    // the member they expect.
    SCreatedObject made;
    if (!trigger) return made;
    switch (binding) {
    case BINDING_MECHANIC: made.handle = CreateMechanic(trigger, startArgument, childType, playerIndex); break;
    case BINDING_ENV_MOD_MECHANIC: made.handle = CreateEnvModMechanic(trigger, startArgument); break;
    case BINDING_ENEMY: made.handle = CreateEnemy(trigger, startArgument, childType); break;
    case BINDING_POWERUP: made.handle = CreatePowerup(trigger, startArgument, childType); break;
    case BINDING_PARTICLES_1:
    case BINDING_PARTICLES_2:
    case BINDING_PARTICLES_3: {
        // The first particle binding gives system 1 and the others follow by their distance from
        // it, so the order of the binding constants must stay in step with eParticleSystem.
        made.particles = CPSManager::Create(trigger, childType, true,
                                            static_cast<eParticleSystem>(binding - BINDING_PARTICLES_1 + 1));
        break;
    }
    case BINDING_PROJECTOR: {
        made.projector = CProjector::Create(childType, true);
        if (made.projector) {
            CMatrix m;
            trigger->GetMatrix(m);
            made.projector->SetTMLocalToWorld(m);
        }
        break;
    }
    case BINDING_ANIMATED_MECHANIC: made.handle = CreateBasicAnimatedMech(trigger, startArgument, childType); break;
    default: break;
    }
    return made;
}

BSGO_Basic* CreateMechanic(TriggerObject* trigger, int startArgument, u32 childType, int playerIndex) {
    // Player starts and restarts place an existing player instead of making an object. The start
    // argument is dropped on this path: CreatePlayer sends its start event without data.
    if (childType == PLAYER_START_CHILD_TYPE || childType == PLAYER_RESTART_CHILD_TYPE)
        return CreatePlayer(trigger, playerIndex);
    return CreateDestructable(trigger, startArgument, childType);
}

BSGO_Basic* CreateEnvModMechanic(TriggerObject* trigger, int startArgument) {
    return CreateCollisionVolume(trigger, startArgument);
}

BSGO_Basic* CreatePowerup(TriggerObject* trigger, int startArgument, u32 childType) {
    // Powerups are plain destructables here, so the canister types that CreateDestructable refuses
    // give null as powerups too.
    return CreateDestructable(trigger, startArgument, childType);
}

BSGO_Basic* CreateEnemy(TriggerObject* trigger, int startArgument, u32 childType) {
    // The co-op program has no bots: every enemy trigger asks for a soldier.
    if (IsCoopProgram()) return CreateGerman(trigger, startArgument, childType, true, nullptr);
    BSGO_Basic* made = nullptr;
    const char* childScript = trigger ? trigger->GetChildScript() : nullptr;
    // Only the exact name BOT3 asks for bots. If no bot creator is hooked in, such a trigger makes
    // nothing and does not fall back to a soldier.
    if (childScript && std::strcmp(childScript, "BOT3") == 0) {
        if (g_botHooks.createBots) made = g_botHooks.createBots(trigger);
    } else {
        made = CreateGerman(trigger, startArgument, childType, true, nullptr);
    }
    // Runs after both branches, even when nothing was made, but not in the co-op program, which
    // has returned above.
    if (g_botHooks.botSetup) g_botHooks.botSetup();
    return made;
}

// --- soldiers -----------------------------------------------------------------------------------------------

bool SpawnSeenByAPlayer(const TriggerObject& trigger) {
    // Works in two steps: is the line from any player's eye to the spawn point open, and if so,
    // does any player's view contain a sphere around it? The steps are not paired by player. An
    // open line for one and a view that contains the sphere for the other also count as seen,
    // which errs towards holding the soldier back.
    constexpr float kEyeRaise = 0.6f, kSphereRaise = 0.3f, kSphereRadius = 1.2f;
    CPlayerObject* players[2] = {g_scene.GetPlayer(0), g_scene.GetPlayer(1)};
    CVector3 spawn;
    trigger.GetPosition(spawn);
    spawn.z += kEyeRaise;
    // Before both players are placed (the level's triggers start first) their views are unknown:
    // the soldier waits for the first frame that can tell.
    if (!players[0] || !players[1]) return true;
    bool anyLineOpen = false;
    for (CPlayerObject* player : players) {
        CVector3 eye;
        player->GetPosition(eye);
        eye.z += kEyeRaise;
        // A true result from the filter means that the environment blocks the line, hence the
        // negation. The player is passed along with its own eye position.
        if (!g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(eye, spawn, player, nullptr)) anyLineOpen = true;
    }
    if (!anyLineOpen || !g_pDrawContext) return false;
    // The spawn height was already raised by 0.6, so the centre lies 0.9 above the trigger. With
    // the radius of 1.2 the sphere reaches from 0.3 below the trigger to 2.1 above it.
    const CVolSphere sphere(CVector3(spawn.x, spawn.y, spawn.z + kSphereRaise), kSphereRadius);
    return players[0]->ViewContains(sphere, *g_pDrawContext) || players[1]->ViewContains(sphere, *g_pDrawContext);
}

BSGO_Soldier* CreateGerman(TriggerObject* trigger, int startArgument, u32 childType, bool queueIfFull, bool* deferred) {
    if (!trigger) return nullptr;
    // In co-op an enemy that would appear in a player's sight is made later, out of sight (team 1
    // fights beside the players and comes at once; a restored game puts back what it saved).
    if (g_bCoopMultiplayer && trigger->GetInt("Team") != 1 && !g_GameSettings.SerializingIn() &&
        SpawnSeenByAPlayer(*trigger)) {
        if (queueIfFull) {
            CVector3 at;
            trigger->GetPosition(at);
            DebugMsg("co-op: soldier at (%.2f, %.2f, %.2f) held back out of the players' sight\n",
                     static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z));
            QueueCreateGerman(trigger, startArgument, childType);
        }
        // The flag is set only when the soldier is held back for being in sight, never for a full
        // cap or a failed allocation, and it is never set to false here. A caller that passes it
        // must clear it first.
        if (deferred) *deferred = true;
        return nullptr;
    }
    // The count is tested before it is raised. With a cap of 8, a count of 7 still passes and
    // becomes 8, and the next soldier is queued or refused. The cap starts at 0, so no soldier is
    // made until it is set.
    if (g_numActiveSoldiers >= g_maxActiveSoldiers) {
        if (queueIfFull) QueueCreateGerman(trigger, startArgument, childType);
        return nullptr;
    }
    BSGO_Soldier* handle = new BSGO_Soldier();
    if (!handle) {
        DebugMsg("CreateGerman: no soldier handle left; soldier 0x%08x not made\n", childType);
        return nullptr;
    }
    CAnimObject* anim = g_AnimObjFactory.AllocateObject(childType, OBJECT_CLASS_SOLDIER);
    // The object is checked again after the request by class. Anything that is not a soldier goes
    // back to the factory, and the handle is deleted with it.
    CSoldierObject* soldier = anim ? anim->AsSoldierObject() : nullptr;
    if (!soldier) {
        DebugMsg("CreateGerman: the factory has no soldier 0x%08x; none made\n", childType);
        if (anim) g_AnimObjFactory.ReleaseObject(anim);
        delete handle;
        return nullptr;
    }
    // From here on no step returns early, so the count and the list entry never have to be undone.
    // A new failure exit must come before this line or reverse both.
    ++g_numActiveSoldiers;
    AddObjectToList(handle, &g_pGermanList);

    soldier->SetCollisionId(SoldierCollisionId(*trigger));
    const u32 slot0 = trigger->GetCRC("WeaponSlot1");
    // Only the first weapon has a fallback for a zero key; the keys of the other slots are passed
    // on as they are.
    soldier->AddWeapon(0, static_cast<int>(slot0 ? slot0 : SOLDIER_DEFAULT_WEAPON), SOLDIER_WEAPON_ROUNDS);
    soldier->AddWeapon(1, static_cast<int>(trigger->GetCRC("WeaponSlot2")), SOLDIER_WEAPON_ROUNDS);
    soldier->AddWeapon(2, static_cast<int>(trigger->GetCRC("WeaponSlot3")), SOLDIER_WEAPON_ROUNDS);
    soldier->AddWeapon(2, static_cast<int>(trigger->GetCRC("GrenadeSlot")), SOLDIER_WEAPON_ROUNDS);
    if (const u32 prop = trigger->GetCRC("Prop")) {
        char point[] = "JO_prop";
        soldier->AttachObject(static_cast<int>(prop), point, 0);
    }

    CMatrix m;
    trigger->GetMatrix(m);
    soldier->Reset();
    soldier->SetPosition(m.GetPos());
    float ax = 0.0f, ay = 0.0f, az = 0.0f;
    m.ToEulerXYZ(ax, ay, az);
    // Of the trigger's matrix only the position and the turn about z reach the soldier. Any tilt
    // of the trigger is dropped, so the soldier is not placed leaning.
    soldier->Yaw(az);
    g_scene.Add(*soldier);
    handle->SetSoldier(soldier);
    handle->m_proximity = _ProximityData();
    // The health and state words are written before the script is bound and started. Written
    // later, they would overwrite what the script's start event may already have stored there.
    handle->SetScriptFloat(BSGO_WORD_HEALTH, trigger->GetHitPoints());
    handle->SetScriptWord(BSGO_SOLDIER_WORD_10, 1);
    for (int word = 11; word <= 14; ++word)
        handle->SetScriptWord(word, 0);
    handle->SetScriptWord(BSGO_SOLDIER_WORD_15, 2);

    if (BSObject* script = BindScript(*handle, trigger, BSGO_SOLDIER_WORD_SCRIPT)) {
        soldier->SetScript(script);
        StartScript(script, startArgument, false);
    } else if (!trigger->GetChildScript() || !*trigger->GetChildScript()) {
        ReportNoChildScript("SOON TO BE ERROR! Soldier at x: %d  y: %d  z: %d  has no child script.  Thats bad\n",
                            "(repeated for importance)! Soldier at x: %d  y: %d  z: %d  has no child script.  Thats bad\n",
                            *trigger);
    }

    soldier->InitAI();
    soldier->SetCurrentWeapon(0, 0, false);
    soldier->SetUpperTranslation(CVector3(0.0f, 0.0f, 1.0f));
    // Read as radians, the two values for x are -70 and 90 degrees, and those for z are -20 and
    // 20.
    soldier->SetUpperXAngleDifference(-1.2217306f, 1.5707964f);
    soldier->SetUpperZAngleDifference(-0.34906590f, 0.34906590f);
    ForceUpdateProximityTriggerStatus(handle, false);
    return handle;
}

// --- animated mechanics, collision volumes, destructables ---------------------------------------------------

BSGO_Anim* CreateBasicAnimatedMech(TriggerObject* trigger, int startArgument, u32 childType) {
    // Follows the soldier's path without a cap, a queue, weapons or AI setup. No health word is
    // written either, so the trigger's hit points have no effect on these objects.
    if (!trigger) return nullptr;
    BSGO_Anim* handle = new BSGO_Anim();
    if (!handle) {
        DebugMsg("CreateBasicAnimatedMech: no handle left; 0x%08x not made\n", childType);
        return nullptr;
    }
    CAnimObject* anim = g_AnimObjFactory.AllocateObject(childType, OBJECT_CLASS_ANIM);
    if (!anim) {
        DebugMsg("CreateBasicAnimatedMech: the factory has no animated object 0x%08x; none made\n", childType);
        delete handle;
        return nullptr;
    }
    AddObjectToList(handle, &g_pAnimatedMechList);
    CMatrix m;
    trigger->GetMatrix(m);
    anim->Reset();
    anim->SetPosition(m.GetPos());
    float ax = 0.0f, ay = 0.0f, az = 0.0f;
    m.ToEulerXYZ(ax, ay, az);
    anim->Yaw(az);
    g_scene.Add(*anim);
    handle->SetAnimObject(anim);
    handle->m_proximity = _ProximityData();
    if (BSObject* script = BindScript(*handle, trigger, BSGO_ANIM_WORD_SCRIPT)) {
        anim->SetScript(script);
        StartScript(script, startArgument, false);
    } else if (!trigger->GetChildScript() || !*trigger->GetChildScript()) {
        ReportNoChildScript("SOON TO BE ERROR! Animated Mech at x: %d y: %d z: %d has no child script. Thats bad\n",
                            "(repeated for importance)! Animated Mech at x: %d y: %d z: %d has no child script. Thats bad\n",
                            *trigger);
    }
    return handle;
}

namespace object_creation_detail {

// Collision volumes, destructables and hierarchy roots share these texts, so a tank without a
// child script is also reported as a mechanic.
constexpr const char* kMechanicNoScript =
    "SOON TO BE ERROR! Mechanic at x: %d  y: %d  z: %d  has no child script.  Thats bad\n";
constexpr const char* kMechanicNoScriptAgain =
    "(repeated for importance)! Mechanic at x: %d  y: %d  z: %d  has no child script.  Thats bad\n";

} // namespace object_creation_detail

static_assert(sizeof(CCollisionVolume) <= BSGO_ENVMOD_ELEMENT_BYTES, "a collision volume fits its pool element");
// The node is built by placement new in a raw pool element, which therefore has to be aligned for
// the class. This holds the class to 16 bytes, and the pool has to supply that alignment.
static_assert(alignof(CCollisionVolume) <= 16);

BSGO_Destructable* CreateCollisionVolume(TriggerObject* trigger, int startArgument) {
    if (!trigger) return nullptr;
    BSGO_Destructable* handle = new BSGO_Destructable();
    if (!handle) {
        DebugMsg("CreateCollisionVolume: no handle left; none made\n");
        return nullptr;
    }
    void* element = AllocateEnvModMechanic();
    if (!element) {
        DebugMsg("CreateCollisionVolume: no collision volume left; none made\n");
        delete handle;
        return nullptr;
    }
    CMatrix m;
    trigger->GetMatrix(m);
    IVolume* volume = MakeTriggerVolume(*trigger, m);
    const int type = trigger->GetInt("ProximityType");
    // A null volume has two meanings. For types 0 and 2 the volume pool was empty and the creation
    // is given up; for other types no volume is intended, and the node is initialised with null.
    if (!volume && (type == 0 || type == 2)) {
        DebugMsg("CreateCollisionVolume: no volume left for the trigger; none made\n");
        FreeEnvModMechanic(element);
        delete handle;
        return nullptr;
    }
    // Built only after the last failure exit, so the exits above can return the raw element
    // without running a destructor. The node must later be destroyed explicitly before its element
    // is freed.
    CCollisionVolume* node = new (element) CCollisionVolume();
    node->Init(volume, m, static_cast<EClsnId>(CREATION_CLSN_COLLISION_VOLUME));
    AddObjectToList(handle, &g_pBoxList);
    g_scene.Add(*node);
    handle->SetSceneNode(node);
    handle->m_proximity = _ProximityData();
    handle->SetScriptFloat(BSGO_WORD_HEALTH, trigger->GetHitPoints());
    if (BSObject* script = BindScript(*handle, trigger, BSGO_DESTRUCTABLE_WORD_SCRIPT)) {
        node->SetScript(script);
        StartScript(script, startArgument, false);
    } else if (!trigger->GetChildScript() || !*trigger->GetChildScript()) {
        ReportNoChildScript(kMechanicNoScript, kMechanicNoScriptAgain, *trigger);
    }
    return handle;
}

BSGO_Destructable* CreateDestructable(TriggerObject* trigger, int startArgument, u32 childType) {
    // Canister types give null without a message, so a null result from here does not always mean
    // that something ran out.
    if (!trigger || IsCanister(childType)) return nullptr;
    BSGO_Destructable* handle = new BSGO_Destructable();
    if (!handle) {
        DebugMsg("CreateDestructable: no handle left; 0x%08x not made\n", childType);
        return nullptr;
    }
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(static_cast<int>(childType), -1, nullptr);
    if (!object) {
        DebugMsg("CreateDestructable: the factory has no object 0x%08x; none made\n", childType);
        delete handle;
        return nullptr;
    }
    CMatrix m;
    trigger->GetMatrix(m);
    // The whole matrix is taken over, so unlike soldiers and animated mechanics a destructable
    // keeps the trigger's tilt.
    object->SetTMLocalToWorld(m);
    if (!MakeMeshBox(*object, false)) {
        DebugMsg("CreateDestructable: no volume left for 0x%08x; none made\n", childType);
        CStaticObjectFactory::DeallocateStaticObject(object);
        delete handle;
        return nullptr;
    }
    object->Init();
    AddObjectToList(handle, &g_pBoxList);
    g_scene.Add(*object);
    handle->SetSceneNode(object);
    handle->m_proximity = _ProximityData();
    // Only a missing field falls back to 1. A field that is present is used as it reads, so a
    // stored 0 is not replaced.
    handle->SetScriptFloat(BSGO_WORD_HEALTH, trigger->HasField("HitPoints") ? trigger->GetHitPoints() : 1.0f);
    if (BSObject* script = BindScript(*handle, trigger, BSGO_DESTRUCTABLE_WORD_SCRIPT)) {
        object->SetScript(script);
        StartScript(script, startArgument, true);
    } else if (!trigger->GetChildScript() || !*trigger->GetChildScript()) {
        ReportNoChildScript(kMechanicNoScript, kMechanicNoScriptAgain, *trigger);
    }
    ForceUpdateProximityTriggerStatus(handle, true);
    return handle;
}

// --- players ---------------------------------------------------------------------------------------------

BSGO_Player* CreatePlayer(TriggerObject* trigger, int playerIndex) {
    if (!trigger) return nullptr;
    // The index is checked before the array is read, and a valid slot can still be empty. Both
    // cases end in the same message.
    CPlayerObject* player = playerIndex >= 0 && playerIndex < MAX_LOOP_PLAYERS ? g_pPlayers[playerIndex] : nullptr;
    if (!player) {
        DebugMsg("CreatePlayer: no player %d to place\n", playerIndex);
        return nullptr;
    }
    CMatrix m;
    trigger->GetMatrix(m);
    player->SetTMLocalToWorld(m);
    // The handle is a member of the player, so nothing is allocated or listed here. The returned
    // pointer lives as long as the player and must not be deleted.
    BSGO_Player& handle = player->m_bsgoPlayer;
    handle.SetPlayer(player);
    handle.m_proximity = _ProximityData();
    float health = trigger->GetHitPoints();
    // In multiplayer the settings' maximum health replaces the trigger's hit points. The index
    // needs this second test because humanPlayers is bounded by MAX_PLAYERS, while the check above
    // used MAX_LOOP_PLAYERS.
    if (g_bInMultiplayerMode && playerIndex < MAX_PLAYERS && g_GameSettings.Data())
        health = static_cast<float>(g_GameSettings.Data()->humanPlayers[playerIndex].maxHealth);
    handle.SetScriptFloat(BSGO_WORD_HEALTH, health);
    if (BSObject* script = BindScript(handle, trigger, BSGO_PLAYER_WORD_SCRIPT)) {
        player->SetScript(script);
        BSObjectTriggerEvent(script, CREATION_EVENT_START, nullptr, nullptr, g_bInMultiplayerMode != 0);
    }
    player->InitAI();
    return &handle;
}

// --- hierarchical objects ------------------------------------------------------------------------------

BSGO_Tank* CreateRootHierObject(TriggerObject* trigger, int startArgument, int, u32 childType) {
    if (!trigger) return nullptr;
    BSGO_Tank* handle = new BSGO_Tank();
    if (!handle) {
        DebugMsg("CreateRootHierObject: no handle left; 0x%08x not made\n", childType);
        return nullptr;
    }
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(static_cast<int>(childType), 0, nullptr);
    CHierObject* hier = object ? object->AsHierObject() : nullptr;
    if (!hier) {
        DebugMsg("CreateRootHierObject: the factory has no hierarchy object 0x%08x; none made\n", childType);
        if (object) CStaticObjectFactory::DeallocateStaticObject(object);
        delete handle;
        return nullptr;
    }
    CMatrix m;
    trigger->GetMatrix(m);
    hier->SetTMLocalToWorld(m);
    // Null for a hierarchy that is not a tank. The result decides twice: whether the mesh box is
    // narrowed, and whether weapons, collision id and AI are set up below.
    CTankObject* tank = hier->AsHierTankObject();
    if (!MakeMeshBox(*hier, tank != nullptr)) {
        DebugMsg("CreateRootHierObject: no volume left for 0x%08x; none made\n", childType);
        CStaticObjectFactory::DeallocateStaticObject(hier);
        delete handle;
        return nullptr;
    }
    // The root is passed as its own root with index 0. That is why part 0 means the root itself
    // when parts are looked up later.
    hier->Init(hier, 0, 0, 0, m.GetPos());
    AddObjectToList(handle, &g_pTankList);
    g_scene.Add(*hier);
    handle->SetHierObject(hier);
    handle->m_proximity = _ProximityData();
    handle->SetScriptFloat(BSGO_WORD_HEALTH, trigger->GetHitPoints());
    // Without a child script the root lives without a script rather than failing a class lookup.
    if (BSObject* script = BindScript(*handle, trigger, BSGO_TANK_WORD_SCRIPT)) {
        hier->SetScript(script);
        StartScript(script, startArgument, false);
    } else if (!trigger->GetChildScript() || !*trigger->GetChildScript()) {
        ReportNoChildScript(kMechanicNoScript, kMechanicNoScriptAgain, *trigger);
    }
    if (tank) {
        tank->SetCollisionId(static_cast<EClsnId>(CREATION_CLSN_TANK));
        tank->AddWeapon(0, trigger->GetCRC("WeaponSlot1"));
        tank->AddWeapon(1, trigger->GetCRC("WeaponSlot2"));
        tank->AddWeapon(2, trigger->GetCRC("WeaponSlot3"));
        tank->InitAI();
    }
    ForceUpdateProximityTriggerStatus(handle, true);
    return handle;
}

CHierObject* CreateSubHierObject(CHierObject* root, int index, int b, int c, int, u32 typeKey) {
    if (!root) return nullptr;
    // A part has no handle of its own and shares the root's script. The root's script must
    // therefore be bound before its parts are made, or they keep a null script.
    BSObject* script = root->GetScriptObject();
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(static_cast<int>(typeKey), index, nullptr);
    CHierObject* sub = object ? object->AsHierObject() : nullptr;
    if (!sub) {
        DebugMsg("CreateSubHierObject: the factory has no part 0x%08x/%d; none made\n", typeKey, index);
        if (object) CStaticObjectFactory::DeallocateStaticObject(object);
        return nullptr;
    }
    // The root and not the part decides on the narrowing, so every part of a tank gets the tank's
    // proportions.
    if (!MakeMeshBox(*sub, root->AsHierTankObject() != nullptr)) {
        DebugMsg("CreateSubHierObject: no volume left for 0x%08x/%d; none made\n", typeKey, index);
        CStaticObjectFactory::DeallocateStaticObject(sub);
        return nullptr;
    }
    sub->SetScript(script);
    sub->Init(root, index, b, c, CVector3(0.0f, 0.0f, 0.0f));
    return sub;
}

CHierObject* CreateSubHierAnimObject(CHierObject* root, int index, int b, int c, int, u32 staticTypeKey,
                                     u32 animTypeKey) {
    if (!root) return nullptr;
    BSObject* script = root->GetScriptObject();
    // The animated object is taken first, so a failure of the static part below has to release it
    // as well. No mesh box is made for this kind of part.
    CAnimObject* anim = g_AnimObjFactory.AllocateObject(animTypeKey, OBJECT_CLASS_ANIM);
    if (!anim) {
        DebugMsg("CreateSubHierAnimObject: the factory has no animated object 0x%08x; none made\n", animTypeKey);
        return nullptr;
    }
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(static_cast<int>(staticTypeKey), index, nullptr);
    CHierObject* sub = object ? object->AsHierObject() : nullptr;
    const StaticObjectTemplate* t = CStaticObjectFactory::FindTemplate(static_cast<int>(staticTypeKey), index);
    // AsHierObject proves only that the object is a hierarchy part. The static_cast below is
    // unchecked, so the template's flag is what makes it valid; without this test a plain part
    // would be used as an animated one.
    if (!sub || !t || !(t->kindFlags & STATIC_OBJECT_KIND_ANIMATED_PART)) {
        DebugMsg("CreateSubHierAnimObject: the factory has no animated part 0x%08x/%d; none made\n", staticTypeKey,
                 index);
        if (object) CStaticObjectFactory::DeallocateStaticObject(object);
        g_AnimObjFactory.ReleaseObject(anim);
        return nullptr;
    }
    // The template says the sub-object was built as an animated sub-object.
    CHierAnimObject* part = static_cast<CHierAnimObject*>(sub);
    part->SetScript(script);
    g_scene.Add(*anim, root);
    part->Init(root, index, b, c, CVector3(0.0f, 0.0f, 0.0f), anim);
    return part;
}

void SwapHierObject(CHierObject* root, int subIndex, int variant) {
    BSObject* script = root ? root->GetScriptObject() : nullptr;
    // The trigger is reached through the root's script, so a root without a script cannot swap
    // parts and the call does nothing. The trigger's child type then selects the template family,
    // and the variant picks mesh and motion data within it.
    TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
    CHierObject* sub = root ? root->GetSubObject(subIndex) : nullptr;
    if (!trigger || !sub) return;
    const int type = static_cast<int>(trigger->GetChildType());
    sub->SwapOut(CStaticObjectFactory::GetStaticMesh(type, variant), CStaticObjectFactory::GetMotionData(type, variant));
}

void DestroySubHierObject(CHierObject* root, int subIndex) {
    // Entry 0 is the root itself, which only its handle's destruction may end.
    if (subIndex == 0) {
        DebugMsg("DestroySubHierObject: part 0 is the root; not destroyed\n");
        return;
    }
    if (CHierObject* sub = root ? root->GetSubObject(subIndex) : nullptr) sub->CleanUp();
}

// --- thrown objects -------------------------------------------------------------------------------------

CThrownObject* CreateSpecialThrownObject(TriggerObject* trigger, u32 typeKey, int startArgument) {
    CStaticObject* object = CStaticObjectFactory::AllocateStaticObject(static_cast<int>(typeKey), -1, nullptr);
    if (!object) return nullptr;
    CThrownObject* thrown = object->AsThrownObject();
    if (!thrown) {
        DebugMsg("CreateSpecialThrownObject: object 0x%08x is not a thrown object\n", typeKey);
        CStaticObjectFactory::DeallocateStaticObject(object);
        return nullptr;
    }
    // The trigger's matrix is not used here, so the caller has to place the object. It is put into
    // the scene before any script exists and stays there even if the steps below fail.
    thrown->Init();
    thrown->SetCollisionId(static_cast<EClsnId>(CREATION_CLSN_THROWN));
    g_scene.Add(*thrown);
    const char* childScript = trigger ? trigger->GetChildScript() : nullptr;
    // A handle is made only when there is a script for it to carry. Past this line the trigger
    // cannot be null, because the name came from it.
    if (!childScript || !*childScript) return thrown;
    BSGO_Destructable* handle = new BSGO_Destructable();
    if (!handle) {
        DebugMsg("CreateSpecialThrownObject: no handle left; 0x%08x has no script\n", typeKey);
        return thrown;
    }
    handle->SetSceneNode(thrown);
    handle->m_proximity = _ProximityData();
    handle->SetScriptFloat(BSGO_WORD_HEALTH, trigger->GetHitPoints());
    if (BSObject* script = BindScript(*handle, trigger, BSGO_DESTRUCTABLE_WORD_SCRIPT)) {
        thrown->SetScript(script);
        StartScript(script, startArgument, false);
    } else {
        // This handle is in no list, so the script would be the only way back to it. Without a
        // script it has to be deleted here or it would be lost.
        delete handle;
    }
    return thrown;
}

void DeleteSpecialThrownObject(CThrownObject* object) {
    if (!object) return;
    object->CleanUp();
    if (BSObject* script = object->m_pScriptObject) {
        // The links between object, handle and script are cut before anything is deleted, so that
        // neither the handle's destructor nor the script's destruction follows a pointer to
        // something already gone.
        object->m_pScriptObject = nullptr;
        BSGO_Basic* handle = script->m_pGameObject.Get();
        if (handle) {
            handle->m_pScriptObject = nullptr;
            // The cast is unchecked and holds because CreateSpecialThrownObject gives its objects
            // this handle type only. An object whose script belongs to another kind of handle must
            // not be passed in.
            delete static_cast<BSGO_Destructable*>(handle);
        }
        DestroyBSObject(script);
    }
    // Comes last because the script, and through it the handle, is found by way of the object.
    CStaticObjectFactory::DeallocateStaticObject(object);
}
