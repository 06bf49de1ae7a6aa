#pragma once
// A spline path for tests, generated through the given points and registered under an id with the
// global AI filter for as long as the object lives (found after the level's own paths).

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aisplinepath.h"
#include "tools/ai/spline_paths.h"

#include <vector>

namespace test_support {

class SplinePolyline {
public:
    SplinePolyline(u32 id, const std::vector<CVector3>& points) : m_path(tools::ai::spline_path(id, points)) {
        g_aigAIFilterGlobalObject.RegisterSplinePath(&m_path);
    }
    ~SplinePolyline() { g_aigAIFilterGlobalObject.UnregisterSplinePath(&m_path); }
    SplinePolyline(const SplinePolyline&) = delete;
    SplinePolyline& operator=(const SplinePolyline&) = delete;
    CAISplinePath& path() { return m_path; }

private:
    CAISplinePath m_path;
};

} // namespace test_support
