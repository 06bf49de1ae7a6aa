#pragma once
// Spline paths for tests and tools, generated from point lists exactly as a level's poly paths are
// (source/ai_core/aisplinepath.h): n points give n segments, segment i starting at point i, so path
// parameter i / n is point i. `empty_path` has no segments (what a path that could not be generated
// looks like to callers). `point_list` turns points into the property data's point records.

#include "source/ai_core/aisplinepath.h"
#include "source/ai_core/areapathnode.h"

#include <cstdint>
#include <vector>

namespace tools::ai {

std::vector<PropVec3> point_list(const std::vector<CVector3>& points);
// The path through `points` (reversed when asked) bearing `id`; a count outside 2..1024 gives a
// path without segments.
CAISplinePath spline_path(uint32_t id, const std::vector<CVector3>& points, bool reverse = false);
CAISplinePath empty_path(uint32_t id);

} // namespace tools::ai
