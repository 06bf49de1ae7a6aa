// Attachable objects: the slots, attaching and detaching, repositioning what is carried, and the
// attach nodes of the mesh record.
#include "source/object/attachableobject.h"

#include "platform/bytes.h"
#include "source/ai_script/bsobject.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"

namespace attachable_detail {

// The unique id of a node's script object; 0 for a node without one.
s32 ScriptStampOf(const ISceneNode* node) {
    const BSObject* script = node ? node->GetScriptObject() : nullptr;
    return script ? script->m_iUniqueID : 0;
}

} // namespace attachable_detail

// Searches the nodes in order and takes the first with a matching id. The output is written only
// on a match, which AttachNode relies on when the mesh lacks the node.
bool StaticMeshFindAttachNode(const CStaticMesh* mesh, int nodeId, CMatrix* out) {
    if (!mesh || !out) return false;
    // A mesh holds only a record that passed its check: its nodes lie inside it.
    for (int i = 0, count = mesh->GetNodeCount(); i < count; ++i) {
        u32 id = 0;
        CMatrix matrix;
        if (mesh->GetNode(i, &matrix, &id) && id == static_cast<u32>(nodeId)) {
            *out = matrix;
            return true;
        }
    }
    return false;
}

CAttachableObject::CAttachableObject() {
    m_previousMatrix.GetSlot(0);
    for (SAttachSlot& slot : m_attached)
        slot.offset.GetSlot(0);
}

bool CAttachableObject::FindAttachNode(int nodeId, CMatrix* out) {
    return StaticMeshFindAttachNode(m_pMesh, nodeId, out);
}

// --- slots --------------------------------------------------------------------------------------

int CAttachableObject::GetFreeAttachSlot() const {
    // A slot is free exactly when its node is null; the other fields may still hold values from an
    // earlier use.
    for (int i = 0; i < MAX_ATTACHED; ++i)
        if (!m_attached[i].node) return i;
    return -1;
}

// Handles are slot indices, and -1 ends the walk. With slots 0 and 2 in use, the walk gives 0, 2,
// -1.
int CAttachableObject::GetFirstChildHandle() const {
    for (int i = 0; i < MAX_ATTACHED; ++i)
        if (m_attached[i].node) return i;
    return -1;
}

// Only the range of the handle is checked, not whether its slot is still in use, so a child can be
// detached during the walk and the next one is still found.
int CAttachableObject::GetNextChildHandle(int handle) const {
    if (handle < 0 || handle >= MAX_ATTACHED) return -1;
    for (int i = handle + 1; i < MAX_ATTACHED; ++i)
        if (m_attached[i].node) return i;
    return -1;
}

ISceneNode* CAttachableObject::GetChild(int handle) const {
    if (handle < 0 || handle >= MAX_ATTACHED) return nullptr;
    return m_attached[handle].node;
}

// --- attaching ----------------------------------------------------------------------------------

bool CAttachableObject::AttachNode(ISceneNode* node, int nodeId, s32 kind, bool hideWeapon) {
    if (!node) return false;
    const int slotIndex = GetFreeAttachSlot();
    if (slotIndex < 0) {
        DebugMsg("CAttachableObject::AttachObject: all %d slots are in use; the object is not attached\n",
                 MAX_ATTACHED);
        return false;
    }
    CScene* scene = GetScene();
    // The carrier moves first, so what it carries follows within the same sub-step.
    if (scene && scene->IsNodeInScene(node)) scene->ReOrder(this, node);
    SAttachSlot& slot = m_attached[slotIndex];
    FindAttachNode(nodeId, &slot.offset); // a missing node keeps the slot's offset
    slot.node = node;
    // The script id is remembered so that UpdateSingleAttachedObject can notice when a pooled node
    // has been reused.
    slot.stamp = attachable_detail::ScriptStampOf(node);
    slot.kind = kind;
    slot.nodeId = nodeId;
    if (kind == ATTACH_ANIMATED) {
        node->AsAnimObject()->SetAttached(true);
    } else if (kind == ATTACH_PLAYER) {
        CPlayerObject* player = node->AsPlayerObject();
        player->m_stateFlags |= CPlayerObject::PF_ATTACHED;
        player->m_pAttachedObject = GetScriptObject();
        // Hiding the weapon also takes away the player's input. UpdateSingleAttachedObject reads
        // this same flag to choose between placing the player rigidly and letting the player turn
        // in the seat.
        if (hideWeapon)
            player->m_stateFlags2 &= ~CPlayerObject::PF2_INPUT_ENABLED;
        else
            player->m_stateFlags2 |= CPlayerObject::PF2_INPUT_ENABLED;
        player->m_seatYawChange = 0.0f;
        player->m_seatPitchOffset = 0.0f;
        player->SetHideWeapon(hideWeapon);
    }
    // The carrier and its load would otherwise collide with each other; DetachSlot reverses this.
    if (scene) scene->ExcludeCollision(*this, *node, -1);
    // A player is placed at once, while other kinds wait for the carrier's next update.
    if (kind == ATTACH_PLAYER) UpdateSingleAttachedObject(slotIndex);
    return true;
}

bool CAttachableObject::AttachObject(CStaticObject* object, int nodeId) {
    return AttachNode(object, nodeId, ATTACH_STATIC, false);
}

bool CAttachableObject::AttachObject(CAnimObject* object, int nodeId) {
    return AttachNode(object, nodeId, ATTACH_ANIMATED, false);
}

bool CAttachableObject::AttachObject(CPlayerObject* player, int nodeId, bool hideWeapon) {
    return AttachNode(player, nodeId, ATTACH_PLAYER, hideWeapon);
}

bool CAttachableObject::AttachAndAlignObject(CAnimObject* object, int nodeId) {
    const bool attached = AttachObject(object, nodeId);
    if (!attached) return false;
    CMatrix world;
    object->GetTMLocalToWorld(world);
    // Folds the inverse of the object's present world transform into the slot's offset. Later
    // updates use just that offset and the carrier's matrix, so the correction has to be stored
    // there.
    CMatrix inverse;
    inverse.GetSlot(0);
    inverse.Inverse(world);
    // AttachObject does not report which slot it used, so the slot is found again by its node.
    for (SAttachSlot& slot : m_attached)
        if (slot.node == object) slot.offset.Multiply(inverse, slot.offset);
    return attached;
}

// --- detaching ----------------------------------------------------------------------------------

void CAttachableObject::DetachSlot(int index) {
    SAttachSlot& slot = m_attached[index];
    ISceneNode* node = slot.node;
    if (!node) return;
    if (CScene* scene = GetScene()) scene->IncludeCollision(*this, *node);
    if (slot.kind == ATTACH_ANIMATED) {
        if (CAnimObject* anim = node->AsAnimObject()) anim->SetAttached(false);
    } else if (slot.kind == ATTACH_PLAYER) {
        if (CPlayerObject* player = node->AsPlayerObject()) {
            player->m_stateFlags &= ~CPlayerObject::PF_ATTACHED;
            player->m_pAttachedObject = nullptr;
            // Input is given back whether or not the weapon was hidden while the player was
            // attached.
            player->m_stateFlags2 |= CPlayerObject::PF2_INPUT_ENABLED;
            player->m_seatYawChange = 0.0f;
            player->m_seatPitchOffset = 0.0f;
            player->SetHideWeapon(false);
        }
    }
    // Clearing the node is what frees the slot.
    slot.node = nullptr;
    slot.kind = ATTACH_NONE;
    slot.nodeId = 0;
}

bool CAttachableObject::DetachObject(ISceneNode* node) {
    if (!node) return false;
    bool freed = false;
    // The loop does not stop at the first match: AttachNode does not test whether a node is
    // already carried, so one node may hold several slots.
    for (int i = 0; i < MAX_ATTACHED; ++i) {
        if (m_attached[i].node != node) continue;
        DetachSlot(i);
        freed = true;
    }
    return freed;
}

void CAttachableObject::DetachAllObjects() {
    for (int i = 0; i < MAX_ATTACHED; ++i)
        DetachSlot(i);
}

// --- repositioning ------------------------------------------------------------------------------

void CAttachableObject::UpdateAttachedObjects() {
    for (int i = 0; i < MAX_ATTACHED; ++i)
        if (m_attached[i].node) UpdateSingleAttachedObject(i);
}

void CAttachableObject::UpdateSingleAttachedObject(int index) {
    if (index < 0 || index >= MAX_ATTACHED) return;
    SAttachSlot& slot = m_attached[index];
    if (!slot.node) return;
    // If the slot recorded id 17 and the node's script object now has id 42, the node has been
    // reused. The test comes before any cast or move, so the new owner is not dragged along.
    if (attachable_detail::ScriptStampOf(slot.node) != slot.stamp) {
        // The pooled node now belongs to another placement: let it go without touching it.
        slot.node = nullptr;
        return;
    }
    CMatrix placed;
    // Combines the node's offset with the carrier's current matrix. An offset of (0, 0, 2) on an
    // unrotated, unscaled carrier at (10, 0, 0) puts the load at (10, 0, 2).
    placed.Multiply(slot.offset, m_matrix);
    switch (slot.kind) {
    case ATTACH_STATIC:
        if (CStaticObject* object = slot.node->AsStaticObject()) object->SetTMLocalToWorld(placed);
        break;
    case ATTACH_ANIMATED:
        if (CAnimObject* anim = slot.node->AsAnimObject()) anim->SetTMLocalToWorld(placed);
        break;
    case ATTACH_PLAYER: {
        CPlayerObject* player = slot.node->AsPlayerObject();
        if (!player) break;
        // Without input the player takes the full placement, orientation included, like any other
        // load.
        if (!(player->m_stateFlags2 & CPlayerObject::PF2_INPUT_ENABLED)) {
            player->SetTMLocalToWorld(placed);
            break;
        }
        // A seated player keeps its own orientation and turns by the carrier's turn of this step.
        player->m_seatPosition = placed.GetPos();
        CMatrix inverse;
        inverse.GetSlot(0);
        inverse.Inverse(m_previousMatrix);
        CMatrix turn;
        // Combining the current matrix with the inverse of the previous one leaves the change made
        // in this step. If the carrier has not moved, the two cancel out and both seat angles
        // become 0.
        turn.Multiply(m_matrix, inverse);
        float aboutX = 0.0f, aboutY = 0.0f, aboutZ = 0.0f;
        turn.ToEulerXYZ(aboutX, aboutY, aboutZ);
        player->m_seatYawChange = aboutZ;
        player->m_seatPitchOffset = aboutY;
        break;
    }
    default:
        break;
    }
}

void CAttachableObject::AttemptUpdate(float ticks) {
    // The old matrix must be saved before the base update changes it, or the turn of a seated
    // player would come out as zero. The load is repositioned last so that it uses the carrier's
    // new matrix.
    m_previousMatrix = m_matrix;
    CStaticObject::AttemptUpdate(ticks);
    UpdateAttachedObjects();
}
