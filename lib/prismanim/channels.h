#pragma once
// The uncompressed channel kinds, each bound in place to a map its bank accepted (all offsets from
// the map's start, big-endian, pointer words console addresses):
//
//   FnRawPoseChannel (0)    u32 T at 4, u32 floats per frame at 8, u32 N frames at 12; two
//                           decoder tables of T words from 16 (exact, then interpolating): per
//                           bone in skeleton order a count n and n codes (0 quaternion, 4 floats;
//                           1 Euler angles, 3 floats; 2 translation, 3 floats); the frames from
//                           16 + 8T. The bank resolves the codes into decoder tables kept with it.
//   FnRawLinearChannel (2)  u16 C at 4, u16 N at 6, C u16 output indices from 8, then (4-aligned
//                           in the map) N frames of C floats.
//   FnRawEventChannel (1)   u32 count at 4, 16-byte events from 8 {u32 handler; float time; 8 bytes
//                           of data}, in ascending time.
//   FnCsisEventChannel (24) u32 count at 4, pointers to the event-type table (8), the u16 bit
//                           offsets of each instance (12) and the bit stream (16); 8-byte events
//                           from 20 {u16 type; u16 instance; float time}. A type {u32 handler; u16
//                           parameter count; u16 event id; u32 first parameter} has its parameters'
//                           widths and base values in two arrays of the type table.
//   FnRawStateChan (16)     u16 length at 4, u16 records R at 6, u8 fields F at 8, u8 stride at 9,
//                           F u16 descriptors from 10 (form in bits 15-13, destination size - 1 in
//                           12-11, destination offset in 7-0); records {float start; fields} from
//                           10 + 2F rounded up to 4.
//   FnPhaseChan (14)        u16 N at 4, u16 begin frame at 6, u8 flags at 8, u8 head length H at 9
//                           (at least 2), H head bytes from 10, then one sample byte per step.
//
// Time is in frames. Times before the first frame (and NaN) give frame 0, times past the last
// frame hold it. Events in (t0, t1] are reported to handlers[handler index] with a native
// `EventRecord`; a Csis event's data is a `CsisEventData` whose parameters are the packed fields
// (least significant bit first, the bit position running on from parameter to parameter) plus
// their base values. A handler index past `MAX_EVENT_HANDLERS`, or a null handler, is skipped.
// Event and state channels keep a cursor between calls; binding a map resets it.
//
// The bank refuses, with a message: a raw pose or raw linear map with no frames; an unknown
// decoder code ("Bad signature channel type"); a decoder table that names more bones than a pose
// holds or reads more floats than a frame has; Csis events of more than `MAX_CSIS_PARAMETERS`
// parameters, of a width above 32 bits or whose bits lie outside the image; state fields that end
// past the 84-byte `State` block; output indices past a pose; and any table that runs past the
// image. Evaluation trusts an accepted map; an unbound channel answers false. Created only
// through the memory manager; main thread.

#include "lib/prismanim/mapread.h"

namespace PrismAnim {

// Handler tables hold this many entries.
constexpr int MAX_EVENT_HANDLERS = 256;
// A Csis event decodes at most this many parameters.
constexpr int MAX_CSIS_PARAMETERS = 257;

// What a handler receives as the event record (native).
struct EventRecord {
    u32 handler;
    float time;
    u8 data[8]; // a raw event's 8 bytes as stored; zero floats for a Csis event
};

// What a handler receives as a Csis event's data.
struct CsisEventData {
    void* userData;
    u16 eventId;
    u32 count;
    const s32* parameters;
};

class FnRawPoseChannel : public FnCheckedMap {
public:
    FnRawPoseChannel();

    void Eval(float, float t1, float* out) override { EvalSQT(t1, out, nullptr); }
    bool EvalSQT(float t, float* sqt, const BoneMask* mask) override;
    bool GetLength(float& frames) const override;
    // Binds the map and the decoder tables its bank resolved.
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;
    void SetInterpolate(bool on) { mInterpolate = on ? 1 : 0; }

private:
    s32 mInterpolate = 1;
    const void* mpSlots = nullptr;
};

class FnRawLinearChannel : public FnCheckedMap {
public:
    FnRawLinearChannel();

    void Eval(float t0, float t1, float* out) override;
    bool GetLength(float& frames) const override;
    void SetInterpolate(bool on) { mInterpolate = on ? 1 : 0; }

private:
    s32 mInterpolate = 1;
};

// The event channels' shared cursor and reporting.
class FnEventChannel : public FnCheckedMap {
public:
    void Eval(float t0, float t1, float* out) override {
        EvalEvent(t0, t1, reinterpret_cast<EventHandler**>(out), nullptr);
    }
    bool EvalEvent(float t0, float t1, EventHandler** handlers, void* userData) override;
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;

    s32 GetCursor() const { return mCursor; }

protected:
    explicit FnEventChannel(AnimTypeId::Type type) : FnCheckedMap(type) {}

    virtual u32 Count() const = 0;
    virtual float TimeOf(u32 event) const = 0;
    virtual void Report(u32 event, float t1, EventHandler** handlers, void* userData) const = 0;

private:
    s32 mCursor = 0;
    float mLastTime = 0.0f;
};

class FnRawEventChannel : public FnEventChannel {
public:
    FnRawEventChannel();

protected:
    u32 Count() const override;
    float TimeOf(u32 event) const override;
    void Report(u32 event, float t1, EventHandler** handlers, void* userData) const override;
};

class FnCsisEventChannel : public FnEventChannel {
public:
    FnCsisEventChannel();

protected:
    u32 Count() const override;
    float TimeOf(u32 event) const override;
    void Report(u32 event, float t1, EventHandler** handlers, void* userData) const override;
};

class FnRawStateChan : public FnCheckedMap {
public:
    FnRawStateChan();

    void Eval(float, float t1, float* out) override { EvalState(t1, reinterpret_cast<State*>(out)); }
    bool EvalState(float t, State* state) override;
    // The start of the first record after `from` whose state passes `test`.
    bool FindTime(const StateTest& test, float from, float& found) override;
    bool GetLength(float& frames) const override;
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;

    s32 GetCursor() const { return mCursor; }

private:
    s32 mCursor = 0;
};

class FnPhaseChan : public FnCheckedMap {
public:
    FnPhaseChan();

    // The phase angle in degrees at t1 into out[0].
    void Eval(float, float t1, float* out) override;
    const AnimMemoryMap* GetPhaseChan() override { return mpMap; }
    bool GetLength(float& frames) const override;
    void SetAnimMemoryMap(const AnimMemoryMap* map) override;

    float PhaseAt(float t) const;
    u16 GetBeginFrame() const { return mBeginFrame; }
    u8 GetFrameStep() const { return mFrameStep; }

private:
    u16 mReserved16 = 0;
    u16 mBeginFrame = 0;
    s32 mHeadInBegin = 0; // 1 when flag bit 0 is clear
    u8 mFrameStep = 1;
};

} // namespace PrismAnim
