// FnDeltaF3 and FnDeltaF1: 16-bit keys and 8-bit rows of W floats per channel, with a current and
// a next frame kept decoded.

#include "lib/prismanim/fndeltaf.h"

#include "lib/prismanim/animkinds.h"

#include <cstring>
#include <new>
#include <utility>

namespace PrismAnim {

namespace {

// The physical record of a channel: f32 key minimum[W], f32 key range[W], u16 row minimum[W]
// (signed units), u16 row range[W] (unit ranges).
template <int W> typename FnDeltaFloat<W>::Decoded DecodePhysical(const u8* p) {
    // The four arrays start at bytes 0, 4W, 8W and 10W: for W = 3, component 1 is read at 4, 16,
    // 26 and 32. Row minimum and step are multiplied by the key range here, so that at playback a
    // stored byte b needs only rowMinimum + b * rowStep.
    typename FnDeltaFloat<W>::Decoded d;
    for (int c = 0; c < W; ++c) {
        const float keyRange = load_be_f32(p + 4 * (W + c));
        d.keyMinimum[c] = load_be_f32(p + 4 * c);
        d.keyStep[c] = keyRange * kStep16;
        d.rowMinimum[c] = (float(load_be_u16(p + 8 * W + 2 * c)) * kUnit16 - 1.0f) * keyRange;
        d.rowStep[c] = (float(load_be_u16(p + 10 * W + 2 * c)) * kUnit16 * keyRange) * kStep8;
    }
    return d;
}

inline u32 OutputIndex(const u8* indices, u32 i) {
    return load_be_u16(indices + 2 * size_t(i));
}

inline bool ChannelSelected(const BoneMask* mask, u32 index) {
    return mask->Test(int(index / SQT_FLOATS));
}

template <typename M> inline bool Wanted(M, const BoneMask* mask, const u8* indices, u32 i) {
    // Decided at compile time: the unmasked walk never reads mask, which is null there.
    if constexpr (M::value)
        return ChannelSelected(mask, OutputIndex(indices, i));
    else
        return true;
}

} // namespace

// The block walk over a channel's values: keys decoded afresh, rows added or subtracted in their
// stored order, for the channels the mask selects (all without one).
template <int W, typename M> struct FloatWalk {
    using Decoded = typename FnDeltaFloat<W>::Decoded;
    static constexpr int S = FnDeltaFloat<W>::kStride;
    const DeltaMapView& view;
    float* cur;
    const Decoded* decoded;
    const BoneMask* mask;

    // Sets each value outright, whatever cur held before, so a walk can begin at a key. The source
    // is packed W to a channel while cur is spaced by S: for W = 3, channel 2 reads from key entry
    // 6 and writes from cur[8].
    void Key(int block) {
        const u8* key = view.blocks.Key(block);
        const u32 n = view.numElements;
        for (u32 i = 0; i < n; ++i) {
            if (!Wanted(M{}, mask, view.indices, i)) continue;
            const Decoded& d = decoded[i];
            for (int c = 0; c < W; ++c)
                cur[S * i + c] = d.keyMinimum[c] + float(load_be_u16(key + 2 * (W * i + c))) * d.keyStep[c];
        }
    }
    template <bool Add> void Rows(int block, int first, int end) {
        const u32 n = view.numElements;
        // Adding reads rows first to end - 1; subtracting steps down before it reads, from first -
        // 1 to end. AddRows(b, 3, 5) applies rows 3 and 4, and SubRows(b, 5, 3) takes off rows 4
        // and 3. The loop stops only on equality, so first must not lie beyond end in its
        // direction.
        for (int k = first; k != end;) {
            const u8* row = view.blocks.Row(block, Add ? k++ : --k);
            for (u32 i = 0; i < n; ++i) {
                if (!Wanted(M{}, mask, view.indices, i)) continue;
                const Decoded& d = decoded[i];
                for (int c = 0; c < W; ++c) {
                    const float delta = d.rowMinimum[c] + float(row[W * i + c]) * d.rowStep[c];
                    if constexpr (Add)
                        cur[S * i + c] += delta;
                    else
                        cur[S * i + c] -= delta;
                }
            }
        }
    }
    void AddRows(int block, int first, int end) { Rows<true>(block, first, end); }
    void SubRows(int block, int first, int end) { Rows<false>(block, first, end); }
};

template <int W> FnDeltaFloat<W>::~FnDeltaFloat() {
    Release();
}

// mpCur and mpNext only alias buffers A and B, so they are cleared, not freed. A null mpCur is
// also what makes InitBuffersAsRequired build the buffers again.
template <int W> void FnDeltaFloat<W>::Release() {
    FreeDeltaBuffer(mpBufferA);
    FreeDeltaBuffer(mpBufferB);
    FreeDeltaBuffer(mpDecoded);
    FreeDeltaBuffer(mpOutputs);
    mpOutputs = nullptr;
    mpBufferA = mpBufferB = mpCur = mpNext = nullptr;
    mpDecoded = nullptr;
}

template <int W> void FnDeltaFloat<W>::SetAnimMemoryMap(const AnimMemoryMap* map) {
    // The buffers are sized and decoded for one map's channels, so they go with it; the next
    // evaluation makes new ones.
    Release();
    FnDeltaBlockMap::SetAnimMemoryMap(map);
    mCurFrame = mNextFrame = -1;
    mpLastMask = nullptr;
}

template <int W> bool FnDeltaFloat<W>::InitBuffersAsRequired() {
    if (!mView.Bound()) return false;
    const u32 n = mView.numElements;
    // mpCur is set only after the whole set is built, so it marks readiness. A map with no
    // animated channels passes without buffers, and Evaluate then writes just its constants.
    if (mpCur || n == 0) return true;
    const char* what = W == 3 ? "the buffers of a DeltaF3 map" : "the buffers of a DeltaF1 map";
    mpBufferA = static_cast<float*>(NewDeltaBuffer(u32(sizeof(float) * kStride * n), what));
    mpBufferB = static_cast<float*>(NewDeltaBuffer(u32(sizeof(float) * kStride * n), what));
    mpDecoded = static_cast<Decoded*>(NewDeltaBuffer(u32(sizeof(Decoded) * n), what));
    mpOutputs = static_cast<u16*>(NewDeltaBuffer(u32(sizeof(u16) * n), what));
    // All or nothing: one failure gives back the others, and the next evaluation tries again.
    if (!mpBufferA || !mpBufferB || !mpDecoded || !mpOutputs) {
        Release();
        return false;
    }
    // The fourth float of a triple is never decoded; clearing the buffers keeps it defined.
    std::memset(mpBufferA, 0, sizeof(float) * kStride * n);
    std::memset(mpBufferB, 0, sizeof(float) * kStride * n);
    const u32 physicalBytes = mView.format->physicalBytes;
    for (u32 i = 0; i < n; ++i) {
        mpDecoded[i] = DecodePhysical<W>(mView.physical + size_t(physicalBytes) * i);
        mpOutputs[i] = u16(OutputIndex(mView.indices, i));
    }
    mpCur = mpBufferA;
    mpNext = mpBufferB;
    mCurFrame = mNextFrame = -1;
    return true;
}

template <int W> bool FnDeltaFloat<W>::EvalSQT(float t, float* pose, const BoneMask* mask) {
    // The mask becomes a template argument once here, so the unmasked loops carry no test per
    // channel.
    return mask ? Evaluate<Masked>(t, pose, mask) : Evaluate<Unmasked>(t, pose, nullptr);
}

template <int W> bool FnDeltaFloat<W>::EvalSQTMask(float t, float* pose, const BoneMask* mask) {
    return mask ? Evaluate<Masked>(t, pose, mask) : Evaluate<Unmasked>(t, pose, nullptr);
}

template <int W> bool FnDeltaFloat<W>::EvalWeights(float t, float* out) {
    return Evaluate<Unmasked>(t, out, nullptr);
}

template <int W> bool FnDeltaFloat<W>::EvalVel2D(float t, float* out) {
    return Evaluate<Unmasked>(t, out, nullptr);
}

// Brings the next buffer to frame + 1: the current values plus the row that leads there, or the
// next block's key.
template <int W> template <typename M> void FnDeltaFloat<W>::UpdateNext(int frame, const BoneMask* mask) {
    // mpCur must already hold frame. At further times inside the same tick the next buffer is
    // already right and nothing is decoded.
    if (mNextFrame == frame + 1) return;
    const u32 n = mView.numElements;
    const u32 shift = mView.shift;
    const u8* indices = mView.indices;
    const Decoded* decoded = mpDecoded;
    const float* cur = mpCur;
    float* next = mpNext;
    // With a shift of 4, frame 18 is in block 1 and that block's row 2 leads to frame 19; frame 31
    // ends the block, so frame 32 comes from block 2's key.
    if (NextInBlock(frame, shift)) {
        const u8* row = mView.blocks.Row(frame >> shift, frame & ((1 << shift) - 1));
        for (u32 i = 0; i < n; ++i) {
            if (!Wanted(M{}, mask, indices, i)) continue;
            const Decoded& d = decoded[i];
            for (int c = 0; c < W; ++c)
                next[kStride * i + c] = cur[kStride * i + c] + (d.rowMinimum[c] + float(row[W * i + c]) * d.rowStep[c]);
        }
        ++gDeltaDecodeCounts.rows;
    } else {
        FloatWalk<W, M>{mView, next, decoded, mask}.Key((frame + 1) >> shift);
        ++gDeltaDecodeCounts.keys;
    }
    mNextFrame = frame + 1;
}

template <int W> template <typename M> bool FnDeltaFloat<W>::Evaluate(float t, float* pose, const BoneMask* mask) {
    if (!InitBuffersAsRequired()) return false;
    // A change of mask (or between masked and unmasked) restarts the cache.
    const BoneMask* restart = M::value ? mask : nullptr;
    // Masked decoding leaves unselected channels at older values, so both buffers are disowned
    // when the mask pointer changes.
    if (restart != mpLastMask) {
        mpLastMask = restart;
        mCurFrame = mNextFrame = -1;
    }
    const u32 n = mView.numElements;
    const u16* outputs = mpOutputs;
    if (n) {
        const DeltaTime at = FindDeltaFrame(t, mView.numFrames, mView.keyTimes, mCurFrame);
        const int f = at.frame;
        // Playing forward by one frame needs no walk: with frame 7 in cur and 8 in next, t = 8.25
        // swaps them. The next buffer then holds the old frame 7, so its number is dropped and
        // UpdateNext fills it with frame 9.
        if (mNextFrame == f) {
            std::swap(mpCur, mpNext);
            mNextFrame = -1;
        } else {
            // Other frames are reached by walking mpCur. mNextFrame is left alone, since the next
            // buffer holds whole values, not differences, and stays right for its frame wherever
            // cur goes.
            FloatWalk<W, M> walk{mView, mpCur, mpDecoded, mask};
            WalkDeltaBlock(mCurFrame, f, mView.shift, !M::value, gReverseDeltaSumEnabled != 0, walk);
        }
        mCurFrame = f;
        const float* cur = mpCur;
        if (at.interpolate) {
            UpdateNext<M>(f, mask);
            const float* next = mpNext;
            const float frac = at.frac;
            for (u32 i = 0; i < n; ++i) {
                const u32 index = outputs[i];
                if (M::value && !ChannelSelected(mask, index)) continue;
                for (int c = 0; c < W; ++c) {
                    // With a = 2, a next value of 4 and frac = 0.25 this writes 2.5.
                    const float a = cur[kStride * i + c];
                    pose[index + c] = a + frac * (next[kStride * i + c] - a);
                }
            }
        } else {
            for (u32 i = 0; i < n; ++i) {
                const u32 index = outputs[i];
                if (M::value && !ChannelSelected(mask, index)) continue;
                for (int c = 0; c < W; ++c)
                    pose[index + c] = cur[kStride * i + c];
            }
        }
    }
    // Constants need no buffer and are read from the map at each evaluation, because pose is the
    // caller's and may differ from call to call. For W = 3, component 1 of constant 2 lies at byte
    // 28.
    for (u32 j = 0; j < mView.numConst; ++j) {
        const u32 index = OutputIndex(mView.constIndices, j);
        if (M::value && !ChannelSelected(mask, index)) continue;
        for (int c = 0; c < W; ++c)
            pose[index + c] = load_be_f32(mView.constValues + 4 * (size_t(W) * j + c));
    }
    return true;
}

// The member bodies are in this file, so each width that other files use has to be instantiated
// here; a new width needs its own line.
template class FnDeltaFloat<3>;
template class FnDeltaFloat<1>;

namespace {
FnAnim* ConstructF3(void* block) {
    return new (block) FnDeltaF3;
}
FnAnim* ConstructF1(void* block) {
    return new (block) FnDeltaF1;
}
} // namespace

// The size in each row has to be that of the type its function constructs in the block.
const KindOps gDeltaF3Ops = {u32(sizeof(FnDeltaF3)), ConstructF3, CheckDeltaMap, nullptr};
const KindOps gDeltaF1Ops = {u32(sizeof(FnDeltaF1)), ConstructF1, CheckDeltaMap, nullptr};

} // namespace PrismAnim
