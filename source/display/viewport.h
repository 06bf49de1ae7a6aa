#pragma once
// A view port: the rectangle of the screen one view draws into (split screen uses up to four).
//
// The rectangle is kept in screen pixels as its callers set it (left, top, right, bottom, y
// downwards; width and height derived), with the index of the player quadrant it stands for.
// `GetTMClipToView` maps clip space onto the rectangle's share of the screen, taking the rectangle
// as fractions of the current screen size (`CScreen::m_sWidth`, `m_sHeight`): a scale of
// (right - left, bottom - top, 1) and a translation (right + left - 1, 1 - (top + bottom), 0), so the
// full screen gives the identity and the left half maps clip x -1..1 to -1..0. Before a screen is
// current (size 0) the matrix is the identity.
//
// Two flags: the clip-to-view matrix is valid (cleared by `SetRect`, set when it is rebuilt), and the
// view port changed (set by `SetRect`, cleared by the draw context once it has given the rectangle to
// the graphics library). Copies carry both flags. Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"

class CViewport {
public:
    CViewport() = default;
    CViewport(float left, float top, float right, float bottom, int index) : m_index(index) {
        SetRect(left, top, right, bottom);
    }

    // Stores the edges, width = right - left, height = bottom - top; marks the clip-to-view matrix
    // stale and the view port changed.
    void SetRect(float left, float top, float right, float bottom);
    const CMatrix& GetTMClipToView() const;

    bool Changed() const { return m_bChanged != 0; }
    void ClearChanged() const { m_bChanged = 0; }

    float m_left = 0.0f, m_top = 0.0f, m_right = 0.0f, m_bottom = 0.0f;
    float m_width = 0.0f, m_height = 0.0f;
    s32 m_index = 0;

private:
    mutable CMatrix m_tmClipToView = IdentityMatrix();
    mutable s32 m_bClipToViewValid = 0;
    mutable s32 m_bChanged = 1;

    static CMatrix IdentityMatrix() {
        CMatrix m;
        m.GetSlot(0);
        return m;
    }
};
