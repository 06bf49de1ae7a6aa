#pragma once
// PrismAnim::Skeleton: a character's bone hierarchy as the animation library sees it, and the pose
// mathematics that turns a pose between its forms: the SQT pose that channels and blenders fill
// (12 floats per bone, fnanim.h), local transforms (each bone relative to its parent), global
// transforms (relative to the character) and skinning matrices for the renderer; the still pose;
// and mirroring a pose left to right.
//
// The record lives in the skeleton's model object, big-endian: s32 bone count at 8, the address
// of an optional float per bone (the first-column factor of the still pose; null means 1.0) at 12,
// and 112-byte bones from 16 (still scale x, y, z; s32 parent, negative for a root; still rotation
// x, y, z, w; still translation x, y, z; s32 mirror bone; the 4 x 4 inverse bind transform).
// `Validate` checks it (1 to `MAX_POSE_BONES` bones, every parent before its child, mirror bones
// in range, every byte inside the image); `Load` validates and keeps a native copy, so the
// operations below trust what they hold.
//
// Every operation takes an optional mask (null = all bones) and leaves a bone outside it untouched
// in its output. Transforms are row-vector `Prism::Transform`s (row 3 the translation); products
// go through the replaceable hook `MatrixMultiply`. Buffers hold the skeleton's bone count of
// 12-float SQT records or transforms. Main thread; one skeleton may serve any number of poses.

#include "lib/prism/transform.h"
#include "lib/prismanim/fnanim.h"

class ByteView;

namespace PrismAnim {

// result = b x a (b's rows with a's columns), formed in a temporary: result may be a or b.
void MtxMult(Prism::Transform* result, const Prism::Transform* a, const Prism::Transform* b);
// The product every pose operation uses; MtxMult until a faster one is installed.
extern void (*MatrixMultiply)(Prism::Transform* result, const Prism::Transform* a, const Prism::Transform* b);

struct SkeletonBone {
    float scale[3];
    s32 parent;
    float rotation[4];
    float translation[3];
    s32 mirror;
    Prism::Transform inverseBind;
};
static_assert(sizeof(SkeletonBone) == 112);

class Skeleton {
public:
    static constexpr size_t kCountOffset = 8;
    static constexpr size_t kFactorsOffset = 12;
    static constexpr size_t kBonesOffset = 16;
    static constexpr size_t kBoneBytes = 112;

    Skeleton() = default;

    // Checks the record at `offset` of `image`; false with a message naming `name` and the fault.
    static bool Validate(const ByteView& image, size_t offset, const char* name);
    // Validates, then copies the record; false leaves the skeleton as it was.
    bool Load(const ByteView& image, size_t offset, const char* name);

    int GetNumBones() const { return mNumBones; }
    const SkeletonBone& GetBone(int i) const { return mBones[i]; }
    float GetFactor(int i) const { return mFactors[i]; }

    // Scale, first-column factor, rotation and translation of the still pose, and 1.0 in the
    // twelfth float.
    void GetStillPose(float* sqt, const BoneMask* mask) const;
    // local[i] = the transform of bone i's scale, rotation and translation, its first column
    // (rows 0 to 2) multiplied by the bone's first-column factor (float 3).
    void PoseSQTToLocal(const float* sqt, Prism::Transform* local, const BoneMask* mask) const;
    // In bone order: global[i] = local[i] x global[parent], or local[i] for a root. local and
    // global may be the same array.
    void PoseLocalToGlobal(const Prism::Transform* local, Prism::Transform* global,
                           const BoneMask* mask) const;
    // Both steps at once, bone by bone.
    void PoseSQTToGlobal(const float* sqt, Prism::Transform* global, const BoneMask* mask) const;
    // skin[i] = inverseBind[i] x global[i], transposed (the renderer takes column-major matrices).
    void PoseGlobalToSkin(const Prism::Transform* global, Prism::Transform* skin, const BoneMask* mask) const;
    // Reflects the pose in the plane z = 0 of each bone's parent space and moves bone i's pose to
    // its mirror bone: a rotation (x, y, z, w) becomes (-x, -y, z, w), a translation (x, y, z)
    // becomes (x, y, -z). Apart (src != dst), every masked bone i writes scale, rotation and
    // translation of its mirror bone (even one outside the mask); the factor and twelfth float stay.
    // In place, a masked bone exchanges rotation and translation with a higher mirror bone, or
    // mirrors its own; scales stay. Then, unless keepRootFacing, the root (bone 0), when this call
    // wrote it, turns half a turn about the vertical: rotation (z, w, -x, -y), translation
    // (-x, y, -z), so the mirrored character faces the same way.
    void MirrorPose(const float* src, float* dst, bool keepRootFacing, const BoneMask* mask) const;

private:
    int mNumBones = 0;
    float mFactors[MAX_POSE_BONES] = {};
    SkeletonBone mBones[MAX_POSE_BONES] = {};
};

} // namespace PrismAnim
