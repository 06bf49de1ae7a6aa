#pragma once
// Animated texture files (source/gfx/animshape.h) for tests, fuzz seeds and the sample disc: a shape
// file whose images are the frames of an animation, optionally followed by the two work images.
//
// Frame i is an RGBA8 image of `side` x `side` texels, of one colour (`colours[i]`, 0xRRGGBBAA) or,
// without a colour, bands of colour seeded by i. The first frame carries the animation's name; the
// others are named by the first three characters and 'a' + i. With `workImages`, the frames are
// stored QPack-compressed (bit 7 of the kind byte set: the animation has work images) and two plain
// images named "wrk0" and "wrk1" follow them.

#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::shape {

struct AnimationDef {
    std::string name = "anm0"; // four characters
    int frames = 2;
    s16 side = 8;
    std::vector<u32> colours; // per frame; missing: bands
    bool workImages = false;
};

std::vector<u8> animation(const AnimationDef& def);

} // namespace tools::shape
