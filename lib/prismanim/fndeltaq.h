#pragma once
// The delta-compressed rotation channels: `FnDeltaQFast` (kind 18), `FnDeltaQ` (kind 17) and
// `FnDeltaSingleQ` (kind 19) write, at a time in ticks, the rotation (pose floats 12b + 4 to
// 12b + 7) of every bone their map animates and of its constant bones, optionally only the bones
// of a mask. Each keeps the decoded rotations of the frame it last evaluated, so forward playback
// costs one delta row per bone and tick (deltadata.h has the layouts and the block walk).
//
//   FnDeltaQFast   12-bit keys and 6-bit rows of all four components, nothing rebuilt;
//                  interpolation component-wise and not normalised. It also keeps the next frame:
//                  evaluating again between two frames decodes nothing, and reaching the frame it
//                  interpolated toward swaps the two buffers. Bound (and its buffers made) at
//                  `SetAnimMemoryMap`. Its masked evaluation restarts the cache whenever the mask
//                  pointer changes (the bits are not compared) and does not reload on a block's
//                  first frame.
//   FnDeltaQ       x, y, z stored, w = ±√(1 − x² − y² − z²) rebuilt after a key and after rows;
//                  interpolation normalised. Set up at its first evaluation. A masked evaluation
//                  leaves no cache behind: the next evaluation starts again from a block key.
//   FnDeltaSingleQ each bone turns about one axis between two fixed rotations (post ⊗ q ⊗ pre);
//                  q normalised only when interpolating. Set up at its first evaluation. Masked
//                  and unmasked evaluations share one cache, so an instance is evaluated always
//                  with one mask or always without.
//
// Backward steps inside a block subtract rows while `FnAnim::gReverseDeltaSumEnabled` is set
// (`FnDeltaSingleQ` always reloads the key instead). Negative times and NaN give frame 0, times
// past the end hold the last frame. Buffers come from the current memory manager's blocks; an
// instance whose buffers cannot be had, or that is bound to no accepted map, writes nothing and
// answers false. Created only through the memory manager (kinds table); main thread.

#include "lib/prismanim/deltadata.h"
#include "lib/prismanim/quaternion.h"

namespace PrismAnim {

struct QFastPhysical;

class FnDeltaQFast : public FnDeltaBlockMap {
public:
    FnDeltaQFast();
    ~FnDeltaQFast() override;

    bool EvalSQT(float t, float* pose, const BoneMask* mask) override;
    // Binds the map and makes the buffers: the physical records dequantised and two value
    // buffers, one allocation.
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;

    // The masked evaluation (EvalSQT with a mask comes here).
    bool EvalSQTMask(float t, float* pose, const BoneMask* mask);

    // For tests: the frames the two buffers hold (-1: none).
    int GetCurFrame() const { return mCurFrame; }
    int GetNextFrame() const { return mNextFrame; }

private:
    template <typename M> bool Evaluate(float t, float* pose, const BoneMask* mask);
    template <typename M> void UpdateNextQs(int frame, const BoneMask* mask);
    void Release();

    QFastPhysical* mpPhysical = nullptr; // also owns both value buffers
    int mBlockBytes = -1;
    int mCurFrame = -1;
    COORD4* mpBufferA = nullptr;
    COORD4* mpCur = nullptr;
    int mNextFrame = -1;
    COORD4* mpBufferB = nullptr;
    COORD4* mpNext = nullptr;
    const BoneMask* mpLastMask = nullptr;
};

class FnDeltaQ : public FnDeltaBlockMap {
public:
    FnDeltaQ();
    ~FnDeltaQ() override;

    bool EvalSQT(float t, float* pose, const BoneMask* mask) override;
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;
    virtual bool EvalSQTMasked(float t, const BoneMask* mask, float* pose);

    int GetCurFrame() const { return mCurFrame; }

private:
    bool SetUp();
    void Release();
    template <typename M> bool Evaluate(float t, float* pose, const BoneMask* mask);

    bool mSetUp = false;
    int mBlockBytes = -1;
    int mCurFrame = -1;
    COORD4* mpBuffer = nullptr;
    COORD4* mpCur = nullptr;
};

class FnDeltaSingleQ : public FnDeltaBlockMap {
public:
    FnDeltaSingleQ();
    ~FnDeltaSingleQ() override;

    bool EvalSQT(float t, float* pose, const BoneMask* mask) override;
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;
    virtual bool EvalSQTMasked(float t, const BoneMask* mask, float* pose);

    int GetCurFrame() const { return mCurFrame; }

private:
    bool SetUp();
    void Release();
    template <typename M> bool Evaluate(float t, float* pose, const BoneMask* mask);

    bool mSetUp = false;
    int mBlockBytes = -1;
    int mCurFrame = -1;
    COORD4* mpBuffer = nullptr; // the current (axis, w) quaternions
    COORD4* mpCur = nullptr;
    COORD4* mpPre = nullptr;
    COORD4* mpPost = nullptr; // also holds mpTurn
    // Per bone, post ⊗ axis ⊗ pre and post ⊗ pre: q has only its axis component a and w, so
    // post ⊗ q ⊗ pre = a × the first + w × the second.
    COORD4* mpTurn = nullptr;

    template <typename M> friend struct SingleQWalk;
};

} // namespace PrismAnim
