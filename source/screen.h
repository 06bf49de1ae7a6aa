#pragma once
// The screen: the game's side of the display. `CScreen` holds the screen size and formats, the 2-D
// layout metrics (safe area, scales) that the heads-up display, sprites and loading screens use,
// the frame counting, and the flip and wait of every game frame. `CScreenPrism` is the one
// concrete screen; the program's instance is `g_screen` (640 wide, frame format 2, depth format 1),
// constructed before `main`, made current by `InitCORE` and shut down by `ShutdownCORE`.
//
// `CScreenPrism` drives the graphics library: `SetCurrent` creates the device and the one render
// context, chooses the video set-up for the console's TV format, sets up the frame buffers and
// leaves a frame begun; from then on `Flip` marks a flip requested and `Wait` ends the open frame
// (which first waits until the frame before it has been released: one frame in flight, paced by
// the video retrace) and begins the next, answering the number of retraces since the previous
// wait (at least 1). `WaitScreen` (gameloop.h) multiplies that by `m_sTickValue` to get the
// frame's ticks. Before `SetCurrent` and after `Shutdown` (tests) there is no render context:
// `Wait` then waits for one retrace and counts. `GetRenderContext` answers the render context (null
// without one); fog and clear settings go to it.
//
// Pacing: `SetCurrent` replaces the library's retrace callback with `KvtGcVSyncCallback`, which
// releases a finished frame only when at least two retraces have passed since the previous
// release: at most 30 frames a second at 60 Hz, 25 at 50 Hz; a late frame goes at the first retrace
// after it is done. `SetCurrent` runs three frames (the first clears) and leaves a fourth open.
//
// Memory: `CScreenPrism::MemInit` routes every allocation of the graphics library into the engine
// allocator (`Prism_new`, `Prism_delete`) under the id "(<allocation id>) <library label>"; the
// memory start-up calls it before the library allocates.
//
// Failures: a device that cannot be made or initialised prints "Prism::Device initialization
// failed" and exits with status 1; a TV format other than NTSC, PAL and MPAL prints "ERROR!
// Unsupported video format." and stops through the console's panic.
//
// Draw contexts: `NewDrawContext` makes a `CDrawContextPrism` over a camera and a view port, on a
// new view port of the render context shaped like it (none without a render context, or when
// memory runs out); `DeleteDrawContext` deletes that view port with the context (after
// `Shutdown` the view ports went with the render context). The screen keeps an orthographic
// context for 2-D drawing.
//
// Main thread only.

#include "lib/prism/device.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/rendercontext.h"
#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/fog.h"
#include "source/system/prism_memory.h"

enum EScreenWidth : s32 { SCREEN_WIDTH_512 = 512, SCREEN_WIDTH_640 = 640 };
typedef s32 EFrameFormat;
typedef s32 EDepthFormat;

class CScreen {
public:
    CScreen(EScreenWidth width, int height, EFrameFormat frameFormat, EDepthFormat depthFormat);
    virtual ~CScreen();

    // Makes this screen current (size, scales); answers the screen that was current before.
    virtual CScreen* SetCurrent();
    virtual void Shutdown() = 0;
    virtual int Flip();
    virtual int Wait();
    virtual void SetClear(bool clear) { m_clear = clear ? 1 : 0; }
    virtual void SetClearColor(const CColor& colour) { m_clearColor = colour; }
    virtual bool GetClear() const { return m_clear != 0; }
    virtual CColor GetClearColor() const { return m_clearColor; }
    virtual const CMatrix& GetTMViewToScreen() const;
    virtual CDrawContext* GetOrthographicDrawContext() const = 0;
    virtual CDrawContext* NewDrawContext(const CCamera& camera, const CViewport& viewport) const = 0;
    virtual void DeleteDrawContext(CDrawContext* context) const = 0;
    virtual void Clear() {}
    virtual int CaptureCB();

    static void Init() {}
    void SetupSafeArea();
    static void ResetTimer();
    static unsigned GetVSyncs();
    unsigned GetDepthBufferMax() const;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // A colour as the graphics library takes it: each channel halved, red in the top byte.
    static u32 ToPrismColour(const CColor& colour);

    s32 m_clear;
    CColor m_clearColor;
    s32 m_unused;
    EScreenWidth m_width;
    s32 m_height;
    EFrameFormat m_frameFormat;
    EDepthFormat m_depthFormat;
    mutable CMatrix m_tmViewToScreen;
    mutable s32 m_tmValid;

    static CScreen* m_spScreen;
    static unsigned m_sFrameNum;
    static float m_sTickValue;
    static float m_sTickPerSecond;
    static int m_sVideoMode; // 0: 60 Hz, 1: 50 Hz
    static int m_sWidth, m_sHeight;
    static float m_sWidthScale, m_sHeightScale;
    static float m_2dXScale, m_2dYScale;
    static float m_2dXDisp, m_2dYDisp;
};

class CScreenPrism : public CScreen {
public:
    CScreenPrism(EScreenWidth width, EFrameFormat frameFormat, EDepthFormat depthFormat);
    ~CScreenPrism() override;

    CScreen* SetCurrent() override;
    void Shutdown() override;
    int Wait() override;
    void SetClear(bool clear) override;
    CDrawContext* GetOrthographicDrawContext() const override { return m_pOrthoDrawContext; }
    CDrawContext* NewDrawContext(const CCamera& camera, const CViewport& viewport) const override;
    void DeleteDrawContext(CDrawContext* context) const override;
    Prism::RenderContext* GetRenderContext() const { return m_pRenderContext; }

    // Installs Prism_new and Prism_delete as the graphics library's allocation hooks.
    static void MemInit();
    // The render mode, video size and origin for a TV format (VI_NTSC, VI_PAL, VI_MPAL or 5, which
    // is set up like PAL); any other format stops the program.
    static void SetupVideo(Prism::RenderContext& context, u32 tvFormat, int width, int height);

    Prism::Device* m_pDevice = nullptr;
    Prism::RenderContext* m_pRenderContext = nullptr;
    Prism::DynamicLoader* m_pLoader = nullptr; // owned; nothing sets it
    CCamera m_camera;
    CViewport m_viewport;
    CDrawContext* m_pOrthoDrawContext = nullptr;
    s32 m_unused0 = 0;
    s32 m_unused1 = 0;
};


// The post-retrace callback: counts retraces and releases the frame waiting at its end-of-frame
// break point once more than one retrace has passed since the last release (interrupt level).
void KvtGcVSyncCallback(u32 retraceCount);
// Retraces since the last release (the callback's count; tests).
extern int framecount;

// Program globals of the screen's unit.
extern CScreen* g_prevScreen;
extern unsigned g_WaitFrameNum;
extern int g_bSwap;             // a flip has been requested (never cleared)
extern int g_beginEndNestLevel; // the game's count of open frames (one from SetCurrent on)

// The program's screen and the screen other units draw to.
extern CScreenPrism g_screen;
extern CScreen* g_pScreen;
