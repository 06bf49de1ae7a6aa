#pragma once
// Scripts: the named clocks that animate a front-end object. A script has a length in ticks, a play
// mode (bits 0-1 of flags: 0 play once, 1 loop, 2 ping-pong, 3 neither end handling nor events), an
// optional follow-on script that takes over at its end, key tracks sorted by ascending data offset
// (so a colour track, at offset 0, is always first), and events: messages sent when the clock passes
// their times. The package update advances the object's current script and evaluates it
// (FEPackage::UpdateObject). Scripts are pooled, 32 per block. Main thread only.

#include "source/FEEngine/fekeytrack.h"

class FEObject;

// The script every object starts with: "Init".
constexpr u32 FE_SCRIPT_INIT_HASH = 0x001744B3;

enum FEScriptPlayMode : u32 {
    FE_SCRIPT_PLAY_ONCE = 0,
    FE_SCRIPT_LOOP = 1,
    FE_SCRIPT_PINGPONG = 2,
    FE_SCRIPT_INERT = 3, // neither end handling nor events
};
constexpr u32 FE_SCRIPT_PLAY_MODE_MASK = 3;

// One event: a message hash, its target (0 all active packages, -1 the game at once, -4 to -6 the
// engine's special targets, any other value the GUID of an object of the same package) and the
// time at which it fires (compared unsigned).
struct FEEvent {
    u32 message;
    s32 target;
    u32 time;
};
static_assert(sizeof(FEEvent) == 12);

// Events in ascending time.
class FEEventList {
public:
    FEEventList() = default;
    ~FEEventList();
    FEEventList(const FEEventList&) = delete;
    FEEventList& operator=(const FEEventList& other);

    // Keeps the first min(count, n) events, zero-fills the rest; 0 (or less) frees the array.
    void SetCount(long n);

    s32 count = 0;
    FEEvent* events = nullptr;
};

class FEScript final : public FEPooled<FEScript, 32> {
public:
    FEScript() = default;
    // Name, hash, length, clock, flags, tracks and events; with shareKeys each track borrows the
    // source track's keys instead of copying them. The follow-on is left null: the object copy
    // re-links it.
    FEScript(const FEScript& source, bool shareKeys);
    ~FEScript() override;
    FEScript(const FEScript&) = delete;
    FEScript& operator=(const FEScript&) = delete;

    // Private copy and its FEHashUpper; null gives no name and hash 0xFFFFFFFF.
    void SetName(const char* newName);
    // Destroys the tracks and makes n empty ones (none for n <= 0).
    void SetTrackCount(long n);
    // The track driving the field of that index (dataOffset = FETrackOffsets[index]), or null.
    FEKeyTrack* FindTrack(FEKeyTrack_Indices index) const;
    u32 GetPlayMode() const { return flags & FE_SCRIPT_PLAY_MODE_MASK; }
    const char* GetName() const { return name; }

    s32 length = 0;      // ticks
    s32 currentTime = 0; // the clock, 0 at the start
    u32 flags = 0;
    FEScript* nextScript = nullptr; // a script of the same object, or null
    s32 trackCount = 0;
    FEKeyTrack* tracks = nullptr; // trackCount tracks, ascending dataOffset
    FEEventList events;
    char* name = nullptr;
    u32 nameHash = 0;
};

// The script's track at that position, evaluated at t into the object's data block (nothing when
// the position is past the tracks or the value would not lie inside the block).
void FEKeyInterp(FEScript* script, unsigned char trackIndex, long t, FEObject* object);
// The same with the step and the linear evaluator, into a data block of dataSize bytes.
void FEInterpNone(FEScript* script, unsigned char trackIndex, long t, u8* data, u32 dataSize);
void FEInterpLinear(FEScript* script, unsigned char trackIndex, long t, u8* data, u32 dataSize);
