// The player object's life cycle, identity, transforms, script, health and saved data.
#include "source/object/playerobject.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/playerstart.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/volume/sphere.h"
#include "source/system/levelfile.h"
#include "source/system/program.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"
#include "source/game_logic/init.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"

#include <cstring>

// Speed limits as fractions of PHYS_RUNSPEED. InitClass assigns all three again with the same
// factors, so a factor changed only here is overwritten as soon as InitClass runs; change both
// places together.
float WALK_TO_RUN_TRANSITION = 0.8f * PHYS_RUNSPEED;
float STAND_TO_WALK_TRANSITION = 0.1f * PHYS_RUNSPEED;
float PLAYERS_VELOCITY_SOUND_RATE = 0.88f * PHYS_RUNSPEED;

// Both pointers are set by InitClass. This code never deletes them, so the caller keeps ownership
// and must keep both objects alive while they are used.
CScreen* g_pPlayerScreen = nullptr;
CCamera* g_pPlayerCamera = nullptr;
int g_cScreenWidth = 0;
int g_cScreenHeight = 0;
// One sprite for the whole class, not one per player. Init loads it only while this is null, and
// the destructor deletes it and nulls it again, which lets a later Init load a fresh one.
CSprite* CPlayerObject::s_pCrosshair = nullptr;

namespace player_object {

// The three mounted-gun weapons: the machine gun, the machine gun of "MG30Cal" guns, the turret.
constexpr u32 kMountedWeaponCrcs[3] = {0x6D940664u, 0x92062BD1u, 0xA556E521u};
// An index into both kMountedWeaponCrcs and m_pMountedWeapons, which share one order. Reordering
// the CRC table means changing this too, or Init would put the turret's bullet speed scale on
// another weapon.
constexpr int kTurretWeapon = 2; // of the three mounted-gun weapons
constexpr int kMountedWeaponRounds = 999;
// The weapon's name CRC in its level record (type 33); field 0 names its skeleton file.
constexpr int kWeaponRecordCrcField = 9;
constexpr const char* kMuzzleFlashFile = "data\\MuzzleFlash.gsh";

// The multiplayer record of the player's slot, or null outside 0-3.
SMPPlayerData* SlotRecord(int index) {
    // Callers must handle null: it also comes back when the settings have no data. GetMaxHealth,
    // for instance, falls back to 100.
    SCoreGameSettings* data = g_GameSettings.Data();
    if (!data || index < 0 || index >= MAX_PLAYERS) return nullptr;
    return &data->humanPlayers[index];
}

// The platform box a shoulder climb stands for: 0.15 each way.
constexpr float kPlatformHalfExtent = 0.15f;
// Degrees or not, the unit is that of COOP_FOV, to which SetWarpFOV adds this value times its
// argument.
constexpr float kWarpFovPerUnit = 5.0f;


} // namespace player_object

// --- life cycle ------------------------------------------------------------------------------------

void CPlayerObject::InitClass(CScreen* screen, CCamera* camera) {
    g_pPlayerScreen = screen;
    g_pPlayerCamera = camera;
    WALK_TO_RUN_TRANSITION = 0.8f * PHYS_RUNSPEED;
    STAND_TO_WALK_TRANSITION = 0.1f * PHYS_RUNSPEED;
    PLAYERS_VELOCITY_SOUND_RATE = 0.88f * PHYS_RUNSPEED;
}

// Memory comes from Pvx_alloc, so it has to go back through Pvx_free in the matching operator
// delete below. Replacing one of the pair without the other would mix two allocators.
void* CPlayerObject::operator new(std::size_t size) {
    return Pvx_alloc("source/object/player:325", static_cast<int>(size), PVX_FLAG_CLASSALIGN);
}

void CPlayerObject::operator delete(void* p) {
    Pvx_free(p);
}

// Links the script handle and the HUD back to this player and gives the volumes a valid shape.
// Nothing is read from the level here; weapons, sprites and level settings wait for Init.
CPlayerObject::CPlayerObject()
    : m_constraints(m_worldConstraints, WORLD_CONSTRAINTS, m_characterConstraints, CHARACTER_CONSTRAINTS,
                    m_touchedCharacters, TOUCHED_CHARACTERS) {
    m_bsgoPlayer.SetPlayer(this);
    m_hud.m_pPlayer = this;
    m_tmLocalToWorld.GetSlot(0);
    m_tmCameraOffset.GetSlot(0);
    m_tmViewProjection.GetSlot(0);
    m_camera.m_near = 0.001f;
    m_camera.m_far = 1000.0f;
    SetSegment(0.0f, m_eyeHeight);
    // SetSegment rebuilds only the local capsule, so the world capsule is copied by hand to start
    // out equal to it.
    m_worldCapsule = m_localCapsule;
    for (int axis = 0; axis < 3; ++axis)
        m_platformBox.SetHalfSize(axis, player_object::kPlatformHalfExtent);
    SetWarpFOV(0.0f);
    m_warpEffect = 0;
    m_stateFlags2 &= ~(PF2_RIDING_TOGETHER | PF2_TIMED_TASK | PF2_TUTORIAL_HOLD);
}

CPlayerObject::~CPlayerObject() {
    // A weapon in the pool must not keep this player's copy of its record.
    RestoreMountedWeaponRecord();
    // The hearing volume is a member and its storage ends with the player. It has to leave the
    // scene first, or the scene would keep a reference to a destroyed object.
    if (CScene* scene = m_hearingVolume.GetScene()) scene->Remove(m_hearingVolume);
    delete m_pMuzzleFlash;
    m_pMuzzleFlash = nullptr;
    FreeBinocularOverlay();
    delete s_pCrosshair;
    s_pCrosshair = nullptr;
    m_weaponIds.clear();
    m_pWeaponRing = nullptr;
    m_aiDoodad.CleanUp();
}

// Takes the radius from m_capsuleRadius, so set that before calling. Only the local capsule
// changes here; the world capsule keeps its old shape until it is updated separately.
void CPlayerObject::SetSegment(float bottom, float top) {
    m_localCapsule = CVolCapsule(CVector3(0.0f, 0.0f, bottom), CVector3(0.0f, 0.0f, top), m_capsuleRadius);
}

// The part of the reset that Init and Respawn share. The radius and eye height are assigned before
// SetSegment because the new capsule is built from them; with the order swapped it would keep the
// previous life's size.
void CPlayerObject::ResetMotionState() {
    m_collisionId = static_cast<EClsnId>(1);
    m_capsuleRadius = CAPSULE_RADIUS;
    m_mountedGunIndex = -1;
    m_pType3Volume = nullptr;
    m_pType3World = nullptr;
    m_eyeHeight = STANDING_EYE_HEIGHT;
    SetSegment(0.0f, m_eyeHeight);
    // With the half sizes below, the box spans -0.125 to 0.625 on its first axis, 0.4 to 1.0 on
    // the second and -0.85 to 0.65 on the third, so it lies wholly on the positive side of the
    // second axis.
    m_localBox.SetCenter(CVector3(0.25f, 0.7f, -0.1f));
    m_localBox.SetAxis(0, CVector3(1, 0, 0));
    m_localBox.SetAxis(1, CVector3(0, 1, 0));
    m_localBox.SetAxis(2, CVector3(0, 0, 1));
    m_localBox.SetHalfSize(0, 0.375f);
    m_localBox.SetHalfSize(1, 0.3f);
    m_localBox.SetHalfSize(2, 0.75f);
}

// Brings the player to its level-start state. The order matters: Reset empties the weapon list and
// nulls the mounted weapons, so it has to run before the loops that create them. Level settings
// come after that, because the turret's speed scale needs the turret weapon to exist. The method
// ends with no weapon in hand; selecting one is left to later calls.
void CPlayerObject::Init() {
    ++m_initCount;
    const bool coop = IsCoopPlay();
    if (coop) {
        m_firedFlag = 0;
        m_timeSinceFired = 0.0f;
    }
    SetWarpFOV(0.0f);
    m_warpEffect = 0;
    m_firingCounter = 0;
    m_stateFlags &= ~PF_MECH_MOUNTED;
    m_bArmed = g_WeaponFactory.IsInitialised();
    g_cScreenWidth = CScreen::m_sWidth;
    g_cScreenHeight = CScreen::m_sHeight;
    m_hud.Init();

    // The body pointer is dropped before Reset runs, since Reset calls RemoveWeapons on a body
    // that is still set.
    m_pAttachedObject = nullptr;
    m_pAnimatedPlayer = nullptr;
    m_pCurrentWeapon = nullptr;
    ResetMotionState();
    Reset();

    // Passing null finds the first weapon record and passing the last one finds the next, until
    // null ends the walk. In multiplayer mode the weapons come from the weapon set in
    // InitMultiplayer instead.
    if (!g_bInMultiplayerMode)
        for (LevelFileContentsStruct_* r = TLT_FindNextResourceByType(TLT_RES_PLAYER_WEAPONS, nullptr); r;
             r = TLT_FindNextResourceByType(TLT_RES_PLAYER_WEAPONS, r))
            AddPlayerWeapon(TLT_GetFieldValue(r, player_object::kWeaponRecordCrcField));

    // CreateWeapon may return null; the assignment inside the test then leaves that slot null and
    // skips the ammo call. If the factory is not initialised, all three slots stay null from
    // Reset, so users of m_pMountedWeapons must test them.
    if (g_WeaponFactory.IsInitialised())
        for (int i = 0; i < 3; ++i)
            if ((m_pMountedWeapons[i] = g_WeaponFactory.CreateWeapon(static_cast<int>(player_object::kMountedWeaponCrcs[i]),
                                                                     this, player_object::kMountedWeaponRounds)))
                m_pMountedWeapons[i]->SetInfiniteAmo(true);

    // The mounted guns' muzzle-flash scale (three values; absent ones 1).
    const LevelFileContentsStruct_* names = TLT_FindNextResourceByType(TLT_RES_LEVEL_NAMES, nullptr);
    // Bounds the loop below, so a field with two values sets the first two components and leaves
    // the third at 1.
    const int scaleValues = TLT_GetFieldNumValues(names, LN_MOUNTED_FLASH_SCALE);
    float scale[3] = {1.0f, 1.0f, 1.0f};
    if (const LevelFileFields_* field = TLT_GetField(names, LN_MOUNTED_FLASH_SCALE); field && !field->IsString())
        for (int i = 0; i < 3 && i < scaleValues; ++i) {
            // The level field holds the float's raw bits. They are copied rather than converted,
            // so 0x3F800000 becomes 1.0 and not a number above a billion; memcpy does this without
            // breaking the aliasing rules.
            u32 bits = field->GetValue(i);
            std::memcpy(&scale[i], &bits, sizeof bits);
        }
    m_mountedFlashScale.Set(scale[0], scale[1], scale[2]);
    m_mountedPuffCrc = GetStringCRC("Muzzle_puff_MG");

    m_stateFlags &= ~PF_AIM_MODE_PREVIOUS;
    m_stateFlags2 &= ~PF2_TURRET_TURNING;
    // Once per scene: a restart that emptied the scene adds it again.
    if (!m_hearingVolume.GetScene()) m_hearingVolume.Init(this, CLSN_PLAYER_HEARING, 3.0f, 0.5f, PlayBulletWhizBys);
    // Points at the member above, so it stays valid as long as the player does and must not be
    // deleted.
    m_pHearingVolume = &m_hearingVolume;

    m_stateFlags2 |= PF2_INPUT_ENABLED | PF2_FALLING_DAMAGE | PF2_FIRST_STEP | PF2_CAN_CROUCH | PF2_TRIGGERS_PROXIMITY;
    m_stateFlags2 &= ~(PF2_WEAPON_HIDDEN | PF2_MOTION_SHAKE | PF2_AIM_BLOCKED | PF2_SUPER_AIM_MODE | PF2_INVINCIBLE |
                       PF2_FROZEN | PF2_FIRE_HELD | PF2_BUTTON22_HELD);
    m_fieldOfView = coop ? COOP_FOV : DEFAULT_FOV;
    m_zoom = 15.2f;
    m_stateFlags |= PF_GRAVITY;
    m_stateFlags &= ~(PF_ATTACHED | PF_MOUNTING | PF_SCOPED | PF_ON_MOUNTED_GUN | PF_FALLING | PF_ON_PATH | PF_LEANING |
                      PF_HEIGHT_TRANSITION | PF_CROUCHED | PF_CLIMBING | PF_BINOCULARS | PF_AIM_MODE | PF_FORCE_PENDING);

    m_speedDamping = 1.0f;
    m_bsgoPlayer.m_pScriptObject = nullptr;
    m_spawnProtection = 0.0f;
    m_fireDelay = 0;
    m_movementState = 0;
    m_pendingKick = m_pendingSpread = m_accumulatedKick = m_previousPitch = 0.0f;
    m_fallStart = 0.0f;
    m_footstepTimer = 0.0f;
    m_fovRate = 0.0f;
    m_leanAnchor.Set(0.0f, 0.0f, 0.0f);
    m_surfaceSound = DEFAULT_SURFACE_SOUND;
    m_landingCountdown = 0;
    m_currentCompartment = 0;
    m_shoulderClimbPlatformActive = 0;
    m_forcedCrouch = 0;
    m_insideCrouchAction = 0;
    m_leading = 1;
    m_respawnTimer = 0.0f;
    m_stateFlags2 &= ~PF2_HOLSTERED;
    ResetEOWCheckData();
    m_respawnStartPointID = -1;
    m_vehicleGunRecoil = VehicleGunRecoil{};

    const LevelFileContentsStruct_* settings = TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
    // Has to follow the flag resets above: they clear PF_CROUCHED and m_forcedCrouch, and would
    // wipe out a crouch begun earlier.
    if (TLT_GetFieldInt(settings, LS_PLAYER_CROUCH_START) != 0) StartPlayerCrouched();
    const float turretScale = TLT_GetFieldFloat(settings, LS_TURRET_BULLET_SPEED_SCALE);
    // Zero and negative scales count as 1, so a level value of 0 still gives normal bullet speed
    // while 0.5 is kept as it is.
    m_turretBulletSpeedScale = turretScale > 0.0f ? turretScale : 1.0f;
    if (CWeapon* turret = m_pMountedWeapons[player_object::kTurretWeapon]) turret->m_speedScale = m_turretBulletSpeedScale;

    // In multiplayer mode, or when the level names no grenade, the pointer stays null and the CRC
    // 0. GetGrenadeCount, StoreSaveData and RestoreSaveData all test the pointer for this reason.
    m_pGrenade = nullptr;
    m_grenadeCrc = 0;
    if (!g_bInMultiplayerMode) {
        const u32 crc = TLT_GetFieldValue(settings, LS_PLAYER_GRENADE);
        int count = TLT_GetFieldInt(settings, LS_PLAYER_GRENADE_COUNT);
        if (count < 0) count = 0; // a negative start count is none
        if (crc == 0) {
            DebugMsg("Note: no player grenade for this level.\n");
        } else {
            DebugMsg("Initializing player grenade CRC 0x%08x, start ammo %d\n", crc, count);
            m_grenadeCrc = crc;
            // The CRC is stored even when no weapon can be made, so a nonzero m_grenadeCrc does
            // not prove that m_pGrenade is set.
            if (g_WeaponFactory.IsInitialised())
                m_pGrenade = g_WeaponFactory.CreateWeapon(static_cast<int>(crc), this, count);
        }
    }

    // A missing or empty sprite name leaves the crosshair null, so code that draws it needs a null
    // test.
    if (!s_pCrosshair)
        if (const char* name = TLT_GetFieldString(names, LN_CROSSHAIR_SPRITE); name && *name)
            s_pCrosshair = new CSprite(name, CSprite::LOAD_FROM_LEVEL);
    // Created once per player and kept through later Init calls; the test prevents a second
    // allocation from leaking the first. The destructor frees it.
    if (!m_pMuzzleFlash) m_pMuzzleFlash = new CSprite(player_object::kMuzzleFlashFile, CSprite::LOAD_FROM_LEVEL);

    m_playerIndex = 0;
    m_viewportIndex = 0;
    // Cleared a second time, after the weapons were added, so that Init ends with empty hands
    // whatever adding them did to the selection.
    m_pCurrentWeapon = nullptr;
    m_currentWeaponCrc = 0;
    // A default that InitMultiplayer replaces with the record's name, except in co-op or when it
    // is given no record.
    std::strcpy(m_name, "Player");
    m_pPositionPath = m_pFacingPath = nullptr;
    m_lastFirer = nullptr;
    HandleLookatTrigger(nullptr, 0.0f, 0.0f); // a restart in place forgets the look-at trigger
    m_lookAt.Disable();
    if (g_bInMultiplayerMode) m_targetFind.Enable(this);
}

// Restarts the same object in place. The weapon list and the ring pointer are emptied together,
// since the ring would otherwise refer to weapons that the list has given up.
void CPlayerObject::ReInit() {
    m_weaponIds.clear();
    m_pWeaponRing = nullptr;
    Init();
}

// Handles both a first entry and a respawn. A respawn skips name, team and body, which the player
// keeps, and only sets up the weapons again. A null record skips identity too but still reaches
// the weapon set.
void CPlayerObject::InitMultiplayer(SMPPlayerData* record, bool respawning) {
    ++m_multiplayerInits;
    m_pMPRecord = record;
    // Co-op players keep the level's weapons: no team, name, weapon set or grenade.
    if (IsCoopPlay()) {
        InitCoopBody();
        return;
    }
    // Identity and body first: the weapon set arms the body too.
    if (record && !respawning) {
        // The team reaches the AI object only if InitAI has already run; otherwise the pointer is
        // null and only m_team, set below, gets the value.
        if (m_pAIObject) m_pAIObject->SetTeam(record->team);
        // The name: at most 10 characters of the record, trailing blanks removed.
        std::memset(m_name, 0, sizeof m_name);
        // Ten bytes are copied whatever the length of the name, so the record's field must hold at
        // least ten. The zeroing above supplies the terminator, which needs m_name to be longer
        // than ten.
        std::memcpy(m_name, record->name, 10);
        // Walks back from the last character and stops at the first that is not a blank: "ACE"
        // padded with seven blanks becomes "ACE", inner blanks survive, and a name of blanks alone
        // becomes empty.
        for (int i = static_cast<int>(std::strlen(m_name)) - 1; i >= 0 && m_name[i] == ' '; --i)
            m_name[i] = '\0';
        m_team = record->team;
        AttachBody(*record);
    }
    InitMultiplayerWeapons(
            TLT_FindNextResourceByTypeAndVal(TLT_RES_WEAPON_SET, 0, static_cast<u32>(g_levelWeaponSetID), nullptr),
            respawning);
}

// Starts a new life without Init or Reset: this method does not clear the weapon list itself, and
// identity and body stay. It resets motion and flags, sets up the weapons again, tries to give
// back the weapon held before, and then has RestartPlayer restart the player. A flag added to the
// player's state usually needs resetting both here and in Init.
void CPlayerObject::Respawn() {
    SetHealthMax();
    ResetMotionState();
    m_fireDelay = RESPAWN_FIRE_DELAY;
    m_stateFlags |= PF_GRAVITY;
    m_stateFlags &= ~(PF_ATTACHED | PF_MOUNTING | PF_SCOPED | PF_ON_MOUNTED_GUN | PF_FALLING | PF_ON_PATH |
                      PF_HEIGHT_TRANSITION | PF_CROUCHED | PF_CLIMBING | PF_AIM_MODE_PREVIOUS | PF_FORCE_PENDING |
                      PF_LEANING);
    m_stateFlags2 |= PF2_INPUT_ENABLED | PF2_FALLING_DAMAGE | PF2_FIRST_STEP | PF2_CAN_CROUCH | PF2_TRIGGERS_PROXIMITY;
    m_stateFlags2 &= ~(PF2_WEAPON_HIDDEN | PF2_MOTION_SHAKE | PF2_TURRET_TURNING | PF2_AIM_BLOCKED |
                       PF2_SUPER_AIM_MODE | PF2_FROZEN | PF2_BUTTON22_HELD | PF2_FIRE_HELD | PF2_INVINCIBLE);
    m_fieldOfView = m_zoom = DEFAULT_FOV;
    // A player killed on a gun left it there: no gun is the last one used, no mounted weapon.
    m_pLastMountedGun = nullptr;
    m_pMountedWeapon = nullptr;
    // Saved before the current weapon is cleared just below; the weapon selection after
    // InitMultiplayer depends on it.
    const u32 previousWeapon = m_currentWeaponCrc;
    m_pCurrentWeapon = nullptr;
    m_currentWeaponCrc = 0;
    m_fallStart = 0.0f;
    m_speedDamping = 1.0f;
    m_footstepTimer = 0.0f;
    m_movementState = 0;
    m_pendingKick = m_pendingSpread = m_accumulatedKick = m_previousPitch = 0.0f;
    m_fovRate = 0.0f;
    m_leanAnchor.Set(0.0f, 0.0f, 0.0f);
    m_landingCountdown = 0;
    m_pitch = 0.0f;
    m_surfaceSound = DEFAULT_SURFACE_SOUND;
    g_inputMgr.SetBlockVibrations(false, static_cast<unsigned char>(GetPlayerIndex()));
    InitMultiplayer(m_pMPRecord, true);
    // Zero means that nothing was in hand before. If the weapon setup has already selected the
    // same weapon, it is left alone, because choosing the weapon in hand again would put it away.
    if (previousWeapon != 0 && m_currentWeaponCrc != previousWeapon) CycleWeapon(1, previousWeapon);
    m_pPositionPath = m_pFacingPath = nullptr;
    m_lastFirer = nullptr;
    RestartPlayer(this, false, static_cast<unsigned char>(m_team));
    TriggerScriptEvent(EVENT_MOVEMENT_STATE, nullptr, false);
    m_spawnProtection = 119.88f;
}

// The AI object belongs to m_aiDoodad; m_pAIObject is only a borrowed pointer. Run this before
// InitMultiplayer if the AI object is to receive the player's team.
void CPlayerObject::InitAI() {
    m_aiDoodad.Init(this);
    m_pAIObject = m_aiDoodad.GetAIObject();
}

void CPlayerObject::CleanUp() {
    m_aiDoodad.CleanUp();
    // Dropped together with the doodad's clean-up, so that the null test in InitMultiplayer does
    // not let a stale pointer through.
    m_pAIObject = nullptr;
}

// Clears movement, weapon and mounted-gun state without deleting any weapon: pointers are only
// forgotten. Health, name and team are untouched. Init calls this before creating weapons; a call
// on its own leaves the player with no weapons until they are added again.
void CPlayerObject::Reset() {
    m_tmLocalToWorld.GetSlot(0);
    m_tmCameraOffset.GetSlot(0);
    m_localVelocity.Set(0, 0, 0);
    m_worldVelocity.Set(0, 0, 0);
    m_force.Set(0, 0, 0);
    m_lastPosition.Set(0, 0, 0);
    m_speedDamping = 1.0f;
    m_stateFlags &= ~(PF_GROUNDED | PF_SLIDING);
    m_eyeHeight = STANDING_EYE_HEIGHT;
    m_heading = m_pitch = m_shakePitch = m_shakeYaw = m_deathTimer = m_bestFloorZ = m_eyeHeightRate = 0.0f;
    m_pAttachedObject = nullptr;
    m_seatPosition.Set(0.0f, 0.0f, 0.0f);
    m_seatYawChange = m_seatPitchOffset = 0.0f;
    m_pCurrentWeapon = nullptr;
    m_currentWeaponCrc = 0;
    m_weaponIds.clear();
    m_pWeaponRing = nullptr;
    // The body gives its weapons up with the player's (`Init` has no body any more: a restart
    // emptied the pools).
    if ((g_bInMultiplayerMode || g_bCoopMultiplayer) && m_pAnimatedPlayer) m_pAnimatedPlayer->RemoveWeapons();
    // A restart has emptied the weapon pool already: the mounted weapon is forgotten, not touched.
    m_pMountedWeapon = nullptr;
    m_pSavedWeaponRecord = nullptr;
    m_mountedGun = nullptr;
    m_mountedOwner = nullptr;
    m_mountedBase = nullptr;
    m_pLastMountedGun = nullptr;
    for (CWeapon*& weapon : m_pMountedWeapons)
        weapon = nullptr;
    m_lookAt.Disable();
    m_aimAdjust.Disable();
    m_eventShake.SetShake(0.0f, 0.0f);
    m_backgroundShake.SetShake(0.0f, 0.0f);
    m_currentCompartment = 0;
    m_respawnTimer = 0.0f;
    m_spawnProtection = 0.0f;
    // Comes last so that the view is built from the cleared heading, pitch, shake and eye height
    // rather than the old ones.
    RebuildViewMatrix();
}

// --- co-op ---------------------------------------------------------------------------------------

bool CPlayerObject::IsCoopPlay() {
    // Needs both the co-op program and the co-op flag. IsMovementLocked asks only for the program,
    // so the two tests are not interchangeable.
    return IsCoopProgram() && g_bCoopMultiplayer;
}

// Ignored while m_warpEffect is nonzero, so a running effect keeps its field of view. Otherwise 0
// gives COOP_FOV itself and 2 gives COOP_FOV plus 10.
void CPlayerObject::SetWarpFOV(float t) {
    if (m_warpEffect) return;
    m_warpFOV = COOP_FOV + player_object::kWarpFovPerUnit * t;
}

bool CPlayerObject::IsMovementLocked() const {
    if (!IsCoopProgram()) return false;
    // One active cause is enough. Each has its own field or flag, so ending one hold does not
    // release the player while another is still set.
    return m_forcedCrouch || m_shoulderClimbPlatformActive || (m_stateFlags2 & (PF2_TUTORIAL_HOLD | PF2_TIMED_TASK));
}

void CPlayerObject::SetEOWCheckData(int count, const int* ids) {
    // The list holds three: the count never claims more than the list holds.
    m_eowArmed = 1;
    // Clamps to the list's size: -1 becomes 0, 2 stays 2 and 5 becomes 3. A null list then forces
    // 0, though the check remains armed. Slots past the count keep older ids, so readers must stop
    // at m_eowCount.
    m_eowCount = count < 0 ? 0 : count > EOW_IDS ? EOW_IDS : count;
    if (!ids) m_eowCount = 0;
    for (int i = 0; i < m_eowCount; ++i)
        m_eowIds[i] = ids[i];
    // Logs each id that did not fit: with a count of 5 it reports "4 of 5" and "5 of 5". It reads
    // the caller's array up to the full count, so the array must really hold that many ids.
    for (int i = EOW_IDS; ids && i < count; ++i)
        DebugMsg("CPlayerObject::SetEOWCheckData: id %d (%d of %d) dropped: the list holds %d\n", ids[i], i + 1,
                 count, EOW_IDS);
}

void CPlayerObject::ResetEOWCheckData() {
    m_eowArmed = 0;
    m_eowCount = 0;
    for (s32& id : m_eowIds)
        id = 0;
}

// --- identity and transforms -----------------------------------------------------------------------

void CPlayerObject::GetCentroid(CVector3& out) const {
    // The middle of the box around the world capsule, not the player's position. It is only as
    // current as the last update of that capsule; extents of 0 and 2 on an axis give 1.
    CVector3 min, max;
    m_worldCapsule.GetExtents(min, max);
    out = (min + max) * 0.5f;
}

// Always answers true, but the call has a side effect: it brings the type 3 world volume up to
// date with the player's matrix. It can do so although const, because the volume is reached
// through a pointer.
bool CPlayerObject::IsVisible(CDrawContext& context) const {
    (void)context;
    if (m_pType3Volume && m_pType3World) m_pType3World->TransformedCopy(*m_pType3Volume, m_tmLocalToWorld);
    return true;
}

// Tests the sphere against this player's own view by lending the context the player's camera and
// frustum, then putting the previous ones back. Both old values are read before either is
// replaced. SetCamera takes a reference, so a null previous camera cannot be put back, whereas a
// null frustum can.
bool CPlayerObject::ViewContains(const CVolSphere& sphere, CDrawContext& context) {
    const CFrustum* frustum = context.GetFrustum();
    CCamera* camera = const_cast<CCamera*>(context.GetCamera());
    context.SetCamera(m_camera);
    context.SetFrustum(&m_frustum);
    const bool seen = sphere.TestVisibility(context);
    if (camera) context.SetCamera(*camera);
    context.SetFrustum(frustum);
    return seen;
}

// Types up to VOLUME_TYPE_2 share the capsule. Type 3 has its own volume, which is null after
// ResetMotionState, and higher types give null, so callers must test the result. The pointer
// refers to the player's own data.
IVolume* CPlayerObject::GetLocalBoundingVolume(EVolumeType type) const {
    if (type == VOLUME_TYPE_3) return m_pType3Volume;
    if (type > VOLUME_TYPE_2) return nullptr;
    return &m_localCapsule;
}

IVolume* CPlayerObject::GetWorldBoundingVolume(EVolumeType type) const {
    if (type == VOLUME_TYPE_3) return m_pType3World;
    if (type > VOLUME_TYPE_2) return nullptr;
    return &m_worldCapsule;
}

// The full way to place the player: besides the matrix it updates heading, pitch, view, last
// position and collision volumes. Move, Rotate, SetPosition, SetBasis and the Transform methods
// change only the matrix. The Y angle is extracted but not kept.
void CPlayerObject::SetTMLocalToWorld(const CMatrix& m) {
    m_tmLocalToWorld = m;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    m.ToEulerXYZ(x, y, z);
    m_pitch = x;
    m_heading = z;
    // The view is left alone only when the player is attached and input is disabled at the same
    // time; either condition alone still rebuilds it.
    if (!((m_stateFlags & PF_ATTACHED) && !(m_stateFlags2 & PF2_INPUT_ENABLED))) RebuildViewMatrix();
    // Taking the new position as the last one leaves no difference between the two, so a jump
    // across the level does not look like distance travelled.
    m_lastPosition = m.GetPos();
    UpdateCollisionVolumes();
}

void CPlayerObject::PreTransform(const CMatrix& m) {
    CMatrix result;
    // The player's matrix is the left operand here and the right one in Transform. Matrix products
    // depend on order, so the two methods give different results for the same argument.
    result.Multiply(m_tmLocalToWorld, m);
    m_tmLocalToWorld = result;
}

void CPlayerObject::Transform(const CMatrix& m) {
    CMatrix result;
    result.Multiply(m, m_tmLocalToWorld);
    m_tmLocalToWorld = result;
}

void CPlayerObject::Move(const CVector3& v) {
    m_tmLocalToWorld.Translate(v);
}

void CPlayerObject::Rotate(const CVector3& axis, float radians) {
    m_tmLocalToWorld.Rotate(axis, radians);
}

// Keeps m_heading and the matrix in step. The matrix turns by the negative angle while the heading
// grows by the positive one, so a sign changed on one side only would drive them apart. The
// position is saved and put back so that the turn happens on the spot. The heading is not wrapped
// here and can pass a full circle.
void CPlayerObject::Yaw(float radians) {
    const CVector3 position = m_tmLocalToWorld.GetPos();
    CMatrix turn;
    turn.BuildRotZ(-radians);
    CMatrix result;
    result.Multiply(m_tmLocalToWorld, turn);
    result.SetPos(position);
    m_tmLocalToWorld = result;
    m_heading += radians;
}

void CPlayerObject::SetPosition(const CVector3& position) {
    m_tmLocalToWorld.SetPos(position);
}

// The three vectors are stored as given, with no normalising in this method, and the position
// stays. Heading and pitch are not recomputed, so they may no longer match the matrix.
void CPlayerObject::SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) {
    m_tmLocalToWorld.SetRight(right);
    m_tmLocalToWorld.SetFront(forward);
    m_tmLocalToWorld.SetUp(up);
}

// The first-person weapons and the third-person body take light volumes; neither exists yet.
// The player itself is not lit: its first-person weapons and its body are.
void CPlayerObject::EnterLightVolume(BPDLightVolume* volume) {
    for (const auto& entry : m_weaponIds)
        entry.second->EnterLightVolume(volume);
    if (m_pAnimatedPlayer) m_pAnimatedPlayer->EnterLightVolume(volume);
}

// Covers the same weapons and body as EnterLightVolume. Anything newly lit has to be added to
// both, and to SetLightVolumeTransitionDuration, or it would enter volumes it never leaves.
void CPlayerObject::ExitLightVolume(BPDLightVolume* volume) {
    for (const auto& entry : m_weaponIds)
        entry.second->ExitLightVolume(volume);
    if (m_pAnimatedPlayer) m_pAnimatedPlayer->ExitLightVolume(volume);
}

void CPlayerObject::SetLightVolumeTransitionDuration(float ticks) {
    for (const auto& entry : m_weaponIds)
        entry.second->SetLightVolumeTransitionDuration(ticks);
    if (m_pAnimatedPlayer) m_pAnimatedPlayer->SetLightVolumeTransitionDuration(ticks);
}

// --- script and health -----------------------------------------------------------------------------

void CPlayerObject::SetScript(BSObject* script) {
    m_bsgoPlayer.m_pScriptObject = script;
    // The weapons are made before the script: their animation events go to it from now on.
    for (const auto& entry : m_weaponIds)
        entry.second->SetScript(script);
}

// Without a script the event is dropped, not queued, so events raised before SetScript are lost.
// The event number is cut to its low 16 bits: 0x12345 would arrive as 0x2345.
void CPlayerObject::TriggerScriptEvent(int event, void* data, bool immediate) {
    BSObject* script = GetScriptObject();
    if (!script) return;
    BSObjectTriggerEvent(script, static_cast<unsigned short>(event & 0xFFFF), data, nullptr, immediate);
}

// Uses the slot's multiplayer record if there is one and 100 otherwise, for example when the index
// lies outside the slots.
int CPlayerObject::GetMaxHealth() const {
    const SMPPlayerData* record = player_object::SlotRecord(Index());
    return record ? record->maxHealth : 100;
}

float CPlayerObject::GetHitpoints() const {
    // Before the script is bound the player is whole: the game loop asks every frame.
    if (!GetScriptObject()) return static_cast<float>(GetMaxHealth());
    // The handle's word reads are not const; reading changes nothing.
    return const_cast<BSGO_Player&>(m_bsgoPlayer).GetScriptFloat(BSGO_WORD_HEALTH);
}

// Health lives in a script word, so there is nothing to write before a script is bound.
// GetHitpoints reports the maximum in that state anyway.
void CPlayerObject::SetHealthMax() {
    if (!GetScriptObject()) return;
    m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, static_cast<float>(GetMaxHealth()));
}

// The flag and the cheat count independently: SetInvincible(false) does not make the player
// vulnerable while the cheat is on.
bool CPlayerObject::IsInvincible() const {
    return (m_stateFlags2 & PF2_INVINCIBLE) || g_cheats.IsOn(CHEAT_INVINCIBILITY);
}

void CPlayerObject::SetInvincible(bool on) {
    m_stateFlags2 = on ? (m_stateFlags2 | PF2_INVINCIBLE) : (m_stateFlags2 & ~PF2_INVINCIBLE);
}

void CPlayerObject::SetFallingDamageState(bool on) {
    m_stateFlags2 = on ? (m_stateFlags2 | PF2_FALLING_DAMAGE) : (m_stateFlags2 & ~PF2_FALLING_DAMAGE);
}

// Starting a climb also ends a fall, so the two flags are not left set together. Ending the climb
// does not bring PF_FALLING back.
void CPlayerObject::SetClimbingState(bool on) {
    if (on) {
        m_stateFlags |= PF_CLIMBING;
        m_stateFlags &= ~PF_FALLING;
    } else {
        m_stateFlags &= ~PF_CLIMBING;
    }
}

int CPlayerObject::GetGrenadeCount() const {
    // Counts the rounds in the weapon and those in reserve: 1 loaded and 4 carried give 5.
    return m_pGrenade ? m_pGrenade->GetLoaded() + m_pGrenade->GetCarried() : 0;
}

// --- saved data ------------------------------------------------------------------------------------

void CPlayerObject::StoreSaveData() {
    const int index = GetPlayerIndex();
    g_GameSettings.SetCurrentHealth(GetHitpoints(), index);
    // The weapon in hand, also while the player is on a mounted gun: the gun's own weapon is not one
    // the player carries, and a restore could not select it.
    g_GameSettings.SetCurrentWeapon(m_currentWeaponCrc, index);
    for (const auto& [crc, weapon] : m_weaponIds) {
        // An entry may have no weapon behind it; it is then saved with no rounds, but its
        // selectable state is still kept.
        const CWeapon* held = weapon->m_pWeapon;
        g_GameSettings.SetCurrentAmmo(crc, held ? held->GetLoaded() : 0, held ? held->GetCarried() : 0, index);
        g_GameSettings.SetIfCurrentWeaponSelectable(crc, weapon->m_bSelectable, index);
    }
    if (m_pGrenade) g_GameSettings.SetCurrentAmmo(m_grenadeCrc, m_pGrenade->GetLoaded(), m_pGrenade->GetCarried(), index);
}

// Fills in weapons that already exist and creates none, so Init or the weapon set-up has to run
// first. Saved data for a weapon missing from m_weaponIds is not applied. Ammo and selectability
// are restored before the weapon is chosen, because the choice depends on IsSelectable.
void CPlayerObject::RestoreSaveData() {
    const int index = GetPlayerIndex();
    if (GetScriptObject())
        m_bsgoPlayer.SetScriptFloat(BSGO_WORD_HEALTH, g_GameSettings.GetCurrentHealth(index));
    // SetAmmo is given unsigned counts. Without the clamp, a stored -1 would turn into 4294967295
    // rounds where unsigned has 32 bits.
    auto rounds = [](int n) { return static_cast<unsigned>(n < 0 ? 0 : n); };
    u32 saved = 0;
    const bool hasCurrent = g_GameSettings.GetCurrentWeapon(saved, index);
    for (const auto& [crc, weapon] : m_weaponIds) {
        int loaded = 0, carried = 0;
        g_GameSettings.GetCurrentAmmo(crc, loaded, carried, index);
        weapon->SetAmmo(rounds(loaded), rounds(carried));
        weapon->m_bSelectable = g_GameSettings.GetIfCurrentWeaponSelectable(crc, index);
    }
    CPlayerWeaponObject* held = hasCurrent ? GetWeaponByCRC(saved) : nullptr;
    // Selecting the weapon already in hand would put it away.
    if (held && held->IsSelectable() && (held == m_pCurrentWeapon || CycleWeapon(1, saved))) {
        held->SetDrawDelay(3);
        TriggerScriptEvent(EVENT_WEAPONS_CHANGED, reinterpret_cast<void*>(static_cast<uintptr_t>(saved)), false);
    }
    if (m_pGrenade) {
        int loaded = 0, carried = 0;
        g_GameSettings.GetCurrentAmmo(m_grenadeCrc, loaded, carried, index);
        m_pGrenade->SetAmmo(rounds(loaded), rounds(carried));
    }
    // The count itself travels in the pointer argument, so the receiver must read it as a number
    // and not dereference it. The event is sent without a grenade weapon too, with a count of 0.
    TriggerScriptEvent(EVENT_GRENADES_RESTORED, reinterpret_cast<void*>(static_cast<intptr_t>(GetGrenadeCount())),
                       false);
}

// Records the success and the remaining health under the saved mission and level. An uncompleted
// level returns early, so its earlier records stay as they were.
void CPlayerObject::SetFinishedLevelData() {
    const SSaveData& save = g_GameSettings.Data()->currentSave;
    if (!save.LevelCompleted()) return;
    g_GameSettings.SetPlayersFinishedLevelSuccessfully(save.Mission(), save.Level());
    g_GameSettings.SetPlayersFinishedLevelHealth(save.Mission(), save.Level(), GetHitpoints());
}
