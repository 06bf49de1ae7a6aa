#pragma once
// Tiled high-resolution screenshots, as the frame loop and the draw context ask about them. This
// build takes none, so a screenshot is never active and the view-port offsets are (0, 0).
// Main thread.

inline bool ScreenshotIsActive() {
    return false;
}

// The view-port offset of the current tile and sample, as fractions of the view port.
inline void GetScreenshotViewportOffsets(float& x, float& y) {
    x = 0.0f;
    y = 0.0f;
}
