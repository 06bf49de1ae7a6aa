// Pose mathematics of a skeleton: still pose, SQT to local and global transforms, skinning
// matrices, mirroring, and the matrix product hook. Each operation has one loop for a mask and one
// without (the template argument), so the common unmasked pass tests nothing per bone.

#include "lib/prismanim/skeleton.h"

namespace PrismAnim {

void MtxMult(Prism::Transform* result, const Prism::Transform* a, const Prism::Transform* b) {
    MATRIX4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = b->m[i][0] * a->m[0][j] + b->m[i][1] * a->m[1][j] + b->m[i][2] * a->m[2][j] +
                        b->m[i][3] * a->m[3][j];
    *static_cast<MATRIX4*>(result) = r;
}

void (*MatrixMultiply)(Prism::Transform* result, const Prism::Transform* a,
                       const Prism::Transform* b) = MtxMult;

namespace {

template <bool Masked> inline bool Selected(const BoneMask* mask, int bone) {
    if constexpr (Masked)
        return mask->Test(bone);
    else
        return true;
}

// The bone's transform from its SQT record, first column scaled by the record's factor.
inline void BuildLocal(const float* s, Prism::Transform& out) {
    out.BuildSQT(s[0], s[1], s[2], s[4], s[5], s[6], s[7], s[8], s[9], s[10]);
    out.m[0][0] *= s[3];
    out.m[1][0] *= s[3];
    out.m[2][0] *= s[3];
}

inline void MirrorRotation(const float* in, float* out) {
    const float x = in[0], y = in[1], z = in[2], w = in[3];
    out[0] = -x;
    out[1] = -y;
    out[2] = z;
    out[3] = w;
}

inline void MirrorTranslation(const float* in, float* out) {
    const float x = in[0], y = in[1], z = in[2];
    out[0] = x;
    out[1] = y;
    out[2] = -z;
}

} // namespace

// --- still pose ----------------------------------------------------------------------------------

template <bool Masked> static void StillPose(const Skeleton& sk, float* sqt, const BoneMask* mask) {
    for (int i = 0; i < sk.GetNumBones(); ++i) {
        if (!Selected<Masked>(mask, i)) continue;
        const SkeletonBone& b = sk.GetBone(i);
        float* s = sqt + SQT_FLOATS * i;
        s[0] = b.scale[0];
        s[1] = b.scale[1];
        s[2] = b.scale[2];
        s[3] = sk.GetFactor(i);
        s[4] = b.rotation[0];
        s[5] = b.rotation[1];
        s[6] = b.rotation[2];
        s[7] = b.rotation[3];
        s[8] = b.translation[0];
        s[9] = b.translation[1];
        s[10] = b.translation[2];
        s[11] = 1.0f;
    }
}

void Skeleton::GetStillPose(float* sqt, const BoneMask* mask) const {
    if (mask)
        StillPose<true>(*this, sqt, mask);
    else
        StillPose<false>(*this, sqt, mask);
}

// --- local and global transforms -----------------------------------------------------------------

template <bool Masked>
static void SQTToLocal(int count, const float* sqt, Prism::Transform* local, const BoneMask* mask) {
    for (int i = 0; i < count; ++i)
        if (Selected<Masked>(mask, i)) BuildLocal(sqt + SQT_FLOATS * i, local[i]);
}

void Skeleton::PoseSQTToLocal(const float* sqt, Prism::Transform* local, const BoneMask* mask) const {
    if (mask)
        SQTToLocal<true>(mNumBones, sqt, local, mask);
    else
        SQTToLocal<false>(mNumBones, sqt, local, mask);
}

template <bool Masked>
static void LocalToGlobal(const Skeleton& sk, const Prism::Transform* local, Prism::Transform* global,
                          const BoneMask* mask) {
    const bool apart = local != global;
    for (int i = 0; i < sk.GetNumBones(); ++i) {
        if (!Selected<Masked>(mask, i)) continue;
        const s32 parent = sk.GetBone(i).parent;
        if (parent >= 0)
            MatrixMultiply(&global[i], &global[parent], &local[i]);
        else if (apart)
            global[i] = local[i];
    }
}

void Skeleton::PoseLocalToGlobal(const Prism::Transform* local, Prism::Transform* global,
                                 const BoneMask* mask) const {
    if (mask)
        LocalToGlobal<true>(*this, local, global, mask);
    else
        LocalToGlobal<false>(*this, local, global, mask);
}

template <bool Masked>
static void SQTToGlobal(const Skeleton& sk, const float* sqt, Prism::Transform* global,
                        const BoneMask* mask) {
    for (int i = 0; i < sk.GetNumBones(); ++i) {
        if (!Selected<Masked>(mask, i)) continue;
        BuildLocal(sqt + SQT_FLOATS * i, global[i]);
        const s32 parent = sk.GetBone(i).parent;
        if (parent >= 0) MatrixMultiply(&global[i], &global[parent], &global[i]);
    }
}

void Skeleton::PoseSQTToGlobal(const float* sqt, Prism::Transform* global, const BoneMask* mask) const {
    if (mask)
        SQTToGlobal<true>(*this, sqt, global, mask);
    else
        SQTToGlobal<false>(*this, sqt, global, mask);
}

template <bool Masked>
static void GlobalToSkin(const Skeleton& sk, const Prism::Transform* global, Prism::Transform* skin,
                         const BoneMask* mask) {
    for (int i = 0; i < sk.GetNumBones(); ++i) {
        if (!Selected<Masked>(mask, i)) continue;
        MatrixMultiply(&skin[i], &global[i], &sk.GetBone(i).inverseBind);
        skin[i].Transpose();
    }
}

void Skeleton::PoseGlobalToSkin(const Prism::Transform* global, Prism::Transform* skin,
                                const BoneMask* mask) const {
    if (mask)
        GlobalToSkin<true>(*this, global, skin, mask);
    else
        GlobalToSkin<false>(*this, global, skin, mask);
}

// --- mirroring -----------------------------------------------------------------------------------

// Apart: bone i's mirrored pose goes to its mirror bone. Answers whether the root was written.
template <bool Masked>
static bool MirrorApart(const Skeleton& sk, const float* src, float* dst, const BoneMask* mask) {
    bool root = false;
    for (int i = 0; i < sk.GetNumBones(); ++i) {
        if (!Selected<Masked>(mask, i)) continue;
        const int j = sk.GetBone(i).mirror;
        const float* s = src + SQT_FLOATS * i;
        float* d = dst + SQT_FLOATS * j;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        MirrorRotation(s + 4, d + 4);
        MirrorTranslation(s + 8, d + 8);
        root = root || j == 0;
    }
    return root;
}

// In place: pairs are exchanged, mirrored, when their lower bone is selected; scales stay.
template <bool Masked> static bool MirrorInPlace(const Skeleton& sk, float* pose, const BoneMask* mask) {
    for (int i = 0; i < sk.GetNumBones(); ++i) {
        if (!Selected<Masked>(mask, i)) continue;
        const int j = sk.GetBone(i).mirror;
        float* a = pose + SQT_FLOATS * i;
        if (j == i) {
            MirrorRotation(a + 4, a + 4);
            MirrorTranslation(a + 8, a + 8);
        } else if (j > i) {
            float* b = pose + SQT_FLOATS * j;
            float q[4], t[3];
            MirrorRotation(a + 4, q);
            MirrorTranslation(a + 8, t);
            MirrorRotation(b + 4, a + 4);
            MirrorTranslation(b + 8, a + 8);
            for (int k = 0; k < 4; ++k)
                b[4 + k] = q[k];
            for (int k = 0; k < 3; ++k)
                b[8 + k] = t[k];
        }
    }
    return Selected<Masked>(mask, 0);
}

void Skeleton::MirrorPose(const float* src, float* dst, bool keepRootFacing, const BoneMask* mask) const {
    if (mNumBones == 0) return;
    bool rootWritten;
    if (src == dst)
        rootWritten = mask ? MirrorInPlace<true>(*this, dst, mask) : MirrorInPlace<false>(*this, dst, mask);
    else
        rootWritten =
            mask ? MirrorApart<true>(*this, src, dst, mask) : MirrorApart<false>(*this, src, dst, mask);
    if (keepRootFacing || !rootWritten) return;
    float* r = dst;
    const float x = r[4], y = r[5], z = r[6], w = r[7];
    r[4] = z;
    r[5] = w;
    r[6] = -x;
    r[7] = -y;
    r[8] = -r[8];
    r[10] = -r[10];
}

} // namespace PrismAnim
