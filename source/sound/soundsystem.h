#pragma once
// The sound system as the start-up and the frame loop reach it: start and stop of the audio
// library (its driver runs on the console's audio from then on), the volumes and the music start
// (a placeholder that plays nothing).
// Every call returns at once while sound is disabled (`g_bDisableSound`). Main thread. The audio
// library's lock and load figure come from lib/audio/snd.h.

#include "platform/types.h"

// The sound mode the profile chooses (CGameSettings::GetSoundModeValue): the console set to mono,
// stereo, or the profile's surround choice.
enum ESoundMode : s32 {
    SOUND_MODE_MONO = 0,
    SOUND_MODE_STEREO = 1,
    SOUND_MODE_SURROUND = 2,
};

constexpr int SOUND_ERROR_DISABLED = -11;
constexpr int SOUND_ERROR_NOT_STARTED = -8;

// Configures and starts the audio library (12 software voices, the output mode from the console's
// sound mode and `mode`, a static heap of 0x28c00 bytes): 0, or SOUND_ERROR_DISABLED. With --log it
// prints one line with the speakers and voices.
int SoundInit(ESoundMode mode);
// Stops the audio library: 0, SOUND_ERROR_DISABLED or SOUND_ERROR_NOT_STARTED. With --log it
// prints one line with the 100 Hz passes the driver ran and the milliseconds since the start.
int SoundClose();
bool SoundIsStarted();
// Effects and music volumes, 0.0 to 1.0 (the music volume is clamped to that range).
void SoundSetVolumes(float sfx, float music);
void SoundGetVolumes(float* sfx, float* music);
void MUSIC_Start(int a, int b, int c);
// Pauses (true) or resumes effects, streams and music.
void SOUND_PauseAll(bool pause);
bool SOUND_IsPaused();

// The soldiers' voice manager g_npcVocalMan (its home is npcvocalman.h).
#include "source/sound/npcvocalman.h"
