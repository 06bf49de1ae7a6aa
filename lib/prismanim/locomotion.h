#pragma once
// The locomotion blenders. Locomotion is authored as a series of looping cycles (walk, jog, run):
// `FnRunBlender` (kind 8) plays a point between two neighbouring cycles of its series, and
// `FnTurnBlender` (kind 9) does the same one level up, between neighbouring run blenders (straight,
// gentle turn, sharp turn). Both are made by kind and configured by their owner; no mask is
// honoured: every evaluation writes the whole pose.
//
// A weight w picks the pair i = w truncated, kept to [0, count - 2], and the mix w - i (not
// clamped: 7 over three cycles is pair 1 with mix 6). Both members of the pair are time-warped to
// a blended frequency so that their steps stay in phase; when the weight changes, the time offset
// moves so that frequency x (last time + time offset) stays the same and the phase is continuous.
// Poses are mixed with `FnPoseBlender::Blend` (normalised lerp, never slerp); ground velocities
// mix direction and interpolate speed. The yaw a curved cycle accumulates from its first to its
// last frame is carried over whenever the cycle index changes (one cycle's turn added per step
// forward, removed per step back) and applied to the root's rotation and to velocities.
//
// Run blender timing comes from each cycle's phase map (kind 14, an accepted map of a live bank):
// begin = the u16 begin frame, plus the first head byte when flag bit 0 is clear; half cycle =
// (first + second head byte) / 2; end = frames - 1. A cycle without a phase map times as 0.
//
// Owners: a run blender takes over arrays of `count` 32-bit address words from the current
// manager's `NewBlockAux` (cycle maps, phase maps, optional velocity maps, and an optional extra
// array it only returns) and makes its pair's animations from the maps through the manager. A
// turn blender takes over an array of run blenders (which it never deletes). Before the first
// evaluation the owner acquires scratch buffer 0 (run) or 1 (turn) large enough for one pose of
// the skeleton; a blender with a count releases it when it goes. Evaluating without cycles (or run
// blenders), a skeleton or a large enough scratch buffer answers false. A single cycle plays alone.
//
// Main thread; run blenders share scratch buffer 0 and turn blenders buffer 1, so an evaluation is
// not re-entrant within one buffer.

#include "lib/prismanim/quaternion.h"
#include "lib/prismanim/skeleton.h"

namespace PrismAnim {

class FnRunBlender;

// What both blenders share: the pair and mix, the phase-keeping frequency, and the carried yaw.
class FnLocomotionBlender : public FnAnim {
public:
    void Eval(float, float t1, float* out) override { EvalSQT(t1, out, nullptr); }
    // No phase of its own.
    bool EvalPhase(float, PhaseValue&) override { return false; }

    // t wrapped into [b, e] (period e - b): below b, e - ((b - t) mod period); at or past e,
    // b + ((t - e) mod period). A period that is not positive clamps t into [b, e].
    static float CycleTime(float t, float b, float e);
    // Cycles passed: below b, (b - t) / period truncated; at or past e, (t - e) / period truncated,
    // plus 1; else 0. A period that is not positive answers 0.
    static int ComputeCycleIdx(float t, float b, float e);

    // Carries the yaw when `cycle` differs from the last cycle index: r = the turn from the
    // begin facing to the end facing (about the vertical), reversed when the index stepped back
    // by one; alignment = r x alignment. The first call only starts (identity, this index).
    // True when the index changed.
    bool AlignCycleBeginEnd(int cycle);
    // Bone 0's rotation becomes alignment x rotation.
    void AlignRootQ(float* sqt) const;
    // (vel[0], vel[1]) as the ground vector (x, 0, z), turned by the alignment.
    void AlignVel(float* vel) const;

    // The ground direction (x, z) of the root's y axis under rotation q.
    static void FacingOf(const COORD4& q, float* facing);

    void SetSkeleton(const Skeleton* skeleton) { mpSkeleton = skeleton; }
    float GetFrequency() const { return mFrequency; }
    float GetTimeOffset() const { return mTimeOffset; }
    float GetLastTime() const { return mLastTime; }
    float GetMix() const { return mMix; }
    s32 GetCount() const { return mCount; }
    s32 GetCurrentPair() const { return mCurrentPair; }
    const COORD4& GetAlignment() const { return mAlignment; }

protected:
    explicit FnLocomotionBlender(AnimTypeId::Type type) : FnAnim(type) {}

    virtual bool BeginFacing(float* facing) = 0;
    virtual bool EndFacing(float* facing) = 0;

    // The pair and mix of weight w over mCount members (a single member: pair 0, mix 0).
    s32 PairOf(float w, float& mix) const;
    // F' = mix / periodB + (1 - mix) / periodA (B's term only with a B); the time offset follows
    // so that F x (last time + offset) is kept. A zero period, or an F' that is not finite or is
    // 0, keeps frequency and offset.
    void UpdateFrequency(float periodA, float periodB, bool hasB);
    // Scratch buffer `index` when the skeleton is set and the buffer holds one of its poses.
    float* ScratchPose(int index) const;
    // (1 - mix) a + mix b, its length rescaled to (1 - mix)|a| + mix|b| unless it is 0.
    static void MixVelocities(float mix, const float* a, const float* b, float* vel);

    float mMix = 0.0f;
    s32 mCount = 0;
    s32 mCurrentPair = -100;
    const Skeleton* mpSkeleton = nullptr;
    float mFrequency = 1.0f;
    float mLastTime = 0.0f;
    float mTimeOffset = 0.0f;
    s32 mLastCycleIndex = -100;
    COORD4 mAlignment = kQuatIdentity;
    u32 mAlignStarted = 0;
};

class FnRunBlender : public FnLocomotionBlender {
public:
    using MapArray = ptr32<const AnimMemoryMap>;

    FnRunBlender();
    // Deletes its four animations and returns its four arrays; releases scratch buffer 0 when it
    // has a count.
    ~FnRunBlender() override;

    bool EvalSQT(float t, float* out, const BoneMask* mask) override;
    bool EvalVel2D(float t, float* vel) override;
    // The frame at which its phase crosses `input.phase` in `input.direction`, else the frame of
    // the nearest phase (always true). The blender has no phase of its own, so every frame's is 0.
    bool FindMatchTime(const MatchPhaseInput& input, float& time) const override;

    // Takes over the arrays (velocity maps may be null), each `count` words. Arrays held before
    // are returned and their animations deleted.
    void SetCycles(MapArray* cycleMaps, MapArray* phaseMaps, MapArray* velocityMaps, s32 count);
    // An array returned with the others, never read.
    void SetExtraArray(void* block);

    // Picks the pair and mix; a pair moved by one keeps the shared cycle and makes one animation,
    // any other change makes both. Then the frequency (see FnLocomotionBlender).
    void SetWeight(float w);

    bool BlendVel(float tA, float tB, float* vel);
    // Bone 0's rotation of A at tA, mixed with B's at tB when there is a mix.
    bool ComputeRootQ(float tA, float tB, COORD4& q);
    bool BlendFacing(float tA, float tB, float* facing);
    // At frame 0 of both cycles, and at their last frames.
    bool ComputeBeginRootQ(COORD4& q) { return ComputeRootQ(0.0f, 0.0f, q); }
    bool ComputeEndRootQ(COORD4& q) { return ComputeRootQ(mEndA, mEndB, q); }

    FnAnim* GetSourceA() const { return mpSourceA; }
    FnAnim* GetSourceB() const { return mpSourceB; }
    float GetHalfCycleA() const { return mHalfCycleA; }
    float GetHalfCycleB() const { return mHalfCycleB; }

protected:
    bool BeginFacing(float* facing) override { return BlendFacing(0.0f, 0.0f, facing); }
    bool EndFacing(float* facing) override { return BlendFacing(mEndA, mEndB, facing); }

private:
    struct Times {
        int cycle;
        float a, b;
    };
    Times CycleTimes(float t) const;
    // Pair 0 when no pair was chosen yet; the blender's scratch pose, or null when it cannot run.
    float* Prepare();
    void Rebind(s32 pair);
    void ReadTiming(s32 cycle, float& begin, float& half, float& end) const;
    // Deletes the pair's animations and returns the map arrays.
    void ReleaseSeries();

    MapArray* mpCycleMaps = nullptr;
    MapArray* mpPhaseMaps = nullptr;
    MapArray* mpVelocityMaps = nullptr;
    FnAnim* mpSourceA = nullptr;
    FnAnim* mpSourceB = nullptr;
    FnAnim* mpVelocityA = nullptr;
    FnAnim* mpVelocityB = nullptr;
    float mBeginA = 0.0f;
    float mBeginB = 0.0f;
    float mHalfCycleA = 0.0f;
    float mHalfCycleB = 0.0f;
    float mEndA = 0.0f;
    float mEndB = 0.0f;
    void* mpExtra = nullptr;
};

class FnTurnBlender : public FnLocomotionBlender {
public:
    using BlenderArray = ptr32<FnRunBlender>;

    FnTurnBlender();
    // Returns the run-blender array (not the run blenders); releases scratch buffer 1 when it has
    // a count.
    ~FnTurnBlender() override;

    bool EvalSQT(float t, float* out, const BoneMask* mask) override;
    bool EvalVel2D(float t, float* vel) override;

    // Takes over an array of `count` run blenders (an array held before is returned).
    void SetRunBlenders(BlenderArray* blenders, s32 count);
    // Picks the pair and mix from the array; periods (1 / frequency) and phase offsets (time
    // offsets) of the pair's run blenders, then the frequency with periods for half cycles.
    void SetWeight(float w);

    bool BlendVel(float tA, float tB, float* vel);
    bool BlendBeginFacing(float* facing);
    bool BlendEndFacing(float* facing);

    FnRunBlender* GetSourceA() const { return mpSourceA; }
    FnRunBlender* GetSourceB() const { return mpSourceB; }
    float GetPeriodA() const { return mPeriodA; }
    float GetPeriodB() const { return mPeriodB; }
    float GetPhaseOffsetA() const { return mPhaseOffsetA; }
    float GetPhaseOffsetB() const { return mPhaseOffsetB; }

protected:
    bool BeginFacing(float* facing) override { return BlendBeginFacing(facing); }
    bool EndFacing(float* facing) override { return BlendEndFacing(facing); }

private:
    struct Times {
        float u;
        int cycle;
        float a, b; // each run blender's own time
    };
    Times CycleTimes(float t) const;
    bool BlendRootFacing(bool end, float* facing);
    void Align(int cycle);

    BlenderArray* mpRunBlenders = nullptr;
    FnRunBlender* mpSourceA = nullptr;
    FnRunBlender* mpSourceB = nullptr;
    float mPeriodA = 0.0f;
    float mPeriodB = 0.0f;
    float mPhaseOffsetA = 0.0f;
    float mPhaseOffsetB = 0.0f;
};

} // namespace PrismAnim
