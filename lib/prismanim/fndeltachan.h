#pragma once
// The delta and key channels: value streams (deltastream.h) played into the pose array, each value
// or quaternion at its own pose index, so one channel may drive any mix of bones and components.
//
//   FnDeltaLerpChan (10)  a value every tick, interpolated linearly;
//   FnDeltaQuatChan (11)  quaternions (groups of four values) every tick, interpolated component
//                         by component and not normalised;
//   FnKeyLerpChan   (12)  values at key ticks, interpolated linearly;
//   FnKeyQuatChan   (13)  quaternions at key ticks, interpolated the shorter way round and
//                         normalised.
//
// Maps, big-endian: u16 kind, u16 checksum, the stream's address at 4; `DeltaChan` (10, 11):
// u16 numFrames at 8, the output indices from 10; `KeyDeltaChan` (12, 13): the key-time table's
// address at 8 (numKeys - 1 u16 ticks: key 0 at tick 0, key k at keyTimes[k - 1]), u16 numKeys at
// 12, the output indices from 14. One u16 output index per value (10, 12) or per quaternion, the
// index of its x (11, 13). The bank refuses a map with no frames or keys, a stream whose records
// or rows (one fewer than the frames or keys) leave the image, a quaternion stream whose value
// count is not a multiple of 4, key ticks that do not strictly increase, or an output index whose
// floats leave a pose.
//
// Each instance keeps the values of the frame (or key) it last evaluated and accumulates forward
// from it: playback costs one row a tick (or a key passed); a backward step starts again from the
// start values. Times are truncated to the frame below; past the end the last frame holds, before
// 0 (and NaN) frame 0. A key channel with one key holds it and has length 1.
//
// Masked evaluation (`EvalSQTMask`, or `EvalSQT` with a mask) writes only the groups whose bone
// (output index / 12) was in the mask of the instance's first masked evaluation: that selection
// list is built once and kept, so values a later mask adds are never written. A change of mask
// pointer, or between masked and unmasked `EvalSQT`, restarts the accumulation; `Eval` of the
// delta channels does not, so an instance is evaluated always with one mask or always without.
//
// Rebinding to a stream with no more values than the buffer holds reuses the buffer; the
// selection list is kept, less the groups the new stream does not have. An instance bound to no
// accepted map, or whose buffers cannot be had, writes nothing and answers false. Created only
// through the memory manager (kinds table); main thread.

#include "lib/prismanim/fnanim.h"

namespace PrismAnim {

class DeltaCompressedData;
class MapCheck;

// What the delta and key channels share: the bound stream, its value buffer and the selection list.
struct DeltaStreamState {
    const DeltaCompressedData* data = nullptr;
    const u8* outputs = nullptr;  // big-endian u16 per group
    const u8* keyTimes = nullptr; // key channels: big-endian u16 ticks, or null with one key
    u32 count = 0;                // frames or keys
    u32 numValues = 0;
    u32 stride = 1;
    u32 capacity = 0; // values the buffer holds
    int curFrame = -1;
    float* values = nullptr;
    int listCount = 0;
    u16* list = nullptr;
    const BoneMask* lastMask = nullptr;

    u32 Groups() const { return numValues / stride; }
    u32 Output(u32 g) const;
    // Binds an accepted map of `kind` (false and unbound otherwise); the buffer is reused when it
    // is large enough, the list trimmed to the new stream's groups.
    bool Bind(const AnimMemoryMap* map, int kind);
    // The selection list, made at the first masked evaluation.
    bool EnsureList(const BoneMask* mask);
    // Bound, with its buffer and, for a masked evaluation, its selection list.
    bool Ready(const BoneMask* mask);
    // The value buffer brought to `frame` (the listed groups only when `listed`).
    void MoveTo(int frame, bool listed);
    // The unmasked evaluation (no list) and the masked one (list) restart on a new mask.
    void Restart(const BoneMask* mask);
    void CopyOut(float* pose, bool listed) const;
    void Release();
};

// What the delta and key channels share: binding, the bones they report, and the choice between
// masked and unmasked evaluation.
class FnStreamChan : public FnAnimMemoryMap {
public:
    ~FnStreamChan() override;

    bool EvalSQT(float t, float* pose, const BoneMask* mask) override;
    bool GetAnimatedBones(BoneMask* mask, int& count, int& lowest, int& highest) override {
        return CollectAnimatedBones(mask, count, lowest, highest);
    }
    bool GetAnimatedBonesAux(BoneMask* mask, int& count, int& lowest, int& highest) override;
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;

    bool EvalSQTMask(float t, float* pose, const BoneMask* mask);

    // For tests: the frame or key the value buffer holds, and the selection list's length.
    int GetCurFrame() const { return mState.curFrame; }
    int GetListCount() const { return mState.listCount; }

protected:
    FnStreamChan(AnimTypeId::Type type, u32 stride) : FnAnimMemoryMap(type) { mState.stride = stride; }

    // One evaluation, over the selection list when `mask` is set.
    virtual bool Evaluate(float t, float* pose, const BoneMask* mask) = 0;

    DeltaStreamState mState;
};

class FnDeltaChan : public FnStreamChan {
public:
    // Unmasked, without restarting a masked cache.
    void Eval(float t0, float t, float* out) override;
    bool GetLength(float& length) const override;

protected:
    FnDeltaChan(AnimTypeId::Type type, u32 stride) : FnStreamChan(type, stride) {}

    bool Evaluate(float t, float* pose, const BoneMask* mask) override;
};

class FnDeltaLerpChan final : public FnDeltaChan {
public:
    FnDeltaLerpChan() : FnDeltaChan(AnimTypeId::DeltaLerpChan, 1) {}
    bool EvalWeights(float t, float* out) override;
    bool EvalVel2D(float t, float* out) override;
};

class FnDeltaQuatChan final : public FnDeltaChan {
public:
    FnDeltaQuatChan() : FnDeltaChan(AnimTypeId::DeltaQuatChan, 4) {}
};

class FnKeyDeltaChan : public FnStreamChan {
public:
    // As EvalSQT without a mask.
    void Eval(float t0, float t, float* out) override;
    bool GetLength(float& length) const override;

protected:
    FnKeyDeltaChan(AnimTypeId::Type type, u32 stride) : FnStreamChan(type, stride) {}

    bool Evaluate(float t, float* pose, const BoneMask* mask) override;
};

class FnKeyLerpChan final : public FnKeyDeltaChan {
public:
    FnKeyLerpChan() : FnKeyDeltaChan(AnimTypeId::KeyLerpChan, 1) {}
};

class FnKeyQuatChan final : public FnKeyDeltaChan {
public:
    FnKeyQuatChan() : FnKeyDeltaChan(AnimTypeId::KeyQuatChan, 4) {}
};

// The bank's check of kinds 10 to 13.
bool CheckDeltaChanMap(MapCheck& check);

} // namespace PrismAnim
