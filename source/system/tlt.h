#pragma once
// The level resource loader (`TLT_`): brings a level's data into memory and hands out level files.
//
// Callers. Start-up (`TLT_Async_StartSystem`, `TLT_Async_LoadSystem`, then `TLT_Init` from `main`)
// mounts the localisation archives and loads the six language-dependent system files. The level
// load state machine calls `TLT_Async_Start` once and then, once per frame, `TLT_Async_Load` until
// it returns 0: each call runs one step of a fixed table (relocation file, animation bank, motion
// archive, sound banks, level archive, pause archive, contents table, repositories) and never
// blocks. Afterwards every subsystem asks for level files by name (`TLT_LoadFileFromLevelBigFile`,
// `TLT_LoadFromRepository`), by contents-table type (`TLT_FindNextResourceByType`, levelfile.h) and
// for compartment files.
//
// Threads. Everything runs on the main thread except the fix-up phases, which read level files
// and the contents table from the background job thread after the load; the loader's state is
// not locked. Background loads run on the file system's threads.
//
// Ownership. The level archive and the pause (or shell) archive are held whole for the whole run;
// files handed out from them are used in place and never freed singly. `TLT_CloseFile` is the one
// release for every file this loader hands out, and frees only what lies outside those images,
// the virtual-memory copies and the system files (whole-file loads). The file system must allocate
// through the engine allocator (`FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free)`, as the start-up
// does): the loader frees what it loaded with `Pvx_free`.
//
// Failure. Every file is untrusted: archives and the contents table are checked before use. A
// required level file (relocation file, animation bank, level archive, pause archive, contents
// table) that is missing or refused ends the level load: `TLT_Async_Load` returns 0 at once from
// then on and `TLT_Async_Failed` answers true with a message saying which file; the caller checks it
// when the load ends, since the level cannot be played then. Sound banks and the motion archive are
// optional, but one that is there and refused (damaged) ends the load as well. The loader loads
// one level per program run; `TLT_Reset` returns it to its constructed state (tests).

#include "platform/types.h"
#include "source/system/levelfile.h"
#include "source/system/rtcfile.h"

// Names of the loader's files ("data\%d\%d_%d\%s" of mission, mission, level, name for level files).
extern const char szTLT_LevelFile[];       // "levelfile.lfc"
extern const char szTLT_PauseBigFile[];    // "data\pausscrn\pause.viv"
extern const char szTLT_MPPauseBigFile[];  // "data\pausscrn\mppause.viv"
extern const char szTLT_ShellBigFile[];    // "data\shell\shell.viv"
extern const char szTLT_GlobalLocalize[];  // "data\Localize\Global.viv"
extern const char szTLT_LevelBigFile[];    // "level.viv"
extern const char szTLT_CompartmentFile[]; // "comp.viv"
extern const char szTLT_AnimationBank[];   // "anim.bnk"
extern const char szTLT_MVDFile[];         // "mvd.viv"
extern const char szTLT_RelocationFile[];  // "symbols.rtc"

// Name of system file record 2: the prompts' alias file, "Global@prompts.als" (the same for every
// language). A record named "none" (any case) is never loaded.
extern const char szTLT_ExtraSystemFile[];

constexpr int TLT_NUM_SYSTEM_FILES = 6;
constexpr int TLT_NUM_LOAD_STEPS = 20;
constexpr int TLT_NAME_SIZE = 256;

// Set by the sound-module step when the level's sound modules are in; the level load state machine
// clears it and waits for it before it plays a movie while loading.
extern bool g_bAudioIsDone;

// --- what the loader asks of the game ---------------------------------------------------------

// The game state the loader's names and choices depend on: the language, the current save data
// (mission, level, save point, one-shot bank), the game flow's in-shell flag and multiplayer mode.
struct TLTGameState {
    const char* languageDir; // the language's directory name in the localisation files ("ENGLISH")
    int saveMission;         // mission and level of the current save data
    int saveLevel;
    int savePoint;     // current save-point number; 0 = none
    int oneShotBankId; // the save data's one-shot sound bank id; negative = none
    bool inShell;      // the level being played is the front end
    bool multiplayer;  // a multiplayer match is being played
};
typedef void (*TLTGameStateSource)(TLTGameState* state);
// The game installs its source at start-up (null restores the default: "ENGLISH", the loader's
// own mission and level (1 and 16 before `TLT_Init`), no save point, no one-shot bank, the front
// end when mission 1 level 16, no multiplayer).
void TLT_SetGameStateSource(TLTGameStateSource source);
TLTGameState TLT_GetGameState();

// What the loader hands to the game's sound layer: the banks it loaded (the loader frees each after
// the call) and the level's sound modules. The sound layer installs them (SoundInstallLoaderLinks);
// while `disabled` is unset the loader loads no sound banks, as with sound disabled.
struct TLTSoundLinks {
    bool (*disabled)();
    // A loaded bank of `bytes` bytes, freed by the loader afterwards. Each answers the bank's handle,
    // or a negative error when the bank was not taken: TLT_SOUND_BANK_REFUSED for a damaged bank,
    // which ends the level load; another error (no room, sound not running) leaves the level
    // without that bank's sounds, with a warning.
    int (*loadBank)(unsigned char* bank, unsigned bytes);
    int (*loadOneShotBank)(int bankId, char* bank, unsigned bytes);
    // The level loaded (mission, level) and the save data's level (saveMission, saveLevel).
    void (*loadLevelModules)(int mission, int level, int saveMission, int saveLevel);
};
void TLT_SetSoundLinks(const TLTSoundLinks& links);
constexpr int TLT_SOUND_BANK_REFUSED = -1;

// --- start-up and the asynchronous level load -------------------------------------------------

void TLT_Init(int mission, int level);
void TLT_InitLang();
void TLT_Async_StartSystem();
int TLT_Async_LoadSystem(); // 0
void TLT_Async_Start();
int TLT_Async_Load(); // 0 when every step is done (or the load failed), else 1
float TLT_Async_PercentComplete();
const char* TLT_Async_CurrentFilename();
// True once the level load failed (a required file missing or refused); the message says which.
bool TLT_Async_Failed();
const char* TLT_Async_FailureReason();
// Ends the level load: prints the message, which becomes the failure reason unless one was given
// before. Also for the level's fix-ups (the scripting system without its memory).
void TLT_FailLoad(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TLT_LoadFile_Async_Start(const char* name, int allocFlags);
// 0 once the background load has finished (buffer and size handed over: none and 0 for a missing
// file), else 1 with none and 0.
int TLT_LoadFile_Async_Load(void** buffer, int* size);
void TLT_LoadFileNormal_UnLock();
void TLT_ForceLoadFileNormalLocked(bool force);
void TLT_Shutdown();
// Back to the constructed state: frees what the loader holds, unmounts its archives (tests).
void TLT_Reset();

// The level being loaded (-1 before TLT_Init), the step index and the sound bank counter.
int TLT_GetMission();
int TLT_GetLevel();
int TLT_GetStep();
int TLT_GetSoundBankCounter();

// --- files --------------------------------------------------------------------------------------

// A new buffer with the whole file (freed with TLT_CloseFile); none for an empty path or a missing
// file. Everything up to and including the first ':' (a device prefix) is dropped.
void* TLT_LoadFileNormal(const char* path, int* size, int allocFlags);
// The named entry's data inside an archive image the loader holds (the level, pause or motion
// archive); the name is the path's last component. None when the image is none, not one of the
// loader's, or the entry is missing.
void* TLT_LoadFileFromBigFile(void* image, const char* path, int* size);
// The same over any archive image of known size.
void* TLT_LoadFileFromBigImage(void* image, u32 imageSize, const char* path, int* size);
void* TLT_LoadFileFromLevelBigFile(const char* path, int* size);
void* TLT_LoadFileFromSystemBigFile(const char* name, int* size);
// The name of system file record `index` (0 prompt offsets, 1 prompt strings, 2 the extra file, 3 the
// level's subtitle offsets, 4 its subtitle strings, 5 its subtitle aliases); "" before TLT_Init and
// outside 0-5.
const char* TLT_GetSystemFileName(int index);
// As TLT_LoadFileFromLevelBigFile; `prepared` tells whether the file was handed out through the
// repository before (then a reader must not convert it a second time).
void* TLT_LoadFromRepository(const char* path, int* size, bool* prepared);
void* TLT_LoadFromMVDBigFile(const char* name, int* size, bool* prepared);
bool TLT_IsFileInRepository(const void* file);
// False (and a message) when the repository is not built or already holds all it can.
bool TLT_InsertFileInRepository(const void* file);
bool TLT_IsFileInMVDRepository(const void* file);
bool TLT_InsertFileInMVDRepository(const void* file);
void TLT_CloseFile(void* file);
int TLT_FileExists(const char* name);

void* TLT_GetLevelBigFile();
// Makes the archive image `buffer` (`size` bytes of engine memory, which the loader then owns) the
// level archive, as the level load does once the file is read; a refused image is freed, reported
// and answers false (a load under way fails). Tests and fuzz targets hand it archives made in memory.
bool TLT_AdoptLevelArchive(void* buffer, int size);
u32 TLT_GetLevelBigFileSize();
void* TLT_GetPauseBigFile();
u32 TLT_GetPauseBigFileSize();
void* TLT_GetAnimationBank();
int TLT_GetAnimationBankSize();
void* TLT_GetMVDBigFile();
int TLT_GetMVDBigFileSize();
// The relocation file's table with that id (inside the relocation file), none when absent.
const RelocationTable* TLT_GetRelocationTable(u32 id);
void TLT_UnLoadLevelRelocationFile();

// Extension search over the level archive's entries.
struct TLT_FindExtData {
    char m_szFound[TLT_NAME_SIZE]; // the last match
    char m_szExt[TLT_NAME_SIZE];   // with its leading dot
    int m_extLen;
    int m_index; // next archive entry to look at

    void Reset();
};
bool TLT_FindFirstExtension(TLT_FindExtData* data, const char* extension);
bool TLT_FindNextExtension(TLT_FindExtData* data);

// --- the level contents table (levelfile.h) ----------------------------------------------------

int TLT_Load_InitContent();
// The first record of `type` after `record` (from the first record when none); none at the end.
LevelFileContentsStruct_* TLT_FindNextResourceByType(int type, LevelFileContentsStruct_* record);
// The first record of `type`, searching from the first record, whose field `field` has `value` as
// its first value. `start` is not used (callers pass none).
LevelFileContentsStruct_* TLT_FindNextResourceByTypeAndVal(int type, int field, u32 value,
                                                           LevelFileContentsStruct_* start);
void TLT_InitResourceType(void (*function)(LevelFileContentsStruct_* record), int type);
// Writes the name of the type 0 record whose field 1 is `number` (an empty string when none),
// never more than `size` bytes including the terminator.
void GetCompartmentNameFromIndex(int number, char* buffer, int size);
// The loaded table: first record, after the last, count (none and 0 without a table).
LevelFileTable TLT_GetContents();

// --- compartments -----------------------------------------------------------------------------

// Mounts the level's compartment archive and keeps its header for the size queries: 1 when it is
// ready; 0 (a message naming the archive, nothing mounted) when it is missing or refused: a header
// that does not check, or an entry whose bytes run past the archive's end (a file cut short or a
// damaged directory), whose room could never arrive.
int TLT_InitCompartment();
bool TLT_IsCompartmentReady();
int GetVisualSizeFromIndex(int n);    // "%d_%d_Art_c%d.cpt"; -1 without a header or entry
int GetCollisionSizeFromIndex(int n); // "%d_%d_C_c%d.cdb"
int GetRTCSizeFromIndex(int n);       // "%d_%d_Art_c%d.rtc"
void GetCompartmentCDBNameFromIndex(int n, char* buffer, int size); // contents number 3n
void GetCompartmentCPTNameFromIndex(int n, char* buffer, int size); // 3n + 1
void GetCompartmentRTCNameFromIndex(int n, char* buffer, int size); // 3n + 2
