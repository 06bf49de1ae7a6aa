// The run blender (kind 8): a point between two neighbouring locomotion cycles.

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/blenders.h"
#include "lib/prismanim/locomotion.h"
#include "lib/prismanim/mapread.h"
#include "lib/prismanim/memorypool.h"

#include <cmath>
#include <new>

namespace PrismAnim {

namespace {

// Blends two adjacent cycles of a series so that both stay in step. SetCycles hands over the map
// arrays, then SetWeight picks the pair and the mix, binds channels A and B to it and reads their
// timing. An evaluation turns one time into a time in each cycle, reads A, mixes in B when the mix
// is not 0, and then aligns the result to the cycle reached. Pose, velocity and root rotation
// share the bound pair, the mix and the frequency, so a change of weight affects them all.
constexpr size_t kRunPhaseFrames = 4;
constexpr size_t kRunPhaseBegin = 6;
constexpr size_t kRunPhaseFlags = 8;
constexpr size_t kRunPhaseHead = 10;
constexpr u8 kRunPhaseHeadInBegin = 1; // flag bit 0 clear: the first head byte adds to the begin

// A cycle is never longer than a u16 frame count: the match search stops there.
constexpr float kRunMaxMatchFrames = 65536.0f;

FnAnim* ConstructRunBlender(void* block) {
    return new (block) FnRunBlender;
}

// The velocity of a channel at t: evaluated into a whole pose (its output indices may reach any
// float of one), of which the first two floats are the ground velocity.
bool RunChannelVelocity(FnAnim* channel, float t, float* vel) {
    // Zeroed so that a velocity float the channel does not write reads as 0.
    float pose[POSE_FLOATS] = {};
    if (!channel || !channel->EvalVel2D(t, pose)) return false;
    vel[0] = pose[0];
    vel[1] = pose[1];
    return true;
}

} // namespace

const KindOps gRunBlenderOps = {u32(sizeof(FnRunBlender)), ConstructRunBlender, nullptr, nullptr};

FnRunBlender::FnRunBlender() : FnLocomotionBlender(AnimTypeId::RunBlender) {}

FnRunBlender::~FnRunBlender() {
    ReleaseSeries();
    if (mCount != 0) ScratchBuffer::GetScratchBuffer(0)->FreeBuffer();
    MemoryPoolManager::gMemoryManager->DeleteBlockAux(mpExtra);
}

void FnRunBlender::ReleaseSeries() {
    MemoryPoolManager* manager = MemoryPoolManager::gMemoryManager;
    // The channels go before the arrays holding the maps they were made from.
    manager->DeleteFnAnimAux(mpSourceA);
    manager->DeleteFnAnimAux(mpSourceB);
    manager->DeleteFnAnimAux(mpVelocityA);
    manager->DeleteFnAnimAux(mpVelocityB);
    mpSourceA = mpSourceB = mpVelocityA = mpVelocityB = nullptr;
    manager->DeleteBlockAux(mpCycleMaps);
    manager->DeleteBlockAux(mpPhaseMaps);
    manager->DeleteBlockAux(mpVelocityMaps);
    mpCycleMaps = mpPhaseMaps = mpVelocityMaps = nullptr;
    // Not next to any pair of the series, so the next SetWeight sees a change and Rebind builds
    // both channels instead of shifting one.
    mCurrentPair = -100;
}

// The previous series is released before the new pointers are stored, and the new arrays are
// released here in turn. A negative count becomes 0, which makes SetWeight do nothing and
// evaluation fail.
void FnRunBlender::SetCycles(MapArray* cycleMaps, MapArray* phaseMaps, MapArray* velocityMaps, s32 count) {
    ReleaseSeries();
    mpCycleMaps = cycleMaps;
    mpPhaseMaps = phaseMaps;
    mpVelocityMaps = velocityMaps;
    mCount = count > 0 ? count : 0;
}

void FnRunBlender::SetExtraArray(void* block) {
    // Setting the block already held must not delete it.
    if (mpExtra && mpExtra != block) MemoryPoolManager::gMemoryManager->DeleteBlockAux(mpExtra);
    mpExtra = block;
}

void FnRunBlender::ReadTiming(s32 cycle, float& begin, float& half, float& end) const {
    begin = half = end = 0.0f;
    // Pair 0 of a single cycle asks for cycle 1 as its B, which ends here with all times 0.
    if (cycle < 0 || cycle >= mCount) return;
    const AnimMemoryMap* map = mpPhaseMaps ? mpPhaseMaps[cycle].get() : nullptr;
    if (!map || map->GetType() != AnimTypeId::PhaseChan || !AnimBank::IsAccepted(map)) {
        Print("PrismAnim: run blender cycle %d has no phase map; it is timed as 0\n", cycle);
        return;
    }
    // The bank checked the head bytes (at least two) and the samples.
    const u8* m = map->Bytes();
    const u8 head0 = m[kRunPhaseHead], head1 = m[kRunPhaseHead + 1];
    begin = float(MapU16(m, kRunPhaseBegin)) + ((m[kRunPhaseFlags] & kRunPhaseHeadInBegin) ? 0.0f : float(head0));
    // The mean of the two head bytes: 14 and 16 give a half cycle of 15 frames. The end is the
    // last frame's index, so 31 frames give 30.
    half = (float(head0) + float(head1)) * 0.5f;
    end = float(MapU16(m, kRunPhaseFrames)) - 1.0f;
}

// Reuses the channel that the old and new pairs share. Going from pair 2 to 3, old B (cycle 3)
// becomes A and only cycle 4 is made; going back, old A becomes B and only cycle 2 is made. Any
// other jump makes both anew. A cycle outside the series or without a map yields null, which the
// evaluators test for.
void FnRunBlender::Rebind(s32 pair) {
    MemoryPoolManager* manager = MemoryPoolManager::gMemoryManager;
    const auto make = [&](MapArray* maps, s32 i) -> FnAnim* {
        if (!maps || i < 0 || i >= mCount || !maps[i].get()) return nullptr;
        return manager->NewFnAnimAux(maps[i].get());
    };
    const auto shift = [&](MapArray* maps, FnAnim*& a, FnAnim*& b) {
        if (pair == mCurrentPair + 1) {
            manager->DeleteFnAnimAux(a);
            a = b;
            b = make(maps, pair + 1);
        } else if (mCurrentPair == pair + 1) {
            manager->DeleteFnAnimAux(b);
            b = a;
            a = make(maps, pair);
        } else {
            manager->DeleteFnAnimAux(a);
            manager->DeleteFnAnimAux(b);
            a = make(maps, pair);
            b = make(maps, pair + 1);
        }
    };
    shift(mpCycleMaps, mpSourceA, mpSourceB);
    if (mpVelocityMaps) shift(mpVelocityMaps, mpVelocityA, mpVelocityB);
}

void FnRunBlender::SetWeight(float w) {
    if (mCount <= 0) return;
    float mix;
    const s32 pair = PairOf(w, mix);
    mMix = mix;
    if (pair != mCurrentPair) {
        // Rebind compares the new pair with mCurrentPair, so it must run before that is updated.
        Rebind(pair);
        mCurrentPair = pair;
        ReadTiming(pair, mBeginA, mHalfCycleA, mEndA);
        ReadTiming(pair + 1, mBeginB, mHalfCycleB, mEndB);
    }
    UpdateFrequency(mHalfCycleA, mHalfCycleB, mCount >= 2);
}

// Both phases use the same frequency and time, each scaled by its own half cycle, so A and B
// advance by equal shares of a cycle. With halves of 15 and 20, a frequency of 0.1 and u = 10, A
// moves 15 frames and B 20, one half cycle each. The cycle index comes from A alone.
FnRunBlender::Times FnRunBlender::CycleTimes(float t) const {
    const float u = t + mTimeOffset;
    const float phaseA = mBeginA + mFrequency * mHalfCycleA * u;
    const float phaseB = mBeginB + mFrequency * mHalfCycleB * u;
    return {ComputeCycleIdx(phaseA, 0.0f, mEndA), CycleTime(phaseA, 0.0f, mEndA), CycleTime(phaseB, 0.0f, mEndB)};
}

float* FnRunBlender::Prepare() {
    float* scratch = mCount > 0 ? ScratchPose(0) : nullptr;
    if (!scratch) return nullptr;
    // An evaluation before any SetWeight binds the pair for weight 0. The source may still be null
    // afterwards, so callers test it again.
    if (!mpSourceA) SetWeight(0.0f);
    return scratch;
}

bool FnRunBlender::EvalSQT(float t, float* out, const BoneMask*) {
    mLastTime = t;
    float* scratch = Prepare();
    if (!scratch || !mpSourceA) return false;
    const Times times = CycleTimes(t);
    const int bones = mpSkeleton->GetNumBones();
    // Gives bones the cycle does not write their still pose. On a later failure out keeps whatever
    // was written so far.
    mpSkeleton->GetStillPose(out, nullptr);
    if (!mpSourceA->EvalSQT(times.a, out, nullptr)) return false;
    // At mix 0 B is not touched, so a missing neighbour does no harm.
    if (mMix != 0.0f) {
        if (!mpSourceB) return false;
        mpSkeleton->GetStillPose(scratch, nullptr);
        if (!mpSourceB->EvalSQT(times.b, scratch, nullptr)) return false;
        FnPoseBlender::Blend(bones, mMix, out, scratch, out, nullptr);
    }
    AlignCycleBeginEnd(times.cycle);
    AlignRootQ(out);
    return true;
}

bool FnRunBlender::EvalVel2D(float t, float* vel) {
    mLastTime = t;
    if (!mpVelocityMaps) return false;
    if (!Prepare() || !mpVelocityA) return false;
    const Times times = CycleTimes(t);
    if (!BlendVel(times.a, times.b, vel)) return false;
    AlignCycleBeginEnd(times.cycle);
    AlignVel(vel);
    return true;
}

// Works in locals, so vel is written only on success.
bool FnRunBlender::BlendVel(float tA, float tB, float* vel) {
    float a[2], b[2];
    if (!RunChannelVelocity(mpVelocityA, tA, a)) return false;
    if (mMix == 0.0f) {
        vel[0] = a[0];
        vel[1] = a[1];
        return true;
    }
    if (!RunChannelVelocity(mpVelocityB, tB, b)) return false;
    MixVelocities(mMix, a, b, vel);
    return true;
}

bool FnRunBlender::ComputeRootQ(float tA, float tB, COORD4& q) {
    float* scratch = Prepare();
    if (!scratch || !mpSourceA) return false;
    mpSkeleton->GetStillPose(scratch, nullptr);
    if (!mpSourceA->EvalSQT(tA, scratch, nullptr)) return false;
    // Copied out because the same scratch pose is refilled for B below.
    const COORD4 a = {scratch[4], scratch[5], scratch[6], scratch[7]};
    if (mMix == 0.0f) {
        q = a;
        return true;
    }
    if (!mpSourceB) return false;
    mpSkeleton->GetStillPose(scratch, nullptr);
    if (!mpSourceB->EvalSQT(tB, scratch, nullptr)) return false;
    // With a = (0, 0, 0, 1) and b = (0, 0, 0, -1), the same rotation, the dot product is -1 and
    // the result stays a; a plain mix at 0.5 would be all zeros and could not be normalised.
    q = QuatBlendShorter(a, COORD4{scratch[4], scratch[5], scratch[6], scratch[7]}, mMix);
    return true;
}

bool FnRunBlender::BlendFacing(float tA, float tB, float* facing) {
    COORD4 q;
    if (!ComputeRootQ(tA, tB, q)) return false;
    FacingOf(q, facing);
    return true;
}

bool FnRunBlender::FindMatchTime(const MatchPhaseInput& input, float& time) const {
    // One whole blended cycle: halves of 15 and 20 at mix 0.4 give 2 × 17 = 34 frames. A maxTime
    // of 10.5 cuts that to 11, frames 0 to 10.
    float frames = std::trunc(2.0f * (mHalfCycleA + mMix * (mHalfCycleB - mHalfCycleA)));
    if (input.maxTime > 0.0f && input.maxTime < frames) frames = std::trunc(input.maxTime) + 1.0f;
    if (!(frames > 0.0f)) frames = 0.0f; // NaN too
    // Capped before the conversion, since a float too large for int has no defined result.
    if (frames > kRunMaxMatchFrames) frames = kRunMaxMatchFrames;
    const int n = int(frames);
    // The blender's own phase at every frame: it produces none, so each stays 0.
    const auto phaseAt = [](int) { return PhaseValue{0.0f}.phase; };
    time = 0.0f;
    float previous = 0.0f, nearest = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float current = phaseAt(i);
        if (i > 0 && previous <= input.phase && input.phase <= current &&
            (current - previous) * input.direction >= 0.0f) {
            // Interpolates inside the step that brackets the phase: 2 at frame 4, 4 at frame 5 and
            // a wanted 3 give 4.5. Equal phases take the middle, which avoids dividing by 0.
            time = float(i - 1) + (current == previous ? 0.5f : (input.phase - previous) / (current - previous));
            return true;
        }
        const float distance = std::fabs(current - input.phase);
        // The fallback when no step brackets the phase; the strict comparison keeps the earliest
        // of equally near frames.
        if (i == 0 || distance < nearest) {
            nearest = distance;
            time = float(i);
        }
        previous = current;
    }
    return true;
}

} // namespace PrismAnim
