// The sound system's start, stop and volumes (placeholder).
#include "source/sound/soundsystem.h"

#include "source/sound/sound.h"

NPCVocalMan g_npcVocalMan;

namespace {

bool s_started = false;
float s_sfxVolume = 1.0f;
float s_musicVolume = 1.0f;

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

int SoundInit(ESoundMode) {
    if (g_bDisableSound) return SOUND_ERROR_DISABLED;
    s_started = true;
    return 0;
}

int SoundClose() {
    if (g_bDisableSound) return SOUND_ERROR_DISABLED;
    if (!s_started) return SOUND_ERROR_NOT_STARTED;
    s_started = false;
    return 0;
}

bool SoundIsStarted() {
    return s_started;
}

void SoundSetVolumes(float sfx, float music) {
    if (g_bDisableSound) return;
    s_sfxVolume = sfx;
    s_musicVolume = Clamp01(music);
}

void SoundGetVolumes(float* sfx, float* music) {
    if (sfx) *sfx = s_sfxVolume;
    if (music) *music = s_musicVolume;
}

void MUSIC_Start(int, int, int) {}

namespace {
bool s_paused = false;
}

void SOUND_PauseAll(bool pause) {
    if (g_bDisableSound) return;
    s_paused = pause;
}

bool SOUND_IsPaused() {
    return s_paused;
}
