#pragma once
// A programmable spline path for tests: a polyline registered under an id with the AI's path table
// for as long as the object lives. Path motion walks its points in order (see aisplinepath.h).

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aisplinepath.h"

#include <algorithm>
#include <vector>

namespace test_support {

class SplinePolyline {
public:
    SplinePolyline(u32 id, std::vector<CVector3> points, float reach = 1.0f) {
        m_path.m_id = id;
        m_path.m_points = std::move(points);
        m_path.m_reach = reach;
        g_aigAIFilterGlobalObject.m_splinePaths.push_back(&m_path);
    }
    ~SplinePolyline() {
        auto& paths = g_aigAIFilterGlobalObject.m_splinePaths;
        paths.erase(std::remove(paths.begin(), paths.end(), &m_path), paths.end());
    }
    SplinePolyline(const SplinePolyline&) = delete;
    SplinePolyline& operator=(const SplinePolyline&) = delete;
    CAISplinePath& path() { return m_path; }

private:
    CAISplinePath m_path;
};

} // namespace test_support
