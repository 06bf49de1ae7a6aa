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
#include "source/sound/bankman.h"
#include "source/sound/soundschedule.h"

// When set every sound call returns at once.
extern int g_bDisableSound;
void SoundDisable(bool disable);
bool IsSoundDisabled();

// Adds a loaded sound bank of `bytes` bytes to the bank manager as the script bank: its handle,
// the library's error (a refused bank is not kept), or -11 when sound is disabled.
int SoundLoadBank(unsigned char* bank, unsigned bytes);
// Installs a loaded one-shot bank of `bytes` bytes under `bankId` (its header copied into the
// one-shot memory, the one installed before removed first), unless sound is disabled or that id
// is already the installed one.
void LoadOneShotSoundMem(int bankId, char* bank, unsigned bytes);
// Removes the installed one-shot bank, when one is held and loaded.
void UnLoadOneShotSound();
// The one-shot memory's bump allocator: the next `bytes` bytes of the 471,040, or null when they
// do not fit (a header too big for it is refused).
void* OneShotMalloc(int bytes);
constexpr int ONESHOT_MEMORY_BYTES = 471040;
constexpr int ONESHOT_WORK_BYTES = 51200; // the asynchronous loader's work area

// Loads the level's interactive-music map "data\%d\%d_%d\sound\%d_%dM.mpf" and sound table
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

// The game's sound manager; its level directory is set for the loader's sound-module step.
class cSoundMan {
public:
    static constexpr int PATH_SIZE = 256;

    char m_szLevelPath[PATH_SIZE] = {}; // "data\%d\%d_%d\"
    char m_szMusicPath[PATH_SIZE] = {};
    char m_szStreamArchive[PATH_SIZE] = {};
    BankMan m_bankMan;
    int m_oneShotBankId = -1;   // installed one-shot bank, -1 none
    int m_oneShotHandle = -1;   // its bank handle, -1 none
    int m_oneShotState = 2;     // 0 none, 1 loading, 2 loaded (or idle)
    int m_oneShotInstalls = 0;  // one-shot banks installed
    void* m_musicMap = nullptr; // the level's .mpf, none when missing
    int m_musicMapSize = 0;
    void* m_soundTable = nullptr; // the level's .ubr, none when missing
    int m_soundTableSize = 0;

    // The frame loop's side (soundsystem.cpp): stream service, the frame's schedule, the frame
    // counter and the audio-processor load figure it refreshes every 20th frame.
    void ServiceStreams() { ++m_streamServices; }
    // Removes every bank the bank manager holds (the level's end).
    void RemoveSoundBanks() { m_bankMan.RemoveSoundBanks(); }
    SoundSchedule m_schedule;
    int m_frameCounter = 0;
    float m_iopLoad = 0.0f;
    int m_streamServices = 0;
};
extern cSoundMan g_SoundMan;
