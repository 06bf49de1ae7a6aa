#pragma once
// Blenders that pass from one animation (A, outgoing) to another (B, incoming) over a time window
// [start, end]. Both are made by kind (kinds 6 and 4) and wired by their owner, who keeps the
// sources and the work buffers alive and sets the window (end = start + duration is kept by the
// owner, not derived). Each source is evaluated at the blender's time minus its own offset.
//
// `FnPoseBlender` (kind 6): at or before start, A alone into the output; at or after end, B alone,
// then the aligned bone (if any, and in the mask) post-multiplied by the alignment transform.
// Inside the window A and B are evaluated into the two work buffers (each first filled with the
// skeleton's still pose when its flag says so) and, for every bone of the mask, their rotations
// are mixed by w = (t - start) / duration into the output, the shorter way round and normalised
// (never slerp). Only rotations and one translation (the aligned bone's, else the root's) reach
// the output inside the window: the caller's other translations and scales stay. A window whose
// duration is 0, negative or NaN counts as over (B alone). Inside the window a blender without a
// skeleton or work buffers (12 floats per bone each) answers false.
//
// `FnPoseBlender::Blend` is also the pose mixer of the locomotion blenders (locomotion.h).
//
// `FnEventBlender` (kind 4) chooses whose events a step reports: A's up to start, B's from end,
// and inside the window by its mode (0 A, 1 B, anything else A then B). Its events are reached
// through `Eval` with the handler table as the output.
//
// Main thread; nothing allocates during evaluation.

#include "lib/prism/transform.h"
#include "lib/prismanim/skeleton.h"

namespace PrismAnim {

class FnPoseBlender : public FnAnim {
public:
    FnPoseBlender();

    bool EvalSQT(float t, float* out, const BoneMask* mask) override;
    // The same decisions with t1; the sources' Eval from t0 to t1 (minus their offsets), no mask.
    void Eval(float t0, float t1, float* out) override;

    // For every bone of the mask: out's rotation = a's toward b's by w the shorter way round,
    // normalised, and out's translation = a's toward b's by w. Scale, the first-column factor and
    // the twelfth float of out are not written. out may be a.
    static void Blend(int boneCount, float w, const float* a, const float* b, float* out, const BoneMask* mask);
    // Post-multiplies one bone's transform (its scale, rotation and translation) by `alignment`
    // and takes its rotation and translation back; its scale stays.
    static void AlignBone(float* sqt, int bone, const Prism::Transform& alignment);

    void SetSources(FnAnim* a, float offsetA, FnAnim* b, float offsetB) {
        mpSourceA = a;
        mTimeOffsetA = offsetA;
        mpSourceB = b;
        mTimeOffsetB = offsetB;
    }
    void SetSkeleton(const Skeleton* skeleton, float* bufferA, float* bufferB) {
        mpSkeleton = skeleton;
        mpPoseBufferA = bufferA;
        mpPoseBufferB = bufferB;
    }
    void SetWindow(float start, float duration, float end) {
        mBlendStart = start;
        mBlendDuration = duration;
        mBlendEnd = end;
    }
    // Bone of B aligned by `alignment`; a bone outside a pose (-1 among them) aligns none.
    void SetAlignment(s32 bone, const Prism::Transform& alignment);
    void SetStillPoses(bool a, bool b) {
        mStillPoseA = a ? 1 : 0;
        mStillPoseB = b ? 1 : 0;
    }
    s32 GetAlignedBone() const { return mAlignedBone; }

private:
    enum class Phase { A, B, Window };
    Phase PhaseAt(float t) const;
    bool AlignedBoneIn(const BoneMask* mask) const;
    bool HasWorkBuffers() const { return mpSkeleton && mpPoseBufferA && mpPoseBufferB; }
    void MixWindow(float t, float* out, const BoneMask* mask);

    const Skeleton* mpSkeleton = nullptr;
    float* mpPoseBufferA = nullptr;
    float* mpPoseBufferB = nullptr;
    FnAnim* mpSourceA = nullptr;
    FnAnim* mpSourceB = nullptr;
    float mTimeOffsetA = 0.0f;
    float mTimeOffsetB = 0.0f;
    s32 mAlignedBone = -1;
    Prism::Transform mAlignment;
    float mBlendStart = 0.0f;
    float mBlendDuration = 0.0f;
    float mBlendEnd = 0.0f;
    u32 mStillPoseA = 0;
    u32 mStillPoseB = 0;
};

class FnEventBlender : public FnAnim {
public:
    FnEventBlender();

    // `out` is the handler table (EventHandler**), as the event channels take it.
    void Eval(float t0, float t1, float* out) override;

    void SetSources(FnAnim* a, float offsetA, FnAnim* b, float offsetB) {
        mpSourceA = a;
        mTimeOffsetA = offsetA;
        mpSourceB = b;
        mTimeOffsetB = offsetB;
    }
    void SetWindow(float start, float end) {
        mBlendStart = start;
        mBlendEnd = end;
    }
    // Inside the window: 0 A only, 1 B only, anything else A then B.
    void SetMode(s32 mode) { mBlendMode = mode; }

private:
    void EvalA(float t0, float t1, float* out) {
        if (mpSourceA) mpSourceA->Eval(t0 - mTimeOffsetA, t1 - mTimeOffsetA, out);
    }
    void EvalB(float t0, float t1, float* out) {
        if (mpSourceB) mpSourceB->Eval(t0 - mTimeOffsetB, t1 - mTimeOffsetB, out);
    }

    FnAnim* mpSourceA = nullptr;
    FnAnim* mpSourceB = nullptr;
    float mTimeOffsetA = 0.0f;
    float mTimeOffsetB = 0.0f;
    float mBlendStart = 0.0f;
    float mBlendEnd = 0.0f;
    s32 mBlendMode = 0;
};

} // namespace PrismAnim
