// The heads-up display's elements: the fades of the compass, ammunition, weapon name and hit
// markers; the compass's heading and its dial's inertia; and the drawing of the compass with its
// health meter, the hit markers, the ammunition read-out, the weapon and target names, the time left
// and the radar.
#include "source/UserInterface/headsupdisplay.h"

#include "lib/system/mathfun.h"
#include "source/BOT/botobject.h"
#include "source/UserInterface/hud_internal.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/uicolour.h"
#include "source/ai_script/objectcreation.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/screen.h"
#include "source/weapons/weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hud_elements {
namespace {

constexpr float kPi = 3.14159265359f;
// The spin keeps 95 percent of its value per tick, so UpdateCompassRotation applies this factor
// once for each started tick of the frame.
constexpr float kSpinDamping = 0.95f;
constexpr CColor kMeterGreen{0, 160, 0, 255};
constexpr CColor kMeterYellow{144, 144, 0, 255};
constexpr CColor kMeterRed{160, 0, 0, 255};
constexpr CColor kTargetGrey{192, 192, 192, 255};
constexpr CColor kTimeGrey{160, 160, 160, 255};
constexpr CColor kRadarDot{160, 160, 160, 192};
constexpr CColor kTextWhite{255, 255, 255, 255};
constexpr unsigned kRightJustified = 1;
constexpr unsigned kCentredBottom = 6;
// The multiplayer option bit that switches a player's radar on (set by a total reset).
constexpr u8 kRadarOption = 1u << 6;
constexpr float kRadarRange = 0.02f; // the rim at 50 units
// 33.6 pixels at compass scale 1: the distance from the compass centre at which a dot on the rim
// is drawn.
constexpr float kRadarReach = 96.0f * 0.5f * 0.7f;

float Seconds(float ticks) {
    return ticks / hud_detail::kTicksPerSecond;
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A normal element's fade: its timer runs down to 0 and the alpha follows its last second.
void Fade(float& timer, float& alpha, float seconds, float master, bool alwaysShow) {
    // The timer is left as it is here, so switching the always-show option off resumes the fade
    // from where the timer last stood.
    if (alwaysShow) {
        alpha = master;
        return;
    }
    timer = Clamp(timer - seconds, 0.0f, CHeadsUpDisplay::kElementSeconds);
    // Above one second the element is at the full master alpha. With 0.4 seconds left and a master
    // of 0.5 the alpha is 0.2.
    alpha = std::min(timer, 1.0f) * master;
}

float Pulse(float phase, float master) {
    // Swings between 0 and `master`: full at phase 0, gone at phase pi.
    return master * (0.5f + 0.5f * std::cos(phase));
}

// a wrapped into -pi..pi.
float Wrap(float a) {
    // A NaN or infinite angle becomes 0, so it cannot lodge in m_fCompassAngle, which is carried
    // over from frame to frame.
    if (!std::isfinite(a)) return 0.0f;
    return MathFunNormalizeAngleNegativePiToPi(a);
}

float Dot3(const CVector3& a, const CVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Each octant's cut direction (x, y) as its first outer vertex moves towards the far corner.
constexpr float kCutDirection[8][2] = {{1, 0}, {0, 1}, {0, 1}, {-1, 0}, {-1, 0}, {0, -1}, {0, -1}, {1, 0}};

// The compass's size factor: 0.75 in co-op and in a match of more than two players.
float CompassFactor() {
    // The conditional operator binds last, so the whole "or" is its condition: co-op is shrunk
    // with two players already, a match only from three.
    return hud_detail::Coop() || (hud_detail::Multiplayer() && g_NumPlayers > 2) ? 0.75f : 1.0f;
}
// The ammunition's: 0.75 with more than two players in a match or in co-op.
float AmmoFactor() {
    return (hud_detail::Multiplayer() || hud_detail::Coop()) && g_NumPlayers > 2 ? 0.75f : 1.0f;
}

void NoSnap(CSprite& sprite) {
    // The zeros are written into the sprite itself and are not put back here. Co-op and single
    // player leave its snap values alone.
    if (hud_detail::Multiplayer() && !hud_detail::Coop()) sprite.m_snapX = sprite.m_snapY = 0;
}
void NoSnap(CFont& font) {
    if (hud_detail::Multiplayer() && !hud_detail::Coop()) font.m_snapX = font.m_snapY = 0;
}

// Places `count` scratch vertices of a compass template for the mode: scaled to the screen (single
// player), into the co-op viewport, or around the multiplayer compass.
void PlaceCompassVerts(int count, float compassScale) {
    if (hud_detail::Coop()) {
        hud_detail::PlaceForCoop(0, count);
    } else if (hud_detail::Multiplayer()) {
        float x = 0.0f, y = 0.0f;
        CHeadsUpDisplay::GetCompassPosition(x, y, compassScale);
        hud_detail::PlaceAtCompass(0, count, x, y, compassScale);
    } else {
        hud_detail::ScaleToScreen(0, count);
    }
}

// The font state an element changes, put back when it ends.
class FontState {
public:
    // Declare one before the first change to the font; its destructor restores colour, scale and
    // justification on every way out of the scope. The font must outlive it, and the snap values
    // are not kept. The saved colour goes back without UIColour because it is already in the form
    // the font held.
    explicit FontState(CFont& font) : m_font(font), m_colour(font.GetColor()), m_justification(font.GetJustification()) {
        font.GetScale(m_scaleX, m_scaleY);
    }
    ~FontState() {
        m_font.SetColor(m_colour);
        m_font.SetScale(m_scaleX, m_scaleY);
        m_font.SetJustification(m_justification);
    }
    // A copy would restore the font a second time, possibly after a later element had set it.
    FontState(const FontState&) = delete;
    FontState& operator=(const FontState&) = delete;

private:
    CFont& m_font;
    CColor m_colour;
    unsigned m_justification;
    float m_scaleX = 1.0f, m_scaleY = 1.0f;
};

} // namespace
} // namespace hud_elements

// --- fades and the heading ------------------------------------------------------------------------

void CHeadsUpDisplay::UpdateCompass(float ticks) {
    using namespace hud_elements;
    // While the game is paused or saving the timer, alpha and rumble all stand still, so an alert
    // carries on where it stopped. The other fades in this group make no such check.
    if (g_PauseScreen.m_bPaused || g_PauseScreen.m_bSaving) return;
    const float seconds = Seconds(ticks);
    if (m_eCompassState == INTERFACE_NORMAL) {
        Fade(m_fCompassTimer, m_fCompassAlpha, seconds, m_fMasterAlpha, m_bAlwaysShow != 0);
        return;
    }
    // In the alert state the always-show option plays no part. The compass pulses until the timer
    // runs out and then stays steady at the master alpha instead of fading, while the state
    // remains alert and the rumble below goes on.
    m_fCompassTimer -= seconds;
    if (m_fCompassTimer > 0.0f) {
        m_fCompassAlpha = Pulse(m_fPulsePhase, m_fMasterAlpha);
    } else {
        m_fCompassTimer = 0.0f;
        m_fCompassAlpha = m_fMasterAlpha;
    }
    // Low health: the pad pulses once a second for as long as the alert lasts.
    m_fRumbleTimer -= seconds;
    // The timer starts at 0, so the first alert rumbles at once. It runs only during an alert, so
    // what is left of it carries over to the next one. It is reloaded even when there is no player
    // to rumble for.
    if (m_fRumbleTimer <= 0.0f) {
        if (m_pPlayer)
            g_inputMgr.SetFeedback(static_cast<unsigned char>(m_pPlayer->GetController()), kLowHealthRumble, 0,
                                   0.0125f, 0.25f);
        m_fRumbleTimer = kRumbleSeconds;
    }
}

// Takes the heading as the arc cosine of the player's unit forward vector against north, which
// gives 0 to pi, and then settles its sign. A match shows the heading directly; otherwise the dial
// is drawn towards it through m_fCompassSpin.
void CHeadsUpDisplay::UpdateCompassRotation(CPlayerObject* player, float ticks) {
    using namespace hud_elements;
    if (!player) return;
    CVector3 d;
    player->GetForward(d);
    const float length = std::sqrt(Dot3(d, d));
    // A zero vector is left alone to avoid dividing by zero; its dot product with north is 0,
    // which gives a heading of a quarter turn.
    if (length > 0.0f) d = CVector3(d.x / length, d.y / length, d.z / length);
    const CVector3 north(m_vNorth[0], m_vNorth[1], m_vNorth[2]);
    // A dot product that rounding carries past 1 would give no angle at all.
    float heading = std::acos(Clamp(Dot3(d, north), -1.0f, 1.0f));
    // The half turn can carry the heading past pi. The single player's path wraps it below, while
    // a match keeps it as it is, since it is used only as a rotation.
    if (m_bCompassReversed) heading += kPi;
    if (d.x < d.y * north.z - d.z * north.y) heading = -heading;

    if (hud_detail::Multiplayer()) {
        m_fCompassAngle = heading;
        return;
    }
    // The single player's dial swings after the heading: a damped spring.
    for (float t = 0.0f; t < ticks; t += 1.0f)
        m_fCompassSpin *= kSpinDamping;
    // Wrapping the difference sends the dial the short way round: from -3.0 to a heading of 3.0
    // the plain difference is 6.0, the wrapped one about -0.28.
    const float diff = Wrap(heading - m_fCompassAngle);
    if (diff != 0.0f) {
        // The spin grows by the whole difference on each call, and the angle then moves by spin
        // times seconds. From rest, with a difference of 0.1 and one tick, the spin becomes 0.1
        // and the dial turns by about 0.0017 radians.
        m_fCompassSpin += diff;
        m_fCompassAngle += m_fCompassSpin * ticks * (1.0f / hud_detail::kTicksPerSecond);
    }
    m_fCompassAngle = Wrap(m_fCompassAngle);
}

void CHeadsUpDisplay::UpdateAmmo(float ticks) {
    using namespace hud_elements;
    if (m_eAmmoState == INTERFACE_NORMAL) {
        Fade(m_fAmmoTimer, m_fAmmoAlpha, Seconds(ticks), m_fMasterAlpha, m_bAlwaysShow != 0);
        return;
    }
    // Held at 1 so that, unless something sets the timer again, a return to the normal state
    // starts at full alpha and fades over exactly one second.
    m_fAmmoTimer = 1.0f;
    m_fAmmoAlpha = Pulse(m_fPulsePhase, m_fMasterAlpha);
}

void CHeadsUpDisplay::UpdateHitStatus(float ticks) {
    const float seconds = hud_elements::Seconds(ticks);
    // Each side runs down on its own and stops at exactly 0, the value DrawHitStatus treats as
    // unlit.
    for (float& t : m_fHitTimer)
        if (t > 0.0f) t = std::max(t - seconds, 0.0f);
}

void CHeadsUpDisplay::UpdateWeaponName(float ticks) {
    // Unlike the compass and the ammunition, the name has no alert state and ignores the
    // always-show option, so it always fades out.
    m_fWeaponNameTimer = hud_elements::Clamp(m_fWeaponNameTimer - hud_elements::Seconds(ticks), 0.0f, kElementSeconds);
    m_fWeaponNameAlpha = std::min(m_fWeaponNameTimer, 1.0f) * m_fMasterAlpha;
}

// --- the compass, its meter and the hit markers --------------------------------------------------

void CHeadsUpDisplay::DrawCompass() {
    using namespace hud_elements;
    using namespace hud_detail;
    // Returning here also skips the health comparison in step 2, so m_fLastHealth keeps its old
    // value while the compass is invisible.
    if (!m_pPlayer || m_fCompassAlpha * m_fMasterAlpha == 0.0f) return;
    const u8 a = AlphaByte(m_fCompassAlpha * m_fMasterAlpha);
    const bool single = !Multiplayer() && !Coop();
    // Used only to size the meter's cut in step 5; the placing helpers apply their own scale.
    const float c = CompassFactor();

    // 1. The dial, turned by the dial's angle.
    if (compassSprite) {
        NoSnap(*compassSprite);
        if (Multiplayer() && !Coop()) {
            float x = 0.0f, y = 0.0f;
            GetCompassPosition(x, y, m_fCompassScale);
            // Two pixels wider than the rim drawn in step 3, whatever the scale: at 0.75 the dial
            // is 98 pixels and the rim 96.
            const float side = m_fCompassScale * 128.0f + 2.0f;
            DrawSprite(x, y, side, side, *compassSprite, CColor(kFull, kFull, kFull, a), true, m_fCompassAngle);
        } else {
            CopyTemplate(CompassVerts, 24);
            for (int i = 0; i < 24; ++i) {
                // The turn is made about (72, 384) in reference units and so must come before the
                // vertices are placed; afterwards the compass centre is somewhere else and the two
                // axes may be scaled differently.
                float dx = TempVerts[i].x - kCompassCentreX, dy = TempVerts[i].y - kCompassCentreY;
                MathFunRotateAboutY(&dx, &dy, m_fCompassAngle);
                TempVerts[i].x = dx + kCompassCentreX;
                TempVerts[i].y = dy + kCompassCentreY;
            }
            SetAlpha(0, 24, a);
            if (single)
                ScaleToScreen(0, 24);
            else
                PlaceForCoop(0, 24);
            Emit(*compassSprite, 0, 24, CSprite::POLY_TRIANGLES);
        }
    }

    // 2. A change of health sets the alert: below 25 the compass pulses.
    const bool scripted = m_pPlayer->GetScriptObject() != nullptr;
    // Without a script object the health counts as 0: the state is not touched and the meter is
    // not drawn. Because 0 is then stored as the last health, the first reading above 0 after the
    // object appears counts as a change.
    const float h = scripted ? m_pPlayer->GetHitpoints() : 0.0f;
    if (scripted && h != m_fLastHealth) SetCompassState(h >= kLowHealth ? INTERFACE_NORMAL : INTERFACE_ALERT);
    m_fLastHealth = h;

    // 3. The rim.
    if (Multiplayer() && !Coop()) {
        // In a match the rim is the meter's own picture, untinted. The coloured meter goes over
        // it, so the plain picture still shows where octants have been emptied. A dying player
        // gets no rim.
        if (!m_pPlayer->IsDying() && healthSprite) {
            float x = 0.0f, y = 0.0f;
            GetCompassPosition(x, y, m_fCompassScale);
            NoSnap(*healthSprite);
            const float side = m_fCompassScale * 128.0f;
            DrawSprite(x, y, side, side, *healthSprite, CColor(kFull, kFull, kFull, a), true, 0.0f);
        }
    } else if (compassEdgeSprite) {
        // A fresh copy of the template drops the dial's rotation left in the scratch vertices; the
        // rim does not turn.
        CopyTemplate(CompassVerts, 24);
        SetAlpha(0, 24, a);
        PlaceCompassVerts(24, m_fCompassScale);
        Emit(*compassEdgeSprite, 0, 24, CSprite::POLY_TRIANGLES);
    }
    // Called before the meter's vertices are built, so the marker is free to use the scratch
    // array.
    if (Coop()) DrawTeammateMarker(a);

    // 4. The meter in the colour of the health, blinking while the player's flash timer runs.
    if (!(h > 0.0f) || !healthSprite) return;
    CopyTemplate(CompassVerts, 24);
    PlaceCompassVerts(24, m_fCompassScale);
    // The limits belong to the lower colour: exactly 67 is yellow and exactly 33 is red.
    CColor colour = h > 67.0f ? kMeterGreen : (h > 33.0f ? kMeterYellow : kMeterRed);
    colour.a = a;
    const float flash = m_pPlayer->GetHUDFlashTimer();
    // In each 20 units of the timer the meter is hidden for remainders 0 to 10 and shown for 11 to
    // 19: 25 gives 5, hidden; 35 gives 15, shown. While shown it takes the master alpha alone, so
    // a faded or pulsing compass does not dim the blink.
    if (flash > 0.0f) colour.a = MathFunTruncToInt(flash) % 20 < 11 ? u8(0) : AlphaByte(m_fMasterAlpha);
    // Sets the alpha of all 24 vertices, so it has to come before step 5 clears the emptied
    // octants.
    SetColour(0, 24, colour);

    // 5. The meter empties clockwise from twelve o'clock in steps of 12.5.
    if (h < 100.0f) {
        // Health in eighths of the circle. At 60 it is 4.8, so n is 4 and cut is 3: octants 0 to 2
        // vanish and octant 3 loses a fifth (f = 0.2), leaving 4.8 octants.
        const float eighths = h * 0.08f;
        const int n = static_cast<int>(std::floor(eighths));
        const int cut = 7 - n;
        for (int k = 0; k < cut; ++k)
            SetAlpha(3 * k, 3, 0);
        // Just under 100 the product could round up to 8 and make cut -1; the test then leaves the
        // whole circle instead of indexing before the array.
        if (cut >= 0 && cut < 8) {
            const float f = 1.0f - (eighths - static_cast<float>(n));
            // The middle vertex of the octant's triangle slides along the square's edge, and its
            // texture coordinates slide with it, half the picture answering to kCompassHalf, so
            // the picture is cut off rather than squeezed. At health 60, octant 3 moves u by -0.1.
            _spritepolyvert& v = TempVerts[3 * cut + 1];
            v.x += kCutDirection[cut][0] * f * kCompassHalf * c;
            v.y += kCutDirection[cut][1] * f * kCompassHalf * c;
            v.u += kCutDirection[cut][0] * f * 0.5f;
            v.v += kCutDirection[cut][1] * f * 0.5f;
        }
    }
    NoSnap(*healthSprite);
    // 6.
    Emit(*healthSprite, 0, 24, CSprite::POLY_TRIANGLES);
}

void CHeadsUpDisplay::DrawHitStatus() {
    using namespace hud_detail;
    if (!hitMeterSprite) return;
    hud_elements::NoSnap(*hitMeterSprite);
    for (int side = 0; side < kHitSides; ++side) {
        if (!(m_fHitTimer[side] > 0.0f)) continue;
        // Each side is one triangle of the template, copied to the front of the scratch array, so
        // the calls below work on vertices 0 to 2.
        CopyTemplate(HitSpriteVerts + 3 * side, 3);
        // The marker fades over its last second and also follows the compass's alpha, so it is
        // never brighter than the compass.
        SetAlpha(0, 3, AlphaByte(m_fCompassAlpha * m_fMasterAlpha * std::min(m_fHitTimer[side], 1.0f)));
        hud_elements::PlaceCompassVerts(3, m_fCompassScale);
        Emit(*hitMeterSprite, 0, 3, CSprite::POLY_TRIANGLES);
    }
}

// --- ammunition -----------------------------------------------------------------------------------

void CHeadsUpDisplay::DrawBulletStats() {
    using namespace hud_elements;
    using namespace hud_detail;
    // The weapon in hand, or the mounted gun's while the player is on one.
    CPlayerWeaponObject* current = CurrentWeapon();
    const CWeapon* weapon = m_pPlayer ? m_pPlayer->GetCurrentWeapon() : nullptr;
    // A null player leaves `weapon` null, so this test also guards every later use of m_pPlayer.
    if (!weapon || m_pPlayer->IsAmmoHidden()) return;
    if (static_cast<u32>(weapon->m_crc) == kNoReadoutWeaponCrc) return;
    // Co-op: a weapon that hides its name hides its read-out too.
    if (Coop() && current && !current->m_bShowName) return;
    const CWeapon* grenade = m_pPlayer->GetGrenadeWeapon();
    const float s = AmmoFactor();
    const float alpha = m_fAmmoAlpha * m_fMasterAlpha;
    const float ws = CScreen::m_sWidthScale, hs = CScreen::m_sHeightScale;
    const bool match = Multiplayer() && !Coop();

    // The corner layout of a match, measured on "888" so that it does not move with the counts.
    float rx = 0.0f, by = 0.0f, w3 = 0.0f, h3 = 0.0f;
    const float box = 48.0f * s;
    if (match) {
        GetBulletStatsRightBottom(rx, by);
        if (bulletText) {
            // The scope ends before the drawing, which sets its own state. The measuring scale
            // must equal the drawing scale, or the columns would not fit the digits.
            const FontState kept(*bulletText);
            bulletText->SetScale(s, s);
            bulletText->GetRenderedSize("888", w3, h3);
        }
    }
    // The left edge of the bullet icon in a match; the rest is laid out from it. With rx 600, w3
    // 40 and box 48 it is 510: the reserve starts at 558, the clip count ends at 508, the grenade
    // icon spans 420 to 468 and its count ends at 418. The other modes do not use it.
    const float a = rx - w3 - box - 2.0f;
    // Co-op: reference positions shrunk into the viewport, a little to the left with more players.
    const float coopOffset = g_NumPlayers > 2 ? -15.0f : 0.0f;
    // The fallback of 1 keeps the viewport shares below from dividing by zero before the screen
    // has a size.
    const float sw = CScreen::m_sWidth > 0 ? static_cast<float>(CScreen::m_sWidth) : 1.0f;
    const float sh = CScreen::m_sHeight > 0 ? static_cast<float>(CScreen::m_sHeight) : 1.0f;
    // Maps a reference x to the viewport's share of the screen. With a width scale of 1, a
    // 640-pixel screen and a 320-pixel viewport starting at 320, 495 becomes 567.5. The offset is
    // added first and so shrinks too.
    auto coopX = [&](float x) { return (coopOffset + x) * ws * (g_viewport.m_width / sw) + g_viewport.m_left; };

    // An icon-only weapon loses the grenade count as well, since all three numbers are drawn in
    // this block; both icons below are still drawn.
    if (weapon->m_weaponKind != kIconOnlyWeaponKind && bulletText) {
        CFont& font = *bulletText;
        const FontState kept(font);
        font.SetColor(UIColour(CColor(kTextWhite.r, kTextWhite.g, kTextWhite.b, AlphaByte(alpha))));
        font.SetScale(s, s);
        const int clip = m_pPlayer->GetCurrentWeaponClipAmoCount();
        const int reserve = m_pPlayer->GetCurrentWeaponReserveAmoCount();
        const int grenades = m_pPlayer->GetGrenadeCount();
        if (match) {
            NoSnap(font);
            const float y = by - h3 - 4.0f;
            font.SetJustification(kRightJustified);
            font.DrawTextF(a - 2.0f, y, "%d", clip);
            if (grenade) font.DrawTextF(a - box - w3 - 4.0f, y, "%d", grenades);
            font.SetJustification(0);
            font.DrawTextF(a + box, y, "%2d", reserve);
        } else if (Coop()) {
            const float y = 400.0f * hs * (g_viewport.m_height / sh) + g_viewport.m_top - 20.0f;
            font.SetJustification(kRightJustified);
            font.DrawTextF(coopX(495.0f), y, "%d", clip);
            if (grenade) font.DrawTextF(coopX(349.0f), y, "%d", grenades);
            font.SetJustification(0);
            font.DrawTextF(coopX(554.0f), y, "%d", reserve);
        } else {
            // The clip count ends at the bullet icon (506-554); the reserve and grenade counts
            // start right of their icons (at 554 and 408).
            const float y = 400.0f * hs;
            font.SetJustification(kRightJustified);
            font.DrawTextF(506.0f * ws, y, "%d", clip);
            font.SetJustification(0);
            font.DrawTextF(554.0f * ws, y, "%d", reserve);
            if (grenade) font.DrawTextF(408.0f * ws, y, "%d", grenades);
        }
    }

    // The icons: the weapon's bullet, and the grenade's when the player carries one.
    const u8 iconAlpha = AlphaByte(alpha);
    // One picture with its template; matchLeft is its left edge in pixels and is read only in a
    // match. A null sprite is skipped.
    struct Icon {
        CSprite* sprite;
        const _spritepolyvert* verts;
        float matchLeft;
    } icons[2] = {{m_pPlayer->GetCurrentBulletSprite(), AmmoSpriteVerts, a},
                  {grenade ? grenade->GetBulletSprite() : nullptr, GrenadeSpriteVerts, a - box - w3 - 2.0f}};
    for (const Icon& icon : icons) {
        if (!icon.sprite) continue;
        CopyTemplate(icon.verts, 4);
        if (match) {
            const float top = by - box - 2.0f;
            // Must keep the templates' corner order, because only the positions are replaced and
            // the copied texture coordinates stay with their index.
            const float corners[4][2] = {
                {icon.matchLeft, top}, {icon.matchLeft + box, top}, {icon.matchLeft + box, top + box}, {icon.matchLeft, top + box}};
            for (int i = 0; i < 4; ++i) {
                TempVerts[i].x = corners[i][0];
                TempVerts[i].y = corners[i][1];
            }
            NoSnap(*icon.sprite);
        } else if (Coop()) {
            const float cx = (icon.verts[0].x + icon.verts[1].x) * 0.5f, cy = (icon.verts[0].y + icon.verts[3].y) * 0.5f;
            // The icon's centre follows the viewport, but its size depends only on the player
            // count: 48 units become 36 pixels with more than two players. It stays square
            // whatever the viewport's shape.
            const float side = std::floor((icon.verts[1].x - icon.verts[0].x) * s);
            const float mx = coopX(cx);
            const float my = cy * hs * (g_viewport.m_height / sh) + g_viewport.m_top - 11.0f;
            for (int i = 0; i < 4; ++i) {
                // Compares the template's x, still in the scratch vertex, to find which side of
                // the centre the corner is on, and only then overwrites it.
                TempVerts[i].x = mx + (TempVerts[i].x > cx ? 0.5f : -0.5f) * side;
                TempVerts[i].y = my + (TempVerts[i].y > cy ? 0.5f : -0.5f) * side;
            }
        } else {
            ScaleToScreen(0, 4);
        }
        SetAlpha(0, 4, iconAlpha);
        Emit(*icon.sprite, 0, 4, CSprite::POLY_TRIFAN);
    }
}

// --- names and the time left ---------------------------------------------------------------------

void CHeadsUpDisplay::DrawWeaponName(const char* name) {
    using namespace hud_detail;
    if (!name || !name[0] || !g_pPopUpMessageHandler || !g_pPopUpMessageHandler->m_pSubtitleFont) return;
    // This font belongs to the pop-up messages, so its state is put back just like the shared HUD
    // font's.
    CFont& font = *g_pPopUpMessageHandler->m_pSubtitleFont;
    const hud_elements::FontState kept(font);
    font.SetColor(UIColour(CColor(255, 255, 255, AlphaByte(m_fWeaponNameAlpha * m_fMasterAlpha))));
    font.SetScale(CScreen::m_sWidthScale, CScreen::m_sHeightScale);
    font.SetJustification(0);
    float w = 0.0f, h = 0.0f;
    font.GetRenderedSize(name, w, h);
    const float ws = CScreen::m_sWidthScale, hs = CScreen::m_sHeightScale;
    if (Multiplayer() && !Coop()) {
        float rx = 0.0f, by = 0.0f;
        GetBulletStatsRightBottom(rx, by);
        hud_elements::NoSnap(font);
        font.SetJustification(hud_elements::kRightJustified);
        // The 48 and 2 pixels are the height and bottom gap of a full-size bullet icon in a match,
        // so the name rests on top of the read-out.
        font.DrawText(rx - 8.0f, by - h - 48.0f - 2.0f, name);
    } else if (Coop()) {
        const float share = CScreen::m_sHeight > 0 ? g_viewport.m_height / static_cast<float>(CScreen::m_sHeight) : 1.0f;
        font.DrawText(g_viewport.m_right - w - 56.0f * ws, 356.0f * hs * share + g_viewport.m_top - 32.0f, name);
    } else {
        font.DrawText(static_cast<float>(CScreen::m_sWidth) - w - 56.0f * ws, 356.0f * hs, name);
    }
}

void CHeadsUpDisplay::DrawTargetName(float ticks) {
    using namespace hud_elements;
    if (!(m_fTargetNameTimer > 0.0f)) return;
    if (bulletText && m_szTargetName[0]) {
        CFont& font = *bulletText;
        const FontState kept(font);
        // Full until half a second is left, then a linear fade: 0.25 seconds gives half alpha. The
        // master alpha is not applied.
        const float fade = m_fTargetNameTimer >= 0.5f ? 1.0f : m_fTargetNameTimer * 2.0f;
        font.SetColor(UIColour(CColor(kTargetGrey.r, kTargetGrey.g, kTargetGrey.b, hud_detail::AlphaByte(fade))));
        const float scale = g_NumPlayers < 3 ? 0.75f : 0.5f;
        font.SetScale(scale, scale);
        font.SetJustification(kCentredBottom);
        // Both positions are cut to whole pixels. The name sits 24 times its scale above the
        // middle: in a viewport from 0 to 448 at scale 0.75, y is 206.
        const float x = static_cast<float>(static_cast<int>(g_viewport.m_left + g_viewport.m_width * 0.5f));
        const float y = static_cast<float>(static_cast<int>(g_viewport.m_top + g_viewport.m_height * 0.5f - scale * 24.0f));
        font.DrawText(x, y, m_szTargetName);
    }
    // Outside the font test, so the time runs out even when there is no font or no name to draw.
    m_fTargetNameTimer -= Seconds(ticks);
}

void CHeadsUpDisplay::DrawTimeRemaining() {
    using namespace hud_elements;
    if (!(m_fTimeRemaining > 0.0f) || !bulletText) return;
    CFont& font = *bulletText;
    const FontState kept(font);
    const float whole = std::floor(m_fTimeRemaining);
    const int minutes = MathFunTruncToInt(whole);
    // The fraction of a minute becomes whole seconds, rounded down: 2.5 minutes shows as 02:30.
    const int seconds = MathFunTruncToInt((m_fTimeRemaining - whole) * 60.0f);
    font.SetColor(UIColour(kTimeGrey));
    font.SetScale(m_fTextScale, m_fTextScale);
    font.SetJustification(0);
    float w = 0.0f, h = 0.0f;
    // A fixed sample keeps the line at the same height as the digits change; only h is used.
    font.GetRenderedSize("88.88", w, h);
    float cx = 0.0f, cy = 0.0f;
    GetCompassPosition(cx, cy, m_fCompassScale);
    float bottom = g_viewport.m_bottom;
    // A viewport that reaches the screen's bottom edge takes the bottom as moved by the 2-D scale
    // and displacement, rounded to a pixel; one that ends higher up keeps its own edge.
    if (bottom == static_cast<float>(CScreen::m_sHeight))
        bottom = std::floor(bottom * CScreen::m_2dYScale + CScreen::m_2dYDisp + 0.5f);
    font.DrawTextF(cx + m_fCompassScale * 96.0f * 0.5f, bottom - h - 4.0f, "%02d:%02d", minutes, seconds);
}

// --- the radar ------------------------------------------------------------------------------------

void CHeadsUpDisplay::DrawRadar() {
    using namespace hud_elements;
    if (hud_detail::Coop() || !g_bTeamDM || !m_pPlayer || !dotSprite) return;
    const SCoreGameSettings* data = g_GameSettings.Data();
    const int index = m_pPlayer->Index();
    // The range test comes before the array access, and a player whose radar option bit is clear
    // gets no radar.
    if (!data || index < 0 || index >= MAX_PLAYERS || !(data->humanPlayers[index].optionBits & kRadarOption)) return;

    // 1. Team-mates that are alive: the other players, then the bots.
    const int team = m_pPlayer->GetTeam();
    int count = 0;
    auto add = [&](const CVector3& p) {
        // Further team-mates are dropped once the records are full. Players are added before bots,
        // so bots are the first to go without a dot.
        if (count >= kRadarObjects) return;
        // The records are class-wide and refilled from the start on each call; only the first
        // `count` belong to this player.
        RadarObject& r = radarObjects[count++];
        r.position[0] = p.x;
        r.position[1] = p.y;
        r.position[2] = p.z;
        r.position[3] = 1.0f;
        r.team = static_cast<u8>(team);
    };
    for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i) {
        CPlayerObject* other = g_pPlayers[i];
        if (!other || other == m_pPlayer || other->GetTeam() != team || other->IsDying()) continue;
        CVector3 p;
        other->GetPosition(p);
        add(p);
    }
    for (int i = 0; i < g_NumBotsCreated; ++i) {
        CSoldierObject* bot = ObjectCreationBotAt(i);
        if (!bot || bot->m_mpTeam != team || !(bot->GetHealth() > 0.0f)) continue;
        CVector3 p;
        bot->GetPosition(p);
        add(p);
    }

    // 2, 3. Each as a dot around the compass: ahead above, right to the right, the rim at 50 units.
    CVector3 at, forward, right;
    m_pPlayer->GetPosition(at);
    m_pPlayer->GetForward(forward);
    m_pPlayer->GetRightward(right);
    float cx = 0.0f, cy = 0.0f;
    GetCompassPosition(cx, cy, m_fCompassScale);
    const float side = m_fCompassScale * 96.0f * 0.06f;
    NoSnap(*dotSprite);
    for (int i = 0; i < count; ++i) {
        CVector3 d(radarObjects[i].position[0] - at.x, radarObjects[i].position[1] - at.y,
                   radarObjects[i].position[2] - at.z);
        const float distance = std::sqrt(Dot3(d, d));
        // At zero distance the vector stays zero and r is 0, so the dot lands on the centre
        // whatever the angle.
        if (distance > 0.0f) d = CVector3(d.x / distance, d.y / distance, d.z / distance);
        // 25 units gives 0.5 and anything past 50 stays on the rim. The distance includes the
        // difference in height, so a team-mate far above is drawn further out.
        const float r = std::min(distance * kRadarRange, 1.0f);
        const float angle = MathFunAtan2F(Dot3(d, forward), Dot3(d, right));
        // At compass scale 1 a team-mate 25 units away is drawn 16.8 pixels from the centre.
        const float reach = r * m_fCompassScale * kRadarReach;
        DrawSprite(cx + std::cos(angle) * reach, cy + std::sin(angle) * reach, side, side, *dotSprite, kRadarDot,
                   true, 0.0f);
    }
}
