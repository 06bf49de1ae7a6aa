#pragma once
// The animated volume: the collision volume of a character. A bounding sphere (its `CVolSphere`
// part) stands for the character in every test; one oriented box per collision box of the
// character's collision data rides on a joint of the skeleton, and only segment tests (a bullet's
// path, a line of sight; a fiber comes here with the swept bit set) look inside the sphere at them.
//
// Segment test: a segment that misses the bounding sphere answers apart and touches nothing else.
// One that enters it poses the boxes when they are stale (from the owner's local-to-world matrix and
// its skeleton's current joint matrices) and tests each box on a record of its own. The hit box with
// the highest priority wins; among equal priorities the smaller fraction, then the lower index.
// Priorities start at 0: a priority-0 box wins only when no positive one was hit, and a negative
// one never. The winner's fraction and state go into the record, its swept bit is cleared (a hit
// time is then not scaled by the fraction), and with `findContacts` one contact is added with the
// box's outward face normal, hit point and positive depth and the box's hit-location value as user
// word. A segment that entered the sphere and chose no box is a near miss: the owner's
// `LineAlmostCollided` is told with the record's bullet (node A's, else node B's, else null).
//
// Posing: box i is found on the owner's skeleton by its joint name; the joint matrix is turned into
// the engine's axes (`CMatrix::WexToKVTFL`), moves the box from the joint's frame, and `world` then
// places it. A box whose joint the skeleton does not have (or whose joint lies outside the matrices
// given) is not posed and is never hit; a data set of more than 64 boxes has only its first 64
// tested. Each is reported once per volume. Without collision data there are no boxes: a segment
// through the sphere is a near miss.
//
// Every other test is the bounding sphere's. `TransformedCopy` moves the sphere and takes the
// source's collision data and owner; the boxes are then stale and posed again on demand.
//
// Ownership: the collision data and the owner are not owned, the posed boxes are (freed with the
// volume). `Create` builds a volume in a block of the animated-volume pool (null once the pool is
// exhausted); deleting such a volume gives its block back to the pool. Main thread.

#include "source/volume/sphere.h"

class CVolBox;
class CAnimObject;
class CMatrix;
namespace Norv {
namespace Character {
class CollisionData;
}
} // namespace Norv

class CAnimatedVolume : public CVolSphere {
public:
    // The boxes a segment test looks at, at most.
    static constexpr u32 MAX_TESTED_BOXES = 64;

    // No collision data, no owner, no boxes, boxes not valid; the centre's fourth component 1.
    CAnimatedVolume() = default;
    CAnimatedVolume(const CAnimatedVolume&) = delete;
    CAnimatedVolume& operator=(const CAnimatedVolume&) = delete;
    // Destroys the posed boxes (last to first) and frees their array.
    ~CAnimatedVolume() override;
    // A volume made by `Create` gives its block back to the animated-volume pool; any other goes
    // back to the engine allocator.
    static void operator delete(void* p) noexcept;

    // A new volume in a block of the animated-volume pool; null when the pool is exhausted.
    IVolume* Create() const override;
    // The bounding sphere as the sphere's `TransformedCopy`; an animated source also hands over its
    // collision data and owner. The boxes are marked stale (this volume keeps its own array).
    void TransformedCopy(const IVolume& source, const CMatrix& m) override;

    using CVolSphere::TestCollision;
    EClsnState TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const override;
    // The segment test described above.
    EClsnState TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const override;
    EVolumeKind GetKind() const override { return VOLUME_KIND_ANIMATED; }

    // Binds the collision data and marks the boxes not valid.
    void Set(const Norv::Character::CollisionData* collisionData) {
        m_collisionData = collisionData;
        m_subVolsValid = 0;
    }
    // Poses the boxes (see above) on `count` joint matrices and places them with `world`.
    void TransformSubVols(const CMatrix* jointMatrices, u32 count, const CMatrix& world);

    const Norv::Character::CollisionData* GetCollisionData() const { return m_collisionData; }
    void SetOwner(CAnimObject* owner) { m_owner = owner; }
    CAnimObject* GetOwner() const { return m_owner; }
    // The posed boxes, one per collision box; valid while they match the pose and placement.
    const CVolBox* GetSubVolumes() const { return m_subVols; }
    u32 GetNumSubVolumes() const { return m_numSubVols; }
    bool AreSubVolumesValid() const { return m_subVolsValid != 0; }
    // Whether box i (below 64) was posed by the last posing.
    bool IsSubVolumePosed(u32 i) const { return i < MAX_TESTED_BOXES && ((m_posedMask >> i) & 1u) != 0; }

protected:
    // The boxes are posed lazily by the (const) segment test, hence mutable.
    mutable s32 m_subVolsValid = 0;
    const Norv::Character::CollisionData* m_collisionData = nullptr;
    mutable CVolBox* m_subVols = nullptr;
    mutable u32 m_numSubVols = 0;
    CAnimObject* m_owner = nullptr;

private:
    enum EReported : u32 {
        REPORTED_TOO_MANY_BOXES = 1u,
        REPORTED_UNKNOWN_JOINT = 2u,
        REPORTED_NO_OWNER = 4u,
        REPORTED_NO_MEMORY = 8u,
    };

    // Posing over any matrix type that `ToEngineMatrix` converts.
    template <typename Matrix> void PoseSubVols(const Matrix* joints, u32 count, const CMatrix& world) const;
    // The boxes from the owner's placement and current pose.
    void PoseFromOwner() const;
    // True the first time `what` is reported by this volume.
    bool FirstReport(EReported what) const;

    mutable u64 m_posedMask = 0; // bit i: box i was posed
    mutable u32 m_reported = 0;  // EReported bits already said
};
