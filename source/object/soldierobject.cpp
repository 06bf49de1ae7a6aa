// Soldiers: life cycle, the frame protocol, collisions and bumps, weapon slots.
#include "source/object/animobject.h"

#include "lib/prismanim/skeleton.h"
#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/compartment/compartment.h"
#include "source/display/light.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/surfacetype.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/volume/cdb_image.h"
#include "source/volume/collision.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "source/weapons/weaponparams.h"

#include <cmath>

namespace soldier_object {

// The class of a collision id for bump events: 0 soldiers, 1 players, 2 anything that bumps all.
int BumpClass(int id) {
    // Ids outside these cases give -1, which BumpType turns into no event. The id -1 itself is a
    // real case here and lands in class 2.
    switch (id) {
    case 2:
    case 13: return 0;
    case 1:
    case 5: return 1;
    case 7:
    case 25:
    case -1: return 2;
    default: return -1;
    }
}

} // namespace soldier_object

Norv::Character::Skeleton::Partition CSoldierObject::s_partitionLower;
Norv::Character::Skeleton::Partition CSoldierObject::s_partitionUpper;
Norv::Character::Skeleton::Partition CSoldierObject::s_partitionLipsynch;
// Joint count of the skeleton the body halves were built on, -1 until then. PartitionsFit compares
// a soldier against it before a half is used.
int CSoldierObject::s_partitionBones = -1;
int CSoldierObject::s_lipSyncBones = -1;
// Joint indices, not names, so they hold only for skeletons laid out like the one GrowArms first
// searched.
std::vector<int> CSoldierObject::s_hugeArmJoints;
bool CSoldierObject::s_bHugeArmJointsReady = false;
// Turns on the arm scaling in BeginUpdate, independently of the cheat.
bool g_bHulkArms = false;

namespace soldier_object {
// These two flags limit each mismatch message to one per reset; the tests behind them can fail
// again on every frame or state change.
bool g_partitionMismatchReported = false;
bool g_hugeArmsMismatchReported = false;
int g_hugeArmBones = -1;
} // namespace soldier_object

// Returns the class-wide data to its unbuilt state, so the next Init with a skeleton builds the
// partitions anew. Partitions, counts and report flags go together: a count left behind would
// describe a skeleton that is no longer in use. Until the rebuild PartitionsFit is false and
// states meant for a half play on the whole body.
void CSoldierObject::ResetClassPartitions() {
    s_partitionLower = Norv::Character::Skeleton::Partition();
    s_partitionUpper = Norv::Character::Skeleton::Partition();
    s_partitionLipsynch = Norv::Character::Skeleton::Partition();
    s_partitionBones = -1;
    s_lipSyncBones = -1;
    s_hugeArmJoints.clear();
    s_bHugeArmJointsReady = false;
    soldier_object::g_partitionMismatchReported = false;
    soldier_object::g_hugeArmsMismatchReported = false;
    soldier_object::g_hugeArmBones = -1;
}

// Only the number of joints is compared, not their names or order. It also answers false while the
// halves are unbuilt, which is the normal case in a co-op game.
bool CSoldierObject::PartitionsFit() const {
    return s_partitionLower.Initialized() && static_cast<int>(m_skeleton.GetJointCount()) == s_partitionBones;
}

bool CSoldierObject::LipSyncPartitionFits() const {
    return s_partitionLipsynch.Initialized() &&
           static_cast<int>(m_skeleton.GetJointCount()) == s_lipSyncBones;
}

// m_constraints works in storage that belongs to the soldier, so the capacities 96, 16 and 16 must
// agree with the sizes of the member arrays.
CSoldierObject::CSoldierObject()
    : m_constraints(m_worldConstraintStore, 96, m_characterConstraintStore, 16, m_touchedStore, 16),
      m_upperStateDone(this), m_lowerStateDone(this) {
    m_emitterMatrix.GetSlot(0);
    m_eyeMatrix.GetSlot(0);
    m_localAnimVolume.SetOwner(this);
    m_worldAnimVolume.SetOwner(this);
}

CSoldierObject::~CSoldierObject() {
    // The type-0 volumes are the soldier's own, not the sphere pool's.
    m_pLocalVolume = m_pWorldVolume = nullptr;
}

// Gives the script event for a bump, or -1 for none. Ids 2 and 13 are both class 0 and give
// kEventBumpSame; 2 and 5 give kEventBumpOther; 2 and 7 give kEventBumpAny. Outside the co-op
// program 31 counts as 2, so 31 against 1 gives kEventBumpOther.
int CSoldierObject::BumpType(int mine, int other) {
    // The ids above 30 are the versus set-up's and the bots'; `shooter_coop` never gives them out.
    if (!IsCoopProgram()) {
        if (mine > 30) mine = 2;
        if (other > 30) other = 2;
    }
    const int a = soldier_object::BumpClass(mine), b = soldier_object::BumpClass(other);
    // Tested ahead of class 2, so even an object that bumps all raises nothing against an id
    // without a class.
    if (a < 0 || b < 0) return -1;
    if (a == 2 || b == 2) return kEventBumpAny;
    return a == b ? kEventBumpSame : kEventBumpOther;
}

// The relation is not symmetric, so the argument order matters: team 0 is hostile to 1 and 2,
// while neither of them is hostile to 0. No team is hostile to itself.
bool CSoldierObject::IsHostileTeam(int team, int other) {
    switch (team) {
    case 0: return other == 1 || other == 2;
    case 1: return other == 2;
    case 2: return other == 1;
    default: return false;
    }
}

// --- life cycle -----------------------------------------------------------------------------------

void CSoldierObject::Init() {
    CAnimObject::Init();
    m_groundDetection = 1;
    InitFace();

    SetCollisionId(static_cast<EClsnId>(2));
    m_currentWeapon = 0;
    m_canBePushed = 1;
    for (SAttachPoint& a : m_attachPoints) a = SAttachPoint();
    // The slots are nulled, not destroyed. Weapons from an earlier use of the object must already
    // have gone through RemoveWeapons.
    for (CWeapon*& w : m_weapons) w = nullptr;

    m_paranoia = 0.0f;
    // Volume type 0 (`shooter_coop`: always the animated volumes of single play).
    if (g_bInMultiplayerMode && !IsCoopProgram()) {
        // The capsule is centred on the soldier's origin and reaches 0.9 up and down from it,
        // while the animated volume below is centred 0.9 above the origin.
        m_localCapsule = CVolCapsule(CVector3(0.0f, 0.0f, -0.5f), CVector3(0.0f, 0.0f, 0.5f), 0.4f);
        m_worldCapsule = m_localCapsule;
        m_pLocalVolume = &m_localCapsule;
        m_pWorldVolume = &m_worldCapsule;
    } else {
        // The cast assigns the sphere part alone, so the owner set in the constructor is kept. The
        // sphere spans heights from -0.3 to 2.1.
        static_cast<CVolSphere&>(m_localAnimVolume) = CVolSphere(CVector3(0.0f, 0.0f, 0.9f), 1.2f);
        m_localAnimVolume.Set(m_pLocationCollision);
        m_worldAnimVolume.TransformedCopy(m_localAnimVolume, m_tmLocalToWorld);
        m_pLocalVolume = &m_localAnimVolume;
        m_pWorldVolume = &m_worldAnimVolume;
    }
    // The small sphere covers the feet, from 0 to 0.6; the large one covers the body, from -0.1 to
    // 1.9. The world copies below still hold local coordinates until UpdateCollisionVolumes
    // transforms them.
    m_localSpheres[0] = CVolSphere(CVector3(0.0f, 0.0f, 0.3f), 0.3f);
    m_localSpheres[1] = CVolSphere(CVector3(0.0f, 0.0f, 0.9f), 1.0f);
    m_worldSpheres[0] = m_localSpheres[0];
    m_worldSpheres[1] = m_localSpheres[1];
    SetLocalBox(CVector3(-0.375f, -0.3f, 0.0f), CVector3(0.375f, 0.3f, 1.6f));

    // The eye: the soldier's axes, raised by the upper translation.
    m_eyeMatrix = m_tmLocalToWorld;
    // The offset is applied along the soldier's own axes, so the eye turns with the body. UpdateAI
    // rebuilds the matrix the same way.
    m_eyeMatrix.PreTranslate(m_upperTranslation);

    m_helmetChance = 40;
    m_helmetDamageScale = 0.75f;
    m_emitterValid = 0;
    m_emitterAttachPoint = 0;
    m_voiceHandle = -1;
    m_shadow.SetShadowCaster(this);
    m_shadowAlpha = 1.0f;
    m_bHeadTracksPlayer = false;
    m_mmgFiredThisFrame = 0;
    m_mmgObject = nullptr;
    m_hitWindow = 0.0f;
    m_hitCount = 0;
    m_headTransState = 0;

    // This weapon lives outside the four slots, so loops over m_weapons miss it and RemoveWeapons
    // destroys it separately.
    m_mmgWeapon = g_WeaponFactory.CreateWeapon(static_cast<int>(kMountedGunWeaponCrc), this, kMountedGunRounds);

    m_gunJoint = m_skeleton.FindJoint("JO_gun");
    m_propJoint = m_skeleton.FindJoint("JO_prop");
    InitAimModifiers();

    m_isJapanese = 1;
    m_turnAngleSpecified = 0;
    m_weaponsRemovedByFade = 0;
    m_locomotionInfo = SLocomotionInfo{};

    // The class partitions, from the first soldier with a skeleton. A co-op game sets up no body
    // halves; the lip-sync partition is set up in every game.
    const bool coopGame = IsCoopProgram() && g_bCoopMultiplayer;
    // A player's body builds its own halves (animatedplayer.cpp).
    if (!m_skeleton.GetData() || AsAnimatedPlayerObject()) return;
    // Built once for the class; later soldiers share the result, and PartitionsFit decides whether
    // they may use it.
    if (!coopGame && !s_partitionLower.Initialized()) {
        s_partitionLower.Initialize(&m_skeleton, 1, true);
        for (const char* joint : kLowerBodyJoints)
            s_partitionLower += joint;
        s_partitionUpper = ~s_partitionLower;
        s_partitionUpper.Initialize(&m_skeleton, 1, true);
        // Added after the complement is taken, so the upper half has the pelvis whether or not the
        // lower list names it.
        s_partitionUpper += "JO_pelvis";
        s_partitionBones = static_cast<int>(m_skeleton.GetJointCount());
    }
    if (!s_partitionLipsynch.Initialized()) {
        s_partitionLipsynch.Initialize(&m_skeleton, 2, false);
        for (const char* joint : {"JO_sneer_L", "JO_sneer_R", "JO_cheek_L", "JO_cheek_R", "JO_jaw", "JO_lip_L",
                                  "JO_lip_TL", "JO_lip_TM", "JO_lip_TR", "JO_lip_R", "JO_lip_BR", "JO_lip_BM",
                                  "JO_lip_BL"})
            s_partitionLipsynch += joint;
        // Kept apart from s_partitionBones because a co-op game skips the halves here but still
        // needs to check the lip-sync partition.
        s_lipSyncBones = static_cast<int>(m_skeleton.GetJointCount());
    }
}

// The doodad must be set up first, since InitAI2 asks it for the AI object.
void CSoldierObject::InitAI() {
    m_aiDoodad.Init(this);
    InitAI2();
}

void CSoldierObject::InitAI2() {
    CAISoldierObject* ai = m_aiDoodad.GetSoldierAIObject();
    m_pAIObject = ai;
    // A soldier without an AI object is allowed: m_pAIObject stays null and the frame methods test
    // for that.
    if (!ai) return;
    ai->SetSoldierObject(this);
    // Weapons handed out before the AI object existed are made known to it now; empty slots are
    // skipped.
    for (CWeapon* w : m_weapons)
        if (w) w->RegisterWithAI();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Soldiers are not standard-layout, but this build fixes their layout: the offset is the compiler's.
std::size_t CSoldierObject::LocomotionInfoOffset() {
    // The value shifts whenever a member ahead of m_locomotionInfo changes, so it is computed here
    // instead of being written down as a number.
    return offsetof(CSoldierObject, m_locomotionInfo);
}
#pragma GCC diagnostic pop

// Speed is horizontal distance per tick since the last commit: a move of 0.3 by 0.4 over 2 ticks
// gives 0.5 / 2 = 0.25. Height is ignored. It must run before CommitUpdate overwrites
// m_prevPosition, or the distance would be zero.
void CSoldierObject::UpdateLocomotionInfo() {
    const CVector3 position = m_tmLocalToWorld.GetPos();
    const float dx = position.x - m_prevPosition.x, dy = position.y - m_prevPosition.y;
    // A frame of zero ticks counts as one, which avoids a division by zero.
    const float ticks = m_lastFrameTicks > 0.0f ? m_lastFrameTicks : 1.0f;
    m_locomotionInfo.locomotionType = m_locomotionType;
    m_locomotionInfo.speed = std::sqrt(dx * dx + dy * dy) / ticks;
    m_locomotionInfo.heading = m_yaw;
    m_locomotionInfo.onFloor = m_onFloor ? 1 : 0;
}

// Tests the type-0 volume against the loaded compartments other than the given one and stops at
// the first contact. Without a scene, a world or a volume the answer is false.
bool CSoldierObject::IsInAnyOtherCompartment(int compartmentId) {
    CScene* scene = GetScene();
    CWorldObject* world = scene ? scene->GetWorld() : nullptr;
    if (!world || !GetWorldBoundingVolume(VOLUME_TYPE_0)) return false;
    // The first null ends the walk, so the loaded compartments must be numbered without gaps.
    for (int i = 0; CCompartment* compartment = world->GetLoadedCompartment(i); ++i) {
        if (compartment->GetIndex() == compartmentId) continue;
        CCollision test;
        test.SetNodes(this, compartment);
        test.SetVolumeType(VOLUME_TYPE_0);
        test.SetTestOnly(true);
        if (test.Test() == CLSN_STATE_CONTACT) return true;
    }
    return false;
}

void CSoldierObject::Destroy() {
    BSObject* script = GetScriptObject();
    BSGO_Basic* handle = script ? script->m_pGameObject.Get() : nullptr;
    // Only the handle that holds this soldier: a body shares its player's script object.
    if (handle && handle->GetSceneNode() == this) {
        // The handle takes over the teardown, so the base Destroy is not run here as well.
        handle->Destroy();
        return;
    }
    CAnimObject::Destroy();
}

void CSoldierObject::CleanUp() {
    // Goes first: once the slots are cleared, the audio thread's filter no longer finds this
    // soldier while the rest is taken apart.
    ForgetLipSyncSlots(this);
    m_shadow.Release();
    RemoveWeapons();
    m_aiDoodad.CleanUp();
    // The pointer came from the doodad, which has just been cleaned up; null makes later calls
    // skip the AI.
    m_pAIObject = nullptr;
    // A shot-off helmet leaves a thrown object at "head"; an attached helmet mesh is the definition's.
    const int head = GetAttachPoint("head");
    if (head >= 0 && m_attachPoints[head].inUse && !m_attachPoints[head].isMesh) {
        auto* object = static_cast<CStaticObject*>(m_attachPoints[head].object);
        // The attach point is emptied before the object is deallocated, so it never refers to
        // freed storage. The pointer was copied out beforehand.
        m_attachPoints[head] = SAttachPoint();
        if (object) CStaticObjectFactory::DeallocateStaticObject(object);
    }
    // The volume getters return null from here on for types 0 and 3, though the spheres still
    // answer.
    m_pLocalVolume = m_pWorldVolume = nullptr;
    m_hasLocalBox = 0;
    CAnimObject::CleanUp();
}

// --- weapons --------------------------------------------------------------------------------------

bool CSoldierObject::AddWeapon(int slot, int weaponCrc, int ammo) {
    if (slot < 0 || slot >= kNumWeapons) {
        DebugMsg("CSoldierObject::AddWeapon: slot %d is not one of the four\n", slot);
        return false;
    }
    // The old weapon goes before the new one is looked at, so a failed creation leaves the slot
    // empty and returns false. Filling the slot does not put the weapon in a hand;
    // SetCurrentWeapon does that.
    if (m_weapons[slot]) {
        // A bullet emitter set for the current slot's weapon would otherwise outlive it.
        if (m_emitterValid && m_currentWeapon == slot) m_emitterValid = 0;
        g_WeaponFactory.DestroyWeapon(m_weapons[slot]);
        m_weapons[slot] = nullptr;
    }
    // Asking for no weapon is the way to empty a slot and counts as success.
    if (static_cast<u32>(weaponCrc) == kNoWeaponCrc) return true;
    m_weapons[slot] = g_WeaponFactory.CreateWeaponByCRC(weaponCrc, this, ammo);
    return m_weapons[slot] != nullptr;
}

int CSoldierObject::GetCurrentWeaponType() const {
    const CWeapon* w = GetCurrentWeapon();
    return w ? w->m_weaponKind : -1;
}

bool CSoldierObject::IsCurrentWeaponReloading() const {
    const CWeapon* w = GetCurrentWeapon();
    return w && w->IsReloading();
}

void CSoldierObject::SetCurrentWeapon(int slot, int hand, bool detachBoth) {
    // `shooter_coop`: no slot empties both hands (a co-op body whose player holds nothing).
    if (slot < 0 && IsCoopProgram()) {
        DetachObjectAt("lt_hand");
        DetachObjectAt("rt_hand");
        if (m_emitterValid) m_emitterValid = 0;
        m_currentWeapon = -1;
        return;
    }
    if (slot < 0 || slot >= kNumWeapons) {
        DebugMsg("CSoldierObject::SetCurrentWeapon: slot %d is not one of the four\n", slot);
        return;
    }
    CWeapon* current = GetCurrentWeapon();
    CWeapon* next = m_weapons[slot];
    // From an empty slot, or to one, only the index changes. Hands emptied by slot -1 (a co-op
    // body after holstering or mounting) take the new weapon up again: nothing else would put it
    // back in the body's hand.
    const bool handsEmptied = m_currentWeapon < 0;
    // Going from an empty slot 0 to a filled slot 1 therefore attaches nothing, while going from
    // -1 to slot 1 takes the full path below.
    if (!next || (!current && !handsEmptied)) {
        m_currentWeapon = slot;
        return;
    }
    // BeginUpdate steps only the current one of the four slots, so the outgoing weapon gets a last
    // one-tick step before the index moves on.
    if (current) current->Update(1.0f, false);
    m_currentWeapon = slot;

    const int handFlag = next->m_pProperties ? next->m_pProperties->handFlag : 0;
    // The right hand is used when the low bits differ: hand 0 with flag 1 gives right, hand 1 with
    // flag 1 gives left. A weapon without properties counts as flag 0.
    const bool right = (hand & 1) != (handFlag & 1);
    // Arrays rather than literals, because a string literal does not convert to the non-const
    // pointer `point`.
    char leftName[] = "lt_hand";
    char rightName[] = "rt_hand";
    char* point = right ? rightName : leftName;
    const u32 locator = right ? kRightHandLocator : kLeftHandLocator;
    // The receiving hand is emptied before the attach. Without detachBoth the other hand keeps
    // what it holds.
    if (detachBoth) {
        DetachObjectAt(rightName);
        DetachObjectAt(leftName);
    } else {
        DetachObjectAt(point);
    }
    AttachObject(next, point, static_cast<int>(locator));
    // In the co-op program a player's body is left out; otherwise only single play refreshes the
    // filter.
    const bool refresh = IsCoopProgram() ? !AsAnimatedPlayerObject() : !g_bInMultiplayerMode;
    if (refresh)
        if (CAIFilterSoldierObject* filter = m_aiDoodad.GetFilter()) filter->UpdateManualUpdateVars();
    SetBulletEmitter(next, point);
    if (next->m_state)
        m_pChoreographer->SetAuthoredTransitionState(next->m_state);
    else
        m_pChoreographer->SetAuthoredTransitionState(static_cast<const char*>(nullptr));
}

void CSoldierObject::RemoveWeapons() {
    // The hands and props are freed before any weapon is destroyed, so no attach point keeps a
    // pointer to one that is gone.
    for (const char* point : {"lt_hand", "rt_hand", "JO_prop", "JO_gun"}) DetachObjectAt(point);
    for (CWeapon*& w : m_weapons) {
        if (!w) continue;
        // A weapon still in a scene must leave it before it is destroyed.
        if (CScene* scene = w->GetScene()) scene->Remove(*w);
        g_WeaponFactory.DestroyWeapon(w);
        // `w` is a reference, so this empties the slot itself. That makes a second call harmless,
        // as happens when a fade has removed the weapons and CleanUp follows.
        w = nullptr;
    }
    if (m_mmgWeapon) {
        g_WeaponFactory.DestroyWeapon(m_mmgWeapon);
        m_mmgWeapon = nullptr;
    }
    m_emitterValid = 0;
}

// --- the frame protocol ---------------------------------------------------------------------------

void CSoldierObject::BeginUpdate(float ticks) {
    // Kept for UpdateLocomotionInfo, which runs at commit and is given no ticks.
    m_lastFrameTicks = ticks;
    if (CAILocomotion* locomotion = m_pAIObject ? m_pAIObject->GetLocomotion() : nullptr;
        locomotion && locomotion->IsTeleportPending()) {
        // A pending teleport is carried out before the base update, so the rest of the frame
        // starts from the new place. Cancelling the request keeps it from repeating next frame.
        SetAttached(false);
        SetPosition(locomotion->GetTeleportPosition());
        locomotion->CancelTeleport();
    }
    CAnimObject::BeginUpdate(ticks);
    m_shadow.Update(ticks);
    if (m_pAIObject) m_pAIObject->PreUpdate();

    if (CWeapon* w = GetCurrentWeapon()) {
        w->Update(ticks, false);
        if (m_mmgWeapon) m_mmgWeapon->Update(ticks, false);
    }

    // Sixty ticks make a second here: 3 ticks are 0.05 s.
    const float seconds = ticks / 60.0f;
    m_fadeManager.Update(seconds);
    // A fading soldier is held still on each frame, not just when FadeOut starts.
    if (m_fadeManager.AreFading()) m_velocity = CVector3();

    // The hit count outlives the window by a frame. With 0.01 s left, a frame of 0.05 s takes it
    // to -0.04, and the next frame sets both window and count to zero.
    if (m_hitWindow > 0.0f) {
        m_hitWindow -= seconds;
    } else if (m_hitWindow < 0.0f) {
        m_hitWindow = 0.0f;
        m_hitCount = 0;
    }
    UpdateLipSyncPartition();
    UpdateHeadTracking();

    // The scaling multiplies the joints in place, so it belongs after the base update and must run
    // once per pose; a second pass over the same pose would square the scale.
    if (g_bHulkArms || g_cheats.IsOn(CHEAT_HUGE_ARMS)) GrowArms();
}

// The first call finds the arm joints for the whole class; each call then scales them on this
// soldier. A missing skeleton returns before the search is marked done, so a later soldier can
// still make it.
void CSoldierObject::GrowArms() {
    const Norv::Character::SkeletonData* data = m_skeleton.GetData();
    const PrismAnim::Skeleton* anim = data ? data->GetSkeleton() : nullptr;
    if (!anim) return;
    const int bones = static_cast<int>(m_skeleton.GetJointCount());
    if (!s_bHugeArmJointsReady) {
        // Every joint with a shoulder among its ancestors, once for the class.
        s_bHugeArmJointsReady = true;
        soldier_object::g_hugeArmBones = bones;
        const int left = m_skeleton.FindJoint("JO_shoulder_L");
        const int right = m_skeleton.FindJoint("JO_shoulder_R");
        // The climb starts at the parent, so a shoulder itself is not listed unless it hangs below
        // the other one. A negative parent ends the climb, and `guard` ends it if the chain loops.
        for (int j = 0; j < anim->GetNumBones() && j < bones; ++j)
            for (int p = anim->GetBone(j).parent, guard = 0; p >= 0 && p < anim->GetNumBones() && guard < bones;
                 p = anim->GetBone(p).parent, ++guard)
                if (p == left || p == right) {
                    s_hugeArmJoints.push_back(j);
                    break;
                }
    }
    if (bones != soldier_object::g_hugeArmBones && !soldier_object::g_hugeArmsMismatchReported) {
        soldier_object::g_hugeArmsMismatchReported = true;
        DebugMsg("CSoldierObject: a skeleton of %d bones among soldiers of %d; only its first joints grow\n", bones,
                 soldier_object::g_hugeArmBones);
    }
    Prism::Transform* joints = m_skeleton.GetJointTransforms();
    if (!joints) return;
    for (int j : s_hugeArmJoints) {
        if (j >= bones) continue; // never past this skeleton's joints
        // Only the 3 by 3 part grows; the joint's translation is untouched, so it stays in place
        // while what is skinned to it gets larger.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) joints[j].m[r][c] *= kHugeArmsScale;
    }
}

void CSoldierObject::UpdateAI(float ticks) {
    // The eye is rebuilt before the AI runs, so it matches this frame's position. It is done for
    // soldiers without an AI too.
    m_eyeMatrix = m_tmLocalToWorld;
    m_eyeMatrix.PreTranslate(m_upperTranslation);
    if (!m_pAIObject) return;
    CAITargeting* targeting = m_pAIObject->GetTargeting();
    ISceneNode* target = nullptr;
    if (targeting->HasValidTarget()) {
        // A script target tracks its game object's node; an AI target its own node, also when it
        // has no script object (a player, a bot).
        const CAITarget& aim = targeting->GetTarget();
        if (aim.IsNonAI()) {
            if (BSGO_Basic* go = aim.m_pScriptObject ? aim.m_pScriptObject->m_pGameObject.Get() : nullptr)
                target = go->GetSceneNode();
        } else if (aim.m_pAIObject) {
            target = aim.m_pAIObject->GetSceneNode();
        }
    }
    // With no valid target this passes null, which replaces the previous one. It precedes the AI
    // update, so a target picked there is tracked from the next call.
    SetTrackTarget(target);
    m_pAIObject->Update(ticks);
}

void CSoldierObject::AttemptUpdate(float ticks) {
    // The location collision data can be replaced after Init; the volume takes it again only when
    // the pointer differs.
    if (m_localAnimVolume.GetCollisionData() != m_pLocationCollision) m_localAnimVolume.Set(m_pLocationCollision);
    // Taken before the base update can move the soldier.
    m_constrainStart = m_tmLocalToWorld.GetPos();
    CAnimObject::AttemptUpdate(ticks);
    // Each attempt starts afresh: OnCollision fills the constraints, the wall flag and the ground
    // normal, and Constrain then uses the constraints.
    m_constraints.Clear();
    m_maxGroundNormalZ = 0.0f;
    m_wallHit = 0;
    // Comes after the base update so the spheres follow the matrix it leaves.
    UpdateCollisionVolumes();
}

void CSoldierObject::UpdateCollisionVolumes() {
    for (int i = 0; i < 2; ++i) m_worldSpheres[i].TransformedCopy(m_localSpheres[i], m_tmLocalToWorld);
}

IVolume* CSoldierObject::GetLocalBoundingVolume(EVolumeType type) const {
    // The casts are needed because a const method hands out mutable volumes. Type 3 is null until
    // a local box has been set, and callers must expect that.
    switch (type) {
    case VOLUME_TYPE_0: return m_pLocalVolume;
    case VOLUME_TYPE_1: return const_cast<CVolSphere*>(&m_localSpheres[0]);
    case VOLUME_TYPE_2: return const_cast<CVolSphere*>(&m_localSpheres[1]);
    case VOLUME_TYPE_3: return m_hasLocalBox ? const_cast<CVolBox*>(&m_localBox) : nullptr;
    default: return nullptr;
    }
}

IVolume* CSoldierObject::GetWorldBoundingVolume(EVolumeType type) const {
    switch (type) {
    case VOLUME_TYPE_0: return m_pWorldVolume;
    case VOLUME_TYPE_1: return const_cast<CVolSphere*>(&m_worldSpheres[0]);
    case VOLUME_TYPE_2: return const_cast<CVolSphere*>(&m_worldSpheres[1]);
    case VOLUME_TYPE_3: return CAnimObject::GetWorldBoundingVolume(type);
    default: return nullptr;
    }
}

void CSoldierObject::UpdateLocalBoundingVolume(EVolumeType type, const CVector3& min, const CVector3& max) {
    // The spheres and the type-0 volume ignore requested bounds; only the box can be resized.
    if (type == VOLUME_TYPE_3) CAnimObject::UpdateLocalBoundingVolume(type, min, max);
}

void CSoldierObject::OnCollision(const CCollision& collision) {
    CAnimObject::OnCollision(collision);
    const bool thisIsFirst = collision.GetNodeA() == this;
    ISceneNode* other = thisIsFirst ? collision.GetNodeB() : collision.GetNodeA();
    const bool otherIsCharacter = other && (other->AsPlayerObject() || other->AsSoldierObject());
    // A soldier that cannot be pushed takes no constraints from characters, but the bump events
    // below are still raised.
    if (m_canBePushed || !otherIsCharacter) m_constraints.AddConstraints(collision, thisIsFirst);

    // Floor and wall contacts.
    bool floor = false;
    // Despite its name, this is set by a normal that points up past kLandedOnNormalZ, meaning the
    // soldier is on top of what it hit.
    bool steep = false;
    const bool world = other && other->AsWorldObject();
    for (const SClsnContact* c = collision.GetContacts(); c; c = c->m_pNext) {
        // The time belongs to the whole collision, so either all its contacts are examined or
        // none.
        if (collision.GetTime() > kCollisionTolerance) break;
        // The normal points from node A toward node B: the soldier's up is its negation when first.
        const float nz = thisIsFirst ? -c->m_normal.z : c->m_normal.z;
        // A world contact names its collision-database triangle, whose surface may be climbable.
        const CDBTri* triangle = world ? SClsnContact::UserPointer<const CDBTri>(c->m_userData) : nullptr;
        // The user data is read as a triangle for world contacts only; for other objects
        // `triangle` stays null and nothing is climbable.
        const bool climbable = triangle && CSurfaceType::IsClimbable(triangle->surface, triangle->UsesTable2());
        // While falling, a floor counts only on the way down, so a soldier still rising cannot
        // land. Climbable surfaces have their own threshold.
        if ((!m_falling || m_velocity.z < 0.0f) && (nz > kFloorNormalZ || (climbable && nz > kClimbNormalZ)))
            floor = true;
        if (nz <= kFloorNormalZ && !floor) m_wallHit = 1;
        if (nz > kLandedOnNormalZ) steep = true;
        // The most upward normal since AttemptUpdate picks the footstep sound: after 0.6, 0.9 and
        // 0.7 the surface of the 0.9 contact remains.
        if (world && nz > m_maxGroundNormalZ) {
            m_maxGroundNormalZ = nz;
            m_footstepSurface =
                triangle
                    ? static_cast<u16>(CSurfaceType::GetSoundIndex(triangle->surface, triangle->UsesTable2()))
                    : kDefaultFootstepSurface;
        }
    }
    m_onFloor = floor ? 1 : 0;

    if (!other) return;
    if (otherIsCharacter) {
        const int event = BumpType(GetCollisionId(), other->GetCollisionId());
        // Returning here also skips the buddy reaction below.
        if (event < 0) return;
        if (other->AsSoldierObject()) {
            TriggerScriptEvent(event, other->GetScriptObject(), true);
        } else {
            CAIObject* ai = other->GetAIObject();
            // A player's bump reaches the script only when that player has an AI object on team 1.
            if (ai && ai->GetAIStatusVar(AISTATUS_TEAM) == 1) {
                TriggerScriptEvent(event, other->GetScriptObject(), true);
                // A behaviour's type names its class: type 2 is the buddy follow.
                if (CBehavior* follow =
                        m_pAIObject ? m_pAIObject->FindMatchingBehavior(BEHAVIOR_BUDDY_FOLLOW) : nullptr)
                    static_cast<CBuddyFollowBehavior*>(follow)->BumpPlayer();
            }
        }
        return;
    }
    // The event call takes a mutable pointer, hence the cast. Bumps pass the other's script object
    // instead of this record.
    auto* record = const_cast<CCollision*>(&collision);
    if (other->AsStaticObject() || other->AsHierObject()) {
        // Touching an object ends a fall even from the side; `steep` only decides which event is
        // sent.
        m_falling = 0;
        TriggerScriptEvent(steep ? kEventLanded : kEventTouchedObject, record, true);
    } else if (other->AsWorldObject()) {
        // A wall takes precedence over landing, and landing on the world is reported only to a
        // soldier that was falling.
        if (m_wallHit) {
            m_falling = 0;
            TriggerScriptEvent(kEventWallHit, record, true);
        } else if (m_falling && floor) {
            m_falling = 0;
            TriggerScriptEvent(kEventLanded, record, true);
        }
    }
}

// Moves the soldier out of what it hit, at a limited speed. A correction at twice
// kMaxCorrectionPerTick is scaled by one half, keeping its direction; the rest is not applied in
// this call. An attached soldier is not moved.
bool CSoldierObject::Constrain(float weight) {
    (void)weight;
    if (m_attached) return true;
    const CVector3 before = m_tmLocalToWorld.GetPos();
    m_constraints.SatisfyConstraints(m_tmLocalToWorld, 1.0f, 1.0f, 1.0f);
    CVector3 move = m_tmLocalToWorld.GetPos() - before;
    const float step = m_lastStep > 0.0f ? m_lastStep : 1.0f;
    const float speed = move.Length() / step;
    if (speed > kMaxCorrectionPerTick) {
        move *= kMaxCorrectionPerTick / speed;
        m_tmLocalToWorld.SetPos(before + move);
    }
    return true;
}

void CSoldierObject::CommitUpdate() {
    CAnimObject::CommitUpdate();
    // Must stay ahead of the next line, which overwrites the position the speed is measured from.
    UpdateLocomotionInfo();
    m_prevPosition = m_tmLocalToWorld.GetPos();
    // The flag makes the removal happen once per fade; Init clears it.
    if (m_fadeManager.HalfDone() && !m_weaponsRemovedByFade) {
        RemoveWeapons();
        m_weaponsRemovedByFade = 1;
    }
}

// --- the rest of the interface --------------------------------------------------------------------

int CSoldierObject::SetAnimationState(const char* name, int eventOnDone) {
    // A state for the whole body first switches the halves off, so neither keeps playing over it.
    DisableSkeletalPartition(PARTITION_UPPER);
    DisableSkeletalPartition(PARTITION_LOWER);
    return CAnimObject::SetAnimationState(name, eventOnDone);
}

int CSoldierObject::SetAnimationState(const char* name, Norv::Task* task) {
    DisableSkeletalPartition(PARTITION_UPPER);
    DisableSkeletalPartition(PARTITION_LOWER);
    return CAnimObject::SetAnimationState(name, task);
}

// Plays a state on one half of the body and returns 0, or 1 without a name. Any other partition,
// or a skeleton the halves do not fit, goes to the whole-body version and returns its result.
int CSoldierObject::SetAnimationState(const char* name, int eventOnDone, Partition partition) {
    if (!name) return 1;
    if (partition != PARTITION_UPPER && partition != PARTITION_LOWER) return CAnimObject::SetAnimationState(name, eventOnDone);
    if (!PartitionsFit()) {
        if (!soldier_object::g_partitionMismatchReported) {
            soldier_object::g_partitionMismatchReported = true;
            DebugMsg("CSoldierObject: a skeleton of %u bones cannot use the body halves built for %d; its states "
                     "play on the whole body\n",
                     m_skeleton.GetJointCount(), s_partitionBones);
        }
        return CAnimObject::SetAnimationState(name, eventOnDone);
    }
    // Each half has its own completion record, so a state started on the legs does not overwrite
    // the event awaited from the upper body.
    StateDone& done = partition == PARTITION_UPPER ? m_upperStateDone : m_lowerStateDone;
    Norv::Character::Skeleton::Partition& half = partition == PARTITION_UPPER ? s_partitionUpper : s_partitionLower;
    done.m_event = eventOnDone;
    m_pChoreographer->SetState(name, &done, kStateBlend, &half);
    // A whole-body state may have disabled this half earlier, so it is enabled again.
    m_pChoreographer->Enable(&half);
    return 0;
}

void CSoldierObject::EnableSkeletalPartition(Partition partition) {
    // Without this test a partition built for another skeleton could be applied to this one.
    if (!PartitionsFit()) return;
    if (partition == PARTITION_UPPER) m_pChoreographer->Enable(&s_partitionUpper);
    if (partition == PARTITION_LOWER) m_pChoreographer->Enable(&s_partitionLower);
}

void CSoldierObject::DisableSkeletalPartition(Partition partition) {
    if (!PartitionsFit()) return;
    if (partition == PARTITION_UPPER) m_pChoreographer->Disable(&s_partitionUpper);
    if (partition == PARTITION_LOWER) m_pChoreographer->Disable(&s_partitionLower);
}

void CSoldierObject::GetLookMatrix(CMatrix& out) const {
    // The soldier's own matrix is the answer when there is no skeleton or no "VisionCone" point.
    out = m_tmLocalToWorld;
    auto& skeleton = const_cast<Norv::Character::Skeleton&>(m_skeleton);
    if (!skeleton.GetData()) return;
    if (const Prism::Transform* cone = skeleton.FindAttachPoint("VisionCone")) {
        CMatrix local;
        // The loop fills all 16 floats of the matrix, reading the transform as one contiguous run
        // in the same order.
        static_assert(sizeof(local.m) == sizeof(float) * 16);
        for (int i = 0; i < 16; ++i) local.m[i] = reinterpret_cast<const float*>(cone)[i];
        out.Multiply(local, m_tmLocalToWorld);
    }
}

namespace soldier_sword {
// The AI's sword behaviour learns whether the sword is out (a built-in asks it).
void TellAI(CAIObject* ai, bool drawn) {
    CBehavior* b = ai ? ai->FindMatchingBehavior(BEHAVIOR_SWORD) : nullptr;
    // The cast relies on the behaviour type naming the class, as with the buddy follow in
    // OnCollision.
    if (b) static_cast<CSwordBehavior*>(b)->SetSwordDrawn(drawn);
}
} // namespace soldier_sword

void CSoldierObject::OnSwordDraw() {
    // The sheathed copy on the body is hidden while the sword is out; OnSwordSheath shows it
    // again. A soldier without a body mesh still informs its AI.
    if (m_bodyMesh) m_bodyMesh->Hide(kSheathedSwordPart);
    soldier_sword::TellAI(m_pAIObject, true);
}

void CSoldierObject::OnSwordSheath() {
    if (m_bodyMesh) m_bodyMesh->Show(kSheathedSwordPart);
    soldier_sword::TellAI(m_pAIObject, false);
}

// States 0 and 1 simply follow `on`. From state 2 only switching off has an effect and leads to 3;
// state 3 is not changed here.
void CSoldierObject::SetHeadTrans(bool on) {
    if (m_headTransState <= 1)
        m_headTransState = on ? 1 : 0;
    else if (m_headTransState == 2 && !on)
        m_headTransState = 3;
}

// Places the light once, from a copy of the soldier's matrix, and keeps no reference to it. It
// must be called again for the light to follow.
void CSoldierObject::SetAttachedLight(CLight* light, const CVector3& offset) {
    if (!light) return;
    CMatrix m = m_tmLocalToWorld;
    m.PreTranslate(offset);
    light->SetTMLocalToWorld(m);
}

void CSoldierObject::FadeOut(float seconds) {
    // BeginUpdate advances the fade, and CommitUpdate takes the weapons away once it is half done.
    m_fadeManager.StartFadeOut(seconds, 0.5f);
    m_velocity = CVector3();
}

void CSoldierObject::SetCurrentGag(int id, int value) {
    m_gagId = id;
    m_gagValue = value;
    // A value of 0 triggers the save; other values only replace the current pair.
    if (value == 0) SaveGagState();
}

// Needs at least 14 words of script data when there is any. Without a script object, game object
// or data the two words are skipped, but the position and yaw are still recorded.
void CSoldierObject::SaveGagState() {
    if (BSObject* script = GetScriptObject())
        if (BSGO_Basic* go = script->m_pGameObject.Get())
            if (u32* words = go->GetScriptData()) {
                words[12] = static_cast<u32>(m_gagId);
                words[13] = static_cast<u32>(m_gagValue);
            }
    m_gagPosition = m_tmLocalToWorld.GetPos();
    m_gagRotation = m_yaw;
}
