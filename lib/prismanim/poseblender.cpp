// The pose blender (kind 6) and the event blender (kind 4).

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/blenders.h"
#include "lib/prismanim/quaternion.h"

#include <new>

namespace PrismAnim {

namespace {

// Plays one animation up to the start of a blend window and another from its end, combining the
// two in between. For poses, `PhaseAt` picks the phase: outside the window a single source writes
// straight into the caller's pose, while inside it both sources fill work buffers that `MixWindow`
// then combines. Each pose source runs on its own clock, the blender's time less that source's
// offset. One bone of the second pose can be realigned by a fixed transform, both during and after
// the window. The event blender mixes nothing and only chooses which sources to evaluate.
FnAnim* ConstructPoseBlender(void* block) {
    return new (block) FnPoseBlender;
}
FnAnim* ConstructEventBlender(void* block) {
    return new (block) FnEventBlender;
}

// A bone's record holds scale in floats 0 to 2, rotation in 4 to 7 and translation in 8 to 10.
inline COORD4 PoseBlendQuat(const float* sqt) {
    return {sqt[4], sqt[5], sqt[6], sqt[7]};
}

// One bone: out's rotation is a's toward b's by w, the shorter way round, normalised.
inline void PoseBlendRotation(float w, const float* a, const float* b, float* out) {
    // The whole quaternion is computed before `out` is written, so `out` may be the same record as
    // `a` or `b`.
    const COORD4 q = QuatBlendShorter(PoseBlendQuat(a), PoseBlendQuat(b), w);
    out[4] = q.x;
    out[5] = q.y;
    out[6] = q.z;
    out[7] = q.w;
}

inline void PoseBlendTranslation(float w, const float* a, const float* b, float* out) {
    // Linear and not clamped: from 2 to 6 with w = 0.25 gives 3. Float 11 is left alone.
    for (int c = 8; c < 11; ++c)
        out[c] = a[c] + w * (b[c] - a[c]);
}

} // namespace

const KindOps gPoseBlenderOps = {u32(sizeof(FnPoseBlender)), ConstructPoseBlender, nullptr, nullptr};
const KindOps gEventBlenderOps = {u32(sizeof(FnEventBlender)), ConstructEventBlender, nullptr, nullptr};

// --- pose blender ---------------------------------------------------------------------------------

FnPoseBlender::FnPoseBlender() : FnAnim(AnimTypeId::PoseBlender) {
    mAlignment.BuildIdentity();
}

void FnPoseBlender::SetAlignment(s32 bone, const Prism::Transform& alignment) {
    // A bone outside the range turns alignment off, since -1 fails the tests made before aligning.
    mAlignedBone = bone >= 0 && bone < MAX_POSE_BONES ? bone : -1;
    mAlignment = alignment;
}

// Mixes rotation and translation for each selected bone, unlike `MixWindow`, which mixes a single
// translation. Scale and unselected bones keep what `out` already holds.
void FnPoseBlender::Blend(int boneCount, float w, const float* a, const float* b, float* out,
                          const BoneMask* mask) {
    WithMask(mask, [&](auto m) {
        for (int i = 0; i < boneCount; ++i) {
            if (!Selected(m, mask, i)) continue;
            const int at = SQT_FLOATS * i;
            PoseBlendRotation(w, a + at, b + at, out + at);
            PoseBlendTranslation(w, a + at, b + at, out + at);
        }
    });
}

void FnPoseBlender::AlignBone(float* sqt, int bone, const Prism::Transform& alignment) {
    float* s = sqt + SQT_FLOATS * bone;
    Prism::Transform x;
    x.BuildSQT(s[0], s[1], s[2], s[4], s[5], s[6], s[7], s[8], s[9], s[10]);
    // Scale takes part in the matrix, but only rotation and translation are written back, so
    // `s[0..2]` keep their values.
    x.PostMult(alignment);
    ::COORD4 q, t;
    x.ExtractQuatTrans(&q, &t);
    s[4] = q.x;
    s[5] = q.y;
    s[6] = q.z;
    s[7] = q.w;
    s[8] = t.x;
    s[9] = t.y;
    s[10] = t.z;
}

// A window that is not positive (or NaN) is never divided by: it counts as over.
FnPoseBlender::Phase FnPoseBlender::PhaseAt(float t) const {
    // Both edges lie outside the window: with start 10, end 14 and duration 4, time 10 is A, 12 is
    // Window and 14 is B.
    if (t <= mBlendStart) return Phase::A;
    if (t >= mBlendEnd || !(mBlendDuration > 0.0f)) return Phase::B;
    return Phase::Window;
}

bool FnPoseBlender::AlignedBoneIn(const BoneMask* mask) const {
    if (mAlignedBone < 0 || !InMask(mask, mAlignedBone)) return false;
    // Outside the window the blender can run without a skeleton; the bone is then bounded only by
    // the limit in `SetAlignment`.
    return !mpSkeleton || mAlignedBone < mpSkeleton->GetNumBones();
}

// Buffers A and B hold the two poses: rotations of the masked bones and one translation into out.
void FnPoseBlender::MixWindow(float t, float* out, const BoneMask* mask) {
    // `PhaseAt` has ensured a positive duration and a time past the start. With start 10 and
    // duration 4, time 11 gives 0.25.
    const float w = (t - mBlendStart) / mBlendDuration;
    const float* a = mpPoseBufferA;
    // Not const, because alignment changes buffer B in place. The buffer must be filled afresh
    // before each call, or the alignment would be applied twice.
    float* b = mpPoseBufferB;
    const int bones = mpSkeleton->GetNumBones();
    if (mAlignedBone >= 0 && mAlignedBone < bones) {
        WithMask(mask, [&](auto m) {
            for (int i = bones; i-- > 0;) {
                if (!Selected(m, mask, i)) continue;
                const int at = SQT_FLOATS * i;
                if (i == mAlignedBone) {
                    // Must come before both mixes, which read the aligned record from `b`.
                    AlignBone(b, i, mAlignment);
                    PoseBlendTranslation(w, a + at, b + at, out + at);
                }
                PoseBlendRotation(w, a + at, b + at, out + at);
            }
        });
        return;
    }
    WithMask(mask, [&](auto m) {
        for (int i = 0; i < bones; ++i)
            if (Selected(m, mask, i)) PoseBlendRotation(w, a + SQT_FLOATS * i, b + SQT_FLOATS * i, out + SQT_FLOATS * i);
    });
    // With no aligned bone, bone 0 supplies the one mixed translation; the other bones'
    // translations in `out` stay as they were.
    if (InMask(mask, 0) && bones > 0) PoseBlendTranslation(w, a, b, out);
}

bool FnPoseBlender::EvalSQT(float t, float* out, const BoneMask* mask) {
    switch (PhaseAt(t)) {
    case Phase::A:
        return mpSourceA && mpSourceA->EvalSQT(t - mTimeOffsetA, out, mask);
    case Phase::B: {
        const bool ok = mpSourceB && mpSourceB->EvalSQT(t - mTimeOffsetB, out, mask);
        // Applied only after B has succeeded, since it reworks the record B just wrote into `out`.
        if (ok && AlignedBoneIn(mask)) AlignBone(out, mAlignedBone, mAlignment);
        return ok;
    }
    case Phase::Window:
        break;
    }
    if (!HasWorkBuffers() || !mpSourceA || !mpSourceB) return false;
    // Has to precede the source, so that whatever the source does not write holds the still pose
    // instead of an earlier evaluation's values.
    if (mStillPoseA) mpSkeleton->GetStillPose(mpPoseBufferA, mask);
    if (mStillPoseB) mpSkeleton->GetStillPose(mpPoseBufferB, mask);
    // A failure of either source returns before mixing, so `out` is not touched.
    if (!mpSourceA->EvalSQT(t - mTimeOffsetA, mpPoseBufferA, mask)) return false;
    if (!mpSourceB->EvalSQT(t - mTimeOffsetB, mpPoseBufferB, mask)) return false;
    MixWindow(t, out, mask);
    return true;
}

void FnPoseBlender::Eval(float t0, float t1, float* out) {
    // Only `t1` decides the phase; `t0` is just shifted by the same offset and passed on.
    switch (PhaseAt(t1)) {
    case Phase::A:
        if (mpSourceA) mpSourceA->Eval(t0 - mTimeOffsetA, t1 - mTimeOffsetA, out);
        return;
    case Phase::B:
        if (!mpSourceB) return;
        mpSourceB->Eval(t0 - mTimeOffsetB, t1 - mTimeOffsetB, out);
        if (AlignedBoneIn(nullptr)) AlignBone(out, mAlignedBone, mAlignment);
        return;
    case Phase::Window:
        break;
    }
    // There is no result to report failure with; without buffers `out` simply stays unchanged.
    if (!HasWorkBuffers()) return;
    if (mStillPoseA) mpSkeleton->GetStillPose(mpPoseBufferA, nullptr);
    if (mStillPoseB) mpSkeleton->GetStillPose(mpPoseBufferB, nullptr);
    if (mpSourceA) mpSourceA->Eval(t0 - mTimeOffsetA, t1 - mTimeOffsetA, mpPoseBufferA);
    if (mpSourceB) mpSourceB->Eval(t0 - mTimeOffsetB, t1 - mTimeOffsetB, mpPoseBufferB);
    MixWindow(t1, out, nullptr);
}

// --- event blender --------------------------------------------------------------------------------

FnEventBlender::FnEventBlender() : FnAnim(AnimTypeId::EventBlender) {}

void FnEventBlender::Eval(float t0, float t1, float* out) {
    // The mode matters only strictly inside the window: with start 10 and end 14, a `t1` of 10
    // goes to A and 14 to B whatever the mode.
    if (t1 <= mBlendStart) {
        EvalA(t0, t1, out);
    } else if (t1 >= mBlendEnd) {
        EvalB(t0, t1, out);
    } else if (mBlendMode == 0) {
        EvalA(t0, t1, out);
    } else if (mBlendMode == 1) {
        EvalB(t0, t1, out);
    } else {
        // Any mode other than 0 or 1 runs both on the same `out`, A first.
        EvalA(t0, t1, out);
        EvalB(t0, t1, out);
    }
}

} // namespace PrismAnim
