// The AI clock and the spline-path manager's calls (placeholder).
#include "source/ai_core/aifilter.h"

#include "source/ai_core/astarsearch.h"
#include "source/game_logic/gameloop.h"

CAIFilterGlobal g_aigAIFilterGlobalObject;

void CAIFilterGlobal::UpdateFromGlobals(float ticks) {
    m_frame = GetFrameCount();
    m_seconds += ticks / 60.0f;
}

void CAIFilterGlobal::CreateSplinePathManager(BPDHeader*, BPDPolyPath*, int count) {
    ++m_splineCreates;
    m_splinePathCount = count;
}

void CAIFilterGlobal::ResetSplinePathManager(BPDHeader*, BPDPolyPath*, int) {
    ++m_splineResets;
    CAreaSearchNode::Reset();
}

void CAIFilterGlobal::ShutdownSplinePathManager() {
    ++m_splineShutdowns;
    m_splinePathCount = 0;
}
