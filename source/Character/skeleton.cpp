// A character's skeleton instance and its partitions.
#include "source/Character/skeleton.h"

#include "lib/prism/prism_memory.h"
#include "lib/prismanim/skeleton.h"
#include "source/Character/posebuffer.h"

namespace Norv {
namespace Character {

namespace {

// Keeps one character's bone matrices and the partitions that select subsets of its bones. Bind
// comes first: it allocates one matrix per bone, sets the still pose and fills the whole-body
// partition. StorePose then overwrites the matrices with global ones, which the attach point,
// bounding volume and skinning calls read. Methods that need the data or the matrices do nothing
// or return a default when these are missing. The current partition is a single pointer shared by
// all skeletons and is not owned.
const Skeleton::Partition* g_pCurrentPartition = nullptr;

} // namespace

// --- Skeleton::Partition -------------------------------------------------------------------------

Skeleton::Partition::Partition() : m_mask(false) {}

Skeleton::Partition::Partition(const Partition& other)
    : m_data(other.m_data), m_mask(other.m_mask), m_priority(other.m_priority), m_fadeIn(other.m_fadeIn) {}

Skeleton::Partition& Skeleton::Partition::operator=(const Partition& other) {
    m_data = other.m_data;
    m_mask = other.m_mask;
    m_priority = other.m_priority;
    m_fadeIn = other.m_fadeIn;
    return *this;
}

Skeleton::Partition::~Partition() {
    // Clears the shared pointer so that GetCurrent does not return a destroyed partition. A copy
    // has its own address and does not become current.
    if (g_pCurrentPartition == this) g_pCurrentPartition = nullptr;
}

void Skeleton::Partition::Initialize(const Skeleton* skeleton, int priority, bool fadeIn) {
    // m_mask is left as it is, so bones set earlier stay set.
    m_data = skeleton ? skeleton->m_data : Resource::Pointer<SkeletonData>();
    m_priority = priority;
    m_fadeIn = fadeIn ? 1 : 0;
}

Skeleton::Partition& Skeleton::Partition::operator+=(const char* joint) {
    if (m_data) {
        // Names are looked up in the skeleton data, so Initialize must come first; without data,
        // or with an unknown name, the mask is unchanged.
        const int index = m_data->FindJoint(joint);
        if (index >= 0) m_mask.SetBone(index, true);
    }
    return *this;
}

Skeleton::Partition Skeleton::Partition::operator~() const {
    Partition complement(*this);
    complement.m_mask = ~m_mask;
    return complement;
}

void Skeleton::Partition::SetCurrent(const Partition* partition) {
    g_pCurrentPartition = partition;
}

const Skeleton::Partition* Skeleton::Partition::GetCurrent() {
    return g_pCurrentPartition;
}

// --- Skeleton ------------------------------------------------------------------------------------

Skeleton::Skeleton() = default;

Skeleton::~Skeleton() {
    FreeTransforms();
}

void Skeleton::FreeTransforms() {
    // The size comes from m_jointCount, not from m_data, which Bind has already replaced by the
    // time this runs.
    if (m_pTransforms)
        PrismInternal::PrismFree(m_pTransforms, unsigned(sizeof(Prism::Transform) * m_jointCount));
    m_pTransforms = nullptr;
    m_jointCount = 0;
}

void Skeleton::Bind(Resource::Pointer<SkeletonData> data) {
    m_data = data;
    FreeTransforms();
    const int count = m_data ? m_data->GetBoneCount() : 0;
    if (count > 0) {
        m_pTransforms = static_cast<Prism::Transform*>(
            PrismInternal::PrismMalloc(unsigned(sizeof(Prism::Transform) * unsigned(count)), "Skeleton transforms"));
        // When the allocation fails, the pointer stays null and the count 0, which the other
        // methods test.
        if (m_pTransforms) {
            m_jointCount = unsigned(count);
            for (unsigned i = 0; i < m_jointCount; ++i)
                m_pTransforms[i].BuildIdentity();
        }
    }
    SetStillPose(nullptr);
    m_wholeBody.Initialize(this, 0, false);
    m_wholeBody.SetMask(m_data ? m_data->GetAllBonesMask() : PrismAnim::BoneMask(false));
}

const PrismAnim::Skeleton* Skeleton::GetAnimSkeleton() const {
    return m_data ? m_data->GetSkeleton() : nullptr;
}

void Skeleton::SetStillPose(const Partition* partition) {
    const PrismAnim::Skeleton* skeleton = GetAnimSkeleton();
    if (!skeleton || !m_pTransforms) return;
    PoseBuffer scratch;
    if (!scratch.Get()) return;
    const PrismAnim::BoneMask* mask = partition ? partition->GetMask() : nullptr;
    skeleton->GetStillPose(scratch.Get(), mask);
    // The matrices are built in place, first relative to the parent bone and then global. With no
    // scratch pose free they keep their earlier values.
    skeleton->PoseSQTToLocal(scratch.Get(), m_pTransforms, mask);
    skeleton->PoseLocalToGlobal(m_pTransforms, m_pTransforms, mask);
}

void Skeleton::GetStillPose(float* pose) const {
    if (const PrismAnim::Skeleton* skeleton = GetAnimSkeleton(); skeleton && pose)
        skeleton->GetStillPose(pose, nullptr);
}

void Skeleton::StorePose(const float* pose) {
    const PrismAnim::Skeleton* skeleton = GetAnimSkeleton();
    if (skeleton && m_pTransforms && pose) skeleton->PoseSQTToGlobal(pose, m_pTransforms, nullptr);
}

void Skeleton::PrepForSkinning() {
    if (m_data && m_pTransforms) m_data->PrepForSkinning(m_pTransforms);
}

int Skeleton::FindJoint(const char* name) const {
    return m_data ? m_data->FindJoint(name) : -1;
}

int Skeleton::FindJoint(unsigned int id) const {
    return m_data ? m_data->FindJoint(id) : -1;
}

Prism::Transform* Skeleton::FindAttachPoint(const char* name) {
    if (!m_data || !m_pTransforms) return nullptr;
    // An attach point wins over a joint of the same name. The result points into the matrix array,
    // so it must not be kept across a Bind, which frees that array.
    int joint = m_data->FindAttachPoint(name);
    if (joint < 0) joint = m_data->FindJoint(name);
    return joint >= 0 && unsigned(joint) < m_jointCount ? &m_pTransforms[joint] : nullptr;
}

bool Skeleton::IsJointBvExcluded(int joint) const {
    return m_data && m_data->IsJointBvExcluded(joint);
}

int Skeleton::GetJointIndex(TYPE_JOINT type) const {
    switch (type) {
    case JOINT_ROOT:
        return 0;
    case JOINT_1:
        return 1;
    }
    return -1;
}

void Skeleton::GetBoundingVolume(COORD3& min, COORD3& max) const {
    min = max = COORD3{0.0f, 0.0f, 0.0f};
    if (m_pTransforms && m_jointCount > 0) {
        const float* t = m_pTransforms[0].m[3];
        // Joint 0 seeds both corners, even when it is excluded, so that the world origin does not
        // stretch the box.
        min = max = COORD3{t[0], t[1], t[2]};
        for (unsigned i = 1; i < m_jointCount; ++i) {
            if (IsJointBvExcluded(int(i))) continue;
            const float* p = m_pTransforms[i].m[3];
            min = COORD3{p[0] < min.x ? p[0] : min.x, p[1] < min.y ? p[1] : min.y, p[2] < min.z ? p[2] : min.z};
            max = COORD3{p[0] > max.x ? p[0] : max.x, p[1] > max.y ? p[1] : max.y, p[2] > max.z ? p[2] : max.z};
        }
    }
    // The margin keeps the box from being flat: joints at x = 0 and 2 give -0.1 to 2.1, and
    // without matrices the box reaches 0.1 to either side of the origin.
    min = COORD3{min.x - 0.1f, min.y - 0.1f, min.z - 0.1f};
    max = COORD3{max.x + 0.1f, max.y + 0.1f, max.z + 0.1f};
}

} // namespace Character
} // namespace Norv
