// The static loading screen: picture choice, the picture frames, the loading bar and the badges.
#include "source/UserInterface/staticscreen.h"

#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/uicolour.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/language.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/screen.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cmath>
#include <cstdio>

// Builds the file names of the loading pictures and draws the loading frames straight to the
// orthographic context, each followed by a wait for the next retrace. The picture sprite lives
// only while its two frames are drawn; later progress frames rely on the picture still standing in
// the display buffers and paint just the bar and the badges over it. The bar and badge sprites are
// the shared state: starting a load creates them, stopping frees them, and while both are null
// progress is logged but not drawn. The screen's clearing must therefore stay off until the load
// ends.
CStaticScreen g_StaticScreen;

namespace static_screen {
namespace {

constexpr const char* kLoadBarFile = "data\\loading\\loadbar.gsh";
constexpr const char* kCitationFile = "data\\loading\\citation.gsh";
constexpr const char* kTextFontFile = "objFont.gfn";
constexpr int kLoadingTextPrompt = 1;
// One frame more than there are display buffers, so the text reaches both.
constexpr int kLoadingTextFrames = 3;
constexpr float kTextX = 55.0f;
constexpr float kTextY = 390.0f;
constexpr float kReferenceWidth = 640.0f;

constexpr Prism::Colour kFull = UIPrismColour(CColor(128, 128, 128, 255));
constexpr Prism::Colour kBlack = UIPrismColour(CColor(0, 0, 0, 255));

// The sub-folder of a language that has localized loading pictures; null for the others.
const char* PictureFolder(int language) {
    // Languages that fall to the default share the pictures that lie outside any language folder.
    switch (language) {
    case LANGUAGE_SPANISH:
        return "spa";
    case LANGUAGE_ITALIAN:
        return "it";
    case LANGUAGE_DUTCH:
        return "nl";
    case LANGUAGE_SWEDISH:
        return "sw";
    case LANGUAGE_DANISH:
        return "dm";
    default:
        return nullptr;
    }
}

CDrawContext* OrthoContext(CScreen* screen) {
    // A null screen falls back to the global one; if that is null too, the callers skip the
    // drawing but still wait for the retrace.
    CScreen* s = screen ? screen : g_pScreen;
    return s ? s->GetOrthographicDrawContext() : nullptr;
}

// Fills an axis-aligned rectangle given in screen pixels, so callers scale reference coordinates
// first. `s0` and `s1` choose the horizontal slice of the texture; its full height is used.
void Quad(CSprite& sprite, float left, float top, float right, float bottom, Prism::Colour colour, float s0,
          float s1, bool textured) {
    // The corners run clockwise from the top left, and `uvs` must keep the same order or the
    // picture would be skewed.
    COORD4 corners[4] = {{left, top, 1.0f, 1.0f}, {right, top, 1.0f, 1.0f}, {right, bottom, 1.0f, 1.0f},
                         {left, bottom, 1.0f, 1.0f}};
    Prism::Colour colours[4] = {colour, colour, colour, colour};
    COORD2 uvs[4] = {{s0, 0.0f}, {s1, 0.0f}, {s1, 1.0f}, {s0, 1.0f}};
    if (textured)
        sprite.DrawQuad(corners, colours, uvs);
    else
        sprite.DrawQuadNoTex(corners, colours);
}

} // namespace
} // namespace static_screen

CStaticScreen::~CStaticScreen() {
    // Frees the two sprites this object owns; the screen pointer is only borrowed.
    StopLoading();
}

void CStaticScreen::Reset() {
    StopLoading();
    m_pScreen = nullptr;
    m_nCitationFrame = 0;
    m_szPicture[0] = '\0';
    m_playIntroMovie = PLAY_INTRO_LEVEL;
    m_drawScreens = 0;
    m_progressLog.clear();
    m_progressNames.clear();
}

void CStaticScreen::Init(CScreen* screen) {
    m_pScreen = screen;
    m_szPicture[0] = '\0';
}

void CStaticScreen::PictureName(char* out, int mission, int level, int language, bool localized,
                                bool forcePicture) {
    const bool shell = mission == SHELL_MISSION && level == SHELL_LEVEL;
    const char* folder = localized ? static_screen::PictureFolder(language) : nullptr;
    // Forcing the picture counts only together with localized pictures, and it does so even for a
    // language without a folder, which then gets the plain numbered name.
    const bool returnPicture = shell && !(localized && forcePicture);
    const size_t size = kPictureNameBytes;
    if (returnPicture) {
        if (folder)
            std::snprintf(out, size, "data\\loading\\%s\\return.gsh", folder);
        else
            std::snprintf(out, size, "data\\loading\\return.gsh");
    } else if (folder) {
        // Mission 3, level 2 in Italian gives "data\loading\3\it\load3_2.gsh"; without a folder it
        // is "data\loading\3\load3_2.gsh".
        std::snprintf(out, size, "data\\loading\\%d\\%s\\load%d_%d.gsh", mission, folder, mission, level);
    } else {
        std::snprintf(out, size, "data\\loading\\%d\\load%d_%d.gsh", mission, mission, level);
    }
}

void CStaticScreen::StartLoading(int mission, int level, int, bool forcePicture) {
    // Without settings data the name is built as for English with no localized pictures.
    const SCoreGameSettings* data = g_GameSettings.Data();
    const bool localized = data && data->localizedPictures != 0;
    PictureName(m_szPicture, mission, level, data ? g_GameSettings.Get_Language() : LANGUAGE_ENGLISH, localized,
                forcePicture);
    // Frees the sprites of an earlier load that was never stopped, which the two assignments below
    // would otherwise leak.
    StopLoading();
    m_pLoadBar = new CSprite(static_screen::kLoadBarFile, CSprite::LOAD_NORMAL);
    m_pCitation = new CSprite(static_screen::kCitationFile, CSprite::LOAD_NORMAL);
    m_nCitationFrame = 0;
    m_progressLog.clear();
    m_progressNames.clear();
}

void CStaticScreen::StopLoading() {
    delete m_pLoadBar;
    // The null pointers make a second call harmless and also tell `DrawLoadingProgress` that no
    // loading screen is running.
    m_pLoadBar = nullptr;
    delete m_pCitation;
    m_pCitation = nullptr;
}

void CStaticScreen::DrawScreens() {
    ++m_drawScreens;
    CSprite picture(m_szPicture, CSprite::LOAD_NORMAL);
    if (!picture.HasTexture()) DebugMsg("static screen: no picture %s; the screen shows black\n", m_szPicture);
    CScreen* screen = m_pScreen ? m_pScreen : g_pScreen;
    // Clearing goes off before the first frame; otherwise the progress frames, which do not redraw
    // the picture, would show on an empty screen.
    if (screen) screen->SetClear(false);
    // Drawn twice because each frame ends in one display buffer; with a single call the picture
    // would flicker against the other buffer's old contents.
    DrawLoadingScreen(picture);
    DrawLoadingScreen(picture);
}

void CStaticScreen::DrawScreensFull() {
    ++m_drawScreens;
    CSprite picture(m_szPicture, CSprite::LOAD_NORMAL);
    if (!picture.HasTexture()) DebugMsg("static screen: no picture %s; the screen shows black\n", m_szPicture);
    CScreen* screen = m_pScreen ? m_pScreen : g_pScreen;
    if (screen) screen->SetClear(false);
    DrawLoadingScreenFull(picture);
    DrawLoadingScreenFull(picture);
}

void CStaticScreen::DrawPictureFrame(CSprite& picture, bool full) {
    if (CDrawContext* context = static_screen::OrthoContext(m_pScreen)) {
        context->BeginDraw(true);
        UIBeginFlatDrawing();
        const float w = static_cast<float>(CScreen::m_sWidth), h = static_cast<float>(CScreen::m_sHeight);
        // A picture that did not load leaves no earlier frame on screen: black instead.
        const bool textured = picture.HasTexture();
        static_screen::Quad(picture, 0.0f, 0.0f, w, h, textured ? static_screen::kFull : static_screen::kBlack,
                            0.0f, 1.0f, textured);
        if (full) {
            DrawBar(1.0f);
            DrawBadges(0.0f);
        }
        context->EndDraw();
    }
    // Waits even when nothing could be drawn, so the caller's pace stays one retrace per call.
    WaitScreen();
}

void CStaticScreen::DrawLoadingScreen(CSprite& picture) {
    DrawPictureFrame(picture, false);
}

void CStaticScreen::DrawLoadingScreenFull(CSprite& picture) {
    DrawPictureFrame(picture, true);
}

void CStaticScreen::DrawBar(float fraction) {
    if (!m_pLoadBar) return;
    // The quad's right edge and its texture slice grow together, so the bar is uncovered rather
    // than stretched: at 0.25 it ends at 160 of 640 and shows the first quarter of the picture.
    // Nothing erases a longer bar drawn earlier, so the fraction should not fall during a load,
    // and it is not clamped here.
    const float right = fraction * static_screen::kReferenceWidth * CScreen::m_sWidthScale;
    static_screen::Quad(*m_pLoadBar, 0.0f, kBarTop * CScreen::m_sHeightScale, right,
                        kBarBottom * CScreen::m_sHeightScale, static_screen::kFull, 0.0f, fraction, true);
}

void CStaticScreen::DrawBadges(float angle) {
    if (!m_pCitation) return;
    // The badges stand symmetrically, with centres at 80 and 560 in video mode 0 and at 40 and 600
    // in the others.
    const float edge = CScreen::m_sVideoMode == 0 ? 80.0f : 40.0f;
    const float centresX[2] = {edge, static_screen::kReferenceWidth - edge};
    const float y = kBadgeY * CScreen::m_sHeightScale;
    const float halfX = kBadgeHalfSize * CScreen::m_sWidthScale;
    const float halfY = kBadgeHalfSize * CScreen::m_sHeightScale;
    // Only the width follows the cosine. Past a quarter turn it becomes negative, which swaps the
    // left and right edges and mirrors the picture. The black quad keeps the full width, because
    // the badge left in the buffer may be wider than the new one.
    const float turned = halfX * std::cos(angle);
    for (float cx : centresX) {
        const float x = cx * CScreen::m_sWidthScale;
        // Black over the last frame's badge first: the screen is not cleared while loading.
        static_screen::Quad(*m_pCitation, x - halfX, y - halfY, x + halfX, y + halfY, static_screen::kBlack, 0.0f,
                            1.0f, false);
        static_screen::Quad(*m_pCitation, x - turned, y - halfY, x + turned, y + halfY, static_screen::kFull, 0.0f,
                            1.0f, true);
    }
}

void CStaticScreen::LogProgress(float fraction, const char* name) {
    const char* shown = name ? name : "";
    // Both vectors grow together, so one emptiness test covers both `back` calls. Only an exact
    // repeat of the last entry is skipped; a null name counts as an empty one.
    if (!m_progressLog.empty() && m_progressLog.back() == fraction && m_progressNames.back() == shown) return;
    m_progressLog.push_back(fraction);
    m_progressNames.push_back(shown);
}

void CStaticScreen::DrawLoadingProgress(float fraction, const char* name) {
    // Logged before the early return, so a load without a loading screen still leaves its progress
    // in the log.
    LogProgress(fraction, name);
    // Progress frames belong to a started loading screen: a load without one (the front end's at
    // power-on, under the start picture) waits without drawing.
    if (!m_pLoadBar && !m_pCitation) return;
    const int previous = m_nCitationFrame;
    // The counter goes from 32 back to 0. As 33 steps of `kCitationStep` make one full turn, the
    // badge passes the wrap without a jump.
    m_nCitationFrame = previous + 1 > kCitationFrames - 1 ? 0 : previous + 1;
    if (CDrawContext* context = static_screen::OrthoContext(m_pScreen)) {
        context->BeginDraw(true);
        UIBeginFlatDrawing();
        DrawBar(fraction);
        // The angle uses the counter from before the step, so the first frame after `StartLoading`
        // shows the badges face on.
        DrawBadges(static_cast<float>(previous) * kCitationStep);
        context->EndDraw();
    }
    WaitScreen();
}

void CStaticScreen::DrawLoadingText() {
    int bytes = 0;
    void* file = TLT_LoadFileFromBigImage(TLT_GetLevelBigFile(), TLT_GetLevelBigFileSize(),
                                          static_screen::kTextFontFile, &bytes);
    if (!file || bytes <= 0) DebugMsg("static screen: %s is not in the level archive\n", static_screen::kTextFontFile);
    // A failed load passes length 0, so the font is built without data instead of with a bad size.
    CFont font(static_cast<char*>(file), file && bytes > 0 ? static_cast<unsigned>(bytes) : 0u);
    font.SetColor(UIColour(95, 95, 95, 255));
    font.SetScale(CScreen::m_sWidthScale, CScreen::m_sHeightScale);
    const char* text =
        g_pPopUpMessageHandler ? g_pPopUpMessageHandler->m_userMessageTable.GetString(static_screen::kLoadingTextPrompt)
                               : nullptr;
    // Without a pop-up handler or a prompt the frames are still begun, ended and waited for, only
    // without text.
    for (int frame = 0; frame < static_screen::kLoadingTextFrames; ++frame) {
        if (CDrawContext* context = static_screen::OrthoContext(m_pScreen)) {
            context->BeginDraw(true);
            UIBeginFlatDrawing();
            if (text) font.DrawText(static_screen::kTextX, static_screen::kTextY * CScreen::m_sHeightScale, text);
            context->EndDraw();
        }
        WaitScreen();
    }
}
