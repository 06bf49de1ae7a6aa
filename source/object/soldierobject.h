#pragma once
// Soldiers: every computer-controlled human (enemies and allies placed by the level), and the base of
// the animated player body and the multiplayer bots. A soldier is an animated object (animobject.h)
// with four weapon slots and a hidden mounted-gun weapon, eight named attach points on its skeleton
// (hands, props, the helmet), an eye matrix for the AI's vision, collision constraints that keep it
// out of walls and other characters, fading, and the hit and firing rules of a soldier.
//
// Life cycle: the animated-object factory builds it in a soldier pool slot, binds the skeleton, calls
// `Init`, binds body, hit locations and head, and attaches the helmet mesh at "head"; `InitAI` then
// ties it to its AI object. `CleanUp` returns what it owns (volumes, weapons, a shot-off helmet's
// object) before the slot is recycled.
//
// Frame: `BeginUpdate` (reposition request, animation, weapon updates, the fade, the hit window),
// `UpdateAI` (eye matrix, track target), `AttemptUpdate` (constraints cleared, volumes placed),
// `OnCollision` (floor and wall contacts, footstep surface, bump events 189/190/191, landing and
// wall events 141/192/171), `Constrain` (at most 0.15 units per tick of correction), `CommitUpdate`
// (weapons dropped once a fade-out is half done).
//
// Hits (soldier_damage.cpp) become script event 40 with the 32-byte hit record: damage by body part,
// a helmet that may fly off (and may have stopped the bullet), bursts numbered within 0.25 s, the
// player's statistics. Firing (soldier_fire.cpp) keeps the bullet direction inside a cone around
// the muzzle (40 degrees) or, for a weapon model without a muzzle locator, around the body's facing
// (10 degrees).
//
// Attach-point names are copied into their records (at most 31 characters); a null name matches no
// record.
//
// Scripts read a soldier's locomotion record (`SLocomotionInfo`, refreshed every frame) through its
// address; the animated-object factory registers one read-only script region over the records of
// its soldier and animated-player pools. Main thread only.

#include "lib/audio/sfilter.h"
#include "source/object/animobject.h" // the base class (it includes this header after itself)
#include "lib/system/mutex.h"
#include "source/Character/aimmodifier.h"
#include "source/ai_core/aisoldier.h"
#include "source/display/charactershadow.h"
#include "source/scene/clsnconstraints.h"
#include "source/staticmesh/objectfade.h"
#include "source/volume/capsule.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class CStaticMesh;
class CStaticObject;
class CWeapon;
class CBullet;
class CDrawContext;
class CPlayerObject;

// Face expressions and jaw motion types as the scripts name them.
enum EExpressionType : int {};
enum EJawType : int {};

// The jaw of a talking or breathing face: bursts of open-close cycles with rests between them, a
// motion pattern per type. All times in seconds; `Update` takes ticks and answers the opening.
class CJawController {
public:
    static constexpr float kDay = 86400.0f;

    void SetMotionType(EJawType type);
    // Advances the cycle by `ticks` (1/59.94 s each) and answers the opening (minimum..maximum).
    float Update(float ticks);
    float GetOpening() const { return m_opening; }

    float m_closeBoundary = 0.0f; // timer value below which the jaw closes
    float m_openBoundary = 0.0f;  // timer value below which the jaw opens
    float m_openTime = 0.0f;
    float m_closeTime = 0.0f;
    float m_pause = 0.0f; // at the start of a cycle, the jaw at its minimum
    int m_cyclesLeft = 0;
    int m_cyclesPerBurst = 0;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    int m_previousSetting = -1;
    int m_setting = 0;
    float m_timer = 0.0f;
    float m_opening = 0.0f;
    float m_restTime = 0.0f;
    int m_resting = 1;
    EJawType m_type = EJawType(0);
};

class CSoldierObject : public CAnimObject {
public:
    static constexpr int kNumWeapons = 4;
    static constexpr int kNumAttachPoints = 8;
    static constexpr int kAttachNameLength = 31;
    static constexpr u32 kNoWeaponCrc = 0xFB9630C9u;    // AddWeapon: empty the slot
    static constexpr u32 kMountedGunWeaponCrc = 0x2767FDD3u;
    static constexpr int kMountedGunRounds = 999;
    static constexpr u32 kLeftHandLocator = 0x4C83C769u;
    static constexpr u32 kRightHandLocator = 0xD58A96D3u;
    // The attach point of the right hand.
    static constexpr const char* kRightHandPoint = "rt_hand";
    static constexpr u32 kMuzzleLocator = 0xE6E804D5u;
    static constexpr float kBodyConeCos = 0.9848f;   // 10 degrees about the facing
    static constexpr float kMuzzleConeCos = 0.766f;  // 40 degrees about the muzzle axis
    static constexpr float kMountedGunConeCos = 0.9848f;
    static constexpr int kReloadRefill = 20;
    static constexpr float kHitWindow = 0.25f; // seconds a burst of script bullet type 1 lasts
    static constexpr float kCollisionTolerance = 0.01f;
    static constexpr float kFloorNormalZ = 0.642f;
    static constexpr float kClimbNormalZ = 0.01f; // a climbable surface is floor above this
    static constexpr float kLandedOnNormalZ = 0.8f;
    static constexpr float kMaxCorrectionPerTick = 0.15f;

    // Script events a soldier raises.
    static constexpr unsigned short kEventLanded = 141;
    static constexpr unsigned short kEventWallHit = 171;
    static constexpr unsigned short kEventBumpOther = 189;
    static constexpr unsigned short kEventBumpSame = 190;
    static constexpr unsigned short kEventBumpAny = 191;
    static constexpr unsigned short kEventTouchedObject = 192;
    static constexpr unsigned short kEventNearMiss = 50;

    enum Partition : int { PARTITION_WHOLE = 0, PARTITION_UPPER = 2, PARTITION_LOWER = 3 };


    // How the soldier moves, as scripts read it (words in the host's byte order, read in place).
    struct SLocomotionInfo {
        s32 locomotionType; // the animated object's ELocomotionType
        float speed;        // horizontal units per tick in the last frame
        float heading;      // the yaw, radians
        s32 onFloor;        // 1 while standing on a floor
    };
    static_assert(sizeof(SLocomotionInfo) == 16);
    // Where the record lies inside a soldier (and inside its derived bodies, which begin with it).
    static std::size_t LocomotionInfoOffset();

    // One named point of the skeleton that holds an object or a bare mesh.
    struct SAttachPoint {
        void* object = nullptr; // CStaticObject, or CStaticMesh when `isMesh`
        Prism::Transform* boneMatrix = nullptr;
        CMatrix offset; // inverse of the attached model's locator, when `hasOffset`
        char name[kAttachNameLength + 1] = {};
        s32 inUse = 0;
        s32 isMesh = 0;
        s32 hasOffset = 0;
        s32 wasInScene = 0;
        s32 owned = 0;
        // Put aside: the attachment stays held but is neither placed nor drawn, nor its flash (a
        // hand weapon while its holder mans a mounted gun).
        s32 inactive = 0;
        CScene* scene = nullptr; // the scene the object was taken out of
    };

    // Also gives the Lua bindings their way to the soldiers (LUASetSoldierLinks).
    static void InitClass();
    static bool s_bClassReady;
    static constexpr float kHugeArmsScale = 2.5f;
    // The class-wide partitions, built from the first soldier's skeleton (`s_partitionBones` bones).
    static Norv::Character::Skeleton::Partition s_partitionLower;
    static Norv::Character::Skeleton::Partition s_partitionUpper;
    static Norv::Character::Skeleton::Partition s_partitionLipsynch;
    static int s_partitionBones;
    static int s_lipSyncBones; // the lip-sync partition's, built in every game (co-op builds no halves)
    // The joints of the lower-body partition.
    static constexpr const char* kLowerBodyJoints[] = {"character_root", "JO_pelvis", "JO_hip_L", "JO_hip_R",
                                                       "JO_knee_L",      "JO_knee_R", "JO_ankle_L", "JO_ankle_R",
                                                       "JO_ball_L",      "JO_ball_R"};
    // The joints below either shoulder of the first skeleton seen with huge arms on.
    static std::vector<int> s_hugeArmJoints;
    static bool s_bHugeArmJointsReady;
    // Forgets the class partitions and the huge-arm joints (level end, tests).
    static void ResetClassPartitions();
    // True when this soldier's skeleton has the bone count the class partitions were built from.
    bool PartitionsFit() const;
    // The same for the lip-sync partition.
    bool LipSyncPartitionFits() const;
    // Scales the rotation of every joint below the shoulders by kHugeArmsScale (this frame's pose).
    void GrowArms();
    // The bump event a character of collision id `mine` raises when touched by one of id `other`;
    // -1 for none.
    static int BumpType(int mine, int other);
    // True when a character of `team` treats one of `other` as an enemy.
    static bool IsHostileTeam(int team, int other);

    CSoldierObject();
    ~CSoldierObject() override;

    // --- class tree operations ---
    void Init() override;
    void CleanUp() override;
    // From the destructor queue: the script-side handle of the soldier's script object destroys
    // itself, which takes the soldier out of the scene, cleans it up, hands it back to its pool,
    // lowers the soldier count and destroys the script object. A soldier without such a handle
    // (a player's body, a bot) goes straight back to its pool.
    void Destroy() override;
    // Creates the AI (the doodad's filter and AI object), then `InitAI2`.
    virtual void InitAI();
    // Takes the doodad's AI object, ties it to this soldier and registers the weapons with it.
    void InitAI2();

    void BeginUpdate(float ticks) override;
    void UpdateAI(float ticks) override;
    void AttemptUpdate(float ticks) override;
    void UpdateCollisionVolumes() override;
    void OnCollision(const CCollision& collision) override;
    bool Constrain(float weight) override;
    void CommitUpdate() override;
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    void UpdateLocalBoundingVolume(EVolumeType type, const CVector3& min, const CVector3& max) override;

    // Whole-body states: the upper and lower partitions are disabled first.
    int SetAnimationState(const char* name, int eventOnDone) override;
    int SetAnimationState(const char* name, Norv::Task* task) override;
    // Partition 2 or 3 plays the state on that half of the body and enables it; anything else on
    // the whole body. A skeleton whose bone count differs from the one the class partitions were
    // built from plays every state on the whole body (reported once).
    int SetAnimationState(const char* name, int eventOnDone, Partition partition);
    void EnableSkeletalPartition(Partition partition);
    void DisableSkeletalPartition(Partition partition);

    // --- hits (soldier_damage.cpp) ---
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    bool EjectHelmet(CBullet* bullet, const CCollision& collision);
    bool EjectHelmet(CVector3& direction);
    bool LineAlmostCollided(CBullet* bullet) const override;

    // --- attach points (soldier_attach.cpp) ---
    // The in-use record named `name` (any case), else the first free record, now reserved by that
    // name; -1 when none (or for a null name).
    int GetAttachPoint(const char* name);
    // The free attach point `point` reserved, with its bone found; null (the record cleared when the
    // skeleton lacks the bone) when there is none.
    SAttachPoint* TakeAttachPoint(const char* point);
    using CAnimObject::AttachObject;
    bool AttachObject(CStaticObject* object, char* point, int locatorId) override;
    // Allocates a static object of kind `objectCrc`, owned by the soldier, and attaches it.
    virtual bool AttachObject(int objectCrc, char* point, int locatorId);
    bool AttachMesh(CStaticMesh* mesh, const char* point, int locatorId = 0);
    CStaticObject* GetAttachedObjectAt(const char* point);
    // Puts the attachment held at `point` aside (false) or back (true); false when nothing is held
    // there. An attachment made later starts active.
    bool SetAttachPointActive(const char* point, bool active);
    bool IsAttachPointActive(const char* point) const;
    // The object taken off; null for an owned one (it went back to its factory).
    CStaticObject* DetachObjectAt(const char* point);
    bool DetachObject(char* point) override { return DetachObjectAt(point) != nullptr; }
    CStaticMesh* DetachMesh(const char* point);
    bool GetAttachPointMatrix(char* point, CMatrix* out) override;
    const SAttachPoint& GetAttachRecord(int index) const { return m_attachPoints[index]; }

    // --- weapons ---
    bool AddWeapon(int slot, int weaponCrc, int ammo);
    void SetCurrentWeapon(int slot, int hand, bool detachBoth);
    void RemoveWeapons();
    CWeapon* GetWeapon(int slot) const { return slot >= 0 && slot < kNumWeapons ? m_weapons[slot] : nullptr; }
    // The weapon in the current slot, or null.
    CWeapon* GetCurrentWeapon() const { return GetWeapon(m_currentWeapon); }
    // The current weapon's kind, -1 without a weapon.
    int GetCurrentWeaponType() const;
    bool IsCurrentWeaponReloading() const;

    // --- firing (soldier_fire.cpp) ---
    void SetBulletEmitter(CStaticObject* weapon, const char* attachName);
    void GetBulletEmitterMatrix(CMatrix& out) const;
    bool FireWeapon(int slot, const CVector3& origin, const CVector3& direction, float strength, bool blind);
    bool FireCurrentWeapon(float strength, int method);
    bool FireMMG(CStaticObject* gun);
    void DrawMuzzleFlash(CDrawContext& context, CWeapon* weapon, bool mountedGun);

    // --- the rest ---
    // Turns the head toward the player while on (the look-at modifier on or off).
    void SetHeadTrackPlayer(bool on) {
        m_bHeadTracksPlayer = on;
        m_lookAtModifier.SetEnabled(on);
        ++m_headTrackCalls;
    }
    // True when the soldier's type-0 volume touches a loaded compartment whose index is not
    // `compartmentId`.
    bool IsInAnyOtherCompartment(int compartmentId);
    // Refreshes the locomotion record from this frame's move (CommitUpdate).
    void UpdateLocomotionInfo();
    const SLocomotionInfo& GetLocomotionInfo() const { return m_locomotionInfo; }
    // The soldier's world matrix, through its "VisionCone" attach point when the skeleton has one.
    void GetLookMatrix(CMatrix& out) const;
    // A drawn sword hides the sheathed sword's mesh part; sheathing shows it again.
    static constexpr const char* kSheathedSwordPart = "M008_GMJswordShape";
    void OnSwordDraw() override;
    void OnSwordSheath() override;
    // The head-translation state byte: 0 and 1 follow `on`; 2 with false becomes 3; else kept.
    void SetHeadTrans(bool on);
    // The light follows the soldier: its matrix is the soldier's, moved by `offset` along its axes.
    void SetAttachedLight(CLight* light, const CVector3& offset) override;
    float FadeValue() const override { return m_fadeManager.FadeValue(); }
    void FadeOut(float seconds) override;
    void SetCurrentGag(int id, int value);
    void SaveGagState();
    void SetUpperTranslation(const CVector3& t) { m_upperTranslation = t; }
    // The range (radians) the upper body may turn from the lower about x (pitch) and z (yaw).
    void SetUpperXAngleDifference(float low, float high) {
        m_upperXAngleLow = low;
        m_upperXAngleHigh = high;
    }
    void SetUpperZAngleDifference(float low, float high) {
        m_upperZAngleLow = low;
        m_upperZAngleHigh = high;
    }
    void SpecifyTurnAngle(float radians) {
        m_specifiedTurnAngle = radians;
        m_turnAngleSpecified = 1;
    }

    CSoldierObject* AsSoldierObject() override { return this; }
    const CSoldierObject* AsSoldierObject() const override { return this; }
    CAIDoodad* GetAIDoodad() override { return &m_aiDoodad; }
    const CAIDoodad* GetAIDoodad() const override { return &m_aiDoodad; }
    CAIObject* GetAIObject() override { return m_pAIObject; }
    const CAIObject* GetAIObjectConst() const { return m_pAIObject; }

    // --- values for the authored states, aim targets (soldiervalues.cpp) ---
    // The soldier's named values (exact names); any other name is the AI object's.
    float GetValue(const char* name) override;
    // Runs the chunk through the Lua bindings with this soldier as the current object.
    int EvaluateScript(const char* chunk, unsigned int length, const char* name) override;
    // Where the body aims: in single player the AI's adjusted aim point moved 0.15 to the soldier's
    // left and down within 2 units (less further away), in multiplayer the AI's aim point. False
    // (out untouched) without an AI object.
    virtual bool GetAimTarget(CVector3& out) const;
    // The targets the aim and look-at modifiers ask for each pose evaluation: the aim target; for
    // the look, the first player's camera while the head tracks the player.
    void GetAimClientTarget(COORD3& out) const;
    void GetLookAtClientTarget(COORD3& out) const;
    // The aim switches also set the AI object's aim-enabled flag.
    virtual void EnableAimModifier(bool on);
    // What the shared game code asks of a bot. The bot layer, which only `shooter` has, answers
    // them; shared code reads a bot through these, never through the bot's own class.
    // Out of play (a bot in its dead state): the players pass through it.
    virtual bool IsOutOfPlay() const { return false; }
    // What the players' target finding and the radar read of a bot: the hit points (0 or less:
    // dead), kept in word 0 of its script game object (0 without one).
    float GetHealth() const;
    void SetHealth(float hitPoints);
    // The posture the players' targeting raises the aim point for.
    enum class AimPosture { Standing, Crouching, AtMountedGun };
    virtual AimPosture GetAimPosture() const { return AimPosture::Standing; }
    // Throws its grenades on a steep arc (a multiplayer bot's choice).
    virtual bool ThrowsHighLobs() const { return false; }
    void EnablePropAimModifier(bool on);
    void ResumeAimModifier();
    void ResumePropAimModifier();
    // The three pose modifiers on their joint chains, added to the choreographer (Init): body aim and
    // prop aim at 25 degrees, the look at 40; the player's body has the body aim only, enabled.
    void InitAimModifiers();
    // While the head tracks the player: the look is held beyond 40 degrees off the facing.
    void UpdateHeadTracking();
    static constexpr float kHeadTrackLimit = 0.6981f;

    // What the modifiers ask: the soldier's transform and its aim or look target.
    class SoldierAimClient : public Norv::Character::AimModifier::Client {
    public:
        SoldierAimClient(const CSoldierObject* owner, bool look) : m_owner(owner), m_look(look) {}
        void GetTMLocalToWorld(Prism::Transform& out) const override { m_owner->CAnimObject::GetTMLocalToWorld(out); }
        void GetTarget(COORD3& out) const override {
            if (m_look)
                m_owner->GetLookAtClientTarget(out);
            else
                m_owner->GetAimClientTarget(out);
        }

    private:
        const CSoldierObject* m_owner;
        bool m_look;
    };
    SoldierAimClient m_aimClient{this, false};
    SoldierAimClient m_lookAtClient{this, true};
    Norv::Character::AimModifier m_aimModifier{&m_aimClient};
    Norv::Character::AimModifier m_propAimModifier{&m_aimClient};
    Norv::Character::AimModifier m_lookAtModifier{&m_lookAtClient};
    bool m_aimModifiersAdded = false;

    // --- face and lip sync (soldierface.cpp) ---
    static constexpr int kLipSyncSlots = 32;
    static constexpr float kLipSyncSamplesPerUpdate = 2940.0f;
    static constexpr float kLipSyncBlendScale = 1.5f;
    static constexpr u16 kLipSyncFilterKey = 31;
    // Cross-fades to expression `type` at `weight` over four updates; a new type while a fade is
    // pending cuts to it at once; the current type again changes nothing.
    void SetExpression(EExpressionType type, float weight);
    // The blink kind: pauses and phase lengths; a new cycle starts at the next update.
    void SetBlink(int kind);
    void SetFaceAnimationState(unsigned short id, int);
    // The animated object's step, then the face: request cleared, expressions, blink, jaw.
    void UpdateAnimation(float ticks) override;
    // Lip sync: the filter definition the sound layer adds to every voice this soldier emits.
    SNDFILTERDEF* GetLipSyncFilterDef() { return &m_lipSyncFilterDef; }
    float GetLipsynchBlendWeight();
    // Clamped to [0, 1]; a NaN gives 0.
    void SetLipsynchBlendWeight(float weight);
    // The sound layer's calls (audio thread): `state` is the filter's record on the voice.
    static void LipSyncFilterInit(SFILTERHEADER* state, void* soldier, int channel);
    static int LipSyncFilterUpdate(SFILTERHEADER* state, int count, float* a, float* b, int pin);
    static void LipSyncFilterRestore(SFILTERHEADER* state);
    // The soldier on a slot (tests, under no lock: a snapshot).
    static CSoldierObject* LipSyncSlotSoldier(int slot);
    static int NextLipSyncSlot();
    // Forgets every slot and starts handing them out at 0 again (level end, tests).
    static void ResetLipSyncSlots();
    // Every slot that points at `soldier` is cleared (its destruction, its clean-up).
    static void ForgetLipSyncSlots(const CSoldierObject* soldier);

    // --- drawing and saving (soldierdraw.cpp) ---
    // The team flag (bin 9), the body, the head (bin 5, and bin 9 sorted by depth for a single-pass
    // head), the attachments, their muzzle flashes and the shadow.
    void Draw(CDrawContext& context) override;
    // In a team game, for a soldier with a team: the viewport's player is on the same team.
    bool ShouldDrawFlag(CDrawContext& context) const;
    void DrawTeamFlag(CDrawContext& context);
    // The flag's alpha at the perspective-scaled distance d: none (-1) below 1.5, 255 beyond 8.
    static int TeamFlagAlpha(float d);
    // The save-point record: script data words, position or gag pose, visibility, AI behaviours, team.
    void SerializeSaveData() override;
    // The flag drawer, its state set once (the class set-up).
    static void InitFlagDrawer();
    static void ShutdownFlagDrawer();

    // What the factory binds: the head mesh; the helmet's offset only looks "head" up.
    void BindHeadMesh(const Norv::Resource::Pointer<Norv::Character::Mesh>& mesh) { m_headMesh = mesh; }
    void SetHelmetOffset(const CVector3& offset) {
        (void)offset;
        (void)GetAttachPoint("head");
    }

    // --- state ---
    CWeapon* m_weapons[kNumWeapons] = {};
    int m_currentWeapon = 0;
    CWeapon* m_mmgWeapon = nullptr;
    SAttachPoint m_attachPoints[kNumAttachPoints];
    s32 m_emitterValid = 0;
    s32 m_emitterAttachPoint = 0;
    CMatrix m_emitterMatrix;
    s32 m_mmgFiredThisFrame = 0;
    CStaticObject* m_mmgObject = nullptr;
    int m_gunJoint = -1;
    int m_propJoint = -1;

    CAISoldierDoodad m_aiDoodad;
    CAIObject* m_pAIObject = nullptr;
    SLocomotionInfo m_locomotionInfo = {};
    float m_lastFrameTicks = 0.0f; // the ticks of the frame under way
    Norv::Resource::Pointer<Norv::Character::Mesh> m_headMesh;

    s32 m_canBePushed = 1;
    CMatrix m_eyeMatrix;
    CVector3 m_upperTranslation;
    float m_upperXAngleLow = 0.0f, m_upperXAngleHigh = 0.0f;
    float m_upperZAngleLow = 0.0f, m_upperZAngleHigh = 0.0f;
    float m_maxGroundNormalZ = 0.0f;
    s32 m_wallHit = 0;

    s32 m_helmetChance = 40;           // percent chance a head hit knocks the helmet off
    float m_helmetDamageScale = 0.75f; // damage scale of a hit the helmet stopped
    bool m_bField19Flag = false;
    float m_hitWindow = 0.0f; // seconds left of the current burst
    s32 m_hitCount = 0;

    CObjectFadeManager m_fadeManager;
    s32 m_weaponsRemovedByFade = 0;
    // Co-op: how readily the soldier's AI takes a player as its target (a script sets it).
    float m_paranoia = 0.0f;
    bool m_bHeadTracksPlayer = false;
    int m_headTrackCalls = 0;
    u8 m_headTransState = 0;
    s32 m_voiceHandle = -1;
    s32 m_mpTeam = -1;
    s32 m_isJapanese = 1;
    s32 m_nonVisDestructExempt = 0;
    s32 m_turnAngleSpecified = 0;
    float m_specifiedTurnAngle = 0.0f;
    s32 m_gagId = 0;
    s32 m_gagValue = 0;
    CVector3 m_gagPosition;
    float m_gagRotation = 0.0f;

    // The type-0 volume: capsules in multiplayer, else an animated volume that also finds the hit
    // locations; types 1 and 2 are spheres; type 3 is the animated object's box.
    CAnimatedVolume m_localAnimVolume;
    CAnimatedVolume m_worldAnimVolume;
    CVolCapsule m_localCapsule;
    CVolCapsule m_worldCapsule;
    CVolSphere m_localSpheres[2];
    CVolSphere m_worldSpheres[2];

    SClsnConstraint m_worldConstraintStore[96];
    SClsnConstraint m_characterConstraintStore[16];
    CClsnConstraintsBase::STouchedCharacter m_touchedStore[16];
    CClsnConstraintsBase m_constraints;
    CVector3 m_constrainStart; // the position before this sub-step's correction

    StateDone m_upperStateDone;
    StateDone m_lowerStateDone;

    // Face: the expression and the next one it fades to (weights, targets, per-update rates).
    int m_expression = -1;
    float m_expressionWeight = 0.0f;
    float m_expressionTarget = 0.0f;
    float m_expressionRate = 0.0f;
    int m_nextExpression = -1;
    float m_nextExpressionWeight = 0.0f;
    float m_nextExpressionTarget = 0.0f;
    float m_nextExpressionRate = 0.0f;
    s32 m_faceAnimRequest = 0;
    u16 m_faceAnimState = 0;
    // Blink: the timer (seconds), the pause range, the phase lengths d1, d2, d3 in running order and
    // the cycle's boundaries d3, d3 + d2, d3 + d2 + d1.
    float m_blinkTimer = 0.0f;
    float m_blinkMinPause = 0.0f;
    float m_blinkMaxPause = 0.0f;
    float m_blinkPhase[3] = {};
    float m_blinkBoundary[3] = {};
    CJawController m_jaw;
    int m_idleExpression = 13;

    // Lip sync: the weight is shared with the audio thread under the mutex; the sum and count are
    // the filter's alone.
    struct SLipSyncMutex {
        SLipSyncMutex() { MUTEX_create(&mutex); }
        ~SLipSyncMutex() { MUTEX_destroy(&mutex); }
        SLipSyncMutex(const SLipSyncMutex&) = delete;
        SLipSyncMutex& operator=(const SLipSyncMutex&) = delete;
        MUTEX mutex;
    } m_lipSyncMutex;
    float m_lipSyncBlendWeight = 0.0f;
    s32 m_lipSyncActive = 0;
    float m_lipSyncSum = 0.0f;
    float m_lipSyncSamples = 0.0f;
    SNDFILTERDEF m_lipSyncFilterDef = {};

    // Drawing: the shadow and its alpha; the team flag of the latest draw (tests).
    CCharacterShadow m_shadow;
    float m_shadowAlpha = 1.0f;
    int m_lastFlagAlpha = -1;
    int m_flagDraws = 0;

    // Sets up the face (Init) and the lip partition for this frame (BeginUpdate).
    void InitFace();
    void UpdateLipSyncPartition();
    // Declared last: destroyed first, so the audio thread never reaches a soldier being torn down.
    struct SLipSyncGuard {
        explicit SLipSyncGuard(CSoldierObject* owner) : m_owner(owner) {}
        ~SLipSyncGuard() { ForgetLipSyncSlots(m_owner); }
        SLipSyncGuard(const SLipSyncGuard&) = delete;
        SLipSyncGuard& operator=(const SLipSyncGuard&) = delete;
        CSoldierObject* m_owner;
    } m_lipSyncGuard{this};
};

// The huge-arms bonus switch (with the cheat of the same name): arms 2.5 times their size.
extern bool g_bHulkArms;

#include "source/object/animatedplayer.h"
