#pragma once
// What the heads-up display's two source files share: the vertex templates, and the steps that copy a
// template into `CHeadsUpDisplay::TempVerts`, place it for the mode and draw it. Private to
// headsupdisplay.cpp and hudelements.cpp.

#include "source/UserInterface/headsupdisplay.h"
#include "source/gfx/sprite.h"

namespace hud_detail {

constexpr float kTicksPerSecond = 59.94f;
constexpr float kTwoPi = 6.28318530718f;
// The compass square of the reference screen: x 8..136, y 320..448, centred on (72, 384).
constexpr float kCompassCentreX = 72.0f;
constexpr float kCompassCentreY = 384.0f;
constexpr float kCompassHalf = 64.0f;

// Authored vertex colour of every template.
constexpr u8 kFull = 128;

// The templates (reference units; z 0; colour 128, 128, 128, 255). Quads list their corners
// top-left, top-right, bottom-right, bottom-left.
extern _spritepolyvert LetterBoxVerts[8]; // two quads; `ChangeLetterboxWidth` edits them
extern const _spritepolyvert CompassVerts[24];
extern const _spritepolyvert HitSpriteVerts[12];
extern const _spritepolyvert standardCenteredVerts[4];
extern const _spritepolyvert standardTopLeftVerts[4];
extern const _spritepolyvert DotSpriteVerts[4];
extern const _spritepolyvert AmmoSpriteVerts[4];
extern const _spritepolyvert GrenadeSpriteVerts[4];

// Copies `count` template vertices into the scratch array.
void CopyTemplate(const _spritepolyvert* from, int count);
// Scratch vertices [first, first + count) multiplied by the screen's width and height scales.
void ScaleToScreen(int first, int count);
// Scratch vertices placed for co-op: their offset from the compass centre shrunk to 0.75 and moved
// into the current viewport.
void PlaceForCoop(int first, int count);
// Scratch vertices' offset from the compass centre times `scale`, moved to (x, y).
void PlaceAtCompass(int first, int count, float x, float y, float scale);
// Sets the authored colour of scratch vertices.
void SetColour(int first, int count, CColor colour);
void SetAlpha(int first, int count, u8 alpha);
// Draws `count` scratch vertices from `first` with the sprite, their authored colours turned into
// the drawers'.
void Emit(CSprite& sprite, int first, int count, CSprite::EPolyPrimType type);

// A 0..1 factor as a byte of alpha (truncated, clamped).
u8 AlphaByte(float factor);

bool Multiplayer();
bool Coop();

} // namespace hud_detail
