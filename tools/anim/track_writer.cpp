// Track banks and the three-bone skeleton.

#include "tools/anim/track_writer.h"

#include "lib/prismanim/fnanim.h"
#include "tools/anim/channel_writer.h"

#include <cmath>

namespace tools::anim {

// Flattens animation tracks into a bank, and supplies an even-motion track generator and a
// matching three-bone skeleton. Each frame becomes one row of floats in a raw pose channel, which
// a compound wraps and the bank lists under consecutive ids. Rows and skeleton must keep the same
// bone order: root, bone 1, bone 2.
BankImage WriteTrackBank(const std::vector<Track>& tracks, u32 firstId) {
    BankWriter w;
    const size_t attributes = w.add_attributes({{PrismAnim::ATTRIBUTE_FRAME_RATE, 30u << 24}});
    for (size_t i = 0; i < tracks.size(); ++i) {
        RawPoseData pose;
        pose.bones = {{2, 0}, {0}, {0}};
        // 3 translation floats plus three rotations of 4; each row appended below must hold
        // exactly this many.
        pose.floatsPerFrame = 15;
        for (const TrackFrame& f : tracks[i]) {
            std::vector<float> values(f.root, f.root + 3);
            values.insert(values.end(), f.rootRotation, f.rootRotation + 4);
            values.insert(values.end(), f.bone1, f.bone1 + 4);
            values.insert(values.end(), f.bone2, f.bone2 + 4);
            pose.frames.push_back(values);
        }
        const size_t channel = WriteRawPose(w, pose);
        CompoundData compound;
        compound.attributes = attributes;
        compound.length = u16(tracks[i].size());
        compound.children = {channel};
        w.add_animation(firstId + u32(i), WriteCompound(w, compound));
    }
    return w.finish();
}

Track LinearTrack(int frames, const float start[3], const float travel[3], float turn, float bend) {
    Track track(size_t(frames > 0 ? frames : 0));
    for (int f = 0; f < frames; ++f) {
        // Dividing by frames - 1 lands the last frame on the full travel: of 5 frames, frame 2
        // gives 0.5 and frame 4 gives 1.
        const float s = frames > 1 ? float(f) / float(frames - 1) : 0.0f;
        TrackFrame& t = track[size_t(f)];
        for (int k = 0; k < 3; ++k)
            t.root[k] = start[k] + s * travel[k];
        // Unit quaternions stored x, y, z, w, hence half the angle.
        t.rootRotation[2] = std::sin(0.5f * s * turn);
        t.rootRotation[3] = std::cos(0.5f * s * turn);
        t.bone1[0] = std::sin(0.5f * s * bend);
        t.bone1[3] = std::cos(0.5f * s * bend);
    }
    return track;
}

SkeletonObjectPlan ThreeBoneSkeletonPlan() {
    SkeletonObjectPlan plan;
    for (int i = 0; i < 3; ++i) {
        BonePlan b;
        b.parent = i - 1;
        b.translation[2] = i ? 1.0f : 0.0f;
        b.mirror = i;
        plan.skeleton.bones.push_back(b);
    }
    plan.joints = {"JO_root", "JO_a", "JO_b"};
    return plan;
}

} // namespace tools::anim
