// The screen: size, safe area, frame counting, flip and wait, draw contexts, and the video and
// graphics-processor set-up that stands in for the graphics device until it exists.
#include "source/screen.h"

#include "platform/gx/gx.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "source/game_logic/debugmsg.h"
#include "source/tl/pvx_memory.h"

CFog g_fog;
CScreenPrism g_screen(SCREEN_WIDTH_640, 2, 1);
CScreen* g_pScreen = &g_screen;

CScreen* g_prevScreen = nullptr;
unsigned g_WaitFrameNum = 0;
int g_bSwap = 0;
int g_beginEndNestLevel = 0;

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
constexpr float kPalTickValue = 1.1988f; // 59.94 / 50: the ticks of one 50 Hz field
constexpr u32 kFarDepth = 0x00FFFFFF;

} // namespace

// --- CScreen ---------------------------------------------------------------------------------------

CScreen::CScreen(EScreenWidth width, int height, EFrameFormat frameFormat, EDepthFormat depthFormat)
    : m_clear(1), m_clearColor(0, 0, 0, 255), m_unused(0), m_width(width), m_height(height),
      m_frameFormat(frameFormat), m_depthFormat(depthFormat), m_tmValid(0) {
    CMatrix::InitClass();
}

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
    m_sWidthScale = static_cast<float>(m_width) * 0.0015625f;
    m_sHeightScale = static_cast<float>(m_height) * 0.002232143f;
    CScreen* previous = m_spScreen;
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
    m_sFrameNum = g_WaitFrameNum + 1;
}

unsigned CScreen::GetVSyncs() {
    m_sFrameNum = VIGetRetraceCount();
    return m_sFrameNum;
}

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
        m.m[12] = 2048.0f;
        m.m[13] = 2048.0f;
        m_tmViewToScreen = m;
        m_tmValid = 1;
    }
    return m_tmViewToScreen;
}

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
    const GXRenderModeObj* mode = &GXNtsc480IntDf;
    switch (VIGetTvFormat()) {
    case VI_NTSC:
        break;
    case VI_MPAL:
        mode = &GXMpal480IntDf;
        break;
    case VI_PAL:
        m_width = SCREEN_WIDTH_512;
        m_height = 528;
        m_sTickPerSecond = 50.0f;
        m_sTickValue = kPalTickValue;
        m_sVideoMode = 1;
        mode = &GXPal528IntDf;
        break;
    default:
        DebugMsg("ERROR! Unsupported video format.\n");
        OSPanic(__FILE__, __LINE__, "unsupported video format");
    }
    SetupSafeArea();

    VIInit();
    if (!m_pFifo) {
        m_pFifo = static_cast<u8*>(PVX_ALLOCALIGN(kFifoBytes, 64));
        if (m_pFifo) GXInit(m_pFifo, kFifoBytes);
    }
    if (!m_pFrameBuffer) {
        m_xfbWidth = static_cast<u16>((mode->fbWidth + 15) & ~15);
        m_xfbHeight = mode->xfbHeight;
        m_frameBufferBytes = u32(m_xfbWidth) * m_xfbHeight * 2;
        m_pFrameBuffer = static_cast<u8*>(PVX_ALLOCALIGN(m_frameBufferBytes, 64));
        // Black in YUV 4:2:2: Y 16, U and V 128.
        for (u32 i = 0; m_pFrameBuffer && i + 3 < m_frameBufferBytes; i += 4) {
            m_pFrameBuffer[i] = 16;
            m_pFrameBuffer[i + 1] = 128;
            m_pFrameBuffer[i + 2] = 16;
            m_pFrameBuffer[i + 3] = 128;
        }
    }
    VIConfigure(mode);
    if (m_pFrameBuffer) VISetNextFrameBuffer(m_pFrameBuffer);
    VISetBlack(FALSE);
    VIFlush();
    if (m_pFifo) {
        GXSetDispCopySrc(0, 0, mode->fbWidth, mode->efbHeight);
        GXSetDispCopyDst(m_xfbWidth, mode->xfbHeight);
        GXSetDispCopyYScale(GXGetYScaleFactor(mode->efbHeight, mode->xfbHeight));
    }

    m_viewport.SetRect(0.0f, 0.0f, static_cast<float>(m_width), static_cast<float>(m_height));
    m_camera.m_near = 0.0001f;
    m_camera.m_far = 10000.0f;
    m_camera.SetOrthographic(static_cast<float>(m_width) * 0.5f, static_cast<float>(m_height) * 0.5f);
    if (!m_pOrthoDrawContext) m_pOrthoDrawContext = NewDrawContext(m_camera, m_viewport);

    g_fog.m_colour = CColor(128, 128, 128, 128);
    m_renderContext.SetFogColour(ToPrismColour(g_fog.m_colour));
    g_fog.m_start = 80.0f;
    g_fog.SetW();
    m_renderContext.SetFogStart(g_fog.m_start);
    g_fog.m_end = 100.0f;
    g_fog.SetW();
    m_renderContext.SetFogEnd(g_fog.m_end);
    g_fog.m_enabled = 1;
    m_renderContext.SetFogEnable(true);

    // A frame stays open from here on: every Wait ends it and opens the next.
    if (g_beginEndNestLevel == 0) g_beginEndNestLevel = 1;
    return CScreen::SetCurrent();
}

void CScreenPrism::EndFrame() {
    ++m_flips;
    if (!m_pFifo || !m_pFrameBuffer) return;
    GXColor colour{m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a};
    GXSetCopyClear(colour, kFarDepth);
    GXCopyDisp(m_pFrameBuffer, m_clear ? GX_TRUE : GX_FALSE);
    GXFlush();
    VISetNextFrameBuffer(m_pFrameBuffer);
    VIFlush();
}

int CScreenPrism::Wait() {
    VIInit(); // idempotent (see ResetTimer)
    if (g_bSwap) {
        --g_beginEndNestLevel;
        EndFrame();
        ++g_beginEndNestLevel;
    }
    VIWaitForRetrace();
    if (g_bSwap) m_sFrameNum = VIGetRetraceCount();
    unsigned frames = m_sFrameNum - g_WaitFrameNum;
    g_WaitFrameNum = m_sFrameNum;
    return frames >= 1 ? static_cast<int>(frames) : 1;
}

CDrawContext* CScreenPrism::NewDrawContext(const CCamera& camera, const CViewport& viewport) const {
    return PVX_NEW(CDrawContext)(camera, viewport);
}

void CScreenPrism::DeleteDrawContext(CDrawContext* context) const {
    delete context;
}

void CScreenPrism::Shutdown() {
    if (m_pOrthoDrawContext) {
        DeleteDrawContext(m_pOrthoDrawContext);
        m_pOrthoDrawContext = nullptr;
    }
    // The external frame buffer and the FIFO stay: the video scans the buffer out until the
    // restart, and the graphics processor's FIFO pointers still point into the ring.
    if (m_pFifo) GXAbortFrame();
}
