#pragma once
// The AI object attached to a soldier (placeholder of the AI subsystem): only its side byte, which
// the handheld link reads to tell the two sides apart on the map (1 is one side). Main thread.

#include "platform/types.h"

class CAIObject {
public:
    u8 GetSide() const { return m_side; }

    u8 m_side = 0;
};
