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
    static constexpr u32 kMuzzleLocator = 0xE6E804D5u;
    static constexpr float kBodyConeCos = 0.9848f;   // 10 degrees about the facing
    static constexpr float kMuzzleConeCos = 0.766f;  // 40 degrees about the muzzle axis
    static constexpr float kMountedGunConeCos = 0.9848f;
    static constexpr int kReloadRefill = 20;
    static constexpr float kHitWindow = 0.25f; // seconds a burst of script bullet type 1 lasts
    static constexpr float kCollisionTolerance = 0.01f;
    static constexpr float kFloorNormalZ = 0.642f;
    static constexpr float kClimbNormalZ = 0.01f; // a climbable surface is floor above this
    static constexpr s32 kDefaultFootstepSurface = 40; // the footstep sound of ground without a surface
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

    // The aim modifiers' view of the soldier: its transform and the point to turn toward.
    class AimModifierClient : public Norv::Character::AimModifier::Client {
    public:
        explicit AimModifierClient(CSoldierObject* soldier) : m_pSoldier(soldier) {}
        void GetTMLocalToWorld(Prism::Transform& out) const override { m_pSoldier->GetTMLocalToWorld(out); }

    protected:
        CSoldierObject* m_pSoldier;
    };
    // The body and the held prop aim at the soldier's aim target.
    class AimClient : public AimModifierClient {
    public:
        using AimModifierClient::AimModifierClient;
        void GetTarget(COORD3& out) const override;
    };
    // The head looks at the aim target (the player while it tracks the player: the soldier's values).
    class LookAtClient : public AimModifierClient {
    public:
        using AimModifierClient::AimModifierClient;
        void GetTarget(COORD3& out) const override;
    };
    static constexpr float kAimSpeed = 2.0f;
    static constexpr float kBodyAimAngle = 0.436332f; // 25 degrees
    static constexpr float kLookAtAngle = 0.698131f;  // 40 degrees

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
    // The joints below either shoulder of the first skeleton seen with huge arms on.
    static std::vector<int> s_hugeArmJoints;
    static bool s_bHugeArmJointsReady;
    // Forgets the class partitions and the huge-arm joints (level end, tests).
    static void ResetClassPartitions();
    // True when this soldier's skeleton has the bone count the class partitions were built from.
    bool PartitionsFit() const;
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
    // The body-aim, prop-aim and look-at modifiers on this skeleton's joint chains (step of Init).
    void InitAimModifiers();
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
    virtual bool GetAimTarget(CVector3& out) const { return (void)out, false; }
    virtual void EnableAimModifier(bool on) { (void)on; }
    // Turns the head toward the player while on.
    void SetHeadTrackPlayer(bool on) {
        m_bHeadTracksPlayer = on;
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

    // The value set for `name` (exact match), else 0.
    float GetValue(const char* name) override;
    // Runs the chunk through the Lua bindings with this soldier as the current object.
    int EvaluateScript(const char* chunk, unsigned int length, const char* name) override;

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
    std::vector<std::pair<std::string, float>> m_values;
    Norv::Resource::Pointer<Norv::Character::Mesh> m_headMesh;

    s32 m_canBePushed = 1;
    CMatrix m_eyeMatrix;
    CVector3 m_upperTranslation;
    float m_upperXAngleLow = 0.0f, m_upperXAngleHigh = 0.0f;
    float m_upperZAngleLow = 0.0f, m_upperZAngleHigh = 0.0f;
    float m_maxGroundNormalZ = 0.0f;
    s32 m_footstepSurface = kDefaultFootstepSurface; // the sound index of the ground stood on
    s32 m_wallHit = 0;

    s32 m_helmetChance = 40;           // percent chance a head hit knocks the helmet off
    float m_helmetDamageScale = 0.75f; // damage scale of a hit the helmet stopped
    bool m_bField19Flag = false;
    float m_hitWindow = 0.0f; // seconds left of the current burst
    s32 m_hitCount = 0;

    CObjectFadeManager m_fadeManager;
    CCharacterShadow m_shadow;
    s32 m_weaponsRemovedByFade = 0;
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

    // Body aim and prop aim (both at the aim target) and the head's look-at, on the choreographer
    // from the first Init; disabled until the AI or a script enables them.
    AimClient m_aimClient{this};
    LookAtClient m_lookAtClient{this};
    Norv::Character::AimModifier m_aimModifier{&m_aimClient};
    Norv::Character::AimModifier m_propAimModifier{&m_aimClient};
    Norv::Character::AimModifier m_lookAtModifier{&m_lookAtClient};
};

// The huge-arms bonus switch (with the cheat of the same name): arms 2.5 times their size.
extern bool g_bHulkArms;

// The player's body seen by others (and in the mirror of the third-person views).
class CAnimatedPlayer : public CSoldierObject {
public:
    void InitAI() override {}
    // The foot-locomotion parameters the player sets for its body.
    void SetFlocoParams(float speed, int direction) {
        m_flocoSpeed = speed;
        m_flocoDirection = direction;
    }
    void GetFlocoParams(float& speed, int& direction) const {
        speed = m_flocoSpeed;
        direction = m_flocoDirection;
    }
    float m_flocoSpeed = 0.0f;
    s32 m_flocoDirection = 0;
    CAnimatedPlayer* AsAnimatedPlayerObject() override { return this; }
    const CAnimatedPlayer* AsAnimatedPlayerObject() const override { return this; }
};

// A multiplayer bot's body, in the bot manager's storage.
class CBotObject : public CSoldierObject {
public:
    CBotObject* AsBotObject() override { return this; }
    const CBotObject* AsBotObject() const override { return this; }

    bool m_bGrenadeLob = false; // throws steep (about 55 degrees) lobs in multiplayer
    int m_lastStart = -1;       // the player start of its last respawn
};
