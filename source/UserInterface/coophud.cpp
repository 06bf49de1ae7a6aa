// The heads-up display's co-op furniture: the co-op pictures, the icon and task timers, the waiting
// player's countdown, the co-op icons, the bar between the halves, the warp warning with its glow
// and field of view, the timed task's bar, the white warp flash and the compass's partner marker.
#include "source/UserInterface/headsupdisplay.h"

#include "lib/system/mathfun.h"
#include "source/UserInterface/hud_internal.h"
#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/uicolour.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/object/playerobject.h"
#include "source/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Draws the overlays a co-op player sees in one viewport and keeps the timers and fades behind
// them. UpdateCoop advances the icon and task clocks by the frame's ticks. The draw methods read
// these clocks and also change state: they wrap icon timers, step the warp distance and end a
// finished task, so a second call in the same frame is not neutral. Shapes go through the shared
// scratch array TempVerts, which is filled, placed, coloured and then drawn. The pictures are
// static, so all displays share one set.
s32 RADIOMAST_FLASH_SPEED = 2;

CSprite* CHeadsUpDisplay::coopmechSprite = nullptr;
CSprite* CHeadsUpDisplay::tutorialIconSprite = nullptr;
CSprite* CHeadsUpDisplay::playerWarpWarningSprite = nullptr;
CSprite* CHeadsUpDisplay::whiteSprite = nullptr;
CSprite* CHeadsUpDisplay::teammateLocSprite = nullptr;

namespace coop_hud {
namespace {

constexpr const char* kMechanicFile = "data\\coopmech.gsh";
constexpr const char* kTutorialIconFile = "data\\cooptutorialicon.gsh";
constexpr const char* kWarpWarningFile = "data\\radiomast.gsh";
constexpr const char* kWhiteFile = "data\\whiteSprite.gsh";
constexpr const char* kTeammateFile = "data\\teammateLoc.gsh";

constexpr int kWaitingMessage = 982;   // over the seconds left
constexpr int kHeldBackMessage = 983;  // when the revival waits for the partner
constexpr float kCountdownXSideBySide = 35.0f, kCountdownX = 80.0f;
constexpr float kCountdownLine1 = 40.0f, kCountdownLine2 = 60.0f;

// The icon period: each alternating icon shows 32 ticks, full for 16 and fading over 16.
constexpr float kIconHalfPeriod = 32.0f, kIconPeriod = 64.0f;
// Added on each call while the warning is in range, so the icon fades in over four calls: 32, 64,
// 96, 128.
constexpr int kWarpIconAlphaStep = 32;
constexpr int kVignetteAlpha = 24;
constexpr u8 kFlashAlpha = 48;
constexpr float kWarningCompassSeconds = 4.5f;

constexpr float ftTimerBarX = 150.0f, ftTimerBarY = 145.0f, ftTimerBarW = 8.0f, ftTimerBarH = 65.0f;
constexpr u8 TimerBarcolour = 32, TimerBaralpha = 80;
constexpr CColor kTimerFill{20, 90, 20, 128};
constexpr CColor kMarkerColour{168, 168, 168, 0};
constexpr CColor kOpaque{128, 128, 128, 255};

constexpr _spritepolyvert CV(float u, float v, float x, float y) {
    return _spritepolyvert{u, v, x, y, 0.0f, 128, 128, 128, 255};
}
// The compass square of the reference screen in strip order.
constexpr _spritepolyvert CoopCompassVerts[4] = {CV(0, 0, 8, 320), CV(0, 1, 8, 448), CV(1, 0, 136, 320),
                                                 CV(1, 1, 136, 448)};

// Shrinks the first four scratch vertices about their centre to half their width and height.
void ScaleVerts() {
    _spritepolyvert* v = CHeadsUpDisplay::TempVerts;
    auto closer = [](float& a, float& b) {
        // A quarter of the span comes off both ends, which leaves half: x from 8 to 136 gives q =
        // 32 and new ends at 40 and 104.
        const float q = (b - a) * 0.25f;
        a += q;
        b -= q;
    };
    // These pairs rely on strip order, where 0 and 1 share the left edge and 0 and 2 the top edge.
    // Vertices in DrawRect's outline order would not shrink in height.
    closer(v[0].y, v[1].y);
    closer(v[2].y, v[3].y);
    closer(v[0].x, v[2].x);
    closer(v[1].x, v[3].x);
}

bool SideBySide() {
    const SCoreGameSettings* data = g_GameSettings.Data();
    return data && (data->modeFlags & MODE_COOP_VERTICAL_SPLIT);
}

// Draws scratch vertices in their authored colour, alpha doubled like the colour (128 is opaque).
void Emit(CSprite& sprite, int first, int count, CSprite::EPolyPrimType type, bool textured) {
    // The channels are converted in place, so the vertices must be written again before another
    // Emit, or they are converted twice.
    for (int i = first; i < first + count; ++i) {
        _spritepolyvert& v = CHeadsUpDisplay::TempVerts[i];
        v.r = UIChannel(v.r);
        v.g = UIChannel(v.g);
        v.b = UIChannel(v.b);
        v.a = UIChannel(v.a);
    }
    if (textured)
        sprite.DrawPoly(CHeadsUpDisplay::TempVerts + first, count, type);
    else
        sprite.DrawPolyNoTex(CHeadsUpDisplay::TempVerts + first, count, type);
}

void SetVertex(int i, float x, float y, float u, float v, CColor c) {
    CHeadsUpDisplay::TempVerts[i] = _spritepolyvert{u, v, x, y, 0.0f, c.r, c.g, c.b, c.a};
}

// The rectangle in outline order (top-left, top-right, bottom-right, bottom-left) as a polygon.
void DrawRect(CSprite& sprite, float left, float top, float right, float bottom, CColor c) {
    SetVertex(0, left, top, 0.0f, 0.0f, c);
    SetVertex(1, right, top, 1.0f, 0.0f, c);
    SetVertex(2, right, bottom, 1.0f, 1.0f, c);
    SetVertex(3, left, bottom, 0.0f, 1.0f, c);
    Emit(sprite, 0, 4, CSprite::POLY_TRIFAN, true);
}

// (255 - trunc(8t)) as a byte, at most 128: full for 16 ticks, then a fade to 0 over 16.
int IconFade(float t) {
    // At t = 0 this is 255, capped to 128; t = 16 gives 127 and t = 24 gives 63. At t = 32 the
    // difference is -1, which the mask turns back into 255, so the fade repeats every 32 ticks
    // even if the timer is not wrapped.
    return std::min(128, (255 - MathFunTruncToInt(8.0f * t)) & 0xFF);
}

void Release(CSprite*& sprite) {
    delete sprite;
    sprite = nullptr;
}

} // namespace
} // namespace coop_hud

bool CHeadsUpDisplay::IsLoaded(const CSprite* sprite) {
    return sprite && sprite->HasTexture();
}

void CHeadsUpDisplay::LoadCoopPictures() {
    using namespace coop_hud;
    struct Picture {
        CSprite*& sprite;
        const char* file;
    } pictures[] = {{coopmechSprite, kMechanicFile},
                    {tutorialIconSprite, kTutorialIconFile},
                    {playerWarpWarningSprite, kWarpWarningFile},
                    {whiteSprite, kWhiteFile},
                    {teammateLocSprite, kTeammateFile}};
    // Existing sprites are kept, so a repeated call leaks nothing and leaves those set by
    // UseCoopPictures in place.
    for (Picture& p : pictures)
        if (!p.sprite) p.sprite = new CSprite(p.file, CSprite::LOAD_FROM_LEVEL);
}

void CHeadsUpDisplay::ReleaseCoopPictures() {
    using coop_hud::Release;
    Release(coopmechSprite);
    Release(tutorialIconSprite);
    Release(playerWarpWarningSprite);
    Release(whiteSprite);
    Release(teammateLocSprite);
}

void CHeadsUpDisplay::UseCoopPictures(const CoopPictures& pictures) {
    // Has to come first: wrap overwrites the pointers, and the old sprites would be leaked.
    ReleaseCoopPictures();
    auto wrap = [](CSprite*& sprite, ShapeFile* file) { sprite = file ? new CSprite(file) : nullptr; };
    wrap(coopmechSprite, pictures.mechanic);
    wrap(tutorialIconSprite, pictures.tutorialIcon);
    wrap(playerWarpWarningSprite, pictures.warpWarning);
    wrap(whiteSprite, pictures.white);
    wrap(teammateLocSprite, pictures.teammate);
}

void CHeadsUpDisplay::UpdateCoop(float ticks) {
    if (mechIconOn) mechIconTimer += ticks;
    if (tutorialIconOn) tutorialIconTimer += ticks;
    // Whole ticks only: a frame shorter than a tick does not advance the task.
    if (timedTaskActive) timedTaskElapsed += MathFunTruncToInt(ticks);
}

void CHeadsUpDisplay::DrawCoopCountdown() {
    using namespace coop_hud;
    // The text borrows the pop-ups' font and message table, so without them no countdown is drawn.
    // m_pPlayer must already be set, since it is read below.
    if (!g_pPopUpMessageHandler || !g_pPopUpMessageHandler->m_pSubtitleFont) return;
    CFont& font = *g_pPopUpMessageHandler->m_pSubtitleFont;
    const CUserMessageTable& messages = g_pPopUpMessageHandler->m_userMessageTable;
    // The font is shared, so its colour is put back at the end; otherwise the next text drawn with
    // it could take the countdown's colour.
    const CColor kept = font.GetColor();
    font.SetColor(UIColour(kOpaque));
    const float x = static_cast<float>(MathFunTruncToInt(g_viewport.m_left)) +
                    (SideBySide() ? kCountdownXSideBySide : kCountdownX);
    const float y = static_cast<float>(MathFunTruncToInt(g_viewport.m_top));
    const char* waiting = messages.GetString(kWaitingMessage);
    font.DrawText(x, y + kCountdownLine1, waiting ? waiting : "");
    char number[16];
    font.DrawText(x, y + kCountdownLine2,
                  CoopRespawnLine(m_pPlayer->GetTimeToRespawn(), messages.GetString(kHeldBackMessage), number,
                                  sizeof number));
    font.SetColor(kept);
}

const char* CHeadsUpDisplay::CoopRespawnLine(float secondsLeft, const char* heldBack, char* buffer, int size) {
    // Zero or less means there is no number to show, and the negated test sends a NaN here too. A
    // missing message becomes an empty string.
    if (!(secondsLeft > 0.0f)) return heldBack ? heldBack : "";
    // The fraction is cut off: 2.9 seconds reads "2", and the last second reads "0" until the time
    // is up.
    std::snprintf(buffer, static_cast<size_t>(size), "%d", MathFunTruncToInt(secondsLeft));
    return buffer;
}

void CHeadsUpDisplay::DrawCoopStatus() {
    using namespace coop_hud;
    using namespace hud_detail;
    if (!Coop() || !m_pPlayer || m_pPlayer->IsScoped()) return;

    // 1-3. The icon over the compass.
    const bool tutorial = tutorialIconOn && IsLoaded(tutorialIconSprite);
    // An icon counts as on only if it can be drawn, which is what allows its sprite pointer to be
    // dereferenced further down.
    const bool mechanic = mechIconOn && IsLoaded(coopmechSprite);
    if (!tutorial && !mechanic) {
        iconOrderSwapped = 0;
        mechIconTimer = tutorialIconTimer = 0.0f;
    } else {
        CopyTemplate(CoopCompassVerts, 4);
        PlaceForCoop(0, 4);
        ScaleVerts();
        int alpha = 0;
        if (tutorial && mechanic) {
            // Both alternate every 32 ticks on one timer, the one requested first leading.
            if (tutorialIconTimer > mechIconTimer) {
                // The larger timer belongs to the icon that was on first. The flag has to remember
                // this, since the timers are made equal below and later frames could not tell.
                // With the tutorial at 40 and the mechanic at 0, t becomes 40: the second half
                // picks the tutorial, and the swap turns that into the mechanic.
                mechIconTimer = tutorialIconTimer;
                iconOrderSwapped = 1;
            }
            float t = mechIconTimer;
            if (t < kIconHalfPeriod) {
                showingMechIcon = 1;
            } else if (t < kIconPeriod) {
                showingMechIcon = 0;
            } else {
                showingMechIcon = 1;
                // 70.5 becomes 6: the fraction is dropped, and the wrapped value is stored so that
                // both timers go on together.
                t = static_cast<float>(MathFunTruncToInt(t) % static_cast<int>(kIconPeriod));
                mechIconTimer = t;
            }
            tutorialIconTimer = t;
            if (iconOrderSwapped) showingMechIcon = !showingMechIcon;
            alpha = IconFade(t);
        } else if (mechanic) {
            showingMechIcon = 1;
            tutorialIconTimer = 0.0f;
            iconOrderSwapped = 0;
            // The doubled value is cut to a byte, so the steady 128 becomes 256 and then 0: the
            // icon is hidden for 16 ticks, appears at 254 on tick 16 and fades out by tick 32.
            alpha = (2 * IconFade(mechIconTimer)) & 0xFF;
        } else {
            iconOrderSwapped = 0;
            mechIconTimer = 0.0f;
            showingMechIcon = 0;
            alpha = IconFade(tutorialIconTimer);
        }
        SetAlpha(0, 4, static_cast<u8>(alpha));
        coop_hud::Emit(showingMechIcon ? *coopmechSprite : *tutorialIconSprite, 0, 4, CSprite::POLY_TRISTRIP,
                       true);
    }

    // 4. The divider between the halves (each display draws it).
    if (!blackSprite) return;
    // Measured on the whole screen and not the viewport, as the line lies on the boundary: at a
    // width of 640 it covers 319 to 321.
    const float w = static_cast<float>(CScreen::m_sWidth), h = static_cast<float>(CScreen::m_sHeight);
    if (SideBySide())
        DrawRect(*blackSprite, w * 0.5f - 1.0f, 0.0f, w * 0.5f + 1.0f, h, kOpaque);
    else
        DrawRect(*blackSprite, 0.0f, h * 0.5f - 1.0f, w, h * 0.5f + 1.0f, kOpaque);
}

void CHeadsUpDisplay::DrawCoopWarpStatus() {
    using namespace coop_hud;
    using namespace hud_detail;
    if (!Coop() || !m_pPlayer) return;

    // 1. The shown distance follows the target by at most one step a frame.
    float& d = warpDisplayedDist;
    if (d < warpTargetDist)
        d = std::min(d + WARP_EFFECT_DIST_INC, warpTargetDist);
    else if (d > warpTargetDist)
        d = std::max(d - WARP_EFFECT_DIST_INC, warpTargetDist);

    // 2. The view widens over the last stretch.
    const bool close = d <= WARP_FOV_DIST;
    // 0 at the start of the stretch, 0.5 halfway and 1 at no distance. The test of WARP_FOV_DIST
    // avoids a division by zero.
    const float nearness = close && WARP_FOV_DIST > 0.0f ? 1.0f - d / WARP_FOV_DIST : 0.0f;
    if (!m_pPlayer->m_warpEffect) m_pPlayer->SetWarpFOV(close ? nearness : 0.0f);

    // 3. The viewport's edges glow white.
    if (close && IsLoaded(whiteSprite)) {
        const u8 a = static_cast<u8>(std::clamp(MathFunTruncToInt(nearness * kVignetteAlpha), 0, 255));
        const float l = g_viewport.m_left, t = g_viewport.m_top, r = g_viewport.m_right, b = g_viewport.m_bottom;
        const float cx = (l + r) * 0.5f, cy = (t + b) * 0.5f;
        const CColor edge{128, 128, 128, a}, centre{128, 128, 128, 0};
        // This strip gives the top and right triangles, the next one the bottom and left. They
        // meet at the transparent centre, so the white fades inwards.
        SetVertex(0, l, t, 0, 0, edge);
        SetVertex(1, r, t, 0, 0, edge);
        SetVertex(2, cx, cy, 0, 0, centre);
        SetVertex(3, r, b, 0, 0, edge);
        coop_hud::Emit(*whiteSprite, 0, 4, CSprite::POLY_TRISTRIP, false);
        SetVertex(0, r, b, 0, 0, edge);
        SetVertex(1, l, b, 0, 0, edge);
        SetVertex(2, cx, cy, 0, 0, centre);
        SetVertex(3, l, t, 0, 0, edge);
        coop_hud::Emit(*whiteSprite, 0, 4, CSprite::POLY_TRISTRIP, false);
    }

    // 4. The warning icon: amber, turning red, then flashing.
    if (!IsLoaded(playerWarpWarningSprite)) return;
    warpIconRed = 128;
    warpIconBlue = 0;
    warpIconAlpha = std::min(128, warpIconAlpha + kWarpIconAlphaStep);
    // Out of range the fade-in starts over. The bands that follow need their limits in falling
    // order, since the first match wins.
    if (d >= WARP_AMBER_DIST) {
        warpIconAlpha = 0;
        return;
    }
    if (d >= WARP_RED_AMBER_DIST) {
        warpIconGreen = 128;
    } else if (d >= WARP_RED_DIST) {
        const int g = MathFunTruncToInt((WARP_RED_AMBER_DIST - d) * WARP_REDAMBER_RED_RECIPROCAL);
        warpIconGreen = std::clamp(128 - g, 0, 128);
    } else if (d >= WARP_FLASHING_DIST) {
        warpIconGreen = 0;
    } else {
        // From a countdown of 2 the icon toggles on every second call; within half the flashing
        // distance it toggles on each call.
        --warpFlashCountdown;
        if (d <= WARP_FLASHING_DIST * 0.5f || warpFlashCountdown <= 0) {
            warpFlashCountdown = RADIOMAST_FLASH_SPEED;
            warpFlashVisible = !warpFlashVisible;
        }
        // A hidden frame leaves before the compass timer is renewed below; the 4.5 seconds set on
        // a shown frame bridge the gap.
        if (!warpFlashVisible) return;
        warpIconGreen = 0;
    }

    // 5. Over the compass, twice the co-op icons' size.
    CopyTemplate(CoopCompassVerts, 4);
    PlaceForCoop(0, 4);
    SetColour(0, 4,
              CColor(static_cast<u8>(warpIconRed), static_cast<u8>(warpIconGreen), static_cast<u8>(warpIconBlue),
                     static_cast<u8>(warpIconAlpha)));
    // Scoping hides the icon alone: the distance, glow, field of view and compass timer carry on.
    if (!m_pPlayer->IsScoped()) coop_hud::Emit(*playerWarpWarningSprite, 0, 4, CSprite::POLY_TRISTRIP, true);

    // 6. The compass stays up while the warning shows.
    m_fCompassTimer = kWarningCompassSeconds;
}

void CHeadsUpDisplay::DrawCoopTimerBar() {
    using namespace coop_hud;
    if (!hud_detail::Coop() || !timedTaskActive) return;
    // A task of no length ends at once rather than dividing by nothing.
    if (timedTaskElapsed > timedTaskDuration || timedTaskDuration <= 0) {
        timedTaskActive = 0;
        return;
    }
    if (!IsLoaded(whiteSprite)) return;
    const float f = static_cast<float>(timedTaskElapsed) / static_cast<float>(timedTaskDuration);
    const float left = g_viewport.m_left + ftTimerBarX, top = g_viewport.m_top + ftTimerBarY;
    const float right = left + ftTimerBarW, bottom = top + ftTimerBarH;
    DrawRect(*whiteSprite, left, top, right, bottom, CColor(TimerBarcolour, TimerBarcolour, TimerBarcolour, TimerBaralpha));
    // The fill grows upwards over the background: 30 of 120 ticks give f = 0.25 and a height of
    // 16.25.
    DrawRect(*whiteSprite, left, bottom - ftTimerBarH * f, right, bottom, kTimerFill);
}

void CHeadsUpDisplay::DrawWhiteFlash() {
    using namespace coop_hud;
    if (!IsLoaded(whiteSprite)) return;
    const float l = g_viewport.m_left, t = g_viewport.m_top, r = g_viewport.m_right, b = g_viewport.m_bottom;
    const CColor white{128, 128, 128, kFlashAlpha};
    SetVertex(0, r, t, 0, 0, white);
    SetVertex(1, r, b, 0, 0, white);
    SetVertex(2, l, t, 0, 0, white);
    SetVertex(3, l, b, 0, 0, white);
    coop_hud::Emit(*whiteSprite, 0, 4, CSprite::POLY_TRISTRIP, false);
}

void CHeadsUpDisplay::DrawTeammateMarker(u8 alpha) {
    using namespace hud_detail;
    if (!IsLoaded(teammateLocSprite) || !m_pPlayer) return;
    const int own = m_pPlayer->Index();
    // Partners are pairs made by flipping the lowest bit: 0 with 1, 2 with 3. Both indices are
    // checked before the array is read.
    if (own < 0 || own >= MAX_LOOP_PLAYERS || (own ^ 1) >= MAX_LOOP_PLAYERS) return;
    CPlayerObject* partner = g_pPlayers[own ^ 1];
    if (!partner || partner == m_pPlayer) return;

    // The angle from the own heading to the partner, flat on the ground, clockwise.
    auto flat = [](CVector3 v) {
        v.z = 0.0f;
        const float length = std::sqrt(v.x * v.x + v.y * v.y);
        if (length != 0.0f) v = CVector3(v.x / length, v.y / length, 0.0f);
        return v;
    };
    CVector3 p, q, forward, right;
    m_pPlayer->GetPosition(p);
    partner->GetPosition(q);
    m_pPlayer->GetForward(forward);
    m_pPlayer->GetRightward(right);
    const CVector3 d = flat(CVector3(q.x - p.x, q.y - p.y, q.z - p.z));
    const CVector3 f = flat(forward), r = flat(right);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    float theta = std::acos(std::clamp(f.x * d.x + f.y * d.y, -1.0f, 1.0f));
    // acos cannot tell left from right. A partner straight ahead gives 0, one exactly to the left
    // a quarter turn and one exactly to the right three quarters.
    if (r.x * d.x + r.y * d.y > 0.0f) theta = kTwoPi - theta;

    CopyTemplate(CompassVerts, 24);
    for (int i = 0; i < 24; ++i) {
        // The rotation is about the compass centre in the template's own coordinates, so it has to
        // come before PlaceForCoop.
        float dx = TempVerts[i].x - kCompassCentreX, dy = TempVerts[i].y - kCompassCentreY;
        MathFunRotateAboutY(&dx, &dy, theta);
        TempVerts[i].x = dx + kCompassCentreX;
        TempVerts[i].y = dy + kCompassCentreY;
    }
    PlaceForCoop(0, 24);
    SetColour(0, 24, CColor(coop_hud::kMarkerColour.r, coop_hud::kMarkerColour.g, coop_hud::kMarkerColour.b, alpha));
    Emit(*teammateLocSprite, 0, 24, CSprite::POLY_TRIANGLES);
}
