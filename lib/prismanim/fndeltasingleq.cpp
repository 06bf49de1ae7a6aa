// FnDeltaSingleQ: each bone turns about one axis (an 8-bit key and 4-bit rows of the axis
// component and w) between two fixed rotations.

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/deltaquat.h"
#include "lib/prismanim/fndeltaq.h"

#include <new>

namespace PrismAnim {

namespace {

inline void AddDelta(COORD4& q, int axis, const SingleQDelta& d) {
    AxisComponent(q, axis) += d.axis;
    q.w += d.w;
}

inline void SubDelta(COORD4& q, int axis, const SingleQDelta& d) {
    AxisComponent(q, axis) -= d.axis;
    q.w -= d.w;
}

} // namespace

template <typename M> struct SingleQWalk {
    FnDeltaSingleQ& a;
    const BoneMask* mask;

    bool Sel(u32 i) const { return Selected(M{}, mask, a.mView.indices[i]); }
    const u8* Physical(u32 i) const { return a.mView.physical + 14 * i; }

    void Key(int block) {
        const u8* key = a.mView.blocks.Key(block);
        for (u32 i = 0; i < a.mView.numElements; ++i)
            if (Sel(i)) a.mpCur[i] = DecodeSingleQKey(key + 2 * i, SingleQAxis(Physical(i)));
    }
    void AddRows(int block, int first, int end) {
        for (u32 i = 0; i < a.mView.numElements; ++i) {
            if (!Sel(i)) continue;
            const int axis = SingleQAxis(Physical(i));
            for (int r = first; r < end; ++r)
                AddDelta(a.mpCur[i], axis, DecodeSingleQRow(a.mView.blocks.Row(block, r)[i], Physical(i)));
        }
    }
    void SubRows(int block, int first, int end) {
        for (u32 i = 0; i < a.mView.numElements; ++i) {
            if (!Sel(i)) continue;
            const int axis = SingleQAxis(Physical(i));
            for (int r = first; r-- > end;)
                SubDelta(a.mpCur[i], axis, DecodeSingleQRow(a.mView.blocks.Row(block, r)[i], Physical(i)));
        }
    }
};

FnDeltaSingleQ::FnDeltaSingleQ() : FnDeltaBlockMap(AnimTypeId::DeltaSingleQ) {}

FnDeltaSingleQ::~FnDeltaSingleQ() {
    Release();
}

void FnDeltaSingleQ::Release() {
    FreeDeltaBuffer(mpBuffer);
    FreeDeltaBuffer(mpPre);
    FreeDeltaBuffer(mpPost);
    mpBuffer = mpCur = mpPre = mpPost = mpTurn = nullptr;
    mSetUp = false;
    mBlockBytes = -1;
}

void FnDeltaSingleQ::SetAnimMemoryMap(const AnimMemoryMap* map) {
    Release();
    FnDeltaBlockMap::SetAnimMemoryMap(map);
    mCurFrame = -1;
}

// At the first evaluation: the current quaternions, each bone's fixed rotations (their sines and
// cosines taken once) and the two products an output is made of. A refusal is reported once.
bool FnDeltaSingleQ::SetUp() {
    if (!mSetUp) {
        mSetUp = true;
        mBlockBytes = int(mView.blocks.blockBytes);
        const u32 n = mView.numElements;
        if (n) {
            const u32 bytes = sizeof(COORD4) * n;
            mpBuffer = static_cast<COORD4*>(NewDeltaBuffer(bytes, "the buffer of a DeltaSingleQ map"));
            mpPre = static_cast<COORD4*>(NewDeltaBuffer(bytes, "the fixed rotations of a DeltaSingleQ map"));
            mpPost = static_cast<COORD4*>(NewDeltaBuffer(3 * bytes, "the fixed rotations of a DeltaSingleQ map"));
            if (!mpBuffer || !mpPre || !mpPost) {
                Release();
                mSetUp = true;
                return false;
            }
            mpCur = mpBuffer;
            mpTurn = mpPost + n;
            for (u32 i = 0; i < n; ++i) {
                const u8* ph = mView.physical + 14 * i;
                SingleQFixedRotations(ph, mpPre[i], mpPost[i]);
                COORD4 axis{0.0f, 0.0f, 0.0f, 0.0f};
                AxisComponent(axis, SingleQAxis(ph)) = 1.0f;
                mpTurn[2 * i] = QuatMul(QuatMul(mpPost[i], axis), mpPre[i]);
                mpTurn[2 * i + 1] = QuatMul(mpPost[i], mpPre[i]);
            }
        }
    }
    return mView.numElements == 0 || mpCur;
}

bool FnDeltaSingleQ::EvalSQT(float t, float* pose, const BoneMask* mask) {
    return mask ? Evaluate<Masked>(t, pose, mask) : Evaluate<Unmasked>(t, pose, nullptr);
}

bool FnDeltaSingleQ::EvalSQTMasked(float t, const BoneMask* mask, float* pose) {
    return mask ? Evaluate<Masked>(t, pose, mask) : Evaluate<Unmasked>(t, pose, nullptr);
}

template <typename M> bool FnDeltaSingleQ::Evaluate(float t, float* pose, const BoneMask* mask) {
    if (!mView.Bound() || !SetUp()) return false;
    const u32 n = mView.numElements;
    if (n == 0) return true;
    const u32 shift = mView.shift;
    const DeltaTime at = FindDeltaFrame(t, mView.numFrames, mView.keyTimes, mCurFrame);
    const int f = at.frame;
    SingleQWalk<M> walk{*this, mask};
    // Backward steps always reload the key, and a block's first frame only when the block changes.
    WalkDeltaBlock(mCurFrame, f, shift, false, false, walk);
    mCurFrame = f; // for every bone, masked or not: one cache serves both evaluations
    const bool inBlock = NextInBlock(f, shift);
    const u8* next = nullptr;
    if (at.interpolate) {
        next = inBlock ? mView.blocks.Row(f >> shift, f & ((1 << shift) - 1)) : mView.blocks.Key((f + 1) >> shift);
        ++(inBlock ? gDeltaDecodeCounts.rows : gDeltaDecodeCounts.keys);
    }
    const u8* bones = mView.indices;
    const COORD4* cur = mpCur;
    const COORD4* turn = mpTurn;
    for (u32 i = 0; i < n; ++i) {
        const u32 bone = bones[i];
        if (!Selected(M{}, mask, bone)) continue;
        COORD4 q = cur[i];
        if (next) {
            const u8* ph = walk.Physical(i);
            const int axis = SingleQAxis(ph);
            COORD4 b = q;
            if (inBlock)
                AddDelta(b, axis, DecodeSingleQRow(next[i], ph));
            else
                b = DecodeSingleQKey(next + 2 * i, axis);
            q = QuatLerp(q, b, at.frac);
            QuatNormalise(q);
        }
        // post ⊗ q ⊗ pre, the product being linear in q's two components. The two components
        // off the axis are exact zeros (keys set them, rows and interpolation keep them), so the
        // axis component is their sum with it.
        const float a = q.x + q.y + q.z;
        const COORD4& ta = turn[2 * i];
        const COORD4& tw = turn[2 * i + 1];
        PutRotation(pose, bone, {a * ta.x + q.w * tw.x, a * ta.y + q.w * tw.y, a * ta.z + q.w * tw.z,
                                 a * ta.w + q.w * tw.w});
    }
    return true;
}

namespace {
FnAnim* Construct_deltasingleq(void* block) {
    return new (block) FnDeltaSingleQ;
}
} // namespace

const KindOps gDeltaSingleQOps = {u32(sizeof(FnDeltaSingleQ)), Construct_deltasingleq, CheckDeltaMap, nullptr};

} // namespace PrismAnim
