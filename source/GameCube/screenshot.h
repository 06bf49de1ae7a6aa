#pragma once
// Tiled high-resolution screenshots, as the frame loop asks about them. This build takes none, so
// a screenshot is never active. Main thread.

inline bool ScreenshotIsActive() {
    return false;
}
