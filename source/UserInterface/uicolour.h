#pragma once
// Colours of the game interface's pictures and text. The interface's colours are authored with 128
// as full intensity (a picture or glyph drawn in 128, 128, 128 shows as it was made) and alpha 255 as
// opaque; the sprite and font drawers count 255 as full intensity as long as the texture stages'
// over-bright doubling is off. `UIColour` turns an authored colour into the drawers' one: each of
// red, green and blue doubled and clamped to 255, alpha as given. `UIBeginFlatDrawing` switches the
// doubling off, since the 3-D pass (particles) may leave it on; an interface pass calls it once
// before it draws.
//
// Who calls: the pop-up messages, the heads-up display, the stamps and loading screens, on the main
// thread inside a frame's 2-D pass.

#include "lib/prism/prism_types.h"
#include "platform/types.h"
#include "source/display/fog.h"

constexpr u8 UIChannel(u8 authored) {
    return authored >= 128 ? u8(255) : static_cast<u8>(authored * 2);
}

constexpr CColor UIColour(CColor authored) {
    return CColor(UIChannel(authored.r), UIChannel(authored.g), UIChannel(authored.b), authored.a);
}

constexpr CColor UIColour(u8 r, u8 g, u8 b, u8 a) {
    return UIColour(CColor(r, g, b, a));
}

// The same packed for a sprite's quad corners (red in the high byte).
constexpr Prism::Colour UIPrismColour(CColor authored) {
    const CColor c = UIColour(authored);
    return (u32(c.r) << 24) | (u32(c.g) << 16) | (u32(c.b) << 8) | u32(c.a);
}

// Switches the texture stages' over-bright doubling off (a send only when it was on).
void UIBeginFlatDrawing();
