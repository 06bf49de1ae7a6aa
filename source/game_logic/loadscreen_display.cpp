// Showing a loading picture full-screen, and the disc-error message screen.
#include "lib/prism/device.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/tevstage.h"
#include "lib/prism/transform.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "platform/gx/mtx.h"
#include "source/GameCube/discchecks.h"
#include "source/UserInterface/staticscreen.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/loadscreen.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "source/screen.h"
#include "source/sound/soundsystem.h"

namespace {

// Heights of the four message lines.
constexpr int kMessageLineY[4] = {196, 232, 268, 304};
// Width the picture is shown at on a 50 Hz console.
constexpr float kPalShownWidth = 660.0f;

// Both callers use the result without a null test, so one of the two screens must exist before a
// message is shown or cleared.
CScreen* CurrentScreen() {
    return CScreen::m_spScreen ? CScreen::m_spScreen : g_pScreen;
}

// The message's view port, drawn in: the cached render state and vertex format are forgotten so that
// whatever draws next sends all of its own.
void DrawMessageLines(Prism::RenderContext& context, int width, int height, const char* const lines[4]) {
    Prism::ViewPort* viewPort = context.NewViewPort();
    // Leaving here happens before any frame is opened, so g_beginEndNestLevel stays balanced.
    if (!viewPort) return;
    context.EnableMotionBlur(0.0f, true);

    Prism::Transform view;
    // The factor is 1/640: a width of 640 gives a horizontal scale of 1, and 704 gives 1.1.
    if (CScreen::m_sVideoMode == 1)
        view.BuildScale(static_cast<float>(width) * 0.0015625f, 1.0f, 1.0f, 1.0f);
    else
        view.BuildIdentity();
    viewPort->SetViewMatrix(view);
    viewPort->SetShape(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f);
    viewPort->SetOrthographicScreenSpace(0.0f, 1.0f);

    // The decision is kept in a local because the counter changes below; only the call that opened
    // the frame may close it.
    const bool beginFrame = g_beginEndNestLevel == 0;
    if (beginFrame) {
        context.BeginFrame();
        ++g_beginEndNestLevel;
    }

    viewPort->BeginView();
    viewPort->ClearViewPort(static_cast<Prism::ClearFlags>(7));
    Prism::GeoPrimState defaults;
    defaults.Use();
    if (CScreen::m_sVideoMode == 1) {
        // Centres the 660-wide range on the screen: for a width of 640, left is -10 and the right
        // edge 650.
        const float left = (static_cast<float>(width) - kPalShownWidth) * 0.5f;
        Mtx44 ortho;
        C_MTXOrtho(ortho, 0.0f, static_cast<float>(height), left, left + kPalShownWidth, 0.0f, 1.0f);
        GXSetProjection(ortho, GX_ORTHOGRAPHIC);
        GXSetCurrentMtx(GX_IDENTITY);
    }

    // A null line is drawn as an empty string, so the other lines keep their heights.
    for (int i = 0; i < 4; ++i) DrawMessage(width, kMessageLineY[i], lines[i] ? lines[i] : "");

    Prism::TevStage::ResetToDefault();
    Prism::GeoPrimStateExtension::gStateInitialized = 0;
    Prism::GeoPrimStateExtension::gVertexFormat = 0;
    Prism::GeoPrimStateExtension::gVertexDataType = 0;
    defaults.Use();
    viewPort->EndView();
    WaitScreen();

    if (beginFrame) {
        context.EndFrame();
        --g_beginEndNestLevel;
    }
    // The view port was created by this function and is deleted only once its view, and any frame
    // opened here, has ended.
    context.DeleteViewPort(viewPort);
}

} // namespace

void GcDisplayLoadingScreen(const char* name) {
    // The sprite is local: it is loaded for this one draw and destroyed on return.
    CSprite sprite(name, CSprite::LOAD_NORMAL);
    g_StaticScreen.DrawLoadingScreen(sprite);
}

void TEMP_DisplayMessage(const char* line1, const char* line2, const char* line3, const char* line4) {
    CScreen* screen = CurrentScreen();
    // The clear flag is saved so that the last statement can put it back; it stays off while the
    // message is drawn and flipped.
    const bool clears = screen->GetClear();
    screen->SetClear(false);

    const char* const lines[4] = {line1, line2, line3, line4};
    if (Prism::RenderContext* context = PrismInternal::gpCurrentRenderContext)
        DrawMessageLines(*context, screen->GetWidth(), screen->GetHeight(), lines);
    else
        WaitScreen(); // no graphics yet (tests): the frame is only counted

    for (int port = 0; port < CDeviceManager::NUM_PORTS; ++port) {
        g_inputMgr.SetFeedback(static_cast<unsigned char>(port), 0, 0, 0.0f, 0.0f);
        g_inputMgr.Update(1.0f);
    }
    // The sound stays paused after this function returns; DiscErrorCleared is the counterpart that
    // resumes it.
    SOUND_PauseAll(true);
    screen->SetClear(clears);
}

void DiscErrorCleared() {
    CScreen* screen = CurrentScreen();
    const bool clears = screen->GetClear();
    // Unlike the message screen, this turns clearing on for both flips below, then restores the
    // caller's setting.
    screen->SetClear(true);
    Prism::RenderContext* context = PrismInternal::gpCurrentRenderContext;
    // Without a context no frame is begun, but the two flips still take place. An already open
    // frame is left for its owner to end.
    const bool beginFrame = context && g_beginEndNestLevel == 0;
    if (beginFrame) {
        context->BeginFrame();
        ++g_beginEndNestLevel;
    }
    WaitScreen();
    WaitScreen();
    if (beginFrame) {
        context->EndFrame();
        --g_beginEndNestLevel;
    }
    screen->SetClear(clears);
    SOUND_PauseAll(false);
}
