// The game's interactive music over the music library.
#include "source/sound/music.h"

#include "lib/audio/sndpatch.h"
#include "lib/audio/trwd.h"
#include "source/sound/sound.h"
#include "source/sound/soundman.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <cstdio>

// Runs one music track through the music library. music_Init registers the level's map, whose
// project number goes into both the track key and every event, then allocates the streaming buffer
// and creates the track; music_Cleanup undoes this. In between, the MUSIC_ calls check active()
// first and pass clamped or scaled values on to the track.
int MusicPaused = 0;
int gMusicHandle = -12;
int gMusicProjectID = -1;
int gMusicCurEvent = -1;

namespace music_detail {

constexpr int kNoHandle = -12;
constexpr int kExtraBuffer = 81920;
constexpr int kLatency = 750;
constexpr int kDepth = 2;
constexpr int kPackets = 100;

void* s_buffer = nullptr;
int s_bufferSize = 0;
SNDPLAYOPTS s_options;
char s_file[257];

bool active() { return !g_bDisableSound && gMusicHandle != kNoHandle; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace music_detail

using namespace music_detail;

void music_Init(const char* file, int track) {
    if (g_bDisableSound) return;
    gMusicProjectID = TRWD_addmapfile(g_SoundMan.m_musicMap, g_SoundMan.m_musicMapSize);
    if (gMusicProjectID < 0) {
        DebugMsg("TRWD_addmapfile failed %d\n", gMusicProjectID);
        gMusicHandle = kNoHandle; // no map, no track: every MUSIC_ call does nothing
        return;
    }
    // The library states its own overhead for this depth and packet count; the extra bytes come on
    // top.
    s_bufferSize = TRWD_overheadtrack(kDepth, kPackets) + kExtraBuffer;
    s_buffer = Pvx_alloc("music", s_bufferSize, 0);
    if (!s_buffer) {
        DebugMsg("Can't alloc music streaming buffer of size %d\n", s_bufferSize);
        return;
    }
    SNDplaysetdef(&s_options);
    s_options.azoffset = 0;
    s_options.volume = u8(clamp(int(g_musicVolume * 127.0f), 0, 127));
    std::snprintf(s_file, sizeof s_file, "%s", file ? file : "");
    // The project number picks the key: project 0 gives 0x11000000, project 1 gives 0x12000000.
    const int key = int(0x10000000u | (0x01000000u << gMusicProjectID));
    gMusicHandle = TRWD_createtrack(key, track, s_file, kLatency, &s_options, kDepth, kPackets, s_buffer, s_bufferSize);
    if (gMusicHandle < 0) {
        DebugMsg("Failed creating music track (%d)\n", gMusicHandle);
        Pvx_free(s_buffer);
        s_buffer = nullptr;
        // active() compares with -12 alone, so any other negative error left here would pass for a
        // live track.
        gMusicHandle = kNoHandle;
        return;
    }
    DebugMsg("track created 0x%x\n", unsigned(gMusicHandle));
    MUSIC_Stop();
}

void music_Cleanup() {
    if (g_bDisableSound) return;
    // Has to come before the handle is reset, or active() would turn the stop into nothing.
    MUSIC_Stop();
    // Each call hands back a block to free until null comes; s_buffer is therefore cleared below
    // without a free of its own.
    while (void* memory = TRWD_destroy(-1))
        Pvx_free(memory);
    s_buffer = nullptr;
    gMusicHandle = kNoHandle;
    gMusicProjectID = -1;
}

void MUSIC_Start(int level, int latency, int node) {
    if (!active()) return;
    MUSIC_SetLevel(level);
    MUSIC_SetLatency(latency);
    MUSIC_SetVolume(g_musicVolume);
    const int r = TRWD_jump(-1, node, 1);
    if (r < 0) DebugMsg("TRWD_jump Failed (%d)\n", r);
}

void MUSIC_Stop() {
    if (active()) TRWD_stop(gMusicHandle);
}

// A result of 0 means either that the music was resumed or that there is no active track.
int MUSIC_Pause(bool pause) {
    if (!active()) return 0;
    TRWD_pause(-1, pause ? 1 : 0);
    MusicPaused = pause ? 1 : 0;
    return pause;
}

int MUSIC_SetLevel(int level) {
    if (!active()) return 0;
    TRWD_control(gMusicHandle, clamp(level, 0, 127));
    return 1;
}

int MUSIC_SetLatency(int latency) {
    if (!active()) return 0;
    TRWD_latency(gMusicHandle, clamp(latency, 50, 5000));
    return 1;
}

int MUSIC_SetVolume(float volume) {
    if (!active()) return 0;
    // Scaled to percent: a share of 0.5 at a user volume of 0.5 gives 25.
    TRWD_volume(gMusicHandle, s8(int(volume * g_musicVolume * 100.0f)));
    return 1;
}

void MUSIC_Fade(float volume, int time) {
    if (active()) TRWD_fade(gMusicHandle, int(volume * g_musicVolume * 100.0f), time);
}

// Pending events are cleared first, so the new one replaces them. The project sits above the low
// eight bits: project 2, event 5 is sent as 0x205. The result is 1 even when the library refuses
// the event; only gMusicCurEvent then stays unchanged.
int MUSIC_SendEvent(int event) {
    if (!active() || event < 0) return 0;
    TRWD_clearallevents(gMusicHandle);
    if (TRWD_event(gMusicHandle, u16((gMusicProjectID << 8) | event), 1) >= 0) gMusicCurEvent = event;
    return 1;
}
