// Spline paths generated from point lists.
#include "tools/ai/spline_paths.h"

namespace tools::ai {

// Copies points into property records and runs them through a short-lived path manager, whose
// generate buffers must be allocated before the generation call and are freed after it.
std::vector<PropVec3> point_list(const std::vector<CVector3>& points) {
    std::vector<PropVec3> out;
    out.reserve(points.size());
    for (const CVector3& p : points)
        out.push_back(PropVec3{p.x, p.y, p.z});
    return out;
}

CAISplinePath spline_path(uint32_t id, const std::vector<CVector3>& points, bool reverse) {
    const std::vector<PropVec3> records = point_list(points);
    CAISplinePathManager manager(0);
    manager.AllocateGenerateBuffers();
    CAISplinePath path;
    path.GenerateTestSplinePath(manager, static_cast<unsigned>(records.size()), records.data(), reverse);
    // Set after generation and whatever its outcome, so a path left without segments still carries
    // its id.
    path.m_id = id;
    manager.FreeGenerateBuffers();
    return path;
}

CAISplinePath empty_path(uint32_t id) {
    CAISplinePath path;
    path.m_id = id;
    return path;
}

} // namespace tools::ai
