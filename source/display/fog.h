#pragma once
// Colours and the fog settings that the scene's draw hands to the draw context.
//
// `g_fog` is the game's fog record, defined in the screen's source unit (source/screen.cpp): colour
// (0, 0, 0, 255), mode 0 and start and end 1.0 at static construction. The screen turns it on with
// the defaults (linear, 80 to 100, grey), the level settings set it at every level load, and the
// save-point stream stores and restores its start, end and colour. The render context keeps its own
// copy for the hardware; this record is what the game reads (`CDrawContext::GetFogValue`).
// Main thread.

#include "platform/types.h"

// Red, green, blue, alpha bytes.
struct CColor {
    u8 r = 0, g = 0, b = 0, a = 255;

    CColor() = default;
    constexpr CColor(u8 red, u8 green, u8 blue, u8 alpha) : r(red), g(green), b(blue), a(alpha) {}
};

// Red, green, blue, alpha as floats.
struct CNormColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;

    CNormColor() = default;
    constexpr CNormColor(float red, float green, float blue, float alpha)
        : r(red), g(green), b(blue), a(alpha) {}
};

class CFog {
public:
    // Fog modes: off, or linear between start and end ("fog on").
    static constexpr s32 MODE_OFF = 0;
    static constexpr s32 MODE_LINEAR = 1;

    CColor m_colour{0, 0, 0, 255};
    s32 m_mode = MODE_OFF;
    f32 m_start = 1.0f;
    f32 m_end = 1.0f;

    // Refreshes derived values; nothing to refresh in this build.
    void SetW() {}
};

extern CFog g_fog;
// The co-op program's fog per player (0 and 1), beside `g_fog`: opaque black at static construction;
// a co-op level load copies the level's fog into both, and each player's view draws with its own.
extern CFog g_fogCoop[2];
