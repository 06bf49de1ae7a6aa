// FnDeltaQ: x, y, z of each rotation stored (15 + 16 + 16-bit keys, 7 + 8 + 8-bit rows) with the
// sign of w, which is rebuilt.

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/deltaquat.h"
#include "lib/prismanim/fndeltaq.h"

#include <new>

namespace PrismAnim {

namespace {

// A key's rotation, w rebuilt.
inline COORD4 KeyRotation(const u8* key) {
    COORD4 q;
    RebuildW(q, DecodeDeltaQKey(key, q));
    return q;
}

// The keys (w rebuilt) and rows of DeltaQ, rows with the physical records in place.
struct DeltaQDecode {
    const u8* physical;
    COORD4 Key(const u8* key, u32 i) const { return KeyRotation(key + 6 * i); }
    COORD4 Row(const u8* row, u32 i) const { return DecodeDeltaQRow(row + 3 * i, physical + 12 * i); }
};

} // namespace

FnDeltaQ::FnDeltaQ() : FnDeltaBlockMap(AnimTypeId::DeltaQ) {}

FnDeltaQ::~FnDeltaQ() {
    Release();
}

void FnDeltaQ::Release() {
    FreeDeltaBuffer(mpBuffer);
    mpBuffer = mpCur = nullptr;
    mSetUp = false;
    mBlockBytes = -1;
}

void FnDeltaQ::SetAnimMemoryMap(const AnimMemoryMap* map) {
    Release();
    FnDeltaBlockMap::SetAnimMemoryMap(map);
    mCurFrame = -1;
}

// At the first evaluation: the buffer of current rotations. A refusal is reported once.
bool FnDeltaQ::SetUp() {
    if (!mSetUp) {
        mSetUp = true;
        mBlockBytes = int(mView.blocks.blockBytes);
        if (mView.numElements) {
            mpBuffer = static_cast<COORD4*>(
                NewDeltaBuffer(sizeof(COORD4) * mView.numElements, "the buffer of a DeltaQ map"));
            mpCur = mpBuffer;
        }
    }
    return mView.numElements == 0 || mpCur;
}

bool FnDeltaQ::EvalSQT(float t, float* pose, const BoneMask* mask) {
    return mask ? Evaluate<Masked>(t, pose, mask) : Evaluate<Unmasked>(t, pose, nullptr);
}

bool FnDeltaQ::EvalSQTMasked(float t, const BoneMask* mask, float* pose) {
    return mask ? Evaluate<Masked>(t, pose, mask) : Evaluate<Unmasked>(t, pose, nullptr);
}

template <typename M> bool FnDeltaQ::Evaluate(float t, float* pose, const BoneMask* mask) {
    if (!mView.Bound() || !SetUp()) return false;
    const u32 n = mView.numElements;
    if (n) {
        const u32 shift = mView.shift;
        const DeltaTime at = FindDeltaFrame(t, mView.numFrames, mView.keyTimes, mCurFrame);
        const int f = at.frame;
        const int block = f >> shift;
        const int v = f & ((1 << shift) - 1);
        // Read once: the stores into the pose could otherwise make the compiler reload them.
        const u8* bones = mView.indices;
        const u8* physical = mView.physical;
        COORD4* cur = mpCur;
        auto walk = MakeRotationWalk(M{}, mView, cur, mask, DeltaQDecode{physical});
        if (WalkDeltaBlock(mCurFrame, f, shift, true, gReverseDeltaSumEnabled != 0, walk)) {
            // Rows applied end on a row (a block's first frame is always a fresh key): its sign bit.
            const u8* row = mView.blocks.Row(block, v - 1);
            for (u32 i = 0; i < n; ++i)
                if (Selected(M{}, mask, bones[i])) RebuildW(cur[i], DeltaQRowSign(row + 3 * i));
        }
        mCurFrame = f;
        if (at.interpolate) {
            const bool inBlock = NextInBlock(f, shift);
            const u8* next = inBlock ? mView.blocks.Row(block, v) : mView.blocks.Key((f + 1) >> shift);
            for (u32 i = 0; i < n; ++i) {
                const u32 bone = bones[i];
                if (!Selected(M{}, mask, bone)) continue;
                COORD4 b;
                if (inBlock) {
                    b = cur[i];
                    AddQuat(b, DecodeDeltaQRow(next + 3 * i, physical + 12 * i));
                    RebuildW(b, DeltaQRowSign(next + 3 * i));
                } else {
                    b = KeyRotation(next + 6 * i);
                }
                COORD4 q = QuatLerp(cur[i], b, at.frac);
                QuatNormalise(q);
                PutRotation(pose, bone, q);
            }
            ++(inBlock ? gDeltaDecodeCounts.rows : gDeltaDecodeCounts.keys);
        } else {
            for (u32 i = 0; i < n; ++i)
                if (Selected(M{}, mask, bones[i])) PutRotation(pose, bones[i], cur[i]);
        }
    }
    for (u32 j = 0; j < mView.numConst; ++j) {
        const u32 bone = mView.constIndices[j];
        if (Selected(M{}, mask, bone)) PutRotation(pose, bone, KeyRotation(mView.constValues + 6 * j));
    }
    // A masked evaluation leaves the unmasked bones behind: the next one starts from a key.
    if (M::value) mCurFrame = -1;
    return true;
}

namespace {
FnAnim* Construct_deltaq(void* block) {
    return new (block) FnDeltaQ;
}
} // namespace

const KindOps gDeltaQOps = {u32(sizeof(FnDeltaQ)), Construct_deltaq, CheckDeltaMap, nullptr};

} // namespace PrismAnim
