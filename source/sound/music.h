#pragma once
// The interactive music as the sound layer and the scripts reach it. Placeholder: nothing plays;
// every call keeps what it was given (and the order of the calls, for tests), so that the volume,
// pause and restart paths of the sound layer can be followed. Main thread.

#include <string>
#include <vector>

// 1 while the music is paused.
extern int MusicPaused;

// Opens the level's music file and starts the music library (`flags` 0).
void music_Init(const char* file, int flags);
void music_Cleanup();
// Starts level `level` of the map with `latency` ms at node `node`.
void MUSIC_Start(int level, int latency, int node);
void MUSIC_Stop();
void MUSIC_Pause(bool pause);
// The user's music volume (0 to 1): the level sent is volume x the stored music volume x 100.
void MUSIC_SetVolume(float volume);
// A music event: the last one accepted is what a save point stores.
void MUSIC_SendEvent(int event);
// The interactive music's level (clamped to 0-127), a fade to `volume` (0 to 1, of the music
// volume) over `time`, and its latency (clamped to 50-5000).
void MUSIC_SetLevel(int level);
void MUSIC_Fade(float volume, int time);
void MUSIC_SetLatency(int latency);

struct SMusicRecord {
    std::vector<std::string> calls; // "Init", "Cleanup", "Start", "Stop", "Pause", "Resume", ...
    std::string file;
    int startLevel = -1;
    int startLatency = 0;
    int volumeLevel = -1; // the level last sent, 0-100
    int event = -1;       // the last event accepted, -1 none
    int level = 0;
    float fadeVolume = 1.0f;
    int fadeTime = 0;
    int latency = 0;
    bool open = false;
    bool playing = false;
};
extern SMusicRecord g_MusicRecord;
