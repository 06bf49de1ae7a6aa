#pragma once
// The level's ambience bed: one looping streamed sound, chosen by alias, that cross-fades to another
// bed when the game selects a new ambient track. At most two beds sound at once (the newest first);
// a third switch cuts the older at once. The game keeps one such event (`gAmbientTrackEvent`,
// sound.h drives it). Main thread.

#include "source/sound/soundevent.h"

#include <vector>

class AmbientStreamSoundEvent : public Kvt3SoundEvent {
public:
    static constexpr int MAX_ENTRIES = 16;
    static constexpr int MAX_ACTIVE = 2;
    enum : int { UPDATE_SWITCH = 1, UPDATE_VOLUME = 2 };

    // Starts the requested bed (exactly one table entry): the handle, or 0 (none, or more than one
    // entry, which is refused with a message).
    unsigned int SendEvent() override;
    // UPDATE_SWITCH: fades the playing bed out and the requested one in (the older of two beds is
    // cut first). UPDATE_VOLUME: applies the volume scale to the handle's entries. The handle now
    // playing, the one given when nothing switched, or 1 when the switch failed (the old bed keeps
    // fading out).
    int UpdateEvent(unsigned int handle) override { return UpdateEvent(handle, UPDATE_SWITCH); }
    int UpdateEvent(unsigned int handle, int flags);
    // Pauses (silences) or resumes every streamed sound of the schedule.
    void Pause(bool pause);
    int EndEvent(unsigned int) override { return 1; }
    // Forgets the active beds (start-up, quick restart, level load).
    static void ClearStatic();

    u32 m_requestedTrack = 0;
    u32 m_currentTrack = 0;
    u16 m_fadeInTicks = 70;
    u16 m_fadeOutTicks = 70;

    static std::vector<SoundEntry*> s_entries;
    static std::vector<unsigned int> s_ActiveAmbiences; // newest first
    static std::vector<SoundEntry*> s_oldSoundEntries;
};
