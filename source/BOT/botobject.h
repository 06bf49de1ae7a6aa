#pragma once
// A multiplayer bot's body (`shooter` only): a soldier whose decisions come from the bot layer
// instead of the AI's behaviours. Every bot lives in a fixed slot of the bot manager's one block
// (botman.h): bot creation has the animated-object factory build it there (class 4), then calls
// `InitAI`, names it, gives it its character and its player index (the bots follow the human
// players); the manager's first update gives it its bot number. `DestroyBots` runs the destructor
// in place; the block is never freed object by object.
//
// Shared code (`game_common`: the players' target finding and respawn starts, thrown weapons, the
// bots' built-ins) reads a bot only through the inline members of this header, so the co-op
// program, which has no bot layer, links without `source/BOT`; everything declared here and not
// defined inline is defined in `source/BOT`, where the class's virtual table is emitted too.
//
// Frame: `BeginUpdate`, `UpdateAI` (the soldier's, then a thinking step every second frame by bot
// number parity, the mounted-gun fire, `CalcMove` and the events cleared), `AttemptUpdate` (the
// bounding sphere follows joint 1). Thinking runs the path, jump and stuck handling (botmove.cpp),
// the damage bookkeeping, perception, weapon choice and the state machine (botstates.cpp). Script
// events raised on the bot's script object reach `HandleEvent` through `BotEvent`.
//
// Hit points live in the bot's script game object (word 0) and the maximum is `s_BotHPMax`. All
// times are bot clock seconds (`g_BotMan.GetClock()`); -1.0 marks a time that is not set.
//
// What the manager's searches read (tests set them): the state, the combat mode, the path target,
// the current enemy, the camping point and machine-gun indices and the team (the AI object's team
// byte; in team deathmatch the bot's multiplayer team holds the same value). Main thread.

#include "source/BOT/botarea.h"
#include "source/BOT/botenemy.h"
#include "source/BOT/botweapon.h"
#include "source/BOT/splinepath.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/object/soldierobject.h"

class TriggerObject;
struct LevelFileContentsStruct_;
class CStaticObject;
class CWeapon;

// The state machine's states.
enum eBotState : int {
    BOT_STATE_DEAD = 0,
    BOT_STATE_GOTO = 1,
    BOT_STATE_COMBAT = 2,
    BOT_STATE_RETREAT = 3,
    BOT_STATE_CHASE = 4,
    BOT_STATE_USE_MMG = 5,
    BOT_STATE_CAMP = 6,
    BOT_STATE_RECOVER = 7,
    BOT_NUM_STATES = 8,
};
// "Dead", "Goto", "Combat", "Retreat", "Chase", "UseMMG", "Camp/Ambush", "Recover"; "?" outside.
const char* BotStateName(int state);

enum eBotMoveState : int { BOT_MOVE_STOP = 0, BOT_MOVE_WALK = 1, BOT_MOVE_RUN = 2 };

// Goal types.
enum eBotGoal : int {
    BOT_GOAL_HEALTH = 0,
    BOT_GOAL_AMMO = 1,
    BOT_GOAL_WEAPON = 2,
    BOT_GOAL_CAMP = 3,
    BOT_GOAL_EXPLORE = 4,
    BOT_GOAL_MMG = 5,
    BOT_GOAL_CHASE = 6,
    BOT_GOAL_ASSIST = 7,
    BOT_GOAL_FOLLOW = 8,
};

// Combat modes the bot layer shares: moving to cover, at cover, strafing.
constexpr int BOT_COMBAT_TO_COVER = 1;
constexpr int BOT_COMBAT_AT_COVER = 2;
constexpr int BOT_COMBAT_STRAFE = 4;

// A bot's name: at most 11 characters and the terminator.
constexpr int BOT_NAME_SIZE = 12;
constexpr int BOT_WEAPON_SLOTS = 4;
constexpr int BOT_ENEMY_RECORDS = 8;

// Script events the bot raises or handles.
constexpr unsigned short BOT_EVENT_HIT = 40;
constexpr unsigned short BOT_EVENT_NOISE_A = 48;
constexpr unsigned short BOT_EVENT_NOISE_B = 49;
constexpr unsigned short BOT_EVENT_PICKUP_TAKEN = 116;
constexpr unsigned short BOT_EVENT_MOVE_CHANGED = 132;
constexpr unsigned short BOT_EVENT_CLOSE_HIT = 178;
constexpr unsigned short BOT_EVENT_JUMPED = 360;
constexpr unsigned short BOT_EVENT_MMG_ON = 366;
constexpr unsigned short BOT_EVENT_MMG_OFF = 367;

// The record of a noise event (48, 49): the position, the loudness, the kind and the source's script
// object (an address word).
struct SBotNoiseRecord {
    f32 position[3];
    f32 level;
    s32 kind;
    u32 source;
};
static_assert(sizeof(SBotNoiseRecord) == 24);

class CBotObject : public CSoldierObject {
public:
    using StateHandler = int (CBotObject::*)();
    using StateHook = void (CBotObject::*)();

    static constexpr float s_BotHPMax = 100.0f;
    // Tuning of the movement and the stuck handling.
    static constexpr int MAX_STUCK_COUNT = 30;
    static constexpr int RECOVER_STUCK_COUNT = 60;
    static constexpr float STUCK_COUNT_JUMP = 8.0f;
    static constexpr int JumpTimer = -60;
    static constexpr float BELOW_ASTAR_TEST_HEIGHT = 1.5f;
    static constexpr int BELOW_MESH_RESPAWN = 30;
    static constexpr float AimHeight = 0.9f;
    static constexpr float AimDist = 50.0f;
    static constexpr float SpreadAngle = 0.1745f;
    static constexpr float MaxYawRate = 0.0523599f; // radians per tick
    static constexpr float DAMAGE_DROP_RATE = 1.0f / 60.0f;
    static constexpr float MY_DRATE_FACTOR = 1.0f;
    static constexpr float MY_DAMAGE_RATE_MAX = 10.0f;
    static constexpr float ENEMY_DRATE_FACTOR = 0.5f;
    static constexpr float ENEMY_DAMAGE_RATE_MAX = 4.0f;
    static constexpr float CROUCH_HEIGHT = -0.125f;
    static constexpr float STAND_HEIGHT = -0.5f;
    static constexpr float MMG_FIRE_DELAY = 3.0f;
    static constexpr float MP_SPEED_SCALE = 1.2f;
    static const float BOT_RUNSPEED;
    static const float BOT_WALKSPEED;
    static const float BOT_JUMPSPEED;
    // Tuning of the state machine.
    static constexpr float RESPAWN_DELAY = 6.0f;
    static constexpr float DEATH_DELAY = 3.0f;
    static constexpr float LookToSoundTime = 2.0f;
    static constexpr float LookHoldTime = 8.0f;
    static constexpr int MaxGrenadeChance = 20;
    static constexpr float LOOK_TIME = 2.5f;
    static constexpr float MG_AimHeight = 0.8f;
    static constexpr float MMGLead = 4.0f;
    static constexpr float MMG_Aim_Factor = 0.01f;
    static constexpr float g_ftMinAimDist = 20.0f;
    static constexpr int DEATH_COUNT = 150;
    static constexpr int MIN_FREE_COUNT = 15;
    static constexpr float ROT_STEP = 0.1f;
    static constexpr float LookDist = 25.0f;
    // Tuning of the goals and the perception.
    static constexpr int RetreatChance = 32; // out of 4096 per update
    static constexpr unsigned MMG_Chance = 4;
    static constexpr float PickupValueWeight = 0.33f;
    static constexpr float g_ftAimOffsetFactor = 10.0f;
    static constexpr float BURST_ON = 1.5f;
    static constexpr float BURST_OFF = 3.0f;
    static constexpr float TargetSpeedFactor = 10.0f;
    static constexpr float VelFactor = 10.0f;
    static constexpr float StationaryAimFactor = 0.25f;
    static constexpr float MaxStatAimDist = 25.0f;
    static constexpr float PLAYER_AIM_HEIGHT_ADJUST = -0.4f;
    static constexpr float MG_AIM_HEIGHT_ADJUST = 1.45f;
    static constexpr float NONVIS_PENALTY = 0.0f;
    static constexpr float DAMAGE_SCORE_FACTOR = 10.0f;
    static constexpr float MIN_DIST_FROM_LOF = 0.75f;
    static constexpr float VisionRange = 80.0f;
    static constexpr unsigned short BOT_EVENT_RELOAD = 361;
    // Tuning of the combat state.
    static constexpr float DAMAGE_CDIST_FACTOR = 4.0f;
    static constexpr float LEAVE_COVER_DIST = 12.0f;
    static constexpr float STRAFE_CHASE_DELAY = 1.5f;
    static constexpr int CombatGrenadeChance = 50;
    static constexpr int OUT_OF_SIGHT_DELAY = 30;
    static constexpr float MIN_MMG_SCORE = 5.0f;
    static constexpr float g_ftPeekReachedDistSq = 0.04f;
    static constexpr float PEEK_TIME = 6.0f;
    static constexpr float CHASE_TIME = 10.0f;
    static constexpr float COVER_EDGE_LONG_SQ = 160.0f;
    static constexpr float THREAT_RANGE = 40.0f;
    // Tuning of grenades and strafing.
    static constexpr float GRENADE_BLAST_RADIUS = 49.0f; // squared detection radius
    static constexpr float MIN_GRENADE_VELOCITY = 0.05f;
    static constexpr float DIRECT_GRENADE_DIST = 0.5f;
    static constexpr float MinDist = 1.0f;
    static constexpr float repulse = 36.0f;
    static constexpr float AvoidRadius = 5.0f;
    static constexpr float MAX_GRENADE_DISTANCE = 30.0f;
    static constexpr float HI_ANGLE_MIN_HEIGHT = 3.0f;
    static constexpr float HI_ANGLE_MIN_ELEV = 0.268f;
    static constexpr float GRENADE_THROW_DELAY = 0.4f;
    static constexpr float GRENADE_START_Z = 1.0f;
    static constexpr float LeadFactor = 10.0f;
    static constexpr int CrouchChance = 128;
    static constexpr float MinFwd = 1.0f, MaxFwd = 7.0f;
    static constexpr float MinSide = 1.0f, MaxSide = 8.0f;
    static constexpr unsigned short BOT_EVENT_GRENADE_THROWN = 363;

    CBotObject();
    ~CBotObject() override;

    CBotObject* AsBotObject() override { return this; }
    const CBotObject* AsBotObject() const override { return this; }
    const char* GetName() override { return m_szName; }
    // The AI object's team byte (0 before `InitAI`).
    int GetTeam() override { return m_pAIObject ? m_pAIObject->GetTeam() : 0; }
    int GetPlayerIndex() override { return m_uPlayerIndex; }
    bool IsOutOfPlay() const override { return m_eState == BOT_STATE_DEAD; }
    AimPosture GetAimPosture() const override {
        if (m_eState == BOT_STATE_USE_MMG) return AimPosture::AtMountedGun;
        return m_bCrouch ? AimPosture::Crouching : AimPosture::Standing;
    }
    bool ThrowsHighLobs() const override { return m_bHighAngle != 0; }

    // --- frame (botmove.cpp) ---
    void Init() override;
    void BeginUpdate(float ticks) override;
    void UpdateAI(float ticks) override;
    void AttemptUpdate(float ticks) override;
    void OnCollision(const CCollision& collision) override;
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    void SetMoveTarget(const CVector3& target) override { m_vMoveTarget = target; }
    float GetValue(const char* name) override;

    // Makes the bot's AI through the soldier's doodad, hands it the spline path, arms the bot from the
    // level's weapon set and sets up every bot weapon; then the state machine enters Dead.
    void InitAI() override;
    // Whether this frame is a thinking frame of the bot: bot number XOR the frame number is odd.
    bool ThinksOn(int frame) const { return ((m_iBotNumber ^ frame) & 1) != 0; }
    void CalcMove(float ticks);
    void PathUpdate();
    bool BelowAStarCheck();
    // Script events of the bot's script object (the observer's events keep their own overload).
    using CSoldierObject::HandleEvent;
    void HandleEvent(unsigned short id, void* data);
    void ClearEvents() {
        m_bHitEvent = 0;
        m_bHeardSoundEvent = 0;
    }

    // --- weapons and pickups (botobject.cpp) ---
    // Arm the bot from the level's weapon set (the resource 13 of `g_levelWeaponSetID`), or from
    // `set` (null: no weapons, no grenade). At most four slots; short lists give 0.
    void AddWeaponSet();
    void ResetWeaponSet();
    void AddWeaponSet(const LevelFileContentsStruct_* set);
    void ResetWeaponSet(const LevelFileContentsStruct_* set);
    void HitPickup(CStaticObject* object);
    // True when the bot was below its maximum before.
    bool AddHealth(int amount);
    void AddAmmo(CWeapon* weapon, int amount);
    CWeapon* GetGrenade() const { return m_pGrenade; }
    // The trigger-enter hook of bots: nothing.
    static void CheckTrigger(ISceneNode* bot, TriggerObject* trigger);

    // Copies at most BOT_NAME_SIZE - 1 characters of `name` (null: empty).
    void SetName(const char* name);
    void SetPlayerIndex(unsigned char index) { m_uPlayerIndex = index; }

    float GetHealthPercent() const { return GetHealth() * 100.0f / s_BotHPMax; }
    // The current slot's ideal-range graph at 0 and at 1: the shortest and longest distance the bot
    // likes to fight at (0 for a slot outside the four).
    float GetMinWeaponRange();
    float GetMaxWeaponRange();
    // Bullets of this bot that hit another bot.
    float& HitsScored() { return m_fHitStats[1][0]; }

    // --- control ---
    float GetClock() const;
    void SetLookTarget(const CVector3& target);
    void LookAlongPath() { m_bLookAlongPath = 1; }
    void SetMoveState(eBotMoveState state) {
        if (state == BOT_MOVE_RUN) m_bCrouch = 0;
        m_eMoveState = state;
    }
    void Jump() { m_bJumpRequest = 1; }
    void FireAtEnemy() { m_bFireRequest = 1; }
    bool FollowingAStar() const;
    void StopAStar();
    CAreaPathNode* GetCurrentPathNode() const;
    bool EnemyInView() const { return m_pCurrentEnemy && m_pCurrentEnemy->m_bInView; }
    CAIObject* GetEnemyAI(unsigned i) const;
    SBotEnemyRecord* GetpEnemyInfo(unsigned i) { return i < BOT_ENEMY_RECORDS ? &m_EnemyInfo[i] : nullptr; }
    // The record of the combatant with AI object `ai`: its listed slot, else a free record; null when
    // neither exists.
    SBotEnemyRecord* EnemyRecordFor(CAIObject* ai);

    // --- goals, pickups, teammates, respawn (botgoals.cpp) ---
    // Chooses the next goal (a weapon, health, ammunition, a teammate, a camping point, a machine gun
    // or a player start to explore towards) and plans its path; non-zero when a path was set up.
    int SetNewObjectivePos();
    int CalcAStarPath(const CVector3& goal, CAreaPathNode* goalArea);
    // The pickup searches: 1 and the chosen pickup's position, else 0. Without a current enemy the
    // nearest wins; with one, a pickup off to the side of the enemy's line beats one behind the bot,
    // which beats one towards the enemy.
    int FindHealth(CVector3* out);
    int FindAmmo(CVector3* out);
    int FindWeapon(CVector3* out, CWeapon* weapon);
    // In team deathmatch: distance += horizontal distance from the team centre to `point` x teamwork.
    void TeamAdjustDistance(float& distance, CVector3& point);
    // Whether to break off a fight for a pickup; when so, the goal and its path are set up.
    int WantToRetreat();
    int RetreatForHealth();
    int RetreatForAmmo();
    int RetreatForWeapons();
    int AssistTeammate();
    int FollowTeammate();
    CVector3 GetFollowTeammatePos() const;
    int Respawn();
    void ClearBotData();
    void DropMPDumpObject();

    // --- perception, aiming and firing (botperception.cpp) ---
    void UpdateEnemyInfo(float dt);
    bool IsObjectInBotFieldOfView(const CVector3& pos, float range, float halfAngle, bool crouching, bool wasInView);
    void UpdateTargetting();
    void RateWeapons();
    void ChooseWeapon();
    void ChangeWeapon(int slot);
    bool CanFireWeapon();
    void StartReload();
    void ShootEnemy();
    void BotFireCurrentWeapon();
    bool BotFireWeapon(int slot, CVector3& from, CVector3& dir);
    bool TeammateInLOF(bool grenade);
    // The environment line test between the points passes (the bot itself does not block).
    bool IsPointVisible(CVector3* a, CVector3* b);

    // --- the combat state (botcombat.cpp) ---
    // Combat runs a smaller machine of its own, the combat mode: seek cover, move to it, hold it
    // (look around, shift along it, peek out), strafe at close range, break off for a health pack or
    // a mounted gun, and decide whether to chase an enemy gone out of sight.
    int BS_Combat();
    void BS_Enter_Combat();
    void UpdateCoverMovement();
    // 1 when a peek move is under way or started; 0 when no peek is possible (seek new cover).
    int MoveToPeekPosition();
    void UpdateLookDir();
    void UpdateThreatDirections();
    void CheckForNearbyPowerups();
    bool WantToStrafe();
    // 1 when it acted (a chase, a cover move, or Goto with `gotoIfNot`).
    int ChaseDecision(bool gotoIfNot);
    bool DirectChase(CVector3& pos);
    bool CoverPointChase(CVector3& pos, float healthLead, float timeSinceSeen);
    bool EnemyJustGoneOutOfSight() const { return m_iOutOfViewCount == OUT_OF_SIGHT_DELAY; }
    // The enemy's last known position moved on by its velocity over a random 10-50 ticks, clipped
    // at the network's border.
    CVector3 EstimateEnemyPosition();

    // --- grenades and combat movement (botgrenade.cpp) ---
    // Finds the most dangerous grenade near the bot (thinking frames).
    void GrenadeCheck();
    // A grenade is known within 6 units (squared distance 0 to 36).
    bool WithinGrenadeBlastRadius() const { return m_fGrenadeDistSq >= 0.0f && m_fGrenadeDistSq <= 36.0f; }
    // Bends the horizontal walking direction `dir` away from the known grenade; true when it did.
    bool AvoidGrenade(CVector3& dir);
    // Chooses the side to pass a grenade on while following a path.
    void AStarAvoid(const CVector3& dir);
    bool CanThrowGrenade();
    // At the enemy in view (leading it), else at the retreat look point.
    void ThrowGrenade();
    void ThrowGrenade(const CVector3& target);
    // The delayed release of a throw and the grenade's own update while it is in the hand (every
    // frame, from `BeginUpdate`).
    void UpdateGrenadeThrow(float ticks);
    void StrafeEnemy();
    void SetStrafeTarget();
    // The straight ground line to `target` stays on the network; false off the network.
    bool DirectPathOK(const CVector3& target);
    // A clear line from `p` outwards, square to the cover edge of the bot's cover data.
    bool CoverPointHasVisibility(const CVector3& p);

    // --- the state machine (botstates.cpp) ---
    void InitStates();
    void ChangeState(eBotState state, const char* reason);
    void ProcessState();
    void StealthLook();
    bool GoalReached();
    void SetCampingLookat();
    bool BoredOfWaiting();
    int BS_Dead();
    void BS_Enter_Dead();
    int BS_Goto();
    void BS_Enter_Goto();
    int BS_Retreat();
    void BS_Enter_Retreat();
    int BS_Chase();
    void BS_Enter_Chase();
    int BS_UseMMG();
    void BS_Enter_UseMMG();
    void BS_Exit_UseMMG();
    int BS_Camp();
    void BS_Enter_Camp();
    void BS_Exit_Camp();
    int BS_Recover();
    void BS_Enter_Recover();

    // Raises a script event on the bot's script object at once.
    void RaiseEvent(unsigned short id, void* data = nullptr);
    // Event 40 on the bot's script object with a hit record carrying `damage` (other words 0).
    void RaiseHitEvent(float damage);

    // Bots alive (constructed and not yet destroyed), for the restart's checks.
    static int s_iLiveBots;

    // --- creation ---
    char m_szName[BOT_NAME_SIZE] = {};
    u8 m_uPlayerIndex = 0;
    int m_iCharacterNumber = 0; // field 1 of its character record (shown in the creation line)
    int m_iBotNumber = 0;       // its index in the bot manager's list
    CBotCharacter m_Character;
    CBotWeapon m_BotWeapons[BOT_WEAPON_SLOTS];
    float m_fHitStats[2][4] = {}; // cleared by the manager's set-up; [1][0] the hits scored
    CWeapon* m_pGrenade = nullptr;
    int m_iBestWeapon = -1;

    // --- events ---
    int m_bHitEvent = 0;
    int m_bHeardSoundEvent = 0;
    CVector3 m_vSoundOffset;
    CVector3 m_vSoundPosition;
    float m_fSoundTime = -99.0f;
    float m_fPendingHitDamage = 0.0f; // the damage of the latest hit event, felt by the next bullet

    // --- bounding sphere ---
    CAnimatedVolume m_localSphere;
    CAnimatedVolume m_worldSphere;

    // --- enemies ---
    SBotEnemyRecord m_EnemyInfo[BOT_ENEMY_RECORDS];
    SBotEnemyRecord* m_pCurrentEnemy = nullptr;
    SBotEnemyRecord* m_pPreviousEnemy = nullptr;

    // --- state the manager's searches and the shared code read ---
    eBotState m_eState = BOT_STATE_DEAD; // 0 dead: players ignore contacts; 5 raises the aim point
    int m_bStatesStarting = 0;            // InitStates' entry into Dead: no death, nothing dropped
    int m_iCombatMode = 0;
    CVector3 m_vPathTarget;               // the goal of its last path request
    int m_iCampingPoint = -1;             // index into the manager's camping points, -1 none
    int m_iMMGIndex = -1;                 // index into the manager's machine guns, -1 none
    int m_bCrouch = 0;                    // crouching: raises the aim point by 1.5 for the players' targeting
    int m_bHighAngle = 0;                 // throws steep (about 55 degrees) lobs in multiplayer
    int m_lastStart = -1;                 // the player start of its last respawn

    // --- movement ---
    eBotMoveState m_eMoveState = BOT_MOVE_STOP;
    int m_iGoalType = BOT_GOAL_EXPLORE;
    CVector3 m_vForward;
    CVector3 m_vLookTarget;
    CVector3 m_vMoveTarget;
    int m_iMoveType = 0;
    float m_fLookHoldTime = 0.0f;
    float m_fWeaponSwitchTime = -1.0f;
    float m_fReloadEndTime = -1.0f;
    int m_bFireRequest = 0;
    int m_bLookAlongPath = 0;
    int m_bJumpRequest = 0;
    int m_bFacing = 0;
    float m_fPrevObjectiveDist = 999999.0f;
    int m_bPathAvoid = 0;
    int m_iSideStep = 0;
    float m_fDamageRate = 0.0f;
    float m_fPendingDamage = 0.0f;
    float m_fPendingDamageTime = -1.0f;
    CSplinePath m_SplinePath;
    unsigned m_uStuckCount = 0;
    int m_iFramesSinceStall = 0;
    float m_fPrevSpeed = 0.0f; // horizontal speed of the last frame, units per second
    int m_iBumpHold = 0;
    CAIObject* m_pLastBumped = nullptr;
    float m_fMMGFireTimer = 0.0f;
    int m_bMMGFire = 0;
    int m_iBelowMeshCountdown = 0;
    int m_iBelowMeshCount = 0;
    CVector3 m_vLastPathStart;
    CVector3 m_vLastPathGoal;
    int m_bTeammateInLOF = 0;
    float m_fAimOffset = 0.0f;
    CGraph m_AimResponse;             // aiming error over seconds since the target was acquired
    float m_fTargetAcquiredTime = 0.0f; // 0: no target in view
    float m_fBurstTimer = 0.0f;         // end of the running burst or pause; 0 none
    int m_iVisionIndex = 0;             // next body sample of the vision cycle (0..3)
    CVector3 m_vTeamCentre;             // set at each goal choice in team deathmatch

    // --- state machine ---
    StateHandler m_Update[BOT_NUM_STATES] = {};
    StateHook m_Enter[BOT_NUM_STATES] = {};
    StateHook m_Exit[BOT_NUM_STATES] = {};
    float m_fStateEntryTime = 0.0f;
    // The reason of the last change of a state into itself (its CRC), that state and its frame: the
    // same change made again on the next thinking frames (a goal reached at once, every frame) is
    // not logged again.
    u32 m_uLastSelfChangeReason = 0;
    int m_iLastSelfChangeState = -1;
    int m_iLastSelfChangeFrame = 0;
    int m_bNeedsAmmo = 0;
    int m_iWantedAmmoId = 0;
    int m_bNeedsWeapon = 0;
    float m_fNeedsHealth = 0.0f;
    float m_fRespawnTime = 0.0f;
    float m_fChaseTimer = 0.0f;
    float m_fPeekTimer = 0.0f;
    int m_iDecisionCountdown = 0;
    CBotObject* m_pTeammate = nullptr;
    float m_fNextLookTime = -1.0f;
    int m_iLastLookat = -1;
    float m_fBoredomTime = 20.0f;
    CVector3 m_vRetreatLookPoint;
    CVector3 m_vRecoverLastPos;
    CAreaPathNode* m_pRecoverStartArea = nullptr;
    int m_iRecoverFrame = 0;
    int m_iMovingFrames = 0;
    int m_bMMGOutOfCone = 0;
    int m_bRightHandInactive = 0; // the hand weapon is put away while a mounted gun is manned

    // --- combat ---
    int m_iCoverStep = 0;         // at cover: 0 look around, 1 change cover, 2 shift along it, 3 peek
    int m_iOutOfViewCount = 0;    // thinking frames since the enemy was last in view
    int m_bDirectMovement = 0;    // at cover: straight to the move target instead of the A* walk
    float m_fStrafeTimer = -1.0f; // a stopped strafe waits until then

    // --- grenades ---
    CVector3 m_vGrenadePos;
    float m_fGrenadeDistSq = -1.0f; // -1.0: no grenade known
    int m_bGrenadeLanded = 0;
    int m_bGrenadeInHand = 0;
    float m_fGrenadeThrowTime = -1.0f;
    float m_fGrenadeThrowStrength = 0.0f;

    // --- navigation: cover and threat points ---
    sCoverData m_CoverData;
    CVector3 m_vThreatPoints[botnav::MAX_THREAT_POINTS];
    int m_nThreatPoints = 0;
};

// Arming switches: bots take the level's weapon set (on); only slot `g_bBotStartWeapon` (3) starts
// enabled when `g_bBotsStartWithOneWeapon` is on (off), else each slot's start flag decides.
extern bool g_bUseWeaponSet;
// Bots test lines to their enemies' body points (on); off, the view cone alone decides.
extern bool bBotVision;
extern bool g_bBotsStartWithOneWeapon;
extern int g_bBotStartWeapon;

// The bots' script-event hook: the bot behind the script object's game object handles the event
// (nothing for a node that is not a bot).
void BotEvent(BSObject* object, unsigned short eventId, void* data);
// The death built-in's hook: the bot enters Dead ("Dead!"); null is ignored.
void BotDead(CBotObject* bot);
// The reload built-in's hook: the bot may fire again.
void BotReloaded(CBotObject* bot);
// The peek and look-around clocks, shared by every bot, back to 0 (the bot clock restarts at 0).
void ResetBotCombatClocks();
