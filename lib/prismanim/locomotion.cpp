// What the run and turn blenders share: cycle wrapping and counting, the pair and mix of a
// weight, the phase-keeping frequency, the carried yaw, and velocity mixing.

#include "lib/prismanim/locomotion.h"

#include <cmath>

namespace PrismAnim {

namespace {

// Cycle indices are kept well inside an int, however far a time runs.
constexpr float kLocomotionMaxCycles = float(1 << 30);

// The rotation about the vertical (y) that turns facing a into facing b, reversed when asked.
// Facings that are not directions (length 0) give no turn.
COORD4 LocomotionYawBetween(const float* a, const float* b, bool reverse) {
    const float lengths = std::sqrt((a[0] * a[0] + a[1] * a[1]) * (b[0] * b[0] + b[1] * b[1]));
    const float c = lengths > 0.0f ? (a[0] * b[0] + a[1] * b[1]) / lengths : 1.0f;
    // Rounding may push the cosine just past ±1; the half-angle terms must stay real.
    float h = (c + 1.0f) * 0.5f;
    h = h < 0.0f ? 0.0f : h > 1.0f ? 1.0f : h;
    const float hc = std::sqrt(h);
    float hs = std::sqrt(1.0f - h);
    if (a[0] * b[1] - a[1] * b[0] > 0.0f) hs = -hs;
    if (reverse) hs = -hs;
    return {0.0f, hs, 0.0f, hc};
}

} // namespace

float FnLocomotionBlender::CycleTime(float t, float b, float e) {
    const float period = e - b;
    if (!(period > 0.0f)) return t < b ? b : t > e ? e : t;
    if (t < b) return e - std::fmod(b - t, period);
    if (t >= e) return b + std::fmod(t - e, period);
    return t;
}

int FnLocomotionBlender::ComputeCycleIdx(float t, float b, float e) {
    const float period = e - b;
    if (!(period > 0.0f)) return 0;
    float n;
    if (t < b)
        n = std::trunc((b - t) / period);
    else if (t >= e)
        n = std::trunc((t - e) / period) + 1.0f;
    else
        return 0;
    return n < kLocomotionMaxCycles ? int(n) : int(kLocomotionMaxCycles);
}

s32 FnLocomotionBlender::PairOf(float w, float& mix) const {
    if (mCount < 2) {
        mix = 0.0f;
        return 0;
    }
    float whole = std::trunc(w);
    const float last = float(mCount - 2);
    if (!(whole >= 0.0f)) whole = 0.0f; // NaN too
    if (whole > last) whole = last;
    mix = w - whole;
    return s32(whole);
}

void FnLocomotionBlender::UpdateFrequency(float periodA, float periodB, bool hasB) {
    if (periodA == 0.0f || (hasB && periodB == 0.0f)) return;
    float f = (1.0f - mMix) / periodA;
    if (hasB) f += mMix / periodB;
    if (!std::isfinite(f) || f == 0.0f) return;
    const float offset = mFrequency / f * (mLastTime + mTimeOffset) - mLastTime;
    if (!std::isfinite(offset)) return;
    mTimeOffset = offset;
    mFrequency = f;
}

float* FnLocomotionBlender::ScratchPose(int index) const {
    if (!mpSkeleton) return nullptr;
    const ScratchBuffer* s = ScratchBuffer::GetScratchBuffer(index);
    const u32 need = u32(mpSkeleton->GetNumBones()) * SQT_FLOATS * u32(sizeof(float));
    return s && s->mpBuffer && s->mSize >= need ? static_cast<float*>(s->mpBuffer) : nullptr;
}

bool FnLocomotionBlender::AlignCycleBeginEnd(int cycle) {
    if (!mAlignStarted) {
        // Starting counts as no step: the clip begins facing as authored.
        mAlignStarted = 1;
        mLastCycleIndex = cycle;
        mAlignment = kQuatIdentity;
        return false;
    }
    if (cycle == mLastCycleIndex) return false;
    float a[2], b[2];
    if (BeginFacing(a) && EndFacing(b))
        mAlignment = QuatMul(LocomotionYawBetween(a, b, cycle == mLastCycleIndex - 1), mAlignment);
    mLastCycleIndex = cycle;
    return true;
}

void FnLocomotionBlender::AlignRootQ(float* sqt) const {
    const COORD4 q = QuatMul(mAlignment, COORD4{sqt[4], sqt[5], sqt[6], sqt[7]});
    sqt[4] = q.x;
    sqt[5] = q.y;
    sqt[6] = q.z;
    sqt[7] = q.w;
}

void FnLocomotionBlender::AlignVel(float* vel) const {
    // v' = q v q*, for v = (x, 0, z): v + w t + u x t with t = 2 (u x v).
    const COORD4& q = mAlignment;
    const float x = vel[0], z = vel[1];
    const float tx = 2.0f * (q.y * z), ty = 2.0f * (q.z * x - q.x * z), tz = 2.0f * (-q.y * x);
    vel[0] = x + q.w * tx + (q.y * tz - q.z * ty);
    vel[1] = z + q.w * tz + (q.x * ty - q.y * tx);
}

void FnLocomotionBlender::FacingOf(const COORD4& q, float* facing) {
    facing[0] = 2.0f * (q.x * q.y - q.w * q.z);
    facing[1] = 2.0f * (q.y * q.z + q.w * q.x);
}

void FnLocomotionBlender::MixVelocities(float mix, const float* a, const float* b, float* vel) {
    const float x = (1.0f - mix) * a[0] + mix * b[0];
    const float z = (1.0f - mix) * a[1] + mix * b[1];
    const float length = std::sqrt(x * x + z * z);
    if (length == 0.0f) {
        vel[0] = x;
        vel[1] = z;
        return;
    }
    const float speed = (1.0f - mix) * std::sqrt(a[0] * a[0] + a[1] * a[1]) + mix * std::sqrt(b[0] * b[0] + b[1] * b[1]);
    vel[0] = x * speed / length;
    vel[1] = z * speed / length;
}

} // namespace PrismAnim
