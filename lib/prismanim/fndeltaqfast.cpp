// FnDeltaQFast: 12-bit keys and 6-bit rows of all four rotation components, with a current and a
// next frame kept decoded.

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/deltaquat.h"
#include "lib/prismanim/fndeltaq.h"

#include <cstring>
#include <new>
#include <utility>

namespace PrismAnim {

namespace {

// The keys and rows of DeltaQFast, rows with the dequantised physical records.
struct QFastDecode {
    const QFastPhysical* physical;
    // A key is four 12-bit components, 48 bits, so bone i starts at byte 6 * i; bone 5 reads from
    // byte 30.
    COORD4 Key(const u8* key, u32 i) const { return DecodeQFastKey(key + 6 * i); }
    // A row is four 6-bit components, 24 bits, hence 3 bytes per bone; bone 5 reads from byte 15.
    COORD4 Row(const u8* row, u32 i) const { return DecodeQFastRow(row + 3 * i, physical[i]); }
};

} // namespace

FnDeltaQFast::FnDeltaQFast() : FnDeltaBlockMap(AnimTypeId::DeltaQFast) {}

FnDeltaQFast::~FnDeltaQFast() {
    Release();
}

void FnDeltaQFast::Release() {
    // One free is enough because both value buffers lie in the same block, behind the physical
    // records.
    FreeDeltaBuffer(mpPhysical);
    mpPhysical = nullptr;
    mpBufferA = mpBufferB = mpCur = mpNext = nullptr;
    mBlockBytes = -1;
}

void FnDeltaQFast::SetAnimMemoryMap(const AnimMemoryMap* map) {
    // The old buffers are sized for the old map's bone count, so they go before the view changes.
    Release();
    FnDeltaBlockMap::SetAnimMemoryMap(map);
    mCurFrame = mNextFrame = -1;
    mpLastMask = nullptr;
    if (!mView.Bound()) return;
    mBlockBytes = int(mView.blocks.blockBytes);
    const u32 n = mView.numElements;
    // A map with constant bones only needs no buffers and still evaluates.
    if (n == 0) return;
    // Per bone the two value buffers take 2 * 16 bytes, which leaves 32 for its QFastPhysical;
    // that record must not outgrow them. Ten bones take 640 bytes.
    void* block = NewDeltaBuffer(64 * n, "the buffers of a DeltaQFast map");
    // mpPhysical stays null here, which makes every later evaluation of this map answer false.
    if (!block) return;
    mpPhysical = static_cast<QFastPhysical*>(block);
    mpBufferA = reinterpret_cast<COORD4*>(mpPhysical + n);
    mpBufferB = mpBufferA + n;
    mpCur = mpBufferA;
    mpNext = mpBufferB;
    for (u32 i = 0; i < n; ++i)
        mpPhysical[i] = DecodeQFastPhysical(mView.physical + 16 * i);
}

bool FnDeltaQFast::EvalSQT(float t, float* pose, const BoneMask* mask) {
    return mask ? Evaluate<Masked>(t, pose, mask) : Evaluate<Unmasked>(t, pose, nullptr);
}

bool FnDeltaQFast::EvalSQTMask(float t, float* pose, const BoneMask* mask) {
    return mask ? Evaluate<Masked>(t, pose, mask) : Evaluate<Unmasked>(t, pose, nullptr);
}

// Brings the next buffer to frame + 1: the current values plus the row that leads there, or the
// next block's key.
template <typename M> void FnDeltaQFast::UpdateNextQs(int frame, const BoneMask* mask) {
    // Still valid from an earlier evaluation; a change of mask has reset mNextFrame, so the buffer
    // was filled for the same selection.
    if (mNextFrame == frame + 1) return;
    const u32 n = mView.numElements;
    const u32 shift = mView.shift;
    if (NextInBlock(frame, shift)) {
        // Row v of a block leads from its frame v to v + 1. With a shift of 4, frame 20 is frame 4
        // of block 1, so Row(1, 4) gives frame 21, while frame 31 needs Key(2).
        const u8* row = mView.blocks.Row(frame >> shift, frame & ((1 << shift) - 1));
        for (u32 i = 0; i < n; ++i) {
            // Bones outside the mask keep stale values in the buffer, so nothing may read them
            // until the cache restarts.
            if (!Selected(M{}, mask, mView.indices[i])) continue;
            COORD4 q = mpCur[i];
            AddQuat(q, DecodeQFastRow(row + 3 * i, mpPhysical[i]));
            mpNext[i] = q;
        }
        ++gDeltaDecodeCounts.rows;
    } else {
        const u8* key = mView.blocks.Key((frame + 1) >> shift);
        for (u32 i = 0; i < n; ++i)
            if (Selected(M{}, mask, mView.indices[i])) mpNext[i] = DecodeQFastKey(key + 6 * i);
        ++gDeltaDecodeCounts.keys;
    }
    mNextFrame = frame + 1;
}

template <typename M> bool FnDeltaQFast::Evaluate(float t, float* pose, const BoneMask* mask) {
    const u32 n = mView.numElements;
    if (!mView.Bound() || (n && !mpPhysical)) return false;
    // A change of mask (or between masked and unmasked) restarts the cache.
    const BoneMask* restart = M::value ? mask : nullptr;
    if (restart != mpLastMask) {
        mpLastMask = restart;
        // Frames are never negative, so -1 matches neither buffer and the walk has to start from a
        // key.
        mCurFrame = mNextFrame = -1;
    }
    if (n) {
        const DeltaTime at = FindDeltaFrame(t, mView.numFrames, mView.keyTimes, mCurFrame);
        const int f = at.frame;
        if (mNextFrame == f) {
            // With frame 4 current and 5 next, reaching 5 swaps the pointers: 5 becomes current
            // and 4 stays as the other buffer's frame, ready for a step back.
            std::swap(mpCur, mpNext);
            mNextFrame = mCurFrame;
        } else {
            if (mCurFrame == f + 1) { // one step back: what we hold becomes the next frame
                // Copied before the walk overwrites mpCur. Going from frame 7 to 6.5 keeps 7 as
                // the next frame, so the interpolation below decodes nothing for it.
                std::memcpy(mpNext, mpCur, sizeof(COORD4) * n);
                mNextFrame = mCurFrame;
            }
            auto walk = MakeRotationWalk(M{}, mView, mpCur, mask, QFastDecode{mpPhysical});
            // The result is ignored because w is stored and summed like the other components, so
            // nothing is rebuilt after rows.
            WalkDeltaBlock(mCurFrame, f, mView.shift, !M::value, gReverseDeltaSumEnabled != 0, walk);
        }
        mCurFrame = f;
        const u8* bones = mView.indices;
        const COORD4* cur = mpCur;
        if (at.interpolate) {
            UpdateNextQs<M>(f, mask);
            const COORD4* next = mpNext;
            for (u32 i = 0; i < n; ++i)
                if (Selected(M{}, mask, bones[i])) PutRotation(pose, bones[i], QuatLerp(cur[i], next[i], at.frac));
        } else {
            for (u32 i = 0; i < n; ++i)
                if (Selected(M{}, mask, bones[i])) PutRotation(pose, bones[i], cur[i]);
        }
    }
    // Constant bones are stored in the 6-byte key format and decoded at each evaluation, even when
    // the map has no animated bones.
    for (u32 j = 0; j < mView.numConst; ++j) {
        const u32 bone = mView.constIndices[j];
        if (Selected(M{}, mask, bone)) PutRotation(pose, bone, DecodeQFastKey(mView.constValues + 6 * j));
    }
    return true;
}

namespace {
FnAnim* Construct_deltaqfast(void* block) {
    return new (block) FnDeltaQFast;
}
} // namespace

// The size must be that of the class the constructor places, since the object is built inside a
// block it is handed.
const KindOps gDeltaQFastOps = {u32(sizeof(FnDeltaQFast)), Construct_deltaqfast, CheckDeltaMap, nullptr};

} // namespace PrismAnim
