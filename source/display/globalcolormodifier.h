#pragma once
// The global colour modifier: a scale and an offset (RGBA) for the render methods' colours. Fades use
// the scale's alpha, which the mesh render methods apply (blocks.h). `Init` sets the defaults, scale (1, 1, 1, 1) and
// offset (0, 0, 0, 0), and registers both with the graphics library's loader as "GlobalColorScale"
// and "GlobalColorOffset"; the records are kept big-endian, as the render methods read them.
// Main thread.

#include "platform/bytes.h"
#include "source/display/fog.h"

class GlobalColorModifier {
public:
    struct SColour {
        BigEndian<f32> c[4]; // red, green, blue, alpha
    };
    static_assert(sizeof(SColour) == 16);

    static void Init();
    static void SetDefaults();
    static void SetScale(const CNormColor& colour);
    static void SetOffset(const CNormColor& colour);
    // Each 8-bit channel times 1/255.
    static void SetScale(const CColor& colour);
    static CNormColor GetScale();
    static CNormColor GetOffset();

    static SColour scale;
    static SColour offset;
    static const CNormColor defaultScale;
    static const CNormColor defaultOffset;
};
