// Animated objects: the frame protocol (animation, gravity, sub-steps, commit) and ground detection.
#include "source/object/animobject.h"

#include "source/game_logic/gameloop.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/volume/collision.h"
#include "source/volume/fiber.h"

#include <cmath>

namespace anim_object_update {

// The root joint's transform of a skeleton with joints, else null.
Prism::Transform* RootTransform(Norv::Character::Skeleton& skeleton) {
    // Any missing piece (data, joints, transform array or a valid root index) yields null, and
    // callers then skip the root work for that step. The sign test comes before the unsigned cast,
    // so an index of -1 cannot turn into a huge count.
    if (!skeleton.GetData() || skeleton.GetJointCount() == 0 || !skeleton.GetJointTransforms()) return nullptr;
    const int root = skeleton.GetJointIndex(Norv::Character::Skeleton::JOINT_ROOT);
    if (root < 0 || static_cast<unsigned>(root) >= skeleton.GetJointCount()) return nullptr;
    return &skeleton.GetJointTransforms()[root];
}

// Both pose helpers map flat element i to row i / 4 and column i % 4, so element 14 is t.m[3][2].
// They must keep the same mapping, or a pose read and written back would come out transposed.
void ReadRootPose(const Prism::Transform& t, CVector3& position, CQuaternion& orientation) {
    CMatrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = t.m[i / 4][i % 4];
    position = m.GetPos();
    orientation.SetFromMatrix(m);
}

void WriteRootPose(Prism::Transform& t, const CVector3& position, const CQuaternion& orientation) {
    CMatrix m;
    m.GetSlot(0);
    orientation.GetMatrix(m);
    // The position goes in after the orientation has filled the matrix, so it cannot be
    // overwritten.
    m.SetPos(position);
    for (int i = 0; i < 16; ++i)
        t.m[i / 4][i % 4] = m.m[i];
}

// The world's collision volume, or null without a world.
IVolume* WorldCollisionVolume(ISceneNode*& world) {
    world = g_scene.GetWorld();
    return world ? world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0) : nullptr;
}

} // namespace anim_object_update

// Opens a frame by evaluating the animation once for its whole length. The root pose is read
// before and after that evaluation; AttemptUpdate later blends between the two for each sub-step.
// The first read has to come before UpdateAnimation, because the evaluation replaces the joint
// transforms.
void CAnimObject::BeginUpdate(float ticks) {
    m_frameTime = ticks;
    // A frame of zero length keeps the previous inverse instead of dividing by zero.
    if (ticks > 0.0f) m_invFrameTime = 1.0f / ticks;
    m_timeLeft = ticks;
    if (ticks > 0.0001f) m_invTimeLeft = 1.0f / ticks;
    m_lightVolumes.Update(ticks);
    m_prevPosition = m_tmLocalToWorld.GetPos();
    if (Prism::Transform* root = anim_object_update::RootTransform(m_skeleton))
        anim_object_update::ReadRootPose(*root, m_prevRootPosition, m_prevRootOrientation);
    m_prevYaw = m_yaw;
    UpdateAnimation(ticks);
    if (Prism::Transform* root = anim_object_update::RootTransform(m_skeleton))
        anim_object_update::ReadRootPose(*root, m_rootPosition, m_rootOrientation);

    // m_onFloor still holds the result of the last committed step here. Without gravity no branch
    // after the first applies, and the vertical speed set by UpdateAnimation stands.
    if (m_attached || m_offGround) {
        m_velocity.Set(0.0f, 0.0f, 0.0f);
    } else if (m_onFloor && m_gravityEnabled) {
        m_velocity.z = 0.0f;
    } else if (m_gravityEnabled) {
        float vz = m_velocity.z + ticks * kGravity;
        if (vz < -kMaxFallSpeed) vz = -kMaxFallSpeed;
        if (vz > kMaxFallSpeed) vz = kMaxFallSpeed;
        m_velocity.z = vz;
        m_falling = 1;
    }
}

// Clears the motion fields, lets the pose evaluation run, then converts what the fields hold into
// per-tick rates. Resetting them first keeps the previous frame's motion from being applied again.
void CAnimObject::UpdateAnimation(float ticks) {
    const float lastTurnRate = m_turnRate;
    m_turnRate = 0.0f;
    m_adjustDisplacement.Set(0.0f, 0.0f, 0.0f);
    m_animMotionFraction = 1.0f;
    // Only this evaluation's root motion moves the object: one that reports none leaves it still.
    m_animDelta.Set(0.0f, 0.0f, 0.0f);
    // The choreographer is given ticks divided by 60, so 60 ticks advance it by 1.0.
    m_pChoreographer->EvalPose(ticks / 60.0f);
    m_animUpdated = 1;

    if (ticks > 0.0f) {
        // An object without ground stays still, and one that is hurtling through the air keeps the
        // velocity it already had; otherwise the animation sets the horizontal speed.
        if (m_offGround) {
            m_velocity.Set(0.0f, 0.0f, 0.0f);
        } else if (!(m_hurtling && !m_onFloor)) {
            // Turns a displacement for the frame into a speed per tick. With scale 1, fraction 1
            // and a delta of 3 over 2 ticks, the speed is 1.5, and two steps of 1 tick cover the
            // full 3.
            const float k = m_scale / ticks;
            m_velocity.x = (m_animMotionFraction * m_animDelta.x + m_adjustDisplacement.x) * k;
            m_velocity.y = (m_animMotionFraction * m_animDelta.y + m_adjustDisplacement.y) * k;
            // With gravity on, z is left alone so that the fall speed built up in BeginUpdate
            // survives.
            if (!m_gravityEnabled) m_velocity.z = m_animDelta.z * k;
        }
        m_turnRate /= ticks;
    } else {
        // A frame of no length: the rates of the last frame stand.
        m_turnRate = lastTurnRate;
    }

    if (m_skeleton.GetData()) {
        COORD3 min, max;
        m_skeleton.GetBoundingVolume(min, max);
        UpdateLocalBoundingVolume(VOLUME_TYPE_3, CVector3(min.x, min.y, min.z) * m_scale,
                                  CVector3(max.x, max.y, max.z) * m_scale);
    }
}

// The part of the remaining frame that a step covers, clamped to 0..1. With 4 ticks left a 1-tick
// step gives 0.25; after its commit 3 are left, so the next gives 1/3. The negated test also turns
// a NaN into 0.
float CAnimObject::StepShare(float ticks) const {
    const float share = ticks * m_invTimeLeft;
    if (!(share > 0.0f)) return 0.0f;
    return share > 1.0f ? 1.0f : share;
}

// Tries a step without accepting it. A free object's place and yaw are computed from the m_prev
// values, which CommitUpdate alone advances between steps, so another attempt with a different
// length starts from the same point.
void CAnimObject::AttemptUpdate(float ticks) {
    m_lastStep = ticks;
    // 1. The root's pose for this share of the frame.
    const float share = StepShare(ticks);
    if (Prism::Transform* root = anim_object_update::RootTransform(m_skeleton)) {
        const CVector3 position = m_prevRootPosition + (m_rootPosition - m_prevRootPosition) * share;
        CQuaternion orientation;
        orientation.Slerp(m_rootOrientation, m_prevRootOrientation, share);
        orientation.Normalize();
        anim_object_update::WriteRootPose(*root, position, orientation);
    }

    // 2. Below the world.
    if (m_tmLocalToWorld.GetPos().z < kOutOfWorldZ) TriggerScriptEvent(kEventOutOfWorld, nullptr, false);

    // 3. Free objects move; attached ones follow their pin.
    if (!m_attached) {
        m_yaw = WrapAngle(m_prevYaw + m_turnRate * ticks);
        // The scale is built into the axes: at yaw 0, right is (scale, 0, 0) and front is (0,
        // scale, 0).
        const float c = std::cos(m_yaw) * m_scale, s = std::sin(m_yaw) * m_scale;
        m_tmLocalToWorld.GetSlot(0);
        m_tmLocalToWorld.SetRight(CVector3(c, s, 0.0f));
        m_tmLocalToWorld.SetFront(CVector3(-s, c, 0.0f));
        m_tmLocalToWorld.SetUp(CVector3(0.0f, 0.0f, m_scale));
        m_tmLocalToWorld.SetPos(m_prevPosition + m_velocity * ticks);
    } else if (m_pinned) {
        if (m_pinBlendTime > 0.0f) {
            // The rest of the way spread over the blend time left, never past the pin.
            const CVector3 position = m_tmLocalToWorld.GetPos();
            // With a fixed pin and 4 ticks of blend left, steps of 1 tick cover 1/4, 1/3, 1/2 and
            // then all of the remaining distance, which makes equal moves. Only the position
            // blends; the pin's orientation arrives with the full matrix copy once the time is
            // used up.
            float part = ticks / m_pinBlendTime;
            if (part > 1.0f) part = 1.0f;
            m_tmLocalToWorld.SetPos(position + (m_pinMatrix.GetPos() - position) * part);
            m_pinBlendTime -= ticks;
        } else {
            m_tmLocalToWorld = m_pinMatrix;
        }
    }

    // 4. Volumes and broad-phase entries.
    const CVector3 position = m_tmLocalToWorld.GetPos();
    // Without both volumes the extents shrink to the object's own point.
    if (!m_pLocalVolume || !m_pWorldVolume) {
        SetExtents(position.x, position.x, position.y, position.y);
    } else {
        m_pWorldVolume->TransformedCopy(*m_pLocalVolume, m_tmLocalToWorld);
        m_locationVolume.Set(m_locationVolume.GetCollisionData()); // the posed boxes are stale
        CVector3 min, max;
        m_pWorldVolume->GetExtents(min, max);
        SetExtents(min.x, max.x, min.y, max.y);
    }
    // Floor contact has to be found again for each step; DetectGround returns early if the flag is
    // set before the commit.
    m_onFloor = 0;
}

// Accepts the last attempt and makes its result the start of the next one. The inverse is not
// refreshed when almost no time is left, which keeps StepShare finite.
void CAnimObject::CommitUpdate() {
    m_timeLeft -= m_lastStep;
    if (m_timeLeft > 0.0001f) m_invTimeLeft = 1.0f / m_timeLeft;
    DetectGround();
    if (m_offGround) {
        // The step ended where there is no ground, so the object returns to where it began. The
        // second probe then decides whether m_offGround holds for that place too.
        SetPosition(m_prevPosition);
        DetectGround();
    }
    m_prevPosition = m_tmLocalToWorld.GetPos();
    m_prevYaw = m_yaw;
    if (Prism::Transform* root = anim_object_update::RootTransform(m_skeleton))
        anim_object_update::ReadRootPose(*root, m_prevRootPosition, m_prevRootOrientation);
}

void CAnimObject::DetectGround() {
    m_offGround = 0;
    if (!m_groundDetection || !m_gravityEnabled || m_onFloor) return;
    ISceneNode* world = nullptr;
    IVolume* volume = anim_object_update::WorldCollisionVolume(world);
    if (!volume) return;
    const CVector3 p = m_tmLocalToWorld.GetPos();
    CCollision probe;
    probe.SetNodes(this, world);
    // A short vertical line through the object's position must touch the world; otherwise the
    // object counts as off the ground.
    const CVolFiber fiber(CVector3(p.x, p.y, p.z - kGroundProbe), CVector3(p.x, p.y, p.z + kGroundProbe));
    if (fiber.TestCollision(*volume, probe, false) != CLSN_STATE_CONTACT) {
        m_offGround = 1;
        m_velocity.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    // Landing: a surface met on the way down this step holds the object there. The path reaches a
    // little above where the step began and below where it ended, so an object resting on a floor
    // finds it again.
    const float startZ = m_prevPosition.z + kLandingReach;
    const float endZ = p.z - kLandingReach;
    // A rising object does not land, nor does one that ended at or above the top of the path.
    if (m_velocity.z > 0.0f || !(startZ > p.z)) return;
    CCollision step;
    step.SetNodes(this, world);
    const CVolFiber path(CVector3(p.x, p.y, startZ), CVector3(p.x, p.y, endZ));
    if (path.TestCollision(*volume, step, false) != CLSN_STATE_CONTACT) return;
    float fraction = step.GetFraction();
    // Written as a negated test so that a NaN fraction becomes 0 as well.
    if (!(fraction >= 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    // With startZ 12, endZ 8 and a fraction of 0.25, the object is set down at z = 11.
    SetPosition(CVector3(p.x, p.y, startZ + (endZ - startZ) * fraction));
    m_velocity.z = 0.0f;
    m_falling = 0;
    m_onFloor = 1;
}
