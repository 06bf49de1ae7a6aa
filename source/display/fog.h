#pragma once
// Colours and the global fog record (placeholder of the world and display layer: the fields other
// subsystems read and write, no drawing).
//
// `g_fog` is defined in the screen's source unit (source/screen.cpp). The save-point stream stores
// and restores its start, end and colour; the level settings set them at every level load. Main
// thread.

#include "platform/types.h"

// Red, green, blue, alpha bytes.
struct CColor {
    u8 r = 0, g = 0, b = 0, a = 255;

    CColor() = default;
    constexpr CColor(u8 red, u8 green, u8 blue, u8 alpha) : r(red), g(green), b(blue), a(alpha) {}
};

class CFog {
public:
    CColor m_colour{0, 0, 0, 255};
    s32 m_enabled = 0;
    f32 m_start = 1.0f;
    f32 m_end = 1.0f;

    // Refreshes derived values; nothing to refresh in this build.
    void SetW() {}
};

extern CFog g_fog;
