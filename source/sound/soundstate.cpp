// Placeholder bodies of the sound calls of the level restart and the save data.
#include "source/sound/soundstate.h"

#include "source/sound/sound.h"

#include "lib/audio/snd.h"
#include "lib/system/vmath.h"
#include "source/sound/soundevent.h"
#include "source/sound/soundsystem.h"

// Keeps the values of the sound calls made by the level restart and the save data in g_SoundState,
// where the getters read them back. The one-shot load is a two-step state: LoadOneShotSound sets 1
// and the next SoundSync sets 2. Only the quick restart reaches the real schedule and streams.
int g_OneShotLoadState = 2;
SSoundStatePlaceholder g_SoundState;

// The voices stop before Shutdown frees the entries they belong to, and Init comes last to reserve
// the emptied lists again.
void SoundQuickRestart() {
    if (g_bDisableSound) return;
    ++g_SoundState.quickRestarts;
    // Every sound stops and the schedule starts again empty.
    if (SoundIsStarted()) SNDstopall();
    g_SoundMan.m_schedule.Shutdown();
    Kvt3SoundEvent::InitStaticData();
    g_SoundMan.PurgeStreams();
    g_SoundMan.m_schedule.Init();
    g_SoundMan.m_sfxPaused = 0;
}

void SoundSync() {
    if (g_OneShotLoadState == 1) g_OneShotLoadState = 2;
}

// Asking for the current bank changes nothing, not even the load state. From the start value -1,
// bank 3 sets the state to 1 and counts one load; a second request for 3 is ignored.
void LoadOneShotSound(int bank, int, int) {
    if (g_bDisableSound || bank == g_SoundState.oneShotBank) return;
    g_SoundState.oneShotBank = bank;
    ++g_SoundState.oneShotLoads;
    g_OneShotLoadState = 1;
}

void SoundSetMasterVolume(int volume) {
    g_SoundState.masterVolume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
}

int SoundGetMasterVolume() {
    return g_SoundState.masterVolume;
}

void SoundGetOneShotBankID(int* id) {
    if (id) *id = g_SoundState.oneShotBank;
}

void SoundGetAmbientTrackEvent(int* event) {
    if (event) *event = g_SoundState.ambientTrackEvent;
}

void SoundGetMusicEventID(int* event) {
    if (event) *event = g_SoundState.musicEvent;
}

void AmbientTrack_Select(int event) {
    g_SoundState.ambientTrackEvent = event;
}

void AmbientTrack_Volume(float volume) {
    g_SoundState.ambientVolume = volume;
}

// Null only clears the flag; the last coordinates stay stored, so read them only while
// ambientLocated is true.
void AmbientTrack_SetLocation(const CVector3* position) {
    g_SoundState.ambientLocated = position != nullptr;
    if (!position) return;
    g_SoundState.ambientLocation[0] = position->x;
    g_SoundState.ambientLocation[1] = position->y;
    g_SoundState.ambientLocation[2] = position->z;
}

void MUSIC_SendEvent(int event) {
    g_SoundState.musicEvent = event;
}

void MUSIC_SetLevel(int level) {
    g_SoundState.musicLevel = level < 0 ? 0 : level > 127 ? 127 : level;
}

void MUSIC_Fade(float volume, int time) {
    g_SoundState.musicFadeVolume = volume;
    g_SoundState.musicFadeTime = time;
    ++g_SoundState.musicFades;
}

void MUSIC_SetLatency(int latency) {
    g_SoundState.musicLatency = latency < 50 ? 50 : latency > 5000 ? 5000 : latency;
}
