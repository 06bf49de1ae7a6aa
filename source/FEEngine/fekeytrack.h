#pragma once
// Key tracks: one animated field of an object's data block, as a base key and a time-ordered list
// of delta keys, and the interpolators that turn a track and a time into a field value.
//
// A track drives the field at word offset `dataOffset` of the data block; its value type is
// `paramType` (femath.h) and one value is `paramSize` bytes. Keys hold 16 bytes, of which only the
// value's bytes mean anything. For linear tracks (interp types 1 and 3) a delta key holds its value
// relative to the base key (a difference; for quaternions the rotation applied to the base), and the
// field receives base combined with the interpolated delta; step tracks (interp type 0) copy key
// values as they are. Interp type 3 (move-to) is evaluated as linear: its first delta key is
// rewritten whenever its script becomes current so that it starts from the object's present value
// (FEObject::SetupMoveToTracks). Every other interp type leaves the field alone.
//
// The end mode (bits 0-6 of interpAction) chooses what happens outside the keys: 0 hold the end
// keys, 1 loop over the track length, 2 ping-pong; bit 7 is the done bit, set by the fast evaluator
// once a track without delta keys has been written, so that it is skipped afterwards.
//
// Tracks come from package files: the evaluators that write into a data block check first that the
// whole value lies inside it (`FitsDataBlock`) and write nothing otherwise. Interpolation runs in
// single-precision floats; integer rounding truncates toward zero after adding 0.5.
// Main thread only.

#include "source/FEEngine/femath.h"
#include "source/FEEngine/felist.h"
#include "source/FEEngine/fepool.h"

#include <cstring>

// interpType values.
enum FEInterpType : u8 {
    FE_INTERP_STEP = 0,
    FE_INTERP_LINEAR = 1,
    FE_INTERP_MOVE_TO = 3, // linear from the present value
    FE_INTERP_MOVE_TO_UNUSED = 4,   // prepared like 3, never evaluated
};

// interpAction: end mode in bits 0-6, the done bit 7.
constexpr u8 FE_TRACK_END_MODE_MASK = 0x7F;
constexpr u8 FE_TRACK_DONE = 0x80;
enum FETrackEndMode : u8 {
    FE_TRACK_HOLD = 0,
    FE_TRACK_LOOP = 1,
    FE_TRACK_PINGPONG = 2,
};

// Bytes of a key value.
constexpr u32 FE_KEY_VALUE_SIZE = 16;

// A key: a time and one value (pooled, 256 per block).
class FEKeyNode final : public FEPooled<FEKeyNode, 256> {
public:
    FEKeyNode() = default;
    FEKeyNode(const FEKeyNode& other) : FEPooled(other), time(other.time) { CopyValue(other); }
    FEKeyNode& operator=(const FEKeyNode& other) {
        time = other.time;
        CopyValue(other);
        return *this;
    }

    void CopyValue(const FEKeyNode& other) { std::memcpy(value, other.value, sizeof value); }
    template <class T> T Get() const {
        static_assert(sizeof(T) <= FE_KEY_VALUE_SIZE);
        T v;
        std::memcpy(&v, value, sizeof v);
        return v;
    }
    template <class T> void Set(const T& v) {
        static_assert(sizeof(T) <= FE_KEY_VALUE_SIZE);
        std::memcpy(value, &v, sizeof v);
    }
    FEKeyNode* Next() const { return static_cast<FEKeyNode*>(next); }
    // The preceding key in its list; null at the head and for a key in no list (a base key).
    FEKeyNode* Prev() const { return IsLinked() ? static_cast<FEKeyNode*>(prev) : nullptr; }

    s32 time = 0;
    alignas(4) u8 value[FE_KEY_VALUE_SIZE] = {};
};

class FEKeyTrack {
public:
    FEKeyTrack() = default;
    ~FEKeyTrack() = default; // the key list frees its own keys unless it borrows them
    FEKeyTrack(const FEKeyTrack&) = delete;
    // Frees its own keys, copies the type bytes, length, data offset and base key, then borrows
    // the list the source borrows, or copies every key of the source.
    FEKeyTrack& operator=(const FEKeyTrack& source);
    // As operator=, except that with shareKeys the keys are borrowed from the list that owns the
    // source's keys instead of copied.
    void CopyFrom(const FEKeyTrack& source, bool shareKeys);

    // t >= 0 with delta keys: the first delta key whose time is not less than t, else the last;
    // otherwise (t < 0 or no delta keys) the base key.
    FEKeyNode* GetKeyAt(long t);
    // The first delta key whose time is not less than t, else the last; null without delta keys.
    FEKeyNode* GetDeltaKeyAt(long t) const;
    FEKeyNode* GetFirstDeltaKey() const { return static_cast<FEKeyNode*>(deltaKeys.GetHead()); }
    bool HasDeltaKeys() const { return deltaKeys.GetHead() != nullptr; }
    // Puts a key in time order, behind the keys of the same time. A track that borrows its keys
    // cannot take new ones: the key is refused (false) and stays the caller's.
    bool InsertKey(FEKeyNode* key);
    // The delta key with exactly time t, or a new one inserted in order (value zero); null when
    // the track borrows its keys and has none at t.
    FEKeyNode* CreateKeyAt(long t);
    // t = -1: the base value becomes v; otherwise the delta key at exactly t (made when missing)
    // becomes v - base, as three floats or as colour channels. Clears the done bit. True when a key
    // was made.
    bool SetKeyValueAt(long t, const FEVector3& v);
    bool SetKeyValueAt(long t, const FEColor& c);

    u8 GetEndMode() const { return interpAction & FE_TRACK_END_MODE_MASK; }
    bool IsDone() const { return (interpAction & FE_TRACK_DONE) != 0; }
    void ClearDone() { interpAction = static_cast<u8>(interpAction & ~FE_TRACK_DONE); }
    void SetDone() { interpAction = static_cast<u8>(interpAction | FE_TRACK_DONE); }
    // Bytes an evaluation may write at the field: paramSize, or the parameter type's size when
    // that is larger (a linear value is written whole).
    u32 GetValueSize() const;
    // True when the value lies inside a data block of that many bytes: dataOffset not negative,
    // paramSize at most 16, and 4 x dataOffset + GetValueSize() within the block.
    bool FitsDataBlock(u32 dataSize) const;
    u32 GetByteOffset() const { return static_cast<u32>(dataOffset) * 4; }

    u8 paramType = 0;
    u8 paramSize = 0;
    u8 interpType = 0;
    u8 interpAction = 0;
    s32 length : 24 = 0;    // ticks
    s32 dataOffset : 8 = 0; // words into the data block
    FEKeyNode baseKey;
    FERefList deltaKeys; // ascending time; may borrow another track's list

private:
    void CopyHeader(const FEKeyTrack& source);
};

// The track evaluators. `out` receives the field value and must hold the track's GetValueSize()
// bytes; a track whose paramSize is above 16 writes nothing.
//
// Interp type 0: FEInterpNone; 1 and 3: FEInterpLinear; any other: nothing.
void FEKeyInterp(FEKeyTrack* track, long t, void* out);
// As FEKeyInterp unless the done bit is set (then nothing); afterwards the done bit is set when the
// track has no delta keys.
void FEKeyInterpFast(FEKeyTrack* track, long t, void* out);
// The latest key at or before t (before the first delta key that key, without delta keys the base
// key), paramSize bytes as they are.
void FEInterpNone(FEKeyTrack* track, long t, void* out);
// Base value combined with the delta interpolated by the end mode.
void FEInterpLinear(FEKeyTrack* track, long t, void* out);

// Interpolation between delta values a and b at fraction f, combined with the base value.
// Integers and colour channels: base + a + trunc((b - a) x f + 0.5), in single precision.
void FELerpInteger(const s32* a, const s32* b, float f, const s32* base, s32* out);
void FELerpColor(const FEColor* a, const FEColor* b, float f, const FEColor* base, FEColor* out);
// base + a + (b - a) x f per component.
void FELerpFloat(const float* a, const float* b, float f, const float* base, float* out);
void FELerpVector2(const FEVector2* a, const FEVector2* b, float f, const FEVector2* base, FEVector2* out);
void FELerpVector3(const FEVector3* a, const FEVector3* b, float f, const FEVector3* base, FEVector3* out);
// slerp(a, b, f) applied to base: the short way round (b negated when a . b < 0), a normalised
// linear blend when a . b >= 0.999.
void FELerpQuaternion(const FEQuaternion* a, const FEQuaternion* b, float f, const FEQuaternion* base,
                      FEQuaternion* out);

// k (x) b, the Hamilton product: the rotation b followed by k.
FEQuaternion FEQuatMultiply(const FEQuaternion& k, const FEQuaternion& b);
// c (x) conjugate(b): the rotation that carries b to c.
FEQuaternion FEQuatDifference(const FEQuaternion& c, const FEQuaternion& b);
