// The sound system's start and stop of the audio library, the quick restart, the pauses, the
// volumes and the lip-sync user-data client.
#include "source/sound/soundsystem.h"

#include "lib/audio/snd.h"
#include "lib/audio/sndbank.h"
#include "lib/audio/sndsys.h"
#include "platform/os/os.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/soldierobject.h"
#include "source/sound/ambientsound.h"
#include "source/sound/sound.h"
#include "source/sound/soundevent.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"

#include <cstring>

// Brings the audio library up and down and passes pauses, volumes and lip-sync data between the
// game and it. SoundInit configures the library on each call but sets up streams, client and
// schedule only while s_started is false; SoundClose undoes this and clears the flag, so a later
// SoundInit runs the whole set-up again. The user's volumes and the master level are kept here so
// that the getters can answer without asking the library. Lip-sync blocks arrive through
// SoundUserDataClient and go to the soldier in s_speaker.
float g_sfxVolume = 1.0f;
float g_musicVolume = 1.0f;

namespace {

bool s_started = false;
OSTime s_startedAt = 0; // when the library started, for the close line
int s_masterVolume = 127;
bool s_paused = false;
// Not owned. The pointer stays in use until it is set again, so it must be changed or set to null
// before that soldier is destroyed.
CSoldierObject* s_speaker = nullptr;

constexpr int kLibraryHeapBytes = 0x28c00;
// Handed to the library in SoundInit, so it has to outlive the library's run; static storage
// ensures that.
alignas(32) u8 s_libraryHeap[kLibraryHeapBytes];
// The two stream channels of streamed effects share this buffer.
constexpr int kStreamBufferBytes = 0x28000;
alignas(32) u8 gSndStreamBuf[kStreamBufferBytes];

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Puts the value together byte by byte, so neither the alignment of `p` nor the host's byte order
// matters: 0x12, 0x34 gives 0x1234.
u32 BigU16(const u8* p) {
    return u32(p[0]) << 8 | p[1];
}

u32 BigU32(const u8* p) {
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

// Needs a speaker, which SoundUserDataClient checks before it reads a block.
void SetFaceState(u32 state, int value) {
    s_speaker->SetFaceAnimationState(static_cast<unsigned short>(state), value);
}

} // namespace

int SoundInit(ESoundMode mode) {
    if (g_bDisableSound) return SOUND_ERROR_DISABLED;
    Snd::System::VectorToReal();
    Snd::System::SetMaxBanks(8);
    Snd::Memory::SetHeapFastRam(reinterpret_cast<void*>(0x70000000), 0x4000); // refused here
    Snd::System::SetSndLoadsIopModules(false);                              // refused here
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 12);
    // The console's setting outranks `mode`: unless it is stereo the output is mono, even when the
    // profile asks for surround.
    if (OSGetSoundMode() != OS_SOUND_MODE_STEREO)
        Snd::System::SetOutputMode(Snd::OUTPUT_MONO);
    else if (mode == SOUND_MODE_SURROUND)
        Snd::System::SetOutputMode(Snd::OUTPUT_SURROUND);
    else if (mode == SOUND_MODE_STEREO)
        Snd::System::SetOutputMode(Snd::OUTPUT_STEREO);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, s_libraryHeap, kLibraryHeapBytes);
    Snd::System::Init(0x80307);
    // A repeated call ends here, so the user-data client is not registered twice and the running
    // schedule is not set up again.
    if (s_started) return 0;
    g_SoundMan.InitStreams(gSndStreamBuf, kStreamBufferBytes, 2);
    SNDSYS_adduserdataclient(SoundUserDataClient);
    s_started = true;
    g_SoundMan.m_schedule.Init();
    Kvt3SoundEvent::InitStaticData();
    SNDBANK_asyncpriority(110);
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
    // Read before Restore takes the library down, while the pass count for the closing line is
    // still that of this run.
    SNDSYS_summary(&summary);
    music_Cleanup();
    g_SoundMan.ShutdownStreams();
    SNDSYS_removeuserdataclient(SoundUserDataClient);
    Snd::System::Restore();
    // OS_TIMER_CLOCK / 1000 is the number of ticks in a millisecond. With a clock of 40,000,000,
    // that is 40,000, and 80,000,000 elapsed ticks give 2000 ms.
    const long long ms = (OSGetTime() - s_startedAt) / (OS_TIMER_CLOCK / 1000);
    DebugMsg("sound: closed after %u 100 Hz passes in %lld ms\n", summary.passes100hz, ms);
    s_started = false;
    return 0;
}

bool SoundIsStarted() {
    return s_started;
}

void SoundQuickRestart() {
    MUSIC_Stop();
    g_hAmbientTrack = AMBIENT_NO_HANDLE;
    Kvt3SoundEvent::InitStaticData();
    // Must come before the schedule's Shutdown, which frees the entries without stopping their
    // voices.
    if (SoundIsStarted()) SNDstopall();
    g_SoundMan.m_schedule.Shutdown();
    g_SoundMan.PurgeStreams();
    g_SoundMan.m_schedule.Init();
    g_SoundMan.m_sfxPaused = 0;
    // The deathmatch ambience and the music start only now: stopping every sound and emptying
    // the schedule above would otherwise silence them, and selecting the same ambience again
    // would not bring it back.
    if (g_bInMultiplayerMode) {
        MUSIC_Start(0, 500, 0);
        AmbientTrack_Select(int(GetStringCRC("DM_Amb")));
    }
    if (MusicPaused) MUSIC_Pause(false);
}

// The music volume is kept twice: g_musicVolume as given and the manager's copy clamped. For 1.5,
// SoundGetVolumes returns 1.5 while m_musicVolume holds 1.0.
void SoundSetVolumes(float sfx, float music) {
    if (g_bDisableSound) return;
    g_sfxVolume = sfx;
    g_SoundMan.SetSfxVol(sfx);
    g_musicVolume = music;
    g_SoundMan.m_musicVolume = Clamp01(music);
    MUSIC_SetVolume(music);
}

void SoundGetVolumes(float* sfx, float* music) {
    if (g_bDisableSound) return;
    if (sfx) *sfx = g_sfxVolume;
    if (music) *music = g_musicVolume;
}

int SoundSetMasterVolume(int volume) {
    if (g_bDisableSound) return 0;
    s_masterVolume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
    return SNDmastervol(s_masterVolume);
}

int SoundGetMasterVolume() {
    return s_masterVolume;
}

void SoundSync() {
    if (g_bDisableSound) return;
    UpdateOneShotSoundStatus();
}

// s_paused follows this call alone, so pausing only the streams or the music does not change what
// SOUND_IsPaused reports.
void SOUND_SfxPause(bool pause) {
    g_SoundMan.PauseBankSounds(pause);
    Kvt3SoundEvent::Pause(pause);
    s_paused = pause;
}

void SOUND_StreamPause(bool pause) {
    gAmbientTrackEvent.Pause(pause);
}

void SOUND_PauseAll(bool pause) {
    SOUND_SfxPause(pause);
    SOUND_StreamPause(pause);
    MUSIC_Pause(pause);
}

bool SOUND_IsPaused() {
    return s_paused;
}

void SoundSetSpeakingObject(CSoldierObject* soldier) {
    s_speaker = soldier;
}

CSoldierObject* SoundGetSpeakingObject() {
    return s_speaker;
}

void SoundUserDataClient(SNDUSERDATACBINFO* info) {
    if (g_bDisableSound || !info || !info->block || info->kind != 1 || !s_speaker) return;
    const u8* data = static_cast<const u8*>(info->block);
    // A negative length counts as 0, so the conversion to unsigned can't turn it into a huge
    // block.
    const u32 length = info->length > 0 ? u32(info->length) : 0;
    const int value = info->requestid;
    if (length >= 4 && std::memcmp(data, "SPIL", 4) == 0) {
        if (length >= 6) SetFaceState(BigU16(data + 4), value);
        return;
    }
    // Chunks: a tag, a length that counts the 8-byte header, the body.
    u32 at = 0;
    // `at` never passes `length`, because the size check below admits only chunks that fit in the
    // rest; the unsigned subtraction therefore can't wrap.
    while (length - at >= 8) {
        const u8* chunk = data + at;
        const u32 size = BigU32(chunk + 4);
        // A size below 8 must end the walk: with 0, `at` would stand still and the loop would not
        // end.
        if (size < 8 || size > length - at) break;
        if (std::memcmp(chunk, "NYSL", 4) == 0) {
            // The state takes bytes 10 and 11 of the chunk, hence at least 12 bytes; a shorter one
            // is stepped over without a state.
            if (size >= 12) SetFaceState(BigU16(chunk + 10), value);
        } else if (std::memcmp(chunk, "TBUS", 4) != 0) {
            break;
        }
        // In a 24-byte block, a "TBUS" chunk of size 12 moves `at` to 12; a "NYSL" chunk of size
        // 12 there gives its state from bytes 22 and 23, and `at` reaches 24, which ends the loop.
        at += size;
    }
}
