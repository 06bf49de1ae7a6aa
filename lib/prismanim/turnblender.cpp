// The turn blender (kind 9): a point between two neighbouring run blenders.

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/blenders.h"
#include "lib/prismanim/locomotion.h"
#include "lib/prismanim/memorypool.h"

#include <new>

namespace PrismAnim {

namespace {

// Numbers the alignment traces across every turn blender of the program.
int gTurnAlignPrints = 0;

// `block` must hold at least sizeof(FnTurnBlender) bytes, suitably aligned: the blender is built
// in place and nothing is allocated here.
FnAnim* ConstructTurnBlender(void* block) {
    return new (block) FnTurnBlender;
}

} // namespace

// The size comes first so that whoever provides the block can match it to the constructor beside
// it.
const KindOps gTurnBlenderOps = {u32(sizeof(FnTurnBlender)), ConstructTurnBlender, nullptr, nullptr};

FnTurnBlender::FnTurnBlender() : FnLocomotionBlender(AnimTypeId::TurnBlender) {}

FnTurnBlender::~FnTurnBlender() {
    // EvalSQT asks for the second scratch pose only when there are run blenders, so a blender with
    // a count of 0 has none to give back.
    if (mCount != 0) ScratchBuffer::GetScratchBuffer(1)->FreeBuffer();
    MemoryPoolManager::gMemoryManager->DeleteBlockAux(mpRunBlenders);
}

// Takes ownership of the array: the previous one is freed here and the last one by the destructor.
// Passing the array already held only updates the count. A negative count is stored as 0, which
// the evaluators answer with false.
void FnTurnBlender::SetRunBlenders(BlenderArray* blenders, s32 count) {
    if (mpRunBlenders && mpRunBlenders != blenders) MemoryPoolManager::gMemoryManager->DeleteBlockAux(mpRunBlenders);
    mpRunBlenders = blenders;
    mCount = count > 0 ? count : 0;
    mpSourceA = mpSourceB = nullptr;
    // No index into the array equals -100, so the next SetWeight fetches both sources again even
    // when it lands on the same pair number as before.
    mCurrentPair = -100;
}

// PairOf splits the weight into the index of the lower run blender and the mix toward the next
// one. The source pointers change only with the pair, while the mix is stored on every call.
void FnTurnBlender::SetWeight(float w) {
    if (mCount <= 0 || !mpRunBlenders) return;
    float mix;
    const s32 pair = PairOf(w, mix);
    mMix = mix;
    if (pair != mCurrentPair) {
        mpSourceA = mpRunBlenders[pair].get();
        // The last run blender has no right-hand neighbour. Source B is then null with period and
        // offset 0, and evaluation succeeds only at mix 0.
        mpSourceB = pair + 1 < mCount ? mpRunBlenders[pair + 1].get() : nullptr;
        mCurrentPair = pair;
    }
    // A run blender's frequency and offset move with its own weight: read them every time.
    mPeriodA = mpSourceA ? 1.0f / mpSourceA->GetFrequency() : 0.0f;
    mPhaseOffsetA = mpSourceA ? mpSourceA->GetTimeOffset() : 0.0f;
    mPeriodB = mpSourceB ? 1.0f / mpSourceB->GetFrequency() : 0.0f;
    mPhaseOffsetB = mpSourceB ? mpSourceB->GetTimeOffset() : 0.0f;
    // Comes last because it takes the two periods just stored.
    UpdateFrequency(mPeriodA, mPeriodB, mCount >= 2);
}

FnTurnBlender::Times FnTurnBlender::CycleTimes(float t) const {
    const float u = t + mTimeOffset;
    return {u, ComputeCycleIdx(u, 0.0f, 2.0f / mFrequency),
            CycleTime(mFrequency * mPeriodA * u, 0.0f, 2.0f * mPeriodA) - mPhaseOffsetA,
            CycleTime(mFrequency * mPeriodB * u, 0.0f, 2.0f * mPeriodB) - mPhaseOffsetB};
}

void FnTurnBlender::Align(int cycle) {
    // The alignment call stands first in the condition so that it runs whether or not printing is
    // on; only the trace depends on the switch.
    if (!AlignCycleBeginEnd(cycle) || !DebugPrintOn()) return;
    Print("turn align[%d] Q: %g %g %g %g\n\n", gTurnAlignPrints++, double(mAlignment.x), double(mAlignment.y),
          double(mAlignment.z), double(mAlignment.w));
}

// The mask is ignored: the whole pose is written. `out` is untouched if there is no scratch pose
// or source, but a source that fails later leaves it partly written.
bool FnTurnBlender::EvalSQT(float t, float* out, const BoneMask*) {
    mLastTime = t;
    float* scratch = mCount > 0 ? ScratchPose(1) : nullptr;
    if (!scratch) return false;
    // Without an earlier SetWeight the blender starts at weight 0.
    if (!mpSourceA) SetWeight(0.0f);
    if (!mpSourceA) return false;
    const Times times = CycleTimes(t);
    // Bones the source does not write keep the still pose instead of whatever `out` held.
    mpSkeleton->GetStillPose(out, nullptr);
    if (!mpSourceA->EvalSQT(times.a, out, nullptr)) return false;
    if (mMix != 0.0f) {
        if (!mpSourceB) return false;
        mpSkeleton->GetStillPose(scratch, nullptr);
        if (!mpSourceB->EvalSQT(times.b, scratch, nullptr)) return false;
        FnPoseBlender::Blend(mpSkeleton->GetNumBones(), mMix, out, scratch, out, nullptr);
    }
    // The alignment must be brought to this cycle before the root is turned by it.
    Align(times.cycle);
    AlignRootQ(out);
    return true;
}

bool FnTurnBlender::EvalVel2D(float t, float* vel) {
    mLastTime = t;
    if (mCount <= 0) return false;
    if (!mpSourceA) SetWeight(0.0f);
    if (!mpSourceA) return false;
    const Times times = CycleTimes(t);
    if (DebugPrintOn()) {
        Print("currTime: %g  offset: %g   cycle: %g\n", double(times.u), double(mTimeOffset), double(1.0f / mFrequency));
        Print("offset0: %g  offset1: %g\n", double(mPhaseOffsetA), double(mPhaseOffsetB));
        Print("cycle0: %g  cycle1: %g\n", double(mPeriodA), double(mPeriodB));
        Print("before offset t0: %g  t1: %g\n", double(mFrequency * mPeriodA * times.u),
              double(mFrequency * mPeriodB * times.u));
    }
    if (!BlendVel(times.a, times.b, vel)) return false;
    Align(times.cycle);
    AlignVel(vel);
    return true;
}

// Both velocities go to locals first, so `vel` is written only when every source needed has
// answered. At mix 0 source B is not asked and may be null.
bool FnTurnBlender::BlendVel(float tA, float tB, float* vel) {
    float a[2], b[2];
    if (!mpSourceA || !mpSourceA->EvalVel2D(tA, a)) return false;
    if (mMix == 0.0f) {
        vel[0] = a[0];
        vel[1] = a[1];
        return true;
    }
    if (!mpSourceB || !mpSourceB->EvalVel2D(tB, b)) return false;
    MixVelocities(mMix, a, b, vel);
    return true;
}

// A missing source counts as a failure, and `facing` is written only after the needed root
// rotations are known. The rotations are blended first and the facing is taken from the result.
bool FnTurnBlender::BlendRootFacing(bool end, float* facing) {
    const auto rootQ = [end](FnRunBlender* run, COORD4& q) {
        return run && (end ? run->ComputeEndRootQ(q) : run->ComputeBeginRootQ(q));
    };
    COORD4 q;
    if (!rootQ(mpSourceA, q)) return false;
    if (mMix != 0.0f) {
        COORD4 b;
        if (!rootQ(mpSourceB, b)) return false;
        q = QuatBlendShorter(q, b, mMix);
    }
    FacingOf(q, facing);
    if (DebugPrintOn()) Print("Facing: %g %g\n", double(facing[0]), double(facing[1]));
    return true;
}

bool FnTurnBlender::BlendBeginFacing(float* facing) {
    return BlendRootFacing(false, facing);
}

bool FnTurnBlender::BlendEndFacing(float* facing) {
    return BlendRootFacing(true, facing);
}

} // namespace PrismAnim
