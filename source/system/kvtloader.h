#pragma once
// The program loader: owner of the persistent block, the memory that crosses the program's restart
// between levels, and of the two ways out of a run (the restart into the next level and the
// console reset).
//
// Persistent block (`g_pPersistent`): three big-endian words, then the game data
// (`SCoreGameSettings`, gamesettings.h):
//   0  valid magic      0xC0DE0101 while the game data is valid, else 0
//   4  returning magic  0xC0DE0BAC from the jump into the restart until the new run clears it
//   8  reset latch      1 while the console's reset button is seen pressed and not yet released
//   12 game data        205292 bytes (205304 reserved)
// On the host the block is a memory file that a restart through the boot stub hands to the new
// process (platform/host/restart.h); a console reset or a power-on start has a zero block.
//
// Start states, decided when the singleton is created (before anything else reads the magics):
//   returning set, valid set   restart after SaveData: game data and latch kept, m_bGameDataValid 1
//   returning set, valid 0     restart with the data invalidated (a reset request): data reset
//   returning 0                power-on or console reset: latch and valid magic cleared, data reset
// `main` clears the returning magic right after creating the singleton.
//
// Reset requests: the console's reset button (acted on when it is released) and START + X + B held
// on one controller for more than 500 ms invalidate the game data and request a reset; while
// `m_bResetAllowed` is 0 (the memory-card layer is in an operation that must not be cut) the
// request is held back and acted on at the first poll after it is allowed again. Callers poll
// `IsResetConsoleRequested` and call `ResetConsole` when it answers true.
//
// Main thread only. `RestartGame`, `ResetConsole` and `LoadModule` do not return.

#include "platform/types.h"

struct DVDFileInfo;
struct SCoreGameSettings;

constexpr u32 KVT_VALID_MAGIC = 0xC0DE0101u;
constexpr u32 KVT_RETURNING_MAGIC = 0xC0DE0BACu;
constexpr u32 KVT_HEADER_BYTES = 12;
constexpr u32 KVT_RESERVED_GAME_DATA = 205304;
constexpr u32 KVT_PERSISTENT_BYTES = KVT_HEADER_BYTES + KVT_RESERVED_GAME_DATA;

constexpr u16 KVT_RESET_BUTTONS = 0x1600; // START, X and B
constexpr u32 KVT_RESET_HOLD_MS = 500;    // held longer than this resets

// The persistent block (mapped on first use; never null: a block that cannot be mapped falls back
// to program memory, which then does not cross a restart).
u8* KvtPersistentBlock();

// Steps of the restart that belong to the program's start-up unit, installed by it at start; an
// unset step is skipped.
struct KvtRestartSteps {
    // Writes the next loading screen's file name (at most size - 1 characters, terminated).
    void (*buildLoadingScreenName)(char* out, int size);
    void (*vmQuit)();            // shuts the virtual-memory window down
    void (*releaseMemoryCard)(); // drops the memory-card object (g_hMemoryCard)
    void (*shutdownCore)();      // ShutdownCORE
    // The blocking disc read that LoadModule reads a module with (DVDSafeRead): the length read, or
    // less on a failed read. Unset: modules cannot be read from the disc.
    s32 (*readDisc)(DVDFileInfo* file, void* buffer, s32 length, s32 offset);
};

class KvtLoader {
public:
    static KvtLoader* Instance();
    // The game data inside the persistent block. Does not create the singleton.
    static SCoreGameSettings* GameData();

    virtual void Initialize() = 0;
    virtual void InitVideo() = 0;
    virtual void LoadModule(const char* path) = 0;
    virtual void ValidateGameData() = 0;
    virtual ~KvtLoader() = default;
    virtual void InvalidateGameData() = 0;

    u32 m_tvFormat;
    char m_loadingScreenName[80];
    int m_bGameDataValid; // the game data was valid when this run started
    int m_bResetAllowed;  // 0 while a card operation must not be interrupted

protected:
    // With `valid` false the game data is cleared and set up for the front end: mission 1, level
    // 16, one player.
    explicit KvtLoader(bool valid);
};

class KvtLoaderGc : public KvtLoader {
public:
    // The singleton, created on the first call from the block's magics.
    static KvtLoaderGc* InstanceGc();
    static SCoreGameSettings* GameDataGc();
    // Builds a loader from the block as it is now, as the first InstanceGc call does, without
    // storing it (tests and InstanceGc).
    static KvtLoaderGc* CreateFromBlock();

    static void SetReturningFlag();
    static void ClearReturningFlag();
    static int WasResetButtonPressed();
    static void ResetButtonPressed(bool pressed);
    static void SetRestartSteps(const KvtRestartSteps& steps);
    static const KvtRestartSteps& RestartSteps();

    void Initialize() override;
    void InitVideo() override {}
    void ValidateGameData() override;
    void InvalidateGameData() override;

    void RequestReset() { m_bResetRequested = 1; }
    bool IsResetConsoleRequested();
    void CheckForControllerReset();
    [[noreturn]] static void ResetConsole();

    // Starts a program image already in memory: a big-endian ELF32 executable of `size` bytes.
    // Returns (doing nothing) for a null image, a size of 0 or an image that is not a valid
    // executable.
    void LoadModule(void* image, unsigned long size);
    // Reads and starts a program from the disc (through the restart steps' disc read). Returns when
    // the file is missing, cannot be read or is not a valid executable.
    void LoadModule(const char* path) override;

    int m_bResetRequested;
    // Per controller port: the reset combination is held, and since when (milliseconds).
    int m_gotReset[4];
    s64 m_resetTime[4];

    static KvtLoaderGc* m_pLoaderGc;

    // Sets the returning magic and starts the next program: on the host, this program again with
    // the persistent block (the restart through the boot stub).
    [[noreturn]] static void JumpToNextProgram();

private:
    explicit KvtLoaderGc(bool valid);
};

// The restart between levels: through the restart steps, names the next loading screen, releases
// the memory card and shuts the core down; then starts the program again with the persistent block.
[[noreturn]] void RestartGame();

// The checks LoadModule applies to a program image: an ELF32 big-endian executable whose program
// header table and segments lie inside `size` bytes. False with a debug message otherwise.
bool KvtValidateElfImage(const u8* image, u32 size, const char* name);
