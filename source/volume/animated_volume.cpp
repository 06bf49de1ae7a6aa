// The animated volume: its pool blocks, posing its boxes on the skeleton and the segment test.
#include "source/volume/animated_volume.h"

#include "source/Character/collisiondata.h"
#include "source/Character/skeleton.h"
#include "source/ai_script/bsgameobject.h"
#include "source/display/prismmatrix.h"
#include "source/object/animobject.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"
#include "source/volume/box.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace animated_volume {

// The two overloads let PoseSubVols be one template for joint matrices of either type. Both return
// by value, so the caller may change the result without touching the skeleton's matrices.
inline CMatrix ToEngineMatrix(const CMatrix& m) {
    return m;
}

inline CMatrix ToEngineMatrix(const MATRIX4& m) {
    return FromMatrix4(m);
}

// Where the choice of a box starts: no positive priority seen and no fraction yet.
constexpr s32 kNoPriority = 0;
// Larger than a real hit's fraction, so the first box of priority 0 is accepted. A box of negative
// priority can never win against the starting priority.
constexpr float kNoFraction = 1e30f;

} // namespace animated_volume

// Only the box array is owned here; the collision data and the owner are borrowed pointers and are
// left alone.
CAnimatedVolume::~CAnimatedVolume() {
    delete[] m_subVols;
}

// A volume may live in a pool block, as those from Create do, or on the heap, so the address
// decides which side takes the memory back.
void CAnimatedVolume::operator delete(void* p) noexcept {
    if (IsAnimatedVolumeBlock(p))
        FreeAnimatedVolume(p);
    else
        ::operator delete(p);
}

// The global placement form builds the object in the pool block. Null when the pool has no block
// to give.
IVolume* CAnimatedVolume::Create() const {
    void* block = AllocateAnimatedVolume();
    return block ? ::new (block) CAnimatedVolume() : nullptr;
}

void CAnimatedVolume::TransformedCopy(const IVolume& source, const CMatrix& m) {
    const EVolumeKind kind = source.GetKind();
    CVolSphere::TransformedCopy(source, m);
    if (kind != VOLUME_KIND_SPHERE && kind != VOLUME_KIND_ANIMATED) return; // reported, nothing moved
    if (kind == VOLUME_KIND_ANIMATED) {
        const CAnimatedVolume& animated = static_cast<const CAnimatedVolume&>(source);
        // The pointers are shared with the source, but its posed boxes are not copied. A plain
        // sphere as source leaves this volume's own data and owner in place.
        m_collisionData = animated.m_collisionData;
        m_owner = animated.m_owner;
    }
    // Marks the boxes stale but keeps their array for reuse; the next segment test that gets past
    // the sphere poses them again.
    m_subVolsValid = 0;
}

EClsnState CAnimatedVolume::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, volume, context, findContacts);
}

// --- posing --------------------------------------------------------------------------------------------

bool CAnimatedVolume::FirstReport(EReported what) const {
    // One bit for each kind of problem, kept per volume, so repeated posing logs a problem once
    // instead of on each pass.
    if (m_reported & what) return false;
    m_reported |= what;
    return true;
}

// Poses from matrices the caller supplies. The boxes then count as valid, so segment tests use
// this pose and not the owner's until something marks them stale.
void CAnimatedVolume::TransformSubVols(const CMatrix* jointMatrices, u32 count, const CMatrix& world) {
    PoseSubVols(jointMatrices, count, world);
}

template <typename Matrix>
void CAnimatedVolume::PoseSubVols(const Matrix* joints, u32 count, const CMatrix& world) const {
    // Cleared before the early returns, so a pose that fails or has no data cannot leave boxes of
    // an earlier pose open to testing.
    m_posedMask = 0;
    if (!m_collisionData) {
        m_subVolsValid = 1;
        return;
    }
    const u32 boxes = m_collisionData->GetCount();
    // The array is reused while the box count stays the same. The count is zeroed with the
    // pointer, so a failed allocation below leaves both empty.
    if (m_subVols && m_numSubVols != boxes) {
        delete[] m_subVols;
        m_subVols = nullptr;
        m_numSubVols = 0;
    }
    if (!m_subVols && boxes > 0) {
        m_subVols = PVX_NEW_ARRAY(CVolBox, boxes);
        if (!m_subVols) {
            if (FirstReport(REPORTED_NO_MEMORY))
                DebugMsg("CAnimatedVolume: no memory for %u hit boxes; the character has none\n", boxes);
            // Valid although nothing was posed: otherwise each segment test would try the
            // allocation again.
            m_subVolsValid = 1;
            return;
        }
        m_numSubVols = boxes;
    }
    if (boxes > MAX_TESTED_BOXES && FirstReport(REPORTED_TOO_MANY_BOXES))
        DebugMsg("CAnimatedVolume: %u hit boxes; only the first %u are tested\n", boxes, MAX_TESTED_BOXES);

    const Norv::Character::Skeleton* skeleton = m_owner ? &m_owner->GetSkeletonObject() : nullptr;
    for (u32 i = 0; i < boxes; ++i) {
        const Norv::Character::CollisionBox& box = m_collisionData->GetBox(i);
        const int joint = skeleton && box.name ? skeleton->FindJoint(box.name) : -1;
        // Covers a box without a name, a missing owner, a joint the skeleton lacks and an index
        // beyond the matrices given. The box's bit stays clear, so its outdated placement is not
        // tested, while the remaining boxes are still posed.
        if (joint < 0 || !joints || static_cast<u32>(joint) >= count) {
            if (FirstReport(REPORTED_UNKNOWN_JOINT))
                DebugMsg("CAnimatedVolume: hit box %u rides on joint \"%s\", which the skeleton does not pose; "
                         "the box is never hit\n",
                         i, box.name ? box.name : "");
            continue;
        }
        CMatrix jointMatrix = animated_volume::ToEngineMatrix(joints[joint]);
        jointMatrix.WexToKVTFL();
        CVolBox inJoint;
        // The box goes from its own space through the joint to the character's space, and from
        // there to the world. Swapping the two steps would place it wrongly.
        inJoint.TransformedCopy(box.GetVolumeBox(), jointMatrix);
        m_subVols[i].TransformedCopy(inJoint, world);
        // Box 3 sets bit 0x8. Boxes past the limit are posed too but get no bit, and the check
        // keeps the shift from running past the mask.
        if (i < MAX_TESTED_BOXES) m_posedMask |= u64(1) << i;
    }
    m_subVolsValid = 1;
}

// Called from the segment test when the boxes are stale, so the posing work is spent only on
// segments that reach the bounding sphere.
void CAnimatedVolume::PoseFromOwner() const {
    if (!m_owner) {
        if (m_collisionData && FirstReport(REPORTED_NO_OWNER))
            DebugMsg("CAnimatedVolume: hit boxes without an owner to pose them on; none is hit\n");
        // Without an owner there is no skeleton or world matrix; an empty mask marked valid makes
        // each box count as missed.
        m_posedMask = 0;
        m_subVolsValid = 1;
        return;
    }
    CMatrix world;
    m_owner->GetTMLocalToWorld(world);
    const Norv::Character::Skeleton& skeleton = m_owner->GetSkeletonObject();
    PoseSubVols(skeleton.GetJointTransforms(), skeleton.GetJointCount(), world);
}

// --- the segment test ----------------------------------------------------------------------------------

EClsnState CAnimatedVolume::TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const {
    // 1. The bounding sphere first, on a copy: a miss leaves the record's fraction alone.
    {
        CCollision sphereRecord;
        sphereRecord.CopyWithoutContacts(context);
        if (CVolSphere::TestCollision(segment, sphereRecord, false) != CLSN_STATE_CONTACT) {
            if (findContacts) context.RaiseRecordedState(CLSN_STATE_APART);
            return CLSN_STATE_APART;
        }
    }

    // 2-5. Each posed box on a fresh record (no nodes, no swept bit); the best one is kept.
    if (!m_subVolsValid) PoseFromOwner();
    // Zero when there is no data or the array could not be allocated, which also keeps the loop
    // from touching either pointer.
    const u32 tested = m_collisionData && m_subVols ? std::min(m_numSubVols, MAX_TESTED_BOXES) : 0;
    s32 bestPriority = animated_volume::kNoPriority;
    float bestFraction = animated_volume::kNoFraction; // absolute
    float bestRecordFraction = 0.0f;
    int best = -1;
    EClsnState bestState = CLSN_STATE_APART;
    bool bestSwept = false;
    CVector3 bestNormal(0.0f, 0.0f, 0.0f);
    CVector3 bestPoint(0.0f, 0.0f, 0.0f);
    float bestDepth = 0.0f;
    for (u32 i = 0; i < tested; ++i) {
        if (!IsSubVolumePosed(i)) continue;
        // A new record for each box keeps a near hit from hiding a farther box of higher priority.
        CCollision boxRecord;
        if (m_subVols[i].TestCollision(segment, boxRecord, true) != CLSN_STATE_CONTACT) continue;
        const s32 priority = m_collisionData->GetBox(i).priority;
        const float fraction = boxRecord.GetFraction();
        // Priority beats distance, and distance only settles ties. With hits of priority 1 at 0.2,
        // 3 at 0.6 and 3 at -0.4, the second replaces the first and the third replaces the second,
        // because 0.4 is below 0.6. On a full tie the lower index stays.
        const bool better = priority > bestPriority || (priority == bestPriority && std::fabs(fraction) < bestFraction);
        if (!better) continue;
        best = static_cast<int>(i);
        bestPriority = priority;
        bestFraction = std::fabs(fraction);
        // The signed fraction is kept beside the absolute one: comparison needs the size, the
        // caller's record gets the sign.
        bestRecordFraction = fraction;
        bestState = boxRecord.GetRecordedState();
        bestSwept = boxRecord.IsSwept();
        if (const SClsnContact* contact = boxRecord.GetContacts()) {
            bestNormal = contact->m_normal;
            bestPoint = contact->m_point;
            bestDepth = contact->m_depth;
        }
    }

    // 6-7. The chosen box answers for the volume.
    if (best >= 0) {
        // The caller's fraction and swept flag are written only once a box has won. The hit
        // location is looked up with the same index, so it belongs to the box whose contact is
        // reported.
        context.SetFraction(bestRecordFraction);
        context.SetSwept(bestSwept);
        return context.Report(bestState, findContacts, bestNormal, bestPoint, bestDepth,
                              m_collisionData->GetBox(static_cast<u32>(best)).hitLocation);
    }
    if (findContacts) context.RaiseRecordedState(CLSN_STATE_APART);

    // 8. Inside the sphere but no box: a near miss for the owner.
    if (m_owner) {
        // Either node may be the bullet; the first is asked before the second. The owner is told
        // even when neither is one, with a null bullet, and also when no box could be tested at
        // all.
        ISceneNode* first = context.GetNodeA();
        ISceneNode* second = context.GetNodeB();
        CBullet* bullet = first ? first->AsBullet() : nullptr;
        if (!bullet && second) bullet = second->AsBullet();
        m_owner->LineAlmostCollided(bullet);
    }
    return CLSN_STATE_APART;
}
