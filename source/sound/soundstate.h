#pragma once
// The sound calls of the level restart and the save data (placeholder of the audio subsystem,
// beside sound.h): the quick restart, the one-shot bank load and its state, the master volume, and
// the sound state a save point stores and restores. Nothing is played; the calls keep their
// bookkeeping. Main thread.

// 1 while a one-shot bank loads, 2 when done.
extern int g_OneShotLoadState;

void SoundQuickRestart();
// Advances the one-shot bank load: a load in progress completes here.
void SoundSync();
// Starts the load of the level's one-shot bank (nothing when that bank is already loaded).
void LoadOneShotSound(int bank, int mission, int level);
void SoundSetMasterVolume(int volume); // clamped to 0-127
int SoundGetMasterVolume();

// The current sound state stored in the save data, and its restore.
void SoundGetOneShotBankID(int* id);
void SoundGetAmbientTrackEvent(int* event);
void SoundGetMusicEventID(int* event);
void AmbientTrack_Select(int event);
// The ambient track's volume (0 to 1) and its source: a fixed position, or the player when null.
// Placeholder: the values are kept.
void AmbientTrack_Volume(float volume);
class CVector3;
void AmbientTrack_SetLocation(const CVector3* position);
void MUSIC_SendEvent(int event);
// The interactive music's level (clamped to 0-127), a fade to `volume` (0 to 1, of the music
// volume) over `time`, and its latency (clamped to 50-5000). Placeholder: the values are kept.
void MUSIC_SetLevel(int level);
void MUSIC_Fade(float volume, int time);
void MUSIC_SetLatency(int latency);

struct SSoundStatePlaceholder {
    int ambientTrackEvent = -12;
    int musicEvent = -1;
    int oneShotBank = -1; // loaded one-shot bank, -1 none
    int quickRestarts = 0;
    int oneShotLoads = 0;
    int masterVolume = 127;
    int musicLevel = 0;
    float musicFadeVolume = 1.0f;
    int musicFadeTime = 0;
    int musicFades = 0;
    int musicLatency = 0;
    float ambientVolume = 1.0f;
    bool ambientLocated = false; // false: on the player
    float ambientLocation[3] = {0.0f, 0.0f, 0.0f};
};
extern SSoundStatePlaceholder g_SoundState;
