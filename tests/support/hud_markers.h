#pragma once
// The hit-direction markers a player's heads-up display shows, for the tests of what lights them
// (bullets, blasts, script built-ins).

#include "source/UserInterface/headsupdisplay.h"

namespace shooter_test {

// The side (1 top, 2 right, 3 bottom, 4 left) whose marker is lit; 0 for none, -1 for several.
inline int LitHitMarker(const CHeadsUpDisplay& hud) {
    int lit = 0;
    for (int side = 0; side < CHeadsUpDisplay::kHitSides; ++side) {
        if (hud.m_fHitTimer[side] <= 0.0f) continue;
        if (lit) return -1;
        lit = side + 1;
    }
    return lit;
}

inline void ClearHitMarkers(CHeadsUpDisplay& hud) {
    for (float& t : hud.m_fHitTimer)
        t = 0.0f;
}

} // namespace shooter_test
