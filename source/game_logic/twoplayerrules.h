#pragma once
// The two-player rules of a co-op level, run by the game loop every simulated frame after the
// cameras and before the level timer and the scene update (`CoopUpdateTwoPlayerRules`):
// 1. each player's compartment: the one it was last found in first, then the world's loaded
//    compartments in order; a player touching none keeps its old compartment;
// 2. who leads, that is stands fewer compartment borders from the objective: a player waiting to
//    be revived hands the lead over, a player on a prop or on a vehicle's gun (alone) takes it, and
//    two players in one compartment are told apart by the nearest compartment trigger that counts;
// 3. the trailing player's warp warning (its display's distance to the warp);
// 4. with the level's distance limit set, the catch-up warp of a trailing player beyond it;
// 5. each player's position recorded for the compartment built-ins.
// A dead player's camera watches the partner through `DoDeadChaseCamera` (the game loop's camera
// update). The players are the scene's players 0 and 1; the rules need both. Main thread.
//
// Compartment ids outside 0-31 give no mask bit and count 32 hops (farther than any real one).

#include "lib/system/vmath.h"

class CPlayerObject;

// Each frame's rules 1 to 5 (the caller checks that a co-op game runs).
void CoopUpdateTwoPlayerRules();

void FindCompartmentsPlayersAreIn();
void DetermineLeadingPlayer();
void HandleBothPlayersInSameCompartment();
void CheckDistanceBetweenPlayers();
void UpdateWarpIndicator();
// Whether the level lies somewhere below `position` (a line from 0.4 above it down to -10000,
// pass-through surfaces left out). False without a world.
bool IsWorldPositionLegal(const CVector3& position);
// The dead player's camera: a fixed view along +y tilted 22.5 degrees down, from the first spot
// with ground below on the line from 5 units behind `other` to 1.2 behind (else the last tried).
void DoDeadChaseCamera(CPlayerObject* dead, CPlayerObject* other, float dt);
// The remembered compartments and the logged leader are forgotten (a new level).
void CoopResetTwoPlayerRules();
