// Skeleton records: validation and the native copy.

#include "lib/prismanim/skeleton.h"

#include "lib/prismanim/animprint.h"
#include "lib/prismanim/image.h"

namespace PrismAnim {

namespace {

// The constant false lets each check report and fail in one return statement.
bool Refuse(const char* name, const char* why, long long value) {
    Print("Skeleton %s: %s (%lld); refused\n", name ? name : "?", why, value);
    return false;
}

} // namespace

bool Skeleton::Validate(const ByteView& image, size_t offset, const char* name) {
    // These 16 bytes cover both header words read below, the count at 8 and the factors address at
    // 12.
    if (!image.has(offset, kBonesOffset))
        return Refuse(name, "record outside the image at offset", (long long)offset);
    const s32 count = image.be_s32(offset + kCountOffset);
    if (count < 1 || count > MAX_POSE_BONES) return Refuse(name, "bone count outside 1-85", count);
    // The count is already capped here, so the largest bone table is 85 x 112 = 9520 bytes.
    if (!image.has(offset + kBonesOffset, u64(count) * kBoneBytes))
        return Refuse(name, "bones run past the image, bone count", count);
    const u32 factors = image.be_u32(offset + kFactorsOffset);
    size_t at = 0;
    if (factors != 0 && !AddressToOffset(image, factors, u64(count) * 4, at))
        return Refuse(name, "first-column factors outside the image, address", factors);
    for (s32 i = 0; i < count; ++i) {
        const size_t bone = offset + kBonesOffset + size_t(i) * kBoneBytes;
        const s32 parent = image.be_s32(bone + 12);
        const s32 mirror = image.be_s32(bone + 44);
        // A negative parent passes, so bone 0 can only be a root, and bone 3 may name 0 to 2 or be
        // a root. This order lets one forward pass find each parent already computed.
        if (parent >= i) {
            Print("Skeleton %s: bone %d names parent %d, which does not come before it; refused\n",
                  name ? name : "?", i, parent);
            return false;
        }
        // A bone may name itself, as one on the centre line would.
        if (mirror < 0 || mirror >= count) {
            Print("Skeleton %s: bone %d names mirror bone %d of %d; refused\n", name ? name : "?", i, mirror,
                  count);
            return false;
        }
    }
    return true;
}

bool Skeleton::Load(const ByteView& image, size_t offset, const char* name) {
    // Nothing is written before the whole record has passed, which is what keeps the old skeleton
    // intact on refusal.
    if (!Validate(image, offset, name)) return false;
    const int count = image.be_s32(offset + kCountOffset);
    const u32 factors = image.be_u32(offset + kFactorsOffset);
    size_t factorsAt = 0;
    const bool hasFactors = factors != 0 && AddressToOffset(image, factors, u64(count) * 4, factorsAt);
    for (int i = 0; i < count; ++i) {
        const size_t at = offset + kBonesOffset + size_t(i) * kBoneBytes;
        SkeletonBone& b = mBones[i];
        // The reads follow the record's offsets: scale 0, parent 12, rotation 16, translation 32,
        // mirror 44, matrix 48 to 111. They go value by value because the image is big-endian.
        for (int k = 0; k < 3; ++k) {
            b.scale[k] = image.be_f32(at + 4 * k);
            b.translation[k] = image.be_f32(at + 32 + 4 * k);
        }
        b.parent = image.be_s32(at + 12);
        for (int k = 0; k < 4; ++k)
            b.rotation[k] = image.be_f32(at + 16 + 4 * k);
        b.mirror = image.be_s32(at + 44);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                b.inverseBind.m[r][c] = image.be_f32(at + 48 + 16 * r + 4 * c);
        mFactors[i] = hasFactors ? image.be_f32(factorsAt + 4 * size_t(i)) : 1.0f;
    }
    // Set after the copy; entries of mBones from this count on may still hold an earlier, larger
    // skeleton.
    mNumBones = count;
    return true;
}

} // namespace PrismAnim
