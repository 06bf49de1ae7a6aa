#pragma once
// The sound system as the start-up and the frame loop reach it: start and stop of the audio
// library (its driver runs on the console's audio from then on), the quick restart between levels,
// pause of effects, streams and music, the effects, music and master volumes, and the user-data
// client that turns lip-sync data carried by speech patches into face states.
// Every call returns at once while sound is disabled (`g_bDisableSound`), except the pauses.
// Main thread. The audio library's lock and load figure come from lib/audio/snd.h.

#include "platform/types.h"

struct SNDUSERDATACBINFO;
class CSoldierObject;

// The sound mode the profile chooses (CGameSettings::GetSoundModeValue): the console set to mono,
// stereo, or the profile's surround choice.
enum ESoundMode : s32 {
    SOUND_MODE_MONO = 0,
    SOUND_MODE_STEREO = 1,
    SOUND_MODE_SURROUND = 2,
};

constexpr int SOUND_ERROR_DISABLED = -11;
constexpr int SOUND_ERROR_NOT_STARTED = -8;

// The user's effects and music volumes (0 to 1; 1 at start).
extern float g_sfxVolume;
extern float g_musicVolume;

// Configures and starts the audio library (12 software voices, the output mode from the console's
// sound mode and `mode`, a static heap of 0x28c00 bytes), then, the first time only, the two
// effect stream channels, the user-data client and the events: 0, or SOUND_ERROR_DISABLED. A
// later call only applies the library's configuration again. With --log it prints one line with
// the speakers and voices.
int SoundInit(ESoundMode mode);
// Stops the music, the streams, the user-data client and the audio library: 0,
// SOUND_ERROR_DISABLED or SOUND_ERROR_NOT_STARTED. With --log it prints one line with the 100 Hz
// passes the driver ran and the milliseconds since the start.
int SoundClose();
bool SoundIsStarted();
// Between levels and at a restart: every sound stops, the schedule and the streams start again
// empty, the effects and the music are unpaused; in multiplayer the deathmatch ambience and the
// music then start.
void SoundQuickRestart();
// Effects volume, and the music volume (the manager keeps it clamped to 0-1; the music level sent
// is music x music x 100).
void SoundSetVolumes(float sfx, float music);
void SoundGetVolumes(float* sfx, float* music);
// The library's master level, `volume` clamped to 0-127: the library's answer, 0 when disabled.
int SoundSetMasterVolume(int volume);
// The master level last set (127 at start).
int SoundGetMasterVolume();
// Per frame after drawing: advances the one-shot bank load.
void SoundSync();
// Pauses (true) or resumes effects, then streams (the ambient track), then music. None of them
// checks the disable switch.
void SOUND_PauseAll(bool pause);
void SOUND_SfxPause(bool pause);
void SOUND_StreamPause(bool pause);
bool SOUND_IsPaused();

// The soldier whose speech drives lip-sync face states (null: none; nothing in the game sets it).
void SoundSetSpeakingObject(CSoldierObject* soldier);
CSoldierObject* SoundGetSpeakingObject();
// The user-data client registered with the library. Blocks of kind 1 (a patch starts playing)
// hold either "SPIL" and a big-endian u16 face state at byte 4, or chunks of a 4-byte tag and a
// big-endian u32 length (header included): "NYSL" carries a face state in the u16 at byte 10,
// "TBUS" is skipped, any other tag, a chunk shorter than its header or one running past the end
// ends the walk. Each state goes, with the block's value, to the speaking soldier.
void SoundUserDataClient(SNDUSERDATACBINFO* info);

// The soldiers' voice manager g_npcVocalMan (its home is npcvocalman.h), and the music.
#include "source/sound/music.h"
#include "source/sound/npcvocalman.h"
