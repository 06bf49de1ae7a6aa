#pragma once
// The shell manager: the game's host of the front-end engine. One instance exists, `g_Shell`. It
// runs the front-end shell (itself a level: mission 1, level 16) and, in every other level, the
// pause, outro, save and briefing packages of the pause menu.
//
// Life. Constructed with the game's globals; not running until `Startup`, which makes the engine,
// the factory (shellfactory.h), the loader (shellloader.h), the localizer with its string table
// ("Global@<LANGUAGE>@shell.loc" in the shell, "...@pause.loc" elsewhere, loaded once per
// `Startup`) and the unplugged prompt, sets the pads up and queues the first package. Then, once per
// frame: `Process(ticks x 20)` (in a level the pause menu drives it), `Draw` (the engine's render
// walk, inside the frame's 2-D pass) and `PerformPostDrawUpdates` (every handler's `HandleTick`).
// `Shutdown` at each level's end destroys the handlers, then the prompt, the engine (which unloads
// its packages), the factory, the localizer and the loader; calls before `Startup` or after
// `Shutdown` are harmless (no engine: nothing is pushed, pads read 0xFFFF and -1).
//
// Threads. Main thread, except `Startup`, which the level load's "Shell" fix-up phase runs on the
// background job thread while nothing else touches the shell. `PlayMovie` runs the movie player's
// own loop on the calling thread and returns when the film ends.
//
// Handlers. Every package the engine announces gets the handler the factory makes for its name
// (packagehandler.h), bound to this manager, the engine and the package, keyed by the package's
// identity; a package pushed again later gets a fresh one. Game-bound messages of a package reach
// its handler's `HandleEvent`, sound messages its `HandleSoundEvent`; a package without a handler
// drops them, except "Start_Level", which still chooses level 1_1 and leaves the shell. Every
// package announced is reported as the pad-script milestone "screen NAME" and logged as
// "shell: pushed NAME".
//
// Pads. `GetJoyPadMask` gives the engine one front-end bit per pad: START (0x40) first, then the
// button table in order (first held wins), then the left stick beyond +-63 (X before Y); nothing
// while the input manager has a bad port flagged or the pad is not ready.
//
// Drawing (shellmanager_draw.cpp). Packages are authored for 640 x 480 around the screen's centre.
// Images draw as sprite quads with their texture corners, simple images as untextured quads,
// strings with the package's game font (the standard font when it has none); colours are drawn as
// the packages give them (255 is full), multiplied by the colours of the enclosing groups. One
// package holds at most 63 groups: further groups and what they hold are not drawn (one debug line
// per package). Other object kinds are reported and not drawn.
//
// Screens change the manager's public members (modes, masks, the current player) directly. The
// engine's callbacks stay virtual: the shell fuzz target feeds its pads through `GetJoyPadMask`.

#include "lib/prism/transform.h"
#include "platform/types.h"
#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegameinterface.h"
#include "source/shell/shellmoviesettings.h"

#include <map>
#include <set>
#include <vector>

class CMoviePlayer;
class CUnplugged;
class FEImage;
class FELocalizer;
class FEString;
class PackageHandler;
class ShellFactory;
class ShellLoader;

// The authored size of front-end packages and the screen size `Startup` took.
extern float g_fAuthoredWidth;  // 640
extern float g_fAuthoredHeight; // 480
extern int g_ScreenWidth;
extern int g_ScreenHeight;

// A render context of the engine's render walk: a group's transform and its colour multiplier
// (alpha, red, green, blue; 0-1), both accumulated over the enclosing groups.
struct ShellRenderContext {
    Prism::Transform transform;
    float colour[4];
};

// A co-op player of the join screens: his join package (not owned), his pad port (-1 none) and
// control mask.
struct ShellJoinRecord {
    FEPackage* package;
    s8 port;
    int mask;
};

// The shell's sounds, played by `PlayShellSound`.
enum EShellSoundType : s32 {
    SHELL_SOUND_TOGGLE_OFF = 0,
    SHELL_SOUND_TOGGLE_ON = 1,
    SHELL_SOUND_PROJECTOR_ON = 2,
    SHELL_SOUND_PROJECTOR_SCREEN_UP = 3,
    SHELL_SOUND_CODE_ACCEPT = 4,
    SHELL_SOUND_CODE_REJECT = 5,
    SHELL_SOUND_SLIDER_UP = 6,
    SHELL_SOUND_SLIDER_DOWN = 7,
    SHELL_SOUND_PAPER_PU = 8,
    SHELL_SOUND_DRUM_BACK = 9,
    SHELL_SOUND_DRUM_MOVEMENT = 10,
    SHELL_SOUND_DRUM_SELECT = 11,
    SHELL_SOUND_CHECKBOX = 12,
    SHELL_SOUND_PAPER_PU_LARGE = 13,
    SHELL_SOUND_TYPE_KEY = 14,
    SHELL_SOUND_TYPE_KEY_BACK = 15,
    SHELL_SOUND_TYPE_KEY_END = 16,
    SHELL_NUM_SOUNDS = 17,
};

class ShellManager : public FEGameInterface {
public:
    static constexpr int NUM_RENDER_CONTEXTS = 64;
    static constexpr int KEYBOARD_STRING_SIZE = 17;
    static constexpr int NUM_PASSWORDS = 34;

    ShellManager();
    ~ShellManager() override;
    ShellManager(const ShellManager&) = delete;
    ShellManager& operator=(const ShellManager&) = delete;

    // --- the game's side ---
    // Brings the shell up and queues `firstPackage` for every pad (none when null); 0.
    int Startup(const char* firstPackage);
    // Destroys the handlers and everything the manager owns; 0.
    int Shutdown();
    // One shell step of `time` front-end ticks (the game loop gives frame ticks x 20).
    void Process(unsigned int time);
    void Draw();
    // Every handler's HandleTick, oldest first.
    void PerformPostDrawUpdates();
    // Queues a push of the package for every pad (nothing for null).
    void Push(const char* name);
    // Queues a switch from `from` to the package.
    void Swap(const char* name, FEPackage* from);
    // Pops every active package (stepping the engine once when any was), queues `name` for every
    // pad (nothing for null) and turns the engine's inputs on.
    void Reset(const char* name);
    // Whether an active package's file name is `fileName`, ignoring case.
    bool HasScreen(const char* fileName) const;
    // The active "Pause.fng", or null.
    FEPackage* GetPauseScreen() const;
    // n pads for the engine; 0 takes them all away. Nothing without an engine.
    void SetNumberJoyPads(unsigned char n);
    // The engine's combined mask of active pads; 0xFFFF without an engine.
    unsigned GetCombinedJoyPadActiveMask() const;
    // The pad that last pressed accept; -1 without an engine.
    int GetIndexPadLastPressedAccept() const;
    void UpdateUnplugged();
    void DrawUnplugged() {}
    // Loads the string table "Global@<languageDir>@<file>" once per Startup: 0, or -1 (no names, a
    // table already loaded, no such file, or a text the localizer refuses).
    int InitLocalizer(const char* file, const char* languageDir);
    // Gives every labelled string of the list (groups walked through) its localised text.
    void LocalizeObjects(FEObject* first);
    // Keeps at most 17 bytes of a typed text (not terminated when it is that long).
    void SetKeyboardString(const char* text);
    void PlayShellSound(EShellSoundType type);
    // Reads the shell's film table once (the table stays empty in this build).
    void InitMovies() {}
    // Plays a film in the shell level: 0 when there is none to play, else the movie player's result.
    int PlayMovie(_ShellMoviePaths* paths, bool pauseSound);
    int PlayMovie(EMovieType type, int index, bool pauseSound);
    void SetMovieName(int, char*) {}
    // 1, and its effect, when the word is one of the passwords (letter case ignored); else 0.
    int CheckIfValidPassword(const char* word);
    // Script event 341 to the first player's script object.
    void MoveShellCamera();
    FEEngine* GetEngine() const { return m_pEngine; }
    // The attract mode plays its film only while a title screen is up.
    bool IsMovieDemoScreen() const { return m_pEngine && m_pEngine->movieDemoScreen != 0; }

    // --- the join screens' bookkeeping (shelljoin.cpp) ---
    // In the split-screen and co-op set-up every player works on his own copy of a join package
    // ("MPJoin.fng") and then of a waiting package ("MPWaitingJoin.fng" ...), driven by his pad
    // alone, over "4WaySplit.fng" or "Coop4WaySplit.fng". `Process` runs these while the players
    // are not locked; the screens' handlers call the rest. A control mask has one bit per pad
    // device (bits 0-3; 255 every pad); the co-op halves use the markers 0xAF (upper: any pad may
    // join) and 0xB0 (lower: none). Packages are told apart by their names' hashes. Nothing happens
    // without an engine.
    //
    // Split screen: over an active "4WaySplit.fng", a pad port that is connected (and read by a
    // device) and has no package gets "MPJoin.fng" for its device; a package whose port lost its
    // pad is popped (both take effect in the step's engine update).
    void DoMPJoinScreenUpdate();
    void DoMPControllerChecks() {}
    void DoCoopControllerChecks() {}
    // While a split screen is active: every join and waiting package takes its port's device bit
    // as its mask (a port without a device leaves it as it was), the split screens take every pad,
    // and `m_joinedMask` is rebuilt from the waiting packages.
    void DoPackageControlMaskUpdating();
    // Co-op with one player: the join package takes every pad but his.
    void DoCoopPackageControlMaskUpdating();
    // Co-op: each player's record takes his port's device bit, and the settings' profile index of
    // that player the device.
    void DoCoopJoinInfoUpdating();
    // Co-op: a player whose pad went away is unjoined and his waiting package gets "FE Player
    // Unjoin".
    void DoCoopJoinScreenUpdate();
    // Pops every active join and waiting package.
    void RemoveMPViewPorts();
    // Frees co-op record i, both for -1.
    void ResetCoopJoinInfo(signed char i);
    // Frees the first record of that port.
    void ResetCoopJoinInfoFromPortNum(unsigned char port);
    // The first free record takes the package, its pad's port and `mask` (record 0 is the upper
    // player). With both taken the join is ignored (a debug line).
    void SetCoopJoinInfo(FEPackage* package, unsigned long mask);
    // Whether the pad of the mask / the port is the upper co-op player's.
    bool IsCoopOnTop(unsigned char mask) const;
    bool IsCoopOnTopFromPortNum(unsigned char port) const;
    // Removes a co-op player (his port from the package's mask when -1): his record, half and joined
    // bit go; with one player left the package takes every other pad, with none the upper half opens
    // to every pad (0xAF) and the other half closes (0xB0).
    void DoCoopUnjoin(FEPackage* package, signed char port);
    // The joined pads (co-op and split screen alike).
    unsigned GetNumCoopPlayers() const;
    // The device of a one-pad mask (1, 2, 4, 8 -> 0-3), else -1; its port, else -1.
    signed char GetDeviceIndexFromControlMask(unsigned long mask) const;
    signed char GetPortNumFromControlMask(unsigned long mask) const;
    // Leaves the shell for a two-player co-op game with the ready pads.
    void SetStartMPDataFromShell();
    // The settings of a two-player co-op campaign (co-op on, split screen off, game kind 5), and the
    // end of the shell level; the caller has chosen the level.
    static void StartCoopCampaign();

    // --- FEGameInterface ---
    unsigned char* GetPackageData(const char* name, unsigned char** data, bool& owns,
                                  unsigned long& size) override;
    s32 LocalizePackage(FEPackage* package) override;
    s32 LoadResources(FEPackage* package, long count, FEResourceRequest* requests) override;
    void UnloadResources(FEPackage* package, long count, FEResourceRequest* requests) override;
    void PackageWasLoaded(FEPackage* package) override;
    bool PackageWillUnload(FEPackage* package) override;
    void NotificationMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                             FEPackage* package) override;
    void NotifySoundMessage(unsigned long message, FEObject* from, unsigned long controlMask,
                            FEPackage* package) override;
    void BeginPackageRendering(FEPackage* package) override;
    void EndPackageRendering(FEPackage* package) override;
    void GenerateRenderContext(unsigned short index, FEObject* group) override;
    s32 GetContextTransform(unsigned short index, FEMatrix4& out) override;
    void RenderObject(FEObject* object) override;
    void GetViewTransformation(FEMatrix4* out) override;
    u32 GetJoyPadMask(unsigned char pad) override;
    void GetMouseInfo(FEMouseInfo&) override {}
    void DebugMessageQueued(unsigned long message, FEObject* from, FEPackage* package, FEObject* target,
                            unsigned long controlMask) override;
    void DebugMessageProcessed(unsigned long message, FEObject* target, FEObject* from, FEPackage* package,
                               unsigned long controlMask) override;

    // --- drawing (shellmanager_draw.cpp) ---
    // An object's transform: scaled by its Size, rotated by its Rotation, moved to its Position,
    // then carried by its render context (none for 0 or a context past the table).
    void GenerateXformMatrix(Prism::Transform* out, const FEObject* object, unsigned short context) const;
    // The object's colour as one R, G, B, A word (each channel's low byte), through its context's
    // colour when it has one.
    u32 ObjectColour(const FEObject* object) const;
    void RenderImage(FEImage* image);
    void RenderString(FEString* string);
    void RenderSimpleImage(FEObject* image);

    // --- state, in the game's order ---
    char m_keyboardString[KEYBOARD_STRING_SIZE];
    int m_keyboardAllowsEmpty;
    int m_profilesFound;
    int m_highlightedLevel;
    std::map<FEPackage*, PackageHandler*> m_handlers;
    ShellFactory* m_pFactory;
    ShellLoader* m_pLoader;
    FEEngine* m_pEngine;
    CUnplugged* m_pUnplugged;
    FELocalizer* m_pLocalizer;
    Prism::Transform m_screenTransform; // authored space (origin at the centre) to screen pixels
    ShellRenderContext m_renderContexts[NUM_RENDER_CONTEXTS];
    u8 m_readyMask;
    u8 m_joinedMask;
    u8 m_createProfileMask;
    u8 m_editProfileMask;
    u8 m_loadProfileMask;
    int m_currentPlayer;
    int m_movieJustPlayed;
    int m_coopMode;
    int m_splitScreenMode;
    int m_onlineMode;
    CShellMovieSettings m_movieSettings;
    int m_playersLocked;
    ShellJoinRecord m_coopJoin[2];
    int m_coopTopTaken;
    int m_coopBottomTaken;
    int m_coopOutroSaved[2];
    int m_profilesCRC;

private:
    // The screen transform from the screen size.
    void BuildScreenTransform();
    // Startup's pad set-up for the level being loaded.
    void SetupPads();
    // The handler of a package, or null.
    PackageHandler* FindHandler(const FEPackage* package) const;
    // The four corners of the unit quad through an object's transform and the screen's.
    void QuadCorners(const FEObject* object, COORD4 corners[4]) const;

    // The handlers in the order they were made: ticks and shutdown go this way, not by address.
    std::vector<PackageHandler*> m_handlerOrder;
    FEPackage* m_pRenderingPackage = nullptr;     // the package the render walk is in
    std::set<FEPackage*> m_reportedGroupOverflow; // packages told they hold too many groups
};

// The shell's abort test for its films: updates the input manager by one tick and stops the film
// (false) as soon as START or the start modifier is pressed on any pad.
bool Shell_LoadLevelMovieCallback(CMoviePlayer* player);

extern ShellManager g_Shell;
