#pragma once
// Animations made of other animations.
//
// `FnCompoundChannel` (kind 15) is how a bank stores an animation of several channels: its map
// holds an attribute block (4), u16 n children (8), u16 length in frames (10) and n child map
// addresses from 12. It creates its children on the first operation that needs them, last to
// first, into an array of n 32-bit address words from the current manager's `NewBlockAux`, and
// owns them until its map is rebound or it is destroyed. Every operation scales its time by the
// frame rate (attribute 1, cached by `UseFPS(true)`) when times are in seconds, then calls every
// child from the last to the first; a result is true when any child's was. `GetLength` reports the
// map's length, divided by the rate in seconds (unscaled when the rate is 0). A child whose kind
// is not built is left out. The bank refuses a compound whose children cannot be checked
// (including cycles and nesting deeper than `AnimBank::kMaxMapDepth`).
//
// The owner-built containers (kinds 3, 5, 7) are created by kind and wired by their owner, who
// keeps their sources alive: `FnGraft` evaluates a list of animations into one output; the
// `FnPoseMirror` evaluates its source into a work buffer of the skeleton's bones and mirrors it
// (`Skeleton::MirrorPose`); `FnCycle` loops its source over [start, end] (a period that is not
// positive clamps times to the interval instead). Main thread.

#include "lib/prismanim/mapread.h"
#include "lib/prismanim/skeleton.h"

namespace PrismAnim {

class FnCompoundChannel : public FnCheckedMap {
public:
    FnCompoundChannel();
    ~FnCompoundChannel() override;

    void UseFPS(bool on) override;
    void Eval(float t0, float t1, float* out) override;
    bool GetLength(float& frames) const override;
    bool EvalSQT(float t, float* sqt, const BoneMask* mask) override;
    bool EvalPhase(float t, PhaseValue& phase) override;
    bool EvalVel2D(float t, float* velocity) override;
    bool EvalEvent(float t0, float t1, EventHandler** handlers, void* userData) override;
    bool EvalWeights(float t, float* weights) override;
    bool EvalState(float t, State* state) override;
    bool EvalPose(float t, const PosePaletteBank* bank, float* out) override;
    bool FindTime(const StateTest& test, float from, float& found) override;
    const AnimMemoryMap* GetPhaseChan() override;
    const AttributeBlock* GetAttributes() const override;
    bool GetAnimatedBones(BoneMask* mask, int& count, int& lowest, int& highest) override {
        return CollectAnimatedBones(mask, count, lowest, highest);
    }
    bool GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) override;
    // Binds the map and deletes the children made for the old one.
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;

    u32 GetNumChildren() const;
    // Child i (made on demand), or null.
    FnAnim* GetChild(u32 i);
    u8 GetFrameRate() const { return mFrameRate; }

private:
    // The children, made on the first call; null when there are none or they cannot be made.
    ptr32<FnAnim>* Children();
    void DeleteChildren();
    float Scale(float t) const { return mUseFPS ? t * float(mFrameRate) : t; }
    // Calls `op(child)` on every child from the last to the first; true when any answered true.
    template <typename Op> bool EachChild(Op op);

    ptr32<FnAnim>* mpChildren = nullptr;
    u32 mChildCount = 0; // of the array, fixed when it was made
    u32 mUseFPS = 0;
    u8 mFrameRate = 0;
};

class FnGraft : public FnAnim {
public:
    FnGraft();
    // Evaluates every animation, first to last, into the same output.
    void Eval(float t0, float t1, float* out) override;
    void SetAnims(FnAnim* const* anims, s32 count) {
        mpAnims = anims;
        mCount = count;
    }

private:
    FnAnim* const* mpAnims = nullptr;
    s32 mCount = 0;
};

class FnPoseMirror : public FnAnim {
public:
    FnPoseMirror();
    void Eval(float t0, float t1, float* out) override;
    // The source's result; out is untouched when the source fails.
    bool EvalSQT(float t, float* out, const BoneMask* mask) override;

    void SetSource(FnAnim* source) { mpSource = source; }
    // The skeleton and a work buffer of its bone count of SQT records.
    void SetSkeleton(const Skeleton* skeleton, float* buffer) {
        mpSkeleton = skeleton;
        mpBuffer = buffer;
    }
    void SetKeepRootFacing(bool on) { mKeepRootFacing = on ? 1 : 0; }
    void SetMirroring(bool on) { mEnabled = on ? 1 : 0; }

private:
    bool Mirrors() const { return mEnabled && mpSkeleton && mpBuffer; }

    FnAnim* mpSource = nullptr;
    const Skeleton* mpSkeleton = nullptr;
    float* mpBuffer = nullptr;
    u32 mKeepRootFacing = 0;
    u32 mEnabled = 1;
};

class FnCycle : public FnAnim {
public:
    FnCycle();
    void Eval(float t0, float t1, float* out) override;
    bool EvalEvent(float t0, float t1, EventHandler** handlers, void* userData) override;
    bool EvalSQT(float t, float* sqt, const BoneMask* mask) override;
    bool EvalPhase(float t, PhaseValue& phase) override;

    void Set(float start, float end, float period, FnAnim* source) {
        mStart = start;
        mEnd = end;
        mPeriod = period;
        mpSource = source;
    }
    // t below start: end - ((start - t) mod period); above end: start + ((t - end) mod period).
    float Wrap(float t) const;

private:
    float mStart = 0.0f;
    float mEnd = 0.0f;
    float mPeriod = 0.0f;
    FnAnim* mpSource = nullptr;
};

} // namespace PrismAnim
