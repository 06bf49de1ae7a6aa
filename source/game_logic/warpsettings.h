#pragma once
// The co-op program's per-level warp settings: the distances at which the partner indicator turns
// amber, red and flashing, the warp effect's distances, and the squared distance limits the game loop
// and the compartment built-ins check before a catch-up warp. They are read from fields 102-109 of
// the level settings resource (type 27) at every level load and restart; a stored 0 selects the
// default, and so does a value that is not finite (untrusted disc data). Main thread.

struct LevelFileContentsStruct_;

extern float WARP_AMBER_DIST;
extern float WARP_RED_AMBER_DIST;
extern float WARP_RED_DIST;
extern float WARP_FLASHING_DIST;
extern float WARP_FOV_DIST;
extern float WARP_EFFECT_DIST_INC;
// 128 / (red-amber - red): the indicator's colour step per unit. 0 when red-amber is not above red
// (no step rather than a division by zero).
extern float WARP_REDAMBER_RED_RECIPROCAL;
// Squared; 0 means no limit.
extern float LEVEL_SPEC_WARP_DIST;
// Squared; 225 (15 units) by default.
extern float DIST_TO_ALLOW_BEFORE_WARP;

// Level settings fields of the warp settings.
enum : int {
    LS_WARP_AMBER_DIST = 102, // then red-amber, red, flashing, field of view, effect increment
    LS_LEVEL_SPEC_WARP_DIST = 108,
    LS_DIST_TO_ALLOW_BEFORE_WARP = 109,
};

// Sets the nine globals from the record (a null record reads as all zeros: the defaults).
void ReadWarpSettings(const LevelFileContentsStruct_* record);
