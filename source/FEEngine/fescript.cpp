// Scripts and their event lists.
#include "source/FEEngine/fescript.h"

#include "source/FEEngine/feobject.h"

#include <algorithm>
#include <cstring>

// --- FEEventList -------------------------------------------------------------------------------

FEEventList::~FEEventList() {
    Pvx_free(events);
}

// The array is replaced rather than resized, so pointers to events taken before a call with a
// different count are stale afterwards. Going from 2 events to 5 keeps the first 2 and leaves 3
// zeroed; going from 5 to 2 drops the last 3.
void FEEventList::SetCount(long n) {
    if (n <= 0) {
        Pvx_free(events);
        events = nullptr;
        count = 0;
        return;
    }
    if (n == count) return;
    auto* fresh = static_cast<FEEvent*>(FE_ALLOC(sizeof(FEEvent) * static_cast<size_t>(n))); // zero-filled
    if (count > 0) std::memcpy(fresh, events, sizeof(FEEvent) * static_cast<size_t>(std::min<long>(n, count)));
    Pvx_free(events);
    events = fresh;
    count = static_cast<s32>(n);
}

FEEventList& FEEventList::operator=(const FEEventList& other) {
    if (this == &other) return *this;
    // Emptying the list first means the next call allocates a fresh array even when both counts
    // are equal, and no old events are carried over just to be overwritten. The self-assignment
    // test must stay above it, or the source's events would be freed here.
    SetCount(0);
    SetCount(other.count);
    if (count) std::memcpy(events, other.events, sizeof(FEEvent) * static_cast<size_t>(count));
    return *this;
}

// --- FEScript ----------------------------------------------------------------------------------

FEScript::FEScript(const FEScript& source, bool shareKeys)
    : length(source.length), currentTime(source.currentTime), flags(source.flags) {
    SetName(source.name);
    // Must follow SetName, which overwrites the hash with one computed from the name, 0xFFFFFFFF
    // when there is none.
    nameHash = source.nameHash; // the file's hash when no name was kept
    SetTrackCount(source.trackCount);
    for (s32 i = 0; i < trackCount; ++i)
        tracks[i].CopyFrom(source.tracks[i], shareKeys);
    // Copies the events into an array of this script's own, whatever shareKeys says.
    events = source.events;
}

FEScript::~FEScript() {
    delete[] tracks;
    Pvx_free(name);
}

void FEScript::SetName(const char* newName) {
    // The copy is made before the old name is freed, so newName may point into the current name.
    char* copy = FE_STRDUP(newName);
    Pvx_free(name);
    name = copy;
    nameHash = FEHashUpper(name);
}

void FEScript::SetTrackCount(long n) {
    // The fields are reset before the early return, so a count of 0 or less leaves a valid empty
    // script.
    delete[] tracks;
    tracks = nullptr;
    trackCount = 0;
    if (n <= 0) return;
    tracks = FE_NEW_ARRAY(FEKeyTrack, static_cast<size_t>(n));
    trackCount = static_cast<s32>(n);
}

// Tracks do not store their field index, so the index is turned into a byte offset and the tracks
// are searched for that offset.
FEKeyTrack* FEScript::FindTrack(FEKeyTrack_Indices index) const {
    if (index < 0 || index >= FE_NUM_TRACK_INDICES) return nullptr;
    for (s32 i = 0; i < trackCount; ++i)
        if (tracks[i].dataOffset == FETrackOffsets[index]) return &tracks[i];
    return nullptr;
}

// --- script forms of the evaluators ------------------------------------------------------------

namespace fe_script_interp {

// The track at that position when its value fits the block, else null.
FEKeyTrack* fitting_track(FEScript* script, unsigned char trackIndex, const u8* data, u32 dataSize) {
    // The position is checked before the track's address is formed; the size check below then
    // keeps the evaluators from writing past the end of the data block.
    if (!script || !data || trackIndex >= script->trackCount) return nullptr;
    FEKeyTrack* track = &script->tracks[trackIndex];
    return track->FitsDataBlock(dataSize) ? track : nullptr;
}

} // namespace fe_script_interp

void FEKeyInterp(FEScript* script, unsigned char trackIndex, long t, FEObject* object) {
    if (!object) return;
    if (FEKeyTrack* track = fe_script_interp::fitting_track(script, trackIndex, object->data, object->dataSize))
        FEKeyInterp(track, t, object->data + track->GetByteOffset());
}

void FEInterpNone(FEScript* script, unsigned char trackIndex, long t, u8* data, u32 dataSize) {
    if (FEKeyTrack* track = fe_script_interp::fitting_track(script, trackIndex, data, dataSize))
        FEInterpNone(track, t, data + track->GetByteOffset());
}

void FEInterpLinear(FEScript* script, unsigned char trackIndex, long t, u8* data, u32 dataSize) {
    if (FEKeyTrack* track = fe_script_interp::fitting_track(script, trackIndex, data, dataSize))
        FEInterpLinear(track, t, data + track->GetByteOffset());
}
