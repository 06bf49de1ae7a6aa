// Pose mathematics of a skeleton: still pose, SQT to local and global transforms, skinning
// matrices, mirroring, and the matrix product hook. Each operation's loop is compiled once with a
// mask and once without (`WithMask`), so the common unmasked pass tests nothing per bone.

#include "lib/prismanim/skeleton.h"

namespace PrismAnim {

// Carries poses from SQT records to matrices and mirrors them. GetStillPose fills the records,
// PoseSQTToLocal or PoseSQTToGlobal builds matrices from them, and PoseGlobalToSkin turns globals
// into skinning matrices. The global passes walk the bones by rising index and read the parent's
// finished result, so a parent must have a lower index than its children. Under a mask these
// passes leave unselected entries as they are, yet a selected bone still reads its parent's
// global, which must then already be valid.
void MtxMult(Prism::Transform* result, const Prism::Transform* a, const Prism::Transform* b) {
    MultMatrix(b, a, result); // through a temporary, so result may be either factor
}

// The pose passes multiply through this pointer, so a replacement must also allow result to be the
// same matrix as b: PoseSQTToGlobal passes global[i] as both.
void (*MatrixMultiply)(Prism::Transform* result, const Prism::Transform* a,
                       const Prism::Transform* b) = MtxMult;

namespace {

// The bone's transform from its SQT record, first column scaled by the record's factor.
inline void BuildLocal(const float* s, Prism::Transform& out) {
    out.BuildSQT(s[0], s[1], s[2], s[4], s[5], s[6], s[7], s[8], s[9], s[10]);
    // Applied before any parent product, so children built from this bone's global inherit the
    // factor.
    out.m[0][0] *= s[3];
    out.m[1][0] *= s[3];
    out.m[2][0] *= s[3];
}

// Matches MirrorTranslation's reflection in z: a turn about z is kept, one about x or y is
// reversed. The inputs are copied first because MirrorPose calls this with in equal to out.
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

void Skeleton::GetStillPose(float* sqt, const BoneMask* mask) const {
    WithMask(mask, [&](auto m) {
        for (int i = 0; i < mNumBones; ++i) {
            if (!Selected(m, mask, i)) continue;
            const SkeletonBone& b = mBones[i];
            float* s = sqt + SQT_FLOATS * i;
            s[0] = b.scale[0];
            s[1] = b.scale[1];
            s[2] = b.scale[2];
            s[3] = mFactors[i];
            s[4] = b.rotation[0];
            s[5] = b.rotation[1];
            s[6] = b.rotation[2];
            s[7] = b.rotation[3];
            s[8] = b.translation[0];
            s[9] = b.translation[1];
            s[10] = b.translation[2];
            s[11] = 1.0f;
        }
    });
}

void Skeleton::PoseSQTToLocal(const float* sqt, Prism::Transform* local, const BoneMask* mask) const {
    WithMask(mask, [&](auto m) {
        for (int i = 0; i < mNumBones; ++i)
            if (Selected(m, mask, i)) BuildLocal(sqt + SQT_FLOATS * i, local[i]);
    });
}

void Skeleton::PoseLocalToGlobal(const Prism::Transform* local, Prism::Transform* global,
                                 const BoneMask* mask) const {
    // In place a root is already what it must be; apart it is copied.
    const bool apart = local != global;
    WithMask(mask, [&](auto m) {
        for (int i = 0; i < mNumBones; ++i) {
            if (!Selected(m, mask, i)) continue;
            const s32 parent = mBones[i].parent;
            if (parent >= 0)
                MatrixMultiply(&global[i], &global[parent], &local[i]);
            else if (apart)
                global[i] = local[i];
        }
    });
}

void Skeleton::PoseSQTToGlobal(const float* sqt, Prism::Transform* global, const BoneMask* mask) const {
    WithMask(mask, [&](auto m) {
        for (int i = 0; i < mNumBones; ++i) {
            if (!Selected(m, mask, i)) continue;
            // The local matrix is built in its final slot and multiplied there, so no separate
            // local array is needed.
            BuildLocal(sqt + SQT_FLOATS * i, global[i]);
            const s32 parent = mBones[i].parent;
            if (parent >= 0) MatrixMultiply(&global[i], &global[parent], &global[i]);
        }
    });
}

void Skeleton::PoseGlobalToSkin(const Prism::Transform* global, Prism::Transform* skin,
                                const BoneMask* mask) const {
    WithMask(mask, [&](auto m) {
        for (int i = 0; i < mNumBones; ++i) {
            if (!Selected(m, mask, i)) continue;
            MatrixMultiply(&skin[i], &global[i], &mBones[i].inverseBind);
            skin[i].Transpose();
        }
    });
}

void Skeleton::MirrorPose(const float* src, float* dst, bool keepRootFacing, const BoneMask* mask) const {
    // Without bones there is no record 0 for the root turn below to write.
    if (mNumBones == 0) return;
    bool rootWritten = false;
    if (src != dst) {
        // Bone i's mirrored pose goes to its mirror bone.
        WithMask(mask, [&](auto m) {
            for (int i = 0; i < mNumBones; ++i) {
                if (!Selected(m, mask, i)) continue;
                // The mask picks the source bone, while the record written is its mirror's. Floats
                // 3 and 11 of that record are not written and keep what dst held.
                const int j = mBones[i].mirror;
                const float* s = src + SQT_FLOATS * i;
                float* d = dst + SQT_FLOATS * j;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                MirrorRotation(s + 4, d + 4);
                MirrorTranslation(s + 8, d + 8);
                rootWritten = rootWritten || j == 0;
            }
        });
    } else {
        // Pairs are exchanged, mirrored, when their lower bone is selected; scales stay.
        WithMask(mask, [&](auto m) {
            for (int i = 0; i < mNumBones; ++i) {
                if (!Selected(m, mask, i)) continue;
                const int j = mBones[i].mirror;
                float* a = dst + SQT_FLOATS * i;
                if (j == i) {
                    MirrorRotation(a + 4, a + 4);
                    MirrorTranslation(a + 8, a + 8);
                } else if (j > i) {
                    // Only the lower bone of a pair acts: with bones 3 and 5 paired, i = 3
                    // exchanges both and i = 5 does nothing, as a second exchange would undo the
                    // first.
                    float* b = dst + SQT_FLOATS * j;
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
            rootWritten = Selected(m, mask, 0);
        });
    }
    if (keepRootFacing || !rootWritten) return;
    float* r = dst;
    // A half turn about y applied after the root's rotation: (0, 1, 0, 0) ⊗ q = (z, w, -x, -y), so
    // the identity becomes (0, 1, 0, 0). The translation turns likewise: a root at (1, 2, 3),
    // mirrored to (1, 2, -3), ends at (-1, 2, 3). The components are copied first because their
    // slots are overwritten.
    const float x = r[4], y = r[5], z = r[6], w = r[7];
    r[4] = z;
    r[5] = w;
    r[6] = -x;
    r[7] = -y;
    r[8] = -r[8];
    r[10] = -r[10];
}

} // namespace PrismAnim
