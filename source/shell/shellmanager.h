#pragma once
// The shell manager: the game's host of the front-end engine (until the shell's screen handlers
// exist, a small host). It owns one FEEngine between `Startup` and `Shutdown`, is its
// FEGameInterface, serves package files from the resident shell or pause archive, and draws the
// packages' simple images (untextured quads) and strings (the standard font) with the front end's
// 640 x 480 authored space mapped onto the screen; other kinds are not drawn yet. Pads reach the
// engine as its logical bits (START 0x40, then the front-end button table and the left stick).
//
// The message "Start_Level" from a package chooses level 1_1 and leaves the shell. While no
// package is on screen (none could be pushed), START pressed on any device in use does the same.
//
// Main thread, except `Startup`, which the Shell fix-up phase runs on the background job thread
// (nothing else touches the shell meanwhile).

#include "platform/types.h"
#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegameinterface.h"

// The movie names the shell plays (the demo movie of the attract mode).
struct _ShellMoviePaths {
    char m_movie[256];
    char m_text[256];
    char m_time[256];
};

// A render context of the engine's render walk: a group's transform and its colour (alpha, red,
// green, blue; 0-1), both accumulated over the enclosing groups.
struct ShellRenderContext {
    FEMatrix4 transform;
    float colour[4];
};

class ShellManager final : public FEGameInterface {
public:
    static constexpr int PACKAGE_NAME_SIZE = 64;
    static constexpr int NUM_RENDER_CONTEXTS = 64;

    ShellManager();
    ~ShellManager() override;
    ShellManager(const ShellManager&) = delete;
    ShellManager& operator=(const ShellManager&) = delete;
    // Shuts this one down and takes the other's state (the game's globals are reset this way).
    ShellManager& operator=(ShellManager&& other) noexcept;

    // Makes the engine and pushes `package` for every pad (none when null).
    void Startup(const char* package);
    // Runs the front end for `time` ticks.
    void Process(unsigned int time);
    // The number of pads the front end reads (the input manager's assignment); remembered until
    // the engine exists.
    void SetNumberJoyPads(int count);
    // On the front end only: plays the movie (its extension replaced by ".MAD") when the file
    // exists, with subtitles when the profile asks for them; false when there was nothing to play or
    // the player was skipped (the movie player's result), true otherwise.
    bool PlayMovie(_ShellMoviePaths* paths, bool pauseSound);
    // Loads the shell's movie lists from the configuration file once (none in this build).
    void InitMovies() {}
    // Renders the front end.
    void Draw();
    void PerformPostDrawUpdates() {}
    // Destroys the engine and its packages.
    void Shutdown();
    // The attract mode plays its movie only while a title screen is up.
    bool IsMovieDemoScreen() const { return m_pEngine && m_pEngine->movieDemoScreen != 0; }
    FEEngine* GetEngine() const { return m_pEngine; }

    // --- FEGameInterface ---
    unsigned char* GetPackageData(const char* name, unsigned char** data, bool& owns, unsigned long& size) override;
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
    void GenerateRenderContext(unsigned short context, FEObject* group) override;
    s32 GetContextTransform(unsigned short context, FEMatrix4& out) override;
    void RenderObject(FEObject* object) override;
    void GetViewTransformation(FEMatrix4* out) override;
    u32 GetJoyPadMask(unsigned char pad) override;
    void GetMouseInfo(FEMouseInfo& out) override;
    void DebugMessageQueued(unsigned long message, FEObject* from, FEPackage* package, FEObject* target,
                            unsigned long controlMask) override;
    void DebugMessageProcessed(unsigned long message, FEObject* target, FEObject* from, FEPackage* package,
                               unsigned long controlMask) override;

    // An object's transform: scale by its size, its rotation, then its position, carried by its
    // render context when it has one.
    void GenerateXformMatrix(FEMatrix4* out, const FEObject* object, unsigned short context) const;
    // The object's colour as R, G, B, A bytes, through its context's colour.
    u32 ObjectColour(const FEObject* object) const;

    FEEngine* m_pEngine = nullptr;
    bool m_bStarted = false;
    char m_package[PACKAGE_NAME_SIZE] = {}; // the first package of the last Startup
    int m_startupCount = 0;
    int m_draws = 0;             // frames drawn (tests)
    s32 m_bCoopSetup = 0;        // the shell is setting up a co-op game
    s32 m_bMultiplayerSetup = 0; // the shell is setting up a multiplayer game
    s32 m_statsLevel = 1;        // the level shown on the statistics screen
    _ShellMoviePaths m_demoMoviePaths = {};
    int m_numberJoyPads = 0;
    int m_setNumberJoyPadsCalls = 0; // (tests)
    bool m_bWarnedNoPackage = false;
    FEMatrix4 m_screenTransform;     // authored space (origin at the centre) to screen pixels
    ShellRenderContext m_renderContexts[NUM_RENDER_CONTEXTS];

private:
    void RenderSimpleImage(FEObject* image);
    void RenderString(FEString* string);
};

extern ShellManager g_Shell;
