// Synthetic spline paths: straight and Hermite segments through given points.
#include "tools/ai/spline_paths.h"

namespace tools::ai {

namespace {

CAISplinePath PathOver(uint32_t id, const std::vector<CVector3>& points) {
    CAISplinePath path;
    path.m_id = id;
    path.m_points = points;
    return path;
}

} // namespace

CAISplinePath straight_path(uint32_t id, const std::vector<CVector3>& points) {
    CAISplinePath path = PathOver(id, points);
    const CVector3 zero(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        CAISplinePathSegment segment;
        segment.Set(0.25f, zero, zero, points[i + 1] - points[i], points[i]);
        path.m_segments.push_back(segment);
    }
    return path;
}

CAISplinePath continued_path(uint32_t id, const std::vector<CVector3>& points) {
    CAISplinePath path = straight_path(id, points);
    if (points.empty()) return path;
    const CVector3 zero(0.0f, 0.0f, 0.0f);
    const size_t n = points.size();
    const CVector3 direction = n > 1 ? points[n - 1] - points[n - 2] : zero;
    CAISplinePathSegment segment;
    segment.Set(0.25f, zero, zero, direction, points[n - 1]);
    path.m_segments.push_back(segment);
    return path;
}

CAISplinePath hermite_path(uint32_t id, const std::vector<CVector3>& points, const std::vector<CVector3>& tangents) {
    CAISplinePath path = PathOver(id, points);
    auto tangent = [&tangents](size_t i) {
        if (tangents.empty()) return CVector3(0.0f, 0.0f, 0.0f);
        return tangents[i < tangents.size() ? i : tangents.size() - 1];
    };
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const CVector3& p0 = points[i];
        const CVector3& p1 = points[i + 1];
        const CVector3 t0 = tangent(i), t1 = tangent(i + 1);
        CAISplinePathSegment segment;
        segment.Set(0.25f, p0 * 2.0f - p1 * 2.0f + t0 + t1, p1 * 3.0f - p0 * 3.0f - t0 * 2.0f - t1, t0, p0);
        path.m_segments.push_back(segment);
    }
    return path;
}

CAISplinePath empty_path(uint32_t id) {
    return PathOver(id, {});
}

} // namespace tools::ai
