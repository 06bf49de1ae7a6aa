#pragma once
// Synthetic spline paths for tests: paths as the AI's path table holds them
// (source/ai_core/aisplinepath.h: n points give n segments, straight from each point to the next,
// the last running on along the last piece's direction, so path parameter i / n is point i).
// `empty_path` has no points and no segments (what a damaged or absent path looks like to callers).

#include "source/ai_core/aisplinepath.h"

#include <cstdint>
#include <vector>

namespace tools::ai {

CAISplinePath straight_path(uint32_t id, const std::vector<CVector3>& points);
CAISplinePath empty_path(uint32_t id);

} // namespace tools::ai
