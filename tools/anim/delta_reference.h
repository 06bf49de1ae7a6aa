#pragma once
// A plain reference decoder of the delta-compressed maps, for tests against the library's cached
// channels. It decodes every frame afresh from its block's key plus the rows before it (no cache,
// no backward steps), finds a time's frame by a linear search over the frames' ticks, and works
// out the layout from the map's head by itself. It reads a map the bank accepted, in memory.

#include "lib/prismanim/bonemask.h"
#include "platform/types.h"

#include <array>
#include <vector>

namespace tools::anim {

using ReferenceValues = std::array<float, 4>;

// Frame `frame` of every element. Rotation forms: the element's quaternion as the block walk
// holds it (DeltaQ with w rebuilt; DeltaSingleQ the one-axis turn before its fixed rotations).
// Float forms: the channel's one or three floats.
std::vector<ReferenceValues> ReferenceDeltaFrame(const u8* map, int frame);

// The frame and fraction of time t.
struct ReferenceTime {
    int frame = 0;
    float frac = 0.0f;
    bool interpolate = false;
};
ReferenceTime ReferenceDeltaTime(const u8* map, float t);

// What a channel writes into `pose` at time t for the bones of `mask` (null: all). A float
// channel's bone is its pose index / 12.
void ReferenceDeltaEval(const u8* map, float t, const PrismAnim::BoneMask* mask, float* pose);

} // namespace tools::anim
