#pragma once
// The heads-up display: the overlay one player sees over the 3-D view of its viewport. The compass
// with its health meter and hit-direction markers (lower left), the ammunition read-out with the
// bullet icon (lower right), the weapon's name, the cross-hair or the scope's picture, and in a
// multiplayer match the target's name, the time left, the radar of team-mates and the bars between
// the viewports. While a script shows the letterbox only its black bars are drawn.
//
// Who calls. Every `CPlayerObject` embeds one display and points `m_pPlayer` at itself; the
// player's `Init` calls `Init` (on the background job thread during the level load). The frame
// drawing calls `Draw` once per viewport, with `g_viewport` set to that viewport and the screen's
// orthographic draw context begun; `Draw` advances the display's timers itself (`Update`), so the
// display has no update step of its own. Scripts, damage and explosions call `AddHitDirection`,
// `SetTarget`, `LetterboxTransition` and write `m_bLetterbox` and `m_fFadeInTimer`; the game loop
// writes `m_fTimeRemaining`. `Shutdown` runs once at the game loop's shutdown. Main thread
// otherwise.
//
// Shared state. The pictures, the font `bulletText`, the radar records and the vertex scratch array
// `TempVerts` are class-wide: every display draws through them, so drawing is single-threaded. The
// pictures are loaded from the level archive by the first `Init` that misses them and kept until
// `Shutdown`; a missing picture is an empty sprite that draws nothing. The font is made over the
// level's HUD font file (hudfont.h) and lives while any display does; it shares its handle, and so
// its colour and scale, with every font over that file: each element sets what it needs and puts
// back what it changed.
//
// Units. Positions are authored for a 640 x 448 reference screen: single-player elements are scaled
// by the screen's width and height scales, multiplayer elements are placed from the edges of
// `g_viewport` (pixels), co-op elements are shrunk into their viewport. Colours are authored with 128
// as full intensity (uicolour.h turns them into the drawers' colours). Times are seconds, advanced by
// ticks / 59.94.
//
// The display makes the level stamps' font and resets the stamps (levelstamps.h); its score board
// is drawn from scoreboard.h's table.

#include "platform/types.h"
#include "source/display/fog.h"
#include "source/game_logic/warpsettings.h"

class CFont;
class CSprite;
class CPlayerObject;
class CPlayerWeaponObject;
struct ShapeFile;
struct _spritepolyvert;

// The two team icons of multiplayer (allied team 0, the other team 1), loaded by the first display
// of a match and also drawn by the soldiers' team flags.
inline CSprite* g_pAlliedIcon = nullptr;
inline CSprite* g_pJapaneseIcon = nullptr;

// An element's state: normal (it fades out a while after its last change) or alert (it pulses).
enum InterfaceState : s32 { INTERFACE_NORMAL = 0, INTERFACE_ALERT = 1 };

// How a letterbox transition shows the bars. Styles 0 and 2 (and any other value) leave the bars
// off; 1 shows them at once; 3 grows them in over the transition; 4 shrinks them to nothing, the
// letterbox staying on (and the display hidden) until a script switches it off.
enum _LetterboxTransitionStyle : s32 {
    LETTERBOX_NONE = 0,
    LETTERBOX_SHOW = 1,
    LETTERBOX_OFF = 2,
    LETTERBOX_GROW = 3,
    LETTERBOX_SHRINK = 4,
};

class CHeadsUpDisplay {
public:
    static constexpr int kHitSides = 4;         // top, right, bottom, left
    static constexpr int kRadarObjects = 8;     // the radar shows at most this many
    static constexpr int kTargetNameChars = 10; // of a target's name
    static constexpr int kTempVerts = 24;
    static constexpr float kElementSeconds = 4.5f; // an element stays this long after a change
    static constexpr float kHitSeconds = 3.0f;
    static constexpr float kTargetSeconds = 1.0f;
    // The weapon whose ammunition is never shown, and the weapon kind shown by its icon only.
    static constexpr u32 kNoReadoutWeaponCrc = 0xAFAA5CF9u;
    static constexpr s32 kIconOnlyWeaponKind = 20;
    // Seconds between the low-health rumbles, and their effect.
    static constexpr float kRumbleSeconds = 1.0f;
    static constexpr u8 kLowHealthRumble = 9;
    static constexpr float kLowHealth = 25.0f;

    CHeadsUpDisplay();
    ~CHeadsUpDisplay();
    CHeadsUpDisplay(const CHeadsUpDisplay&) = delete;
    CHeadsUpDisplay& operator=(const CHeadsUpDisplay&) = delete;

    // Loads what is missing of the shared pictures and the font, sets the mode's scales and the
    // per-level state (the level settings' reversed compass and hidden start, the profile's
    // always-show option).
    void Init();
    // Deletes every shared picture and both team icons (game-loop shutdown).
    static void Shutdown();
    // Switches the letterbox off (level start).
    void Reset() { m_bLetterbox = 0; }

    // Advances the timers and fades (`Draw` calls it).
    void Update(float ticks);
    // Advances the timers, then draws this player's display into `g_viewport`.
    void Draw(float ticks);

    void SetCompassState(InterfaceState state);
    void SetAmmoState(InterfaceState state);
    // Lights the hit marker of `side` (1 top, 2 right, 3 bottom, 4 left) for three seconds; other
    // values are ignored.
    void AddHitDirection(unsigned side);
    void ChangeHitStatus(unsigned side);
    // Shows the first ten characters of `name` for a second (multiplayer); null clears the name and
    // shows nothing.
    void SetTarget(const char* name);
    // Starts a letterbox transition lasting `ticks` (0 counts as 1).
    void LetterboxTransition(float ticks, _LetterboxTransitionStyle style);

    // Draws `sprite` as one quad of `w` x `h` pixels: centred on (x, y) and turned by `angle`
    // radians, or with its top-left corner at (x, y). `colour` is authored.
    static void DrawSprite(float x, float y, float w, float h, CSprite& sprite, CColor colour, bool centred,
                           float angle);
    // The centre of the multiplayer compass in the current viewport for a compass of `scale`.
    static void GetCompassPosition(float& x, float& y, float scale);
    // The lower right corner of the current viewport, inside the safe area at the screen's edges.
    static void GetBulletStatsRightBottom(float& x, float& y);
    // The black bars between split-screen viewports (player 0's display only).
    void DrawViewportEdge();
    // The score board over `g_viewport`: the viewport darkened (opaque when `backgroundOnly`, or for
    // a final board before the match-end flag is set), then the players and bots by score, in a
    // team match under their team's icon and total. The own row is highlighted unless `final`.
    void DrawFragCount(bool final, bool backgroundOnly);

    // --- elements (hudelements.cpp), in the order `Update` runs them ---
    void UpdateCompass(float ticks);
    void UpdateCompassRotation(CPlayerObject* player, float ticks);
    void UpdateAmmo(float ticks);
    void UpdateHitStatus(float ticks);
    void UpdateWeaponName(float ticks);
    void DrawBulletStats();
    void DrawCompass();
    void DrawHitStatus();
    void DrawWeaponName(const char* name);
    void DrawTargetName(float ticks);
    void DrawTimeRemaining();
    void DrawRadar();

    // Replaces the shared pictures with pictures over shape files the caller keeps (null: an empty
    // picture) and the font with one over `fontData` (tests and tools that have no level archive).
    struct Pictures {
        ShapeFile* health = nullptr;
        ShapeFile* compass = nullptr;
        ShapeFile* compassEdge = nullptr;
        ShapeFile* hitMeter = nullptr;
        ShapeFile* black = nullptr;
        ShapeFile* dot = nullptr;
        ShapeFile* allied = nullptr;
        ShapeFile* japanese = nullptr;
    };
    static void UsePictures(const Pictures& pictures);
    static void UseFont(char* fontData, unsigned size);

    // The inner edges of the letterbox bars in reference units: the top bar's bottom and the bottom
    // bar's top (`ChangeLetterboxWidth` moves them).
    static void GetLetterboxBarEdges(float& topBarBottom, float& bottomBarTop);

    // --- members ---
    float m_vNorth[4] = {0.0f, 1.0f, 0.0f, 1.0f}; // the world direction the compass calls north
    float m_fHitTimer[kHitSides] = {};
    float m_fLastHealth = 100.0f;
    float m_fMasterAlpha = 1.0f;
    // Seconds of a fade-in: the display is transparent while this is 1 or more, then fades in.
    float m_fFadeInTimer = 0.0f;
    float m_fCompassAlpha = 1.0f;
    float m_fAmmoAlpha = 1.0f;
    float m_fWeaponNameAlpha = 0.0f;
    InterfaceState m_eCompassState = INTERFACE_NORMAL;
    InterfaceState m_eAmmoState = INTERFACE_NORMAL;
    float m_fCompassTimer = kElementSeconds;
    float m_fAmmoTimer = kElementSeconds;
    float m_fWeaponNameTimer = kElementSeconds;
    float m_fTargetNameTimer = 0.0f;
    char m_szTargetName[kTargetNameChars + 1] = {};
    float m_fPulsePhase = 0.0f; // radians, one cycle a second
    s32 m_bAlwaysShow = 1;
    float m_fRumbleTimer = 0.0f;
    float m_fCompassSpin = 0.0f;
    float m_fCompassAngle = 0.0f;
    // The letterbox: while set only the bars are drawn. Scripts write it; while the first player's
    // is set the weapon model is not drawn and the fire and weapon buttons are ignored.
    s32 m_bLetterbox = 0;
    _LetterboxTransitionStyle m_eLetterboxStyle = LETTERBOX_NONE;
    float m_fLetterboxAmount = 0.0f;
    float m_fLetterboxRate = 0.0f;
    s32 m_nLastReserveAmmo = 0;
    s32 m_nLastClipAmmo = 0;
    s32 m_nLastGrenades = 0;
    const void* m_pLastWeapon = nullptr; // compared only
    float m_fLastHealthSeen = 0.0f;
    s32 m_bCompassReversed = 0;
    CPlayerObject* m_pPlayer = nullptr;
    float m_fTimeRemaining = 0.0f; // minutes of the match left
    float m_fCompassScale = 1.0f;
    float m_fTextScale = 1.0f;

    // --- co-op warp warning and requests ---
    // The game loop sets the distance at which the trailing player will be warped each frame
    // (`ResetWarp` on both displays, then `SetDistToTrigger` on the trailing one); the display
    // eases `warpDisplayedDist` toward it. At or beyond the amber distance nothing is shown.
    float warpTargetDist = WARP_AMBER_DIST;
    float warpDisplayedDist = WARP_AMBER_DIST;
    void ResetWarp() { warpTargetDist = WARP_AMBER_DIST; }
    void SetDistToTrigger(float dist) { warpTargetDist = dist; }
    // No warp warning showing.
    bool IsRadarGreen() const { return warpDisplayedDist >= WARP_AMBER_DIST; }
    s32 whiteFlashRequested = 0; // one white frame on the next draw (set by a warp effect)
    s32 mechIconOn = 0;          // the co-op mechanic icon is requested (a catch-up clears it)

    // --- class-wide resources ---
    static CSprite* healthSprite;
    static CSprite* compassSprite;
    static CSprite* compassEdgeSprite;
    static CSprite* hitMeterSprite;
    static CSprite* blackSprite;
    static CSprite* dotSprite;
    static CFont* bulletText;
    static int bulletTextCount;
    struct RadarObject {
        float position[4];
        u8 team;
        u8 pad[15];
    };
    static RadarObject radarObjects[kRadarObjects];
    static s32 bReady;     // both team icons are loaded
    static s32 firstframe; // the first draw of the run draws nothing
    static _spritepolyvert TempVerts[kTempVerts];

    // --- co-op furniture (coophud.cpp) ---
    // Everything here draws only in co-op, into `g_viewport`, from `Draw`. Times are frame ticks;
    // colours and alphas are authored with 128 as full (alpha too: uicolour.h's channel doubling).
    //
    // The co-op icons over the compass (mechanic and tutorial) and the bar between the halves.
    void DrawCoopStatus();
    // The timed task's bar: a green column rising over `timedTaskDuration` ticks.
    void DrawCoopTimerBar();
    // One white frame over the viewport (a warp).
    void DrawWhiteFlash();
    // The warp warning: eases the shown distance, widens the view, glows the edges white and shows
    // the warning icon from amber to flashing red as the player falls behind.
    void DrawCoopWarpStatus();

    // Requests the scripts make: the tutorial icon, and a timed task (`timedTaskActive` cleared by
    // the bar once `timedTaskElapsed` passes `timedTaskDuration`).
    float mechIconTimer = 0.0f;
    float tutorialIconTimer = 0.0f;
    s32 tutorialIconOn = 0;
    s32 iconOrderSwapped = 0; // both icons show and the tutorial icon came first
    s32 showingMechIcon = 0;  // which of the two alternating icons shows
    s32 warpIconRed = 0, warpIconGreen = 0, warpIconBlue = 0, warpIconAlpha = 0;
    s32 warpFlashCountdown = 2; // RADIOMAST_FLASH_SPEED
    s32 warpFlashVisible = 1;
    s32 timedTaskActive = 0;
    s32 timedTaskElapsed = 0; // whole ticks
    s32 timedTaskDuration = 0;

    // The co-op pictures, shared by both displays (loaded by the first `Init` that misses them).
    static CSprite* coopmechSprite;
    static CSprite* tutorialIconSprite;
    static CSprite* playerWarpWarningSprite;
    static CSprite* whiteSprite;
    static CSprite* teammateLocSprite;
    struct CoopPictures {
        ShapeFile* mechanic = nullptr;
        ShapeFile* tutorialIcon = nullptr;
        ShapeFile* warpWarning = nullptr;
        ShapeFile* white = nullptr;
        ShapeFile* teammate = nullptr;
    };
    static void UseCoopPictures(const CoopPictures& pictures);
    // A co-op picture that can be drawn: it exists and has its texture.
    static bool IsLoaded(const CSprite* sprite);
    // A waiting player's second line: the whole seconds left while above 0, else `heldBack`.
    static const char* CoopRespawnLine(float secondsLeft, const char* heldBack, char* buffer, int size);

private:
    static void LoadCoopPictures();
    static void ReleaseCoopPictures();
    void UpdateCoop(float ticks);
    // A waiting (dead) player's text: message 982 over the seconds left or message 983.
    void DrawCoopCountdown();
    // The compass's marker pointing at the partner.
    void DrawTeammateMarker(u8 alpha);

    // The player's first-person weapon in hand, or null.
    CPlayerWeaponObject* CurrentWeapon() const;
    void DrawLetterbox();
    // Whether the weapon is special (no aim mark; the display shows even when scoped).
    static bool IsSpecialWeapon(const CPlayerWeaponObject* weapon);
    void DrawAimMark(CPlayerWeaponObject* weapon, bool zoomed, bool special);
    void DrawBody(float ticks);
};

// Frames between the toggles of the flashing warp warning.
extern s32 RADIOMAST_FLASH_SPEED;

// Moves the top letterbox bar's lower edge up and the bottom bar's upper edge down by `d` reference
// units (a positive `d` thins both bars), for every display, for the rest of the run.
void ChangeLetterboxWidth(float d);
