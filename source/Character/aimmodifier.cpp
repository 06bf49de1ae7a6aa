// The aim modifier: chain and path set-up, relaxing, applying and aiming the bends, the fade-out.
#include "source/Character/aimmodifier.h"

#include "lib/prismanim/skeleton.h"
#include "source/Character/quatmath.h"
#include "source/Character/skeleton.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cmath>

namespace Norv {
namespace Character {

namespace {

// Turns the aim joint's y axis toward the client's target by changing joint rotations in a flat
// pose of 12 floats per joint. Init turns the joint numbers into two arrays: the path, root first,
// and the chain, end joint first. ModifyPose needs an already evaluated pose. It shrinks the
// stored bends, multiplies them into the pose and then lets Aim add this frame's turn. Aim writes
// that turn to both the pose and the stored bends, which carry the result into the next frame.
constexpr COORD4 kAimIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

COORD4 AimNormalised(const COORD4& q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The negated test also catches a NaN length, which a plain comparison with zero would let
    // through.
    if (!(length > 0.0f)) return kAimIdentity;
    const float k = 1.0f / length;
    return {q.x * k, q.y * k, q.z * k, q.w * k};
}

COORD3 AimNormalised(const COORD3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged. In Aim its cross product is then zero too, so no turn is
    // made.
    if (!(length > 0.0f)) return v;
    const float k = 1.0f / length;
    return {v.x * k, v.y * k, v.z * k};
}

COORD4 PoseRotation(const float* pose, int joint) {
    // A joint's quaternion sits in floats 4 to 7 of its 12 and its translation in 8 to 10.
    const float* q = pose + 12 * joint + 4;
    return {q[0], q[1], q[2], q[3]};
}

void SetPoseRotation(float* pose, int joint, const COORD4& q) {
    float* out = pose + 12 * joint + 4;
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

// Q(joint) = normalise(b x Q(joint)).
void TurnJoint(float* pose, int joint, const COORD4& b) {
    SetPoseRotation(pose, joint, AimNormalised(QuatProduct(b, PoseRotation(pose, joint))));
}

} // namespace

COORD4 AimModifier::Blend(const COORD4& q, float f) {
    // A linear step from (0, 0, 0, 1) toward q. The branch below does the same toward -q, which is
    // the same rotation: with w = -0.8 and f = 0.5 it gives 1 - 0.5 x 0.2 = 0.9 before
    // normalising, halfway from 1 to 0.8.
    if (q.w > 0.0f) return AimNormalised(COORD4{f * q.x, f * q.y, f * q.z, 1.0f + f * (q.w - 1.0f)});
    return AimNormalised(COORD4{-f * q.x, -f * q.y, -f * q.z, 1.0f - f * (q.w + 1.0f)});
}

bool AimModifier::Init(const SkeletonData* data, float speed, float maxAngle, int chainStart, int chainEnd,
                       int aimJoint) {
    // Null data becomes a null skeleton, which counts as 0 bones, so the joint check refuses it.
    return Init(data ? data->GetSkeleton() : nullptr, speed, maxAngle, chainStart, chainEnd, aimJoint);
}

bool AimModifier::Init(const PrismAnim::Skeleton* skeleton, float speed, float maxAngle, int chainStart,
                       int chainEnd, int aimJoint) {
    m_speed = speed;
    m_maxAngle = maxAngle;
    // A quaternion's w is the cosine of half its angle, so Aim can compare a bend's w with this
    // directly. A maximum of 60 degrees gives 0.866.
    m_cosHalfMax = std::cos(maxAngle * 0.5f);
    m_chainStart = chainStart;
    m_chainEnd = chainEnd;
    m_aimJoint = aimJoint;
    m_chainCount = 0;
    m_pathCount = 0;
    const int bones = skeleton ? skeleton->GetNumBones() : 0;
    // Both counts are cleared because a failure in the chain walk comes after the path and some
    // links are already stored. A zero chain count is what makes ModifyPose return early.
    auto refuse = [&](const char* why) {
        DebugMsg("AimModifier: joints %d, %d and %d refused: %s; the modifier does nothing\n", chainStart, chainEnd,
                 aimJoint, why);
        m_chainCount = 0;
        m_pathCount = 0;
        return false;
    };
    for (int joint : {chainStart, chainEnd, aimJoint})
        if (joint < 0 || joint >= bones) return refuse("a joint is not one of the skeleton's");

    // The path: the aim joint and its ancestors, root first. Parents come before their children
    // in a validated skeleton, so the walk up ends at a root.
    int reversed[kMaxPath];
    int count = 0;
    for (int joint = aimJoint; joint >= 0; joint = skeleton->GetBone(joint).parent) {
        // Tested before the write, so exactly 24 joints fit and a 25th is refused.
        if (count == kMaxPath) return refuse("the aim joint lies more than 24 joints from the root");
        reversed[count++] = joint;
    }
    for (int i = 0; i < count; ++i)
        m_path[i] = reversed[count - 1 - i];
    m_pathCount = count;
    // Aim walks the path down to the chain end and up to it again, so that joint has to be on the
    // path.
    if (std::find(m_path, m_path + m_pathCount, chainEnd) == m_path + m_pathCount)
        return refuse("the chain end joint is not on the aim joint's line of ancestry");

    // The chain: the end joint up to and including the start joint.
    for (int joint = chainEnd;; joint = skeleton->GetBone(joint).parent) {
        if (joint < 0) return refuse("the chain start joint is not an ancestor of the chain end joint");
        if (m_chainCount == kMaxChain) return refuse("the chain holds more than 8 joints");
        // Links start at the identity, so a new Init discards the bends built up before.
        m_chain[m_chainCount++] = Link{joint, kAimIdentity};
        if (joint == chainStart) break;
    }
    return true;
}

void AimModifier::SetEnabled(bool on) {
    m_held = 0;
    // A second disable does not restart a running fade. Enabling during a fade keeps the bends as
    // far as they have shrunk, and relaxing goes on from there.
    if (!on && m_enabled) {
        m_fading = 1;
        m_fadeWeight = 1.0f;
    }
    m_enabled = on ? 1 : 0;
}

void AimModifier::ModifyPose(float dt, float* pose) {
    if (!pose || m_chainCount == 0) return;
    if (!m_enabled) {
        if (!m_fading) return;
        for (int i = 0; i < m_chainCount; ++i) {
            Link& link = m_chain[i];
            // The shrunk bend is stored back, so the weights multiply up. At 1/60 s a frame they
            // are 1, 0.933 and 0.867, which leaves about 0.81 of a small bend on the third frame.
            const COORD4 b = Blend(link.bend, m_fadeWeight);
            TurnJoint(pose, link.joint, b);
            link.bend = b;
        }
        m_fadeWeight -= kFadeRate * dt;
        // A rounding's remainder ends the fade too (15 frames of 1/60 s leave about 1e-7).
        if (!(m_fadeWeight > 1e-5f)) {
            m_fadeWeight = 0.0f;
            m_fading = 0;
            for (int i = 0; i < m_chainCount; ++i)
                m_chain[i].bend = kAimIdentity;
        }
        return;
    }
    if (!m_held) {
        // With speed 2, maximum angle 1 and dt 1/60 a bend keeps 0.967 of itself. A long frame
        // stops at 0 instead of reversing the bend, and a maximum angle of 0 drops the bends
        // without dividing by it.
        const float keep = m_maxAngle > 0.0f ? std::max(1.0f - dt * m_speed / m_maxAngle, 0.0f) : 0.0f;
        for (int i = 0; i < m_chainCount; ++i)
            m_chain[i].bend = Blend(m_chain[i].bend, keep);
    }
    // The old bends go in before Aim, which measures the bent pose and adds just the turn still
    // needed.
    for (int i = 0; i < m_chainCount; ++i)
        TurnJoint(pose, m_chain[i].joint, m_chain[i].bend);
    if (!m_held && m_pClient) Aim(dt, pose);
}

void AimModifier::Aim(float dt, float* pose) {
    const float c = std::cos(m_speed * dt);

    // The target in the chain end joint's space.
    COORD3 target;
    m_pClient->GetTarget(target);
    Prism::Transform toModel;
    m_pClient->GetTMLocalToWorld(toModel);
    toModel.OrthoInverse();
    toModel.TransformPoint(target, target);
    // Each inverse takes the point from the parent's space into the joint's own, so the order must
    // be root first. The chain end's own inverse is applied before the loop stops.
    for (int i = 0; i < m_pathCount; ++i) {
        const int joint = m_path[i];
        const float* sqt = pose + 12 * joint;
        Prism::Transform local;
        local.BuildQT(sqt[4], sqt[5], sqt[6], sqt[7], sqt[8], sqt[9], sqt[10]);
        local.OrthoInverse();
        local.TransformPoint(target, target);
        if (joint == m_chainEnd) break;
    }
    // From here only directions count: t points from the chain end joint's origin to the target.
    COORD3 t = AimNormalised(target);

    // The aim joint's y axis in the chain end joint's space.
    COORD3 a = {0.0f, 1.0f, 0.0f};
    // Goes up from the aim joint and stops short of the chain end. If they are the same joint, the
    // loop does not run and a stays the plain y axis.
    for (int i = m_pathCount - 1; i >= 0 && m_path[i] != m_chainEnd; --i)
        a = QuatRotate(PoseRotation(pose, m_path[i]), a);
    a = AimNormalised(a);

    float share = 1.0f;
    for (int i = 0; i < m_chainCount; ++i) {
        Link& link = m_chain[i];
        // Raising the cosine to at least c caps the angle. With the target 90 degrees off and
        // speed x dt = 0.1, d becomes 0.995 instead of 0, a turn of 0.1 radian.
        const float d = std::min(std::max(a.x * t.x + a.y * t.y + a.z * t.z, c), 1.0f);
        const COORD3 cross = {a.y * t.z - a.z * t.y, a.z * t.x - a.x * t.z, a.x * t.y - a.y * t.x};
        const float crossLength = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
        COORD4 full = kAimIdentity;
        if (crossLength > 0.0f) {
            // The rotation turning a toward t, by at most speed x dt.
            const COORD3 n = {cross.x / crossLength, cross.y / crossLength, cross.z / crossLength};
            // Half-angle formulas give the quaternion without an arccosine: h is the cosine of
            // half the turn and s its sine.
            const float h = std::sqrt((d + 1.0f) * 0.5f);
            const float s = std::sqrt(std::max(1.0f - h * h, 0.0f));
            full = AimNormalised(COORD4{n.x * s, n.y * s, n.z * s, h});
        }
        const COORD4 step = Blend(full, share);
        // The same step multiplies the stored bend here and the pose below, so the pose stays the
        // bend times the animated rotation.
        link.bend = AimNormalised(QuatProduct(step, link.bend));
        // The parent gets at least half of this joint's share, and more as the bend grows. With a
        // 60 degree maximum, an unbent first joint passes on 0.5, one bent by 30 degrees still 0.5
        // (its ratio is 0.25), and one bent by 60 degrees the full 1.
        const float grown = m_cosHalfMax < 1.0f ? share * (1.0f - link.bend.w) / (1.0f - m_cosHalfMax) : share;
        share = std::min(std::max(std::max(share * 0.5f, grown), 0.0f), 1.0f);
        // t moves to the parent's space by the rotation before the step and a by the one after it,
        // so their difference there is what the parent still has to turn.
        const COORD4 before = PoseRotation(pose, link.joint);
        t = QuatRotate(before, t);
        TurnJoint(pose, link.joint, step);
        a = QuatRotate(PoseRotation(pose, link.joint), a);
    }
}

} // namespace Character
} // namespace Norv
