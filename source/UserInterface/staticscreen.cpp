// The static loading screen's picture (placeholder, see staticscreen.h).
#include "source/UserInterface/staticscreen.h"

#include "source/UserInterface/uicolour.h"
#include "source/display/drawcontext.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"

namespace {

// The picture as it was made: the interface's full intensity, which the drawers take as white.
constexpr Prism::Colour kStaticScreenQuadColour = UIPrismColour(CColor(128, 128, 128, 255));
static_assert(kStaticScreenQuadColour == 0xFFFFFFFFu);

} // namespace

void CStaticScreen::DrawLoadingScreen(CSprite& sprite) {
    ++m_drawScreens;
    CScreen* screen = m_pScreen ? m_pScreen : g_pScreen;
    CDrawContext* context = screen ? screen->GetOrthographicDrawContext() : nullptr;
    if (context) {
        context->BeginDraw(true);
        // The picture over the whole screen: a full-screen quad is never snapped.
        const float w = static_cast<float>(CScreen::m_sWidth), h = static_cast<float>(CScreen::m_sHeight);
        COORD4 corners[4] = {{0.0f, 0.0f, 1.0f, 1.0f}, {w, 0.0f, 1.0f, 1.0f}, {w, h, 1.0f, 1.0f}, {0.0f, h, 1.0f, 1.0f}};
        Prism::Colour colours[4] = {kStaticScreenQuadColour, kStaticScreenQuadColour, kStaticScreenQuadColour,
                                    kStaticScreenQuadColour};
        COORD2 uvs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        sprite.DrawQuad(corners, colours, uvs);
        context->EndDraw();
    }
    WaitScreen();
}
