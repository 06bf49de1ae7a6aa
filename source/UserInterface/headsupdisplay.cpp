// The heads-up display: its shared pictures and templates, life cycle, timers, draw order, the
// letterbox, the aim mark, and the quad and layout helpers the elements share.
#include "source/UserInterface/headsupdisplay.h"

#include "lib/system/mathfun.h"
#include "source/UserInterface/hud_internal.h"
#include "source/UserInterface/hudfont.h"
#include "source/UserInterface/levelstamps.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/uicolour.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/screen.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"
#include "source/weapons/weapon.h"

#include <cmath>
#include <cstring>

namespace hud_detail {

namespace {

// The arguments come as place, then texture coordinate, but the structure stores s and t ahead of
// x and y, so the order is swapped here. Depth is 0 and alpha 255.
constexpr _spritepolyvert V(float x, float y, float s, float t) {
    return _spritepolyvert{s, t, x, y, 0.0f, kFull, kFull, kFull, 255};
}
// A vertex of the compass square, its texture coordinate following its place.
constexpr _spritepolyvert C(float x, float y) {
    // The square spans 8 to 136 across and 320 to 448 down, so its corners map to 0 and 1 and its
    // centre (72, 384) to (0.5, 0.5). Later placement moves only x and y, so each vertex keeps its
    // part of the picture.
    return V(x, y, (x - 8.0f) / 128.0f, (y - 320.0f) / 128.0f);
}
// Corners run 0 top left, 1 top right, 2 bottom right, 3 bottom left. Four of them in that order
// make one triangle fan, and code that rewrites quads relies on this numbering.
constexpr _spritepolyvert Quad(float x, float y, int corner) {
    return V(x, y, corner == 1 || corner == 2 ? 1.0f : 0.0f, corner >= 2 ? 1.0f : 0.0f);
}

// Inner edges of the two bars on a layout 448 high: the top bar covers 0 to 83, the bottom one 364
// to 448.
constexpr float kLetterboxTop = 83.0f;
constexpr float kLetterboxBottom = 364.0f;

} // namespace

// Not const, because ChangeLetterboxWidth moves the inner edges in place and the change lasts.
// Vertices 0 to 3 are the top bar and 4 to 7 the bottom bar; 2, 3, 4 and 5 lie on the inner edges.
_spritepolyvert LetterBoxVerts[8] = {
    Quad(0, 0, 0),   Quad(640, 0, 1),   Quad(640, kLetterboxTop, 2),   Quad(0, kLetterboxTop, 3),
    Quad(0, kLetterboxBottom, 0), Quad(640, kLetterboxBottom, 1), Quad(640, 448, 2), Quad(0, 448, 3),
};

// Eight triangles (centre, first outer point, second outer point) walking the square's edge
// clockwise from twelve o'clock.
const _spritepolyvert CompassVerts[24] = {
    C(72, 384), C(72, 320),  C(136, 320), // 0
    C(72, 384), C(136, 320), C(136, 384), // 1
    C(72, 384), C(136, 384), C(136, 448), // 2
    C(72, 384), C(136, 448), C(72, 448),  // 3
    C(72, 384), C(72, 448),  C(8, 448),   // 4
    C(72, 384), C(8, 448),   C(8, 384),   // 5
    C(72, 384), C(8, 384),   C(8, 320),   // 6
    C(72, 384), C(8, 320),   C(72, 320),  // 7
};

// Four triangles from the centre to the square's sides: top, right, bottom, left.
const _spritepolyvert HitSpriteVerts[12] = {
    C(72, 384), C(8, 320),   C(136, 320), C(72, 384), C(136, 320), C(136, 448),
    C(72, 384), C(136, 448), C(8, 448),   C(72, 384), C(8, 448),   C(8, 320),
};

// A unit square around the origin, so that scaling and turning it keep its middle fixed.
const _spritepolyvert standardCenteredVerts[4] = {Quad(-0.5f, -0.5f, 0), Quad(0.5f, -0.5f, 1), Quad(0.5f, 0.5f, 2),
                                                  Quad(-0.5f, 0.5f, 3)};
// A unit square hanging from the origin, so that its top left corner is the fixed point of scaling
// and turning.
const _spritepolyvert standardTopLeftVerts[4] = {Quad(0, 0, 0), Quad(1, 0, 1), Quad(1, 1, 2), Quad(0, 1, 3)};
const _spritepolyvert DotSpriteVerts[4] = {Quad(-4, -4, 0), Quad(4, -4, 1), Quad(4, 4, 2), Quad(-4, 4, 3)};
// A 48 by 48 square at its authored place; the grenade square below has the same size and the same
// rows.
const _spritepolyvert AmmoSpriteVerts[4] = {Quad(506, 380, 0), Quad(554, 380, 1), Quad(554, 428, 2),
                                            Quad(506, 428, 3)};
const _spritepolyvert GrenadeSpriteVerts[4] = {Quad(360, 380, 0), Quad(408, 380, 1), Quad(408, 428, 2),
                                               Quad(360, 428, 3)};

// Fills the shared scratch array from index 0, overwriting what the previous draw left. The count
// must fit both the template and kTempVerts.
void CopyTemplate(const _spritepolyvert* from, int count) {
    std::memcpy(CHeadsUpDisplay::TempVerts, from, sizeof(_spritepolyvert) * static_cast<size_t>(count));
}

// Multiplies in place, so run it once on a freshly copied template; a second pass would scale the
// vertices twice.
void ScaleToScreen(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        CHeadsUpDisplay::TempVerts[i].x *= CScreen::m_sWidthScale;
        CHeadsUpDisplay::TempVerts[i].y *= CScreen::m_sHeightScale;
    }
}

// Shrinks the vertices to three quarters around the compass centre, then moves them into the
// current viewport. In a viewport half the screen's height, share is 0.5, so the centre lands half
// of kCompassCentreY below the viewport's top, less 16. A screen height of 0 gives a share of 1
// instead of a division by zero.
void PlaceForCoop(int first, int count) {
    const float share = CScreen::m_sHeight > 0 ? g_viewport.m_height / static_cast<float>(CScreen::m_sHeight) : 1.0f;
    for (int i = first; i < first + count; ++i) {
        _spritepolyvert& v = CHeadsUpDisplay::TempVerts[i];
        v.x = (v.x - kCompassCentreX) * 0.75f + kCompassCentreX + g_viewport.m_left;
        v.y = (v.y - kCompassCentreY) * 0.75f + share * kCompassCentreY + g_viewport.m_top - 16.0f;
    }
}

// Maps the authored compass centre onto (x, y) and scales distances from it: at scale 0.5 a vertex
// 64 to the right of the centre lands at x + 32.
void PlaceAtCompass(int first, int count, float x, float y, float scale) {
    for (int i = first; i < first + count; ++i) {
        _spritepolyvert& v = CHeadsUpDisplay::TempVerts[i];
        v.x = (v.x - kCompassCentreX) * scale + x;
        v.y = (v.y - kCompassCentreY) * scale + y;
    }
}

// Takes the authored colour; the conversion through UIColour is left to Emit, so do not pass a
// colour already converted.
void SetColour(int first, int count, CColor colour) {
    for (int i = first; i < first + count; ++i) {
        _spritepolyvert& v = CHeadsUpDisplay::TempVerts[i];
        v.r = colour.r;
        v.g = colour.g;
        v.b = colour.b;
        v.a = colour.a;
    }
}

// Changes alpha alone. Call it after SetColour, which overwrites alpha too.
void SetAlpha(int first, int count, u8 alpha) {
    for (int i = first; i < first + count; ++i)
        CHeadsUpDisplay::TempVerts[i].a = alpha;
}

// Converts the authored colours in place before drawing. A range sent twice without being refilled
// would therefore be converted twice. The vertex alpha stays as it was set; the one UIColour
// returns is not used.
void Emit(CSprite& sprite, int first, int count, CSprite::EPolyPrimType type) {
    for (int i = first; i < first + count; ++i) {
        _spritepolyvert& v = CHeadsUpDisplay::TempVerts[i];
        const CColor c = UIColour(v.r, v.g, v.b, v.a);
        v.r = c.r;
        v.g = c.g;
        v.b = c.b;
    }
    sprite.DrawPoly(CHeadsUpDisplay::TempVerts + first, count, type);
}

u8 AlphaByte(float factor) {
    const float a = factor * 255.0f;
    // Written as a negated test so that NaN gives 0 as well as zero and negatives. Both limits are
    // handled before the cast because converting an out-of-range float to a byte is undefined. The
    // cast truncates: 0.5 gives 127.5, then 127.
    if (!(a > 0.0f)) return 0;
    return a >= 255.0f ? u8(255) : static_cast<u8>(a);
}

bool Multiplayer() {
    return g_bInMultiplayerMode != 0;
}

// A separate flag from Multiplayer(), so single player has to be tested as neither of the two.
bool Coop() {
    return g_bCoopMultiplayer != 0;
}

} // namespace hud_detail

// These pictures are shared by the displays of all players. Null means not loaded, which is what
// Init tests before it loads one.
CSprite* CHeadsUpDisplay::healthSprite = nullptr;
CSprite* CHeadsUpDisplay::compassSprite = nullptr;
CSprite* CHeadsUpDisplay::compassEdgeSprite = nullptr;
CSprite* CHeadsUpDisplay::hitMeterSprite = nullptr;
CSprite* CHeadsUpDisplay::blackSprite = nullptr;
CSprite* CHeadsUpDisplay::dotSprite = nullptr;
CFont* CHeadsUpDisplay::bulletText = nullptr;
// Counts live displays, not rounds: the constructor raises it, the destructor lowers it, and the
// last display to go deletes the shared font.
int CHeadsUpDisplay::bulletTextCount = 0;
CHeadsUpDisplay::RadarObject CHeadsUpDisplay::radarObjects[kRadarObjects] = {};
// Set once the team icons are in place, by Init or UsePictures, and cleared by Shutdown so that
// the next match loads them again.
s32 CHeadsUpDisplay::bReady = 0;
s32 CHeadsUpDisplay::firstframe = 1;
// Scratch space for one draw at a time: a helper that draws, such as DrawSprite, overwrites
// vertices another caller has prepared but not yet emitted.
_spritepolyvert CHeadsUpDisplay::TempVerts[kTempVerts] = {};

namespace hud_display {
namespace {

constexpr const char* kHealthFile = "data\\healthMeter.gsh";
constexpr const char* kCompassFile = "data\\compassDial.gsh";
constexpr const char* kCompassEdgeFile = "data\\compassEdge.gsh";
constexpr const char* kHitMeterFile = "data\\hitMeter.gsh";
constexpr const char* kBlackFile = "data\\blackSprite.gsh";
constexpr const char* kDotFile = "data\\dot.gsh";
constexpr const char* kAlliedIconFile = "data\\IconAllied.gsh";
constexpr const char* kJapaneseIconFile = "data\\IconJap.gsh";
constexpr unsigned short kScoreButton = 21;
constexpr CColor kFontColour{64, 64, 64, 64};
constexpr CColor kWhite{128, 128, 128, 255};
constexpr CColor kViewportCrossHair{160, 160, 160, 255};
constexpr CColor kEdgeColour{128, 128, 128, 128};
// The scope picture's texture window with two and with more players.
constexpr float kScopeCutLow = 0.2f, kScopeCutHigh = 0.8f;

// Takes the pointer by reference and nulls it, so a repeated release does nothing and a later Init
// sees the picture as missing.
void Release(CSprite*& sprite) {
    delete sprite;
    sprite = nullptr;
}

// Returns the existing picture or a new one; the caller must store the result back, or the new
// sprite is lost.
CSprite* LoadMissing(CSprite* sprite, const char* name) {
    return sprite ? sprite : new CSprite(name, CSprite::LOAD_FROM_LEVEL);
}

const LevelFileContentsStruct_* LevelSettings() {
    return TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
}

// The profile the display reads: profile 0, or in co-op the one the player's slot is mapped to.
const SPlayerProfile* DisplayProfile(const CPlayerObject* player) {
    SCoreGameSettings* data = g_GameSettings.Data();
    // Callers must be ready for null, which they treat as having no options set.
    if (!data) return nullptr;
    int index = 0;
    if (hud_detail::Coop() && player) index = g_GameSettings.GetProfileIndexFromPlayerID(player->Index());
    // A slot without a valid mapping falls back to profile 0, which keeps the index inside the
    // array.
    if (index < 0 || index >= MAX_PROFILES) index = 0;
    return &data->profiles[index];
}

// A quad over the rectangle with the texture window s0..s1, t0..t1, in the authored colour.
void DrawWindow(CSprite& sprite, float left, float top, float right, float bottom, float s0, float s1, float t0,
                float t1, CColor colour) {
    _spritepolyvert* v = CHeadsUpDisplay::TempVerts;
    // Clockwise from the top left, as the fan needs. The edges are used as given, without
    // ScaleToScreen, so callers pass final screen positions.
    v[0] = _spritepolyvert{s0, t0, left, top, 0.0f, colour.r, colour.g, colour.b, colour.a};
    v[1] = _spritepolyvert{s1, t0, right, top, 0.0f, colour.r, colour.g, colour.b, colour.a};
    v[2] = _spritepolyvert{s1, t1, right, bottom, 0.0f, colour.r, colour.g, colour.b, colour.a};
    v[3] = _spritepolyvert{s0, t1, left, bottom, 0.0f, colour.r, colour.g, colour.b, colour.a};
    hud_detail::Emit(sprite, 0, 4, CSprite::POLY_TRIFAN);
}

// The screen's safe-area mapping of an edge, rounded to a whole pixel.
float SafeX(float x) {
    // Adding 0.5 before floor rounds to the nearest pixel: 607.1 becomes 607 and 607.6 becomes
    // 608.
    return std::floor(x * CScreen::m_2dXScale + CScreen::m_2dXDisp + 0.5f);
}
float SafeY(float y) {
    return std::floor(y * CScreen::m_2dYScale + CScreen::m_2dYDisp + 0.5f);
}

} // namespace
} // namespace hud_display

CHeadsUpDisplay::CHeadsUpDisplay() {
    ++bulletTextCount;
    warpFlashCountdown = RADIOMAST_FLASH_SPEED;
}

CHeadsUpDisplay::~CHeadsUpDisplay() {
    // Outside multiplayer the shared pictures go with the display. In a match they stay for the
    // other players' displays until Shutdown, so the mode flag must still hold its value when
    // displays are destroyed.
    if (!hud_detail::Multiplayer()) {
        hud_display::Release(healthSprite);
        hud_display::Release(compassSprite);
        hud_display::Release(hitMeterSprite);
        hud_display::Release(compassEdgeSprite);
        hud_display::Release(blackSprite);
        // The co-op pictures live in the level's archive too.
        ReleaseCoopPictures();
    }
    // Counted in every mode, unlike the pictures: the font lives until the last display is gone.
    if (--bulletTextCount <= 0) {
        bulletTextCount = 0;
        delete bulletText;
        bulletText = nullptr;
    }
}

// Shared pictures and the font are created only where missing, so each player's display can run
// this in turn. The display's own state is reset every time, and the hidden start comes after that
// reset because it overrides the timers.
void CHeadsUpDisplay::Init() {
    using namespace hud_display;
    // 1. The mode's scales, and the team icons once per program in a match.
    m_fTextScale = 1.0f;
    m_fCompassScale = 1.0f;
    if (hud_detail::Multiplayer()) {
        // UsePictures sets bReady as well, so icons supplied that way are kept instead of being
        // loaded from the level.
        if (!bReady) {
            if (!g_pAlliedIcon) g_pAlliedIcon = new CSprite(kAlliedIconFile, CSprite::LOAD_FROM_LEVEL);
            if (!g_pJapaneseIcon) g_pJapaneseIcon = new CSprite(kJapaneseIconFile, CSprite::LOAD_FROM_LEVEL);
            for (CSprite* icon : {g_pAlliedIcon, g_pJapaneseIcon})
                icon->m_snapX = icon->m_snapY = 0;
            bReady = 1;
        }
        // Text and compass shrink with the viewports: 0.9 and 0.8 for two players, 0.65 and 0.56
        // for three or more. One player keeps 1, as does co-op when the multiplayer flag is clear.
        if (g_NumPlayers == 2) {
            m_fTextScale = 0.9f;
            m_fCompassScale = 0.8f;
        } else if (g_NumPlayers >= 3) {
            m_fTextScale = 0.65f;
            m_fCompassScale = 0.56f;
        }
    }

    // 2. The shared pictures still missing: the level's own dial, else the standard one.
    const LevelFileContentsStruct_* settings = LevelSettings();
    // The level's dial is looked up only while no compass picture is loaded, so a new level's dial
    // appears only if the old one was released first.
    if (!compassSprite) {
        const char* dial = TLT_GetFieldString(settings, LS_HUD_COMPASS_DIAL);
        // Both a missing field and an empty name fall back to the standard dial.
        compassSprite = new CSprite(dial && dial[0] ? dial : kCompassFile, CSprite::LOAD_FROM_LEVEL);
    }
    compassEdgeSprite = LoadMissing(compassEdgeSprite, kCompassEdgeFile);
    healthSprite = LoadMissing(healthSprite, kHealthFile);
    hitMeterSprite = LoadMissing(hitMeterSprite, kHitMeterFile);
    if (hud_detail::Multiplayer()) dotSprite = LoadMissing(dotSprite, kDotFile);
    blackSprite = LoadMissing(blackSprite, kBlackFile);
    if (hud_detail::Coop()) {
        LoadCoopPictures();
        // Cleared so that a flash or icon still pending from the previous level does not show in
        // this one.
        whiteFlashRequested = 0;
        tutorialIconOn = 0;
        mechIconOn = 0;
    }

    // 3. The stamps' font, and the display's font over the level's HUD font file.
    if (!timestampFont) InitTimeStampStuff();
    // The first display creates the font and later ones share it, so colour and scale are set
    // once, while the depth below is refreshed on every Init.
    if (!bulletText) {
        bulletText = HUD_CreateFont();
        bulletText->SetColor(UIColour(kFontColour));
        bulletText->SetScale(CScreen::m_sWidthScale, CScreen::m_sHeightScale);
    }
    if (CScreen::m_spScreen) bulletText->SetDepth(CScreen::m_spScreen->GetDepthBufferMax());

    // 4. The per-level state.
    SetCompassState(INTERFACE_NORMAL);
    // Setting the states also restarts their timers, so both elements show at the start of a level
    // unless the hidden start below zeroes them.
    SetAmmoState(INTERFACE_NORMAL);
    m_bLetterbox = 0;
    m_fCompassSpin = 0.0f;
    m_fCompassAngle = 0.0f;
    for (float& t : m_fHitTimer)
        t = 0.0f;

    // 5, 6. The level's reversed compass and hidden start; the profile's always-show option.
    if (TLT_GetFieldInt(settings, LS_HUD_COMPASS_REVERSED) != 0) m_bCompassReversed = 1;
    const SPlayerProfile* profile = DisplayProfile(m_pPlayer);
    const bool alwaysOn = profile && profile->HasOption(OPTION_HUD_ALWAYS_ON);
    // In single player the profile's option wins over the level's hidden start; in multiplayer the
    // level wins. This must follow SetCompassState and SetAmmoState, which would otherwise start
    // the timers again.
    if (TLT_GetFieldInt(settings, LS_HUD_STARTS_HIDDEN) != 0 && (hud_detail::Multiplayer() || !alwaysOn)) {
        m_bAlwaysShow = 0;
        m_fCompassTimer = m_fAmmoTimer = m_fWeaponNameTimer = 0.0f;
    }
    if (!hud_detail::Multiplayer()) m_bAlwaysShow = alwaysOn ? 1 : 0;

    // 7. The level stamps start afresh.
    ResetTimeStampStuff();
}

// Frees the shared pictures whatever the mode, including those the destructor leaves alone in
// multiplayer. The display font is not touched here; it goes with the last display.
void CHeadsUpDisplay::Shutdown() {
    using hud_display::Release;
    Release(healthSprite);
    Release(compassSprite);
    Release(compassEdgeSprite);
    Release(hitMeterSprite);
    Release(blackSprite);
    Release(dotSprite);
    Release(g_pAlliedIcon);
    Release(g_pJapaneseIcon);
    ShutdownTimeStampStuff();
    bReady = 0;
    ReleaseCoopPictures();
    ResetTimeStampStuff();
}

// Replaces the level's pictures with sprites over the given shape files. Init then finds the
// pointers set and bReady raised and loads none of these itself; co-op pictures are not covered.
void CHeadsUpDisplay::UsePictures(const Pictures& pictures) {
    using hud_display::Release;
    auto wrap = [](CSprite*& sprite, ShapeFile* file) {
        // The old sprite is deleted first, since overwriting the pointer would leak it.
        Release(sprite);
        sprite = new CSprite(file);
    };
    wrap(healthSprite, pictures.health);
    wrap(compassSprite, pictures.compass);
    wrap(compassEdgeSprite, pictures.compassEdge);
    wrap(hitMeterSprite, pictures.hitMeter);
    wrap(blackSprite, pictures.black);
    wrap(dotSprite, pictures.dot);
    wrap(g_pAlliedIcon, pictures.allied);
    wrap(g_pJapaneseIcon, pictures.japanese);
    bReady = 1;
}

// Replaces the shared font without touching the display count, so the last display's destructor
// deletes this one too. A later Init keeps it and only sets its depth.
void CHeadsUpDisplay::UseFont(char* fontData, unsigned size) {
    delete bulletText;
    bulletText = new CFont(fontData, size);
    bulletText->SetColor(UIColour(hud_display::kFontColour));
    bulletText->SetScale(CScreen::m_sWidthScale, CScreen::m_sHeightScale);
}

// --- timers -------------------------------------------------------------------------------------

void CHeadsUpDisplay::SetCompassState(InterfaceState state) {
    m_eCompassState = state;
    // An alert has its own five seconds. Each call restarts the timer, even when the state does
    // not change.
    m_fCompassTimer = state == INTERFACE_ALERT ? 5.0f : kElementSeconds;
}

void CHeadsUpDisplay::SetAmmoState(InterfaceState state) {
    m_eAmmoState = state;
    m_fAmmoTimer = kElementSeconds;
}

void CHeadsUpDisplay::AddHitDirection(unsigned side) {
    ChangeHitStatus(side);
}

void CHeadsUpDisplay::ChangeHitStatus(unsigned side) {
    // Sides count from 1, so side 1 uses timer 0; 0 and values above kHitSides are ignored. A new
    // hit on the same side restarts its time.
    if (side >= 1 && side <= kHitSides) m_fHitTimer[side - 1] = kHitSeconds;
}

void CHeadsUpDisplay::SetTarget(const char* name) {
    // Null clears the name but leaves the timer as it was.
    if (!name) {
        m_szTargetName[0] = '\0';
        return;
    }
    std::strncpy(m_szTargetName, name, kTargetNameChars);
    // strncpy writes no terminator when the name fills the limit, so it is added here; the buffer
    // needs kTargetNameChars + 1 characters.
    m_szTargetName[kTargetNameChars] = '\0';
    m_fTargetNameTimer = kTargetSeconds;
}

void CHeadsUpDisplay::LetterboxTransition(float ticks, _LetterboxTransitionStyle style) {
    // Starts from a known state, off with full bars and no movement, so each style below sets only
    // what differs. Any style not listed leaves the letterbox off.
    m_bLetterbox = 0;
    m_fLetterboxAmount = 1.0f;
    m_fLetterboxRate = 0.0f;
    m_eLetterboxStyle = style;
    // A duration of 0 counts as one tick, which avoids dividing by zero and completes the change
    // in the next one-tick update.
    const float duration = ticks == 0.0f ? 1.0f : ticks;
    switch (style) {
    case LETTERBOX_SHOW: m_bLetterbox = 1; break;
    case LETTERBOX_GROW:
        m_bLetterbox = 1;
        m_fLetterboxAmount = 0.0f;
        // The rate is per tick, not per second: over 30 ticks it is 1/30, so after 15 ticks the
        // bars are half grown.
        m_fLetterboxRate = 1.0f / duration;
        break;
    case LETTERBOX_SHRINK:
        m_bLetterbox = 1;
        m_fLetterboxRate = -1.0f / duration;
        break;
    default: break;
    }
}

// A positive d thins each bar: with 10 the inner edges go from 83 and 364 to 73 and 374. Calls add
// up, since the template itself moves. Growing and shrinking bars do not show the change, because
// DrawLetterbox computes their edges itself.
void ChangeLetterboxWidth(float d) {
    for (int i = 2; i <= 3; ++i)
        hud_detail::LetterBoxVerts[i].y -= d;
    for (int i = 4; i <= 5; ++i)
        hud_detail::LetterBoxVerts[i].y += d;
}

// Read from the template, so the values are in authored units and do not follow a bar that is
// growing or shrinking.
void CHeadsUpDisplay::GetLetterboxBarEdges(float& topBarBottom, float& bottomBarTop) {
    topBarBottom = hud_detail::LetterBoxVerts[2].y;
    bottomBarTop = hud_detail::LetterBoxVerts[4].y;
}

void CHeadsUpDisplay::Update(float ticks) {
    // Element timers run in seconds, while the letterbox rate and the pulse step are worked out
    // from ticks.
    const float seconds = ticks / hud_detail::kTicksPerSecond;
    // 1. The alert pulse: one cycle a second.
    m_fPulsePhase += ticks * hud_detail::kTwoPi / hud_detail::kTicksPerSecond;
    // One subtraction is enough as long as a step is no longer than one second, the length of a
    // cycle.
    if (m_fPulsePhase > hud_detail::kTwoPi) m_fPulsePhase -= hud_detail::kTwoPi;
    // 2. The fade-in.
    if (m_fFadeInTimer > 0.0f) m_fFadeInTimer -= seconds;
    // Above one second left the display stays invisible; the fade takes up the last second. With
    // 0.25 left the alpha is 0.75.
    if (m_fFadeInTimer >= 1.0f)
        m_fMasterAlpha = 0.0f;
    else if (m_fFadeInTimer > 0.0f)
        m_fMasterAlpha = 1.0f - m_fFadeInTimer;
    else
        m_fMasterAlpha = 1.0f;
    // 3. Always shown.
    if (m_bAlwaysShow) m_fAmmoTimer = m_fCompassTimer = 1.0f;

    // 4. What changed since the last update shows its element again.
    float health = 0.0f;
    // Without a player the counts, the health and the weapon stay at zero or null and are compared
    // as such.
    s32 reserve = 0, clip = 0, grenades = 0;
    const void* weapon = nullptr;
    if (m_pPlayer) {
        if (m_pPlayer->GetScriptObject()) health = m_pPlayer->GetHitpoints();
        weapon = CurrentWeapon();
        // The rounds of the weapon in hand, or of the mounted gun while on one.
        reserve = m_pPlayer->GetCurrentWeaponReserveAmoCount();
        clip = m_pPlayer->GetCurrentWeaponClipAmoCount();
        grenades = m_pPlayer->GetGrenadeCount();
    }
    // A null last weapon means there is nothing to compare with, so the first weapon seen does not
    // trigger its name here. Lowering to no weapon does count as a change.
    if (m_pLastWeapon && weapon != m_pLastWeapon) m_fWeaponNameTimer = m_fAmmoTimer = kElementSeconds;
    // Three zeros mean no earlier reading: going from 0, 0, 0 to 30, 8, 2 leaves the timer alone,
    // while firing one round to 30, 7, 2 restarts it.
    if ((m_nLastReserveAmmo || m_nLastClipAmmo || m_nLastGrenades) &&
        (reserve != m_nLastReserveAmmo || clip != m_nLastClipAmmo || grenades != m_nLastGrenades))
        m_fAmmoTimer = kElementSeconds;
    // A last health of 0 is likewise taken as no reading yet, so the first value does not wake the
    // compass.
    if (m_fLastHealthSeen != 0.0f && health != m_fLastHealthSeen) m_fCompassTimer = kElementSeconds;

    // 5. The elements.
    UpdateCompass(ticks);
    UpdateCompassRotation(m_pPlayer, ticks);
    UpdateAmmo(ticks);
    UpdateHitStatus(ticks);
    UpdateWeaponName(ticks);

    // 6.
    m_nLastReserveAmmo = reserve;
    // Stored after the comparisons above, which need the values of the previous update.
    m_nLastClipAmmo = clip;
    m_nLastGrenades = grenades;
    m_pLastWeapon = weapon;
    m_fLastHealthSeen = health;
    if (hud_detail::Coop()) UpdateCoop(ticks);

    // 7. The letterbox's transition.
    if (!m_bLetterbox) return;
    if (m_eLetterboxStyle == LETTERBOX_OFF) {
        m_bLetterbox = 0;
    } else if (m_eLetterboxStyle == LETTERBOX_GROW) {
        m_fLetterboxAmount += m_fLetterboxRate * ticks;
        if (m_fLetterboxAmount > 1.0f) m_fLetterboxAmount = 1.0f;
    } else if (m_eLetterboxStyle == LETTERBOX_SHRINK) {
        // The rate is negative here. Reaching 0 leaves m_bLetterbox set, so DrawBody goes on
        // drawing only the letterbox until the flag is cleared, as LetterboxTransition or Init
        // does.
        m_fLetterboxAmount += m_fLetterboxRate * ticks;
        if (m_fLetterboxAmount < 0.0f) m_fLetterboxAmount = 0.0f;
    }
}

// --- drawing ------------------------------------------------------------------------------------

CPlayerWeaponObject* CHeadsUpDisplay::CurrentWeapon() const {
    return m_pPlayer ? m_pPlayer->GetCurrentPlayerWeapon() : nullptr;
}

bool CHeadsUpDisplay::IsSpecialWeapon(const CPlayerWeaponObject* weapon) {
    const CWeapon* w = weapon ? weapon->m_pWeapon : nullptr;
    // Only a weapon with a negative m_stateValue can be special. A special weapon keeps the main
    // elements visible even when they are suppressed, and gets no aim mark.
    if (!w || w->m_stateValue >= 0) return false;
    // Kind 4 is special only while it has rounds loaded or carried. A weapon without properties
    // skips this test and counts as special.
    if (w->m_pProperties && w->m_pProperties->weaponKind == 4) return w->GetLoaded() + w->GetCarried() != 0;
    return true;
}

void CHeadsUpDisplay::Draw(float ticks) {
    // Runs before any early return, so timers, fades and change detection advance even on frames
    // that draw nothing.
    Update(ticks);
    const bool first = firstframe != 0;
    // Shared by all displays and cleared before the checks, so the first Draw call uses it up even
    // if that display has no player.
    firstframe = 0;
    // DrawBody uses m_pPlayer without testing it and relies on this check.
    if (first || !m_pPlayer || g_GameSettings.CurrentLevelIsShell() || g_GameFlow.m_bReloadLevel) return;
    UIBeginFlatDrawing();
    DrawBody(ticks);
}

void CHeadsUpDisplay::DrawLetterbox() {
    if (!blackSprite) return;
    using namespace hud_detail;
    CopyTemplate(LetterBoxVerts, 8);
    // A moving bar gets its edges from the transition amount; a steady one uses the template,
    // scaled to the screen.
    if (m_eLetterboxStyle == LETTERBOX_GROW || m_eLetterboxStyle == LETTERBOX_SHRINK) {
        const float w = static_cast<float>(CScreen::m_sWidth) * CScreen::m_sWidthScale;
        const float h = static_cast<float>(CScreen::m_sHeight) * CScreen::m_sHeightScale;
        // At an amount of 0.5 each bar is 41.5 high: the top one from 0 to 41.5, the bottom one
        // from h - 41.5 to h.
        const float bar = m_fLetterboxAmount * 83.0f;
        const float edges[2][2] = {{0.0f, bar}, {h - bar, h}};
        for (int q = 0; q < 2; ++q) {
            _spritepolyvert* v = TempVerts + 4 * q;
            // Only x and y are replaced; texture coordinates and colour stay as copied from the
            // template. Corners 0 and 3 are the left side, 1 and 2 the right.
            v[0].x = v[3].x = 0.0f;
            v[1].x = v[2].x = w;
            v[0].y = v[1].y = edges[q][0];
            v[2].y = v[3].y = edges[q][1];
        }
    } else {
        ScaleToScreen(0, 8);
    }
    // Two separate fans, since a single fan over eight vertices would join the bars across the
    // picture.
    Emit(*blackSprite, 0, 4, CSprite::POLY_TRIFAN);
    Emit(*blackSprite, 4, 4, CSprite::POLY_TRIFAN);
}

void CHeadsUpDisplay::DrawBody(float ticks) {
    // 3. The letterbox hides everything else.
    if (m_bLetterbox) {
        DrawLetterbox();
        return;
    }
    // A co-op player waiting to be revived sees only the countdown.
    if (hud_detail::Coop() && m_pPlayer->m_respawnTimer > 0.0f) {
        DrawCoopCountdown();
        return;
    }
    // 4. A hidden weapon: only the binoculars' picture, when they are up.
    CPlayerObject& player = *m_pPlayer;
    if (player.IsWeaponHidden()) {
        if (player.IsUsingBinoculars() && player.m_pBinocularOverlay)
            hud_display::DrawWindow(*player.m_pBinocularOverlay, 0.0f, 0.0f, static_cast<float>(CScreen::m_sWidth),
                                    static_cast<float>(CScreen::m_sHeight), 0.0f, 1.0f, 0.0f, 1.0f,
                                    hud_display::kWhite);
        return;
    }
    // 5. The weapon, the scope and whether the main elements show.
    CPlayerWeaponObject* weapon = CurrentWeapon();
    const bool zoomed = player.IsZoomed();
    const bool scoped = zoomed && weapon && weapon->GetAimOverlay();
    const bool special = IsSpecialWeapon(weapon);
    // A scope picture or a suppressed display hides the main elements, but a special weapon
    // overrides both.
    const bool shown = (!player.IsHUDSuppressed() && !scoped) || special;
    // Includes the null test, so the later calls to GetWeaponName need no check of their own.
    const bool showName = weapon && weapon->m_bShowName;

    // 6. Single player.
    if (!hud_detail::Multiplayer() && !hud_detail::Coop()) {
        if (shown) {
            DrawBulletStats();
            DrawCompass();
            DrawHitStatus();
        }
        // The main elements above are drawn even without a weapon; only the name and the aim mark
        // need one.
        if (!weapon) return;
        if (showName) DrawWeaponName(weapon->GetWeaponName().c_str());
        DrawAimMark(weapon, zoomed, special);
        return;
    }

    // 7. Multiplayer and co-op.
    if (g_bMPEndLevel) {
        // Once the match has ended only the line between the viewports remains.
        DrawViewportEdge();
        return;
    }
    if (hud_detail::Multiplayer()) DrawTargetName(ticks);
    if (shown) {
        DrawBulletStats();
        DrawCompass();
        DrawHitStatus();
        if (showName) DrawWeaponName(weapon->GetWeaponName().c_str());
    }
    if (hud_detail::Multiplayer()) DrawTimeRemaining();
    if (hud_detail::Coop()) DrawCoopWarpStatus();
    DrawAimMark(weapon, zoomed, special);
    if (shown) DrawRadar();
    if (hud_detail::Multiplayer() &&
        (player.IsDying() ||
         g_inputMgr.GetValue(static_cast<unsigned char>(player.Index()), hud_display::kScoreButton) != 0))
        DrawFragCount(false, false);
    if (hud_detail::Coop()) {
        DrawCoopStatus();
        if (timedTaskActive) DrawCoopTimerBar();
        if (whiteFlashRequested) {
            DrawWhiteFlash();
            // Cleared after drawing, so one request lasts for a single drawn frame.
            whiteFlashRequested = 0;
        }
    }
    DrawViewportEdge();
}

void CHeadsUpDisplay::DrawAimMark(CPlayerWeaponObject* weapon, bool zoomed, bool special) {
    if (!weapon || special) return;
    const SPlayerProfile* profile = hud_display::DisplayProfile(m_pPlayer);
    // The profile's crosshair option governs only the unzoomed view; zooming shows a mark
    // regardless. Without a profile the option counts as off.
    if (!zoomed && !(profile && profile->controllerOptions.crosshairs)) return;
    const bool single = !hud_detail::Multiplayer() && !hud_detail::Coop();
    CSprite* scope = weapon->GetAimOverlay();
    // A zoomed weapon with no scope picture falls through to its ordinary crosshair.
    if (!zoomed || !scope) {
        CSprite* mark = weapon->GetCrosshair();
        if (!mark) return;
        float w = static_cast<float>(mark->m_width), h = static_cast<float>(mark->m_height);
        if (single) {
            // The sprite draws itself at its own size, bypassing Emit, so the colour is converted
            // here. The viewport path below passes the raw colour because DrawSprite ends in Emit.
            mark->Draw(static_cast<float>(CScreen::m_sWidth) * 0.5f - w * 0.5f,
                       static_cast<float>(CScreen::m_sHeight) * 0.5f - h * 0.5f, UIColour(hud_display::kWhite));
            return;
        }
        // With more than two players the mark is halved to suit the smaller viewports: 32 by 32
        // becomes 16 by 16.
        if (hud_detail::Multiplayer() && g_NumPlayers > 2) {
            w *= 0.5f;
            h *= 0.5f;
        }
        DrawSprite(g_viewport.m_left + g_viewport.m_width * 0.5f, g_viewport.m_top + g_viewport.m_height * 0.5f, w,
                   h, *mark, hud_display::kViewportCrossHair, true, 0.0f);
        return;
    }
    // Single player covers the whole screen; otherwise the scope fills just this player's
    // viewport.
    float left = 0.0f, top = 0.0f, right = static_cast<float>(CScreen::m_sWidth);
    float bottom = static_cast<float>(CScreen::m_sHeight);
    if (!single) {
        left = g_viewport.m_left;
        top = g_viewport.m_top;
        right = g_viewport.m_right;
        bottom = g_viewport.m_bottom;
    }
    float s0 = 0.0f, s1 = 1.0f, t0 = 0.0f, t1 = 1.0f;
    const SCoreGameSettings* data = g_GameSettings.Data();
    if (hud_detail::Coop() && data && (data->modeFlags & MODE_COOP_VERTICAL_SPLIT)) {
        // Side by side: the overlay keeps its height and loses its sides.
        s0 = hud_display::kScopeCutLow;
        s1 = hud_display::kScopeCutHigh;
    } else if (g_NumPlayers >= 2) {
        // Two viewports stacked are wide and low, so only the middle 60 percent of the picture's
        // height is used and its full width kept.
        t0 = hud_display::kScopeCutLow;
        t1 = hud_display::kScopeCutHigh;
    }
    if (g_NumPlayers >= 3) {
        // Three or more players cut the width by the same window.
        s0 = hud_display::kScopeCutLow;
        s1 = hud_display::kScopeCutHigh;
    }
    hud_display::DrawWindow(*scope, left, top, right, bottom, s0, s1, t0, t1, hud_display::kWhite);
}

void CHeadsUpDisplay::DrawViewportEdge() {
    // Co-op draws its divider with the co-op icons.
    if (hud_detail::Coop()) return;
    // Drawn only by the display of player 0, so that the shared divider is not blended over itself
    // once per player.
    if (g_NumPlayers <= 1 || !m_pPlayer || m_pPlayer->GetPlayerIndex() != 0 || !blackSprite) return;
    const float w = static_cast<float>(CScreen::m_sWidth), h = static_cast<float>(CScreen::m_sHeight);
    // Two pixels thick across the middle: on a height of 480 it runs from 239 to 241. Three or
    // more players add the upright line.
    DrawSprite(0.0f, h * 0.5f - 1.0f, w, 2.0f, *blackSprite, hud_display::kEdgeColour, false, 0.0f);
    if (g_NumPlayers >= 3)
        DrawSprite(w * 0.5f - 1.0f, 0.0f, 2.0f, h, *blackSprite, hud_display::kEdgeColour, false, 0.0f);
}

void CHeadsUpDisplay::DrawSprite(float x, float y, float w, float h, CSprite& sprite, CColor colour, bool centred,
                                 float angle) {
    using namespace hud_detail;
    // The unit quad (centred on the origin, or from it) stretched to the size, turned, moved.
    CopyTemplate(centred ? standardCenteredVerts : standardTopLeftVerts, 4);
    SetColour(0, 4, colour);
    for (int i = 0; i < 4; ++i) {
        _spritepolyvert& v = TempVerts[i];
        // The order matters: scaling after the turn would skew a picture that is not square, and
        // moving before it would swing the picture around the screen's origin.
        v.x *= w;
        v.y *= h;
        if (angle != 0.0f) MathFunRotateAboutY(&v.x, &v.y, angle);
        v.x += x;
        v.y += y;
    }
    Emit(sprite, 0, 4, CSprite::POLY_TRIFAN);
}

void CHeadsUpDisplay::GetCompassPosition(float& x, float& y, float scale) {
    float left = g_viewport.m_left, bottom = g_viewport.m_bottom;
    // Only an edge lying exactly on the screen's border is pulled into the safe area; an edge
    // between two viewports is used as it is.
    if (left == 0.0f) left = hud_display::SafeX(0.0f);
    if (bottom == static_cast<float>(CScreen::m_sHeight)) bottom = hud_display::SafeY(bottom);
    // The centre sits 48 scaled units in from the left and the bottom: with left at 320 and a
    // scale of 0.56, x is 320 + 26.88 = 346.88.
    x = left + scale * 48.0f;
    y = bottom - scale * 48.0f;
}

void CHeadsUpDisplay::GetBulletStatsRightBottom(float& x, float& y) {
    x = g_viewport.m_right;
    y = g_viewport.m_bottom;
    // The same rule as in GetCompassPosition, applied to the right and bottom edges, so inner
    // viewport borders are left alone.
    if (x == static_cast<float>(CScreen::m_sWidth)) x = hud_display::SafeX(x);
    if (y == static_cast<float>(CScreen::m_sHeight)) y = hud_display::SafeY(y);
}
