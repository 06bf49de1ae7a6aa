// Hierarchical objects: building and taking apart the tree, the frame protocol in the parents'
// frames, collisions and the push test, damage-state swaps, damage classes and saving.
#include "source/object/hierobject.h"

#include "source/ai_script/bsgameobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/motiondata.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/volume/box.h"
#include "source/volume/collision.h"

#include <cmath>

namespace hierobject_detail {

// The rest value for turns: a finished script rotation leaves it in m_rotationPerTick, and a step
// shorter than one tick is blended from it.
CQuaternion IdentityRotation() {
    CQuaternion q;
    q.Set(0.0f, 0.0f, 0.0f, 1.0f);
    return q;
}

bool ValidIndex(int index) {
    return index >= 0 && index < CHierObject::MAX_PARTS;
}

// The share of a step that a timed move may still use. With 1.0 ticks asked and 0.4 left it
// answers 0.4; with nothing or a negative time left it answers 0, so a move does not run past its
// end.
float ClampedStep(float ticks, float left) {
    if (left < ticks) return left > 0.0f ? left : 0.0f;
    return ticks;
}

// When `self` is neither node the answer is node A. That can happen for a sub-object, since its
// parent hands it the collision unchanged.
ISceneNode* OtherNodeOf(const CCollision& collision, const ISceneNode* self) {
    return collision.GetNodeA() == self ? collision.GetNodeB() : collision.GetNodeA();
}

} // namespace hierobject_detail

CHierObject::CHierObject() {
    m_inheritedMatrix.GetSlot(0);
    m_attachPointMatrix.GetSlot(0);
    m_pivot.Set(0.0f, 0.0f, 0.0f);
    m_localTranslation.Set(0.0f, 0.0f, 0.0f);
    m_motionLocalVelocity.Set(0.0f, 0.0f, 0.0f);
}

// --- building the tree --------------------------------------------------------------------------

void CHierObject::Init(CHierObject* root, int index, int parentIndex, int attachNodeId, const CVector3& pivot) {
    CStaticObject::Init();
    // A null root means the object roots its own tree, so m_pRoot is set from here on.
    if (!root) root = this;
    const bool isRoot = root == this;
    m_pRoot = root;
    m_pFirstChild = m_pNextSibling = m_pParent = nullptr;
    // Only the mounted-gun mark survives a new Init; a suspension or a hit left from earlier use
    // is dropped.
    m_hierFlags = (m_hierFlags & HIER_MG_CARRIER) | (isRoot ? HIER_ROOT : 0u);
    if (isRoot)
        for (CHierObject*& entry : m_subObjects)
            entry = nullptr;
    m_inheritedMatrix.GetSlot(0);
    m_attachPointMatrix.GetSlot(0);
    m_indexInRoot = isRoot ? 0 : index;
    if (!isRoot) {
        // The parent is looked up in the root's table, so a parent must be entered before its
        // children. The attach point is fixed here and not read again by the placement code.
        if (CHierObject* parent = root->GetSubObject(parentIndex)) parent->GetAttachPointMatrix(attachNodeId, &m_attachPointMatrix);
        root->AddObjectToTree(this, index, parentIndex);
    }
    m_pivot = pivot;
    m_localTranslation.Set(0.0f, 0.0f, 0.0f);
    if (isRoot) {
        // AddObjectToTree refuses index 0, so the root enters itself. Without this entry no part
        // could name parent 0.
        m_subObjects[0] = this;
        m_csgVolume.Init(MAX_SUB_VOLUMES, this);
    }
    for (SDamageClass& entry : m_damageClasses)
        entry = SDamageClass();
    // Pivot, attach point and translation all feed this placement and must be set before it; the
    // world box in turn needs the finished matrix.
    PlaceFromLocal(m_orientation, m_localTranslation);
    RefreshWorldBox();
}

// Works from any part of the tree, because the lookup goes to the root's table. Before Init there
// is no root pointer and the object's own table answers.
CHierObject* CHierObject::GetSubObject(int index) const {
    const CHierObject* root = m_pRoot ? m_pRoot : this;
    return hierobject_detail::ValidIndex(index) ? root->m_subObjects[index] : nullptr;
}

bool CHierObject::SubtreeHolds(const CHierObject* part) const {
    if (part == this) return true;
    for (const CHierObject* child = m_pFirstChild; child; child = child->m_pNextSibling)
        if (child->SubtreeHolds(part)) return true;
    return false;
}

bool CHierObject::AddHierChild(CHierObject* part) {
    if (!part) return false;
    // Linked already, this part itself or one of its ancestors: the walks would not end.
    bool refused = part->m_pParent != nullptr || part->m_pNextSibling != nullptr;
    // Climbs from this part to the root. If the new part is met on the way, linking it would close
    // a loop and the recursive walks below would never return.
    for (const CHierObject* up = this; up && !refused; up = up->m_pParent)
        refused = up == part;
    if (refused) {
        DebugMsg("CHierObject::AddHierChild: part %d is linked already or would hang below itself; not linked\n",
                 part->m_indexInRoot);
        return false;
    }
    // Children are pushed at the head, so they are walked in reverse order of linking: parts added
    // as 1, 2, 3 are updated and drawn as 3, 2, 1.
    part->m_pNextSibling = m_pFirstChild;
    part->m_pParent = this;
    m_pFirstChild = part;
    return true;
}

// Every check comes before the first write, so a refused call leaves the table and the child lists
// as they were.
bool CHierObject::AddObjectToTree(CHierObject* part, int index, int parentIndex) {
    if (!part) return false;
    if (index < 1 || index >= MAX_PARTS || !hierobject_detail::ValidIndex(parentIndex)) {
        DebugMsg("CHierObject::AddObjectToTree: part %d under part %d is outside the table of %d; not linked\n",
                 index, parentIndex, MAX_PARTS);
        return false;
    }
    CHierObject* parent = m_subObjects[parentIndex];
    if (!parent) {
        DebugMsg("CHierObject::AddObjectToTree: part %d hangs from part %d, which does not exist; not linked\n",
                 index, parentIndex);
        return false;
    }
    if (m_subObjects[index]) {
        DebugMsg("CHierObject::AddObjectToTree: index %d is taken already; the sub-object is not linked\n", index);
        return false;
    }
    // One part under two indices would keep a stale entry after removal, since
    // RemoveObjectFromTree clears only the index it is given.
    for (const CHierObject* entry : m_subObjects) {
        if (entry == part) {
            DebugMsg("CHierObject::AddObjectToTree: the sub-object is in the table already; not linked at %d\n", index);
            return false;
        }
    }
    // The table is written only once the link has succeeded, so an entry from here is always a
    // part that hangs in the tree.
    if (!parent->AddHierChild(part)) return false;
    m_subObjects[index] = part;
    return true;
}

// Clears the table entry only on the root and only if it really holds this part, then searches the
// subtree depth first. The removed part keeps its own children.
bool CHierObject::RemoveObjectFromTree(CHierObject* part, int index) {
    if (!part) return false;
    if (IsHierRoot() && hierobject_detail::ValidIndex(index) && m_subObjects[index] == part) m_subObjects[index] = nullptr;
    // Walking the address of each link treats the head and the middle alike: in A, B, C removing B
    // writes A's sibling pointer, and removing A writes m_pFirstChild.
    for (CHierObject** link = &m_pFirstChild; *link; link = &(*link)->m_pNextSibling) {
        if (*link != part) continue;
        *link = part->m_pNextSibling;
        part->m_pNextSibling = nullptr;
        part->m_pParent = nullptr;
        return true;
    }
    // The index -1 keeps the table out of the deeper search; the entry was dealt with on the first
    // call.
    for (CHierObject* child = m_pFirstChild; child; child = child->m_pNextSibling)
        if (child->RemoveObjectFromTree(part, -1)) return true;
    return false;
}

// --- placement ----------------------------------------------------------------------------------

void CHierObject::PlaceFromLocal(const CQuaternion& rotation, const CVector3& translation) {
    // Builds the world matrix from the arguments and the stored pivot, without changing pivot or
    // orientation. A tentative pose can thus be tried and dropped. With pivot (5, 0, 2) and
    // translation (1, 0, 0) the local position is (6, 0, 2), before attach point and inherited
    // matrix apply.
    CMatrix local;
    rotation.GetMatrix(local);
    local.SetPos(translation + m_pivot);
    CMatrix attached;
    attached.Multiply(local, m_attachPointMatrix);
    m_matrix.Multiply(attached, m_inheritedMatrix);
}

// Needs two separate boxes. If one volume served as both, each call would transform a box that was
// already in the world.
void CHierObject::RefreshWorldBox() {
    if (m_pWorldVolumes[0] && m_pLocalVolumes[0] && m_pWorldVolumes[0] != m_pLocalVolumes[0])
        m_pWorldVolumes[0]->TransformedCopy(*m_pLocalVolumes[0], m_matrix);
}

IVolume* CHierObject::GetSubVolume(int index) const {
    // The part that receives the call is no root, so it skips this branch and answers with its own
    // box. On the root, index 0 and negative indices fall through to the root's box.
    if (IsHierRoot() && index >= 1) {
        const CHierObject* part = GetSubObject(index);
        return part && part != this ? part->GetSubVolume(index) : nullptr;
    }
    return m_pWorldVolumes[0];
}

IVolume* CHierObject::GetWorldBoundingVolume(EVolumeType type) const {
    if (type < VOLUME_TYPE_0 || type > VOLUME_TYPE_3) return nullptr;
    if (IsHierRoot()) return const_cast<CCSGVolume*>(&m_csgVolume);
    return m_pWorldVolumes[0];
}

CVector3 CHierObject::GetWorldLinearVelocity() const {
    // On a path the speed runs along the front axis; the other motion kinds leave their measured
    // velocity in m_velocity.
    if (m_pathMode >= PATH_FOLLOW) return m_matrix.GetFront() * m_pathSpeed;
    return m_velocity;
}

BPDLightVolume* CHierObject::GetLightVolume() {
    // A tree shares the root's light volume. The test for being one's own root also ends the
    // recursion for an object without the root flag.
    if (IsHierRoot() || !m_pRoot || m_pRoot == this) return m_lightVolumes.GetVolume();
    return m_pRoot->GetLightVolume();
}

// --- frame protocol -----------------------------------------------------------------------------

void CHierObject::BeginUpdate(float ticks) {
    // The suspension is tested only for the part called here; children are reached through
    // DoBeginUpdate, which does not look at it.
    if (m_hierFlags & HIER_SUSPENDED) return;
    DoBeginUpdate(ticks, true);
}

void CHierObject::DoBeginUpdate(float ticks, bool skipCarrier) {
    // Returns before the children as well, so everything below a carrier waits until somebody
    // calls with `skipCarrier` false. Nested carriers are still skipped then, as the loop below
    // passes true.
    if (skipCarrier && (m_hierFlags & HIER_MG_CARRIER)) return;
    AnimUpdate(ticks);
    // Path beats script motion, and script motion beats playback. The attempt, commit and
    // collision reset steps test in this same order and must stay in step with it, or one kind
    // would begin a move and another commit it.
    if (m_pathMode >= PATH_FOLLOW) {
        BeginPathMotionUpdate(ticks);
    } else if (m_flags & FLAGS_SCRIPT_MOTION) {
        BeginScriptMotionUpdate(ticks);
    } else if (m_flags & FLAG_MOTION_PLAYBACK) {
        BeginAnimMotionUpdate(ticks);
    } else {
        // Even a part at rest is placed again, because its parent may have moved since.
        PlaceFromLocal(m_orientation, CVector3(0.0f, 0.0f, 0.0f));
        RefreshWorldBox();
    }
    for (CHierObject* child = m_pFirstChild; child; child = child->m_pNextSibling) {
        // The parent's matrix goes down first, since the child multiplies its own placement by it.
        child->m_inheritedMatrix = m_matrix;
        child->DoBeginUpdate(ticks, true);
        if (child->m_pMesh) child->m_pMesh->Update(ticks);
    }
}

void CHierObject::AttemptUpdateFromMotion(float ticks) {
    if (m_pathMode >= PATH_FOLLOW) {
        AttemptPathMotionUpdate(ticks);
    } else if (m_flags & FLAGS_SCRIPT_MOTION) {
        AttemptScriptMotionUpdate(ticks);
    } else if (m_flags & FLAG_MOTION_PLAYBACK) {
        AttemptAnimMotionUpdate(ticks);
    } else {
        PlaceFromLocal(m_orientation, CVector3(0.0f, 0.0f, 0.0f));
        RefreshWorldBox();
    }
}

void CHierObject::AttemptUpdateOfAttachedObjects() {
    UpdateAttachedObjects();
    if (m_hierFlags & HIER_MG_CARRIER) {
        CScene* scene = GetScene() ? GetScene() : &g_scene;
        const int user = IsCoopProgram() && g_bCoopMultiplayer ? m_mountedGunUser : 0;
        if (CPlayerObject* player = scene->GetPlayer(user)) player->SetPlayersMountedMGPositions(&m_matrix);
    }
    if (IsHierRoot()) {
        CVector3 low, high;
        m_csgVolume.GetExtents(low, high);
        // The volume may report inverted extents, low above high. The root then shrinks to a point
        // at its own position instead of passing a reversed range on.
        if (low.x <= high.x && low.y <= high.y) {
            SetExtents(low.x, high.x, low.y, high.y);
        } else {
            const CVector3 p = m_matrix.GetPos();
            SetExtents(p.x, p.x, p.y, p.y);
        }
    }
}

// Works from the top down: this part moves, each child takes over the new matrix and moves, and
// only then are the root's extents taken, because they span the children's boxes.
void CHierObject::AttemptUpdate(float ticks) {
    m_previousMatrix = m_matrix;
    AttemptUpdateFromMotion(ticks);
    for (CHierObject* child = m_pFirstChild; child; child = child->m_pNextSibling) {
        child->m_inheritedMatrix = m_matrix;
        child->AttemptUpdate(ticks);
    }
    AttemptUpdateOfAttachedObjects();
}

void CHierObject::CommitUpdate() {
    RefreshWorldBox();
    if (m_pathMode >= PATH_FOLLOW) {
        CommitPathMotionUpdate();
        // A path moves the world matrix itself, so the result is read back into pivot and
        // orientation. Later placements start from these two; without the copy the part would jump
        // back once the path ends.
        m_pivot = m_matrix.GetPos();
        m_orientation.SetFromMatrix(m_matrix);
        m_orientation.Normalize();
    } else if (m_flags & FLAGS_SCRIPT_MOTION) {
        CommitScriptMotionUpdate();
    } else if (m_flags & FLAG_MOTION_PLAYBACK) {
        CommitAnimMotionUpdate();
    }
    for (CHierObject* child = m_pFirstChild; child; child = child->m_pNextSibling)
        child->CommitUpdate();
    // A hit counts for one sub-step only; left standing, it would let an unrelated later collision
    // pass the test in OnCollision.
    m_hierFlags &= ~HIER_HIT;
}

void CHierObject::Draw(CDrawContext& context) {
    CStaticObject::Draw(context);
    for (CHierObject* child = m_pFirstChild; child; child = child->m_pNextSibling)
        child->Draw(context);
}

// --- script motion ------------------------------------------------------------------------------

void CHierObject::BeginScriptMotionUpdate(float ticks) {
    (void)ticks;
    // The part's index travels with the event as its argument.
    void* index = reinterpret_cast<void*>(static_cast<intptr_t>(m_indexInRoot));
    // The end is noticed one step late on purpose of order: with 1.5 ticks left and steps of 1,
    // the commits leave 0.5 and then 0, and the third begin step stops the move and raises the
    // event.
    if ((m_flags & FLAG_SCRIPT_TRANSLATE) && m_translateTime <= 0.0f) {
        m_flags &= ~FLAG_SCRIPT_TRANSLATE;
        m_translateTime = 0.0f;
        m_scriptVelocity.Set(0.0f, 0.0f, 0.0f);
        m_velocity.Set(0.0f, 0.0f, 0.0f);
        const s32 event = m_translateEvent;
        // Flag, time, velocity and event are cleared before the event is raised, so a new move
        // started in response is not wiped by this clean-up.
        m_translateEvent = NO_EVENT;
        if (event != NO_EVENT) TriggerScriptEvent(static_cast<unsigned short>(event & 0xFFFF), index, false);
    }
    if (m_flags & FLAG_SCRIPT_ROTATE) {
        m_orientation.Normalize();
        if (m_rotateTime <= 0.0f) {
            m_flags &= ~FLAG_SCRIPT_ROTATE;
            m_rotateTime = 0.0f;
            m_rotationPerTick = hierobject_detail::IdentityRotation();
            const s32 event = m_rotateEvent;
            m_rotateEvent = NO_EVENT;
            if (event != NO_EVENT) TriggerScriptEvent(static_cast<unsigned short>(event & 0xFFFF), index, false);
        }
    }
    // A part takes no scale: a scale request ends here, without its event.
    if (m_flags & FLAG_SCRIPT_SCALE) {
        m_flags &= ~FLAG_SCRIPT_SCALE;
        m_scaleRate = m_scaleTime = 0.0f;
        m_scaleEvent = NO_EVENT;
    }
}

// Only proposes a pose: the results go to m_newOrientation and m_localTranslation, while pivot and
// orientation keep the last committed state. CollisionResetMovement relies on that to undo the
// step.
bool CHierObject::AttemptScriptMotionUpdate(float ticks) {
    const CVector3 before = m_matrix.GetPos();
    CQuaternion pending = m_orientation;
    if (m_flags & FLAG_SCRIPT_ROTATE) {
        m_rotateStep = hierobject_detail::ClampedStep(ticks, m_rotateTime);
        CQuaternion step = m_rotationPerTick;
        // A step shorter than one tick takes the same share of the per-tick turn: 0.25 of an 8
        // degree turn is 2 degrees.
        if (m_rotateStep < 1.0f) {
            step.Slerp(m_rotationPerTick, hierobject_detail::IdentityRotation(), m_rotateStep);
            step.Normalize();
        }
        step.Multiply(m_orientation);
        step.Normalize();
        pending = step;
    } else {
        m_rotateStep = ticks;
    }
    m_newOrientation = pending;
    if (m_flags & FLAG_SCRIPT_TRANSLATE) {
        m_translateStep = hierobject_detail::ClampedStep(ticks, m_translateTime);
        CVector3 move = m_scriptVelocity * m_translateStep;
        // The script velocity is given in the part's own axes, so it is turned by the new
        // orientation; a part that turns while moving follows a curve.
        pending.Rotate(move, move);
        m_localTranslation = move;
    } else {
        m_translateStep = ticks;
        m_localTranslation.Set(0.0f, 0.0f, 0.0f);
    }
    PlaceFromLocal(pending, m_localTranslation);
    RefreshWorldBox();
    // Measured between world positions, so the motion inherited from a parent is included: 3 units
    // in 2 ticks give 1.5. A step of zero ticks gives zero instead of a division by zero.
    m_velocity = ticks > 0.0f ? (m_matrix.GetPos() - before) / ticks : CVector3(0.0f, 0.0f, 0.0f);
    return true;
}

void CHierObject::CommitScriptMotionUpdate() {
    if (m_flags & FLAG_SCRIPT_TRANSLATE) {
        // After a collision reset the step lengths and the translation are zero, so a blocked part
        // uses up no time and still covers its full distance once the way is free.
        m_translateTime -= m_translateStep;
        if (m_translateTime < 0.0f) m_translateTime = 0.0f;
        m_pivot += m_localTranslation;
    }
    if (m_flags & FLAG_SCRIPT_ROTATE) {
        m_orientation = m_newOrientation;
        m_rotateTime -= m_rotateStep;
        if (m_rotateTime < 0.0f) m_rotateTime = 0.0f;
    }
    m_localTranslation.Set(0.0f, 0.0f, 0.0f);
    m_translateStep = m_rotateStep = 0.0f;
}

// --- motion-data playback -----------------------------------------------------------------------

void CHierObject::StartMotionPlayback(int startFrame, int endFrame, EBSEventEnum doneEvent) {
    // Without frames the request is dropped and no done event is stored.
    if (!m_pMotionFrames || m_motionFrames <= 0) return;
    if (startFrame < 0) startFrame = 0;
    if (startFrame > m_motionFrames - 1) startFrame = m_motionFrames - 1;
    if (endFrame < 0) endFrame = 0;
    // The end may equal the frame count while the start may not: for 30 frames the start is held
    // to 0..29 and the end to 0..30.
    if (endFrame > m_motionFrames) endFrame = m_motionFrames;
    m_motionFrame = startFrame;
    m_motionEndFrame = endFrame;
    m_motionLastFrame = -1;
    // The pose at the start is the base to which relative motion data is added on every step.
    m_motionStartOrientation = m_orientation;
    m_motionStartPosition = m_pivot;
    m_motionDoneEvent = static_cast<s32>(doneEvent);
    m_motionLocalVelocity.Set(0.0f, 0.0f, 0.0f);
    m_flags |= FLAG_MOTION_PLAYBACK;
}

void CHierObject::BeginAnimMotionUpdate(float ticks) {
    m_motionLocalVelocity.Set(0.0f, 0.0f, 0.0f);
    // The playback flag stays set, so playback goes on by itself when frames arrive again. Written
    // as a negated comparison, the test also catches a time that is not a number.
    if (!m_pMotionFrames || m_motionFrames <= 0 || !(m_motionTicksPerFrame > 0.0f)) return;
    CVector3 position;
    CQuaternion rotation;
    StepMotionPlayback(ticks, position, rotation);
    if (IsMotionRelative()) {
        const MotionFrame& first = m_pMotionFrames[0];
        // Relative data counts from frame 0, not from the frame where playback began. With frame 0
        // at x 10, the present frame at x 12 and a start position of x 100, an unturned part goes
        // to x 102.
        CVector3 offset = position - CVector3(first.position[0], first.position[1], first.position[2]);
        m_motionStartOrientation.Rotate(offset, offset);
        position = m_motionStartPosition + offset;
        rotation.Multiply(m_motionStartOrientation);
        rotation.Normalize();
    }
    // The way to the target is kept as a speed so that it can be spread over sub-steps: 6 units
    // over 2 ticks give 3, and two attempts of 1 tick each move 3 units.
    if (ticks > 0.0f) m_motionLocalVelocity = (position - m_pivot) / ticks;
    m_motionTarget = rotation;
}

bool CHierObject::AttemptAnimMotionUpdate(float ticks) {
    const CVector3 before = m_matrix.GetPos();
    m_playbackStep = ticks;
    // The share of the remaining frame time. With 2 ticks left a sub-step of 1 turns halfway; the
    // commit then leaves 1 tick, so the next one gets 1 and lands on the target.
    float t = ticks * m_frameTimeInverse;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    m_newOrientation.Slerp(m_motionTarget, m_orientation, t);
    m_newOrientation.Normalize();
    m_localTranslation = m_motionLocalVelocity * ticks;
    PlaceFromLocal(m_newOrientation, m_localTranslation);
    RefreshWorldBox();
    m_velocity = ticks > 0.0f ? (m_matrix.GetPos() - before) / ticks : CVector3(0.0f, 0.0f, 0.0f);
    return true;
}

void CHierObject::CommitAnimMotionUpdate() {
    m_frameTime -= m_playbackStep;
    m_playbackStep = 0.0f;
    // Close to zero the old inverse is kept, which avoids dividing by almost nothing.
    if (m_frameTime > 0.0001f) m_frameTimeInverse = 1.0f / m_frameTime;
    m_pivot += m_localTranslation;
    m_localTranslation.Set(0.0f, 0.0f, 0.0f);
    m_orientation = m_newOrientation;
}

void CHierObject::ModifyMotionData(const MotionData* data) {
    if (!data || data->frameCount <= 0 || data->frames.size() < static_cast<size_t>(data->frameCount)) {
        // The frame counters stay; a running playback idles without frames.
        m_pMotionFrames = nullptr;
        m_motionFrames = 0;
        m_motionTicksPerFrame = 0.0f;
        m_flags &= ~FLAG_MOTION_RELATIVE;
        return;
    }
    // Points into the caller's data instead of copying it, so the data must outlive its use here
    // and its frame list must not be reallocated.
    m_pMotionFrames = data->frames.data();
    m_motionFrames = data->frameCount;
    m_motionTicksPerFrame = static_cast<float>(data->ticksPerFrame);
    SetFlag(FLAG_MOTION_RELATIVE, data->relative != 0);
    m_motionFrame = 0;
    m_motionEndFrame = 0;
    m_motionLastFrame = -1;
    if (m_motionSpeed != 0.0f && m_motionTicksPerFrame > 0.0f) {
        // Keep the current speed: the new frames are retimed by their mean step near the start.
        const s32 k = m_motionFrames - 1 < 9 ? m_motionFrames - 1 : 9;
        const MotionFrame& first = m_pMotionFrames[0];
        const MotionFrame& last = m_pMotionFrames[k];
        const float d = (CVector3(last.position[0], last.position[1], last.position[2]) -
                         CVector3(first.position[0], first.position[1], first.position[2]))
                            .Length();
        // With 30 frames k is 9. For d 20, 4 ticks per frame and a current speed of 15 the bracket
        // gives 20 * 60 / (4 * 10) = 30, the factor is 2 and each frame now lasts 8 ticks. A
        // single frame, or frames that end where they began, have d 0 and keep their timing.
        if (d > 0.0f)
            m_motionTicksPerFrame *= (d * 60.0f / (m_motionTicksPerFrame * static_cast<float>(k + 1))) / m_motionSpeed;
    }
}

// --- collisions ---------------------------------------------------------------------------------

bool CHierObject::SetHierCollisionState(int index) {
    if (!hierobject_detail::ValidIndex(index)) return false;
    if (m_indexInRoot == index) {
        m_hierFlags |= HIER_HIT;
        return true;
    }
    for (CHierObject* child = m_pFirstChild; child; child = child->m_pNextSibling)
        if (child->SetHierCollisionState(index)) return true;
    return false;
}

void CHierObject::PassCollisionToChildren(const CCollision& collision) {
    for (CHierObject* child = m_pFirstChild; child; child = child->m_pNextSibling)
        child->OnCollision(collision);
}

void CHierObject::OnCollision(const CCollision& collision) {
    if (m_hierFlags & HIER_SUSPENDED) return;
    ISceneNode* other = hierobject_detail::OtherNodeOf(collision, this);
    if (other && other->AsBullet()) return;
    if (IsHierRoot()) {
        // Each contact's m_userData2 serves as a part index, so one collision can mark several
        // parts; a value outside the table marks none.
        for (const SClsnContact* contact = collision.GetContacts(); contact; contact = contact->m_pNext)
            SetHierCollisionState(static_cast<int>(contact->m_userData2));
        // Done by the root alone, so the tree takes the damage once although the collision is
        // passed down to the children.
        AttemptCollisionDamage(collision);
    }
    if (!(m_hierFlags & HIER_HIT)) {
        PassCollisionToChildren(collision);
        return;
    }
    CPlayerObject* player = other ? other->AsPlayerObject() : nullptr;
    // Only a root whose own volume was touched by the player reaches the push test; sub-objects
    // merely pass the collision on.
    if (!IsHierRoot() || !player) {
        PassCollisionToChildren(collision);
        return;
    }
    // The push test: a part moving into the player stops for this step; moving away it goes on.
    const SClsnContact* contact = collision.GetContacts();
    bool intoPlayer = false;
    if (contact) {
        CVector3 playerPosition;
        player->GetPosition(playerPosition);
        // d1 points from the player to the contact and d2 along the motion of the touched point.
        // With the player at the origin, a contact at (2, 0, 0) and motion along (-1, 0, 0) the
        // product is -1 and the part stops; motion straight sideways gives 0 and goes on.
        CVector3 d1 = contact->m_point - playerPosition;
        d1.Normalize();
        CVector3 d2(0.0f, 0.0f, 0.0f);
        if (m_pathMode >= PATH_FOLLOW) {
            d2 = m_matrix.GetPos() - m_frameStartPosition;
        } else if (m_flags & (FLAG_SCRIPT_TRANSLATE | FLAG_SCRIPT_ROTATE)) {
            // Where the touched body point was at the start of the step.
            CMatrix inverse;
            inverse.GetSlot(0);
            inverse.Inverse(m_matrix);
            // The point is taken into the part's own space, then carried by the last committed
            // pose. This also catches pure rotation, where a swinging part's pivot stays still but
            // the touched point moves.
            const CVector3 body = inverse.TransformPoint(contact->m_point);
            // PlaceFromLocal overwrites m_matrix, so the attempted pose is kept here and put back
            // right after the measurement.
            const CMatrix now = m_matrix;
            PlaceFromLocal(m_orientation, CVector3(0.0f, 0.0f, 0.0f));
            const CVector3 before = m_matrix.TransformPoint(body);
            m_matrix = now;
            d2 = contact->m_point - before;
        }
        d2.Normalize();
        intoPlayer = d1.Dot(d2) < 0.0f;
    }
    if (intoPlayer) {
        CollisionResetMovement();
        for (CHierObject* child = m_pFirstChild; child; child = child->m_pNextSibling) {
            // The matrix has just been put back, so the children must not keep the one from the
            // undone move.
            child->m_inheritedMatrix = m_matrix;
            child->OnCollision(collision);
        }
    }
    // Used up by this collision; a further one has to mark the part again through its own
    // contacts.
    m_hierFlags &= ~HIER_HIT;
}

void CHierObject::CollisionResetMovement() {
    m_localTranslation.Set(0.0f, 0.0f, 0.0f);
    // Zero step lengths make the coming script commit take no time off the move.
    m_translateStep = m_rotateStep = 0.0f;
    m_newOrientation = m_orientation;
    if (m_pathMode >= PATH_FOLLOW) {
        m_matrix.SetPos(m_frameStartPosition);
        m_pathSpeed = m_pathFrameStartSpeed = 0.0f;
        m_velocity.Set(0.0f, 0.0f, 0.0f);
    } else if (m_flags & FLAGS_SCRIPT_MOTION) {
        PlaceFromLocal(m_orientation, m_localTranslation);
        m_velocity.Set(0.0f, 0.0f, 0.0f);
    } else if (m_flags & FLAG_MOTION_PLAYBACK) {
        m_motionLocalVelocity.Set(0.0f, 0.0f, 0.0f);
        // With zero speed and the present orientation as target, further sub-steps stay put until
        // the next begin step works out a new target.
        m_motionTarget = m_orientation;
        m_velocity.Set(0.0f, 0.0f, 0.0f);
        PlaceFromLocal(m_orientation, m_localTranslation);
    }
    RefreshWorldBox();
}

// --- damage states and classes ------------------------------------------------------------------

void CHierObject::SwapOut(CStaticMesh* mesh, const MotionData* motion) {
    m_pMesh = mesh;
    const bool withMotion =
        motion && motion->frameCount > 0 && motion->frames.size() >= static_cast<size_t>(motion->frameCount);
    if (withMotion) {
        const CStaticAnimMesh* frames = mesh ? mesh->AsAnimMesh() : nullptr;
        // A mesh without animation counts as one frame and a missing mesh as none.
        m_meshFrames = frames ? frames->GetNumFrames() : (mesh ? 1 : 0);
        m_meshTicksPerFrame = frames && frames->GetTicksPerFrame() > 0 ? frames->GetTicksPerFrame() : 0;
        m_pMotionFrames = motion->frames.data();
        m_motionFrames = motion->frameCount;
        m_motionTicksPerFrame = static_cast<float>(motion->ticksPerFrame);
        SetFlag(FLAG_MOTION_RELATIVE, motion->relative != 0);
    } else {
        if (motion) DebugMsg("CHierObject::SwapOut: the motion data holds no frames; the sub-object swaps without it\n");
        m_meshFrames = m_meshTicksPerFrame = 0;
        m_pMotionFrames = nullptr;
        m_motionFrames = 0;
        m_motionTicksPerFrame = 0.0f;
        m_flags &= ~FLAG_MOTION_RELATIVE;
    }
    // Counters that no longer fit the new data are pulled back: at frame 12 of a motion that now
    // has 10 frames, playback continues from 0, and an end frame of 30 becomes 10.
    if (m_meshFrame >= m_meshFrames) m_meshFrame = 0;
    if (m_motionFrame >= m_motionFrames) m_motionFrame = 0;
    if (m_motionEndFrame > m_motionFrames) m_motionEndFrame = m_motionFrames;

    IVolume* local = m_pLocalVolumes[0];
    // The cast below relies on this kind test; other volumes keep their shape through a swap.
    if (!mesh || !local || local->GetKind() != VOLUME_KIND_BOX) return;
    CVolBox& box = *static_cast<CVolBox*>(local);
    CVector3 basis[3];
    mesh->GetBasis(basis[0], basis[1], basis[2]);
    CVector3 centre;
    mesh->GetCenter(centre);
    float lengths[3];
    for (int i = 0; i < 3; ++i) {
        lengths[i] = basis[i].Length();
        // No extent along an axis (a model without its box): a flat box along it, not one of no
        // direction, which every line and volume would meet.
        CVector3 axis(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
        // Each basis vector carries direction and half size together: (0, 3, 0) becomes the axis
        // (0, 1, 0) with half size 3.
        if (lengths[i] > 0.0f) axis = basis[i] / lengths[i];
        box.SetAxis(i, axis);
        box.SetHalfSize(i, lengths[i]);
    }
    CHierObject* root = m_pRoot ? m_pRoot : this;
    if (root->AsHierTankObject()) {
        // A tank's parts collide a little inside their drawn shape.
        box.SetHalfSize(0, lengths[0] * 0.8f);
        box.SetHalfSize(1, lengths[1] * 0.7f);
        box.SetHalfSize(2, lengths[2] * 0.85f);
        // The shifts use the unshrunk lengths. For 2, 1 and 5 the half sizes become 1.6, 0.7 and
        // 4.25, and the centre moves by 0.5 in y and -0.1 in z.
        centre.y += 0.1f * lengths[2];
        centre.z -= 0.1f * lengths[1];
    }
    box.SetCenter(centre);
    RefreshWorldBox();
}

void CHierObject::RegisterBulletDamage(int index, int minClass, int maxClass, float multiplier) {
    if (index >= 1) {
        CHierObject* part = GetSubObject(index);
        // The part is called with index 0, which means itself. A sub-object called with its own
        // table index registers nothing, as the lookup returns the caller.
        if (part && part != this) part->RegisterBulletDamage(0, minClass, maxClass, multiplier);
        return;
    }
    if (index < 0) return;
    // There are two entries and the first free one is taken; a further registration is dropped
    // silently. A minimum class of -1 would leave the entry counted as free.
    for (SDamageClass& entry : m_damageClasses) {
        if (entry.minClass != -1) continue;
        entry.minClass = minClass;
        entry.maxClass = maxClass;
        entry.multiplier = multiplier;
        return;
    }
}

float CHierObject::GetBulletDamageMultiplierByClass(int index, int bulletClass) const {
    if (index > 0) {
        const CHierObject* part = GetSubObject(index);
        return part && part != this ? part->GetBulletDamageMultiplierByClass(0, bulletClass) : 0.0f;
    }
    if (index < 0) return 0.0f;
    // Both ends of a range belong to it, and the entry registered first wins: with 0..3 at 1.0 and
    // 3..5 at 0.5, class 3 gives 1.0.
    for (const SDamageClass& entry : m_damageClasses)
        if (entry.minClass != -1 && entry.minClass <= bulletClass && bulletClass <= entry.maxClass)
            return entry.multiplier;
    return 0.0f;
}

// --- saving and clean-up ------------------------------------------------------------------------

void CHierObject::SerializeSaveData() {
    CVector3 position;
    GetPosition(position);
    CQuaternion rotation = m_orientation;
    g_GameSettings.SerializeValue(position);
    g_GameSettings.SerializeValue(rotation);
    SetPosition(position);
    SetRotation(rotation);
    // Saving and loading share the lines above. When saving, the values put back are those just
    // read, so nothing is left to rebuild.
    if (!g_GameSettings.SerializingIn()) return;
    if (IsHierRoot()) {
        m_pivot = position;
    } else {
        // A sub-object's pivot lies in its parent's frame.
        CMatrix frame;
        // Undoes attach point and inherited matrix: with a frame moved by (10, 0, 0) and a
        // restored position of (12, 0, 1) the pivot is (2, 0, 1). The inherited matrix must
        // therefore already be the one that belongs to the restored parent.
        frame.Multiply(m_attachPointMatrix, m_inheritedMatrix);
        CMatrix inverse;
        inverse.GetSlot(0);
        inverse.Inverse(frame);
        m_pivot = inverse.TransformPoint(position);
    }
    m_localTranslation.Set(0.0f, 0.0f, 0.0f);
    m_newOrientation = m_orientation;
    PlaceFromLocal(m_orientation, m_localTranslation);
    // Path collisions measure from this position and return to it, so it has to follow the
    // restored place.
    m_frameStartPosition = m_matrix.GetPos();
    RefreshWorldBox();
}

void CHierObject::CleanUp() {
    for (CHierObject* child = m_pFirstChild; child;) {
        // Read before the child's CleanUp, which unlinks the child and clears its sibling pointer.
        // Children go first because they still need the root to leave its table.
        CHierObject* next = child->m_pNextSibling;
        child->CleanUp();
        child = next;
    }
    if (IsHierRoot()) {
        m_subObjects[0] = nullptr;
    } else if (m_pRoot && m_pRoot != this) {
        m_pRoot->RemoveObjectFromTree(this, m_indexInRoot);
    }
    IVolume* local = m_pLocalVolumes[0];
    IVolume* world = m_pWorldVolumes[0];
    // Only a pair of separate boxes is given back; a single shared volume stays untouched.
    if (local && world && local != world) {
        FreeBoxVolume(local);
        FreeBoxVolume(world);
        m_pLocalVolumes[0] = m_pWorldVolumes[0] = nullptr;
    }
    // Must come last: the object goes back to the factory here, so no member may be used
    // afterwards.
    CStaticObjectFactory::DeallocateStaticObject(this);
}
