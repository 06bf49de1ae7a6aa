#pragma once
// The delta-compressed float channels: `FnDeltaF3` (kind 20) drives three consecutive pose floats
// per channel (a translation or a scale of a bone, say), `FnDeltaF1` (kind 21) one float per
// channel. Where a channel writes is its output index into the pose array (12 floats per bone), so
// a channel is tied to no part of the bone record; its bone, for masks and for the bones it
// reports, is its output index / 12. Constant channels are written at every evaluation.
//
// Each instance keeps the decoded values of the frame it last evaluated (cur) and of the frame it
// interpolated toward (next), and moves between frames with the block walk (deltadata.h): forward
// playback costs one row per channel and tick; reaching the frame it interpolated toward swaps the
// two buffers and decodes nothing. The buffers and the dequantisation constants of every channel
// are made at the first evaluation (`InitBuffersAsRequired`).
//
// A masked evaluation (`EvalSQTMask`, or `EvalSQT` with a mask) writes only the channels, constant
// ones included, whose bone is in the mask; it restarts the cache whenever the mask pointer
// changes (the bits are not compared) or the instance switches between masked and unmasked
// evaluation, and does not reload a block's key on its first frame. `Eval`, `EvalWeights` and
// `EvalVel2D` evaluate unmasked into the float array the output indices refer to.
//
// Negative times and NaN give frame 0, times past the end hold the last frame. An instance bound to
// no accepted map, or whose buffers cannot be had, writes nothing and answers false. Created only
// through the memory manager (kinds table); main thread.

#include "lib/prismanim/deltadata.h"

namespace PrismAnim {

// W floats per channel.
template <int W> class FnDeltaFloat : public FnDeltaBlockMap {
public:
    ~FnDeltaFloat() override;

    bool EvalSQT(float t, float* pose, const BoneMask* mask) override;
    bool EvalWeights(float t, float* out) override;
    bool EvalVel2D(float t, float* out) override;
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;

    bool EvalSQTMask(float t, float* pose, const BoneMask* mask);
    // Makes the value buffers and the decoded constants when they are missing; false when they
    // cannot be had (or the instance is unbound).
    bool InitBuffersAsRequired();

    // For tests: the frames the two buffers hold (-1: none).
    int GetCurFrame() const { return mCurFrame; }
    int GetNextFrame() const { return mNextFrame; }

    // A channel's dequantisation constants.
    struct Decoded {
        float keyMinimum[W];
        float keyStep[W];
        float rowMinimum[W];
        float rowStep[W];
    };
    // Values per channel in the buffers (FnDeltaF3 keeps a fourth, unused float).
    static constexpr int kStride = W == 3 ? 4 : 1;

protected:
    explicit FnDeltaFloat(AnimTypeId::Type type) : FnDeltaBlockMap(type) {}

private:
    template <typename M> bool Evaluate(float t, float* pose, const BoneMask* mask);
    template <typename M> void UpdateNext(int frame, const BoneMask* mask);
    void Release();

    int mCurFrame = -1;
    float* mpBufferA = nullptr;
    float* mpCur = nullptr;
    int mNextFrame = -1;
    float* mpBufferB = nullptr;
    float* mpNext = nullptr;
    const BoneMask* mpLastMask = nullptr;
    Decoded* mpDecoded = nullptr;
    u16* mpOutputs = nullptr; // the channels' output indices, native

    template <int, typename> friend struct FloatWalk;
};

class FnDeltaF3 final : public FnDeltaFloat<3> {
public:
    FnDeltaF3() : FnDeltaFloat(AnimTypeId::DeltaF3) {}
};

class FnDeltaF1 final : public FnDeltaFloat<1> {
public:
    FnDeltaF1() : FnDeltaFloat(AnimTypeId::DeltaF1) {}
};

extern template class FnDeltaFloat<3>;
extern template class FnDeltaFloat<1>;

} // namespace PrismAnim
