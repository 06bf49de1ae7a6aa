#pragma once
// The game's sound layer as the level resource loader reaches it: the sound-disabled switch, the
// level's banks and the level's sound modules.
//
// The banks go into the audio library through the bank manager; the level's sound modules are still
// kept as loaded bytes (the sound table and the music arrive later). Main thread.
//
// Banks. `SoundLoadBank` and `LoadOneShotSoundMem` take a bank the caller has loaded and frees
// afterwards: its sample data goes to audio memory and its header is copied, so the sound layer
// keeps nothing that points into it. Banks come from disc: the library checks each against its
// size and refuses a malformed one (it is reported and not kept).

#include "platform/types.h"

// When set every sound call returns at once.
extern int g_bDisableSound;
void SoundDisable(bool disable);
bool IsSoundDisabled();

// Adds a loaded sound bank of `bytes` bytes to the bank manager as the script bank: its handle,
// the library's error (a refused bank is not kept), or -11 when sound is disabled.
int SoundLoadBank(unsigned char* bank, unsigned bytes);
// Installs a loaded one-shot bank of `bytes` bytes under `bankId` (its header copied into the
// one-shot memory, the one installed before removed first), unless sound is disabled or that id
// is already the installed one. Answers the installed bank's handle (that of the bank already
// installed under the id), the library's error when the bank is refused, -1 without a bank, or
// -11 when sound is disabled.
int LoadOneShotSoundMem(int bankId, char* bank, unsigned bytes);
// Removes the installed one-shot bank, when one is held and loaded.
void UnLoadOneShotSound();
// The one-shot memory's bump allocator: the next `bytes` bytes of the 471,040, or null when they
// do not fit (a header too big for it is refused).
void* OneShotMalloc(int bytes);
constexpr int ONESHOT_MEMORY_BYTES = 471040;
constexpr int ONESHOT_WORK_BYTES = 51200; // the asynchronous loader's work area

// Loads the level's interactive-music map "data\%d\%d_%d\sound\%d_%dM.mtd" and sound table
// "data\%d\%d_%d\sound\%d_%d.ubr" (mission 2's table always that of level 1) whole, with the
// loader's lock warning silenced.
void InitLevelSoundModules(int mission, int level);
// Unless sound is disabled: opens the level's music "data\%d\%d_%d\sound\main.mus", the sound
// table and the stream archive "data\%d\%d_%d\sound\%d%dStr.ast", resets the one-shot bank state
// (no bank, id -1), the events, the ambient track (none) and the music's pause.
void LoadLevelSoundModules(int mission, int level);
// Closes the stream archive and the music, frees what the sound modules hold (the map and the
// table) and forgets the banks (tests, shutdown).
void UnloadLevelSoundModules();

// The level's one-shot bank: 0 none, 1 loading, 2 loaded (or idle).
extern int g_OneShotLoadState;
// Starts loading one-shot bank `bankId` of the level ("data\%d\%d_%d\sound\%d%dL%d.abk") in the
// background, unless it is the current one. A request made while a load runs waits until it ends;
// only the newest such request is kept. A failed load leaves the state loaded (2).
void LoadOneShotSound(int bankId, int mission, int level);
// Per frame (SoundSync): ends a finished load and starts the waiting request.
void UpdateOneShotSoundStatus();

// The ambient track: one looping streamed bed chosen by alias, played by `gAmbientTrackEvent`
// (handle `g_hAmbientTrack`, AMBIENT_NO_HANDLE while none plays). Selecting the bed already playing
// does nothing; another cross-fades to it.
constexpr int AMBIENT_NO_HANDLE = -12;
class AmbientStreamSoundEvent;
class CVector3;
extern AmbientStreamSoundEvent gAmbientTrackEvent;
extern int g_hAmbientTrack;
extern int g_ambientSourceOnPlayer; // 1: the sound is placed on the listening player
extern CVector3 g_ambientSourcePos;
void AmbientTrack_Select(int aliasCRC);
// Starts the requested bed (a failure is reported and leaves no handle).
void AmbientTrack_Start();
// The volume scale (0 to 1) and the source (a fixed position, or the player when null) of the
// playing bed.
void AmbientTrack_Volume(float volume);
void AmbientTrack_SetLocation(const CVector3* position);

// What a save point stores to re-create the level's audio: the one-shot bank, the ambient track's
// alias and the last music event.
void SoundGetOneShotBankID(int* id);
void SoundGetAmbientTrackEvent(int* event);
void SoundGetMusicEventID(int* event);

// Gives the level resource loader its links to this layer (TLT_SetSoundLinks): the sound-disabled
// switch, the two bank handovers and, for the sound-module step, InitLevelSoundModules for the
// level loaded, LoadLevelSoundModules for the save data's level and the sound manager's level
// directory "data\%d\%d_%d\".
void SoundInstallLoaderLinks();

#include "source/sound/soundman.h"
