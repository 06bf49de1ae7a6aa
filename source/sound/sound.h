#pragma once
// The game's sound layer as the level resource loader reaches it: the sound-disabled switch, the
// level's banks and the level's sound modules.
//
// Placeholder until the audio subsystem exists: the calls keep their signatures and their
// bookkeeping (which banks were handed over, which one-shot bank id is installed, the level paths)
// but play nothing. Main thread.
//
// Banks. `SoundLoadBank` and `LoadOneShotSoundMem` take a bank the caller has loaded and frees
// afterwards: the sound layer keeps nothing that points into it.

#include "platform/types.h"
#include "source/sound/soundschedule.h"

// When set every sound call returns at once.
extern int g_bDisableSound;
void SoundDisable(bool disable);
bool IsSoundDisabled();

// Adds a loaded sound bank to the bank manager; nothing when sound is disabled.
void SoundLoadBank(unsigned char* bank);
// Installs a loaded one-shot bank under `bankId`, unless sound is disabled or that id is already
// the installed one.
void LoadOneShotSoundMem(int bankId, char* bank);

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
    int m_numBanks = 0;         // banks handed to the bank manager
    int m_oneShotBankId = -1;   // installed one-shot bank, -1 none
    int m_oneShotInstalls = 0;  // one-shot banks installed
    void* m_musicMap = nullptr; // the level's .mpf, none when missing
    int m_musicMapSize = 0;
    void* m_soundTable = nullptr; // the level's .ubr, none when missing
    int m_soundTableSize = 0;

    // The frame loop's side (soundsystem.cpp): stream service, the frame's schedule, the frame
    // counter and the audio-processor load figure it refreshes every 20th frame.
    void ServiceStreams() { ++m_streamServices; }
    // Stops and forgets every sound stream (the built-ins' clean-up).
    void PurgeStreams() { ++m_streamPurges; }
    // Unloads every bank.
    void RemoveSoundBanks() { m_numBanks = 0; }
    SoundSchedule m_schedule;
    int m_frameCounter = 0;
    float m_iopLoad = 0.0f;
    int m_streamServices = 0;
    int m_streamPurges = 0;
    int m_scriptCounter = 0; // cleared by the built-ins' start-up and restart
};
extern cSoundMan g_SoundMan;
