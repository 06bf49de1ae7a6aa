#pragma once
// Animated objects: characters with a skeleton, a body mesh and hit-location boxes, built in place
// in the animated-object factory's pools (objectfactory.h): plain animated objects (props placed by
// the level), soldiers, animated players, bots (in the bot manager's storage) and the first-person
// weapon. Main thread.
//
// Motion. Each object owns a choreographer that plays its authored states. Once a frame the scene
// drives the update protocol: `BeginUpdate` (the animation is evaluated through `UpdateAnimation`,
// whose root motion arrives through `MoveTo` and becomes a velocity in units per tick and a turn
// rate in radians per tick; then gravity), one `AttemptUpdate` per sub-step (the matrix rebuilt from
// the yaw, the scale and the previous position moved by the velocity; the collision volumes and the
// broad-phase entries follow) and `CommitUpdate` (ground detection, then the sub-step becomes the
// new previous state). Gravity pulls at -0.0027276755 units per tick per tick, at most 0.5 units per
// tick either way, except while the on-floor flag is set (set after `Init`, cleared at the end of
// every `AttemptUpdate`; soldiers set it from their floor contacts, and ground detection sets it
// when it lands the object). A frame or step of no length never divides: velocity, turn rate and the
// inverse frame time keep their last values.
//
// Ground detection (off after `Init`) tests a vertical segment from 100 below to 100 above the
// object against the world's collision volume (the scene's world object, its volume of type 0): with
// nothing there the object is off the ground and stays where it was; a surface it passed through
// while falling during the step lands it there.
//
// Callbacks steer the animation: pathing toward a move target (the turn limited to 2 pi a second),
// pathing while facing a fixed way relative to the path (the locomotion type), adjusting (the
// animation's own motion blended into a move to a given place and yaw over the animation's length)
// and tracking a target node (cleared when the target is destroyed).
//
// Events. `TriggerScriptEvent(int, void*, bool)` delivers to the script object with the id cut to
// 16 bits; without a script object nothing happens. Animation opcodes (`AO_OpcodeHandler`) become
// queued script events, sounds, rumble and state flags. A projectile hit becomes the 32-byte hit
// record of event 40 (hitinfo.h); an object without a script object takes no record for it.
//
// Drawing. Until the first animation update nothing is drawn (a still pose would show), with a
// message every frame. Then the mesh is queued in the animated bin, and, when it has geometry for a
// second pass, again in the translucent bin sorted by its squared depth.
//
// Destruction. `MarkForDestruction` queues the object, tells its observers and takes it out of its
// scene; `Destroy`, from the destructor queue, hands it to the animated-object factory
// (`ReleaseObject`: `Shutdown`, then the destructor in place).

#include "lib/system/vmath.h"
#include "source/Character/choreographer.h"
#include "source/Character/choreographerclient.h"
#include "source/Character/collisiondata.h"
#include "source/Character/mesh.h"
#include "source/Character/skeleton.h"
#include "source/display/lightvolume.h"
#include "source/object/gameobject.h"
#include "source/scene/observer.h"
#include "source/scene/scenenode.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"

#include <string>
#include <utility>
#include <vector>

class CScreen;
class CAIObject;
class CAIDoodad;
class BSObject;
class CWeapon;
enum EWeaponShootType : s32;
class CStaticMesh;
class CStaticObject;
class IVolume;
struct LevelFileContentsStruct_;

// The classes of the animated-object factory (`CAnimObjectFactory::AllocateObject`).
enum EObjectClass : int {
    OBJECT_CLASS_ANIM = 0,
    OBJECT_CLASS_SOLDIER = 1,
    OBJECT_CLASS_PLAYER_WEAPON = 2,
    OBJECT_CLASS_ANIMATED_PLAYER = 3,
    OBJECT_CLASS_BOT = 4,
};

// Callbacks of the animation an object plays.
enum EAnimCallback : int {
    ANIM_CALLBACK_NONE = -1,
    ANIM_CALLBACK_PATHING = 0,
    ANIM_CALLBACK_PATHING_FACING = 1,
    ANIM_CALLBACK_ADJUSTING = 2,
    ANIM_CALLBACK_TRACKING = 3,
};

// How an object walks relative to the way it faces.
enum ELocomotionType : s32 {
    LOCOMOTION_FORWARD = 0,
    LOCOMOTION_BACKWARD = 1,
    LOCOMOTION_SIDEWAYS_LEFT = 2,  // the path lies to the left of the facing (30 to 150 degrees)
    LOCOMOTION_SIDEWAYS_RIGHT = 3, // the path lies to the right (-150 to -30 degrees)
};

class CAnimObject : public IMovingSceneNode, public IGameObject, public Norv::Character::ChoreographerClient {
public:
    static constexpr float kGravity = -0.0027276755f; // units per tick per tick
    static constexpr float kMaxFallSpeed = 0.5f;      // units per tick, either way
    static constexpr float kStateBlend = 0.25f;       // seconds
    static constexpr float kOutOfWorldZ = -250.0f;
    static constexpr float kGroundProbe = 100.0f;     // units below and above
    static constexpr float kLandingReach = 0.05f;     // units above the step's start
    static constexpr float kForceScale = 1.0f / 512.0f;
    static constexpr int kEventCycleEnd = 27;
    static constexpr int kEventOutOfWorld = 42;

    // Ends an authored state: sets the owner's state-free flag and raises the armed event (-1: none).
    class StateDone : public Norv::Task {
    public:
        explicit StateDone(CAnimObject* owner) : m_pOwner(owner) {}
        void OnMessage() override;
        int m_event = -1;
        CAnimObject* m_pOwner;
    };

    // The handler of the opcodes the object's animations carry (animobject_opcodes.cpp).
    class AO_OpcodeHandler : public Norv::Character::Opcode::Handler {
    public:
        explicit AO_OpcodeHandler(CAnimObject* owner) : m_pOwner(owner) {}
        // True when the opcode is one the object knows; an unknown one changes nothing.
        bool Execute(Norv::Character::Opcode& op) override;
        CAnimObject* m_pOwner;
    };

    static void InitClass(CScreen* screen);
    static CScreen* s_pScreen;

    CAnimObject();
    // Gives the collision spheres back to the sphere pool.
    ~CAnimObject() override;
    CAnimObject(const CAnimObject&) = delete;
    CAnimObject& operator=(const CAnimObject&) = delete;

    // Class tree operations, in order.
    virtual void Init();
    virtual void Shutdown() {}
    virtual void CleanUp();
    // A null name answers 1 and changes nothing; else the state is asked of the choreographer (blend
    // 0.25 s) with the state-done task armed with `eventOnDone`, its name remembered, and 0 answered.
    virtual int SetAnimationState(const char* name, int eventOnDone);
    // The same with the caller's completion task; the name is not remembered.
    virtual int SetAnimationState(const char* name, Norv::Task* task);
    virtual void UpdateAnimation(float ticks);
    virtual void SetMoveTarget(const CVector3& target);
    virtual void SetScript(BSObject* script) { m_pScriptObject = script; }
    // Types 0 and 3 are kept (type 0 resizes the collision sphere about the box); others ignored.
    virtual void UpdateLocalBoundingVolume(EVolumeType type, const CVector3& min, const CVector3& max);
    // The type-3 box from its corners in the object's own frame: its axes are the frame's, set
    // before the corners (a box measures its half sizes along the axes it has, and a new box has
    // none, which would leave a point).
    void SetLocalBox(const CVector3& min, const CVector3& max);
    virtual bool LineAlmostCollided(CBullet* bullet) const { return (void)bullet, false; }
    virtual void GetTMLocalToWorld(Prism::Transform& out) const;
    virtual bool AttachObject(CStaticObject* object, char* point, int flags) {
        return (void)object, (void)point, (void)flags, false;
    }
    virtual bool DetachObject(char* point) { return (void)point, false; }
    virtual bool GetAttachPointMatrix(char* point, CMatrix* out) { return (void)point, (void)out, false; }
    virtual void OnSwordDraw() {}
    virtual void OnSwordSheath() {}
    virtual void AttachFloatingBone() {}
    virtual void DetachFloatingBone() {}
    // -1 also stops the running callback.
    virtual void SetAnimCallback(EAnimCallback callback);
    virtual float FadeValue() const { return 1.0f; }
    virtual void FadeOut(float seconds) { (void)seconds; }
    virtual void FadeIn(float seconds) { (void)seconds; }

    // The frame protocol (see above).
    void BeginUpdate(float ticks) override;
    void AttemptUpdate(float ticks) override;
    // The share of the frame a sub-step of `ticks` covers, in [0, 1].
    float StepShare(float ticks) const;
    void CommitUpdate() override;
    void DetectGround();

    // Scene-node operations.
    using IMovingSceneNode::GetPosition;
    using IMovingSceneNode::SetPosition;
    using ISceneNode::GetTMLocalToWorld;
    CAnimObject* AsAnimObject() override { return this; }
    const CAnimObject* AsAnimObject() const override { return this; }
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_tmLocalToWorld; }
    CVector3 GetWorldLinearVelocity() const override { return m_velocity; }
    // The velocity the next movement step carries the object by (units per tick); the AI's snap sets it.
    void SetWorldLinearVelocity(const CVector3& velocity) { m_velocity = velocity; }
    void GetPosition(CVector3& out) const override { out = m_tmLocalToWorld.GetPos(); }
    void GetRightward(CVector3& out) const override { out = m_tmLocalToWorld.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_tmLocalToWorld.GetFront(); }
    void GetUpward(CVector3& out) const override { out = m_tmLocalToWorld.GetUp(); }
    BSObject* GetScriptObject() const override { return m_pScriptObject; }
    EClsnId GetCollisionId() const override { return m_collisionId; }
    void SetCollisionId(EClsnId id) override { m_collisionId = id; }
    // Types 0 and 3; 1 and 2 answer type 0; others null.
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    void TriggerScriptEvent(int event, void* data, bool immediate) override;
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    void Draw(CDrawContext& context) override;
    bool IsVisible(CDrawContext& context) const override;
    bool IsDrawEnabled() const override { return true; }
    void MarkForDestruction(int frames) override;
    void Destroy() override;

    // Moving-node operations.
    void Reset() override;
    void Halt() override;
    // Ignored when attached or off the ground; else the velocity becomes the normalised direction x
    // force / 512 and the object starts hurtling.
    void ApplyForceTo(const CVector3& direction, float force) override;
    void SetTMLocalToWorld(const CMatrix& m) override { m_tmLocalToWorld = m; }
    void Move(const CVector3& v) override { m_tmLocalToWorld.Translate(v); }
    // Turns the matrix about its position and adds the angle to the yaw.
    void Yaw(float radians) override;
    void SetPosition(const CVector3& position) override { m_tmLocalToWorld.SetPos(position); }
    void Orthonormalize() override { m_tmLocalToWorld.Orthonormalize(); }
    void EnterLightVolume(BPDLightVolume* volume) override { m_lightVolumes.AddVolume(volume); }
    void ExitLightVolume(BPDLightVolume* volume) override { m_lightVolumes.RemoveVolume(volume); }
    BPDLightVolume* GetLightVolume() override { return m_lightVolumes.GetVolume(); }
    void SetLightVolumeTransitionDuration(float ticks) override { m_lightVolumes.SetTransitionDuration(ticks); }

    float GetYaw() const { return m_yaw; }
    // Wraps the yaw into (-pi, pi] and stores it as the current and the previous yaw.
    void SetYaw(float radians);
    void StartAnimAdjust(const CVector3& position, float yaw, bool adjustFacing);
    void AttachToLocation(const CMatrix& pin, float blendTime);
    void SetAttached(bool attached);
    // Ignored when attached; off the ground nothing changes; else the on-floor flag is cleared and
    // the hurtling flag set.
    void BeginHurtling();
    void SetTrackTarget(ISceneNode* target) { m_trackTarget = target; }

    // The choreography client.
    void MoveTo(const COORD3& delta, float yawDelta) override;
    Norv::Character::Skeleton* GetSkeleton() override { return m_skeleton.GetData() ? &m_skeleton : nullptr; }
    COORD3 GetPosition() override;
    float GetRotation() override { return m_yaw; }
    void SetPosition(const COORD3& position) override { SetPosition(CVector3(position.x, position.y, position.z)); }
    void SetRotation(const float& yaw) override { SetYaw(yaw); }
    void StartAnimCallback(const float& duration) override;
    void UpdateAnimCallback(const float& dt) override;
    float GetValue(const char*) override { return 0.0f; }
    int EvaluateScript(const char*, unsigned int, const char*) override { return 0; }
    void OnCycleEnd() override { TriggerScriptEvent(kEventCycleEnd, nullptr, false); }

    // What the factory binds: the body mesh, the hit-location boxes.
    void BindMesh(const Norv::Resource::Pointer<Norv::Character::Mesh>& mesh) { m_bodyMesh = mesh; }
    void BindLocationCollision(Norv::Character::CollisionData* data);
    Norv::Character::Skeleton& GetSkeletonObject() { return m_skeleton; }
    Norv::Character::Choreographer& GetChoreographer() { return *m_pChoreographer; }
    // Evaluates the animation through `choreographer` from now on (the object's own when null) and
    // registers the opcode handler with it; the caller keeps it alive (tests replay motion so).
    void UseChoreographer(Norv::Character::Choreographer* choreographer);

    // The locomotion type for a path at `angle` radians from the facing, given the current type:
    // the current one is kept inside its widened band.
    static s32 DetermineLocomotionType(float angle, s32 current);
    // Wraps an angle into (-pi, pi].
    static float WrapAngle(float radians);

    // Where a bullet travelling along `bulletForward` came from (EHitDirection): side-on counts as
    // front or back.
    s32 HitDirection(const CVector3& bulletForward) const;

    // The sort key of the translucent pass: the squared view depth (at most 1,000,000) in 1/256 steps.
    static u32 SecondPassKey(float depth);

    // The draw command's work: skinning matrices, the light block, the mesh (data: mesh, object,
    // opaque flag).
    static void DrawMesh(CDrawContext& context, u32* data);

    CMatrix m_tmLocalToWorld;
    float m_yaw = 0.0f;
    float m_prevYaw = 0.0f;
    float m_turnRate = 0.0f; // radians per tick
    CVector3 m_velocity;     // units per tick
    CVector3 m_animDelta;    // this evaluation's root motion in world axes (units)
    CVector3 m_prevPosition;
    CQuaternion m_prevRootOrientation;
    CVector3 m_prevRootPosition;
    CQuaternion m_rootOrientation; // this frame's root pose, toward which sub-steps blend
    CVector3 m_rootPosition;
    float m_scale = 1.0f;
    s32 m_alwaysVisible = 0;

    Norv::Character::Skeleton m_skeleton;
    Norv::Character::Choreographer m_choreographer;
    Norv::Character::Choreographer* m_pChoreographer;
    Norv::Resource::Pointer<Norv::Character::Mesh> m_bodyMesh;
    Norv::Character::CollisionData* m_pLocationCollision = nullptr; // shared, owned by the definition
    CAnimatedVolume m_locationVolume;

    BSObject* m_pScriptObject = nullptr;
    EClsnId m_collisionId = CLSN_NONE;
    IVolume* m_pLocalVolume = nullptr; // type 0; from the sphere pool (owned)
    IVolume* m_pWorldVolume = nullptr; // type 0; from the sphere pool (owned)
    CVolBox m_localBox;                // type 3, the pose's box
    mutable CVolBox m_worldBox;        // recomputed by the visibility test
    s32 m_hasLocalBox = 0;
    STypedLinks m_animLinks; // the scene's animated-object list

    CVector3 m_moveTarget;
    s32 m_hasMoveTarget = 0;
    WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_trackTarget;
    s32 m_locomotionType = LOCOMOTION_FORWARD;
    char m_stateName[Norv::Character::Choreographer::kMaxStateName + 1] = {};

    EAnimCallback m_activeCallback = ANIM_CALLBACK_NONE;
    EAnimCallback m_pendingCallback = ANIM_CALLBACK_NONE;
    CVector3 m_adjustTarget;
    float m_adjustYaw = 0.0f;
    s32 m_adjustFacing = 0;
    float m_adjustDuration = 0.0f; // seconds
    float m_adjustTimeLeft = 0.0f;
    float m_animMotionFraction = 1.0f;
    CVector3 m_adjustDisplacement; // units, this evaluation
    float m_adjustTurn = 0.0f;      // radians, this evaluation

    s32 m_pinned = 0;
    float m_pinBlendTime = -1.0f;
    CMatrix m_pinMatrix;
    s32 m_attached = 0;

    s32 m_rootMotionEnabled = 1;
    s32 m_gravityEnabled = 1;
    s32 m_groundDetection = 0;
    s32 m_onFloor = 1;
    s32 m_hurtling = 0;
    s32 m_offGround = 0;
    s32 m_falling = 0;
    // The sound index of the ground the object stands on, sent with its movement sounds (soldiers
    // take it from their floor contacts, a player's body from its player).
    static constexpr u16 kDefaultFootstepSurface = 40; // ground without a surface
    u16 m_footstepSurface = kDefaultFootstepSurface;
    s32 m_animUpdated = 0;
    s32 m_stateFree = 1;

    float m_frameTime = 0.0f; // ticks
    float m_invFrameTime = 0.0f;
    float m_timeLeft = 0.0f;
    float m_invTimeLeft = 0.0f;
    float m_lastStep = 0.0f;

    CLightVolumeManager m_lightVolumes;
    StateDone m_stateDone;
    AO_OpcodeHandler m_opcodeHandler;
};

// The soldier family (soldiers, animated players, bots) builds on the animated object.
#include "source/object/soldierobject.h"
// The first-person weapon model builds on it too.
#include "source/object/playerweapon.h"
