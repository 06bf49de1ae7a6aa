#pragma once
// The bots' records of the area network (placeholder of the bot subsystem; `shooter` only): a
// record per area with its jump link, built once per level after the bots are created. The A*
// search reads an area's jump (landing position and target area) in multiplayer through the jump
// source this file installs when the program starts. The placeholder has no records until a test
// gives some (`SetBotAreas`). Main thread.

#include "lib/system/vmath.h"

#include <vector>

class CAreaPathNode;

// A jump link placed by the level: where the jump lands and the area it lands in.
struct JumpData {
    CVector3 landing;
    unsigned short targetArea = 0;
};

class CBotArea {
public:
    // The area's jump, or null when it has none.
    JumpData* GetJumpData() { return m_bHasJump ? &m_jump : nullptr; }

    bool m_bHasJump = false;
    JumpData m_jump;
};

// The record of an area (by its index in the loaded network), or null when there is none.
CBotArea* GetBotArea(CAreaPathNode* area);
// The records by area index (tests; empty: none).
void SetBotAreas(std::vector<CBotArea> areas);
