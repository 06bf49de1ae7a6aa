// Locomotion cycles: compound, raw pose, phase and velocity maps.

#include "tools/anim/locomotion_writer.h"

#include "tools/anim/channel_writer.h"
#include "tools/anim/delta_encoder.h"

#include <cmath>

namespace tools::anim {

namespace {

constexpr float kLocomotionPi = 3.14159265358979323846f;

// p x q: the rotation q, then p.
std::array<float, 4> LocomotionQuatMul(const std::array<float, 4>& p, const std::array<float, 4>& q) {
    // Quaternions are x, y, z, w, with w at index 3. The product is not commutative, so the order
    // of the operands matters.
    return {p[3] * q[0] + q[3] * p[0] + p[1] * q[2] - p[2] * q[1], p[3] * q[1] + q[3] * p[1] + p[2] * q[0] - p[0] * q[2],
            p[3] * q[2] + q[3] * p[2] + p[0] * q[1] - p[1] * q[0], p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2]};
}

} // namespace

// Yaw grows linearly with the frame, and its half angle goes into the quaternion. With halfCycle 4
// and turnDegrees 90, frame 2 gives 90 x 2 / 8 = 22.5 degrees; a zero halfCycle gives no yaw
// instead of dividing by zero.
std::array<float, 4> LocomotionRootRotation(const LocomotionCyclePlan& plan, float frame) {
    const float last = 2.0f * float(plan.halfCycle);
    const float yaw = plan.turnDegrees * kLocomotionPi / 180.0f * (last > 0.0f ? frame / last : 0.0f);
    const float h = std::sqrt(0.5f);
    const std::array<float, 4> lying = plan.upright ? std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}
                                                    : std::array<float, 4>{h, 0.0f, 0.0f, h}; // y axis to z
    return LocomotionQuatMul({0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)}, lying);
}

// The channels are written before the compound because it takes their offsets as children. The
// velocity map is not a child; its offset reaches the caller only through the returned maps.
LocomotionCycleMaps WriteLocomotionCycle(BankWriter& w, const LocomotionCyclePlan& plan) {
    LocomotionCycleMaps maps;
    const int frames = 2 * plan.halfCycle + 1;

    RawPoseData pose;
    // Bone 0 has a rotation (four floats) and bone 1 a translation (three), which makes the 7
    // floats of each row.
    pose.bones = {{0}, {2}};
    pose.floatsPerFrame = 7;
    for (int f = 0; f < frames; ++f) {
        const std::array<float, 4> q = LocomotionRootRotation(plan, float(f));
        pose.frames.push_back({q[0], q[1], q[2], q[3], 100.0f * float(plan.id) + float(f), 0.0f, 0.0f});
    }
    const size_t raw = WriteRawPose(w, pose);

    PhaseData phase;
    phase.frames = u16(frames);
    phase.begin = plan.begin;
    phase.flags = plan.flags;
    phase.head = plan.head ? *plan.head : std::vector<u8>{u8(plan.halfCycle), u8(plan.halfCycle)};
    // One sample more than there are frames: halfCycle 4 gives 9 frames and 10 zero samples.
    phase.samples.assign(size_t(frames) + 1, 0);
    maps.phase = WritePhase(w, phase);

    if (plan.velocity) {
        FloatTracks tracks;
        tracks.width = 1;
        tracks.frames = 2;
        tracks.constOutputs = {0, 1};
        tracks.constValues = {{(*plan.velocity)[0], 0, 0, 0}, {(*plan.velocity)[1], 0, 0, 0}};
        maps.velocity = WriteDeltaMap(w.image(), EncodeFloatMap(PrismAnim::AnimTypeId::DeltaF1, tracks, {}).data).map;
    }

    CompoundData compound;
    compound.length = u16(frames);
    compound.children = {raw, maps.phase};
    maps.cycle = WriteCompound(w, compound);
    return maps;
}

} // namespace tools::anim
