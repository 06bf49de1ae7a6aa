// The static loading screen's picture (placeholder, see staticscreen.h).
#include "source/UserInterface/staticscreen.h"

#include "lib/prism/geoprimstate.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "platform/gx/gx.h"
#include "platform/gx/mtx.h"
#include "source/display/drawcontext.h"
#include "source/display/texturestage.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"

namespace {

// The picture over the whole screen: colour from the texture, no blending.
void DrawFullScreenPicture(Prism::TAR& texture, float width, float height) {
    texture.Use();
    UseTextureColourState(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO);
    Prism::TARExtension::SetNumTexGens(1);
    Prism::TARExtension::SetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTIDENTITY);
    Prism::GeoPrimStateExtension::SetCurrentVertex(kPositionTexture0Vertex, GX_DIRECT);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    Prism::GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT5, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    Mtx44 ortho;
    C_MTXOrtho(ortho, 0.0f, height, 0.0f, width, 0.0f, -1.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetCurrentMtx(GX_IDENTITY);

    GXBegin(GX_QUADS, GX_VTXFMT5, 4);
    GXPosition3f32(0.0f, 0.0f, 0.0f);
    GXTexCoord2f32(0.0f, 0.0f);
    GXPosition3f32(width, 0.0f, 0.0f);
    GXTexCoord2f32(1.0f, 0.0f);
    GXPosition3f32(width, height, 0.0f);
    GXTexCoord2f32(1.0f, 1.0f);
    GXPosition3f32(0.0f, height, 0.0f);
    GXTexCoord2f32(0.0f, 1.0f);
    GXEnd();

    // Whatever draws next sends its whole state again.
    Prism::TevStage::ResetToDefault();
    Prism::GeoPrimStateExtension::gStateInitialized = 0;
}

} // namespace

void CStaticScreen::DrawLoadingScreen(CSprite& sprite) {
    ++m_drawScreens;
    CScreen* screen = m_pScreen ? m_pScreen : g_pScreen;
    CDrawContext* context = screen ? screen->GetOrthographicDrawContext() : nullptr;
    if (context) {
        context->BeginDraw(true);
        if (Prism::TAR* texture = sprite.GetTexture())
            DrawFullScreenPicture(*texture, static_cast<float>(screen->GetWidth()),
                                  static_cast<float>(screen->GetHeight()));
        context->EndDraw();
    }
    WaitScreen();
}
