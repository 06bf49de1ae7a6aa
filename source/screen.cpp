// The screen: size, safe area, frame counting, flip and wait, draw contexts, and the graphics
// device and render context it drives.
#include "source/screen.h"

#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "source/display/drawcontextprism.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Brings up the graphics device and its render context, chooses the video mode from the TV format
// and paces the game by video retraces. SetCurrent does the start-up and leaves a frame open;
// after a Flip, Wait closes the open frame and begins the next, so begins and ends stay paired.
// Two counts run side by side: framecount, raised in the retrace interrupt, decides when a
// finished frame is released, while m_sFrameNum and g_WaitFrameNum measure the retraces reported
// to the game. Draw contexts hold view ports of the render context, so Shutdown deletes the
// screen's own context first and the device last.
CFog g_fog;
CFog g_fogCoop[2];
CScreenPrism g_screen(SCREEN_WIDTH_640, 2, 1);
CScreen* g_pScreen = &g_screen;

CScreen* g_prevScreen = nullptr;
unsigned g_WaitFrameNum = 0;
int g_bSwap = 0;
int g_beginEndNestLevel = 0;
int framecount = 0;

CScreen* CScreen::m_spScreen = nullptr;
unsigned CScreen::m_sFrameNum = 0;
float CScreen::m_sTickValue = 1.0f;
float CScreen::m_sTickPerSecond = 59.94f;
int CScreen::m_sVideoMode = 0;
int CScreen::m_sWidth = 0;
int CScreen::m_sHeight = 0;
float CScreen::m_sWidthScale = 0.0f;
float CScreen::m_sHeightScale = 0.0f;
float CScreen::m_2dXScale = 1.0f;
float CScreen::m_2dYScale = 1.0f;
float CScreen::m_2dXDisp = 0.0f;
float CScreen::m_2dYDisp = 0.0f;

namespace {

constexpr u32 kFifoBytes = 0x40000;
constexpr u32 kVolatileBufferBytes = 0x8000;
constexpr float kPalTickValue = 1.1988f; // 59.94 / 50: the ticks of one 50 Hz field
// Changes the count together with the library call. SetCurrent reads the count to learn whether a
// frame is still open, so a begin or end that skipped it would unbalance the pairs.
void BeginScreenFrame(Prism::RenderContext& context) {
    context.BeginFrame();
    ++g_beginEndNestLevel;
}

void EndScreenFrame(Prism::RenderContext& context) {
    context.EndFrame();
    --g_beginEndNestLevel;
}

} // namespace

void CScreenPrism::MemInit() {
    Prism_installMemory();
}

// --- pacing -----------------------------------------------------------------------------------------

// An interrupt on the one CPU: framecount needs no lock.
void KvtGcVSyncCallback(u32) {
    ++framecount;
    // With drawing done in time, the first retrace makes the count 1 and releases nothing; the
    // second makes it 2, releases the frame and restarts from 0. If drawing is not done the count
    // keeps growing, so a frame finished before the fifth retrace goes out at the fifth.
    if (PrismInternal::gDrawsDone && framecount > 1) {
        PrismInternal::RenderContextPrivate::ProcessEndFrame();
        framecount = 0;
    }
}

// --- CScreen ---------------------------------------------------------------------------------------

CScreen::CScreen(EScreenWidth width, int height, EFrameFormat frameFormat, EDepthFormat depthFormat)
    : m_clear(1), m_clearColor(0, 0, 0, 255), m_unused(0), m_width(width), m_height(height),
      m_frameFormat(frameFormat), m_depthFormat(depthFormat), m_tmValid(0) {
    CMatrix::InitClass();
}

// Only one earlier screen is remembered, so destroying the current screen steps back once and
// leaves no further history. Destroying the remembered screen just clears the pointer, so neither
// global is left pointing at a destroyed screen.
CScreen::~CScreen() {
    if (m_spScreen == this) {
        m_spScreen = g_prevScreen;
        g_prevScreen = nullptr;
    } else if (g_prevScreen == this) {
        g_prevScreen = nullptr;
    }
}

CScreen* CScreen::SetCurrent() {
    m_sWidth = m_width;
    m_sHeight = m_height;
    // The factors are 1/640 and 1/448, so a 640 by 448 screen has scales of about 1, and a 512 by
    // 528 one gets 0.8 and about 1.179.
    m_sWidthScale = static_cast<float>(m_width) * 0.0015625f;
    m_sHeightScale = static_cast<float>(m_height) * 0.002232143f;
    CScreen* previous = m_spScreen;
    // Making the current screen current again must not record it as its own predecessor, or the
    // destructor would restore a pointer to the screen being destroyed.
    if (previous != this) {
        g_prevScreen = previous;
        m_spScreen = this;
    }
    return previous;
}

int CScreen::Flip() {
    g_bSwap = 1;
    return 0;
}

// Counts the retraces since the last wait without ending a frame (no screen class of this program
// reaches it: CScreenPrism has its own).
int CScreen::Wait() {
    unsigned now = VIGetRetraceCount();
    unsigned frames = now - g_WaitFrameNum;
    g_WaitFrameNum = now;
    return frames >= 1 ? static_cast<int>(frames) : 1;
}

int CScreen::CaptureCB() {
    DebugMsg("CScreen::CaptureCB() does nothing...\n");
    return 0;
}

// Turns the margins into a scale and a displacement for 2-D layout. For 640 by 448 the margins are
// 22.5 and about 33.6, and truncation gives left 22, right 617, top 33, bottom 414. The scales are
// then 595/640 and 381/448, and the displacements come out as the left and top edges, 22 and 33.
// It reads the size members, so they must be final before the call.
void CScreen::SetupSafeArea() {
    float width = static_cast<float>(m_width);
    float height = static_cast<float>(m_height);
    float mx = width * 0.03515625f;
    float my = height * 0.07499999f;
    int right = static_cast<int>(width - mx);
    int left = static_cast<int>(mx);
    int bottom = static_cast<int>(height - my);
    int top = static_cast<int>(my);
    m_2dXScale = static_cast<float>(right - left) / width;
    m_2dYScale = static_cast<float>(bottom - top) / height;
    m_2dXDisp = static_cast<float>(right) - width * m_2dXScale;
    m_2dYDisp = static_cast<float>(bottom) - height * m_2dYScale;
}

void CScreen::ResetTimer() {
    VIInit(); // idempotent: the video runs before main; a test without the devices starts it here
    g_WaitFrameNum = VIGetRetraceCount();
    // One ahead of the wait count, so a CScreenPrism wait that comes before any flip still
    // measures one retrace.
    m_sFrameNum = g_WaitFrameNum + 1;
}

// Also stores the count in m_sFrameNum. While no flip has been requested, a CScreenPrism wait with
// a render context measures up to this call, as it does not read the retrace count itself.
unsigned CScreen::GetVSyncs() {
    m_sFrameNum = VIGetRetraceCount();
    return m_sFrameNum;
}

// The values have 15, 23 and 31 bits set. An unknown format answers 0, which also makes the depth
// scale of the view-to-screen matrix zero.
unsigned CScreen::GetDepthBufferMax() const {
    switch (m_depthFormat) {
    case 0:
        return 0x7FFF;
    case 1:
        return 0x7FFFFF;
    case 2:
        return 0x7FFFFFFF;
    default:
        return 0;
    }
}

const CMatrix& CScreen::GetTMViewToScreen() const {
    // Built on the first call and kept while m_tmValid is nonzero, so it holds the size and depth
    // format of that moment. At 640 by 448 with depth format 1, x is scaled by 320, y by -224
    // (which flips the axis) and z by about -262144.
    if (!m_tmValid) {
        float d = static_cast<float>(GetDepthBufferMax());
        float sx = static_cast<float>(m_width / 2);
        float sy = static_cast<float>(-m_height / 2);
        float sz = d * -0.03125f;
        CMatrix m;
        m.BuildTrans(CVector3(0.0f, 0.0f, -1.0f));
        for (int row = 0; row < 4; ++row) {
            m.m[row * 4 + 0] *= sx;
            m.m[row * 4 + 1] *= sy;
            m.m[row * 4 + 2] *= sz;
        }
        // Written after the scaling loop, which would otherwise multiply these offsets too.
        m.m[12] = 2048.0f;
        m.m[13] = 2048.0f;
        m_tmViewToScreen = m;
        m_tmValid = 1;
    }
    return m_tmViewToScreen;
}

// Halving maps 255 to 127, so no channel reaches the top bit of its byte. The default fog colour,
// 128 in all four channels, becomes 0x40404040.
u32 CScreen::ToPrismColour(const CColor& colour) {
    return (u32(colour.r >> 1) << 24) | (u32(colour.g >> 1) << 16) | (u32(colour.b >> 1) << 8) |
           u32(colour.a >> 1);
}

// --- CScreenPrism ----------------------------------------------------------------------------------

CScreenPrism::CScreenPrism(EScreenWidth width, EFrameFormat frameFormat, EDepthFormat depthFormat)
    : CScreen(width, 448, frameFormat, depthFormat) {}

CScreenPrism::~CScreenPrism() {
    Shutdown();
}

CScreen* CScreenPrism::SetCurrent() {
    VIInit(); // idempotent: the video runs before main; a test without the devices starts it here
    const u32 tvFormat = VIGetTvFormat();
    // The size must change before SetupSafeArea and the render context read it. With the PAL tick
    // value, a wait of two retraces is worth 2.3976 ticks instead of 2.
    if (tvFormat == VI_PAL) {
        m_width = SCREEN_WIDTH_512;
        m_height = 528;
        m_sTickPerSecond = 50.0f;
        m_sTickValue = kPalTickValue;
        m_sVideoMode = 1;
    }
    SetupSafeArea();

    if (!m_pDevice) {
        m_pDevice = new Prism::Device; // through the library's allocation hook, no label
        if (!m_pDevice || !m_pDevice->Init()) {
            DebugMsg("Prism::Device initialization failed\n");
            exit(1);
        }
    }
    // A repeated call keeps the existing context and skips its set-up; only the camera, fog and
    // frame steps below run again.
    if (!m_pRenderContext) {
        m_pRenderContext = m_pDevice->NewRenderContext();
        if (!m_pRenderContext) {
            DebugMsg("Prism::Device: no render context\n");
            exit(1);
        }
        Prism::RenderContext& context = *m_pRenderContext;
        context.SetSize(static_cast<float>(m_width), static_cast<float>(m_height));
        context.SetZBufferDepth(32);
        SetupVideo(context, tvFormat, m_width, m_height);
        context.SetFifoSize(kFifoBytes);
        context.SetVolatileBufferSize(kVolatileBufferBytes);
        context.EnableMotionBlur(0.0f, true);
        context.SetSyncToVBL(true);
        context.SetDepthBufferType(Prism::DBT_Z);
        context.SetupFrameBuffers();
        // Installed before the first frame begins, so the settling frames below are already
        // released at this pace.
        VISetPostRetraceCallback(KvtGcVSyncCallback);
    }
    Prism::RenderContext& context = *m_pRenderContext;

    float width = 0.0f, height = 0.0f;
    context.GetSize(width, height);
    m_viewport.SetRect(0.0f, 0.0f, width, height);
    m_camera.m_near = 0.0001f;
    m_camera.m_far = 10000.0f;
    m_camera.SetOrthographic(width * 0.5f, height * 0.5f);
    if (!m_pOrthoDrawContext) m_pOrthoDrawContext = NewDrawContext(m_camera, m_viewport);

    // The default fog, both in the game's record and in the render context.
    g_fog.m_colour = CColor(128, 128, 128, 128);
    context.SetFogColour(ToPrismColour(g_fog.m_colour));
    g_fog.m_start = 80.0f;
    g_fog.SetW();
    context.SetFogStart(g_fog.m_start);
    g_fog.m_end = 100.0f;
    g_fog.SetW();
    context.SetFogEnd(g_fog.m_end);
    g_fog.m_mode = CFog::MODE_LINEAR;
    context.SetFogEnable(true);
    context.SetFogTableMode(Prism::FOG_LINEAR);
    context.SetFogRangeAdjustEnable(false);

    // Three frames to settle the pipeline (the first clears, the first two through the orthographic
    // context), then a frame stays open from here on: every Wait ends it and begins the next. A
    // screen made current again ends the frame it left open first.
    if (g_beginEndNestLevel > 0) EndScreenFrame(context);
    BeginScreenFrame(context);
    SetClear(true);
    for (int frame = 0; frame < 3; ++frame) {
        // The first frame was begun above the loop, so only later passes begin one. The third pass
        // begins and ends without drawing. The nest level falls to 0 after each pass, and the
        // begin after the loop leaves it at 1.
        if (frame > 0) BeginScreenFrame(context);
        if (frame < 2 && m_pOrthoDrawContext) {
            m_pOrthoDrawContext->BeginDraw(true);
            m_pOrthoDrawContext->EndDraw();
        }
        EndScreenFrame(context);
    }
    BeginScreenFrame(context);
    // Comes last so that the shared size and scales are taken from the size chosen for the TV
    // format.
    return CScreen::SetCurrent();
}

void CScreenPrism::SetupVideo(Prism::RenderContext& context, u32 tvFormat, int width, int height) {
    switch (tvFormat) {
    case VI_PAL:
    case 5:
        context.SetRenderMode(GXPal528IntDf, 0);
        // The PAL width is fixed at 660 whatever the screen's width; starting at -10, it reaches
        // 10 past each side of a 640 span.
        context.SetVISize(660, height);
        context.SetVideoOrigin(-10, 0);
        break;
    case VI_NTSC:
        context.SetRenderMode(GXNtsc480IntDf, 16);
        context.SetVISize(width, height);
        context.SetVideoOrigin(0, 0);
        break;
    case VI_MPAL:
        context.SetRenderMode(GXMpal480IntDf, 16);
        context.SetVISize(width, height);
        context.SetVideoOrigin(0, 0);
        break;
    default:
        DebugMsg("ERROR! Unsupported video format.\n");
        OSPanic(__FILE__, __LINE__, "ERROR! Unsupported video format.");
    }
}

int CScreenPrism::Wait() {
    if (!m_pRenderContext) {
        // No device: pace by the retrace alone.
        VIInit(); // idempotent (see SetCurrent)
        VIWaitForRetrace();
        if (g_bSwap) m_sFrameNum = VIGetRetraceCount();
    } else if (g_bSwap) {
        // Read before EndFrame, which can block, so retraces spent waiting there are counted by
        // the next wait.
        m_sFrameNum = VIGetRetraceCount();
        m_pRenderContext->EndFrame();
        --g_beginEndNestLevel;
        m_pRenderContext->BeginFrame();
        ++g_beginEndNestLevel;
    }
    // Unsigned subtraction stays right when the retrace counter wraps: from 0xFFFFFFFF to 1 is 2
    // frames. A difference of 0 is answered as 1, so game time always moves on.
    unsigned frames = m_sFrameNum - g_WaitFrameNum;
    g_WaitFrameNum = m_sFrameNum;
    return frames >= 1 ? static_cast<int>(frames) : 1;
}

// Without a render context only the flag is stored. SetCurrent turns clearing on itself, so a
// value set earlier does not survive it.
void CScreenPrism::SetClear(bool clear) {
    CScreen::SetClear(clear);
    if (m_pRenderContext) m_pRenderContext->SetScreenClearOptimization(clear);
}

// The caller owns the result and must hand it to DeleteDrawContext, which also gives back the view
// port. Null means there was no render context or an allocation failed.
CDrawContext* CScreenPrism::NewDrawContext(const CCamera& camera, const CViewport& viewport) const {
    if (!m_pRenderContext) return nullptr;
    Prism::ViewPort* viewPort = m_pRenderContext->NewViewPort();
    if (!viewPort) return nullptr;
    viewPort->SetBackgroundColour(0x000000FF);
    viewPort->SetGuardBandScale(2.0f);
    viewPort->SetEnableModelSphereCull(0);
    viewPort->SetShape(viewport.m_left, viewport.m_top, viewport.m_width, viewport.m_height, 0.0f, 1.0f);
    CDrawContextPrism* context = PVX_NEW(CDrawContextPrism)(camera, viewport, *this, viewPort,
                                                            static_cast<float>(GetDepthBufferMax()));
    // The view port has no owner yet if the context could not be made, so it is given back here.
    if (!context) m_pRenderContext->DeleteViewPort(viewPort);
    return context;
}

void CScreenPrism::DeleteDrawContext(CDrawContext* context) const {
    if (!context) return;
    // Every draw context this screen makes is a CDrawContextPrism. Without a render context its
    // view ports went with it.
    CDrawContextPrism* prism = static_cast<CDrawContextPrism*>(context);
    if (Prism::ViewPort* viewPort = prism->GetViewPort()) {
        if (m_pRenderContext) m_pRenderContext->DeleteViewPort(viewPort);
        // Drops the pointer in both cases, so the context is not destroyed while still holding a
        // view port that is gone.
        prism->ForgetViewPort();
    }
    delete context;
}

// Every pointer is tested and then cleared, so the destructor can call this again after an
// explicit shutdown. The orthographic context goes while the render context still exists to take
// back its view port, and the render context goes while the device that deletes it still exists.
void CScreenPrism::Shutdown() {
    if (m_pOrthoDrawContext) {
        DeleteDrawContext(m_pOrthoDrawContext);
        m_pOrthoDrawContext = nullptr;
    }
    if (m_pRenderContext) {
        m_pDevice->DeleteRenderContext(m_pRenderContext);
        m_pRenderContext = nullptr;
        g_beginEndNestLevel = 0; // the open frame went with the context
    }
    if (m_pLoader) {
        delete m_pLoader;
        m_pLoader = nullptr;
    }
    if (m_pDevice) {
        delete m_pDevice;
        m_pDevice = nullptr;
    }
}
