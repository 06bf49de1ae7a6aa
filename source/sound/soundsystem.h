#pragma once
// The sound system as the start-up and the frame loop reach it (placeholder of the audio
// subsystem, beside sound.h and soundstate.h): start and stop, the volumes, the music start and
// the soldiers' voice manager. Nothing is played; the calls keep their results and bookkeeping.
// Every call returns at once while sound is disabled (`g_bDisableSound`). Main thread. The audio
// library's lock and load figure come from lib/audio/snd.h.

#include "platform/types.h"

// Output modes the settings choose from.
enum ESoundMode : s32 {
    SOUND_MODE_STEREO = 0,
    SOUND_MODE_SURROUND = 1,
    SOUND_MODE_MONO = 2,
};

constexpr int SOUND_ERROR_DISABLED = -11;
constexpr int SOUND_ERROR_NOT_STARTED = -8;

// Configures and starts the sound system: 0, or SOUND_ERROR_DISABLED.
int SoundInit(ESoundMode mode);
// Stops music, streams and the sound system: 0, SOUND_ERROR_DISABLED or SOUND_ERROR_NOT_STARTED.
int SoundClose();
bool SoundIsStarted();
// Effects and music volumes, 0.0 to 1.0 (the music volume is clamped to that range).
void SoundSetVolumes(float sfx, float music);
void SoundGetVolumes(float* sfx, float* music);
void MUSIC_Start(int a, int b, int c);
// Pauses (true) or resumes effects, streams and music.
void SOUND_PauseAll(bool pause);
bool SOUND_IsPaused();

// The soldiers' voice lines and speech gates.
class NPCVocalMan {
public:
    // Counts down and expires pending voice lines; nothing while disabled.
    void Update(float ticks) {
        (void)ticks;
        ++m_updates;
    }
    int m_updates = 0;
};
extern NPCVocalMan g_npcVocalMan;
