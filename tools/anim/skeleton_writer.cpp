// Skeleton records.

#include "tools/anim/skeleton_writer.h"

namespace tools::anim {

Image write_skeleton(const SkeletonPlan& plan) {
    ImageWriter image;
    ByteWriter& w = image.out();
    w.put_be_u32(0);
    w.put_be_u32(0);
    w.put_be_s32(s32(plan.bones.size()));
    // The factors' offset is known only after the bones are written, so a null word holds its
    // place and is patched later. With two bones they start at 16 + 2 x 112 = 240; without factors
    // the word stays null.
    const size_t factorsWord = image.size();
    image.put_null();
    for (const BonePlan& b : plan.bones) {
        for (float v : b.scale)
            w.put_be_f32(v);
        w.put_be_s32(b.parent);
        for (float v : b.rotation)
            w.put_be_f32(v);
        for (float v : b.translation)
            w.put_be_f32(v);
        w.put_be_s32(b.mirror);
        for (float v : b.inverseBind)
            w.put_be_f32(v);
    }
    if (!plan.factors.empty()) {
        image.patch_pointer(factorsWord, image.size());
        for (float v : plan.factors)
            w.put_be_f32(v);
    }
    return image.take();
}

} // namespace tools::anim
