// Synthetic spline paths through given points.
#include "tools/ai/spline_paths.h"

namespace tools::ai {

CAISplinePath straight_path(uint32_t id, const std::vector<CVector3>& points) {
    CAISplinePath path;
    path.m_id = id;
    path.m_points = points;
    return path;
}

CAISplinePath empty_path(uint32_t id) {
    return straight_path(id, {});
}

} // namespace tools::ai
