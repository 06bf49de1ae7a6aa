// The compound channel (kind 15) with its lazy children, and the owner-built graft, pose mirror
// and cycle (kinds 5, 7, 3).

#include "lib/prismanim/containers.h"

#include "lib/prismanim/animkinds.h"
#include "lib/prismanim/memorypool.h"

#include <cmath>
#include <new>

namespace PrismAnim {

namespace {

// Byte offsets from the map's start: a u16 child count at 8, a u16 length at 10, then one 4-byte
// child address per child from 12. With three children the addresses fill bytes 12 to 23.
constexpr size_t kChildCount = 8;
constexpr size_t kLength = 10;
constexpr size_t kChildMaps = 12;

const AnimMemoryMap* ChildMap(const u8* map, u32 i) {
    return reinterpret_cast<const AnimMemoryMap*>(MapPointer(map, kChildMaps + 4 * size_t(i)));
}

// The whole address array must lie inside the image before any entry is read from it. Each child
// then goes through the same `MapCheck`, and one refused child refuses the compound.
bool CheckCompound(MapCheck& check) {
    const ByteView map = check.Map();
    const u32 n = map.be_u16(kChildCount);
    if (!map.ok() || !map.has(kChildMaps, 4 * size_t(n))) return check.Refuse("%u child addresses run past the image", n);
    for (u32 i = 0; i < n; ++i)
        if (!check.Child(map.be_u32(kChildMaps + 4 * size_t(i)), "child")) return false;
    return true;
}

// Children are prepared from last to first, and the first failure ends the loop, so the children
// before it in the array stay unprepared by this call.
bool PrepareCompound(AnimBank&, const AnimMemoryMap* map) {
    const u8* m = map->Bytes();
    for (u32 i = MapU16(m, kChildCount); i-- > 0;)
        if (!MemoryPoolManager::gMemoryManager->InitAnimMemoryMapAux(ChildMap(m, i))) return false;
    return true;
}

FnAnim* ConstructCompound(void* block) {
    return new (block) FnCompoundChannel;
}
FnAnim* ConstructGraft(void* block) {
    return new (block) FnGraft;
}
FnAnim* ConstructMirror(void* block) {
    return new (block) FnPoseMirror;
}
FnAnim* ConstructCycle(void* block) {
    return new (block) FnCycle;
}

} // namespace

const KindOps gCompoundOps = {u32(sizeof(FnCompoundChannel)), ConstructCompound, CheckCompound, PrepareCompound};
// The three owner-configured kinds are never bound to a map, so they have no check and no
// preparation.
const KindOps gGraftOps = {u32(sizeof(FnGraft)), ConstructGraft, nullptr, nullptr};
const KindOps gPoseMirrorOps = {u32(sizeof(FnPoseMirror)), ConstructMirror, nullptr, nullptr};
const KindOps gCycleOps = {u32(sizeof(FnCycle)), ConstructCycle, nullptr, nullptr};

// --- compound -------------------------------------------------------------------------------------

FnCompoundChannel::FnCompoundChannel() : FnCheckedMap(AnimTypeId::CompoundChannel) {}

// Children go back through `gMemoryManager`, so the manager must still exist when a compound that
// has built its children is destroyed.
FnCompoundChannel::~FnCompoundChannel() {
    DeleteChildren();
}

// Children belong to the map they were built from, so a rebind drops them, even for the same map.
// `Children()` builds the new ones on the next use.
void FnCompoundChannel::SetAnimMemoryMap(const AnimMemoryMap* map) {
    FnCheckedMap::SetAnimMemoryMap(map);
    DeleteChildren();
}

u32 FnCompoundChannel::GetNumChildren() const {
    return mpMap ? MapU16(Bytes(), kChildCount) : 0;
}

// Builds the child array on first use and returns the same one afterwards. Null means no map, no
// children or a refused block. After a refusal nothing has been recorded, so the next call tries
// again. A child that could not be made stays as a null entry, which users of the array must skip.
ptr32<FnAnim>* FnCompoundChannel::Children() {
    if (mpChildren || !mpMap) return mpChildren;
    const u32 n = GetNumChildren();
    if (n == 0) return nullptr;
    MemoryPoolManager* manager = MemoryPoolManager::gMemoryManager;
    void* block = manager->NewBlockAux(4 * n);
    if (!block) return nullptr;
    mpChildren = static_cast<ptr32<FnAnim>*>(block);
    mChildCount = n;
    for (u32 i = n; i-- > 0;)
        mpChildren[i] = manager->NewFnAnimAux(ChildMap(Bytes(), i));
    return mpChildren;
}

// The children go before the array, which holds the only pointers to them here. Clearing the
// pointer and count lets `Children()` build afresh and makes a second call harmless.
void FnCompoundChannel::DeleteChildren() {
    if (!mpChildren) return;
    MemoryPoolManager* manager = MemoryPoolManager::gMemoryManager;
    // Counted by the array: the map may already be another one.
    for (u32 i = mChildCount; i-- > 0;)
        manager->DeleteFnAnimAux(mpChildren[i].get());
    manager->DeleteBlockAux(mpChildren);
    mpChildren = nullptr;
    mChildCount = 0;
}

FnAnim* FnCompoundChannel::GetChild(u32 i) {
    ptr32<FnAnim>* children = Children();
    return children && i < mChildCount ? children[i].get() : nullptr;
}

// Runs `op` on the children from last to first and answers whether any succeeded. `op(child)`
// stands left of `||` so that an earlier success never short-circuits a later child. With three
// children the order is 2, 1, 0, so where children overwrite the same output, child 0's value
// stands.
template <typename Op> bool FnCompoundChannel::EachChild(Op op) {
    ptr32<FnAnim>* children = Children();
    if (!children) return false;
    bool any = false;
    for (u32 i = mChildCount; i-- > 0;)
        if (FnAnim* child = children[i].get()) any = op(child) || any;
    return any;
}

// The rate is read from the attributes only while it is still 0. Switching off keeps it for the
// next time.
void FnCompoundChannel::UseFPS(bool on) {
    mUseFPS = on ? 1 : 0;
    if (on && mFrameRate == 0) mFrameRate = AttributeBlock::GetFrameRate(GetAttributes());
}

// Frames are divided by the rate only when the switch is on and the rate is not 0: a length of 90
// at rate 30 gives 3.
bool FnCompoundChannel::GetLength(float& frames) const {
    if (!mpMap) return false;
    frames = float(MapU16(Bytes(), kLength));
    if (mUseFPS && mFrameRate) frames /= float(mFrameRate);
    return true;
}

const AttributeBlock* FnCompoundChannel::GetAttributes() const {
    return mpMap ? reinterpret_cast<const AttributeBlock*>(MapPointer(Bytes(), 4)) : nullptr;
}

void FnCompoundChannel::Eval(float t0, float t1, float* out) {
    t0 = Scale(t0);
    t1 = Scale(t1);
    // The lambda's false is only a placeholder, as `Eval` reports no result.
    EachChild([&](FnAnim* c) {
        c->Eval(t0, t1, out);
        return false;
    });
}

bool FnCompoundChannel::EvalSQT(float t, float* sqt, const BoneMask* mask) {
    t = Scale(t);
    return EachChild([&](FnAnim* c) { return c->EvalSQT(t, sqt, mask); });
}

bool FnCompoundChannel::EvalPhase(float t, PhaseValue& phase) {
    t = Scale(t);
    return EachChild([&](FnAnim* c) { return c->EvalPhase(t, phase); });
}

bool FnCompoundChannel::EvalVel2D(float t, float* velocity) {
    t = Scale(t);
    return EachChild([&](FnAnim* c) { return c->EvalVel2D(t, velocity); });
}

bool FnCompoundChannel::EvalEvent(float t0, float t1, EventHandler** handlers, void* userData) {
    t0 = Scale(t0);
    t1 = Scale(t1);
    return EachChild([&](FnAnim* c) { return c->EvalEvent(t0, t1, handlers, userData); });
}

bool FnCompoundChannel::EvalWeights(float t, float* weights) {
    t = Scale(t);
    return EachChild([&](FnAnim* c) { return c->EvalWeights(t, weights); });
}

bool FnCompoundChannel::EvalState(float t, State* state) {
    t = Scale(t);
    return EachChild([&](FnAnim* c) { return c->EvalState(t, state); });
}

bool FnCompoundChannel::EvalPose(float t, const PosePaletteBank* bank, float* out) {
    t = Scale(t);
    return EachChild([&](FnAnim* c) { return c->EvalPose(t, bank, out); });
}

// Answers with the first child, counted from the last, that finds a match, which need not be the
// earliest time among all children. `found` is written only on success.
bool FnCompoundChannel::FindTime(const StateTest& test, float from, float& found) {
    ptr32<FnAnim>* children = Children();
    if (!children) return false;
    from = Scale(from);
    for (u32 i = mChildCount; i-- > 0;) {
        FnAnim* child = children[i].get();
        float at = 0.0f;
        if (child && child->FindTime(test, from, at)) {
            // The child answers in frames, so the time is converted back to the caller's unit: 45
            // at rate 30 gives 1.5.
            found = mUseFPS && mFrameRate ? at / float(mFrameRate) : at;
            return true;
        }
    }
    return false;
}

const AnimMemoryMap* FnCompoundChannel::GetPhaseChan() {
    ptr32<FnAnim>* children = Children();
    if (!children) return nullptr;
    for (u32 i = mChildCount; i-- > 0;)
        if (FnAnim* child = children[i].get())
            if (const AnimMemoryMap* phase = child->GetPhaseChan()) return phase;
    return nullptr;
}

// The same mask, count and bounds pass through every child, so their starting values come from the
// caller.
bool FnCompoundChannel::GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) {
    return EachChild([&](FnAnim* c) { return c->GetAnimatedBonesAux(mask, count, lowest, highest); });
}

// --- graft ----------------------------------------------------------------------------------------

FnGraft::FnGraft() : FnAnim(AnimTypeId::Graft) {}

// Runs in ascending order, unlike the compound, so a later animation writes over an earlier one's
// output. Null entries are skipped, and times pass through unchanged.
void FnGraft::Eval(float t0, float t1, float* out) {
    for (s32 i = 0; mpAnims && i < mCount; ++i)
        if (mpAnims[i]) mpAnims[i]->Eval(t0, t1, out);
}

// --- pose mirror ----------------------------------------------------------------------------------

FnPoseMirror::FnPoseMirror() : FnAnim(AnimTypeId::PoseMirror) {}

// When disabled, the source writes straight to `out`. When enabled but `Mirrors()` is false, the
// answer is false and the source is not evaluated. Otherwise the pose goes to the work buffer
// first, and `out` stays untouched if the source fails.
bool FnPoseMirror::EvalSQT(float t, float* out, const BoneMask* mask) {
    if (!mpSource) return false;
    if (!Mirrors()) return mEnabled ? false : mpSource->EvalSQT(t, out, mask);
    const bool ok = mpSource->EvalSQT(t, mpBuffer, mask);
    if (ok) mpSkeleton->MirrorPose(mpBuffer, out, mKeepRootFacing != 0, mask);
    return ok;
}

void FnPoseMirror::Eval(float t0, float t1, float* out) {
    if (!mpSource) return;
    if (!mEnabled) {
        mpSource->Eval(t0, t1, out);
    } else if (Mirrors()) {
        mpSource->Eval(t0, t1, mpBuffer);
        // `Eval` takes no mask, and a null one means every bone.
        mpSkeleton->MirrorPose(mpBuffer, out, mKeepRootFacing != 0, nullptr);
    }
}

// --- cycle ----------------------------------------------------------------------------------------

FnCycle::FnCycle() : FnAnim(AnimTypeId::Cycle) {}

// Brings a time into [mStart, mEnd]. With start 0, end 30 and period 30, -5 becomes 25 and 35
// becomes 5, while exactly 30 stays 30. The negated test also catches a NaN period, and without a
// positive period the time is clamped, which avoids `fmod` by zero.
float FnCycle::Wrap(float t) const {
    if (!(mPeriod > 0.0f)) return t < mStart ? mStart : t > mEnd ? mEnd : t;
    if (t < mStart) return mEnd - std::fmod(mStart - t, mPeriod);
    if (t > mEnd) return mStart + std::fmod(t - mEnd, mPeriod);
    return t;
}

void FnCycle::Eval(float t0, float t1, float* out) {
    if (mpSource) mpSource->Eval(Wrap(t0), Wrap(t1), out);
}

// Each end is wrapped by itself, so a step across the cycle's end reaches the source with t1 below
// t0: over 0 to 30, the step 28 to 32 arrives as 28 to 2.
bool FnCycle::EvalEvent(float t0, float t1, EventHandler** handlers, void* userData) {
    return mpSource && mpSource->EvalEvent(Wrap(t0), Wrap(t1), handlers, userData);
}

bool FnCycle::EvalSQT(float t, float* sqt, const BoneMask* mask) {
    return mpSource && mpSource->EvalSQT(Wrap(t), sqt, mask);
}

bool FnCycle::EvalPhase(float t, PhaseValue& phase) {
    return mpSource && mpSource->EvalPhase(Wrap(t), phase);
}

} // namespace PrismAnim
