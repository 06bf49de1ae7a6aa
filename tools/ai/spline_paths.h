#pragma once
// Synthetic spline paths for tests and the sample level: paths as the AI's path table holds them
// (cubic segments, source/ai_core/aisplinepath.h), with the polyline of their points beside them
// for the traversal.
// - `straight_path`: one straight segment between each pair of neighbouring points (n points, n - 1
//   segments), so parameter i / (n - 1) is point i exactly and the speed along a segment is constant.
// - `hermite_path`: one cubic segment between each pair of neighbouring points with the given
//   tangents at the points (the curve passes every point with that tangent).
// - `continued_path`: `straight_path` and then one more segment that starts at the final point and
//   runs on along the last piece's direction (n points, n segments; a single point gets a segment that
//   stays there), as a generated path's final segment does.
// - `empty_path`: a path without segments (what a damaged or absent path looks like to callers).

#include "source/ai_core/aisplinepath.h"

#include <cstdint>
#include <vector>

namespace tools::ai {

CAISplinePath straight_path(uint32_t id, const std::vector<CVector3>& points);
// `tangents` has one entry per point; a shorter list repeats its last entry (none: zero tangents).
CAISplinePath hermite_path(uint32_t id, const std::vector<CVector3>& points, const std::vector<CVector3>& tangents);
CAISplinePath continued_path(uint32_t id, const std::vector<CVector3>& points);
CAISplinePath empty_path(uint32_t id);

} // namespace tools::ai
