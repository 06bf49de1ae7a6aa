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
// Unless sound is disabled: names the level's music "data\%d\%d_%d\sound\main.mus" and stream
// archive "data\%d\%d_%d\sound\%d%dStr.ast", and resets the one-shot bank state (no bank, id -1).
void LoadLevelSoundModules(int mission, int level);
// Frees what the sound modules hold (the map and the table) and forgets the banks (tests, shutdown).
void UnloadLevelSoundModules();

// Gives the level resource loader its links to this layer (TLT_SetSoundLinks): the sound-disabled
// switch, the two bank handovers and, for the sound-module step, InitLevelSoundModules for the
// level loaded, LoadLevelSoundModules for the save data's level and the sound manager's level
// directory "data\%d\%d_%d\".
void SoundInstallLoaderLinks();

#include "source/sound/soundman.h"
