#pragma once
// View ports and draw contexts (placeholder of the display layer: rectangles and the calls the loop
// makes; nothing is drawn). Main thread.

#include "platform/types.h"

class CCamera;

// A screen-space rectangle.
class CViewport {
public:
    CViewport() = default;
    CViewport(float left, float top, float right, float bottom, int index) : m_index(index) {
        SetRect(left, top, right, bottom);
    }
    // Stores the edges, width = right - left, height = bottom - top; the two flags become 0 and 1.
    void SetRect(float left, float top, float right, float bottom) {
        m_left = left;
        m_top = top;
        m_right = right;
        m_bottom = bottom;
        m_width = right - left;
        m_height = bottom - top;
        m_flagA = 0;
        m_flagB = 1;
    }

    float m_left = 0.0f, m_top = 0.0f, m_right = 0.0f, m_bottom = 0.0f;
    float m_width = 0.0f, m_height = 0.0f;
    s32 m_index = 0;
    s32 m_flagA = 0;
    s32 m_flagB = 0;
};

class CDrawContext {
public:
    CDrawContext(const CCamera& camera, const CViewport& viewport)
        : m_pCamera(&camera), m_viewport(viewport) {}
    virtual ~CDrawContext() = default;
    virtual void BeginDraw(bool clear) { (void)clear; }
    virtual void EndDraw() {}

    void SetCamera(CCamera& camera) { m_pCamera = &camera; }
    void SetViewport(CViewport& viewport) { m_viewport = viewport; }
    const CCamera* Camera() const { return m_pCamera; }
    const CViewport& Viewport() const { return m_viewport; }

private:
    const CCamera* m_pCamera;
    CViewport m_viewport;
};
