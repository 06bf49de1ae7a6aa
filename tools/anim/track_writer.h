#pragma once
// Banks of animation tracks over a three-bone skeleton, for the character layer's tests: each
// animation is a compound at 30 frames a second over one raw pose channel that stores, per frame,
// the root's translation and rotation and the rotations of bones 1 and 2. The skeleton object has
// the joints "JO_root", "JO_a" and "JO_b" in a chain, each 1 unit above its parent.

#include "tools/anim/anim_objects.h"
#include "tools/anim/bank_writer.h"

#include <vector>

namespace tools::anim {

struct TrackFrame {
    float root[3] = {0.0f, 0.0f, 0.0f};
    float rootRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float bone1[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float bone2[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};
using Track = std::vector<TrackFrame>;

// Animation i has id `firstId` + i.
BankImage WriteTrackBank(const std::vector<Track>& tracks, u32 firstId = 0x200);

// `frames` frames over which the root moves evenly from `start` by `travel` and turns evenly about z
// by `turn` radians; bone 1 turns about x from 0 to `bend` radians.
Track LinearTrack(int frames, const float start[3], const float travel[3], float turn, float bend = 0.0f);

SkeletonObjectPlan ThreeBoneSkeletonPlan();

} // namespace tools::anim
