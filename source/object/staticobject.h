#pragma once
// Static objects: props, pickups and the classes built on them (attachable objects, hierarchies,
// tanks, thrown objects, weapons), built in place in the static-object factory's pools
// (objectfactory.h). This holds the class tree's share: type queries, the script object and how
// events reach it, the kind (`GetObjectType`) and the two-step destruction; the behaviour of each
// class (motion, collision, drawing) is filled in by its own files.
//
// Events. A static object raises events on its script through its own
// `TriggerScriptEvent(unsigned short, void*, bool)` (collision damage, bullets, motion ends); the
// scene-node `TriggerScriptEvent(int, void*, bool)` keeps the default and does nothing, so an event
// sent through the generic node never reaches a static object's script.
//
// Destruction. `MarkForDestruction` queues the object, tells its observers, takes it out of its
// scene and sets its script object's unique id to -1 (scripts holding the id no longer find it).
// `Destroy`, from the destructor queue, hands the object to its script-side game object when that
// still lives, else to the dropped-pickup container when it is a dropped pickup, else back to the
// static-object factory. An object built outside a pool (tests) is left alone by the factory.
//
// The map type: above 0 puts the object on the handheld's map with that type. Main thread.

#include "source/object/gameobject.h"
#include "source/scene/scenenode.h"

class CStaticMesh;
class CThrownObject;
class CWeapon;
class CTankObject;
struct MotionFrame;

// Script event ids a static object's motion reports (the script engine's numbering).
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

class CStaticObject : public IMovingSceneNode, public IGameObject {
public:
    CStaticObject() { m_forward.Set(0.0f, 1.0f, 0.0f); }
    ~CStaticObject() override = default;

    // Class tree operations, in order.
    virtual void Init() {}
    virtual void SetScript(BSObject* script) { m_pScriptObject = script; }
    virtual int GetObjectType() const { return STATIC_OBJECT_KIND_STATIC; }
    virtual void TranslateFromScript(const CVector3& by, const CVector3& speed, EBSEventEnum event) {
        (void)by, (void)speed, (void)event;
    }
    virtual void RotateFromScript(const CVector3& by, const CVector3& speed, EBSEventEnum event) {
        (void)by, (void)speed, (void)event;
    }
    virtual void ScaleFromScript(float to, float speed, EBSEventEnum event) {
        (void)to, (void)speed, (void)event;
    }
    virtual void StartMotionPlayback(int first, int last, EBSEventEnum event) {
        (void)first, (void)last, (void)event;
    }
    virtual CThrownObject* AsThrownObject() { return nullptr; }
    virtual CWeapon* AsWeaponObject() { return nullptr; }
    virtual CTankObject* AsHierTankObject() { return nullptr; }
    virtual bool AttemptScriptMotionUpdate(float ticks) { return (void)ticks, false; }
    virtual bool AttemptAnimMotionUpdate(float ticks) { return (void)ticks, false; }
    virtual bool AttemptPathMotionUpdate(float ticks) { return (void)ticks, false; }
    virtual void CommitScriptMotionUpdate() {}
    virtual void CommitAnimMotionUpdate() {}
    virtual void CommitPathMotionUpdate() {}

    // Scene-node and destruction operations.
    void GetPosition(CVector3& out) const override { out = m_position; }
    void GetForward(CVector3& out) const override { out = m_forward; }
    CStaticObject* AsStaticObject() override { return this; }
    const CStaticObject* AsStaticObject() const override { return this; }
    BSObject* GetScriptObject() const override { return m_pScriptObject; }
    EClsnId GetCollisionId() const override { return m_collisionId; }
    void SetCollisionId(EClsnId id) override { m_collisionId = id; }
    void MarkForDestruction(int frames) override;
    void Destroy() override;

    // Raises `event` on the script object, when there is one.
    void TriggerScriptEvent(unsigned short event, void* data, bool immediate);
    using ISceneNode::TriggerScriptEvent;

    // What the factory hands over from the template: the mesh with its frame count and ticks per
    // frame (0 for a plain mesh), and the motion data's frame count, ticks per frame, relative flag
    // and frames (zeros and null without motion data).
    void InitMotionProperties(CStaticMesh* mesh, int meshFrames, int meshTicksPerFrame, int motionFrames,
                              int motionTicksPerFrame, int motionRelative, const MotionFrame* frames);
    void InitAim(bool aimable, float aimValue) {
        m_bAimable = aimable;
        m_fAimValue = aimValue;
    }

    int GetMapType() const { return m_mapType; }
    // Marks the object as a dropped pickup held by the dump-object container.
    void SetDumpObject(bool dump) { m_bDumpObject = dump; }
    bool IsDumpObject() const { return m_bDumpObject; }

    CVector3 m_position;
    CVector3 m_forward;
    int m_mapType = 0;
    STypedLinks m_staticLinks; // the scene's static-object list
    BSObject* m_pScriptObject = nullptr;
    EClsnId m_collisionId = CLSN_NONE;
    s32 m_objectValue = 0; // the template's object value
    bool m_bDumpObject = false;
    bool m_bAimable = false;
    float m_fAimValue = 0.0f;
    // Motion properties from the template.
    CStaticMesh* m_pMesh = nullptr;
    s32 m_meshFrames = 0;
    s32 m_meshTicksPerFrame = 0;
    s32 m_motionFrames = 0;
    s32 m_motionTicksPerFrame = 0;
    s32 m_motionRelative = 0;
    const MotionFrame* m_pMotionFrames = nullptr;
};

// A static object that others attach to at the nodes of its mesh.
class CAttachableObject : public CStaticObject {
public:
    int GetObjectType() const override { return STATIC_OBJECT_KIND_ATTACHABLE; }
    // The matrix of the mesh's attach node `nodeId` (a name CRC); false when there is none.
    virtual bool FindAttachNode(int nodeId, CMatrix* out) {
        (void)nodeId, (void)out;
        return false;
    }
};
