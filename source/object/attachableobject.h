#pragma once
// Attachable objects: static objects that carry up to 20 other scene nodes (props, animated objects,
// the human player), each pinned to an attach node of the carrier's mesh and moved with it every
// sub-step, after the carrier itself has moved. Scripts attach and detach through the attachment
// built-ins; hierarchical objects and tanks derive from this class, so each of their parts carries
// objects too.
//
// A slot handle is the slot's index, 0..19. A slot remembers the unique id of the carried node's
// script object when it was attached: a node whose script object changed since (the pooled object
// was reused by another placement) is dropped silently at the carrier's next move, without touching
// its flags or collisions. A full carrier refuses a further attach (false, nothing changed). The
// destructor detaches nothing; callers detach before they free a carrier they still hold nodes on.
//
// Attach nodes are read from the carrier's static-mesh record (big-endian): the node count at 0x30
// and 80-byte nodes from 0x50, each a 4x4 float matrix with its node id (a name CRC) at 64. Only the
// nodes that lie inside the record's own size word are read. Main thread.

#include "source/object/staticobject.h"

class CAnimObject;
class CPlayerObject;

class CAttachableObject : public CStaticObject {
public:
    static constexpr int MAX_ATTACHED = 20;

    enum EAttachKind : s32 {
        ATTACH_NONE = 0,
        ATTACH_STATIC = 1,
        ATTACH_ANIMATED = 2,
        ATTACH_PLAYER = 3,
    };

    struct SAttachSlot {
        ISceneNode* node = nullptr; // null: the slot is free
        s32 kind = ATTACH_NONE;
        s32 nodeId = 0;             // the carrier's attach node (name CRC)
        CMatrix offset;             // the node's pose in the carrier's frame
        s32 stamp = 0;              // the carried node's script object's unique id at attach time
    };

    CAttachableObject();
    ~CAttachableObject() override = default;

    // --- class tree operations ---
    void UpdateAI(float ticks) override { (void)ticks; }
    void CommitAI() override {}
    // Remembers the world matrix as it was, moves as a static object, then moves what it carries.
    void AttemptUpdate(float ticks) override;
    int GetObjectType() const override { return STATIC_OBJECT_KIND_ATTACHABLE; }
    // The attach node `nodeId` of the mesh into `*out`; false (and `*out` unchanged) when the mesh
    // has no such node.
    virtual bool FindAttachNode(int nodeId, CMatrix* out);

    // --- slots ---
    // The lowest free slot, or -1.
    int GetFreeAttachSlot() const;
    // The lowest occupied slot, or -1; the next occupied slot above `handle`, or -1 (also for a
    // handle outside 0..19).
    int GetFirstChildHandle() const;
    int GetNextChildHandle(int handle) const;
    // The node in slot `handle`; null for a free slot or a handle outside 0..19.
    ISceneNode* GetChild(int handle) const;
    const SAttachSlot& GetAttachSlot(int handle) const { return m_attached[handle]; }

    // Attaching at the mesh node `nodeId`: false for a null node or a full carrier. A player
    // attached with `hideWeapon` is pinned rigidly and loses its look input; without it the player
    // sits at the node, turns with the carrier and keeps its own view control.
    bool AttachObject(CStaticObject* object, int nodeId);
    bool AttachObject(CAnimObject* object, int nodeId);
    bool AttachObject(CPlayerObject* player, int nodeId, bool hideWeapon);
    // Attaches an animated object where it stands: its offset is re-based on its current pose.
    bool AttachAndAlignObject(CAnimObject* object, int nodeId);
    // Frees every slot holding `node`; true when one was freed.
    bool DetachObject(ISceneNode* node);
    void DetachAllObjects();
    // Repositions every occupied slot in slot order, or one slot.
    void UpdateAttachedObjects();
    void UpdateSingleAttachedObject(int slot);

    // The world matrix before this sub-step's move (a seated player turns by the difference).
    const CMatrix& GetPreviousMatrix() const { return m_previousMatrix; }

protected:
    bool AttachNode(ISceneNode* node, int nodeId, s32 kind, bool hideWeapon);
    void DetachSlot(int slot);

    SAttachSlot m_attached[MAX_ATTACHED];
    CMatrix m_previousMatrix;
};

// The attach node `nodeId` of a static-mesh record into `*out`: false when the record is null, has
// no such node, or counts more nodes than its size word leaves room for.
bool StaticMeshFindAttachNode(const CStaticMesh* mesh, int nodeId, CMatrix* out);
