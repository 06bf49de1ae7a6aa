#pragma once
// Static objects: props, crates, doors, pickups and weapons lying in the world, and the base of
// attachable objects, hierarchies, tanks and thrown objects, built in place in the static-object
// factory's pools (objectfactory.h). A static object draws a rigid mesh (or a flip-book of meshes),
// moves by script, by a recorded motion file or along a spline path, reports bullet hits and
// collisions to its script, can damage what it runs into, can carry a light and saves its placement.
//
// Frame protocol (the scene's, scene.h): `BeginUpdate` (lifetime, light volumes, fade, mesh frames,
// the begin step of the running motion), then per sub-step `AttemptUpdate`, `OnCollision` for each
// contact found and `CommitUpdate`. Exactly one kind of motion runs: path motion (path mode 2 and
// above) before script motion before motion-data playback. Motion is in staticobject_motion.cpp.
//
// Lifetime: FLT_MAX is forever; a positive value counts down by the frame's ticks and a negative one
// up by one per frame, both stopping at 0; a lifetime of exactly 0 at the start of an update marks
// the object for destruction.
//
// Events. A static object raises events on its script through its own
// `TriggerScriptEvent(unsigned short, void*, bool)`; the scene-node `TriggerScriptEvent(int, void*,
// bool)` keeps the default and does nothing. Done events of motion and mesh frames are queued, once,
// with no data (their low 16 bits are the event; -1 is none). Collision events (171, 142) and the
// collision-damage event (193) are immediate; a bullet hit (40) is queued with a block from the
// script event memory, and is skipped with a message when that memory is exhausted.
//
// Destruction. `MarkForDestruction` queues the object, tells its observers, takes it out of its
// scene and sets its script object's unique id to -1. `Destroy`, from the destructor queue, hands
// the object to its script-side game object when that still lives, else to the dropped-pickup
// container when it is a dropped pickup, else back to the static-object factory. An object built
// outside a pool (tests) is left alone by the factory.
//
// The handheld map shows the object with its template's object value as its map type (0 or less:
// not shown). Main thread only.

#include "source/ai_core/aisplinepath.h"
#include "source/display/light.h"
#include "source/display/lightvolume.h"
#include "source/object/gameobject.h"
#include "source/scene/scenenode.h"
#include "source/staticmesh/objectfade.h"

#include <cfloat>

class CStaticMesh;
class CThrownObject;
class CWeapon;
class CTankObject;
class IVolume;
struct MotionFrame;
struct MotionData;

// Script event ids (the script engine's numbering); a done event's low 16 bits.
enum EBSEventEnum : int;

// The kinds of static objects (`GetObjectType`, also the template kind bits).
enum EStaticObjectKind : int {
    STATIC_OBJECT_KIND_STATIC = 0,
    STATIC_OBJECT_KIND_ATTACHABLE = 1,
    STATIC_OBJECT_KIND_THROWN = 4,
    STATIC_OBJECT_KIND_HIERARCHY = 8,
    STATIC_OBJECT_KIND_ANIMATED_PART =
        0x10, // template bit only: a hierarchy part that carries an animated object
};

// Events a static object raises.
constexpr unsigned short STATIC_EVENT_BULLET_HIT = 40;
constexpr unsigned short STATIC_EVENT_PATH_END = 53;
constexpr unsigned short STATIC_EVENT_STEEP_CONTACT = 142;
constexpr unsigned short STATIC_EVENT_COLLISION = 171;
constexpr unsigned short STATIC_EVENT_COLLISION_DAMAGE = 193;

class CStaticObject : public IMovingSceneNode, public IGameObject {
public:
    // The flags word, by bit.
    static constexpr u32 FLAG_DRAW = 0x80000000u;
    static constexpr u32 FLAG_SCRIPT_TRANSLATE = 0x40000000u;
    static constexpr u32 FLAG_SCRIPT_ROTATE = 0x20000000u;
    static constexpr u32 FLAG_SCRIPT_SCALE = 0x10000000u;
    static constexpr u32 FLAG_MOTION_RELATIVE = 0x08000000u;
    static constexpr u32 FLAG_MOTION_PLAYBACK = 0x04000000u;
    static constexpr u32 FLAG_MESH_BACKWARD = 0x02000000u;
    static constexpr u32 FLAG_COLLISION_DAMAGE = 0x01000000u;
    static constexpr u32 FLAG_NO_STEERING = 0x00800000u;
    static constexpr u32 FLAG_DUMP_OBJECT = 0x00400000u;
    static constexpr u32 FLAG_SCRIPT_HALTED = 0x00200000u;
    static constexpr u32 FLAG_MOTION_PLAYER_RELATIVE = 0x00100000u;
    static constexpr u32 FLAG_AIMABLE = 0x00080000u;
    static constexpr u32 FLAGS_SCRIPT_MOTION = FLAG_SCRIPT_TRANSLATE | FLAG_SCRIPT_ROTATE | FLAG_SCRIPT_SCALE;
    // The second flags word.
    static constexpr u32 FLAG2_BULLETS_PASS = 1u;

    // Path modes.
    enum EPathMode : s32 {
        PATH_NONE = 0,
        PATH_PAUSED = 1,
        PATH_FOLLOW = 2,
        PATH_FOLLOW_PACING = 3, // following the path, pacing a followed node
        PATH_ARRIVING = 4,
        PATH_STOPPING = 5,
        PATH_PAUSING = 6,
    };

    static constexpr float LIFETIME_FOREVER = FLT_MAX;
    static constexpr s32 NO_EVENT = -1;

    CStaticObject();
    ~CStaticObject() override = default;

    // --- class tree operations, in order ---
    // Orientation from the matrix, scale 1, draw enabled, script motion, collision damage and
    // no-steering cleared, velocity zero, light-volume priority -1, path mode 0, turn slow-down 0.5.
    virtual void Init();
    virtual void SetScript(BSObject* script) { m_pScriptObject = script; }
    virtual int GetObjectType() const { return STATIC_OBJECT_KIND_STATIC; }
    virtual void TranslateFromScript(const CVector3& velocity, const CVector3& distance, EBSEventEnum doneEvent);
    virtual void RotateFromScript(const CVector3& rate, const CVector3& angles, EBSEventEnum doneEvent);
    virtual void ScaleFromScript(float rate, float amount, EBSEventEnum doneEvent);
    virtual void StartMotionPlayback(int startFrame, int endFrame, EBSEventEnum doneEvent);
    virtual CThrownObject* AsThrownObject() { return nullptr; }
    virtual CWeapon* AsWeaponObject() { return nullptr; }
    virtual CTankObject* AsHierTankObject() { return nullptr; }
    virtual bool AttemptScriptMotionUpdate(float ticks);
    virtual bool AttemptAnimMotionUpdate(float ticks);
    virtual bool AttemptPathMotionUpdate(float ticks);
    virtual void CommitScriptMotionUpdate();
    virtual void CommitAnimMotionUpdate();
    virtual void CommitPathMotionUpdate();
    // Begin steps (hierarchies replace the script and playback ones for their parts).
    virtual void BeginScriptMotionUpdate(float ticks);
    virtual void BeginAnimMotionUpdate(float ticks);
    // One tick of motion-data playback (the object has frames): the frame clock and the position and
    // rotation interpolated between this frame and the next.
    void StepMotionPlayback(float ticks, CVector3& position, CQuaternion& rotation);
    virtual void BeginPathMotionUpdate(float ticks);

    // --- scene-node operations ---
    void MarkForDestruction(int frames) override;
    void Destroy() override;
    void BeginUpdate(float ticks) override;
    void AttemptUpdate(float ticks) override;
    void OnCollision(const CCollision& collision) override;
    void CommitUpdate() override;
    void Draw(CDrawContext& context) override;
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_matrix; }
    CVector3 GetWorldLinearVelocity() const override { return m_velocity; }
    void GetPosition(CVector3& out) const override { out = m_matrix.GetPos(); }
    void GetRightward(CVector3& out) const override { out = m_matrix.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_matrix.GetFront(); }
    void GetUpward(CVector3& out) const override { out = m_matrix.GetUp(); }
    // With a world box, its visibility test; without one, true.
    bool IsVisible(CDrawContext& context) const override;
    bool IsDrawEnabled() const override { return (m_flags & FLAG_DRAW) != 0; }
    void SetDrawEnabled(bool enabled) override { SetFlag(FLAG_DRAW, enabled); }
    EClsnId GetCollisionId() const override { return m_collisionId; }
    void SetCollisionId(EClsnId id) override { m_collisionId = id; }
    BSObject* GetScriptObject() const override { return m_pScriptObject; }
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    CStaticObject* AsStaticObject() override { return this; }
    const CStaticObject* AsStaticObject() const override { return this; }
    void SetAttachedLight(CLight* light, const CVector3& offset) override;
    CLight* GetAttachedLight() const override { return m_attachedLight.Get(); }
    // The matrix as a delta against the trigger's placement (or the matrix itself without one).
    void SerializeSaveData() override;

    // --- moving-node operations ---
    void SetTMLocalToWorld(const CMatrix& m) override;
    void SetPosition(const CVector3& position) override;
    void SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) override;
    // Entered or left only when the object's priority is negative or not below the volume's.
    void EnterLightVolume(BPDLightVolume* volume) override;
    void ExitLightVolume(BPDLightVolume* volume) override;
    BPDLightVolume* GetLightVolume() override { return m_lightVolumes.GetVolume(); }
    void SetLightVolumeTransitionDuration(float ticks) override { m_lightVolumes.SetTransitionDuration(ticks); }

    // Raises `event` on the script object, when there is one.
    void TriggerScriptEvent(unsigned short event, void* data, bool immediate);
    using ISceneNode::TriggerScriptEvent;

    // What the factory hands over from the template: the mesh with its frame count and ticks per
    // frame (0 for a plain mesh), and the motion data's frame count, ticks per frame, relative flag
    // and frames (zeros and null without motion data). Resets the motion clock.
    void InitMotionProperties(CStaticMesh* mesh, int meshFrames, int meshTicksPerFrame, int motionFrames,
                              int motionTicksPerFrame, int motionRelative, const MotionFrame* frames);
    void InitAim(bool aimable, float aimValue) {
        SetFlag(FLAG_AIMABLE, aimable);
        m_fAimValue = aimValue;
    }
    bool IsAimable() const { return (m_flags & FLAG_AIMABLE) != 0; }

    // Mesh frames: advances the clock; plays `ticksPerFrame` (negative: backward) from `startFrame`
    // to `endFrame` (0: loop) and raises `doneEvent` at the end. The clock is kept.
    void AnimUpdate(float ticks);
    void PlayAnimation(int ticksPerFrame, int startFrame, int endFrame, EBSEventEnum doneEvent);

    // Collision damage to the other node of `collision` (while moving, with damage on), and the
    // damage this object does to `other`.
    void AttemptCollisionDamage(const CCollision& collision);
    float CollisionDamageTo(ISceneNode& other);

    // Volumes: types 0 (collision) and 3 (box); others are ignored.
    void SetLocalBoundingVolume(EVolumeType type, IVolume* volume);
    void SetWorldBoundingVolume(EVolumeType type, IVolume* volume);

    // Fades through the fade manager (seconds).
    void FadeOut(float seconds) { m_fade.StartFadeOut(seconds, 0.0f); }
    void FadeIn(float seconds) { m_fade.StartFadeIn(seconds, 0.0f); }
    float FadeValue() const { return m_fade.FadeValue(); }

    // Draws one part of the mesh (a draw command's function; data: object, part, flag, mesh frame).
    static void ExecuteDraw(CDrawContext& context, u32* data);

    // Motion (staticobject_motion.cpp).
    void StopMotionPlayback() { m_flags &= ~FLAG_MOTION_PLAYBACK; }
    void ResumeMotionPlayback() { m_flags |= FLAG_MOTION_PLAYBACK; }
    void ModifyMotionData(const MotionData* data);
    static float CalculateMovementTime(const CVector3& rate, const CVector3& amount);
    void SetMovementPath(int pathId, bool pathFlag, bool followPlayer, float speed, float acceleration,
                         float maxTurnRate, float turnAcceleration, BSObject* object, float followDistance,
                         bool keepSpeed);
    void UpdatePathMotionDestAndSpeed();
    // True while any kind of motion moves the object (a non-zero target path speed, path speed or
    // motion speed).
    bool IsMoving() const { return m_pathTargetSpeed != 0.0f || m_pathSpeed != 0.0f || m_motionSpeed != 0.0f; }
    // Script motion, motion playback or path motion is running (the scene's crushing test).
    bool IsInMotion() const {
        return (m_flags & (FLAG_SCRIPT_TRANSLATE | FLAG_SCRIPT_ROTATE | FLAG_MOTION_PLAYBACK)) != 0 ||
               m_pathMode > PATH_PAUSED;
    }

    int GetMapType() const { return m_objectValue; }
    // Marks the object as a dropped pickup held by the dump-object container.
    void SetDumpObject(bool dump) { SetFlag(FLAG_DUMP_OBJECT, dump); }
    bool IsDumpObject() const { return (m_flags & FLAG_DUMP_OBJECT) != 0; }
    bool IsMotionRelative() const { return (m_flags & FLAG_MOTION_RELATIVE) != 0; }
    void SetFlag(u32 flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }

    // --- state ---
    CMatrix m_matrix;
    CQuaternion m_orientation;
    float m_scale = 1.0f;
    CVector3 m_velocity;             // units per tick
    CVector3 m_frameStartPosition;   // the position remembered at the start of the (sub-)step
    u32 m_flags = FLAG_DRAW;
    u32 m_flags2 = 0;
    STypedLinks m_staticLinks; // the scene's static-object list
    BSObject* m_pScriptObject = nullptr;
    EClsnId m_collisionId = CLSN_NONE;
    s32 m_objectValue = 0; // the template's object value
    s32 m_hiddenInCoop = 0; // not drawn in a co-op game (it still collides)
    float m_fAimValue = 0.0f;
    float m_lifetime = LIFETIME_FOREVER;
    float m_spinAngle = 0.0f; // a dropped pickup's turn in multiplayer

    // Volumes of types 0 and 3, local and world (not owned).
    IVolume* m_pLocalVolumes[2] = {};
    IVolume* m_pWorldVolumes[2] = {};

    // Lighting and fading.
    s32 m_lightVolumePriority = -1;
    CLightVolumeManager m_lightVolumes;
    CObjectFadeManager m_fade;
    WeakPtr<CLight, SUBJECT_EVENT_DESTROYED> m_attachedLight;
    CVector3 m_lightOffset;

    // Mesh frames.
    CStaticMesh* m_pMesh = nullptr;
    s32 m_meshFrames = 0;
    s32 m_meshTicksPerFrame = 0;
    float m_meshClock = 0.0f;
    s32 m_meshFrame = 0;
    s32 m_meshStartFrame = 0;
    s32 m_meshEndFrame = 0;
    s32 m_meshDoneEvent = NO_EVENT;

    // Motion-data playback.
    const MotionFrame* m_pMotionFrames = nullptr;
    s32 m_motionFrames = 0;
    float m_motionTicksPerFrame = 0.0f;
    s32 m_motionFrame = 0;
    s32 m_motionEndFrame = 0;
    float m_motionClock = 0.0f;
    s32 m_motionDoneEvent = NO_EVENT;
    CVector3 m_motionStartPosition;
    CQuaternion m_motionStartOrientation;
    s32 m_motionLastFrame = -1;
    float m_motionSpeed = 0.0f; // units per second
    CQuaternion m_motionTarget;
    float m_frameTime = 0.0f;
    float m_frameTimeInverse = 0.0f;
    float m_playbackStep = 0.0f; // this sub-step's length

    // Script motion.
    CVector3 m_scriptVelocity; // units per tick, in the object's own frame
    float m_translateTime = 0.0f;
    CQuaternion m_rotationPerTick;
    float m_rotateTime = 0.0f;
    float m_scaleRate = 0.0f;
    float m_scaleTime = 0.0f;
    s32 m_translateEvent = NO_EVENT;
    s32 m_rotateEvent = NO_EVENT;
    s32 m_scaleEvent = NO_EVENT;
    CQuaternion m_newOrientation;
    float m_translateStep = 0.0f;
    float m_rotateStep = 0.0f;
    float m_scaleStep = 0.0f;

    // Path motion.
    s32 m_pathMode = PATH_NONE;
    CAISplinePathTraversal m_pathTraversal;
    CAISplinePathTraversal m_paceTraversal;
    float m_pathSpeed = 0.0f; // units per tick
    float m_pathFrameStartSpeed = 0.0f;
    float m_pathTargetSpeed = 0.0f;
    float m_pathBaseSpeed = 0.0f;
    float m_pathAcceleration = 0.0f;
    float m_maxTurnRate = 0.0f;
    float m_turnAcceleration = 0.0f;
    float m_yawRate = 0.0f;
    float m_pitchRate = 0.0f;
    float m_turnSlowDown = 0.5f;
    WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_followNode;
    float m_followDistanceSquared = 0.0f;
    CVector3 m_pathDestination;

protected:
    // The matrix from an orientation at a position, scaled by the scale.
    void BuildMatrix(const CQuaternion& orientation, const CVector3& position);
    // The world volume follows the matrix, and the broad-phase extents follow it (or the position
    // without a volume).
    void RefreshWorldVolume();
    void RefreshExtents();
    void RaiseDoneEvent(s32& event);

private:
    void ReactToCollision(const CCollision& collision, ISceneNode* other);
};
