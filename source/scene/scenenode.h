#pragma once
// Scene nodes: the base of everything the scene updates, collides, draws and queries (game objects,
// cameras, lights, projectors, compartments, effects, the world object, the sky box).
//
// Every operation is virtual and has a default, so a class overrides only what it needs. Nodes are
// told apart by their type queries (`AsPlayerObject` ...), never by run-time type information: each
// answers null unless the class is of that kind. The defaults describe a node that takes part in
// nothing: no collision (id -1), never drawn (not draw-enabled, not visible), at the origin with the
// identity matrix, axes right (1, 0, 0), forward (0, 1, 0), up (0, 0, 1), zero velocity, `Constrain`
// true. `GetCentroid` answers `GetPosition`, so a class with no better centre overrides only that.
//
// A node is an observer (observer.h): it can be watched through weak pointers, it can observe one
// subject itself, and it is destroyed late through the destructor queue. It is constructed by its
// owner, added to the scene, updated and drawn there, removed, then marked for destruction. A node
// destroyed while still in a scene is reported and taken out of it first (the scene's `Remove`,
// which then sees only the scene-node part of it).
//
// The scene owns some data inside every node, which the node never touches: its previous and next
// node in the scene's list, the scene it is in, and four broad-phase extent records (x start, x end,
// y start, y end) that the scene creates and deletes and the node fills with its world extents
// whenever its world bounding volume changes (minimum x into x start, maximum x into x end, and the
// same on y; the minimum must not exceed the maximum). Copying a node copies none of it: a copy is
// in no scene, and assigning keeps the target's place.
//
// Main thread only.

#include "lib/system/vmath.h"
#include "source/scene/observer.h"
#include "source/tl/pvx_visitor.h"
#include "source/volume/collisiontable.h"

class CScene;
class CDrawContext;
class CCollision;
class IVolume;
class CBullet;
class BSObject;
class CStaticObject;
class CHierObject;
class CWorldObject;
class CAnimObject;
class CSoldierObject;
class CPlayerObject;
class CAnimatedPlayer;
class CPlayerWeaponObject;
class CLight;
class CProjector;
class CCollisionVolume;
class CBotObject;
class CAIDoodad;
class CAIObject;
struct BPDLightVolume;
class IMovingSceneNode;

class ISceneNode : public IObserver {
public:
    // Which of a node's bounding volumes is meant. Collision tests use 0, 1 or 2 as the response
    // table gives for the pair; every node answers null for VOLUME_TYPE_NONE; VOLUME_TYPE_CDB asks
    // for a node's collision database (compartments answer with their embedded one).
    enum EVolumeType : s32 {
        VOLUME_TYPE_0 = 0,
        VOLUME_TYPE_1 = 1,
        VOLUME_TYPE_2 = 2,
        VOLUME_TYPE_3 = 3,
        VOLUME_TYPE_NONE = 4,
        VOLUME_TYPE_CDB = 5,
    };

    // One end of a node's interval on an axis, kept sorted by the scene's broad phase.
    struct SExtent {
        ISceneNode* node = nullptr;
        s32 start = 0; // 1: the interval's start, 0: its end
        float value = 0.0f;
        s32 unused = 0; // the scene notes the node's collision id and rank here for a detection pass
    };
    enum EExtent { EXTENT_X_START = 0, EXTENT_X_END, EXTENT_Y_START, EXTENT_Y_END, NUM_EXTENTS };

    ISceneNode() = default;
    ISceneNode(const ISceneNode& other) : IObserver(other) {}
    ISceneNode& operator=(const ISceneNode&) { return *this; }
    ~ISceneNode() override;

    virtual void BeginUpdate(float ticks) { (void)ticks; }
    virtual void UpdateAI(float ticks) { (void)ticks; }
    virtual void CommitAI() {}
    virtual void AttemptUpdate(float ticks) { (void)ticks; }
    virtual void UpdateCollisionVolumes() {}
    virtual void OnCollision(const CCollision& collision) { (void)collision; }
    virtual bool Constrain(float weight) {
        (void)weight;
        return true;
    }
    virtual void CommitUpdate() {}
    virtual void PostUpdate(float ticks) { (void)ticks; }
    virtual void Draw(CDrawContext& context) { (void)context; }
    // Makes this node a child of `parent`; true when attached.
    virtual bool Attach(ISceneNode& parent, CMatrix* offset, unsigned int attachPoint) {
        (void)parent;
        (void)offset;
        (void)attachPoint;
        return false;
    }
    // Leaves the parent it is attached to; true when it was attached. (Leaving the scene is the
    // scene's `Remove`.)
    virtual bool Detach() { return false; }
    virtual IVolume* GetLocalBoundingVolume(EVolumeType type) const {
        (void)type;
        return nullptr;
    }
    virtual IVolume* GetWorldBoundingVolume(EVolumeType type) const {
        (void)type;
        return nullptr;
    }
    virtual void GetTMLocalToWorld(CMatrix& out) const { out.GetSlot(0); }
    virtual CVector3 GetWorldLinearVelocity() const { return CVector3(0.0f, 0.0f, 0.0f); }
    virtual void GetPosition(CVector3& out) const { out.Set(0.0f, 0.0f, 0.0f); }
    virtual void GetCentroid(CVector3& out) const { GetPosition(out); }
    virtual void GetRightward(CVector3& out) const { out.Set(1.0f, 0.0f, 0.0f); }
    virtual void GetForward(CVector3& out) const { out.Set(0.0f, 1.0f, 0.0f); }
    virtual void GetUpward(CVector3& out) const { out.Set(0.0f, 0.0f, 1.0f); }
    virtual bool IsVisible(CDrawContext& context) const {
        (void)context;
        return false;
    }
    virtual bool IsDrawEnabled() const { return false; }
    virtual void SetDrawEnabled(bool enabled) { (void)enabled; }
    virtual EClsnId GetCollisionId() const { return CLSN_NONE; }
    virtual void SetCollisionId(EClsnId id) { (void)id; }
    virtual BSObject* GetScriptObject() const { return nullptr; }
    virtual void TriggerScriptEvent(int event, void* data, bool immediate) {
        (void)event;
        (void)data;
        (void)immediate;
    }
    virtual void HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
        (void)bullet;
        (void)collision;
    }
    virtual IMovingSceneNode* AsMovingNode() { return nullptr; }
    virtual const IMovingSceneNode* AsMovingNode() const { return nullptr; }
    virtual CStaticObject* AsStaticObject() { return nullptr; }
    virtual const CStaticObject* AsStaticObject() const { return nullptr; }
    virtual CHierObject* AsHierObject() { return nullptr; }
    virtual const CHierObject* AsHierObject() const { return nullptr; }
    virtual CWorldObject* AsWorldObject() { return nullptr; }
    virtual const CWorldObject* AsWorldObject() const { return nullptr; }
    virtual CAnimObject* AsAnimObject() { return nullptr; }
    virtual const CAnimObject* AsAnimObject() const { return nullptr; }
    virtual CSoldierObject* AsSoldierObject() { return nullptr; }
    virtual const CSoldierObject* AsSoldierObject() const { return nullptr; }
    virtual CPlayerObject* AsPlayerObject() { return nullptr; }
    virtual const CPlayerObject* AsPlayerObject() const { return nullptr; }
    virtual CAnimatedPlayer* AsAnimatedPlayerObject() { return nullptr; }
    virtual const CAnimatedPlayer* AsAnimatedPlayerObject() const { return nullptr; }
    virtual CPlayerWeaponObject* AsPlayerWeaponObject() { return nullptr; }
    virtual const CPlayerWeaponObject* AsPlayerWeaponObject() const { return nullptr; }
    virtual CLight* AsLight() { return nullptr; }
    virtual const CLight* AsLight() const { return nullptr; }
    virtual CProjector* AsProjector() { return nullptr; }
    virtual const CProjector* AsProjector() const { return nullptr; }
    virtual CBullet* AsBullet() { return nullptr; }
    virtual const CBullet* AsBullet() const { return nullptr; }
    virtual CCollisionVolume* AsCollisionVolume() { return nullptr; }
    virtual const CCollisionVolume* AsCollisionVolume() const { return nullptr; }
    virtual CBotObject* AsBotObject() { return nullptr; }
    virtual const CBotObject* AsBotObject() const { return nullptr; }
    virtual CAIDoodad* GetAIDoodad() { return nullptr; }
    virtual const CAIDoodad* GetAIDoodad() const { return nullptr; }
    virtual CAIObject* GetAIObject() { return nullptr; }
    virtual void SetAttachedLight(CLight* light, const CVector3& offset) {
        (void)light;
        (void)offset;
    }
    virtual CLight* GetAttachedLight() const { return nullptr; }
    virtual void SerializeSaveData() {}

    // A pair of links of one of the scene's typed lists (static objects, animated objects, lights,
    // projectors). The classes of those kinds carry one each; the scene writes them. A copy starts
    // unlinked and assigning keeps the target's links, as for the node links.
    struct STypedLinks {
        ISceneNode* prev = nullptr;
        ISceneNode* next = nullptr;
        STypedLinks() = default;
        STypedLinks(const STypedLinks&) {}
        STypedLinks& operator=(const STypedLinks&) { return *this; }
    };

    // Scene-owned data (see above).
    ISceneNode* GetPrevNode() const { return m_pPrevNode; }
    ISceneNode* GetNextNode() const { return m_pNextNode; }
    CScene* GetScene() const { return m_pScene; }
    SExtent* GetExtent(EExtent which) const { return m_pExtents[which]; }
    // Writes the values of the extents that exist (a node writes its world extents here).
    void SetExtents(float minX, float maxX, float minY, float maxY);

private:
    friend class CScene;
    ISceneNode* m_pPrevNode = nullptr;
    ISceneNode* m_pNextNode = nullptr;
    CScene* m_pScene = nullptr;
    SExtent* m_pExtents[NUM_EXTENTS] = {};
    // The typed list the node is in (-1 none) and its links for it, found when it was added, so the
    // node can leave the list even while it is being destroyed.
    s32 m_typedList = -1;
    STypedLinks* m_pTypedLinks = nullptr;
    // The node's place in creation order among the nodes with extents (-1 without extents).
    s32 m_broadRank = -1;
};

// A node that can be moved and oriented. Every operation here also defaults to doing nothing.
class IMovingSceneNode : public ISceneNode {
public:
    IMovingSceneNode() = default;
    IMovingSceneNode(const IMovingSceneNode& other) : ISceneNode(other) {}
    IMovingSceneNode& operator=(const IMovingSceneNode&) { return *this; }

    IMovingSceneNode* AsMovingNode() override { return this; }
    const IMovingSceneNode* AsMovingNode() const override { return this; }

    virtual void Reset() {}
    // Stops the node's motion (a frame too short for a movement step halts every moving node).
    virtual void Halt() {}
    virtual void ApplyForceTo(const CVector3& force, float amount) {
        (void)force;
        (void)amount;
    }
    virtual void SetTMLocalToWorld(const CMatrix& m) { (void)m; }
    virtual void PreTransform(const CMatrix& m) { (void)m; }
    virtual void Transform(const CMatrix& m) { (void)m; }
    virtual void Move(const CVector3& v) { (void)v; }
    virtual void Rotate(const CVector3& axis, float radians) {
        (void)axis;
        (void)radians;
    }
    virtual void Pitch(float radians) { (void)radians; }
    virtual void Roll(float radians) { (void)radians; }
    virtual void Yaw(float radians) { (void)radians; }
    virtual void SetPosition(const CVector3& position) { (void)position; }
    virtual void SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) {
        (void)right;
        (void)forward;
        (void)up;
    }
    virtual void Orthonormalize() {}
    virtual void EnterLightVolume(BPDLightVolume* volume) { (void)volume; }
    virtual void ExitLightVolume(BPDLightVolume* volume) { (void)volume; }
    virtual BPDLightVolume* GetLightVolume() { return nullptr; }
    virtual void SetLightVolumeTransitionDuration(float ticks) { (void)ticks; }
    virtual const char* GetName() { return nullptr; }
    virtual int GetTeam() { return 0; }
    virtual int GetPlayerIndex() { return 0; }
};
