// The interactive music (placeholder): the calls are kept, nothing plays.
#include "source/sound/music.h"

#include "source/sound/soundsystem.h"

int MusicPaused = 0;
SMusicRecord g_MusicRecord;

void music_Init(const char* file, int) {
    g_MusicRecord.calls.push_back("Init");
    g_MusicRecord.file = file ? file : "";
    g_MusicRecord.open = true;
}

void music_Cleanup() {
    g_MusicRecord.calls.push_back("Cleanup");
    g_MusicRecord.open = false;
    g_MusicRecord.playing = false;
}

void MUSIC_Start(int level, int latency, int) {
    g_MusicRecord.calls.push_back("Start");
    g_MusicRecord.startLevel = level;
    g_MusicRecord.startLatency = latency;
    g_MusicRecord.playing = true;
}

void MUSIC_Stop() {
    g_MusicRecord.calls.push_back("Stop");
    g_MusicRecord.playing = false;
}

void MUSIC_Pause(bool pause) {
    g_MusicRecord.calls.push_back(pause ? "Pause" : "Resume");
    MusicPaused = pause ? 1 : 0;
}

void MUSIC_SetVolume(float volume) {
    g_MusicRecord.calls.push_back("SetVolume");
    g_MusicRecord.volumeLevel = int(volume * g_musicVolume * 100.0f);
}

void MUSIC_SendEvent(int event) {
    g_MusicRecord.calls.push_back("SendEvent");
    g_MusicRecord.event = event;
}

void MUSIC_SetLevel(int level) {
    g_MusicRecord.level = level < 0 ? 0 : level > 127 ? 127 : level;
}

void MUSIC_Fade(float volume, int time) {
    g_MusicRecord.fadeVolume = volume;
    g_MusicRecord.fadeTime = time;
}

void MUSIC_SetLatency(int latency) {
    g_MusicRecord.latency = latency < 50 ? 50 : latency > 5000 ? 5000 : latency;
}
