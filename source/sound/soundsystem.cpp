// The sound system's start and stop of the audio library, its stream channels and the volumes.
#include "source/sound/soundsystem.h"

#include "lib/audio/snd.h"
#include "lib/audio/sndbank.h"
#include "platform/os/os.h"
#include "source/sound/sound.h"
#include "source/sound/soundevent.h"
#include "source/system/debugmsg.h"

namespace {

bool s_started = false;
OSTime s_startedAt = 0; // when the library started, for the close line

constexpr int kLibraryHeapBytes = 0x28c00;
alignas(32) u8 s_libraryHeap[kLibraryHeapBytes];
// The two stream channels of streamed effects share this buffer.
constexpr int kStreamBufferBytes = 0x28000;
alignas(32) u8 gSndStreamBuf[kStreamBufferBytes];
float s_sfxVolume = 1.0f;
float s_musicVolume = 1.0f;

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

int SoundInit(ESoundMode mode) {
    if (g_bDisableSound) return SOUND_ERROR_DISABLED;
    Snd::System::VectorToReal();
    Snd::System::SetMaxBanks(8);
    Snd::Memory::SetHeapFastRam(reinterpret_cast<void*>(0x70000000), 0x4000); // refused here
    Snd::System::SetSndLoadsIopModules(false);                              // refused here
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
    if (OSGetSoundMode() != OS_SOUND_MODE_STEREO)
        Snd::System::SetOutputMode(Snd::OUTPUT_MONO);
    else if (mode == SOUND_MODE_SURROUND)
        Snd::System::SetOutputMode(Snd::OUTPUT_SURROUND);
    else if (mode == SOUND_MODE_STEREO)
        Snd::System::SetOutputMode(Snd::OUTPUT_STEREO);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_libraryHeap, kLibraryHeapBytes);
    Snd::System::Init(0x80307);
    if (s_started) return 0;
    s_started = true;
    SNDBANK_asyncpriority(110);
    g_SoundMan.InitStreams(gSndStreamBuf, kStreamBufferBytes, 2);
    g_SoundMan.m_schedule.Init();
    Kvt3SoundEvent::InitStaticData();
    s_startedAt = OSGetTime();
    SNDSYSSUMMARY summary;
    SNDSYS_summary(&summary);
    if (summary.started)
        DebugMsg("sound: started on %d speakers with %d DSP and %d software voices\n", summary.speakers,
                 summary.dspvoices, summary.swvoices);
    else
        DebugMsg("sound: the audio library did not start\n");
    return 0;
}

int SoundClose() {
    if (g_bDisableSound) return SOUND_ERROR_DISABLED;
    if (!s_started) return SOUND_ERROR_NOT_STARTED;
    SNDSYSSUMMARY summary;
    SNDSYS_summary(&summary);
    g_SoundMan.ShutdownStreams();
    Snd::System::Restore();
    const long long ms = (OSGetTime() - s_startedAt) / (OS_TIMER_CLOCK / 1000);
    DebugMsg("sound: closed after %u 100 Hz passes in %lld ms\n", summary.passes100hz, ms);
    s_started = false;
    return 0;
}

bool SoundIsStarted() {
    return s_started;
}

void SoundSetVolumes(float sfx, float music) {
    if (g_bDisableSound) return;
    s_sfxVolume = sfx;
    g_SoundMan.SetSfxVol(sfx);
    s_musicVolume = Clamp01(music);
    g_SoundMan.m_musicVolume = s_musicVolume;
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
    g_SoundMan.PauseBankSounds(pause);
    Kvt3SoundEvent::Pause(pause);
    s_paused = pause;
}

bool SOUND_IsPaused() {
    return s_paused;
}
