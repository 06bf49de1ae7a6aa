#pragma once
// The level resource loader's state (private to source/system/tlt*.cpp).

#include "lib/system/filesys.h"
#include "source/system/tlt.h"

// Messages of the loader: one line each, through the operating system's report output.
void TLT_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An open-addressing hash set of file addresses (slots {key, value}; 0xFFFFFFFF empty, one guard
// slot of 0xFFFFFFFE before and after the table).
struct TLTRepository {
    static constexpr u32 EMPTY = 0xFFFFFFFFu;
    static constexpr u32 GUARD = 0xFFFFFFFEu;
    struct Slot {
        u32 key;
        u32 value;
    };

    Slot* block = nullptr; // the allocation, guard slot first
    Slot* table = nullptr; // block + 1
    u32 capacity = 0;
    u32 count = 0;

    // Builds an empty table for `entries` files; false when out of memory.
    bool Build(u32 entries, const char* label);
    void Free();
    bool Contains(u32 key) const;
    bool Insert(u32 key, const char* label);
};

// The smallest of the primes that is larger than `n`, or the last.
u32 TLT_RepositoryCapacity(u32 n);

struct SystemFileRecord {
    char* name; // 256-byte buffer or none
    void* data;
    int size;
};

class Toilet {
public:
    Toilet();

    int mission;
    int level;
    int step;
    float progress;
    bool fileLoadLock;
    int backgroundLoad;
    char currentFileName[TLT_NAME_SIZE];
    void* levelArchive;
    u32 levelArchiveSize;
    void* pauseArchive;
    u32 pauseArchiveSize;
    void* compartmentHeader;
    FILEHANDLE compartmentArchive;
    FILEHANDLE globalLocalize;
    FILEHANDLE missionLocalize;
    void* animationBank;
    int animationBankSize;
    void* motionArchive;
    int motionArchiveSize;
    void* relocationFile;
    int relocationFileSize;
    LevelFileTable contents;
    TLTRepository repository;
    TLTRepository motionRepository;
    CRtcFile relocation;
    int soundBankCounter;

    // Beside the loader's own fields.
    bool forceLoadNormal; // TLT_ForceLoadFileNormalLocked
    int mvdExists;        // MVDExists
    bool failed;          // a required file was missing or refused
    char failure[TLT_NAME_SIZE];
    char soundPath[TLT_NAME_SIZE]; // TLT_Sound_GetCurrentPath
    char soundBank[TLT_NAME_SIZE]; // TLT_Sound_GetCurrentAbk
    void* contentsCopy;            // an aligned copy of a contents table stored misaligned in the archive
    void* contentsSource;          // the level archive the table was loaded from
};

// The loader's state: the one level resource loader of the program.
extern Toilet g_toilet;
extern SystemFileRecord g_systemFileData[TLT_NUM_SYSTEM_FILES];

// One step function of the level load: how far the step index moves (1 on, 0 stay, -1 back).
typedef int (*TLTLoadState)();
extern const TLTLoadState g_ToiletLoadStates[TLT_NUM_LOAD_STEPS];

// "data\%d\%d_%d\%s" of the loader's mission and level.
void TLT_LevelPath(char* out, int size, const char* name);
// True when `p` lies inside [base, base + size).
bool TLT_Inside(const void* p, const void* base, u32 size);

int TLT_Load_Begin();
int TLT_Load_StartRelo();
int TLT_Load_WaitRelo();
int TLT_Load_StartDebug();
int TLT_Load_WaitDebug();
int TLT_Load_StartAnimation();
int TLT_Load_WaitAnimation();
int TLT_Load_StartMVD();
int TLT_Load_WaitMVD();
int TLT_Load_StartSound();
int TLT_Load_StartSoundBank();
int TLT_Load_WaitSoundBank();
int TLT_Load_SoundModules();
int TLT_Load_StartLevel();
int TLT_Load_WaitLevel();
int TLT_Load_StartPause();
int TLT_Load_WaitPause();
int TLT_Load_InitRepository();
int TLT_Load_End();

const char* TLT_Sound_GetCurrentPath();
const char* TLT_Sound_GetCurrentAbk();

// Frees the compartment header and unmounts the compartment archive (tlt_compartment.cpp).
void TLT_ReleaseCompartments();
