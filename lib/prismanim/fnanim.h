#pragma once
// The animation library's evaluable animations. Everything that can be evaluated over time (a
// channel of key frames, an event track, a blender of several sources) derives from
// `PrismAnim::FnAnim`; the 26 kinds (`AnimTypeId::Type`) are created and deleted only through the
// current memory manager (memorypool.h), from its pool, and never with `new` or `delete`.
//
// Time is counted in frames of the authored animation unless a kind was switched to seconds with
// `UseFPS`. Every boolean result says whether the operation produced a result; the defaults of
// `FnAnim` produce nothing. A pose is 12 floats per bone in skeleton order (`SQT_FLOATS`): scale
// x, y, z; a factor for the first column of the bone's rotation-and-scale part (1.0 by default);
// rotation quaternion x, y, z, w; translation x, y, z; a twelfth float that only the still pose
// writes. Pose arrays hold `MAX_POSE_BONES` bones (the 4096-byte pose buffers of the character
// layer), so data that names a bone or a pose float past them is refused when its bank is loaded.
//
// The bank data of one animation (`AnimMemoryMap`, and the `AttributeBlock`s it points to) is
// big-endian and read-only; it is read in place only after its bank validated it (animbank.h).
// Main thread only: nothing here is locked.

#include "lib/prismanim/bonemask.h"
#include "platform/types.h"

namespace PrismAnim {

constexpr int MAX_POSE_BONES = 85;
constexpr int SQT_FLOATS = 12;
constexpr int POSE_FLOATS = MAX_POSE_BONES * SQT_FLOATS;

struct AnimTypeId {
    enum Type : u16 {
        RawPoseChannel = 0,
        RawEventChannel = 1,
        RawLinearChannel = 2,
        Cycle = 3,
        EventBlender = 4,
        Graft = 5,
        PoseBlender = 6,
        PoseMirror = 7,
        RunBlender = 8,
        TurnBlender = 9,
        DeltaLerpChan = 10,
        DeltaQuatChan = 11,
        KeyLerpChan = 12,
        KeyQuatChan = 13,
        PhaseChan = 14,
        CompoundChannel = 15,
        RawStateChan = 16,
        DeltaQ = 17,
        DeltaQFast = 18,
        DeltaSingleQ = 19,
        DeltaF3 = 20,
        DeltaF1 = 21,
        StatelessQ = 22,
        StatelessF3 = 23,
        CsisEventChannel = 24,
        PoseAnim = 25,
    };
    static constexpr int NumTypes = 26;
};

// The common head of every memory map: u16 kind, u16 target checksum (the skeleton the data was
// made for), big-endian; the kind's own fields follow.
class AnimMemoryMap {
public:
    AnimMemoryMap() = delete;
    AnimMemoryMap(const AnimMemoryMap&) = delete;

    u16 GetType() const { return u16(mHead[0] << 8 | mHead[1]); }
    u16 GetTargetCheckSum() const { return u16(mHead[2] << 8 | mHead[3]); }
    const u8* Bytes() const { return mHead; }

private:
    u8 mHead[4];
};

using AttributeId = u16;
constexpr AttributeId ATTRIBUTE_FRAME_RATE = 1; // frames per second in the value's top byte

// Attributes of an animation: u32 count, then count entries {u16 id; 2 bytes; u32 value} sorted by
// ascending id, big-endian.
class AttributeBlock {
public:
    AttributeBlock() = delete;
    AttributeBlock(const AttributeBlock&) = delete;

    u32 GetCount() const;
    // Binary search by id; true and the entry's value when found, else false and value untouched.
    bool GetAttribute(AttributeId id, u32& value) const;
    // The frame rate (top byte of attribute 1) of a block, 0 without a block or attribute.
    static u8 GetFrameRate(const AttributeBlock* block);

private:
    u8 mCount[4];
};

// Client side of event reporting: called for each reported event with the event record, the
// event's data and the current time. The library implements none.
class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void HandleEvent(const void* event, const void* data, float time) = 0;
};

// The client's state block that the state channel decodes into.
constexpr int STATE_BYTES = 84;
struct State {
    u8 bytes[STATE_BYTES];
};

// A condition on a decoded state (searches with `FindTime`).
class StateTest {
public:
    virtual ~StateTest() = default;
    virtual bool Test(const State& state) const = 0;
};

struct PhaseValue {
    float phase;
};

struct MatchPhaseInput {
    float phase;
    float direction;
    float maxTime;
};

// Pose palettes of the pose animations, supplied by the caller.
struct PosePaletteBank;

class FnAnimSuper {
public:
    virtual ~FnAnimSuper() = default;
};

class FnAnim : public FnAnimSuper {
public:
    explicit FnAnim(AnimTypeId::Type type) : mType(type) {}

    AnimTypeId::Type GetType() const { return AnimTypeId::Type(mType); }

    virtual u16 GetTargetCheckSum() const { return 0; }
    // Switches the kind to times in seconds, converted with the frame rate of its attributes.
    virtual void UseFPS(bool) {}
    // The kind's primary output for the step from t0 to t1.
    virtual void Eval(float, float, float*) {}
    virtual bool GetLength(float&) const { return false; }
    virtual bool FindMatchTime(const MatchPhaseInput&, float&) const { return false; }
    // Fills the pose of the masked bones (null: all) at time t.
    virtual bool EvalSQT(float, float*, const BoneMask*) { return false; }
    virtual bool EvalPhase(float, PhaseValue&) { return false; }
    virtual bool EvalVel2D(float, float*) { return false; }
    // Reports the events in (t0, t1] to handlers[event's handler index].
    virtual bool EvalEvent(float, float, EventHandler**, void*) { return false; }
    virtual bool EvalWeights(float, float*) { return false; }
    virtual bool EvalState(float, State*) { return false; }
    virtual bool EvalPose(float, const PosePaletteBank*, float*) { return false; }
    virtual bool FindTime(const StateTest&, float, float&) { return false; }
    virtual const AnimMemoryMap* GetPhaseChan() { return nullptr; }
    virtual const AttributeBlock* GetAttributes() const { return nullptr; }
    // Clears mask and count, then adds the animated bones (GetAnimatedBonesAux). `mask` must not
    // be null.
    virtual bool GetAnimatedBones(BoneMask*, int&, int&, int&) { return false; }
    // Adds the bones this animation animates: each bone not yet in the mask is set, counted, and
    // widens [lowest, highest] (the first bone counted sets both).
    virtual bool GetAnimatedBonesAux(BoneMask*, int&, int&, int&) { return false; }

    // Read by the delta-compressed channels: stepping backward inside a block subtracts rows.
    static s32 gReverseDeltaSumEnabled;

protected:
    // The GetAnimatedBones of every kind that reports bones.
    bool CollectAnimatedBones(BoneMask* mask, int& count, int& lowest, int& highest);
    // One bone of GetAnimatedBonesAux.
    static void AddAnimatedBone(BoneMask* mask, int bone, int& count, int& lowest, int& highest);

private:
    u32 mReserved = 0; // cleared, never read
    u32 mType;
};

// An animation bound to a memory map of its bank.
class FnAnimMemoryMap : public FnAnim {
public:
    explicit FnAnimMemoryMap(AnimTypeId::Type type) : FnAnim(type) {}

    u16 GetTargetCheckSum() const override { return mpMap ? mpMap->GetTargetCheckSum() : 0; }
    virtual void SetAnimMemoryMap(const AnimMemoryMap* map) { mpMap = map; }
    virtual const AnimMemoryMap* GetAnimMemoryMap() { return mpMap; }
    virtual const AnimMemoryMap* GetAnimMemoryMap() const { return mpMap; }

protected:
    const AnimMemoryMap* mpMap = nullptr;
};

// Three shared temporary buffers for blenders that need a pose of their own. A user acquires a
// buffer at least as large as it needs before its first evaluation and frees it when it goes;
// the buffer is allocated on the first user (or grown while nobody evaluates) and returned to the
// graphics library's free hook when the last user frees it. Read the buffer at each evaluation:
// a later, larger acquisition may move it.
struct ScratchBuffer {
    void* mpBuffer;
    u32 mSize;
    int mUsers;

    // Record i (0 to 2), or null.
    static ScratchBuffer* GetScratchBuffer(int i);
    // Counts a user and answers a buffer of at least `size` bytes; null (no user counted) when it
    // cannot be allocated.
    void* AcquireBuffer(u32 size);
    // Uncounts a user; the last one returns the buffer.
    void FreeBuffer();
};

struct ScratchBufferHelper {
    static constexpr int kBuffers = 3;
    static ScratchBuffer mScratchBuffers[kBuffers];
};

} // namespace PrismAnim
