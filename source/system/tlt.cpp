// The level resource loader: its state, the system files and the asynchronous level load.
#include "source/system/tlt_private.h"

#include "lib/system/asyncfile.h"
#include "lib/system/big.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "source/system/pvx_alloc.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

// Loads a level as a chain of small steps: TLT_Async_Start rewinds it, and each call of
// TLT_Async_Load runs one step from g_ToiletLoadStates and moves by the number that step returns
// (0 repeats it, 1 goes on, -1 goes back). Start steps put one file at a time into the background,
// and the wait step after each polls it and moves the buffer into g_toilet, the state shared by
// all of this code. The first failure sticks in g_toilet and stops the chain. The prompt and
// localisation files take another path: TLT_Init names and loads them on the spot, so mission and
// level are known before the steps build paths from them.
const char szTLT_LevelFile[] = "levelfile.lfc";
const char szTLT_PauseBigFile[] = "data\\pausscrn\\pause.viv";
const char szTLT_MPPauseBigFile[] = "data\\pausscrn\\mppause.viv";
const char szTLT_ShellBigFile[] = "data\\shell\\shell.viv";
const char szTLT_GlobalLocalize[] = "data\\Localize\\Global.viv";
const char szTLT_LevelBigFile[] = "level.viv";
const char szTLT_CompartmentFile[] = "comp.viv";
const char szTLT_AnimationBank[] = "anim.bnk";
const char szTLT_MVDFile[] = "mvd.viv";
const char szTLT_RelocationFile[] = "symbols.rtc";
const char szTLT_ExtraSystemFile[] = "Global@prompts.als";

bool g_bAudioIsDone = false;

Toilet g_toilet;
// Slots are filled by position in TLT_InitLang: 0 to 2 are the global files, 3 to 5 belong to the
// mission and level. Each slot owns its name and its data.
SystemFileRecord g_systemFileData[TLT_NUM_SYSTEM_FILES] = {};

namespace {

// Allocation flags of the loader's whole-file loads; sound banks go low in the heap as well.
constexpr int kLoadFlags = 0x400;
constexpr int kSoundBankFlags = 0x80;
// Calls a start step waits for a free background-load request before the load gives up.
constexpr int kStartRetries = 300;

TLTGameStateSource g_gameStateSource = nullptr;
TLTSoundLinks g_soundLinks = {};
// One counter serves all start steps, because a step that cannot start its load is repeated before
// another one runs.
int g_startRetries = 0;

// Without the sound layer's links the loader takes no sound banks.
bool sound_disabled() {
    // A missing `disabled` link counts as disabled, so the sound steps may skip this check for
    // neither of the two cases.
    return !g_soundLinks.disabled || g_soundLinks.disabled();
}

// Files the file system loaded come from its allocation callback, the engine allocator.
void free_loaded(void* p) {
    if (p) Pvx_free(p);
}

void free_relocation_image(void* p) {
    ::operator delete(p);
}

// These missions load one sound bank instead of two, which TLT_Load_WaitSoundBank and the progress
// denominator in TLT_Async_Load must agree on.
bool is_short_mission(int mission) {
    return mission == 2 || mission == 3 || mission == 4;
}

// Starts a step's background load; 1 when it is in flight, 0 to try again on the next call.
int start_background(const char* name, int flags) {
    TLT_LoadFile_Async_Start(name, flags);
    if (g_toilet.backgroundLoad != 0) {
        g_startRetries = 0;
        return 1;
    }
    // Calls 1 to 299 without a free request return 0 and the step is repeated; the 300th fails the
    // load. It then returns 1 like a success, and TLT_Async_Load stops on the failed flag instead.
    if (++g_startRetries >= kStartRetries) {
        g_startRetries = 0;
        TLT_FailLoad("ERROR: no background load could be started for %s\n", name);
        return 1;
    }
    return 0;
}

// The buffer of the finished background load of a required file: 0 while it is still loading; 1 when
// it is done, with `buffer` none (and the load failed) when the file is missing or empty.
int wait_required(void** buffer, int* size, const char* what) {
    // The answer is also "done" when no load is in flight, with no buffer, so a wait step without
    // a started load ends below as a missing file.
    if (TLT_LoadFile_Async_Load(buffer, size)) return 0;
    // An empty file still comes with a buffer, which has to be freed before the file is treated as
    // missing.
    if (*buffer && *size <= 0) {
        free_loaded(*buffer);
        *buffer = nullptr;
    }
    if (!*buffer)
        TLT_FailLoad("ERROR: required level file %s (%s) is missing or empty\n", g_toilet.currentFileName,
                     what);
    return 1;
}

// Copies a loaded image into the virtual-memory window at VMStartLoc; false when it does not fit.
bool place_in_vm(const void* data, int size, u32 reserve) {
    if (!VMStartLoc || !VMEndLoc || VMStartLoc > VMEndLoc) return false;
    // The whole reserve must fit, not just the data: 100 bytes with a reserve of 128 are refused
    // by a window of 120. A negative size turns into a huge unsigned one and is refused too. The
    // caller moves VMStartLoc itself.
    if (static_cast<u64>(VMEndLoc - VMStartLoc) < reserve || static_cast<u32>(size) > reserve) return false;
    std::memcpy(VMStartLoc, data, static_cast<size_t>(size));
    return true;
}

// Whether every entry of a checked archive image lies inside it. An archive cut short (a short read,
// a damaged disc) would otherwise load, and each file past the cut would go missing on its own,
// quietly where the level treats the file as optional.
bool entries_inside(const void* image, u32 size, const char* what) {
    const int count = BIG_count(image);
    for (int i = 0; i < count; ++i) {
        u32 offset = 0, length = 0;
        const char* name = BIG_findentry(image, size, BIG_UNBOUNDED, nullptr, i, &offset, &length);
        if (!name) continue;
        // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
        // could overflow. In an image of 1000 bytes, an entry at 900 with 200 bytes fails (200 >
        // 100), while an empty entry at 1000 passes.
        if (offset > size || length > size - offset) {
            TLT_Message("ERROR: %s (%s): entry %s's %u bytes at offset %u run past its %u bytes\n",
                        g_toilet.currentFileName, what, name, length, offset, size);
            return false;
        }
    }
    return true;
}

// Checks a loaded archive's header; frees it and fails the load when it is no archive.
bool check_archive(void* image, int size, const char* what) {
    // The header has to pass before entries_inside walks the entries. On refusal the image is
    // already freed when this returns, so callers must not touch it again.
    if (BIG_checkheader(image, static_cast<u32>(size), static_cast<u32>(size), g_toilet.currentFileName) &&
        entries_inside(image, static_cast<u32>(size), what))
        return true;
    free_loaded(image);
    TLT_FailLoad("ERROR: %s (%s) is not a valid archive\n", g_toilet.currentFileName, what);
    return false;
}

} // namespace

// Mission -1 means that none was chosen yet; TLT_GetGameState then answers with its defaults.
// TLT_Reset runs this constructor again to get back to the same state.
Toilet::Toilet()
    : mission(-1), level(-1), step(0), progress(0.0f), fileLoadLock(false),
      backgroundLoad(0), currentFileName{}, levelArchive(nullptr), levelArchiveSize(0), pauseArchive(nullptr),
      pauseArchiveSize(0), compartmentHeader(nullptr), compartmentArchive(nullptr), globalLocalize(nullptr),
      missionLocalize(nullptr), animationBank(nullptr), animationBankSize(0), motionArchive(nullptr),
      motionArchiveSize(0), relocationFile(nullptr), relocationFileSize(0), contents(), repository(),
      motionRepository(), relocation(), soundBankCounter(0), forceLoadNormal(false), mvdExists(0),
      failed(false), failure{}, soundPath{}, soundBank{}, contentsCopy(nullptr), contentsSource(nullptr) {}

void TLT_Message(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in a file name is not read as a
    // format. Text past 511 characters is cut.
    OSReport("%s", text);
}

// Reports each failure but keeps only the first, since later ones tend to follow from it. It does
// not leave the calling step: that step has to return by itself, and TLT_Async_Load then sees the
// flag.
void TLT_FailLoad(const char* format, ...) {
    char text[TLT_NAME_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OSReport("%s", text);
    if (!g_toilet.failed) {
        g_toilet.failed = true;
        std::snprintf(g_toilet.failure, sizeof g_toilet.failure, "%s", text);
    }
}

void TLT_LevelPath(char* out, int size, const char* name) {
    // Mission 2, level 1 and "level.viv" give data\2\2_1\level.viv.
    std::snprintf(out, static_cast<size_t>(size), "data\\%d\\%d_%d\\%s", g_toilet.mission, g_toilet.mission,
                  g_toilet.level, name);
}

bool TLT_Inside(const void* p, const void* base, u32 size) {
    if (!p || !base) return false;
    uintptr_t a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(base);
    // The range is half open: base + size itself is outside. Comparing a >= b first keeps a - b
    // from wrapping.
    return a >= b && a - b < size;
}

// --- game state ---------------------------------------------------------------------------------

void TLT_SetGameStateSource(TLTGameStateSource source) {
    g_gameStateSource = source;
}

void TLT_SetSoundLinks(const TLTSoundLinks& links) {
    g_soundLinks = links;
}

TLTGameState TLT_GetGameState() {
    TLTGameState s{};
    bool known = g_toilet.mission >= 0;
    s.languageDir = "ENGLISH";
    s.saveMission = known ? g_toilet.mission : 1;
    s.saveLevel = known ? g_toilet.level : 16;
    s.savePoint = 0;
    s.oneShotBankId = -1;
    // Worked out from the defaults, before the source runs. A source that changes saveMission or
    // saveLevel must set inShell as well, or it keeps describing the old pair.
    s.inShell = s.saveMission == 1 && s.saveLevel == 16;
    s.multiplayer = false;
    // Runs last so that it can override any default; fields it leaves alone keep the values above.
    if (g_gameStateSource) g_gameStateSource(&s);
    return s;
}

// --- system files -------------------------------------------------------------------------------

void TLT_InitLang() {
    TLTGameState gs = TLT_GetGameState();
    const char* language = gs.languageDir ? gs.languageDir : "ENGLISH";
    char names[TLT_NUM_SYSTEM_FILES][TLT_NAME_SIZE];
    std::snprintf(names[0], TLT_NAME_SIZE, "Global@%s@prompts.off", language);
    std::snprintf(names[1], TLT_NAME_SIZE, "Global@%s@prompts.str", language);
    std::snprintf(names[2], TLT_NAME_SIZE, "%s", szTLT_ExtraSystemFile);
    std::snprintf(names[3], TLT_NAME_SIZE, "%d%s%s%s%d_%d.off", gs.saveMission, "@", language, "@",
                  gs.saveMission, gs.saveLevel);
    std::snprintf(names[4], TLT_NAME_SIZE, "%d%s%s%s%d_%d.str", gs.saveMission, "@", language, "@",
                  gs.saveMission, gs.saveLevel);
    std::snprintf(names[5], TLT_NAME_SIZE, "%d%s%d_%d.als", gs.saveMission, "@", gs.saveMission,
                  gs.saveLevel);

    for (int i = 0; i < TLT_NUM_SYSTEM_FILES; i++) {
        SystemFileRecord& r = g_systemFileData[i];
        // An unchanged name keeps its loaded data, so calling this again for the same level and
        // language reloads nothing.
        if (r.name && std::strcmp(r.name, names[i]) == 0) continue;
        free_loaded(r.data);
        // Clearing the data pointer is what makes TLT_Async_LoadSystem load the slot again under
        // its new name.
        r.data = nullptr;
        r.size = 0;
        if (r.name) Pvx_free(r.name);
        r.name = static_cast<char*>(Pvx_alloc("TLT_InitLang", TLT_NAME_SIZE, kLoadFlags));
        // If the allocation failed the name stays null, and the loading and lookup code skips the
        // slot.
        if (r.name) std::memcpy(r.name, names[i], TLT_NAME_SIZE);
    }
}

void TLT_Async_StartSystem() {}

int TLT_Async_LoadSystem() {
    TLTGameState gs = TLT_GetGameState();
    if (!g_toilet.globalLocalize) {
        FILEHANDLE h = nullptr;
        // The handle is stored only on success, so a failed mount is tried again on the next call,
        // while a mounted archive is not mounted twice.
        if (FILESYS_addbigsync(szTLT_GlobalLocalize, 0, sync_priority, &h))
            g_toilet.globalLocalize = h;
        else
            TLT_Message("Warning: localisation archive %s could not be mounted\n", szTLT_GlobalLocalize);
    }
    if (!g_toilet.missionLocalize) {
        char name[TLT_NAME_SIZE];
        std::snprintf(name, sizeof name, "data\\Localize\\%d.viv", gs.saveMission);
        FILEHANDLE h = nullptr;
        if (FILESYS_addbigsync(name, 0, sync_priority, &h))
            g_toilet.missionLocalize = h;
        else
            TLT_Message("Warning: localisation archive %s could not be mounted\n", name);
    }
    for (SystemFileRecord& r : g_systemFileData) {
        // Skips slots without a name, slots already loaded and the name "none" in any letter case.
        if (!r.name || !r.name[0] || r.data || strcasecmp(r.name, "none") == 0) continue;
        int size = FILE_size(r.name);
        void* data = FILE_loadz(r.name, kLoadFlags);
        if (!data) {
            // A missing system file is no failure. The slot stays without data, so the next call
            // tries it again.
            TLT_Message("Warning: system file %s not found\n", r.name);
            continue;
        }
        r.data = data;
        r.size = size;
    }
    return 0;
}

// The table keeps ownership of the returned data: callers must not free it, and it goes away when
// TLT_InitLang renames the slot or TLT_Reset runs. A known name that is not loaded gives null and
// size 0. The match is case sensitive.
void* TLT_LoadFileFromSystemBigFile(const char* name, int* size) {
    if (size) *size = 0;
    if (!name) return nullptr;
    for (const SystemFileRecord& r : g_systemFileData) {
        if (r.name && std::strcmp(r.name, name) == 0) {
            if (size) *size = r.data ? r.size : 0;
            return r.data;
        }
    }
    return nullptr;
}

const char* TLT_GetSystemFileName(int index) {
    if (index < 0 || index >= TLT_NUM_SYSTEM_FILES || !g_systemFileData[index].name) return "";
    return g_systemFileData[index].name;
}

void TLT_Init(int mission, int level) {
    // Both must be set before TLT_InitLang, which builds the file names from the game state
    // derived from them.
    g_toilet.mission = mission;
    g_toilet.level = level;
    TLT_InitLang();
    TLT_Async_LoadSystem();
}

// --- background loads ---------------------------------------------------------------------------

void TLT_LoadFile_Async_Start(const char* name, int allocFlags) {
    // Kept even when the load cannot be started, since the messages of the wait steps name the
    // file from here.
    std::snprintf(g_toilet.currentFileName, sizeof g_toilet.currentFileName, "%s", name ? name : "");
    g_toilet.backgroundLoad = name ? ASYNCFILE_load(name, allocFlags | kLoadFlags) : 0;
}

int TLT_LoadFile_Async_Load(void** buffer, int* size) {
    *buffer = nullptr;
    *size = 0;
    // Returning 0 means "nothing more to wait for", not success: callers have to look at the
    // buffer.
    if (g_toilet.backgroundLoad == 0) return 0;
    if (ASYNCFILE_getstatus(g_toilet.backgroundLoad) == 0) return 1;
    // From here the buffer belongs to the caller. Clearing the request afterwards matters as well,
    // because start_background takes a nonzero one as proof that its own load is in flight.
    ASYNCFILE_release(g_toilet.backgroundLoad, buffer, size);
    g_toilet.backgroundLoad = 0;
    return 0;
}

// --- the level load steps -----------------------------------------------------------------------

int TLT_Load_Begin() {
    return 1;
}

int TLT_Load_StartRelo() {
    char path[TLT_NAME_SIZE];
    TLT_LevelPath(path, sizeof path, szTLT_RelocationFile);
    return start_background(path, 0);
}

int TLT_Load_WaitRelo() {
    void* buffer;
    int size;
    if (!wait_required(&buffer, &size, "relocation file")) return 0;
    if (!buffer) return 1;
    TLT_UnLoadLevelRelocationFile(); // a repeated load replaces the previous file
    g_toilet.relocationFile = buffer;
    g_toilet.relocationFileSize = size;
    g_toilet.relocation.SetArchiveBuffer(static_cast<char*>(buffer), free_relocation_image,
                                         static_cast<u32>(size));
    // Works on the buffer handed over just above, so SetArchiveBuffer has to come first. A refusal
    // shows through IsUsable.
    g_toilet.relocation.Dearchive();
    if (!g_toilet.relocation.IsUsable())
        TLT_FailLoad("ERROR: relocation file %s refused\n", g_toilet.currentFileName);
    return 1;
}

int TLT_Load_StartDebug() {
    return 1;
}

int TLT_Load_WaitDebug() {
    return 1;
}

int TLT_Load_StartAnimation() {
    char path[TLT_NAME_SIZE];
    TLT_LevelPath(path, sizeof path, szTLT_AnimationBank);
    return start_background(path, 0);
}

int TLT_Load_WaitAnimation() {
    void* buffer;
    int size;
    if (!wait_required(&buffer, &size, "animation bank")) return 0;
    if (!buffer) return 1;
    // Rounds down to 32 and adds 32: 100 bytes take 128, and an exact 64 take 96. Passing this as
    // the reserve ensures that VMStartLoc cannot move past the window's end.
    u32 advance = (static_cast<u32>(size) & ~31u) + 32;
    if (!place_in_vm(buffer, size, advance)) {
        free_loaded(buffer);
        TLT_FailLoad("ERROR: animation bank %s (%d bytes) does not fit the virtual-memory window\n",
                     g_toilet.currentFileName, size);
        return 1;
    }
    free_loaded(buffer);
    // The bank starts at the old VMStartLoc, so this must be read before the advance below. The
    // motion archive is placed behind the bank afterwards.
    g_toilet.animationBank = VMStartLoc;
    g_toilet.animationBankSize = size;
    VMStartLoc += advance;
    return 1;
}

int TLT_Load_StartMVD() {
    char path[TLT_NAME_SIZE];
    std::snprintf(path, sizeof path, "data/%d/%d_%d/%s", g_toilet.mission, g_toilet.mission, g_toilet.level,
                  szTLT_MVDFile);
    // Levels without a motion archive are normal: the flag tells TLT_Load_WaitMVD to pass straight
    // through, and nothing is reported.
    if (DVDConvertPathToEntrynum(path) == -1) {
        g_toilet.mvdExists = 0;
        return 1;
    }
    g_toilet.mvdExists = 1;
    return start_background(path, 0);
}

int TLT_Load_WaitMVD() {
    if (!g_toilet.mvdExists) return 1;
    void* buffer;
    int size;
    if (TLT_LoadFile_Async_Load(&buffer, &size)) return 0;
    // Lowered until the archive is in place, so that each early return below leaves the level
    // without one and TLT_Load_InitRepository builds no motion repository.
    g_toilet.mvdExists = 0;
    if (!buffer || size <= 0) {
        free_loaded(buffer);
        TLT_Message("Warning: motion archive %s could not be read; the level has none\n",
                    g_toilet.currentFileName);
        return 1;
    }
    // Checked in the loaded buffer, before anything is copied into the window.
    if (!BIG_checkheader(buffer, static_cast<u32>(size), static_cast<u32>(size), g_toilet.currentFileName) ||
        !entries_inside(buffer, static_cast<u32>(size), "motion archive")) {
        free_loaded(buffer);
        // A motion archive that is there but damaged is not the same as none: the level's movers
        // would stand still.
        TLT_FailLoad("ERROR: motion archive %s refused\n", g_toilet.currentFileName);
        return 1;
    }
    if (!place_in_vm(buffer, size, static_cast<u32>(size))) {
        free_loaded(buffer);
        TLT_Message("Warning: motion archive %s (%d bytes) does not fit the virtual-memory window\n",
                    g_toilet.currentFileName, size);
        return 1;
    }
    free_loaded(buffer);
    g_toilet.mvdExists = 1;
    // The archive is used from the window, so the loaded buffer could be freed above. Unlike the
    // animation bank, it does not move VMStartLoc.
    g_toilet.motionArchive = VMStartLoc;
    g_toilet.motionArchiveSize = size;
    return 1;
}

const char* TLT_Sound_GetCurrentPath() {
    int m = g_toilet.mission, l = g_toilet.level;
    // Past the second bank the last folder is kept. Missions 2 and 4 share the folder of level
    // 2_1; mission 3, level 2 uses data\3\3_2\sound\.
    if (g_toilet.soundBankCounter <= 1) {
        if (m == 2 || m == 4)
            std::snprintf(g_toilet.soundPath, sizeof g_toilet.soundPath, "data\\2\\2_1\\sound\\");
        else
            std::snprintf(g_toilet.soundPath, sizeof g_toilet.soundPath, "data\\%d\\%d_%d\\sound\\", m, m, l);
    }
    return g_toilet.soundPath;
}

const char* TLT_Sound_GetCurrentAbk() {
    int m = g_toilet.mission, l = g_toilet.level;
    char* bank = g_toilet.soundBank;
    size_t n = sizeof g_toilet.soundBank;
    // For mission 3, level 2 the first bank is 32Scr.abk and the second 32l1.abk, or 32l4.abk when
    // a save point is set and the one-shot bank id is 4.
    if (g_toilet.soundBankCounter == 0) {
        if (m == 2 || m == 4)
            std::snprintf(bank, n, "21Scr.abk");
        else
            std::snprintf(bank, n, "%d%dScr.abk", m, l);
    } else if (g_toilet.soundBankCounter == 1) {
        TLTGameState gs = TLT_GetGameState();
        if (!gs.savePoint)
            std::snprintf(bank, n, "%d%dl1.abk", m, l);
        else if (gs.oneShotBankId >= 0)
            std::snprintf(bank, n, "%d%dl%d.abk", m, l, gs.oneShotBankId);
    } else {
        bank[0] = '\0';
    }
    return bank;
}

int TLT_Load_StartSound() {
    if (!sound_disabled()) g_toilet.soundBankCounter = 0;
    return 1;
}

int TLT_Load_StartSoundBank() {
    // With sound disabled no load is started, and the wait step makes the same test so that it
    // does not report a missing bank.
    if (sound_disabled()) return 1;
    char path[TLT_NAME_SIZE * 2];
    const char* dir = TLT_Sound_GetCurrentPath();
    std::snprintf(path, sizeof path, "%s%s", dir, TLT_Sound_GetCurrentAbk());
    return start_background(path, kSoundBankFlags);
}

int TLT_Load_WaitSoundBank() {
    if (sound_disabled()) return 1;
    void* buffer;
    int size;
    if (TLT_LoadFile_Async_Load(&buffer, &size)) return 0;
    if (buffer) {
        int taken = 0;
        if (g_toilet.soundBankCounter == 0) {
            if (g_soundLinks.loadBank)
                taken = g_soundLinks.loadBank(static_cast<unsigned char*>(buffer), unsigned(size));
        } else if (g_toilet.soundBankCounter == 1) {
            TLTGameState gs = TLT_GetGameState();
            // Must pick the id by the same rule as TLT_Sound_GetCurrentAbk picks the name: without
            // a save point, the file ending in l1 is bank 1.
            const int bankId = !gs.savePoint ? 1 : gs.oneShotBankId;
            if (bankId >= 0 && g_soundLinks.loadOneShotBank)
                taken = g_soundLinks.loadOneShotBank(bankId, static_cast<char*>(buffer), unsigned(size));
        }
        // The links get the bytes only for the length of their call; whatever they need later they
        // must have copied by now.
        free_loaded(buffer);
        // A bank that is there but refused is damaged: the level would play without the sounds
        // its scripts and objects ask for, so it ends the load as a damaged required file does.
        if (taken == TLT_SOUND_BANK_REFUSED) {
            TLT_FailLoad("ERROR: sound bank %s refused\n", g_toilet.currentFileName);
            return 1;
        }
        // Other negative answers cost the level its bank but not the load; the refusal code had to
        // be tested before this.
        if (taken < 0)
            TLT_Message("Warning: sound bank %s could not be taken (%d); the level goes on without it\n",
                        g_toilet.currentFileName, taken);
    } else {
        TLT_Message("Warning: sound bank %s not found\n", g_toilet.currentFileName);
    }
    g_toilet.soundBankCounter++;
    // After the first bank, -1 leads from step 11 back to step 10, where the counter now selects
    // the second bank. The second pass leaves the counter at 2 and goes on to step 12. Missions 2,
    // 3 and 4 go on after the first.
    if (g_toilet.soundBankCounter == 1 && !is_short_mission(g_toilet.mission)) return -1;
    return 1;
}

int TLT_Load_SoundModules() {
    TLTGameState gs = TLT_GetGameState();
    if (g_soundLinks.loadLevelModules)
        g_soundLinks.loadLevelModules(g_toilet.mission, g_toilet.level, gs.saveMission, gs.saveLevel);
    // Set even when there is no link to call, so that audio counts as done without a sound layer
    // too.
    g_bAudioIsDone = true;
    return 1;
}

int TLT_Load_StartLevel() {
    char path[TLT_NAME_SIZE];
    TLT_LevelPath(path, sizeof path, szTLT_LevelBigFile);
    return start_background(path, 0);
}

int TLT_Load_WaitLevel() {
    void* buffer;
    int size;
    if (!wait_required(&buffer, &size, "level archive")) return 0;
    // No clean-up is needed on failure: TLT_AdoptLevelArchive has then freed the buffer and failed
    // the load.
    if (buffer) TLT_AdoptLevelArchive(buffer, size);
    return 1;
}

bool TLT_AdoptLevelArchive(void* buffer, int size) {
    // Takes over the buffer whether it succeeds or not. The check comes before anything is
    // released, so a refused archive leaves the previous one and its tables in place.
    if (!buffer || !check_archive(buffer, size, "level archive")) return false;
    // A repeated load replaces the previous archive and everything that points into it.
    g_toilet.contents = LevelFileTable();
    g_toilet.contentsSource = nullptr;
    if (g_toilet.contentsCopy) Pvx_free(g_toilet.contentsCopy);
    g_toilet.contentsCopy = nullptr;
    g_toilet.repository.Free();
    free_loaded(g_toilet.levelArchive);
    g_toilet.levelArchive = buffer;
    g_toilet.levelArchiveSize = static_cast<u32>(size);
    return true;
}

int TLT_Load_StartPause() {
    TLTGameState gs = TLT_GetGameState();
    // The shell wins over multiplayer when both are set.
    const char* name = gs.inShell       ? szTLT_ShellBigFile
                       : gs.multiplayer ? szTLT_MPPauseBigFile
                                        : szTLT_PauseBigFile;
    return start_background(name, 0);
}

int TLT_Load_WaitPause() {
    void* buffer;
    int size;
    if (!wait_required(&buffer, &size, "pause archive")) return 0;
    if (!buffer || !check_archive(buffer, size, "pause archive")) return 1;
    // The previous archive is given up only once the new one has passed its check.
    free_loaded(g_toilet.pauseArchive);
    g_toilet.pauseArchive = buffer;
    g_toilet.pauseArchiveSize = static_cast<u32>(size);
    return 1;
}

int TLT_Load_InitRepository() {
    // Sized by the archive's entry count, so the level archive must have been adopted by an
    // earlier step.
    if (g_toilet.levelArchive &&
        !g_toilet.repository.Build(static_cast<u32>(BIG_count(g_toilet.levelArchive)), "level repository"))
        TLT_FailLoad("ERROR: the level repository could not be built\n");
    // Both tests are needed: motionArchive may still hold the address from an earlier load, while
    // mvdExists speaks for the present one.
    if (g_toilet.mvdExists && g_toilet.motionArchive &&
        !g_toilet.motionRepository.Build(static_cast<u32>(BIG_count(g_toilet.motionArchive)),
                                         "motion repository"))
        TLT_FailLoad("ERROR: the motion repository could not be built\n");
    return 1;
}

int TLT_Load_End() {
    return 1;
}

// The order matters. There is one background request, so each start step stands directly before
// its wait step; the sound bank pair also relies on this for its step back by one. The animation
// bank comes before the motion archive because both are placed at VMStartLoc.
const TLTLoadState g_ToiletLoadStates[TLT_NUM_LOAD_STEPS] = {
    TLT_Load_Begin,        TLT_Load_StartRelo,      TLT_Load_WaitRelo,       TLT_Load_StartDebug,
    TLT_Load_WaitDebug,    TLT_Load_StartAnimation, TLT_Load_WaitAnimation,  TLT_Load_StartMVD,
    TLT_Load_WaitMVD,      TLT_Load_StartSound,     TLT_Load_StartSoundBank, TLT_Load_WaitSoundBank,
    TLT_Load_SoundModules, TLT_Load_StartLevel,     TLT_Load_WaitLevel,      TLT_Load_StartPause,
    TLT_Load_WaitPause,    TLT_Load_InitContent,    TLT_Load_InitRepository, TLT_Load_End,
};

// --- the asynchronous level load ----------------------------------------------------------------

void TLT_Async_Start() {
    // Stays set after the load ends or fails, until TLT_LoadFileNormal_UnLock or TLT_Reset clears
    // it.
    g_toilet.fileLoadLock = true;
    g_toilet.step = 0;
    g_toilet.progress = 0.0f;
    g_toilet.failed = false;
    g_toilet.failure[0] = '\0';
    g_startRetries = 0;
}

int TLT_Async_Load() {
    // 0 means both finished and failed, so callers tell them apart with TLT_Async_Failed. The call
    // that runs the last step still answers 1; the next one answers 0.
    if (g_toilet.failed || g_toilet.step < 0 || g_toilet.step >= TLT_NUM_LOAD_STEPS) return 0;
    int before = g_toilet.step;
    int move = g_ToiletLoadStates[before]();
    int next = before + move;
    g_toilet.step = next < 0 ? 0 : next > TLT_NUM_LOAD_STEPS ? TLT_NUM_LOAD_STEPS : next;
    float denominator = is_short_mission(g_toilet.mission) ? 21.0f : 22.0f;
    // Uses the step just run plus the banks passed. At the last step that is (19 + 2) / 22, or (19
    // + 1) / 21 for a short mission, about 0.95 in both cases, so 1.0 is not the sign that the
    // load is complete.
    g_toilet.progress = static_cast<float>(before + g_toilet.soundBankCounter) / denominator;
    return g_toilet.failed ? 0 : 1;
}

float TLT_Async_PercentComplete() {
    return g_toilet.progress;
}

const char* TLT_Async_CurrentFilename() {
    return g_toilet.currentFileName;
}

bool TLT_Async_Failed() {
    return g_toilet.failed;
}

// Empty until a load fails; the text then stays until the next TLT_Async_Start or TLT_Reset.
const char* TLT_Async_FailureReason() {
    return g_toilet.failure;
}

void TLT_LoadFileNormal_UnLock() {
    g_toilet.fileLoadLock = false;
}

void TLT_ForceLoadFileNormalLocked(bool force) {
    g_toilet.forceLoadNormal = force;
}

void TLT_Shutdown() {}

int TLT_GetMission() {
    return g_toilet.mission;
}

int TLT_GetLevel() {
    return g_toilet.level;
}

int TLT_GetStep() {
    return g_toilet.step;
}

int TLT_GetSoundBankCounter() {
    return g_toilet.soundBankCounter;
}

void TLT_Reset() {
    // A load still in flight is cancelled first, as its request number is lost when the state is
    // rebuilt below.
    if (g_toilet.backgroundLoad) ASYNCFILE_cancel(g_toilet.backgroundLoad);
    for (SystemFileRecord& r : g_systemFileData) {
        free_loaded(r.data);
        if (r.name) Pvx_free(r.name);
        r = SystemFileRecord{};
    }
    TLT_ReleaseCompartments();
    if (g_toilet.globalLocalize) FILESYS_delbigsync(g_toilet.globalLocalize, sync_priority);
    if (g_toilet.missionLocalize) FILESYS_delbigsync(g_toilet.missionLocalize, sync_priority);
    g_toilet.relocation.DeallocateArchiveBuffer();
    // The repositories go before the archives they were built for. The animation bank and motion
    // archive need no freeing here, as they lie in the virtual-memory window.
    g_toilet.repository.Free();
    g_toilet.motionRepository.Free();
    if (g_toilet.contentsCopy) Pvx_free(g_toilet.contentsCopy);
    free_loaded(g_toilet.levelArchive);
    free_loaded(g_toilet.pauseArchive);
    // Rebuilds the state in place, so the address of g_toilet stays the same. The buffers had to
    // be freed by now because their pointers are overwritten. The game state source and the sound
    // links are kept outside and survive.
    g_toilet.~Toilet();
    new (&g_toilet) Toilet();
    g_bAudioIsDone = false;
    g_startRetries = 0;
}
