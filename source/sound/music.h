#pragma once
// The game's interactive music: one track of the level's music map (sound/<m>_<l>M.mtd, loaded by
// the level's sound modules) playing the level's music file, driven by the scripts' events, the
// level set-up, the pauses and the volume settings. Main thread. Every MUSIC_ call does nothing
// while sound is disabled or no track exists.

// 1 while the music is paused.
extern int MusicPaused;
// The music track's handle (-12 none), the map's project (its voice, -1 none), the last event
// accepted (-1 none; what a save point stores).
extern int gMusicHandle;
extern int gMusicProjectID;
extern int gMusicCurEvent;

// Registers the level's map and creates the track playing `file` as track `track`, then stops it.
void music_Init(const char* file, int track);
// Stops the music and destroys its tracks.
void music_Cleanup();
// Starts at `node` with intensity `level` and `latency` ms.
void MUSIC_Start(int level, int latency, int node);
void MUSIC_Stop();
int MUSIC_Pause(bool pause);
// The music's share (0 to 1) of the user's music volume.
int MUSIC_SetVolume(float volume);
// A music event of the level's map; negative events are ignored.
int MUSIC_SendEvent(int event);
// Intensity (clamped to 0-127), latency (clamped to 50-5000 ms), and a fade to `volume` (0 to 1, of
// the music volume) over `time` ms.
int MUSIC_SetLevel(int level);
int MUSIC_SetLatency(int latency);
void MUSIC_Fade(float volume, int time);
