#pragma once
// Hierarchical objects: props built as trees of rigid parts (a gun on a mount, a turret on a hull,
// doors, hatches, breakable pieces). Each part is a pooled `CHierObject` (an attachable object, so it
// carries objects too); a part that drives an animated character model is a `CHierAnimObject`; a
// tank is the root of a tree under AI (`tankobject.h`).
//
// Building a tree (the object-creation code): the root first, `Init(root, 0, 0, 0, pivot)` on itself;
// then each sub-object `Init(root, index, parentIndex, attachNodeId, pivot)`, which reads the
// parent's attach node `attachNodeId` as its attach point and enters the sub-object in the root's table
// (indices 1..19) as the head child of its parent. An index or parent index outside 0..19, an empty
// parent entry, an occupied index, a part already in a tree, or a link into a part's own subtree is
// refused with a message, so every tree walk ends.
//
// Frames: a part's world matrix is local x attach point x inherited, where the inherited matrix is
// the parent's world matrix (identity for the root), the attach point the parent's mesh node and the
// local matrix the sub-object's rotation at its pivot plus the translation of the running script move or
// motion playback. Script motion, motion playback and path motion run in the parent's frame. The
// root updates its children; sub-objects are not updated by the scene themselves.
//
// Collision: the root owns a CSG volume over the sub-objects' world box volumes (member i is the sub-object at
// index i); a contact's member index marks that part hit for the sub-step. A part rotating or moving
// into the player stops for that sub-step; moving away it keeps going.
//
// Scripts address parts by index (`GetSubObject`); every index they pass is checked against the
// table, and outside it the call answers null, nothing or 0. Main thread.

#include "source/Character/choreographer.h"
#include "source/object/attachableobject.h"
#include "source/volume/csg_volume.h"

class CAnimObject;
class CStaticMesh;
struct MotionData;

class CHierObject : public CAttachableObject {
public:
    static constexpr int MAX_PARTS = 20;
    // The most member slots the CSG volume visits (member 0 is the root's own box).
    static constexpr int MAX_SUB_VOLUMES = MAX_PARTS;

    // Hierarchy flags.
    static constexpr u32 HIER_SUSPENDED = 1u << 31;   // no begin step, collisions ignored
    static constexpr u32 HIER_MG_CARRIER = 1u << 30;  // a mounted gun: the player drives it
    static constexpr u32 HIER_ROOT = 1u << 29;
    static constexpr u32 HIER_HIT = 1u << 28;         // its sub-volume was touched this sub-step

    struct SDamageClass {
        s32 minClass = -1; // -1: the entry is empty
        s32 maxClass = 0;
        float multiplier = 0.0f;
    };

    CHierObject();
    // Frees nothing of the tree.
    ~CHierObject() override = default;

    // --- class tree operations ---
    void BeginUpdate(float ticks) override;
    void AttemptUpdate(float ticks) override;
    void OnCollision(const CCollision& collision) override;
    void CommitUpdate() override;
    void Draw(CDrawContext& context) override;
    // Types 0..3: the root's CSG volume, or a sub-object's world box; null for other types.
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    CVector3 GetWorldLinearVelocity() const override;
    bool IsVisible(CDrawContext& context) const override { return (void)context, true; }
    CHierObject* AsHierObject() override { return this; }
    const CHierObject* AsHierObject() const override { return this; }
    // The world position and the local rotation; a restore makes the position the pivot.
    void SerializeSaveData() override;
    BPDLightVolume* GetLightVolume() override;
    int GetObjectType() const override { return STATIC_OBJECT_KIND_HIERARCHY; }
    void StartMotionPlayback(int startFrame, int endFrame, EBSEventEnum doneEvent) override;
    bool AttemptScriptMotionUpdate(float ticks) override;
    bool AttemptAnimMotionUpdate(float ticks) override;
    void CommitScriptMotionUpdate() override;
    void CommitAnimMotionUpdate() override;
    void BeginScriptMotionUpdate(float ticks) override;
    void BeginAnimMotionUpdate(float ticks) override;
    // Cleans the children up (siblings first), leaves the root's tree, gives the box volumes back
    // and returns the sub-object to the static-object factory.
    virtual void CleanUp();
    // A plain part has no animation states: answers 0 and does nothing.
    virtual int SetAnimationState(const char* name, int doneEvent) { return (void)name, (void)doneEvent, 0; }

    // --- building the tree ---
    using CStaticObject::Init;
    void Init(CHierObject* root, int index, int parentIndex, int attachNodeId, const CVector3& pivot);
    // The root's table entry `index`; null for an empty entry or an index outside 0..19.
    CHierObject* GetSubObject(int index) const;
    void GetAttachPointMatrix(int nodeId, CMatrix* out) { FindAttachNode(nodeId, out); }
    // On the root: table[index] := part, head child of table[parentIndex]. False (with a message)
    // for a refused link (see the top).
    bool AddObjectToTree(CHierObject* part, int index, int parentIndex);
    // On the root clears table[index] when it holds the sub-object; unlinks the sub-object from this
    // sub-object's subtree. True when it was found.
    bool RemoveObjectFromTree(CHierObject* part, int index);
    // Pushes a child at the head of the child list; a part already in this tree, this part itself,
    // or an ancestor is refused.
    bool AddHierChild(CHierObject* part);

    void SetInheritedMatrix(const CMatrix& m) { m_inheritedMatrix = m; }
    void SetAttachPointMatrix(const CMatrix& m) { m_attachPointMatrix = m; }
    void SetRotation(const CQuaternion& q) { m_orientation = q; }
    const CQuaternion& GetRotation() const { return m_orientation; }

    // Marks the sub-object of `index` (this one or a descendant, depth first) hit; false when none.
    bool SetHierCollisionState(int index);
    // On the root with index >= 1 the sub-object's box (null for an empty or outside entry);
    // otherwise this part's own world box.
    IVolume* GetSubVolume(int index) const;

    // Damage-state swap: the mesh (and motion data, or none); the local box from the mesh's basis,
    // shrunk for a tank's parts.
    void SwapOut(CStaticMesh* mesh, const MotionData* motion);
    // Replaces the motion data without stopping a running playback (see the static object's).
    void ModifyMotionData(const MotionData* data);

    // Bullet damage classes: index >= 1 goes to that sub-object. The multiplier of the first entry
    // whose range holds `bulletClass`; 0 when none does (unregistered classes do no damage).
    void RegisterBulletDamage(int index, int minClass, int maxClass, float multiplier);
    float GetBulletDamageMultiplierByClass(int index, int bulletClass) const;

    // Undoes this sub-step's move.
    void CollisionResetMovement();

    // The begin step; `skipCarrier` leaves a mounted-gun carrier to the player.
    void DoBeginUpdate(float ticks, bool skipCarrier);

    // --- tree state ---
    CHierObject* GetRoot() const { return m_pRoot; }
    CHierObject* GetParent() const { return m_pParent; }
    CHierObject* GetFirstChild() const { return m_pFirstChild; }
    CHierObject* GetNextSibling() const { return m_pNextSibling; }
    int GetIndexInRoot() const { return m_indexInRoot; }
    bool IsHierRoot() const { return (m_hierFlags & HIER_ROOT) != 0; }
    bool IsHit() const { return (m_hierFlags & HIER_HIT) != 0; }
    void SetSuspended(bool on) { SetHierFlag(HIER_SUSPENDED, on); }
    void SetMountedGunCarrier(bool on) { SetHierFlag(HIER_MG_CARRIER, on); }
    void SetHierFlag(u32 flag, bool on) { m_hierFlags = on ? (m_hierFlags | flag) : (m_hierFlags & ~flag); }
    // The index of the player manning this part's mounted gun (`shooter_coop` hands that player the
    // gun's positions; `shooter` always player 0).
    void SetMountedGunUser(int player) { m_mountedGunUser = player; }
    int GetMountedGunUser() const { return m_mountedGunUser; }
    u32 GetHierFlags() const { return m_hierFlags; }
    const CMatrix& GetInheritedMatrix() const { return m_inheritedMatrix; }
    const CMatrix& GetAttachPointMatrix() const { return m_attachPointMatrix; }
    const CVector3& GetPivot() const { return m_pivot; }
    const CVector3& GetLocalScriptTranslation() const { return m_localTranslation; }
    CCSGVolume& GetCSGVolume() { return m_csgVolume; }
    const SDamageClass& GetDamageClass(int i) const { return m_damageClasses[i]; }

protected:
    // By motion kind: the attempt step, or the plain placement.
    void AttemptUpdateFromMotion(float ticks);
    // Moves what the sub-object carries, hands a carrier's matrix to player 0 and widens the root's
    // broad-phase extents to its CSG volume.
    void AttemptUpdateOfAttachedObjects();
    // World matrix := (rotation at translation + pivot) x attach point x inherited.
    void PlaceFromLocal(const CQuaternion& rotation, const CVector3& translation);
    // The world box follows the world matrix.
    void RefreshWorldBox();
    // Whether `part` is this sub-object or lies in its subtree.
    bool SubtreeHolds(const CHierObject* part) const;
    // The children's collision pass.
    void PassCollisionToChildren(const CCollision& collision);

    CHierObject* m_pFirstChild = nullptr;
    CHierObject* m_pNextSibling = nullptr;
    u32 m_hierFlags = 0;
    s32 m_mountedGunUser = 0;
    s32 m_indexInRoot = 0;
    CHierObject* m_pRoot = nullptr;
    CCSGVolume m_csgVolume;
    CHierObject* m_subObjects[MAX_PARTS] = {};
    CMatrix m_inheritedMatrix;
    CMatrix m_attachPointMatrix;
    CVector3 m_pivot;
    CVector3 m_localTranslation;
    SDamageClass m_damageClasses[2];
    CHierObject* m_pParent = nullptr;  // the sub-object whose child list holds this one
    CVector3 m_motionLocalVelocity;     // playback: this frame's move of the pivot, per tick
};

// A hierarchy part that drives an animated object; the children hang from its "JO_gun" attach point.
class CHierAnimObject : public CHierObject {
public:
    // Raises a done event on the tree's root's script, at once.
    class StateDone : public Norv::Task {
    public:
        void OnMessage() override { Execute(); }
        void Execute();
        s32 m_event = -1;
        CHierObject* m_pTarget = nullptr;
    };

    ~CHierAnimObject() override = default;

    using CHierObject::Init;
    void Init(CHierObject* root, int index, int parentIndex, int attachNodeId, const CVector3& pivot,
              CAnimObject* animObject);
    // False without an animated object; else the object is updated after this part, marked attached
    // and excluded from colliding with it.
    bool AttachAnimatedObject();

    void AttemptUpdate(float ticks) override;
    void OnCollision(const CCollision& collision) override;
    void CommitUpdate() override;
    void Draw(CDrawContext& context) override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    CVector3 GetWorldLinearVelocity() const override;
    CAnimObject* AsAnimObject() override { return m_pAnimObject; }
    const CAnimObject* AsAnimObject() const override { return m_pAnimObject; }
    // Ignores the id: the animated object's "JO_gun" attach point.
    bool FindAttachNode(int nodeId, CMatrix* out) override;
    void CleanUp() override;
    // A null name answers 1; else the state is set with the done event raised on the root.
    int SetAnimationState(const char* name, int doneEvent) override;

    CAnimObject* m_pAnimObject = nullptr; // not owned
    StateDone m_stateDone;
};
